#include "callout/ui/tpopup_form.h"
#include "platform/qt/latin1_text.h"
#include "platform/qt/window_frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace quorlen {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
// Characters of an alarm line: class, time, date, RRN, group and record.
constexpr int kAlarmLineColumns = 44;

// The colour's relative luminance (WCAG): below 0.179 white text has the
// better contrast, above it black.
double RelativeLuminance(const QColor& c) {
  const auto linear = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

}  // namespace

AlarmLinesModel::AlarmLinesModel(const AlarmLineList& lines, QObject* parent)
    : QAbstractListModel(parent), lines_(lines) {}

int AlarmLinesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_;
}

QVariant AlarmLinesModel::data(const QModelIndex& index, int role) const {
  if (index.row() < 0 || index.row() >= shown_ ||
      static_cast<std::size_t>(index.row()) >= lines_.size()) {
    return {};
  }
  if (role == Qt::ForegroundRole && textColour_.isValid()) return textColour_;
  if (role != Qt::DisplayRole) return {};
  return FromLatin1(lines_[static_cast<std::size_t>(index.row())]);
}

void AlarmLinesModel::SetTextColour(const QColor& colour) {
  if (colour == textColour_) return;
  textColour_ = colour;
  if (shown_ > 0) emit dataChanged(index(0), index(shown_ - 1), {Qt::ForegroundRole});
}

void AlarmLinesModel::Reset() {
  beginResetModel();
  shown_ = static_cast<int>(lines_.size());
  renumbered_ = false;
  endResetModel();
}

bool AlarmLinesModel::ShowNew() {
  if (renumbered_) {
    renumbered_ = false;
    const int last = std::min(static_cast<int>(hi_), shown_ - 1);
    if (static_cast<int>(lo_) <= last) {
      emit dataChanged(index(static_cast<int>(lo_)), index(last), {Qt::DisplayRole});
    }
  }
  const int count = static_cast<int>(lines_.size());
  if (count <= shown_) return false;
  beginInsertRows({}, shown_, count - 1);
  shown_ = count;
  endInsertRows();
  return true;
}

void AlarmLinesModel::Renumbered(std::size_t lo, std::size_t hi) {
  lo_ = renumbered_ ? std::min(lo_, lo) : lo;
  hi_ = renumbered_ ? std::max(hi_, hi) : hi;
  renumbered_ = true;
}

void AlarmLinesModel::RemoveFirst(std::size_t n, const std::function<void()>& erase) {
  const int rows = static_cast<int>(std::min<std::size_t>(n, static_cast<std::size_t>(shown_)));
  if (rows > 0) beginRemoveRows({}, 0, rows - 1);
  erase();
  shown_ -= rows;
  if (renumbered_) {
    renumbered_ = hi_ >= n;
    lo_ = lo_ > n ? lo_ - n : 0;
    hi_ = hi_ >= n ? hi_ - n : 0;
  }
  if (rows > 0) endRemoveRows();
}

void AlarmLinesModel::RemoveRow(int row, const std::function<void()>& erase) {
  if (row < 0 || row >= shown_) {
    erase();
    return;
  }
  beginRemoveRows({}, row, row);
  erase();
  --shown_;
  endRemoveRows();
}

