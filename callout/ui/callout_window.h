#pragma once
// The "Call-Out" window: the call-out log of a running call-out, "Clear
// List", and a telephone keypad that presses the dialogue's keys as a
// caller would, with the menu's legend. The lines of an SMS test show here
// as the SMS channel (callout/qt/serial_sms.h) writes them to the call-out
// list.

#include <QAbstractListModel>
#include <QWidget>
#include <memory>

#include "callout/callout_channels.h"
#include "callout/callout_store.h"

class QListView;

namespace quorlen {

class AlarmCenter;

// ListBox1: the log lines of the call-out store as a list model.
class CallOutLogModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit CallOutLogModel(CallOutLogList& list, QObject* parent = nullptr);
  ~CallOutLogModel() override;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  CallOutLogList& list_;
};

class TAlarmctr1 : public QWidget, public CallOutWindow {
  Q_OBJECT
 public:
  explicit TAlarmctr1(QWidget* parent = nullptr);
  ~TAlarmctr1() override;
  // The engine whose log it shows and whose keys it presses.
  void Attach(AlarmCenter* engine);

  void ShowAndRaise() override;
  void Hide() override { hide(); }

  QListView* ListBox1 = nullptr;

 private:
  AlarmCenter* engine_ = nullptr;
  CallOutLogModel* model_ = nullptr;
};

}  // namespace quorlen
