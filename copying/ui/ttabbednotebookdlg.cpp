/*
 * "Copying" dialog over a CopyDialogModel with two pages: copying a period to a file and printing
 * to file. Push writes the model's fields and enabling into the widgets and Pull reads every
 * widget back, and each handler that lets the model react runs Pull, the model call, then Push, so
 * the model sees the current edits and the widgets show its result. pushing_ keeps the toggled
 * handlers quiet while Push itself sets boxes. Focus on a name or date edit sets CopyDialogMode,
 * which OK uses to choose where focus goes back.
 */
#include "copying/ui/ttabbednotebookdlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "copying/ui/tseldirform.h"
#include "platform/qt/dialog_buttons.h"
#include "platform/qt/help_topics.h"

namespace quorlen {
namespace {

// Q and S convert in the local 8-bit encoding in opposite directions, so the model's strings and
// the edits use the same encoding both ways.
QString Q(const std::string& s) {
  return QString::fromLocal8Bit(s.c_str());
}

std::string S(const QLineEdit* e) {
  return e->text().toLocal8Bit().toStdString();
}

QLineEdit* Edit(QWidget* parent, int maxLength) {
  auto* e = new QLineEdit(parent);
  e->setMaxLength(maxLength);
  return e;
}

}  // namespace

TTabbedNotebookDlg::TTabbedNotebookDlg(CopyDialogModel& model, std::string& SelDirPath,
                                       QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      model_(model),
      selDirPath_(SelDirPath) {
  setWindowTitle("Copying");
  auto* column = new QVBoxLayout(this);
  TabbedNotebook1 = new QTabWidget(this);
  column->addWidget(TabbedNotebook1);

  // A page's target name with its folder and file buttons, and its cut box
  // with the chars-per-line edit.
  const auto nameRow = [](QWidget* page, QLineEdit*& edit, QPushButton*& folder,
                          QPushButton*& file) {
    auto* row = new QHBoxLayout;
    edit = Edit(page, 255);
    folder = new QPushButton("...", page);
    folder->setToolTip("Select directory");
    file = new QPushButton("File", page);
    file->setToolTip("Select file");
    // The name takes the room: a path is long, the buttons' texts are short.
    for (QPushButton* b : {folder, file}) b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    edit->setMinimumWidth(260);
    row->addWidget(edit, 1);
    row->addWidget(folder);
    row->addWidget(file);
    return row;
  };
  const auto cutRow = [](QWidget* page, QCheckBox*& box, QLineEdit*& chars, QLabel*& label,
                         const char* text) {
    auto* row = new QHBoxLayout;
    box = new QCheckBox("Cut long lines", page);
    chars = Edit(page, 3);
    // Up to three digits, each optional, with "_" shown for an empty place.
    chars->setInputMask("999;_");
    label = new QLabel(text, page);
    row->addWidget(box);
    row->addWidget(chars);
    row->addWidget(label);
    return row;
  };

  auto* page1 = new QWidget;
  auto* form1 = new QFormLayout(page1);
  form1->addRow("File Name  :", nameRow(page1, CopyName1, SpeedButton5, BitBtn2));
  BeginDate1 = Edit(page1, 8);
  BeginTime1 = Edit(page1, 6);
  EndDate1 = Edit(page1, 8);
  EndTime1 = Edit(page1, 6);
  form1->addRow("Start Date  :", BeginDate1);
  form1->addRow("Start Time  :", BeginTime1);
  form1->addRow("End  Date  :", EndDate1);
  form1->addRow("End  Time  :", EndTime1);
  Compressed1 = new QCheckBox(" Compressed ?", page1);
  form1->addRow(Compressed1);
  form1->addRow(cutRow(page1, CutLongLines1, NumberOfChars1, Label7, "Max. chars/line"));
  CopyWith001 = new QCheckBox("Include 00 group?", page1);
  form1->addRow(CopyWith001);
  TabbedNotebook1->addTab(page1, "Copy a period to a file");

  auto* page2 = new QWidget;
  auto* form2 = new QFormLayout(page2);
  form2->addRow("Filename", nameRow(page2, CopyName2, SpeedButton3, BitBtn3));
  form2->addRow(cutRow(page2, CutLongLines2, NumberOfChars2, Label8, "Max chars/line"));
  TabbedNotebook1->addTab(page2, "Print To File");

  QHBoxLayout* buttons = OkCancelRow(this, OKBtn, CancelBtn);
  Help = new QPushButton("Help", this);
  Help->setObjectName("Help");
  buttons->addWidget(Help);
  column->addLayout(buttons);

  // Only these six edits report focus to eventFilter; focusing a chars-per-line edit leaves
  // CopyDialogMode as it was.
  for (QLineEdit* e : {CopyName1, BeginDate1, BeginTime1, EndDate1, EndTime1, CopyName2}) {
    e->installEventFilter(this);
  }
  connect(TabbedNotebook1, &QTabWidget::currentChanged, this, [this](int page) {
    // Pull first so edits on the page being left reach the model; page 0 is mode 1 and any other
    // page is mode 2.
    Pull();
    model_.TabbedNotebook1Click(page == 0 ? 1 : 2);
    Push();
    FocusName(page == 0 ? CopyName1 : CopyName2);
  });
  for (QCheckBox* box : {CutLongLines1, CutLongLines2}) {
    connect(box, &QCheckBox::toggled, this, [this](bool on) {
      // Push's setChecked fires toggled when the state changes; the flag makes these calls no-ops.
      if (pushing_) return;
      Pull();
      model_.CutLongLinesClick(on);
      Push();
    });
  }
  connect(Compressed1, &QCheckBox::toggled, this, [this](bool on) {
    if (pushing_) return;
    Pull();
    model_.Compressed1Click(on);
    Push();
  });
  connect(CopyWith001, &QCheckBox::toggled, this, [this](bool on) {
    // Only tells the model; with no Pull or Push, other widgets are not refreshed.
    if (!pushing_) model_.CopyWith001Click(on);
  });
  connect(SpeedButton5, &QPushButton::clicked, this, [this] { ChooseFolder(CopyName1); });
  connect(SpeedButton3, &QPushButton::clicked, this, [this] { ChooseFolder(CopyName2); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { ChooseFile(CopyName1); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { ChooseFile(CopyName2); });
  connect(OKBtn, &QPushButton::clicked, this, &TTabbedNotebookDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TTabbedNotebookDlg::reject);
  connect(Help, &QPushButton::clicked, this, [] { ShowHelpTopic(kCopyHelpTopic); });

  // Fills the widgets from the model before the first showing.
  Push();
  FocusName(CopyName1);
}

void TTabbedNotebookDlg::FocusName(QLineEdit* edit) {
  // The last target is all selected: typing replaces it, as a new name
  // usually should; an arrow key keeps it for editing.
  edit->setFocus();
  edit->selectAll();
}

void TTabbedNotebookDlg::Push() {
  // Held true through every set below, so the toggled handlers stay quiet until Push ends.
  pushing_ = true;
  const CopyDialogFields& f = model_.fields;
  CopyName1->setText(Q(f.CopyName1));
  BeginDate1->setText(Q(f.BeginDate1));
  BeginTime1->setText(Q(f.BeginTime1));
  EndDate1->setText(Q(f.EndDate1));
  EndTime1->setText(Q(f.EndTime1));
  Compressed1->setChecked(f.Compressed1);
  CutLongLines1->setChecked(f.CutLongLines1);
  NumberOfChars1->setText(Q(f.NumberOfChars1));
  CopyWith001->setChecked(f.CopyWith001);
  CopyName2->setText(Q(f.CopyName2));
  CutLongLines2->setChecked(f.CutLongLines2);
  NumberOfChars2->setText(Q(f.NumberOfChars2));
  const CopyDialogEnabling e = model_.Enabling();
  CutLongLines1->setEnabled(e.CutLongLines1);
  NumberOfChars1->setEnabled(e.NumberOfChars1);
  // Each label is enabled together with its chars-per-line edit.
  Label7->setEnabled(e.NumberOfChars1);
  NumberOfChars2->setEnabled(e.NumberOfChars2);
  Label8->setEnabled(e.NumberOfChars2);
  pushing_ = false;
}

void TTabbedNotebookDlg::Pull() {
  // Reads both pages, whichever is shown.
  CopyDialogFields& f = model_.fields;
  f.CopyName1 = S(CopyName1);
  f.BeginDate1 = S(BeginDate1);
  f.BeginTime1 = S(BeginTime1);
  f.EndDate1 = S(EndDate1);
  f.EndTime1 = S(EndTime1);
  f.Compressed1 = Compressed1->isChecked();
  f.CutLongLines1 = CutLongLines1->isChecked();
  f.NumberOfChars1 = S(NumberOfChars1);
  f.CopyWith001 = CopyWith001->isChecked();
  f.CopyName2 = S(CopyName2);
  f.CutLongLines2 = CutLongLines2->isChecked();
  f.NumberOfChars2 = S(NumberOfChars2);
}

bool TTabbedNotebookDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // Focus on CopyName2 selects mode 2; focus on any other filtered edit selects mode 1.
    // Returning the base result lets the event go on.
    model_.CopyDialogMode = watched == CopyName2 ? 2 : 1;
  }
  return QDialog::eventFilter(watched, event);
}

void TTabbedNotebookDlg::OKBtnClick() {
  Pull();
  // The model decides; when it refuses, the dialog stays open and focus returns to the name of the
  // page the mode points at.
  if (model_.OKBtnClick()) {
    accept();
    return;
  }
  FocusName(model_.CopyDialogMode == 1 ? CopyName1 : CopyName2);
}

void TTabbedNotebookDlg::reject() {
  // Pulls before Cancel so the model sees the values as they stood; QDialog also routes the Escape
  // key here.
  Pull();
  model_.Cancel();
  QDialog::reject();
}

void TTabbedNotebookDlg::ChooseFolder(QLineEdit* edit) {
  // Shares selDirPath_, so the folder accepted here is where the tree opens next time.
  TSelDirForm dirs(selDirPath_, this);
  if (dirs.exec() == QDialog::Accepted) {
    // A trailing "/" leaves the edit ready for a file name, e.g. "/data" becomes "/data/".
    edit->setText(dirs.SelDirEdit->text() + "/");
    edit->setFocus();
  }
}

void TTabbedNotebookDlg::ChooseFile(QLineEdit* edit) {
  const QString chosen = QFileDialog::getOpenFileName(this, QString(), edit->text(), "*.*");
  // A cancelled dialog returns an empty string and leaves the edit unchanged; focus returns to it
  // either way.
  if (!chosen.isEmpty() && QFileInfo(chosen).exists()) edit->setText(chosen);
  edit->setFocus();
}

}  // namespace quorlen
