#pragma once
// The rules of the call-out setup dialog ("Call Out"): what it shows of the
// [CallOut] settings, the port's `Device`, the schedule "Quorlen.sch", the
// trigger strings "Quorlen.Str" and the RRN table's alarm marks; what its
// buttons change; and what OK writes. The window only shows this state and
// passes the user's actions on. Messages go out through the hooks.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "callout/hayes_voice_modem.h"
#include "core/program_context.h"

namespace quorlen {

class IniRecordStore;

// The serial device of a Device setting (a path or "COMn" through
// serialPath); empty when it names no modem ("", "TCP/IP", "None").
std::string CallOutModemDevice(const std::string& Device,
                               const std::function<std::string(int)>& serialPath);
// A Device setting that names no modem.
bool NoModemDevice(const std::string& Device);

// The modem's own commands, [CallOut] `ModemInit` and `VoiceFormat`.
ModemConfig ReadModemConfig(Settings& settings);
// Stores them; 0 or the errno of the failed write.
int WriteModemConfig(Settings& settings, const ModemConfig& config);

struct CallOutSetupHooks {
  // An error message (OK button).
  std::function<void(const std::string&)> error;
  // A Yes/No question; true for Yes.
  std::function<bool(const std::string&)> confirm;
  // The canonical path of the serial device behind a port text ("COMn" or a
  // device path); empty for none.
  std::function<std::string(const std::string&)> devicePath;
};

class CallOutSettingsForm {
 public:
  CallOutSettingsForm(ProgramContext& ctx, CallOutSetupHooks hooks);

  // The dialog opens: every control's content.
  void FormCreate();

  // --- the controls' state ---
  std::string PortComboBox;  // the chosen modem (Device)
  std::string SMSDeviceName;
  // Check boxes and text fields as shown; the numbers are the texts below.
  CallOutSettings shown;
  std::string NbrAttemptPerNbr1, TimeBetweenCalls1, NbrAttemptsToConnectToOtherPC1,
      TimeBetweenCallToOtherPC1, PagerDelay1;
  bool ModemBoxesEnabled = false;
  std::vector<std::string> ScheduleList;  // sorted
  std::vector<std::string> FirstName, SecondName;
  struct TriggerItem {
    std::string text;
    bool checked = false;
  };
  std::vector<TriggerItem> TriggerStringBox;
  // The RRN grid: row i (from 0) is RrnTypeTable entry i + 1.
  struct RrnRow {
    std::string rrn, group, alarm;  // " 00011", " 05", " Y" or "  "
  };
  std::vector<RrnRow> StringGrid1;

  // Which controls are enabled, by object name: the channel routines and
  // the modem rule over the check boxes' present state.
  std::map<std::string, bool> Enabling() const;
  static const std::array<const char*, 10> kModemBoundBoxes;

  // --- modem page ---
  void PortComboBoxChange(const std::string& name);

  // --- schedule page ---
  // Adds a period; a line of the same start (to the minute) is replaced
  // after a Yes. Returns the index of the new line, or of the line asked
  // about when the answer was No; -1 when nothing happened (an error
  // message when a person's number in the phone book cannot be dialled).
  int AddBtnClick(const DateTime& date, int hour, int minutes, const std::string& first,
                  const std::string& second);
  // Removes line `selected`; returns the selection afterwards (-1: none).
  int DeleteBtnClick(int selected);
  struct ScheduleSelection {
    int hour = 0, minutes = 0;
    std::string first, second;
  };
  ScheduleSelection ScheduleListClick(int index) const;
  // The phone book changed: the name lists again.
  void LoadNames();

  // --- RRN page ---
  void StringGrid1DblClick(int row);
  void GrpButtonClick(int row);
  void SetAllRrnClick();
  void ResetAllRrnClick();
  void EscInGrid() { ctx_.state.DialogCancelled = true; }

  // --- trigger page ---
  struct TriggerFields {
    std::array<std::string, 4> subStrings;
    std::string smsText;
  };
  TriggerFields EditClick(int selected) const;
  // Appends (selected < 0) or replaces; the index of the item, or -1 after
  // an error message (a sub-string holding "+" or "|").
  int TriggerOkClick(const TriggerFields& fields, int selected);

  // --- the end ---
  // Stores everything and writes the files; the dialog then closes with OK.
  // False, with an error message and nothing stored, while the other PC's
  // or the pager's number holds a character that cannot be dialled.
  bool OkBtnClick();
  // Why a number field cannot be dialled, naming the field; empty when all can.
  std::string NumberProblem() const;
  // Cancel, Esc and the title bar's close.
  void CancelBtnClick() { ctx_.state.DialogCancelled = true; }
  // The RRN alarm marks: written after OK, reloaded from the file otherwise.
  void FormDestroy();

  void CheckIfAllWaveFileExist();
  void StoreData();

 private:
  std::string WorkFile(const char* name) const;
  void OpenBook(IniRecordStore& book) const;
  void WriteLines(const char* name, const std::vector<std::string>& lines);
  // A failed write (errno e, 0 for none) goes to the error hook.
  void WriteFailed(const std::string& path, int e) const;

  ProgramContext& ctx_;
  CallOutSetupHooks hooks_;
  // The settings as the dialog opened: OK writes what changed since (the
  // dialog switches options off at once, not only at OK).
  SettingsValues opened_;
};

}  // namespace quorlen
