/*
 * Builds and runs the behaviour indicator window. It has two tabs: Current holds the live list and
 * its zoom, and Reload holds a reloaded day and its zoom. Each list is shown through a
 * BehaviourListModel that takes the BehaviourList's changed callback and mirrors it row by row.
 * ZoomMode in the shared lists (0 live, 1 live zoom, 2 reload, 3 reload zoom) picks the list Save
 * writes. Reloads run in BehaviourReload, which the window starts, cancels and reports on. Keys,
 * sound and exchange choice go through BehaviourMainWindow, and the frame is kept in the terminal
 * settings.
 */
#include "analysis/ui/tbehaviorform.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include "analysis/behaviour_reload.h"
#include "analysis/behaviour_values.h"
#include "core/day_navigation.h"
#include "core/own_files.h"
#include "core/program_context.h"
#include "core/small_routines.h"
#include "platform/file_names.h"
#include "platform/named_file.h"
#include "platform/qt/latin1_text.h"
#include "platform/qt/window_frame.h"

namespace quorlen {

namespace {

// The lists' font: the columns of a behaviour line only line up in a
// fixed-pitch font, and the platform's "fixed" font is not always one.
QFont ListFont() {
  QFont font;
  // Courier New comes first. Otherwise the system fixed font is used, and when that is not
  // fixed-pitch, the first public fixed-pitch family found replaces it.
  if (QFontDatabase::hasFamily("Courier New")) {
    font = QFont("Courier New");
  } else {
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!QFontInfo(font).fixedPitch()) {
      for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family)) {
          font = QFont(family);
          break;
        }
      }
    }
  }
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  // A size in pixels keeps the text height the same at any screen resolution, below the 16-pixel
  // rows of kItemHeight.
  font.setPixelSize(11);
  return font;
}

// The height of every row in pixels; MakeList sets uniform item sizes, so the views use this one
// value for all rows.
constexpr int kItemHeight = 16;

// One behaviour line: a yellow bar under the selected line, the text in the
// colour of the threshold rule on it as on any other line, so the selected
// line stays as readable (and as red) as the rest.
class BehaviourLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Draws the whole row itself instead of the style's highlight. Only the background marks the
  // selection, and the pen comes from the model's ForegroundRole, or black when the model gives
  // none.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->fillRect(option.rect, selected ? QColor(Qt::yellow) : option.palette.base().color());
    const QVariant colour = index.data(Qt::ForegroundRole);
    painter->setPen(colour.isValid() ? colour.value<QColor>() : QColor(Qt::black));
    painter->setFont(option.font);
    // Two pixels of left margin; the text is centred vertically in the fixed row height.
    painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The style's width is kept, but the height is always kItemHeight.
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    return {size.width(), kItemHeight};
  }
};

}  // namespace

// --- the list model ------------------------------------------------------------

BehaviourListModel::BehaviourListModel(BehaviourList& list, const std::int16_t& threshold,
                                       QObject* parent)
    : QAbstractListModel(parent),
      list_(list),
      threshold_(threshold),
      shown_(static_cast<int>(list.Count())) {
  // Each model takes over its list's changed callback, so a list feeds one model at a time; the
  // destructor clears the callback.
  list_.changed = [this](const BehaviourList::Change& change) { Apply(change); };
}

