/*
 * Runs the flat-file exports as small steps over the shared FlatFileState. The 1-second timer's
 * FlatFileWeeklyTrigger raises a weekly export and expires it, while the dialog model's
 * DoNow1Click and ClosedWithOk order one. The idle handler calls FlatFileExportStep while
 * FlatFileExportDue holds. Each step claims the copy target, picks the next named exchange (or the
 * ordered one), names its file and drives the copy dialog's model as if OK were clicked, leaving
 * the copy engine to run; FlatFileExportBusy keeps the export from being due meanwhile. When no
 * named exchange is left, ExportOver reports the counts and the flags reset.
 */
#include "copying/flat_files.h"

#include <sys/stat.h>

#include <cstdio>

#include "copying/copy_dialog_model.h"
#include "core/program_context.h"
#include "core/small_routines.h"
#include "core/target_claim.h"
#include "platform/file_modes.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

// Exchanges 1 to 64 are searched; 0 stands for every named exchange.
constexpr int kLastExchange = 64;

std::string ExchangeName(const ReferenceTables& tables, int n) {
  // A negative or out-of-range number gives an empty name, which is handled like an unnamed
  // exchange.
  if (n < 0 || static_cast<std::size_t>(n) >= tables.ExchangeNames.size()) return {};
  return Trim(tables.ExchangeNames[static_cast<std::size_t>(n)], TrimRule::Spaces);
}

DateTime DateOnly(const DateTime& t) {
  return DateTime{t.year, t.month, t.day, 0, 0, 0, 0};
}

bool NotBefore(const DateTime& a, const DateTime& b) {
  return ToSerialSeconds(a) >= ToSerialSeconds(b);
}

}  // namespace

const char* FlatFileDayName(int dayOfWeek) {
  static const char* const kNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
  // 1 is Sunday: 2 gives kNames[1], "Monday"; 0 or 8 give "".
  return dayOfWeek >= 1 && dayOfWeek <= 7 ? kNames[dayOfWeek - 1] : "";
}

std::string FlatFileExchangePart(const std::string& ExchangeName) {
  std::string part = Trim(ExchangeName, TrimRule::Spaces);
  for (char& c : part) {
    const auto b = static_cast<unsigned char>(c);
    // A slash in a name would make a subfolder: " A/B " becomes "A_B". Inner blanks stay.
    if (c == '/' || c == '\\' || b < 32 || b == 127) c = '_';
  }
  return part;
}

void RaiseWeeklyExport(FlatFileState& f, const DateTime& now) {
  f.FlatFileWeekRaised = f.FlatFileWeeklyDue = true;
  f.FlatFileExchangeNo = 0;
  // Reset so the outcome text counts this run only.
  f.ExportFilesMade = f.ExportExchangesTried = 0;
  const DateTime today = DateOnly(now);
  // The seven days before today, today excluded: raised on day D, the period is D-7 to D-1.
  f.WeeklyFirstDay = DateStr(AddDays(today, -7));
  f.WeeklyLastDay = DateStr(AddDays(today, -1));
  // At 14:37 the hour is 14:00 (DateOnly zeroed the minutes and seconds), so the flags clear at
  // 16:00.
  DateTime hour = today;
  hour.hour = now.hour;
  f.WeeklyClearAt = FromSerialSeconds(ToSerialSeconds(hour) + 2 * 3600);
}

void OrderedExportEnded(FlatFileState& f) {
  f.FlatFileDoNow = false;
  // When the weekly trigger set WeeklyClearAt, its expiry clears the flag instead.
  if (!f.WeeklyClearAt) f.FlatFileWeekRaised = false;
}

bool FlatFileWeeklyTrigger(const Settings& settings, const CopyQueue& copy, ReferenceTables& tables,
                           FlatFileState& f, const DateTime& now) {
  const PreferencesSettings& p = settings.preferences;
  bool clearExchangeFilter = false;
  if (f.WeeklyClearAt && NotBefore(now, *f.WeeklyClearAt)) {
    f.WeeklyClearAt.reset();
    f.FlatFileWeekRaised = false;
    if (f.FlatFileWeeklyDue) {
      // An export still going after two hours is given up; a copy already
      // running finishes and ends itself.
      f.FlatFileWeeklyDue = false;
      f.FlatFileDoNow = false;
      // A copy still running keeps FlatFileExportBusy set.
      if (!copy.CopyQueueActive) f.FlatFileExportBusy = false;
      f.FlatFileExchangeNo = 0;
      tables.ExchangeFilter = 0;
      // Tells the caller that the viewer's exchange choice goes off.
      clearExchangeFilter = true;
    }
  }
  // !FlatFileWeekRaised keeps the trigger from raising again on every second of the hour;
  // DayOfWeek plus one is matched against the setting's day number.
  if (DayOfWeek(now.year, now.month, now.day) + 1 == p.FlatFileDoW && !f.FlatFileWeekRaised &&
      now.hour == p.FlatFileTOD) {
    RaiseWeeklyExport(f, now);
  }
  return clearExchangeFilter;
}