TPopUpForm::TPopUpForm(Clock& clock, Settings& settings, SharedState& shared, ViewerState& viewer,
                       CallOutState& state, Poster& poster, PopUpHost* host, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      settings_(settings),
      shared_(shared),
      host_(host),
      model_(clock, settings, shared, viewer, state),
      poster_(poster) {
  setObjectName("PopUpForm");
  setWindowTitle("Alarm");
  model_.beep = [] { QApplication::beep(); };
  alarmModel_ = new AlarmLinesModel(model_.Lines(Box::Alarm), this);
  reloadModel_ = new AlarmLinesModel(model_.Lines(Box::Reload), this);
  model_.changed = [this](Box box) { ListModel(box)->Reset(); };
  model_.appended = [this](Box box) { ListModel(box)->ShowNew(); };
  model_.droppingFirst = [this](std::size_t n, const std::function<void()>& erase) {
    alarmModel_->RemoveFirst(n, erase);
  };

  auto* layout = new QVBoxLayout(this);
  PageCntl = new QTabWidget(this);
  PageCntl->setObjectName("PageCntl");
  QFont mono("Monospace");
  mono.setStyleHint(QFont::TypeWriter);

  auto* current = new QWidget;
  auto* cl = new QVBoxLayout(current);
  ClearBtn = new QPushButton("Clear", current);
  ClearBtn->setObjectName("ClearBtn");
  cl->addWidget(ClearBtn, 0, Qt::AlignHCenter);
  AlarmBox = new QListView(current);
  AlarmBox->setObjectName("AlarmBox");
  AlarmBox->setModel(alarmModel_);
  AlarmBox->setUniformItemSizes(true);
  AlarmBox->setFont(mono);
  AlarmBox->setAutoFillBackground(true);
  cl->addWidget(AlarmBox, 1);
  DroppedLabel = new QLabel(current);
  DroppedLabel->setObjectName("DroppedLabel");
  DroppedLabel->setWordWrap(true);
  DroppedLabel->hide();
  cl->addWidget(DroppedLabel);
  PageCntl->addTab(current, "Current");

  auto* reload = new QWidget;
  auto* rl = new QVBoxLayout(reload);
  auto* row = new QHBoxLayout;
  ReloadBtn = new QPushButton("Reload", reload);
  ReloadBtn->setObjectName("ReloadBtn");
  DateInput = new QLineEdit(reload);
  DateInput->setObjectName("DateInput");
  DateInput->setMaxLength(8);
  DateInput->setMinimumWidth(DateInput->fontMetrics().horizontalAdvance("00000000") + 12);
  SpinDown = new QPushButton("<", reload);
  SpinDown->setObjectName("SpinButton1Down");
  SpinUp = new QPushButton(">", reload);
  SpinUp->setObjectName("SpinButton1Up");
  for (QPushButton* b : {SpinDown, SpinUp}) b->setFixedWidth(24);
  row->addWidget(ReloadBtn);
  row->addWidget(SpinDown);
  row->addWidget(DateInput);
  row->addWidget(SpinUp);
  rl->addLayout(row);
  ReloadBox = new QListView(reload);
  ReloadBox->setObjectName("ReloadBox");
  ReloadBox->setModel(reloadModel_);
  ReloadBox->setUniformItemSizes(true);
  QFont big = mono;
  big.setPointSize(12);
  ReloadBox->setFont(big);
  rl->addWidget(ReloadBox, 1);
  PageCntl->addTab(reload, "Reload");
  layout->addWidget(PageCntl, 1);

  auto* buttons = new QHBoxLayout;
  HideBtn = new QPushButton("Hide", this);
  HideBtn->setObjectName("HideBtn");
  StopBtn = new QPushButton("Stop Sound", this);
  StopBtn->setObjectName("StopBtn");
  buttons->addStretch();
  buttons->addWidget(HideBtn);
  buttons->addSpacing(20);
  buttons->addWidget(StopBtn);
  buttons->addStretch();
  layout->addLayout(buttons);
  PopupBringToFront1 = new QCheckBox("Show with each alarm", this);
  PopupBringToFront1->setObjectName("PopupBringToFront1");
  layout->addWidget(PopupBringToFront1, 0, Qt::AlignHCenter);

  for (QWidget* w : std::initializer_list<QWidget*>{AlarmBox, ReloadBox, DateInput, HideBtn,
                                                    ReloadBtn, StopBtn}) {
    w->installEventFilter(this);
  }
  AlarmBox->viewport()->installEventFilter(this);
  connect(ClearBtn, &QPushButton::clicked, this, [this] {
    model_.ClearCurrent();
    alarmModel_->Reset();
    ShowDropped();
    Acknowledge();  // the sound goes on
  });
  connect(HideBtn, &QPushButton::clicked, this, [this] { HideBtnClick(); });
  connect(StopBtn, &QPushButton::clicked, this, [this] {
    if (host_ != nullptr) host_->StopSound();
  });
  for (QListView* list : {AlarmBox, ReloadBox}) {
    connect(list, &QListView::clicked, this, [this] {
      Acknowledge();
      if (host_ != nullptr) host_->StopSound();
    });
  }
  connect(AlarmBox, &QListView::doubleClicked, this, [this] { ShowLine(Box::Alarm); });
  connect(ReloadBox, &QListView::doubleClicked, this, [this] { ShowLine(Box::Reload); });
  connect(ReloadBtn, &QPushButton::clicked, this, [this] { ReloadBtnClick(); });
  connect(DateInput, &QLineEdit::returnPressed, this, [this] { ReloadBtnClick(); });
  connect(SpinDown, &QPushButton::clicked, this, [this] {
    model_.DateInput = DateInput->text().toLatin1().toStdString();
    model_.SpinButton1DownClick();
    DateInput->setText(FromLatin1(model_.DateInput));
  });
  connect(SpinUp, &QPushButton::clicked, this, [this] {
    model_.DateInput = DateInput->text().toLatin1().toStdString();
    model_.SpinButton1UpClick();
    DateInput->setText(FromLatin1(model_.DateInput));
  });
  connect(PopupBringToFront1, &QCheckBox::toggled, this,
          [this](bool on) { settings_.terminal.PopUpBringToFront = on; });

  // Each list as wide as a whole alarm line and its scroll bar: the window
  // opens no narrower, whatever width was saved for it.
  for (QListView* list : {AlarmBox, ReloadBox}) {
    const QFontMetrics m(list->font());
    const int text = m.horizontalAdvance(QString(kAlarmLineColumns, QLatin1Char('0')));
    const int margins =
        2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setMinimumWidth(text + margins + scrollBar + 2 * list->frameWidth() + 2);
  }

  front_ = new AlarmFrontWindow(this);
  model_.FormCreate();
  DateInput->setText(FromLatin1(model_.DateInput));
  SetAlarmBoxColour(kWhite);
  resize(229, 536);
}

TPopUpForm::~TPopUpForm() = default;

int TPopUpForm::LineCount(Box box) const {
  return static_cast<int>(model_.Lines(box).size());
}

std::string TPopUpForm::Line(Box box, int index) const {
  const auto& lines = model_.Lines(box);
  return index >= 0 && index < LineCount(box) ? lines[static_cast<std::size_t>(index)] : "";
}

void TPopUpForm::AddAlarmLine(const std::string& line) {
  const std::size_t dropped = model_.droppedLines();
  model_.AddCurrentLine(line);
  if (model_.droppedLines() != dropped) ShowDropped();
}

void TPopUpForm::ShowDropped() {
  const std::size_t dropped = model_.droppedLines();
  DroppedLabel->setVisible(dropped > 0);
  DroppedLabel->setText(
      QString("%1 older lines dropped (the list keeps %2): Reload lists every alarm of a day")
          .arg(dropped)
          .arg(model_.currentLimit()));
}

bool TPopUpForm::RenumberLines(Box box, const std::string& Date, std::int32_t first,
                               const std::function<std::int32_t(std::int32_t)>& newNumber) {
  std::size_t lo = 0, hi = 0;
  if (!model_.Lines(box).Renumber(Date, first, newNumber, lo, hi)) return false;
  ListModel(box)->Renumbered(lo, hi);
  return true;
}

void TPopUpForm::ShowNewLines() {
  if (alarmModel_->ShowNew()) PageCntl->setCurrentIndex(0);
  reloadModel_->ShowNew();
}

void TPopUpForm::BringToFront() {
  ShowNewLines();
  show();
  // Raised even when it seems active: the main window may have been raised
  // over it a moment ago, and the window system tells of that later.
  raise();
  activateWindow();
  AlarmBox->setFocus();
}

bool TPopUpForm::AlarmToFront() {
  ShowNewLines();
  front_->Ask();
  if (!front_->Step()) return false;
  // The list has the focus inside the window, but where the user works in
  // the window (the reload day, a button) the focus stays.
  if (!isActiveWindow()) AlarmBox->setFocus();
  return true;
}

void TPopUpForm::ScrollToNewestLine() {
  // Scrolling lays the whole list out: a hidden one waits until it is shown.
  if (!isVisible()) {
    scrollWhenShown_ = true;
    return;
  }
  AlarmBox->scrollToBottom();
}

std::uint32_t TPopUpForm::AlarmBoxColour() {
  return boxColour_;
}

void TPopUpForm::SetAlarmBoxColour(std::uint32_t rgb) {
  // The colour is painted under the lines (eventFilter), not set in the
  // list's palette: each new palette gave the list's scroll bars new
  // drawings in Qt's pixmap cache, two a second while the list blinks, and
  // the cache held them for hours (about 6 MB an hour).
  rgb &= 0xFFFFFF;
  if (rgb == boxColour_) return;
  boxColour_ = rgb;
  // The lines stay readable: black text on white, grey and red, white on blue.
  const QColor base = QColor::fromRgb(rgb);
  alarmModel_->SetTextColour(RelativeLuminance(base) < 0.179 ? QColor(Qt::white)
                                                             : QColor(Qt::black));
  AlarmBox->viewport()->update();
}

bool TPopUpForm::NeverPlaced() const {
  const TerminalSettings& t = settings_.terminal;
  const TerminalSettings d;
  return t.PopUpScreenLeft == d.PopUpScreenLeft && t.PopUpScreenTop == d.PopUpScreenTop &&
         t.PopUpScreenWidth == d.PopUpScreenWidth && t.PopUpScreenHeight == d.PopUpScreenHeight;
}

void TPopUpForm::ApplyGeometry() {
  const TerminalSettings& t = settings_.terminal;
  // The saved rectangle is the frame, kept on the screen; it is taken when
  // the window shows (never placed by its user: beside the main window, as
  // it is laid out then).
  RestoreFrameRect(this,
                   {t.PopUpScreenLeft, t.PopUpScreenTop, t.PopUpScreenWidth, t.PopUpScreenHeight},
                   NeverPlaced());
  const QSignalBlocker block(PopupBringToFront1);
  PopupBringToFront1->setChecked(t.PopUpBringToFront);
}

void TPopUpForm::StoreGeometry() {
  // A window never shown keeps the rectangle it was given.
  if (!FrameKnown(this)) return;
  TerminalSettings& t = settings_.terminal;
  const WindowRect g = FrameRectOf(this);
  t.PopUpScreenLeft = static_cast<std::int16_t>(g.left);
  t.PopUpScreenTop = static_cast<std::int16_t>(g.top);
  t.PopUpScreenWidth = static_cast<std::int16_t>(g.width);
  t.PopUpScreenHeight = static_cast<std::int16_t>(g.height);
}

void TPopUpForm::Acknowledge() {
  model_.Acknowledge();
  SetAlarmBoxColour(kWhite);
}

void TPopUpForm::HideBtnClick() {
  ShowNewLines();
  if (LineCount(Box::Alarm) > 0)
    AlarmBox->setCurrentIndex(alarmModel_->index(LineCount(Box::Alarm) - 1));
  model_.Acknowledge();
  if (host_ != nullptr) host_->StopSound();
  hide();
}

void TPopUpForm::ReloadBtnClick() {
  model_.DateInput = DateInput->text().toLatin1().toStdString();
  if (!model_.ReloadBtnClick()) return;
  QPalette p = ReloadBox->palette();
  p.setColor(QPalette::Text, p.color(QPalette::Disabled, QPalette::Text));
  ReloadBox->setPalette(p);
  // The list is rebuilt in slices, grey until it is done; a reload begun
  // again while one runs goes on in the slices already under way.
  if (reloadPosted_) return;
  reloadPosted_ = true;
  poster_.Post([self = QPointer<TPopUpForm>(this)] {
    if (self) self->ReloadSlice();
  });
}

void TPopUpForm::ReloadSlice() {
  reloadPosted_ = false;
  if (model_.ReloadSlice()) {
    reloadPosted_ = true;
    poster_.Post([self = QPointer<TPopUpForm>(this)] {
      if (self) self->ReloadSlice();
    });
    return;
  }
  ReloadBox->setPalette(QPalette());
}

void TPopUpForm::ShowLine(Box box) {
  if (host_ == nullptr) return;
  QListView* list = box == Box::Alarm ? AlarmBox : ReloadBox;
  model_.ShowLine(box, list->currentIndex().row(), *host_);
}

void TPopUpForm::closeEvent(QCloseEvent* event) {
  // The program's own close ends the window with it: a refusal here would
  // keep the process alive after the main window has gone.
  if (shared_.Closing) {
    event->accept();
    return;
  }
  HideBtnClick();
  event->ignore();
}

void TPopUpForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ShowNewLines();
  if (scrollWhenShown_) {
    scrollWhenShown_ = false;
    AlarmBox->scrollToBottom();
  }
}

