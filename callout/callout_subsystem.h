#pragma once
// Alarm call-out and the pop-up alarm list in the running program: the
// call-out engine's idle step, its schedule (60 s), the pop-up window's
// blinking (500 ms), the menu commands "Call-Out", "Reset Callout" and
// "PopUp", and the engine's part in the start-up and the close. The engine
// and the window are set once they exist; until then every step is skipped
// and the menu items stay disabled.

#include <cstdint>
#include <string>

#include "core/program_context.h"
#include "core/service_registry.h"

namespace quorlen {

// Orders of the call-out work among the idle and timer steps.
inline constexpr int kCallOutIdleOrder = 10;
inline constexpr int kPopUpBlinkOrder = 20;       // 500 ms
inline constexpr int kCallOutScheduleOrder = 20;  // 60 s

// The call-out engine (`TAlarmctr1`) as the program drives it.
class CallOutEngine {
 public:
  virtual ~CallOutEngine() = default;
  // The state of the engine's state machine; 1000 and above are waits that
  // are advanced elsewhere.
  virtual int CallOutState() = 0;
  virtual void HandleAlarmCenter() = 0;
  virtual void ReadCallOutSchedule() = 0;
  // "yyyymmddhhmm" of the next schedule line, empty when none.
  virtual std::string NextScheduleKey() = 0;
  virtual void HandleCopyDataMessage(std::uint32_t message, const std::string& data) = 0;
  virtual void ResetCallFromButton() = 0;
  virtual void SetupCallOutPageControl() = 0;
  virtual void ReadTriggerStrings() = 0;
  virtual void CloseTapiWithWait() = 0;
};

// The pop-up alarm window as the timers, the menu and the close reach it.
class PopUpWindow {
 public:
  virtual ~PopUpWindow() = default;
  virtual std::uint32_t AlarmBoxColour() = 0;
  virtual void SetAlarmBoxColour(std::uint32_t rgb) = 0;
  // Its geometry from the settings, and back into them.
  virtual void ApplyGeometry() = 0;
  virtual void StoreGeometry() = 0;
  virtual void BringToFront() = 0;
};

class CallOutSubsystem : public Subsystem {
 public:
  // Registers the subsystem and its periodic work.
  CallOutSubsystem(ProgramContext& ctx, ServiceRegistry& registry);

  // The engine and the window; null when they are not there.
  void SetEngine(CallOutEngine* engine);
  void SetPopUp(PopUpWindow* popUp);

  // The idle step: one step of the engine while it calls and is not storing.
  void IdleStep();
  // The 500-ms step: the pop-up's current-alarms list blinks between white
  // and the colour of the highest class seen.
  void BlinkStep();
  // The 60-s step: the schedule is read again when its next period began.
  void ScheduleStep();

  void CreateWindows() override;
  void ResetForStartup() override;
  void StartupEnding() override;
  void LocalMessage(std::uint32_t message, const std::string& data) override;
  void StoreLayout() override;
  void BeforePortClose() override;

 private:
  bool Active() const { return ctx_.settings.preferences.AlarmCtrActive && engine_ != nullptr; }

  ProgramContext& ctx_;
  ServiceRegistry& registry_;
  CallOutEngine* engine_ = nullptr;
  PopUpWindow* popUp_ = nullptr;
};

}  // namespace quorlen
