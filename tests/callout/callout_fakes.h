/*
 * The engine is built lazily by Engine() from the rig's context and the fakes, and each fake
 * records what the engine asked of it. Tests set settings and persons, file a call-out with Store,
 * drive it with Pump, Tick or RunToEnd, and then read back the log, the pending mask or the
 * recorded calls. Pump, Tick, RunToEnd, Mask and Reply use engine directly, so Engine() must have
 * run first, as it does inside Store and Persons.
 */
#pragma once
// Fakes of the call-out engine's channels and a rig that owns an engine over
// a temporary data folder, driven by hand: idle steps and one-second ticks.

#include <functional>
#include <string>
#include <vector>

#include "callout/alarm_center.h"
#include "core/day_index.h"
#include "platform/copy_data.h"
#include "support/temp_dir.h"

namespace quorlen::testing {

struct FakeLine : ITelephony {
  TelephonyEvents* events = nullptr;
  std::vector<std::string> dials;
  std::vector<CallKind> kinds;       // of each dial
  std::vector<std::string> actions;  // "dial N", "cancel", "wait", ...
  std::vector<std::string> prompts;  // file names of the prompts played, in order
  bool failDials = false;            // every dial fails at once
  bool carrier = false;
  std::string written;
  void SetEvents(TelephonyEvents* e) override { events = e; }
  void Dial(const std::string& number, CallKind kind) override {
    dials.push_back(number);
    kinds.push_back(kind);
    actions.push_back("dial " + number);
    // With failDials set, the failure event fires inside Dial, before the engine's call to Dial
    // returns.
    if (failDials && events != nullptr) events->TapiDevice1TapiFail();
  }
  void CancelCall() override { actions.push_back("cancel"); }
  void FinishHangUp(int) override { actions.push_back("wait"); }
  void SetRedial(int, int) override {}
  void SetVoiceMode(bool) override {}
  bool PortOpen() const override { return true; }
  bool Carrier() const override { return carrier; }
  std::size_t OutputFree() const override { return 4096; }
  bool OutputEmpty() const override { return true; }
  void Write(std::string_view bytes) override { written += bytes; }
  bool PlayWave(const std::string& path) override {
    // Only the part after the last '/' is kept. A path without one gives npos plus one, which is
    // 0, so the whole path is kept.
    prompts.push_back(path.substr(path.rfind('/') + 1));
    return true;
  }
  void StopWave() override {}
  // The call is answered.
  void Answer() {
    // The port is reported open before the connection.
    events->TapiDevice1TapiPortOpen();
    events->TapiDevice1TapiConnect();
  }
};

struct FakeMail : IMailSender {
  std::vector<MailKind> sent;
  int aborted = 0;
  // What the session reports as it is given up (nothing when unset).
  std::function<void()> onAbort;
  // This only records the kind and runs no session, so the engine hears of an end only from a test
  // calling MailSessionEnded or through onAbort.
  void SendEmail(MailKind kind) override { sent.push_back(kind); }
  void Abort() override {
    ++aborted;
    if (onAbort) onAbort();
  }
  void Poll() override {}
};

struct FakeCompanions : CompanionMessages {
  struct Sent {
    std::string title;
    std::uint32_t message, code;
    std::string text;
  };
  std::vector<Sent> sent;  // every attempt, delivered or not
  bool kelpo = false, rasDial = false;
  bool WindowExists(const std::string& title) override {
    // kelpo answers for the modem-sharing title, and rasDial for any other title.
    return title == kModemSharingTitle ? kelpo : rasDial;
  }
  bool Send(const std::string& title, std::uint32_t message, std::uint32_t code,
            const std::string& text) override {
    sent.push_back({title, message, code, text});
    // Delivery succeeds only when the target window exists, but every attempt is recorded.
    return WindowExists(title);
  }
};

struct FakeWindow : CallOutWindow {
  int shown = 0, hidden = 0;
  void ShowAndRaise() override { ++shown; }
  void Hide() override { ++hidden; }
};

class EngineRig {
 public:
  // ctx takes the clock, which is declared before it and so is built first. Exchange 3 gets a
  // padded name because Store files under exchange 3 by default.
  EngineRig() : ctx(clock) {
    ctx.state.WorkDir = dir.path();
    ctx.settings.preferences.AlarmCtrActive = true;
    ctx.tables.ExchangeNames.fill("");
    ctx.tables.ExchangeNames[0] = "All Exchanges";
    ctx.tables.ExchangeNames[3] = " EXB  ";
  }
  AlarmCenter& Engine() {
    if (!engine) {
      // The start hook records each path and answers startResult; terminal text and status-line
      // text are collected in terminal and statusLine.
      engine = std::make_unique<AlarmCenter>(
          ctx, shared,
          AlarmCenter::Channels{line,
                                mail,
                                companions,
                                &window,
                                [this](const std::string& p) {
                                  started.push_back(p);
                                  return startResult;
                                },
                                [this](const std::string& t) { terminal += t; },
                                {},
                                [this](const std::string& t) { statusLine = t; }});
    }
    return *engine;
  }
  void Persons(CallOutPerson p1, CallOutPerson p2) {
    Engine().store().NewCallOutRecord.Person1 = std::move(p1);
    Engine().store().NewCallOutRecord.Person2 = std::move(p2);
  }
  // A call-out stored as the store writer does it.
  void Store(std::vector<std::string> lines = {"L1", "L2", "L3"}, std::uint16_t rrn = 11,
             std::uint8_t exchange = 3) {
    TDayIndexRecord rec;
    rec.Date = "20240310";
    rec.Time = "093015";
    rec.Rrn = rrn;
    rec.Exchange = exchange;
    Engine().StoreAlarmRecord(ReportInHand{lines, rec}, "");
  }
  // Idle passes while the engine runs below 1000 (bounded).
  void Pump() {
    // Stops after 200 passes, when the call-out is no longer busy, or once the state reaches 1000
    // or more.
    for (int i = 0; i < 200 && shared.CallOutBusy && engine->CallOutState() < 1000; ++i) {
      engine->HandleAlarmCenter();
    }
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // The clock moves first, so the timer sees the new second.
      clock.AdvanceSeconds(1);
      engine->Timer1SecTimer();
    }
  }
  // Ticks and idle passes until the call-out ends (bounded).
  void RunToEnd(int maxSeconds = 5000) {
    Pump();
    for (int s = 0; s < maxSeconds && shared.CallOutBusy; ++s) {
      Tick();
      Pump();
    }
  }
  std::uint8_t Mask(int n = 0) {
    CallOutRecord r;
    // Reads record n of the rig's fixed day, the date that Store files under.
    engine->store().ReadRecord("20240310", n, r);
    return r.PendingMask;
  }
  std::string Log() const { return dir.ReadFile("CallOut/20240310.log"); }
  std::vector<std::uint32_t> KelpoCodes() const {
    std::vector<std::uint32_t> codes;
    for (const auto& s : companions.sent) {
      if (s.title == kModemSharingTitle) codes.push_back(s.code);
    }
    return codes;
  }
  // A message of a companion program as it arrives.
  void Reply(std::uint32_t message, std::uint32_t code) {
    CopyDataPayload p;
    p.Code = code;
    engine->HandleCopyDataMessage(message, p.EncodeAsString());
  }
  CallOutSettings& settings() { return ctx.settings.callOut; }

  TempDir dir;
  // The clock's date matches the 20240310 used by Store, Mask and Log.
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  ProgramContext ctx;
  CallOutState shared;
  FakeLine line;
  FakeMail mail;
  FakeCompanions companions;
  FakeWindow window;
  std::vector<std::string> started;
  int startResult = 0;
  std::string terminal;
  std::string statusLine;  // the main window's status line
  // Declared last, the engine is destroyed first, before the fakes and state it refers to.
  std::unique_ptr<AlarmCenter> engine;
};

}  // namespace quorlen::testing