bool FlatFileExportDue(const Settings& settings, const FlatFileState& f) {
  // The feature is on, something is due, and no exchange's copy is being started or running.
  return settings.preferences.FlatFileFlag && (f.FlatFileWeeklyDue || f.FlatFileDoNow) &&
         !f.FlatFileExportBusy;
}

void ExportPeriod(const FlatFileState& f, std::string& first, std::string& last) {
  // The weekly period was fixed when raised, so an export that runs late still covers the same
  // week.
  first = f.FlatFileDoNow ? DateStr(f.FlatFileFrom) : f.WeeklyFirstDay;
  last = f.FlatFileDoNow ? DateStr(f.FlatFileTo) : f.WeeklyLastDay;
}

std::string ExportOutcomeText(const SharedState& shared, const ReferenceTables& tables,
                              const FlatFileState& f) {
  std::string first, last;
  ExportPeriod(f, first, last);
  const std::string period = " from " + first + " to " + last;
  if (f.ExportFilesMade > 0) {
    return "Flat File: " + std::to_string(f.ExportFilesMade) + " file(s) made in " +
           shared.WorkDir + "FlatFiles/" + period;
  }
  // True for a Do Now of a single exchange.
  const bool one = f.FlatFileDoNow && f.FlatFileDoNowExchange != 0;
  // Zero tries means no exchange number reached had a name.
  if (f.ExportExchangesTried == 0) {
    // A file is named after its exchange: the one who asked must know where
    // names are given.
    const std::string where = "; exchanges are named under Menu, Exchanges";
    return (one ? "Flat File: no file made: the exchange chosen in the viewer (" +
                      std::to_string(f.FlatFileDoNowExchange) + ") has no name"
                : "Flat File: no file made: no exchange has a name in the exchange list") +
           where;
  }
  std::string who =
      one ? "exchange " + ExchangeName(tables, f.FlatFileDoNowExchange) : "any named exchange";
  std::string text = "Flat File: no file made: no report of " + who + period;
  // Only an ordered export names a filter; the weekly one selected filter 0.
  if (!f.FlatFileWeeklyDue && tables.ActiveFilterNo != 0) {
    text += " passed filter " + std::to_string(tables.ActiveFilterNo);
  }
  return text + " outside group 00 (reports of group 00 are never exported)";
}

void ExportOver(const SharedState& shared, const ReferenceTables& tables, FlatFileState& f,
                CopyHost& host) {
  // Read first, because OrderedExportEnded clears FlatFileDoNow, which the outcome text also
  // reads.
  const bool ordered = f.FlatFileDoNow;
  const std::string text = ExportOutcomeText(shared, tables, f);
  if (ordered) OrderedExportEnded(f);
  host.ShowExportOutcome(text, ordered);
}

void FlatFileExportStep(ProgramContext& ctx, FlatFileState& f, CopyHost& host) {
  CopyQueue& q = ctx.copyQueue;
  // The job that writes into the copy target finishes first; the export
  // stays due and starts after it.
  if (const TargetJob running = RunningTargetJob(ctx.printQueue, ctx.copyQueue);
      ClaimTarget(running, TargetJob::FlatFileExport) != TargetClaim::Runs) {
    // The wait is told once; the flag resets when the claim succeeds.
    if (!f.ExportWaitTold) {
      f.ExportWaitTold = true;
      host.ShowExportOutcome("Flat File: the export waits until " +
                                 std::string(TargetJobText(running)) + " into " +
                                 ctx.copyQueue.CopyTargetName + " has ended",
                             false);
    }
    return;
  }
  f.ExportWaitTold = false;
  f.FlatFileExportBusy = true;
  // A weekly export always runs without a filter; an ordered one keeps the viewer's filter.
  if (f.FlatFileWeeklyDue) SelectFilter(ctx.tables, 0);
  host.EnableCopyFunction(false);
  // Plain text: no cut lines, not coded, and no group 00, as the outcome text says. These writes
  // change the user's own settings.
  ctx.settings.printer.CutLongLines = false;
  q.CopyCompressed = false;
  ctx.settings.preferences.CopyWith00 = false;

  if (f.FlatFileDoNow && f.FlatFileDoNowExchange != 0) {
    f.FlatFileExchangeNo = f.FlatFileDoNowExchange;
  } else {
    // Advances from the last number reached: from 3, with 4 unnamed and 5 named, it stops at 5. At
    // 64 it ends even when 64 has no name, and the empty name below ends the export.
    while (f.FlatFileExchangeNo < kLastExchange) {
      ++f.FlatFileExchangeNo;
      if (!ExchangeName(ctx.tables, f.FlatFileExchangeNo).empty()) break;
    }
  }
  const std::string name = ExchangeName(ctx.tables, f.FlatFileExchangeNo);
  // An ordered exchange without a name also ends here, with no exchange tried.
  if (name.empty()) {
    // Past the last exchange: the export is over.
    ExportOver(ctx.state, ctx.tables, f, host);
    f.FlatFileWeeklyDue = false;
    f.FlatFileExportBusy = false;
    host.EnableCopyFunction(true);
    ctx.tables.ExchangeFilter = 0;
    return;
  }

  q.CopyCurrentReport = 0;
  q.CopyTotalReports = 0;
  ctx.tables.ExchangeFilter = static_cast<std::uint8_t>(f.FlatFileExchangeNo);
  q.CopyTargetFile.Discard();
  const std::string folder = ctx.state.WorkDir + "FlatFiles/";
  MakeFolder(folder);  // a failure shows when the target cannot be made
  std::string first, last;
  ExportPeriod(f, first, last);
  // Counts exchanges whose copy was begun, whether or not a file results.
  ++f.ExportExchangesTried;
  // For exchange " North/East " with first day F and last day L, the file is "North_East_F_L.txt"
  // in FlatFiles/.
  f.FlatFileName = folder + FlatFileExchangePart(name) + "_" + first + "_" + last + ".txt";

  CopyDialogModel dialog(ctx, f, host);
  dialog.FormCreate();
  dialog.fields.BeginDate1 = first;
  // Whole days: "245959" is the end of a day by CopyPeriodRefusal's rule for hour 24.
  dialog.fields.BeginTime1 = "000000";
  dialog.fields.EndDate1 = last;
  dialog.fields.EndTime1 = "245959";
  dialog.fields.CopyName1 = f.FlatFileName;
  dialog.ClickOkFromOutside();
  dialog.FormDestroy();

  // A copy was queued: the step leaves FlatFileExportBusy set and shows the progress window.
  if (q.CopyQueueActive) {
    host.ShowProgressDialog();
    if (q.QLAskDlg != nullptr) q.QLAskDlg->UpdateStatus();
    return;
  }
  // No report of this exchange in the period (or no target): no file for
  // it; the dialog's end left no empty file behind.
  f.FlatFileExportBusy = false;
  host.EnableCopyFunction(true);
  if (f.FlatFileDoNow && f.FlatFileDoNowExchange != 0) ExportOver(ctx.state, ctx.tables, f, host);
}