// shown_ is the row count the view has been told of. Apply brings it to the list's Count through
// the begin/end calls Qt requires, so view and list agree after each change.
void BehaviourListModel::Apply(const BehaviourList::Change& change) {
  using Kind = BehaviourList::Change::Kind;
  const int count = static_cast<int>(list_.Count());
  switch (change.kind) {
    case Kind::Whole:
      beginResetModel();
      shown_ = count;
      endResetModel();
      break;
    case Kind::Appended: {
      // Dropped lines are removed as the first rows, and then new rows are added at the end.
      // Example: with shown_ 100, dropped 3 and Count 100, rows 0..2 are removed (shown_ 97), then
      // rows 97..99 are inserted.
      const int dropped = std::min(static_cast<int>(change.dropped), shown_);
      if (dropped > 0) {
        beginRemoveRows({}, 0, dropped - 1);
        shown_ -= dropped;
        endRemoveRows();
      }
      if (count > shown_) {
        beginInsertRows({}, shown_, count - 1);
        shown_ = count;
        endInsertRows();
      }
      break;
    }
    case Kind::Replaced:
      // An index at or past shown_ is a row the view does not hold; there is nothing to report.
      if (static_cast<int>(change.index) < shown_) {
        emit dataChanged(index(static_cast<int>(change.index)),
                         index(static_cast<int>(change.index)));
      }
      break;
    case Kind::Removed:
      // Only a row the view holds is removed; shown_ drops by one with it.
      if (static_cast<int>(change.index) < shown_) {
        beginRemoveRows({}, static_cast<int>(change.index), static_cast<int>(change.index));
        --shown_;
        endRemoveRows();
      }
      break;
    // A selection change alters no rows; only the selectionMoved signal below follows.
    case Kind::Selected:
      break;
  }
  // A new line alone leaves the selection where it is.
  if (change.kind != Kind::Appended && change.kind != Kind::Replaced) emit selectionMoved();
}

BehaviourListModel::~BehaviourListModel() {
  // Without this, the list would call into a destroyed model on its next change.
  list_.changed = nullptr;
}

int BehaviourListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has children.
  return parent.isValid() ? 0 : shown_;
}

QVariant BehaviourListModel::data(const QModelIndex& index, int role) const {
  // A row is answered only when it is below both shown_ and the list's Count, so a row the view
  // still has but the list no longer holds reads as empty.
  if (!index.isValid() || index.row() >= shown_ ||
      static_cast<std::size_t>(index.row()) >= list_.Count()) {
    return {};
  }
  const std::string& line = list_.Line(static_cast<std::size_t>(index.row()));
  if (role == Qt::DisplayRole) return FromLatin1(line);
  if (role == Qt::ForegroundRole) {
    // The colour is worked out on each read against the threshold reference, so a changed
    // threshold shows after Repaint without touching the list.
    return QColor(BehaviourLineRed(line, threshold_) ? Qt::red : Qt::black);
  }
  return {};
}

void BehaviourListModel::Repaint() {
  // Only the foreground role is announced, because a threshold change alters colours, not text.
  if (shown_ > 0) emit dataChanged(index(0), index(shown_ - 1), {Qt::ForegroundRole});
}

// --- the window -------------------------------------------------------------------

