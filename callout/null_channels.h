#pragma once
// The channels of a call-out engine that has no device: no modem (every dial
// fails at once, as with the main port's "TCP/IP" or "None"), no mail
// sender (a mail ends its session at once, logged as not sent), and no
// companion programs.

#include <functional>
#include <memory>
#include <string>

#include "callout/callout_channels.h"

namespace quorlen {

class NoModemLine final : public ITelephony {
 public:
  void SetEvents(TelephonyEvents* events) override { events_ = events; }
  void Dial(const std::string&, CallKind) override {
    if (events_ != nullptr) events_->TapiDevice1TapiFail();
  }
  void CancelCall() override {}
  void FinishHangUp(int) override {}  // no line, no hang-up to wait for
  void SetRedial(int, int) override {}
  void SetVoiceMode(bool) override {}
  bool PortOpen() const override { return false; }
  bool Carrier() const override { return false; }
  std::size_t OutputFree() const override { return 0; }
  bool OutputEmpty() const override { return true; }
  void Write(std::string_view) override {}
  bool PlayWave(const std::string&) override { return false; }
  void StopWave() override {}

 private:
  TelephonyEvents* events_ = nullptr;
};

class NoMailSender final : public IMailSender {
 public:
  // ended: the engine's MailSessionEnded; log: a line of the call-out log.
  std::function<void(bool sent, const std::string& why)> ended;
  std::function<void(const std::string&)> log;
  void SendEmail(MailKind) override {
    if (log) log("No mail server: email not sent");
    if (ended) ended(false, "no mail server");
  }
  void Abort() override {}
  void Poll() override {}  // nothing runs in the background
};

class NoCompanions final : public CompanionMessages {
 public:
  bool WindowExists(const std::string&) override { return false; }
  bool Send(const std::string&, std::uint32_t, std::uint32_t, const std::string&) override {
    return false;
  }
};

class AlarmCenter;

// What the program gives a new engine. Unset parts are the ones above.
struct CallOutChannelSet {
  std::unique_ptr<ITelephony> line;
  std::unique_ptr<IMailSender> mail;
  std::unique_ptr<CompanionMessages> companions;
  // The SMS modem of the set-up's test; the engine itself sends none.
  std::unique_ptr<SmsChannel> sms;
  CallOutWindow* window = nullptr;
  std::function<void(const std::string&)> terminal;
  std::function<bool()> setupDialog;
  // Called once the engine exists (a mail sender reports its session's end
  // to it, a window shows its log).
  std::function<void(AlarmCenter&)> attach;
  // Called before the engine goes.
  std::function<void()> detach;
};

}  // namespace quorlen
