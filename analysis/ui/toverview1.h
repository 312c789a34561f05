#pragma once
// "Report Monitor": the window of the report monitor, four grids on four
// tabs drawn from the monitor's row lists. Keys and clicks go to the monitor;
// it tells the window when its lists change, and the window redraws once the
// event loop is free again.

#include <QMainWindow>
#include <array>

#include "analysis/monitor_subsystem.h"
#include "analysis/report_monitor.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;

namespace quorlen {

class MonitorGridModel;

class TOverView1 : public QMainWindow, public MonitorWindow, public MonitorWindowHandle {
  Q_OBJECT
 public:
  // terminal holds the window's place; shared the data folder and the close.
  TOverView1(ReportMonitor& monitor, Clock& clock, TerminalSettings& terminal,
             const SharedState& shared, QWidget* parent = nullptr);
  ~TOverView1() override;

  // MonitorWindow.
  void BringToFront() override;
  void ApplyGeometry(int top, int left, int height, int width) override;
  void Changed() override;
  // MonitorWindowHandle.
  void SetShown(bool shown) override;

  // Redraws now (the deferred redraw runs this).
  void Redraw();
  // Opens the definition editor (menu "Commands").
  void CommandList1Click();

  QTabWidget* PageControl1 = nullptr;
  std::array<QTableView*, 4> grids{};
  QComboBox* ComboBox1 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QDateEdit* DateTimePicker1 = nullptr;
  QPushButton* Extract1 = nullptr;
  std::array<QPushButton*, 4> steps{};  // "<<" and ">>" of Today One, then of Other Day One
  QAction* Stop1 = nullptr;
  QAction* Refresh1 = nullptr;
  std::array<QLabel*, 2> panels{};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void FillCombos();
  void StoreGeometry();

  ReportMonitor& monitor_;
  Clock& clock_;
  TerminalSettings& terminal_;
  const SharedState& shared_;
  std::array<MonitorGridModel*, 4> models_{};
  bool redrawPending_ = false;
  bool syncing_ = false;
};

}  // namespace quorlen