TBehaviorForm::TBehaviorForm(Clock& clock, Settings& settings, SharedState& shared,
                             ReferenceTables& tables, BehaviourLists& lists,
                             BehaviourReload* reload, BehaviourMainWindow& main, QWidget* parent)
    : QWidget(parent, Qt::Window),
      clock_(clock),
      settings_(settings),
      shared_(shared),
      tables_(tables),
      lists_(lists),
      reload_(reload),
      main_(main) {
  // A reference, not a copy: all four models read the live setting, so the spin buttons change the
  // colours they give.
  const std::int16_t& threshold = settings_.terminal.BehaviorAlarmValue;
  behaviorModel_ = new BehaviourListModel(lists_.BehaviorBox, threshold, this);
  zoomModel_ = new BehaviourListModel(lists_.ZoomBox1, threshold, this);
  reloadModel_ = new BehaviourListModel(lists_.ReloadBox, threshold, this);
  reload1Model_ = new BehaviourListModel(lists_.ReloadBox1, threshold, this);
  setWindowTitle("Behavior Indicator");
  setObjectName("BehaviorForm");
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);

  auto* outer = new QVBoxLayout(this);
  PageCntl = new QTabWidget(this);
  outer->addWidget(PageCntl);

  // Current.
  auto* current = new QWidget;
  auto* cur = new QVBoxLayout(current);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Alarm threshold"));
  auto* down = new QPushButton("-");
  auto* up = new QPushButton("+");
  down->setObjectName("SpinButton2Down");
  up->setObjectName("SpinButton2Up");
  // Read-only, so the threshold changes only through the two spin buttons, which hold it within
  // 10..100.
  BehaviorAlarmValueText = new QLineEdit;
  BehaviorAlarmValueText->setReadOnly(true);
  BehaviorAlarmValueText->setMaximumWidth(50);
  top->addWidget(down);
  top->addWidget(BehaviorAlarmValueText);
  top->addWidget(up);
  Zoom1 = new QPushButton("Zoom");
  Zoom1->setObjectName("Zoom1");
  top->addWidget(Zoom1);
  top->addStretch();
  cur->addLayout(top);
  cur->addWidget(new QLabel("Call Att./ BHI / SSF -  Subscr_in_VLR"));
  // Each page stacks a full list over its zoom, and Front picks which one shows.
  currentStack_ = new QStackedWidget;
  BehaviorBox = MakeList(behaviorModel_);
  ZoomBox1 = MakeList(zoomModel_);
  currentStack_->addWidget(BehaviorBox);
  currentStack_->addWidget(ZoomBox1);
  cur->addWidget(currentStack_);
  PageCntl->addTab(current, "Current");

  // Reload.
  auto* reloadPage = new QWidget;
  auto* rel = new QVBoxLayout(reloadPage);
  auto* days = new QHBoxLayout;
  auto* dayDown = new QPushButton("<");
  auto* dayUp = new QPushButton(">");
  dayDown->setObjectName("SpinButton1Down");
  dayUp->setObjectName("SpinButton1Up");
  // The reload day starts as today's date.
  days_.ReloadDate = TodayStr(clock_);
  DateInput = new QLineEdit(FromLatin1(days_.ReloadDate));
  // Room for the whole date in the window's narrow default width.
  DateInput->setMinimumWidth(DateInput->fontMetrics().horizontalAdvance("000000000") + 12);
  DateInput->setMaximumWidth(DateInput->minimumWidth() + 20);
  ReloadBtn = new QPushButton("Reload");
  ReloadBtn->setObjectName("ReloadBtn");
  Cancel1 = new QPushButton("Cancel");
  Cancel1->setObjectName("Cancel1");
  // Cancel is shown only while a reload runs, in place of Select Exchange.
  Cancel1->hide();
  ExchangeSelect = new QPushButton("Select Exchange");
  ExchangeSelect->setObjectName("ExchangeSelect");
  ReloadStatus = new QLabel;
  ReloadStatus->setWordWrap(true);
  // The day on a row of its own, the commands below it: one row would clip
  // the date in the window's narrow default width.
  for (QWidget* w : std::initializer_list<QWidget*>{dayDown, DateInput, dayUp}) days->addWidget(w);
  days->addStretch();
  rel->addLayout(days);
  auto* commands = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{ReloadBtn, Cancel1, ExchangeSelect}) {
    commands->addWidget(w);
  }
  commands->addStretch();
  rel->addLayout(commands);
  rel->addWidget(ReloadStatus);
  rel->addWidget(new QLabel("Call Att./ BHI / SSF"));
  reloadStack_ = new QStackedWidget;
  ReloadBox = MakeList(reloadModel_);
  ReloadBox1 = MakeList(reload1Model_);
  reloadStack_->addWidget(ReloadBox);
  reloadStack_->addWidget(ReloadBox1);
  rel->addWidget(reloadStack_);
  PageCntl->addTab(reloadPage, "Reload");

  auto* buttons = new QHBoxLayout;
  HideBtn = new QPushButton("Hide");
  StopBtn = new QPushButton("Stop Sound");
  Save1 = new QPushButton("Save");
  buttons->addStretch();
  for (QPushButton* b : {HideBtn, StopBtn, Save1}) buttons->addWidget(b);
  buttons->addStretch();
  outer->addLayout(buttons);
  auto* checks = new QVBoxLayout;
  BehaviorBringToFront1 = new QCheckBox("Show with new data");
  PlaySound1 = new QCheckBox("Play warning sound");
  DoBhiOverView = new QCheckBox("Do Bhi OverView");
  for (QCheckBox* c : {BehaviorBringToFront1, PlaySound1, DoBhiOverView}) checks->addWidget(c);
  outer->addLayout(checks);

  const QFont listFont = ListFont();
  // One fixed-pitch font for all four lists keeps the columns of every behaviour line aligned.
  for (QListView* list : {BehaviorBox, ZoomBox1, ReloadBox, ReloadBox1}) list->setFont(listFont);

  connect(down, &QPushButton::clicked, this, [this] { SpinButton2DownClick(); });
  connect(up, &QPushButton::clicked, this, [this] { SpinButton2UpClick(); });
  connect(Zoom1, &QPushButton::clicked, this, [this] { Zoom1Click(); });
  connect(BehaviorBox, &QListView::doubleClicked, this, [this] { BehaviorBoxDblClick(); });
  connect(ZoomBox1, &QListView::doubleClicked, this, [this] { Zoom1Click(); });
  connect(dayDown, &QPushButton::clicked, this, [this] { SpinButton1DownClick(); });
  connect(dayUp, &QPushButton::clicked, this, [this] { SpinButton1UpClick(); });
  connect(ReloadBtn, &QPushButton::clicked, this, [this] { ReloadBtnClick(); });
  connect(Cancel1, &QPushButton::clicked, this, [this] { Cancel1Click(); });
  connect(ExchangeSelect, &QPushButton::clicked, this, [this] { ExchangeSelectClick(); });
  // Selects the double-clicked reloaded line, then zooms on it by calling ReloadBtnClick with the
  // caption set to Zoom.
  connect(ReloadBox, &QListView::doubleClicked, this, [this] {
    lists_.ReloadBox.Select(ReloadBox->currentIndex().row());
    ReloadBtn->setText("Zoom");
    ReloadBtnClick();
  });
  // Goes back from the reload zoom to the whole reloaded day through the Unzoom branch.
  connect(ReloadBox1, &QListView::doubleClicked, this, [this] {
    ReloadBtn->setText("Unzoom");
    ReloadBtnClick();
  });
  // A hand-edited date turns the button back into Reload and shows the full reload list.
  connect(DateInput, &QLineEdit::textEdited, this, [this] {
    ReloadBtn->setText("Reload");
    ReloadBtn->setEnabled(true);
    Front(ReloadBox);
  });
  connect(DateInput, &QLineEdit::returnPressed, this, [this] { ReloadBtnClick(); });
  connect(HideBtn, &QPushButton::clicked, this, [this] { HideBtnClick(); });
  connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
  connect(Save1, &QPushButton::clicked, this, [this] { Save1Click(); });
  // Both boxes write straight into the terminal settings; the settings file gets them at the next
  // resize.
  connect(BehaviorBringToFront1, &QCheckBox::toggled, this,
          [this](bool on) { settings_.terminal.BehaviorBringToFront = on; });
  connect(PlaySound1, &QCheckBox::toggled, this,
          [this](bool on) { settings_.terminal.PlaySound = on; });
  connect(PageCntl, &QTabWidget::currentChanged, this, [this](int page) { PageChanged(page); });
  // These buttons pass their keys through eventFilter, which takes Ctrl+F6 as the import toggle
  // and lets other keys through.
  for (QWidget* w : {static_cast<QWidget*>(HideBtn), static_cast<QWidget*>(StopBtn),
                     static_cast<QWidget*>(Zoom1), static_cast<QWidget*>(ReloadBtn)}) {
    w->installEventFilter(this);
  }

  // Set after the connections, so the toggled handlers write back the same values just read.
  PlaySound1->setChecked(settings_.terminal.PlaySound);
  BehaviorBringToFront1->setChecked(settings_.terminal.BehaviorBringToFront);
  // The window starts on the live, unzoomed list.
  lists_.ZoomMode = 0;
  ShowThreshold();
  RestorePlace();
}

