#pragma once
// The "Call-Out" window: the call-out log of a running call-out, "Clear
// List", and a telephone keypad that presses the dialogue's keys as a
// caller would, with the menu's legend.

#include <QAbstractListModel>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "callout/callout_channels.h"
#include "callout/callout_store.h"
#include "callout/sms.h"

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

  // Sends one SMS through the GSM modem on the serial device `device`
  // (opened on first use, kept open while the device stays the same). The
  // modem's lines go to the call-out log (and the list while no call-out
  // record is current), then "SMS sent!" or "Failed at nn" to the list.
  void SendSMS(const std::string& device, const std::string& destination, const std::string& text);
  bool SmsBusy() const { return sms_.Busy(); }
  // Another SMS device was chosen: the port closes.
  void CloseSmsPort();
  // The SMS sequencer's tick, 100 ms; shorter in tests.
  void SetSmsTickMs(int ms) { smsTickMs_ = ms; }

  QListView* ListBox1 = nullptr;

 private:
  void SmsListLine(const std::string& line);
  void SmsStepped();

  AlarmCenter* engine_ = nullptr;
  CallOutLogModel* model_ = nullptr;
  QSerialPort smsPort_;
  QTimer smsTimer_;
  SmsAtSequencer sms_;
  int smsTickMs_ = 100;
};

}  // namespace quorlen
