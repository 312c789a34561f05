#pragma once
// "Callout Alarm List": the alarm list of the exchange whose list completed
// last, in a ten-column grid over AlarmListCollector. A completed list is
// drawn at the window's next one-second tick: of lists completing faster
// than that only the last, which the grid would show anyway, is drawn.

#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

#include "callout/alarm_list.h"
#include "callout/callout_state.h"

class QTableWidget;

namespace quorlen {

class TCalloutAlarmListForm : public QWidget, public AlarmListService {
  Q_OBJECT
 public:
  explicit TCalloutAlarmListForm(QWidget* parent = nullptr);
  void StoreNewAlarmReport(const ReportInHand& report) override;
  // The collection's countdowns; the grid shows the list completed last.
  void Timer1SecTimer();

  QTableWidget* StringGrid1 = nullptr;

 private:
  void ShowGrid(const std::vector<AlarmGridRow>& grid);

  AlarmListCollector collector_;
  std::optional<std::vector<AlarmGridRow>> completed_;  // not drawn yet
  QTimer timer_;
};

}  // namespace quorlen