TBehaviorForm::~TBehaviorForm() = default;

// The window filters each view's keys. The view's current row is pushed to the list with Select,
// and the list's selectionMoved pulls the view back to the list's selection.
QListView* TBehaviorForm::MakeList(BehaviourListModel* model) {
  auto* view = new QListView;
  view->setModel(model);
  view->setUniformItemSizes(true);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setItemDelegate(new BehaviourLineDelegate(view));
  view->installEventFilter(this);
  // The view's selection is the list's selection, both ways.
  connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [model](const QModelIndex& now) { model->list().Select(now.row()); });
  connect(model, &BehaviourListModel::selectionMoved, this, [this, view] { SyncSelection(view); });
  return view;
}

void TBehaviorForm::SyncSelection(QListView* view) {
  auto* model = static_cast<BehaviourListModel*>(view->model());
  const int row = model->list().Selected();
  // A negative Selected means nothing is selected; the view is left as it is.
  if (row < 0) return;
  const QModelIndex index = model->index(row);
  view->setCurrentIndex(index);
  view->scrollTo(index);
}

void TBehaviorForm::Front(QListView* view) {
  // A view belongs to one stack only, so at most one of the two tests applies.
  if (view == BehaviorBox || view == ZoomBox1) currentStack_->setCurrentWidget(view);
  if (view == ReloadBox || view == ReloadBox1) reloadStack_->setCurrentWidget(view);
}

