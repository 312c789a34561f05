#pragma once
// The SMS channel on a serial device (a pty in tests): SmsAtSequencer fed
// from the port and ticked every 100 ms. It belongs to the call-out engine's
// channels, not to a window: a send goes on whether the "Call-Out" window is
// shown or not, and its lines reach the window only through the call-out
// log and list.

#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <functional>
#include <string>

#include "callout/callout_channels.h"
#include "callout/sms.h"

namespace quorlen {

class SerialSms final : public QObject, public SmsChannel {
 public:
  struct Lines {
    // Each line the modem answers (the call-out log and list).
    std::function<void(const std::string&)> dialogue;
    // The result of a send, for the call-out list.
    std::function<void(const std::string&)> result;
  };

  SerialSms();
  ~SerialSms() override;
  // Where the lines go; unset, they go nowhere (no engine yet).
  void SetLines(Lines lines) { lines_ = std::move(lines); }
  // The sequencer's tick, 100 ms; shorter in tests.
  void SetTickMs(int ms) { tickMs_ = ms; }

  void SendSMS(const std::string& device, const std::string& destination,
               const std::string& text) override;
  bool Busy() const override { return sms_.Busy(); }
  void ClosePort() override;

 private:
  void Result(const std::string& line);
  // The result is listed once, when the send has just ended.
  void Stepped();

  QSerialPort port_;
  QTimer timer_;
  SmsAtSequencer sms_;
  Lines lines_;
  int tickMs_ = 100;
};

class AlarmCenter;

// The lines of a send as the engine keeps them: each modem line in the
// call-out log and list, marked "SMS modem: ", the result in the list.
SerialSms::Lines SmsLinesTo(AlarmCenter& engine);

}  // namespace quorlen