FlatFileDialogModel::FlatFileDialogModel(Settings& settings, SharedState& shared,
                                         const ReferenceTables& tables, const Clock& clock,
                                         FlatFileState& f)
    : settings_(settings), shared_(shared), tables_(tables), clock_(clock), f_(f) {}

void FlatFileDialogModel::FormCreate() {
  const PreferencesSettings& p = settings_.preferences;
  SpinEdit1 = p.FlatFileDoW;
  SpinEdit2 = p.FlatFileTOD;
  Daylabel = FlatFileDayName(SpinEdit1);
  // Both pickers start at the clock's present moment.
  DateTimePicker1 = DateTimePicker2 = clock_.Now();
  // Reset so Do Now saves the schedule only when a spin edit changed it.
  f_.FlatFileSettingsChanged = false;
  DoNowPressed = false;
}

void FlatFileDialogModel::SpinEdit1Change(int day) {
  SpinEdit1 = day;
  Daylabel = FlatFileDayName(day);
  f_.FlatFileSettingsChanged = true;
}

void FlatFileDialogModel::SpinEdit2Change(int hour) {
  SpinEdit2 = hour;
  f_.FlatFileSettingsChanged = true;
}

void FlatFileDialogModel::Save1Click() {
  PreferencesSettings& p = settings_.preferences;
  p.FlatFileDoW = static_cast<std::uint8_t>(SpinEdit1);
  p.FlatFileTOD = static_cast<std::uint8_t>(SpinEdit2);
}

void FlatFileDialogModel::DoNow1Click() {
  // Unsaved spin edits are saved first, so ClosedWithOk writes them.
  if (f_.FlatFileSettingsChanged) Save1Click();
  const DateTime now = clock_.Now();
  f_.FlatFileFrom = DateTimePicker1;
  f_.FlatFileTo = DateTimePicker2;
  // A stop at or after now becomes now minus one day; a start after that stop is then moved to the
  // stop.
  if (NotBefore(f_.FlatFileTo, now)) f_.FlatFileTo = AddDays(now, -1);
  if (ToSerialSeconds(f_.FlatFileFrom) > ToSerialSeconds(f_.FlatFileTo)) {
    f_.FlatFileFrom = f_.FlatFileTo;
  }
  // The viewer's current exchange filter; 0 exports every named exchange.
  f_.FlatFileDoNowExchange = tables_.ExchangeFilter;
  DoNowPressed = true;
}

void FlatFileDialogModel::ClosedWithOk(CopyHost& host) {
  // The preferences are written on every OK, with or without Do Now.
  WritePreferences(settings_, shared_);
  if (!DoNowPressed) return;
  f_.FlatFileDoNow = true;
  // Keeps the weekly trigger from raising during the ordered export; OrderedExportEnded clears it
  // again.
  f_.FlatFileWeekRaised = true;
  f_.FlatFileExchangeNo = 0;
  f_.ExportFilesMade = f_.ExportExchangesTried = 0;
  host.EnableCopyFunction(false);
}

}  // namespace quorlen
