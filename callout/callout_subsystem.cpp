#include "callout/callout_subsystem.h"

#include "core/small_routines.h"

namespace quorlen {

CallOutSubsystem::CallOutSubsystem(ProgramContext& ctx, ServiceRegistry& registry)
    : ctx_(ctx), registry_(registry) {
  registry.AddSubsystem(*this);
  registry.AddPeriodic(Period::Idle, kCallOutIdleOrder, "Start", [this] {
    IdleStep();
    return false;
  });
  registry.AddPeriodic(Period::Tick500ms, kPopUpBlinkOrder, "", [this] {
    BlinkStep();
    return false;
  });
  registry.AddPeriodic(Period::Tick60s, kCallOutScheduleOrder, "", [this] {
    ScheduleStep();
    return false;
  });
}

void CallOutSubsystem::SetEngine(CallOutEngine* engine) {
  engine_ = engine;
  if (engine_ == nullptr) {
    registry_.RemoveMenuCommand("CallOut11");
    registry_.RemoveMenuCommand("ResetCallout1");
    return;
  }
  registry_.AddMenuCommand("CallOut11", [this] {
    if (!Active()) return;
    engine_->SetupCallOutPageControl();
    engine_->ReadCallOutSchedule();
    engine_->ReadTriggerStrings();
  });
  registry_.AddMenuCommand("ResetCallout1", [this] {
    if (Active()) engine_->ResetCallFromButton();
  });
}

void CallOutSubsystem::SetPopUp(PopUpWindow* popUp) {
  popUp_ = popUp;
  if (popUp_ == nullptr) {
    registry_.RemoveMenuCommand("PopUp1");
  } else {
    registry_.AddMenuCommand("PopUp1", [this] { popUp_->BringToFront(); });
  }
}

void CallOutSubsystem::IdleStep() {
  const CallOutState& c = ctx_.services.callOut;
  if (Active() && !c.AlarmStoring && c.CallOutBusy && engine_->CallOutState() < 1000) {
    engine_->HandleAlarmCenter();
  }
}

void CallOutSubsystem::BlinkStep() {
  const CallOutState& c = ctx_.services.callOut;
  if (!c.PopUpBlink || popUp_ == nullptr) return;
  constexpr std::uint32_t kWhite = 0xFFFFFF;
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

void CallOutSubsystem::ScheduleStep() {
  if (!Active()) return;
  const std::string key = engine_->NextScheduleKey();
  const DateTime now = ctx_.clock.Now();
  const std::string stamp = DateStr(now) + TimeStr(now).substr(0, 4);
  if (!key.empty() && key <= stamp) engine_->ReadCallOutSchedule();
}

void CallOutSubsystem::CreateWindows() {
  if (popUp_ != nullptr) popUp_->ApplyGeometry();
  if (Active()) {
    engine_->ReadCallOutSchedule();
    engine_->ReadTriggerStrings();
  }
}

void CallOutSubsystem::ResetForStartup() {
  CallOutState& c = ctx_.services.callOut;
  c.AlarmStoring = c.CallOutBusy = c.PopUpBlink = false;
  c.PopUpBlinkColour = 0;
}

void CallOutSubsystem::StartupEnding() {
  // Call-outs pending at the last shutdown are not resumed.
  if (Active()) engine_->ResetCallFromButton();
}

void CallOutSubsystem::LocalMessage(std::uint32_t message, const std::string& data) {
  if (Active()) engine_->HandleCopyDataMessage(message, data);
}

void CallOutSubsystem::StoreLayout() {
  if (popUp_ != nullptr) popUp_->StoreGeometry();
}

void CallOutSubsystem::BeforePortClose() {
  if (Active()) engine_->CloseTapiWithWait();
}

}  // namespace quorlen