void TBehaviorForm::ShowAndRaise() {
  show();
  raise();
}

void TBehaviorForm::ShowThreshold() {
  // Shown padded to three places.
  BehaviorAlarmValueText->setText(
      FromLatin1(LongToStrPad(settings_.terminal.BehaviorAlarmValue, 3, false)));
}

void TBehaviorForm::HideBtnClick() {
  // The newest line is selected before hiding, and the blink and sound stop along with the window.
  lists_.BehaviorBox.SelectLast();
  main_.ClearPopUpBlinkColour();
  StopBtnClick();
  hide();
}

void TBehaviorForm::StopBtnClick() {
  main_.StopSound();
}

void TBehaviorForm::SpinButton2DownClick() {
  std::int16_t& v = settings_.terminal.BehaviorAlarmValue;
  // The lower bound is 10; only the Current page's two models are repainted.
  if (v > 10) --v;
  ShowThreshold();
  behaviorModel_->Repaint();
  zoomModel_->Repaint();
}

void TBehaviorForm::SpinButton2UpClick() {
  std::int16_t& v = settings_.terminal.BehaviorAlarmValue;
  // The upper bound is 100.
  if (v < 100) ++v;
  ShowThreshold();
  behaviorModel_->Repaint();
  zoomModel_->Repaint();
}

void TBehaviorForm::BehaviorBoxDblClick() {
  BehaviourList& box = lists_.BehaviorBox;
  // Nothing happens on an empty list or with no selection.
  if (box.Empty() || box.Selected() < 0) return;
  // ZoomMode 1 makes Save write the zoomed list.
  lists_.ZoomMode = 1;
  // The zoom key is the 18-character field that Copy takes from position 21 of the selected line.
  // Every live line with the same field is copied to ZoomBox1, in list order.
  lists_.ZoomExchange = Copy(box.Line(static_cast<std::size_t>(box.Selected())), 21, 18);
  lists_.ZoomBox1.Clear();
  for (const std::string& line : box.Lines()) {
    if (Copy(line, 21, 18) == lists_.ZoomExchange) lists_.ZoomBox1.Add(line);
  }
  lists_.ZoomBox1.SelectLast();
  Front(ZoomBox1);
  Zoom1->setText("UnZoom");
}

