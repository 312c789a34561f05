#pragma once
// "Callout Alarm List": the alarm list of the exchange whose list completed
// last, in a ten-column grid. The collection is the call-out subsystem's
// (AlarmListSupervision); at the program's second it hands the window the
// grid of a list completed since, and the window only shows it.

#include <QWidget>
#include <vector>

#include "callout/alarm_list.h"

class QTableWidget;

namespace quorlen {

class TCalloutAlarmListForm : public QWidget, public AlarmListView {
  Q_OBJECT
 public:
  explicit TCalloutAlarmListForm(QWidget* parent = nullptr);
  void ShowGrid(const std::vector<AlarmGridRow>& grid) override;

  QTableWidget* StringGrid1 = nullptr;
};

}  // namespace quorlen
