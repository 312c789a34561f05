#include "analysis/ui/toverview1.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/ui/tmonlist1.h"
#include "core/settings.h"
#include "platform/qt/latin1_text.h"
#include "platform/qt/window_frame.h"

namespace quorlen {

namespace {

constexpr int kRowHeight = 20;
constexpr int kColumnWidths[7] = {4, 113, 112, 169, 42, 64, 64};

}  // namespace

// One grid's rows as the view sees them: the headings as the view's header,
// grid row n as view row n - 1.
class MonitorGridModel : public QAbstractTableModel {
 public:
  MonitorGridModel(const MonitorGrid& grid, QObject* parent)
      : QAbstractTableModel(parent),
        grid_(grid),
        shown_(grid.rowCount() - 1),
        revision_(grid.revision()) {}
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : shown_; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 7; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= shown_ ||
        index.row() + 1 >= grid_.rowCount()) {
      return {};
    }
    // Report text, as the viewer shows it.
    return ShownText(grid_.row(index.row() + 1)[static_cast<std::size_t>(index.column())]);
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole || o != Qt::Horizontal) return {};
    return FromLatin1(grid_.row(0)[static_cast<std::size_t>(section)]);
  }
  // Follows the grid: the rows it added at the end are added to the view
  // (the last row shown is repainted: a cleared grid's empty row is filled
  // in place); anything else shows the grid anew.
  void Follow() {
    const int rows = grid_.rowCount() - 1;
    if (grid_.revision() != revision_ || rows < shown_) {
      beginResetModel();
      shown_ = rows;
      revision_ = grid_.revision();
      endResetModel();
      return;
    }
    if (shown_ > 0) emit dataChanged(index(shown_ - 1, 0), index(shown_ - 1, 6));
    if (rows > shown_) {
      beginInsertRows({}, shown_, rows - 1);
      shown_ = rows;
      endInsertRows();
    }
  }

 private:
  const MonitorGrid& grid_;
  int shown_;
  std::uint64_t revision_;
};

