#pragma once
// Flat-file exports: every stored report of a period, exchange by exchange,
// into WorkDir + "FlatFiles/<name>_<first>_<last>.txt", each packed into a
// ZIP archive of the same name by the copy engine (the text file goes once
// the archive is written). Weekly, on the day of the week FlatFileDoW at the
// hour FlatFileTOD, for the seven days before; or ordered ("Do Now") for a
// period chosen in the dialog "Flat File handling". The export reuses the
// copy dialog's model and the copy engine: one exchange per idle step.

#include <cstdint>
#include <string>

#include "copying/copy_host.h"
#include "copying/flat_file_state.h"
#include "platform/clock.h"

namespace quorlen {

struct CopyQueue;
struct ProgramContext;
struct ReferenceTables;
struct Settings;
struct SharedState;

// "Sunday" .. "Saturday" for 1..7; "" otherwise.
const char* FlatFileDayName(int dayOfWeek);

// An exchange name as it enters a file name: without its outer blanks, each
// '/', '\' and control character replaced by '_'.
std::string FlatFileExchangePart(const std::string& ExchangeName);

// The weekly export becomes due at once (the weekly trigger and Alt+F11): the
// week before now's date is fixed as its period, and its flags clear two
// hours after the start of the current hour.
void RaiseWeeklyExport(FlatFileState& f, const DateTime& now);

// An ordered export is over (every exchange done, its one exchange copied, or
// aborted): FlatFileDoNow clears, and the weekly trigger is armed again
// unless the trigger itself raised it.
void OrderedExportEnded(FlatFileState& f);

// The 1-second timer's step: raises the weekly export on its day and hour,
// and clears the weekly flags when their time has come. True when the
// viewer's exchange choice is to go off (the flags of a due export cleared).
bool FlatFileWeeklyTrigger(const Settings& settings, const CopyQueue& copy, ReferenceTables& tables,
                           FlatFileState& f, const DateTime& now);

// The period of the export that is due: the ordered one's, else the week's
// ("yyyymmdd").
void ExportPeriod(const FlatFileState& f, std::string& first, std::string& last);

// What the export made, or why it made nothing (no named exchange; no report
// outside group 00 of the period that passed the filter).
std::string ExportOutcomeText(const SharedState& shared, const ReferenceTables& tables,
                              const FlatFileState& f);

// The export is over: an ordered one ends (OrderedExportEnded) and the
// outcome is shown.
void ExportOver(const SharedState& shared, const ReferenceTables& tables, FlatFileState& f,
                CopyHost& host);

// Whether the idle handler runs the export step now.
bool FlatFileExportDue(const Settings& settings, const FlatFileState& f);

// The idle step: starts the copy of the next named exchange, or ends the
// export when none is left. While another job writes into the copy target
// the export waits (and says so once).
void FlatFileExportStep(ProgramContext& ctx, FlatFileState& f, CopyHost& host);

// The dialog "Flat File handling" without its window.
class FlatFileDialogModel {
 public:
  FlatFileDialogModel(Settings& settings, SharedState& shared, const ReferenceTables& tables,
                      const Clock& clock, FlatFileState& f);

  int SpinEdit1 = 2;  // day of the week, 1 = Sunday
  int SpinEdit2 = 2;  // hour
  DateTime DateTimePicker1, DateTimePicker2;
  std::string Daylabel;
  bool DoNowPressed = false;

  void FormCreate();
  void SpinEdit1Change(int day);
  void SpinEdit2Change(int hour);
  // "Save": the schedule into the settings.
  void Save1Click();
  // "Do Now": the period is taken (a stop day not before now becomes
  // yesterday, a start after the stop becomes the stop) and the export of the
  // viewer's exchange choice (0 = every named exchange) is ordered.
  void DoNow1Click();
  // The menu command's part after the dialog closed with OK: the settings
  // are written and an ordered export starts.
  void ClosedWithOk(CopyHost& host);

 private:
  Settings& settings_;
  SharedState& shared_;
  const ReferenceTables& tables_;
  const Clock& clock_;
  FlatFileState& f_;
};

}  // namespace quorlen
