#pragma once
// Alarm call-out and the pop-up alarm list in the running program: the
// call-out engine's idle step, its schedule (60 s), the pop-up window's
// blinking (500 ms), the menu commands "Call-Out", "Reset Callout" and
// "PopUp", the engine's part in the start-up and the close, and the steps on
// every report the store writer handles: the pop-up line, its renumbering,
// the alarm-list collection (1 s) and the call-out decision. The engine and
// the windows are set once they exist; until then what needs them is skipped
// and their menu items stay disabled.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "callout/alarm_list.h"
#include "callout/callout_state.h"
#include "callout/null_channels.h"
#include "core/menu_items.h"
#include "core/program_context.h"
#include "core/service_registry.h"

namespace quorlen {

// The menu item that shows the "Call-Out" window.
inline constexpr const char* kCallOutWindowItem = menu_item::CallOutWindow1;

class AlarmCenter;

class CallOutSubsystem : public Subsystem, public ReportHandOn {
 public:
  // Registers the subsystem, its periodic work and its hand-on.
  CallOutSubsystem(ProgramContext& ctx, ServiceRegistry& registry);
  ~CallOutSubsystem() override;

  // How the engine made at start-up gets its modem, mail sender, companion
  // programs and window; without a maker it has none of them.
  using ChannelMaker = std::function<CallOutChannelSet()>;
  void SetChannelMaker(ChannelMaker maker) { channelMaker_ = std::move(maker); }
  // The main window's terminal, for the engine's lines there ("Program
  // Error, wrong state : nnn"; a channel set's own terminal comes first),
  // and its status line, where a failed call-out channel shows.
  void SetMainOutput(std::function<void(const std::string&)> terminal,
                     std::function<void(const std::string&)> statusLine) {
    terminal_ = std::move(terminal);
    statusLine_ = std::move(statusLine);
  }
  // Makes the engine (AlarmCtrActive on) and reads its schedule and
  // triggers; frees it. The program calls these at start-up and close; the
  // preferences dialog when it switches call-out on or off.
  void CreateEngine();
  void FreeEngine();
  // The preferences switched call-out on or off while the program runs. Off
  // hangs up and frees the engine as the close does; the stored call-outs
  // stay in their files, and on resumes working through what is pending.
  void SwitchCallOut(bool on);
  AlarmCenter* engine() { return ownEngine_.get(); }
  // The SMS modem of the set-up's test, while the engine runs; null without
  // one.
  SmsChannel* sms() { return channels_.sms.get(); }
  // The engine's one-second timer.
  void TimerStep();

  CallOutState& state() { return state_; }

  // The engine and the windows; null when they are not there.
  void SetEngine(CallOutEngine* engine);
  void SetPopUp(PopUpService* popUp);
  // The "Callout Alarm List" window; it only shows the grid the collection
  // hands it at the second.
  void SetAlarmListView(AlarmListView* view) { alarmListView_ = view; }
  const AlarmListSupervision& alarmList() const { return alarmList_; }

  // The idle step: one step of the engine while it calls and is not
  // storing; true while the engine moves on (or streams reports to the
  // modem-sharing program), so the next pass follows at once.
  bool IdleStep();
  // The 500-ms step: the pop-up shows the lines it took since the last step
  // (scrolled to the newest line), and its current-alarms list blinks
  // between white and the colour of the highest class seen.
  void BlinkStep();
  // The main window's 100-ms step, right after the main window's own raise
  // for the same alarms: the pop-up comes to the front (showing its new
  // lines) when an alarm since the last step asked for it with the pop-up's
  // check box on. So it ends above the main window, as each alarm left them
  // when both were raised for every alarm.
  void FrontStep();
  // The 60-s step: the schedule is read again when its next period began.
  void ScheduleStep();
  // The alarm list's second: its countdowns, and the list completed last to
  // the grid.
  void AlarmListStep() { alarmList_.Second(alarmListView_); }

  // Subsystem: the settings read start the engine (and place the pop-up);
  // the start-up's end drops the call-outs pending at the last shutdown; the
  // close stores the pop-up's place, hangs up a modem call before the port
  // closes, and frees the engine.
  void Startup(StartupPhase phase) override;
  void Close(ClosePhase phase) override;
  // A local message (the modem-sharing program's): the engine hears it
  // before the main window's own handling.
  void LocalMessage(std::uint32_t message, const std::string& data);

  // ReportHandOn (the call-out has nothing to do on a new day, at the
  // appended index record, or when the report goes on). A filed report of
  // enough stars (or one the mnemonic table marks) gets its pop-up line and
  // starts the blinking.
  void Filed(const ReportInHand& report, std::int32_t position, bool popUpMark) override;
  // The pop-up lines of that day follow their records.
  void RecordsRenumbered(const std::string& Date, std::int32_t first,
                         const std::function<std::int32_t(std::int32_t)>& newNumber) override;
  // Triggered by the first matching group of five trigger entries, or an
  // alarm of its RRN (not a hot-billing report) with three stars or
  // CalloutOnAnyReport; a firing report is stored as a call-out.
  bool CallOut(const ReportInHand& report) override;

 private:
  bool Active() const { return ctx_.settings.preferences.AlarmCtrActive && engine_ != nullptr; }
  // Makes the engine when there is none and has it read its schedule and
  // triggers; false when call-out is off.
  bool StartEngine();

  ProgramContext& ctx_;
  ServiceRegistry& registry_;
  CallOutState state_;
  CallOutEngine* engine_ = nullptr;
  PopUpService* popUp_ = nullptr;
  // What the pop-up took since the last blink step and shows at the next.
  struct PopUpWaiting {
    bool lines = false;  // new lines in AlarmBox
    bool renumbered = false;
    bool toFront = false;  // a new line asked for the window in front
  } popUpWaiting_;
  // The alarm lists of RRN 11 reports, collected while call-out runs
  // (CalloutAlarmListActive), whether or not their window exists.
  AlarmListSupervision alarmList_;
  AlarmListView* alarmListView_ = nullptr;
  ChannelMaker channelMaker_;
  std::function<void(const std::string&)> terminal_;
  std::function<void(const std::string&)> statusLine_;
  CallOutChannelSet channels_;
  std::unique_ptr<AlarmCenter> ownEngine_;
};

}  // namespace quorlen