void TBehaviorForm::Zoom1Click() {
  // The caption holds the zoom state: "Zoom" zooms, and any other caption unzooms and empties the
  // zoom list.
  if (Zoom1->text() == "Zoom") {
    BehaviorBoxDblClick();
    return;
  }
  lists_.ZoomMode = 0;
  lists_.ZoomExchange.clear();
  Zoom1->setText("Zoom");
  lists_.ZoomBox1.Clear();
  Front(BehaviorBox);
}

void TBehaviorForm::Save1Click() {
  BehaviourList* list = nullptr;
  // ZoomMode picks the list to save; any value outside 0..3 saves nothing.
  switch (lists_.ZoomMode) {
    case 0:
      list = &lists_.BehaviorBox;
      break;
    case 1:
      list = &lists_.ZoomBox1;
      break;
    case 2:
      list = &lists_.ReloadBox;
      break;
    case 3:
      list = &lists_.ReloadBox1;
      break;
    default:
      return;
  }
  if (list->Empty()) return;
  // The title numbers the list 1..4, which is ZoomMode plus one.
  const std::string title =
      "Save this list to a file (" + std::to_string(lists_.ZoomMode + 1) + ")";
  std::string path;
  // chooseSaveFile and askAppend, when set, are used in place of the dialogs.
  if (chooseSaveFile) {
    path = chooseSaveFile(title);
  } else {
    path = QFileDialog::getSaveFileName(this, FromLatin1(title), QString(), "Any file (*)")
               .toLocal8Bit()
               .toStdString();
  }
  if (path.empty()) return;
  // A non-empty reason refuses the path, and the reason is shown; nothing is written.
  if (const std::string why = OwnFileRefusal(path, shared_.WorkDir); !why.empty()) {
    QMessageBox::warning(this, "Save", FromLatin1(path + ": " + why));
    return;
  }
  bool append = false;
  if (FileExists(path)) {
    AppendAnswer answer = AppendAnswer::kCancel;
    if (askAppend) {
      answer = askAppend();
    } else {
      const auto b =
          QMessageBox::question(this, "Save", "The File exists.  Append?",
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      // Any answer other than Yes or No, such as closing the box, cancels.
      answer = b == QMessageBox::Yes  ? AppendAnswer::kYes
               : b == QMessageBox::No ? AppendAnswer::kNo
                                      : AppendAnswer::kCancel;
    }
    if (answer == AppendAnswer::kCancel) return;
    append = answer == AppendAnswer::kYes;
  }
  std::string text;
  // Each line goes through BehaviourRecord and ends in CR LF. The whole text is written in one
  // call, either appended or replacing the file.
  for (const std::string& line : list->Lines()) text += BehaviourRecord(line) + "\r\n";
  const int err = append ? AppendToNamedFile(path, text) : WriteNamedFile(path, text);
  if (err != 0) {
    QMessageBox::warning(this, "Save", FromLatin1(path + ": " + NamedFileErrorText(err)));
  }
}

void TBehaviorForm::ReloadBtnClick() {
  const QString caption = ReloadBtn->text();
  // The caption chooses the action: Unzoom returns to the reloaded day, Zoom narrows ReloadBox to
  // the selected line's exchange field, and any other caption reloads the typed date.
  if (caption == "Unzoom") {
    Front(ReloadBox);
    lists_.ZoomMode = 2;
    lists_.ReloadBox1.Clear();
    ReloadBtn->setText("Zoom");
    return;
  }
  if (caption == "Zoom") {
    BehaviourList& box = lists_.ReloadBox;
    // As in the live zoom, the key is the field Copy takes at 21, 18 long, and ZoomMode 3 makes
    // Save write the reload zoom.
    if (box.Empty() || box.Selected() < 0) return;
    const std::string name = Copy(box.Line(static_cast<std::size_t>(box.Selected())), 21, 18);
    lists_.ZoomMode = 3;
    lists_.ReloadBox1.Clear();
    for (const std::string& line : box.Lines()) {
      if (Copy(line, 21, 18) == name) lists_.ReloadBox1.Add(line);
    }
    lists_.ReloadBox1.SelectLast();
    Front(ReloadBox1);
    ReloadBtn->setText("Unzoom");
    return;
  }
  // Without a reload object, the window can still zoom its reload lists but cannot reload.
  if (reload_ == nullptr) return;
  const std::string day = DateInput->text().toLatin1().toStdString();
  // A refused start beeps and leaves days_.ReloadDate and the controls as they were.
  if (!reload_->Start(day, tables_.ExchangeFilter, DoBhiOverView->isChecked())) {
    QApplication::beep();
    return;
  }
  days_.ReloadDate = day;
  Front(ReloadBox);
  // The date, the button and the exchange choice stay locked until ReloadProgress sees that the
  // reload is no longer running.
  ReloadBtn->setEnabled(false);
  DateInput->setEnabled(false);
  ExchangeSelect->hide();
  Cancel1->show();
  ReloadProgress();
}

// Shows the reload's progress text. Once the reload has stopped, it unlocks the controls, and the
// button reads Zoom when ReloadBox holds more than two lines, otherwise Reload.
void TBehaviorForm::ReloadProgress() {
  if (reload_ == nullptr) return;
  ReloadStatus->setText(FromLatin1(reload_->ProgressText()));
  if (reload_->Running()) return;
  Cancel1->hide();
  ExchangeSelect->show();
  ReloadBtn->setEnabled(true);
  DateInput->setEnabled(true);
  ReloadBtn->setText(lists_.ReloadBox.Count() > 2 ? "Zoom" : "Reload");
}

void TBehaviorForm::Cancel1Click() {
  // Only asks the reload to stop; the controls come back in ReloadProgress.
  if (reload_ != nullptr) reload_->Cancel();
}

void TBehaviorForm::SpinButton1DownClick() {
  DayButton(-1);
}

void TBehaviorForm::SpinButton1UpClick() {
  DayButton(1);
}

void TBehaviorForm::DayButton(int direction) {
  // days_.Step moves the typed date by direction days, with today's date passed as its limit; a
  // refused step beeps.
  if (days_.Step(DateInput->text().toLatin1().toStdString(), direction, TodayStr(clock_))) {
    ReloadBtn->setText("Reload");
    ReloadBtn->setEnabled(true);
    lists_.ZoomMode = 2;
    Front(ReloadBox);
  } else {
    QApplication::beep();
  }
  // Either way, the field is rewritten from days_.ReloadDate.
  DateInput->setText(FromLatin1(days_.ReloadDate));
}

void TBehaviorForm::ExchangeSelectClick() {
  // A running reload is cancelled before the filter changes. The reload list is then emptied and
  // waits for a new Reload with the chosen exchange.
  if (reload_ != nullptr) reload_->Cancel();
  tables_.ExchangeFilter = static_cast<std::uint8_t>(main_.ChooseExchange());
  // ChooseExchange works in the main window, so this window is brought back on top.
  ShowAndRaise();
  ReloadBtn->setText("Reload");
  ReloadBtn->setEnabled(true);
  Cancel1->hide();
  lists_.ZoomMode = 2;
  lists_.ReloadBox.Clear();
  Front(ReloadBox);
}

void TBehaviorForm::PageChanged(int page) {
  // page_ still holds the page being left. Leaving page 1 (Reload) shows the live list; any other
  // switch shows the reload list with the button reset to Reload.
  if (page_ == 1) {
    lists_.ZoomMode = 0;
    Front(BehaviorBox);
  } else {
    lists_.ZoomMode = 2;
    Front(ReloadBox);
    ReloadBtn->setText("Reload");
    ReloadBtn->setEnabled(true);
  }
  page_ = page;
}

bool TBehaviorForm::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses are handled here; every other event keeps its normal path.
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool isList = watched == BehaviorBox || watched == ZoomBox1 || watched == ReloadBox ||
                      watched == ReloadBox1;
  // For the filtered buttons, Ctrl+F6 toggles import, and every other key goes on to the button.
  if (!isList) {
    if (key->key() == Qt::Key_F6 && key->modifiers() == Qt::ControlModifier) {
      main_.ToggleImport();
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }
  switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      return false;  // the list's own movement
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Return and Enter zoom the live list's selection, whichever list has focus, and are
      // consumed even when nothing is selected.
      if (lists_.BehaviorBox.Selected() >= 0) BehaviorBoxDblClick();
      return true;
    case Qt::Key_Delete:
      // The store writer runs on this thread: nothing to wait for.
      lists_.BehaviorBox.DeleteSelected();
      return true;
    default:
      // Every other key on a list goes to the main window and is consumed.
      main_.ForwardKey(key->key(), key->modifiers());
      return true;
  }
}

