#pragma once
// "Callout Alarm List": the alarm list of the exchange whose list completed
// last, in a ten-column grid over AlarmListCollector.

#include <QTimer>
#include <QWidget>

#include "callout/alarm_list.h"
#include "callout/callout_state.h"

class QTableWidget;

namespace quorlen {

class TCalloutAlarmListForm : public QWidget, public AlarmListService {
  Q_OBJECT
 public:
  explicit TCalloutAlarmListForm(QWidget* parent = nullptr);
  void StoreNewAlarmReport(const ReportInHand& report) override;
  void Timer1SecTimer() { collector_.Timer1SecTimer(); }

  QTableWidget* StringGrid1 = nullptr;

 private:
  AlarmListCollector collector_;
  QTimer timer_;
};

}  // namespace quorlen
