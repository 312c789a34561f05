/*
 * Connects the call-out engine and the pop-up alarm list to the program's service registry. The
 * constructor registers periodic steps, a local-message listener, a report extraction step, a
 * service switch and the report hand-on. Each of these reaches the engine only while Active()
 * holds, that is, while AlarmCtrActive is on and an engine is set. CreateEngine builds an
 * AlarmCenter over the channels from the channel maker and fills any missing line, companions or
 * mail channel with NoModemLine, NoCompanions or NoMailSender. SetEngine adds or removes the
 * engine's menu commands together with the pointer. The CallOutState flags (CallOutBusy,
 * AlarmStoring, PopUpBlink and its colour) are set by the report hand-on and read by the timed
 * steps.
 */
#include "callout/callout_subsystem.h"

#include "callout/alarm_center.h"
#include "callout/alarm_line.h"
#include "core/menu_items.h"
#include "core/small_routines.h"

namespace quorlen {

CallOutSubsystem::CallOutSubsystem(ProgramContext& ctx, ServiceRegistry& registry)
    : ctx_(ctx), registry_(registry) {
  registry.AddSubsystem(*this);
  registry.AddLocalMessageListener(
      [this](std::uint32_t message, const std::string& data) { LocalMessage(message, data); });
  registry.AddHandOn(*this);
  registry.AddExtraction(
      ExtractionStep{"StoreNewAlarmReport",
                     [this](const ReportInHand& r) {
                       // Only reports of RRN 11 are collected, and only while the alarm list
                       // setting is on and an engine is set; the step hands their lines and
                       // exchange to the alarm list.
                       return r.record.Rrn == 11 && ctx_.settings.callOut.CalloutAlarmListActive &&
                              engine_ != nullptr;
                     },
                     [this](const ReportInHand& r) {
                       alarmList_.StoreNewAlarmReport(r.lines, r.record.Exchange);
                     }});
  registry.AddServiceSwitch(kCallOutService, [this](bool on) { SwitchCallOut(on); });
  // The idle step is the only one whose result matters; each timed step below always returns
  // false.
  registry.AddPeriodic(Period::Idle, "callout.step", "Start", [this] { return IdleStep(); });
  registry.AddPeriodic(Period::Tick500ms, "callout.pop-up-blink", "", [this] {
    BlinkStep();
    return false;
  });
  registry.AddPeriodic(Period::Tick60s, "callout.schedule", "", [this] {
    ScheduleStep();
    return false;
  });
  registry.AddPeriodic(Period::Tick1s, "callout.second", "Timer1Sec", [this] {
    TimerStep();
    return false;
  });
  registry.AddPeriodic(Period::Tick1s, "callout.alarm-list", "CalloutAlarmList", [this] {
    AlarmListStep();
    return false;
  });
}

CallOutSubsystem::~CallOutSubsystem() {
  FreeEngine();
}

void CallOutSubsystem::CreateEngine() {
  // A second call with an engine in place leaves that engine and its channels as they are. With
  // AlarmCtrActive off no engine is made, so Active() stays false.
  if (ownEngine_ || !ctx_.settings.preferences.AlarmCtrActive) return;
  // Without a channel maker the set starts empty, and every channel below is filled in.
  channels_ = channelMaker_ ? channelMaker_() : CallOutChannelSet{};
  if (!channels_.line) channels_.line = std::make_unique<NoModemLine>();
  if (!channels_.companions) channels_.companions = std::make_unique<NoCompanions>();
  // noMail stays null when the maker supplied a mail sender. Only a NoMailSender made here is
  // wired to the engine, after the engine exists, because its ended and log hooks need the engine
  // pointer.
  NoMailSender* noMail = nullptr;
  if (!channels_.mail) {
    auto mail = std::make_unique<NoMailSender>();
    noMail = mail.get();
    channels_.mail = std::move(mail);
  }
  ownEngine_ = std::make_unique<AlarmCenter>(
      ctx_, state_,
      AlarmCenter::Channels{
          *channels_.line, *channels_.mail, *channels_.companions, channels_.window,
          [](const std::string& path) { return RunProgram(path, 1); },
          channels_.terminal ? channels_.terminal : terminal_, channels_.setupDialog, statusLine_});
  if (noMail != nullptr) {
    AlarmCenter* e = ownEngine_.get();
    noMail->ended = [e](bool sent, const std::string& why) { e->MailSessionEnded(sent, why); };
    noMail->log = [e](const std::string& text) { e->store().WriteLog(text); };
  }
  // A new engine knows nothing of the run its store holds: a call-out still
  // pending from before call-out was switched off goes on attended or not,
  // and to the people, as it started.
  ownEngine_->store().ResumeStartRecord();
  // attach sees the finished engine after its pending start record is resumed; detach in
  // FreeEngine is its counterpart.
  if (channels_.attach) channels_.attach(*ownEngine_);
  SetEngine(ownEngine_.get());
}

bool CallOutSubsystem::StartEngine() {
  // If CreateEngine made nothing because AlarmCtrActive is off, Active() fails next and nothing is
  // read.
  if (engine_ == nullptr) CreateEngine();
  if (!Active()) return false;
  engine_->ReadCallOutSchedule();
  engine_->ReadTriggerStrings();
  return true;
}

void CallOutSubsystem::FreeEngine() {
  if (!ownEngine_) return;
  // The pointer is cleared and the menu commands are removed before the engine is destroyed, so no
  // menu command can reach a freed engine. An engine set from outside, which is not ownEngine_,
  // stays set.
  if (engine_ == ownEngine_.get()) SetEngine(nullptr);
  // The window of a call-out cut short goes with its engine.
  if (channels_.window != nullptr) channels_.window->Hide();
  if (channels_.detach) channels_.detach();
  ownEngine_.reset();
  // The channels are dropped only after the engine that holds references into them is gone.
  channels_ = CallOutChannelSet{};
}

void CallOutSubsystem::SwitchCallOut(bool on) {
  if (!on) {
    if (ownEngine_) {
      // As the close: the call-out running is logged as ended, its records
      // as left pending (they are taken up when call-out is switched on),
      // and then the call is hung up.
      ownEngine_->EndedBySwitchOff();
      ownEngine_->HangUpAndWait();
    }
    FreeEngine();
    // With CallOutBusy false, IdleStep no longer drives HandleAlarmCenter.
    state_.CallOutBusy = false;
    return;
  }
  // If AlarmCtrActive is off, StartEngine fails and CallOutBusy keeps its value.
  if (!StartEngine()) return;
  // Whatever was stored and not yet worked off is taken up again; a pass
  // without pending records ends at once.
  state_.CallOutBusy = true;
}

void CallOutSubsystem::TimerStep() {
  // Only the owned engine gets the second's timer, and only while it is the engine set.
  if (ownEngine_ && engine_ == ownEngine_.get()) ownEngine_->Timer1SecTimer();
}

void CallOutSubsystem::SetEngine(CallOutEngine* engine) {
  engine_ = engine;
  if (engine_ == nullptr) {
    registry_.RemoveMenuCommand(menu_item::CallOut11);
    registry_.RemoveMenuCommand(menu_item::ResetCallout1);
    registry_.RemoveMenuCommand(kCallOutWindowItem);
    return;
  }
  // Each command checks Active() again when it runs, because the preference may have been switched
  // off since the command was added.
  registry_.AddMenuCommand(menu_item::CallOut11, [this] {
    if (!Active()) return;
    engine_->SetupCallOutPageControl();
    engine_->ReadCallOutSchedule();
    engine_->ReadTriggerStrings();
  });
  registry_.AddMenuCommand(menu_item::ResetCallout1, [this] {
    if (Active()) engine_->ResetCallFromButton();
  });
  if (channels_.window != nullptr) {
    CallOutWindow* window = channels_.window;
    // The window menu item exists only when the channel set has a window; that window is captured
    // directly.
    registry_.AddMenuCommand(kCallOutWindowItem, [this, window] {
      if (Active()) window->ShowAndRaise();
    });
  }
}

void CallOutSubsystem::SetPopUp(PopUpService* popUp) {
  popUp_ = popUp;
  // Setting or clearing the pop-up drops any waiting work meant for the previous one.
  popUpWaiting_ = {};
  if (popUp_ == nullptr) {
    registry_.RemoveMenuCommand(menu_item::PopUp1);
  } else {
    registry_.AddMenuCommand(menu_item::PopUp1, [this] { popUp_->BringToFront(); });
  }
}

bool CallOutSubsystem::IdleStep() {
  const CallOutState& c = state_;
  // Nothing runs while CallOut is storing an alarm record (AlarmStoring).
  if (!Active() || c.AlarmStoring) return false;
  // HandleAlarmCenter runs only while a call-out is busy and the engine's state is below 1000;
  // IdleWork runs on every pass and decides the result.
  if (c.CallOutBusy && engine_->CallOutState() < 1000) engine_->HandleAlarmCenter();
  return engine_->IdleWork();
}

void CallOutSubsystem::BlinkStep() {
  const CallOutState& c = state_;
  if (popUp_ != nullptr && (popUpWaiting_.lines || popUpWaiting_.renumbered)) {
    // The flags are cleared before the show. Scrolling follows only new lines; a renumbering alone
    // just redraws.
    const bool lines = popUpWaiting_.lines;
    popUpWaiting_.lines = popUpWaiting_.renumbered = false;
    Guarded(ctx_.state, "PopUpLine", [&] {
      popUp_->ShowNewLines();
      if (lines) popUp_->ScrollToNewestLine();
    });
  }
  if (!c.PopUpBlink || popUp_ == nullptr) return;
  constexpr std::uint32_t kWhite = 0xFFFFFF;
  // Each tick alternates the box. A non-white box turns white, and a white box takes the
  // PopUpBlinkColour colour. With colour 3 the box goes white, red, white, red; with a value
  // outside 1 to 3 it stays white.
  if (popUp_->AlarmBoxColour() != kWhite) {
    popUp_->SetAlarmBoxColour(kWhite);
    return;
  }
  switch (c.PopUpBlinkColour) {
    case 1:
      popUp_->SetAlarmBoxColour(0x808080);  // grey
      break;
    case 2:
      popUp_->SetAlarmBoxColour(0x0000FF);  // blue
      break;
    case 3:
      popUp_->SetAlarmBoxColour(0xFF0000);  // red
      break;
    default:
      break;
  }
}

void CallOutSubsystem::FrontStep() {
  if (popUp_ == nullptr || !popUpWaiting_.toFront) return;
  popUpWaiting_.toFront = false;
  // If AlarmToFront reports failure, toFront is set again and the next step retries.
  Guarded(ctx_.state, "PopUpLine", [&] { popUpWaiting_.toFront = !popUp_->AlarmToFront(); });
}

void CallOutSubsystem::ScheduleStep() {
  if (!Active()) return;
  const std::string key = engine_->NextScheduleKey();
  const DateTime now = ctx_.clock.Now();
  // The stamp is the date string followed by the first four characters of the time, and it is
  // compared with the key as text. An empty key never triggers a read.
  const std::string stamp = DateStr(now) + TimeStr(now).substr(0, 4);
  if (!key.empty() && key <= stamp) engine_->ReadCallOutSchedule();
}

void CallOutSubsystem::Startup(StartupPhase phase) {
  switch (phase) {
    case StartupPhase::DataSettingsRead:
      if (popUp_ != nullptr) popUp_->ApplyGeometry();
      StartEngine();
      break;
    case StartupPhase::ReferenceFilesFound: {
      CallOutState& c = state_;
      // A fresh start begins with no storing, no busy call-out and no blinking.
      c.AlarmStoring = c.CallOutBusy = c.PopUpBlink = false;
      c.PopUpBlinkColour = 0;
      break;
    }
    case StartupPhase::Ending:
      // Call-outs pending at the last shutdown are not resumed.
      if (Active()) engine_->ResetAtStartup();
      break;
    case StartupPhase::Begins:
    case StartupPhase::ProgramPreferencesRead:
    case StartupPhase::LoadOwnFiles:
    case StartupPhase::FirstTimerSecond:
    case StartupPhase::LaidOut:
      break;
  }
}

void CallOutSubsystem::Close(ClosePhase phase) {
  switch (phase) {
    case ClosePhase::StoreLayout:
      if (popUp_ != nullptr) popUp_->StoreGeometry();
      break;
    case ClosePhase::BeforePortClose:
      if (Active()) {
        engine_->EndedByClose();
        engine_->CloseTapiWithWait();
      }
      break;
    case ClosePhase::FreeWindows:
      FreeEngine();
      break;
    case ClosePhase::ReceptionEnds:
    case ClosePhase::ReceptionHandedIn:
    case ClosePhase::Closing:
    case ClosePhase::CloseTargets:
      break;
  }
}

void CallOutSubsystem::LocalMessage(std::uint32_t message, const std::string& data) {
  if (Active()) engine_->HandleCopyDataMessage(message, data);
}

void CallOutSubsystem::Filed(const ReportInHand& report, std::int32_t position, bool popUpMark) {
  const TDayIndexRecord& rec = report.record;
  const PreferencesSettings& pref = ctx_.settings.preferences;
  int threshold = 2;
  // threshold is 2 by default, 1 with NonUrgentFlag, and 0 with NonUrgentFlag and LowUrgentFlag.
  // For example, a 2-star report pops up only with NonUrgentFlag on, unless popUpMark is set.
  if (pref.NonUrgentFlag) threshold = pref.LowUrgentFlag ? 0 : 1;
  if (!pref.PopUpFlag || !(rec.Stars > threshold || popUpMark)) return;

  MainWindowRequests* window = ctx_.registry.mainWindow;
  // The main window is raised here only when the warning sound is off and ShowQuorlen is set.
  if (!pref.WarningSound && ctx_.settings.terminal.ShowQuorlen && window) {
    Guarded(ctx_.state, "ReportSound", [&] { window->RaiseMainWindow(); });
  }
  // Blinking is switched on even when no pop-up window is set.
  state_.PopUpBlink = true;
  if (popUp_ != nullptr) {
    Guarded(ctx_.state, "PopUpLine", [&] {
      popUp_->AddAlarmLine(AlarmLine(rec, position));
      popUpWaiting_.lines = true;
      if (ctx_.settings.terminal.PopUpBringToFront) popUpWaiting_.toFront = true;
    });
  }
  // The blink colour only rises: reports of 1, then 3, then 2 stars leave it at 3 until start-up
  // clears it.
  if (rec.Stars > state_.PopUpBlinkColour) state_.PopUpBlinkColour = rec.Stars;
}

void CallOutSubsystem::RecordsRenumbered(
    const std::string& Date, std::int32_t first,
    const std::function<std::int32_t(std::int32_t)>& newNumber) {
  if (popUp_ == nullptr || !ctx_.settings.preferences.PopUpFlag) return;
  Guarded(ctx_.state, "BubbleSortLastRecord", [&] {
    using Box = PopUpService::Box;
    if (popUp_->RenumberLines(Box::Alarm, Date, first, newNumber)) {
      popUpWaiting_.renumbered = true;
    }
    // Reload lines are renumbered only for the loaded ReloadDay, and a change there sets
    // ReloadRestart.
    if (state_.ReloadDay != Date) return;
    if (popUp_->RenumberLines(Box::Reload, Date, first, newNumber)) {
      popUpWaiting_.renumbered = true;
      state_.ReloadRestart = true;
    }
  });
}

bool CallOutSubsystem::CallOut(const ReportInHand& report) {
  // Clearing this first means a report that fires without an SMS text carries none from an earlier
  // report.
  state_.TriggerSmsText.clear();
  const PreferencesSettings& pref = ctx_.settings.preferences;
  if (!pref.AlarmCtrActive) return false;
  const std::span<const std::string> lines = report.lines;

  bool mark = false;
  const StringList& triggers = state_.TriggerList;
  // TriggerList is read in groups of five: a text that must appear, three texts that must also
  // appear unless "F", and an SMS text or "F". A trailing partial group is ignored and the first
  // match wins. For example, {"ALM","X","F","F","Pump down"} fires when the lines but the last
  // hold "ALM" and "X", and it sets the SMS text.
  for (std::size_t t = 0; t + 5 <= triggers.size(); t += 5) {
    if (!AnyLineButLastContains(lines, triggers[t])) continue;
    bool all = true;
    for (std::size_t k = 1; k <= 3 && all; ++k) {
      all = triggers[t + k] == "F" || AnyLineButLastContains(lines, triggers[t + k]);
    }
    if (!all) continue;
    mark = true;
    if (triggers[t + 4] != "F") state_.TriggerSmsText = triggers[t + 4];
    break;
  }

  // A hot-billing report is never an alarm of its RRN.
  const bool rrnAlarm = report.rrnAlarm && !(AnyLineButLastContains(lines, " HOTBILL") ||
                                             AnyLineButLastContains(lines, " HOT "));
  // A trigger match fires on its own; an RRN alarm also needs three stars or CalloutOnAnyReport.
  const bool fired = mark || (rrnAlarm && (report.record.Stars == 3 || pref.CalloutOnAnyReport));
  if (fired && engine_ != nullptr) {
    // AlarmStoring brackets the store so that IdleStep stays out meanwhile; the result is returned
    // even with no engine set.
    state_.AlarmStoring = true;
    Guarded(ctx_.state, "StoreAlarmRecord",
            [&] { engine_->StoreAlarmRecord(report, state_.TriggerSmsText); });
    state_.AlarmStoring = false;
  }
  return fired;
}

}  // namespace quorlen
