#pragma once
// The state of alarm call-out and the pop-up alarm list, and what the store
// writer's hand-on asks of their engine and windows.

#include <cstdint>
#include <functional>
#include <string>

#include "core/service_registry.h"
#include "core/thread_string_list.h"

namespace quorlen {

// The call-out engine (`TAlarmctr1`) as the program drives it.
class CallOutEngine {
 public:
  virtual ~CallOutEngine() = default;
  // Stores a new call-out record for the report (with TriggerSmsText after
  // its second line) and makes the engine start calling.
  virtual void StoreAlarmRecord(const ReportInHand& report, const std::string& TriggerSmsText) = 0;
  // The state of the engine's state machine; 1000 and above are waits that
  // are advanced elsewhere.
  virtual int CallOutState() = 0;
  virtual void HandleAlarmCenter() = 0;
  // Work of the idle pass outside the steps (a report stream to the
  // modem-sharing program); true while work is left.
  virtual bool IdleWork() = 0;
  virtual void ReadCallOutSchedule() = 0;
  // "yyyymmddhhmm" of the next schedule line, empty when none.
  virtual std::string NextScheduleKey() = 0;
  virtual void HandleCopyDataMessage(std::uint32_t message, const std::string& data) = 0;
  // The user's reset: the call hung up, every pending call-out set inactive.
  virtual void ResetCallFromButton() = 0;
  // The reset at the start-up: call-outs pending at the last shutdown are
  // not resumed; they are set inactive, logged as not sent.
  virtual void ResetAtStartup() = 0;
  // The program closes: a call-out running is logged as ended, with each
  // record it leaves pending (before the hang-up); without one, nothing.
  virtual void EndedByClose() = 0;
  virtual void SetupCallOutPageControl() = 0;
  virtual void ReadTriggerStrings() = 0;
  virtual void CloseTapiWithWait() = 0;
};

// The pop-up alarm window (`TPopUpForm`): its current-alarms list
// (`AlarmBox`) and the list of the day shown on its Reload page
// (`ReloadBox`), both holding `AlarmLine` texts; the list's colour and the
// window's geometry.
//
// The lists take lines and new record numbers at once, but show them only
// at ShowNewLines, which the blink timer calls: in an alarm storm the window
// is drawn twice a second, not once for every alarm.
class PopUpService {
 public:
  virtual ~PopUpService() = default;
  enum class Box { Alarm, Reload };

  virtual int LineCount(Box box) const = 0;
  virtual std::string Line(Box box, int index) const = 0;

  // Adds a line to AlarmBox.
  virtual void AddAlarmLine(const std::string& line) = 0;
  // Records of the day Date ("yyyymmdd") from number first on moved in its
  // index: the lines of that day in box take newNumber of their record
  // numbers. True when a line changed.
  virtual bool RenumberLines(Box box, const std::string& Date, std::int32_t first,
                             const std::function<std::int32_t(std::int32_t)>& newNumber) = 0;
  // Shows what the lists took since the last call; after new AlarmBox lines
  // with the current-alarms page in front.
  virtual void ShowNewLines() = 0;
  // Brings the window to the front, shows it and focuses AlarmBox (the
  // user asked for it: the window takes the keyboard).
  virtual void BringToFront() = 0;
  // An alarm brings the window to the front: shown or raised, AlarmBox
  // focused inside it, but the keyboard left where the user has it, and
  // nothing done while the window is still in front. False while a menu is
  // open: the caller asks again at its next tick.
  virtual bool AlarmToFront() = 0;
  // Scrolls the newest line into view without changing the user's selection.
  virtual void ScrollToNewestLine() = 0;

  virtual std::uint32_t AlarmBoxColour() = 0;
  virtual void SetAlarmBoxColour(std::uint32_t rgb) = 0;
  // Its geometry from the settings, and back into them.
  virtual void ApplyGeometry() = 0;
  virtual void StoreGeometry() = 0;
};

struct CallOutState {
  // The call-out triggers read from "Quorlen.Str": five entries per trigger
  // (the texts to find, "F" for a text not asked for, then the SMS text or
  // "F"). Filled by the engine's ReadTriggerStrings, read for every report.
  StringList TriggerList;
  // The SMS text of the trigger that fired for the last report; read by the
  // call-out engine while it stores the alarm.
  std::string TriggerSmsText;
  bool AlarmStoring = false;  // the idle handler leaves the engine alone while set
  bool CallOutBusy = false;
  // Pop-up blinking, cleared by the pop-up window's buttons.
  bool PopUpBlink = false;
  std::uint8_t PopUpBlinkColour = 0;
  // The day ("yyyymmdd") that the Reload page lists, and the mark that makes
  // a running refill of that list start over after a renumbering.
  std::string ReloadDay;
  bool ReloadRestart = false;
  // The phone book dialog's last chosen name.
  std::string LastPhonebookName;
};

}  // namespace quorlen