TOverView1::TOverView1(ReportMonitor& monitor, Clock& clock, TerminalSettings& terminal,
                       const SharedState& shared, QWidget* parent)
    : QMainWindow(parent), monitor_(monitor), clock_(clock), terminal_(terminal), shared_(shared) {
  setWindowTitle(FromLatin1(monitor.Caption()));
  // Its size until the saved rectangle comes; no place: shown before, it
  // opens where a window never placed opens.
  resize(618, 411);
  QMenu* menu = menuBar()->addMenu("Menu");
  connect(menu->addAction("Commands"), &QAction::triggered, this, &TOverView1::CommandList1Click);
  Stop1 = menu->addAction("Stop");
  connect(Stop1, &QAction::triggered, this, [this] { monitor_.Stop1Click(); });
  Refresh1 = menu->addAction("Refresh");
  connect(Refresh1, &QAction::triggered, this, [this] { monitor_.Refresh1Click(); });
  connect(menu->addAction("Esc"), &QAction::triggered, this, [this] { monitor_.Esc1Click(); });

  PageControl1 = new QTabWidget(this);
  setCentralWidget(PageControl1);
  for (std::size_t i = 0; i < grids.size(); ++i) {
    auto* view = new QTableView;
    models_[i] = new MonitorGridModel(monitor_.grids[i], this);
    view->setModel(models_[i]);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The widths are the design's; a column that could not show its whole
    // date-time or RRN in this font is widened to it. Cells clip like a
    // string grid's, so the nearly hidden record-number column stays blank.
    view->setTextElideMode(Qt::ElideNone);
    view->horizontalHeader()->setMinimumSectionSize(1);
    const QFontMetrics fm(view->font());
    const int pad = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 8;
    for (int c = 0; c < 7; ++c) {
      int width = kColumnWidths[c];
      if (c == 1) width = std::max(width, fm.horizontalAdvance("0000:00:00-00:00:00") + pad);
      if (c == 4) width = std::max(width, fm.horizontalAdvance("00000") + pad);
      view->setColumnWidth(c, width);
    }
    view->installEventFilter(this);
    const int which = static_cast<int>(i);
    connect(view, &QTableView::doubleClicked, this, [this, which] { monitor_.DoubleClick(which); });
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, which](const QModelIndex& current) {
              if (syncing_ || !current.isValid()) return;
              monitor_.grids[static_cast<std::size_t>(which)].selected = current.row() + 1;
            });
    grids[i] = view;
  }
  auto exchangePanel = [this](QComboBox*& combo, int one) {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    combo = new QComboBox;
    combo->setMaxVisibleItems(20);
    combo->setMinimumWidth(160);
    auto* prev = new QPushButton("<<");
    auto* next = new QPushButton(">>");
    top->addWidget(combo);
    top->addWidget(new QLabel("Select an Exchange"));
    top->addWidget(prev);
    top->addWidget(next);
    top->addStretch();
    v->addLayout(top);
    v->addWidget(grids[one == 0 ? kTodayOne : kOtherOne]);
    steps[static_cast<std::size_t>(one * 2)] = prev;
    steps[static_cast<std::size_t>(one * 2 + 1)] = next;
    connect(combo, &QComboBox::textActivated, this,
            [this, one](const QString& t) { monitor_.SetComboText(one, Latin1Bytes(t)); });
    connect(prev, &QPushButton::clicked, this, [this, one] { monitor_.PreviousExchange(one); });
    connect(next, &QPushButton::clicked, this, [this, one] { monitor_.NextExchange(one); });
    return page;
  };
  PageControl1->addTab(grids[kTodayAll], "Today All");
  PageControl1->addTab(exchangePanel(ComboBox1, 0), "Today One");
  {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    const DateTime now = clock_.Now();
    DateTimePicker1 = new QDateEdit(QDate(now.year, now.month, now.day));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat("dd.MM.yyyy");
    Extract1 = new QPushButton("Extract");
    top->addWidget(DateTimePicker1);
    top->addWidget(new QLabel("Select an Date"));
    top->addWidget(Extract1);
    top->addStretch();
    v->addLayout(top);
    v->addWidget(grids[kOtherAll]);
    connect(Extract1, &QPushButton::clicked, this, [this] {
      monitor_.otherDay = Latin1Bytes(DateTimePicker1->date().toString("yyyyMMdd"));
      monitor_.Extract1Click();
    });
    PageControl1->addTab(page, "Other Day All");
  }
  PageControl1->addTab(exchangePanel(ComboBox2, 1), "Other Day One");

  for (std::size_t i = 0; i < panels.size(); ++i) {
    panels[i] = new QLabel;
    panels[i]->setFixedWidth(i == 0 ? 120 : 955);
    statusBar()->addWidget(panels[i]);
  }
  monitor_.SetWindow(this);
  Redraw();
}

TOverView1::~TOverView1() {
  monitor_.SetWindow(nullptr);
}

void TOverView1::BringToFront() {
  if (isVisible()) {
    raise();
    activateWindow();
  }
}

namespace {

// The monitor's rectangle as the settings hold it when nobody placed it.
bool NeverPlaced(const TerminalSettings& t) {
  const TerminalSettings d;
  return t.RepMonTop == d.RepMonTop && t.RepMonLeft == d.RepMonLeft &&
         t.RepMonHeight == d.RepMonHeight && t.RepMonWidth == d.RepMonWidth;
}

}  // namespace

void TOverView1::ApplyGeometry(int top, int left, int height, int width) {
  // The saved rectangle is the frame: the title bar stays on the screen. A
  // hidden window takes it when it shows; one never placed by its user (and
  // one shown before it is applied) opens beside the main window.
  RestoreFrameRect(this, {left, top, width, height}, NeverPlaced(terminal_));
}