bool TPopUpForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && watched == AlarmBox->viewport()) {
    // The blink's colour under the lines the list paints next.
    QPainter painter(AlarmBox->viewport());
    painter.fillRect(static_cast<QPaintEvent*>(event)->rect(), QColor::fromRgb(boxColour_));
    return false;
  }
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_F6 && key->modifiers() == Qt::ControlModifier &&
      (watched == HideBtn || watched == ReloadBtn || watched == StopBtn)) {
    if (host_ != nullptr) host_->ToggleImport();
    return true;
  }
  if (watched != AlarmBox && watched != ReloadBox) return QWidget::eventFilter(watched, event);
  // Keys act on the list that has the focus.
  const Box box = watched == AlarmBox ? Box::Alarm : Box::Reload;
  QListView* list = static_cast<QListView*>(watched);
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    ShowLine(box);
    return true;
  }
  if (key->key() == Qt::Key_Delete) {
    AlarmLinesModel* rows = ListModel(box);
    rows->ShowNew();
    const int row = list->currentIndex().row();
    int at = -1;
    rows->RemoveRow(row, [&] { at = model_.DeleteLine(box, row); });
    if (at >= 0) list->setCurrentIndex(rows->index(at));
    return true;
  }
  // Up and Down move the selection; the rest are the main window's keys.
  if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down && host_ != nullptr) {
    host_->OtherKey(key->key(), static_cast<int>(key->modifiers()));
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorlen
