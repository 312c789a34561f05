/*
 * Widgets for three RRN windows over RrnTableEditor and RrnExclusionList. TRrnToGrp edits its own
 * editor_ built from the tables. Before each editor operation ReadGrid copies the typed cells into
 * editor_.rows, and afterwards FillGrid redraws both grids from the editor, so edits in cells
 * survive each action. Add RRN opens TAddRrn2 on the same editor and the dialog's nextSuggestion_,
 * so the suggested number carries over between uses. THideRRN1 is non-modal, changes the exclusion
 * list directly and rebuilds its list box after each change.
 */
#include "mainwindow/ui/trrndialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/small_routines.h"
#include "mainwindow/ui/dialog_runner.h"
#include "mainwindow/ui/table_widgets.h"
#include "platform/qt/help_topics.h"
#include "platform/qt/latin1_text.h"

namespace quorlen {
namespace {

// With autoDefault off, Enter does not press whichever button has focus; only a button made
// default with setDefault responds.
QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

// n is narrowed to 16 bits before padding to a width of 5.
std::string Five(long n) {
  return IntToStrPad(static_cast<std::uint16_t>(n), 5, true);
}

}  // namespace

// --- Add Rnn -----------------------------------------------------------------

TAddRrn2::TAddRrn2(RrnTableEditor& editor, int& nextSuggestion, QWidget* parent)
    : QDialog(parent), editor_(editor), next_(nextSuggestion) {
  setObjectName("AddRrn2");
  setWindowTitle("Add Rnn");
  auto* top = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  // Allows six characters, one more than the five the grid's RRN column accepts.
  Edit1->setMaxLength(6);
  auto* up = new QToolButton(this);
  up->setArrowType(Qt::UpArrow);
  up->setObjectName("UpDown1Up");
  auto* down = new QToolButton(this);
  down->setArrowType(Qt::DownArrow);
  down->setObjectName("UpDown1Down");
  row->addWidget(Edit1);
  row->addWidget(up);
  row->addWidget(down);
  top->addLayout(row);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  top->addWidget(Label1);
  auto* buttons = new QHBoxLayout;
  auto* ok = Button(this, "OkBtn1", "OK");
  ok->setDefault(true);
  auto* cancel = Button(this, "CancelBtn1", "Cancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  top->addLayout(buttons);
  connect(up, &QToolButton::clicked, this, [this] { UpDown1Click(true); });
  connect(down, &QToolButton::clicked, this, [this] { UpDown1Click(false); });
  connect(ok, &QPushButton::clicked, this, &TAddRrn2::OkBtn1Click);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The first number comes from the editor, starting from the caller's last suggestion.
  Show(editor_.FirstSuggestion(next_));
}

// next_ refers to the caller's nextSuggestion, so the last number shown survives the dialog and
// seeds the next Add RRN.
void TAddRrn2::Show(int n) {
  Edit1->setText(FromLatin1(Five(n)));
  next_ = n;
}

// Steps from the text in the field, not from next_, so a number the user typed is the base for the
// arrows.
void TAddRrn2::UpDown1Click(bool up) {
  const std::string shown = Edit1->text().toLatin1().toStdString();
  Show(up ? editor_.StepUp(shown) : editor_.StepDown(shown));
}

void TAddRrn2::OkBtn1Click() {
  const auto out = editor_.Add(Edit1->text().toLatin1().toStdString());
  // The editor's label is shown on every attempt. A positive shown number replaces the field and
  // the suggestion. Only an accepted add closes the dialog, with newRow_ set for the caller to
  // select.
  Label1->setText(FromLatin1(out.label));
  if (out.shown > 0) {
    Edit1->setText(FromLatin1(Five(out.shown)));
    next_ = out.shown;
  }
  if (!out.added) return;
  newRow_ = out.row;
  accept();
}

// --- RRN to Report Group ---------------------------------------------------------

TRrnToGrp::TRrnToGrp(const RrnTables& tables, const std::string& workDir,
                     const DialogRunner& runner, SoundActions sounds, QWidget* parent)
    : QDialog(parent),
      runner_(runner),
      sounds_(std::move(sounds)),
      editor_(tables),
      browseDir_(workDir) {
  setObjectName("RrnToGrp");
  setWindowTitle("RRN to Report Group");
  auto* top = new QGridLayout(this);
  StringGrid1 = MakeGrid(this, "StringGrid1", {" RRN", "Sound", "Grp"}, {53, 46, 25}, 0, 1, 2);
  // The cell editors cap the RRN at 5 characters and the group at 2.
  StringGrid1->setItemDelegateForColumn(0, new MaxLengthDelegate(5, StringGrid1));
  StringGrid1->setItemDelegateForColumn(2, new MaxLengthDelegate(2, StringGrid1));
  StringGrid1->setMinimumWidth(170);
  SoundGrid = MakeGrid(this, "SoundGrid", {"Nbr", "  Wave file"}, {31, 277}, kMaxSoundNumber, 1,
                       static_cast<int>(kSoundFileNameMax));
  // The sound table is read-only; it changes only through Browse, which goes to the editor.
  SoundGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SoundGrid->setMinimumWidth(330);
  top->addWidget(StringGrid1, 0, 0, 3, 1);
  top->addWidget(SoundGrid, 0, 1, 1, 3);
  auto* warning = new QLabel("Warning : The report group must be between 1 to 40  !!", this);
  top->addWidget(warning, 1, 1, 1, 3);
  auto* row = new QHBoxLayout;
  auto* browse = Button(this, "Browse", "Browse");
  auto* test = Button(this, "TestBtn", "Test");
  auto* stop = Button(this, "StopBtn", "Stop");
  auto* grp = Button(this, "GrpButton", "Sound/Group");
  grp->setToolTip("Set all of selected group ");
  AddRRN1 = Button(this, "AddRRN1", "Add RRN");
  AddRRN1->setToolTip("Add a new RRN");
  for (QWidget* w :
       {static_cast<QWidget*>(browse), static_cast<QWidget*>(test), static_cast<QWidget*>(stop),
        static_cast<QWidget*>(grp), static_cast<QWidget*>(AddRRN1)}) {
    row->addWidget(w);
  }
  top->addLayout(row, 2, 1, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = Button(this, "OKBtn", "OK");
  auto* cancel = Button(this, "CancelBtn", "Cancel");
  auto* help = Button(this, "BitBtn1", "Help");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  top->addLayout(buttons, 3, 0, 1, 4);

  connect(ok, &QPushButton::clicked, this, &TRrnToGrp::OKBtnClick);
  connect(cancel, &QPushButton::clicked, this, &TRrnToGrp::reject);
  connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(kRrnHelpTopic); });
  connect(grp, &QPushButton::clicked, this, &TRrnToGrp::GrpButtonClick);
  connect(AddRRN1, &QPushButton::clicked, this, &TRrnToGrp::AddRRN1Click);
  connect(test, &QPushButton::clicked, this, &TRrnToGrp::TestBtnClick);
  connect(stop, &QPushButton::clicked, this, [this] {
    if (sounds_.stop) sounds_.stop();
  });
  connect(browse, &QPushButton::clicked, this, [this] {
    const int n = SoundGrid->currentRow() + 1;
    // A system sound row opens no file dialog; an empty path goes to the editor, which decides
    // what SetWave does with it.
    if (n >= 1 && n <= kSystemSoundCount) {
      BrowseFile({});
      return;
    }
    const QString chosen = QFileDialog::getOpenFileName(
        this, "Wave file", QString::fromLocal8Bit(browseDir_.c_str()), "Wave files (*.wav)");
    if (chosen.isEmpty()) return;
    browseDir_ = QFileInfo(chosen).absolutePath().toLocal8Bit().toStdString() + "/";
    BrowseFile(chosen.toLocal8Bit().toStdString());
  });
  connect(SoundGrid, &QTableWidget::cellDoubleClicked, this, [this](int soundRow, int) {
    // Row 0 and no selection (-1) are ignored. ReadGrid runs first so typed cells are not lost
    // when FillGrid redraws. Sound row 6 stores sound "7", padded to width 2.
    const int r = StringGrid1->currentRow();
    if (r < 1) return;
    ReadGrid();
    editor_.rows[static_cast<std::size_t>(r)].sound =
        IntToStrPad(static_cast<std::uint16_t>(soundRow + 1), 2, true);
    FillGrid();
  });
  FillGrid();
  resize(640, 480);
}

// Rewrites every cell from the editor. Sound numbers get a leading space below 10, giving " 7" and
// "12". editor_.sounds is read from index 1 to kMaxSoundNumber.
void TRrnToGrp::FillGrid() {
  StringGrid1->setRowCount(static_cast<int>(editor_.rows.size()));
  for (std::size_t i = 0; i < editor_.rows.size(); ++i) {
    const RrnGridRow& r = editor_.rows[i];
    const bool editable = i > 0;  // the sentinel's row stays as it is
    const int row = static_cast<int>(i);
    SetCell(StringGrid1, row, 0, r.rrn, editable);
    SetCell(StringGrid1, row, 1, r.sound, editable);
    SetCell(StringGrid1, row, 2, r.group, editable);
  }
  for (int n = 1; n <= kMaxSoundNumber; ++n) {
    SetCell(SoundGrid, n - 1, 0, (n < 10 ? " " : "") + std::to_string(n), false);
    SetCell(SoundGrid, n - 1, 1, editor_.sounds[static_cast<std::size_t>(n)], false);
  }
  AddRRN1->setEnabled(editor_.CanAdd());
}

void TRrnToGrp::ReadGrid() {
  // Row 0 is skipped to match its read-only cells. A cell CellText gives no value for is stored as
  // "?".
  for (std::size_t i = 1; i < editor_.rows.size(); ++i) {
    RrnGridRow& r = editor_.rows[i];
    const int row = static_cast<int>(i);
    r.rrn = CellText(StringGrid1, row, 0).value_or("?");
    r.sound = CellText(StringGrid1, row, 1).value_or("?");
    r.group = CellText(StringGrid1, row, 2).value_or("?");
  }
}

void TRrnToGrp::OKBtnClick() {
  ReadGrid();
  // A problem is shown and the dialog stays open for correction. Playback is stopped only on the
  // way out.
  if (const auto problem = editor_.Check()) {
    runner_.Tell(this, FromLatin1(*problem));
    return;
  }
  if (sounds_.stop) sounds_.stop();
  accept();
}

// Cancel, Escape and closing the window all pass through reject, so each of them stops a playing
// sound.
void TRrnToGrp::reject() {
  if (sounds_.stop) sounds_.stop();
  QDialog::reject();
}

void TRrnToGrp::AddRRN1Click() {
  // The guard holds even though the button is disabled when CanAdd is false, because the method is
  // public.
  if (!editor_.CanAdd()) return;
  ReadGrid();
  TAddRrn2 add(editor_, nextSuggestion_, this);
  if (runner_.Run(add) != QDialog::Accepted) return;
  // The editor already holds the new row; FillGrid shows it, and the caret moves to its RRN cell.
  FillGrid();
  StringGrid1->setCurrentCell(add.newRow(), 0);
  StringGrid1->setFocus();
}

void TRrnToGrp::GrpButtonClick() {
  ReadGrid();
  // The current row goes to the editor as is, including -1 when no row is selected.
  editor_.SoundToGroup(StringGrid1->currentRow());
  FillGrid();
}

void TRrnToGrp::BrowseFile(const std::string& path) {
  const int n = SoundGrid->currentRow() + 1;
  // A refusal is shown, and the grid is redrawn either way.
  if (const auto refusal = editor_.SetWave(n, path)) runner_.Tell(this, FromLatin1(*refusal));
  FillGrid();
  SoundGrid->setFocus();
}

void TRrnToGrp::TestBtnClick() {
  const int n = SoundGrid->currentRow() + 1;
  // Rows 1 to kSystemSoundCount are system sounds and only beep their BeepType.
  if (n >= 1 && n <= kSystemSoundCount) {
    if (sounds_.beep) sounds_.beep(kSystemSounds[static_cast<std::size_t>(n - 1)].BeepType);
    return;
  }
  // Also ends a click with no current row, which gives n = 0.
  if (n < 1 || n > kMaxSoundNumber) return;
  const std::string& path = editor_.sounds[static_cast<std::size_t>(n)];
  // Only an existing regular file, handed to the player (never to a shell).
  if (!path.empty() && QFileInfo(QString::fromLocal8Bit(path.c_str())).isFile() &&
      sounds_.playWave) {
    // Stops any sound still playing before the new one starts.
    if (sounds_.stop) sounds_.stop();
    sounds_.playWave(path);
  }
}

// --- RRN Exclude ---------------------------------------------------------------

THideRRN1::THideRRN1(RrnExclusionList& list, QWidget* parent) : QDialog(parent), list_(list) {
  setObjectName("HideRRN1");
  setWindowTitle("RRN Exclude");
  // Non-modal, so the main window stays usable while the list is edited.
  setModal(false);
  auto* top = new QVBoxLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  top->addWidget(ListBox1);
  RRN_edit1 = new QLineEdit(this);
  RRN_edit1->setObjectName("RRN_edit1");
  RRN_edit1->setMaxLength(6);
  top->addWidget(RRN_edit1);
  auto* row = new QHBoxLayout;
  auto* add = Button(this, "Add1", "Add");
  auto* remove = Button(this, "Remove1", "Remove");
  row->addWidget(add);
  row->addWidget(remove);
  top->addLayout(row);
  auto* row2 = new QHBoxLayout;
  auto* ok = Button(this, "BitBtn1", "OK");
  auto* clear = Button(this, "BitBtn2", "Clear List");
  row2->addWidget(ok);
  row2->addWidget(clear);
  top->addLayout(row2);
  connect(add, &QPushButton::clicked, this, &THideRRN1::Add1Click);
  connect(remove, &QPushButton::clicked, this, &THideRRN1::Remove1Click);
  connect(ok, &QPushButton::clicked, this, &THideRRN1::BitBtn1Click);
  connect(clear, &QPushButton::clicked, this, &THideRRN1::BitBtn2Click);
  // Enter in the number field adds, like the Add button.
  connect(RRN_edit1, &QLineEdit::returnPressed, this, &THideRRN1::Add1Click);
  resize(180, 300);
  Refresh();
}

void THideRRN1::Refresh() {
  ListBox1->clear();
  // The list box's rows follow list_.Lines() in order, which Remove1Click relies on when it passes
  // a row index to RemoveAt.
  for (const std::string& line : list_.Lines()) ListBox1->addItem(FromLatin1(line));
}

void THideRRN1::Add1Click() {
  // Read at full value: "65548" is not RRN 12.
  const long n = ReadRrnNumber(RRN_edit1->text().toLatin1().toStdString());
  // Numbers outside 1 to kMaxRrn, and text ReadRrnNumber cannot read as one, add nothing and show
  // no message. Accepted numbers are stored in plain decimal.
  if (n < 1 || n > kMaxRrn) return;
  list_.Add(std::to_string(n));
  Refresh();
}

void THideRRN1::Remove1Click() {
  const int row = ListBox1->currentRow();
  // With no row selected currentRow is -1 and nothing is removed.
  if (row < 0) return;
  list_.RemoveAt(static_cast<std::size_t>(row));
  Refresh();
}

void THideRRN1::BitBtn1Click() {
  if (list_.Empty()) hide();
}

void THideRRN1::BitBtn2Click() {
  list_.Clear();
  Refresh();
}

}  // namespace quorlen