void TOverView1::SetShown(bool shown) {
  if (!shown) {
    hide();
    return;
  }
  show();
  raise();
  activateWindow();
  PageControl1->setCurrentIndex(0);
  Redraw();
}

void TOverView1::Changed() {
  // Rows arrive one by one during a rebuild: draw once the loop is free.
  if (redrawPending_) return;
  redrawPending_ = true;
  QTimer::singleShot(0, this, [this] { Redraw(); });
}

void TOverView1::FillCombos() {
  for (QComboBox* c : {ComboBox1, ComboBox2}) {
    QStringList items;
    for (const std::string& n : monitor_.comboItems) items << FromLatin1(n);
    QStringList now;
    for (int i = 0; i < c->count(); ++i) now << c->itemText(i);
    if (now != items) {
      c->clear();
      c->addItems(items);
    }
  }
  ComboBox1->setCurrentText(FromLatin1(monitor_.comboText[0]));
  ComboBox2->setCurrentText(FromLatin1(monitor_.comboText[1]));
  ComboBox1->setCurrentIndex(ComboBox1->findText(FromLatin1(monitor_.comboText[0])));
  ComboBox2->setCurrentIndex(ComboBox2->findText(FromLatin1(monitor_.comboText[1])));
}

void TOverView1::Redraw() {
  redrawPending_ = false;
  syncing_ = true;
  for (std::size_t i = 0; i < grids.size(); ++i) {
    models_[i]->Follow();
    const MonitorGrid& g = monitor_.grids[i];
    if (grids[i]->currentIndex().row() != g.selected - 1) grids[i]->selectRow(g.selected - 1);
    grids[i]->setEnabled(g.enabled || i != kTodayAll);
    const QString style = g.enabled ? QString() : QString("background-color: #c0c0c0;");
    if (grids[i]->styleSheet() != style) grids[i]->setStyleSheet(style);
  }
  syncing_ = false;
  monitor_.visibleRows = grids[kTodayAll]->height() / (kRowHeight + 2);
  FillCombos();
  Stop1->setText(FromLatin1(monitor_.stopCaption));
  Refresh1->setEnabled(monitor_.refreshEnabled);
  Extract1->setEnabled(monitor_.extractEnabled);
  panels[0]->setText(FromLatin1(monitor_.status));
  panels[1]->setText(FromLatin1(monitor_.DroppedNote()));
  panels[1]->setToolTip(panels[1]->text());
}

void TOverView1::CommandList1Click() {
  TMonList1 editor(clock_, monitor_.DefinitionsChangedAt, shared_.WorkDir, this);
  monitor_.CommandListClosed(editor.exec() == QDialog::Accepted);
}

bool TOverView1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    for (std::size_t i = 0; i < grids.size(); ++i) {
      if (watched != grids[i]) continue;
      // The report is shown before the grid moves its selection.
      const int which = static_cast<int>(i);
      switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
          monitor_.KeyDown(which, ReportMonitor::Key::Enter);
          break;
        case Qt::Key_Space:
          monitor_.KeyDown(which, ReportMonitor::Key::Space);
          break;
        case Qt::Key_Up:
          monitor_.KeyDown(which, ReportMonitor::Key::Up);
          break;
        case Qt::Key_Down:
          monitor_.KeyDown(which, ReportMonitor::Key::Down);
          break;
        default:
          break;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TOverView1::closeEvent(QCloseEvent* event) {
  // The program's own close ends the window with it.
  if (shared_.Closing) {
    event->accept();
    return;
  }
  // The close box only hides the window; the monitor goes on recording.
  event->ignore();
  hide();
  monitor_.MonitorHidden = true;
}

void TOverView1::StoreGeometry() {
  if (!FrameKnown(this)) return;
  const WindowRect f = FrameRectOf(this);
  monitor_.FormResize(f.top, f.left, f.height, f.width);
}

void TOverView1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  StoreGeometry();
}

void TOverView1::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  StoreGeometry();
}

}  // namespace quorlen