void TBehaviorForm::keyPressEvent(QKeyEvent* event) {
  // Keys that reach the window itself follow the same rule: Ctrl+F6 toggles import, and everything
  // else is forwarded.
  if (event->key() == Qt::Key_F6 && event->modifiers() == Qt::ControlModifier) {
    main_.ToggleImport();
    return;
  }
  main_.ForwardKey(event->key(), event->modifiers());
}

void TBehaviorForm::showEvent(QShowEvent* event) {
  // Re-read at each showing, so the box shows the setting's current value.
  BehaviorBringToFront1->setChecked(settings_.terminal.BehaviorBringToFront);
  QWidget::showEvent(event);
}

void TBehaviorForm::RestorePlace() {
  const TerminalSettings& t = settings_.terminal;
  const TerminalSettings defaults;
  // The saved rectangle is the frame; never placed, the window opens beside
  // the main window rather than over its reports. It is the window's place
  // whenever it shows: its moves and resizes are kept as they happen.
  const bool neverPlaced = t.BehaviorScreenTop == defaults.BehaviorScreenTop &&
                           t.BehaviorScreenLeft == defaults.BehaviorScreenLeft &&
                           t.BehaviorScreenWidth == defaults.BehaviorScreenWidth &&
                           t.BehaviorScreenHeight == defaults.BehaviorScreenHeight;
  // Width and height are raised to at least 200 pixels before the frame is placed.
  RestoreFrameRect(
      this,
      {t.BehaviorScreenLeft, t.BehaviorScreenTop, std::max<int>(t.BehaviorScreenWidth, 200),
       std::max<int>(t.BehaviorScreenHeight, 200)},
      neverPlaced);
}

void TBehaviorForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Nothing is stored while hidden or before the frame is known.
  if (!isVisible() || !FrameKnown(this)) return;
  StoreFrame();
  // Besides the frame, the threshold text and the sound box are refreshed from the settings before
  // they are written.
  ShowThreshold();
  PlaySound1->setChecked(settings_.terminal.PlaySound);
  main_.WriteTerminalSettings();
}

void TBehaviorForm::StoreFrame() {
  TerminalSettings& t = settings_.terminal;
  // The frame, not the client area, is stored, to match what RestorePlace gives back; each value
  // is narrowed to the 16 bits the settings hold.
  const WindowRect f = FrameRectOf(this);
  t.BehaviorScreenTop = static_cast<std::int16_t>(f.top);
  t.BehaviorScreenLeft = static_cast<std::int16_t>(f.left);
  t.BehaviorScreenWidth = static_cast<std::int16_t>(f.width);
  t.BehaviorScreenHeight = static_cast<std::int16_t>(f.height);
}

void TBehaviorForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Kept for the next showing; the file gets it with the next resize or at
  // the close.
  if (isVisible() && FrameKnown(this)) StoreFrame();
}

void TBehaviorForm::closeEvent(QCloseEvent* event) {
  // The program's own close ends the window with it.
  if (shared_.Closing) {
    event->accept();
    return;
  }
  // Any other close only hides the window through HideBtnClick; ignoring the event keeps the
  // window and its lists alive.
  HideBtnClick();
  event->ignore();
}

}  // namespace quorlen
