#include "copying/copy_dialog_model.h"

#include <algorithm>
#include <cerrno>

#include "core/copy_queue.h"
#include "core/own_files.h"
#include "core/program_context.h"
#include "core/record_file.h"
#include "core/small_routines.h"
#include "core/target_claim.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

std::string OrNow(const std::string& value, const std::string& now) {
  return value.empty() ? now : value;
}

}  // namespace

CopyProgressTexts ProgressTexts(std::int32_t CopyTotalReports, std::int32_t CopyCurrentReport) {
  CopyProgressTexts t;
  t.TotalLabel = " Total reports    = " + LongToStrPad(CopyTotalReports, 12, false);
  t.DoneLabel = " Current reports = " + LongToStrPad(CopyCurrentReport, 12, false);
  if (CopyTotalReports > 0 && CopyCurrentReport > 0) {
    t.ProgressBar1 = static_cast<int>(std::int64_t{CopyCurrentReport} * 100 / CopyTotalReports);
  }
  return t;
}

std::string FillEndTime(const std::string& EndTime) {
  if (EndTime.empty() || EndTime.size() >= 6) return EndTime;
  return EndTime + std::string(6 - EndTime.size(), '9');
}

CopyDialogModel::CopyDialogModel(ProgramContext& ctx, FlatFileState& flat, CopyHost& host)
    : ctx_(ctx), flat_(flat), host_(host) {}

void CopyDialogModel::FormCreate() {
  const CopyQueue& q = ctx_.copyQueue;
  PreferencesSettings& prefs = ctx_.settings.preferences;
  const PrinterSettings& printer = ctx_.settings.printer;
  CopyDialogMode = 1;
  ctx_.state.DialogCancelled = false;
  fields.CopyName1 = fields.CopyName2 = ctx_.copyQueue.CopyTargetName;
  const std::string today = TodayStr(ctx_.clock);
  const std::string now = NowTimeStr(ctx_.clock);
  fields.BeginDate1 = OrNow(q.CopyFromDay, today);
  fields.BeginTime1 = OrNow(q.CopyFromTime, now);
  fields.EndDate1 = OrNow(q.CopyToDay, today);
  fields.EndTime1 = OrNow(q.CopyToTime, now);
  fields.Compressed1 = q.CopyCompressed;
  if (prefs.Nortel) prefs.CopyWith00 = true;
  fields.CopyWith001 = prefs.CopyWith00;
  fields.CutLongLines1 = fields.CutLongLines2 = printer.CutLongLines;
  fields.NumberOfChars1 = fields.NumberOfChars2 =
      IntToStrPad(static_cast<std::uint16_t>(printer.CharsPerLine), 3, true);
}

CopyDialogEnabling CopyDialogModel::Enabling() const {
  const bool cut = fields.CutLongLines1;
  CopyDialogEnabling e;
  e.CutLongLines1 = !fields.Compressed1;
  e.NumberOfChars1 = !fields.Compressed1 && cut;
  e.NumberOfChars2 = cut;
  return e;
}

void CopyDialogModel::TabbedNotebook1Click(std::uint16_t mode) {
  const bool cut = fields.CutLongLines1;
  if (mode == 1 && CopyDialogMode != 1) {
    fields.NumberOfChars1 = fields.NumberOfChars2;
    fields.CutLongLines1 = cut;
  } else if (mode == 2 && CopyDialogMode == 1) {
    fields.NumberOfChars2 = fields.NumberOfChars1;
    fields.CutLongLines2 = cut;
  }
  CopyDialogMode = mode;
}

// The boxes change the settings only with OK.
void CopyDialogModel::CutLongLinesClick(bool on) {
  fields.CutLongLines1 = fields.CutLongLines2 = on;
}

void CopyDialogModel::Compressed1Click(bool on) {
  fields.Compressed1 = on;
}

void CopyDialogModel::CopyWith001Click(bool on) {
  fields.CopyWith001 = on;
}

void CopyDialogModel::Cancel() {
  ctx_.state.DialogCancelled = true;
}

bool CopyDialogModel::TargetTaken(const std::string& name) {
  refused_ = RunningTargetJob(ctx_.printQueue, ctx_.copyQueue) != TargetJob::None;
  if (!refused_) return false;
  TargetProblem = TargetInUseText(ctx_.printQueue, ctx_.copyQueue);
  ctx_.state.errorLog.Note("copy to " + name + " refused: " + TargetProblem);
  if (!outside_) host_.ShowTargetProblem(TargetProblem);
  return true;
}

bool CopyDialogModel::OKBtnClick() {
  SharedState& st = ctx_.state;
  BufferedTarget& target = ctx_.copyQueue.CopyTargetFile;
  const std::string& name = CopyDialogMode == 1 ? fields.CopyName1 : fields.CopyName2;
  TargetProblem.clear();
  if (name.empty()) return false;
  // Another job's target is never taken over: the dialog stays open.
  if (TargetTaken(name)) return false;
  // A file of the store, a table or a setting is never the target: nothing
  // is asked about it and nothing opened.
  std::string refusal = OwnFileRefusal(name.substr(0, 255), st.WorkDir);
  const bool exporting = flat_.FlatFileExportBusy;
  const bool append =
      refusal.empty() && FileExists(name) && !exporting && !host_.AskDeleteExisting();
  // The question let other work run; a job may have started meanwhile.
  if (TargetTaken(name)) return false;
  ctx_.copyQueue.CopyTargetName = name.substr(0, 255);
  // What the file holds is kept until the copy really starts, so a period
  // without reports leaves it as it was. A copy takes the name when it is
  // complete; printing into a file runs until it is stopped, in place.
  const std::string& targetName = ctx_.copyQueue.CopyTargetName;
  const int err = !refusal.empty()      ? EACCES
                  : append              ? target.OpenAppend(targetName)
                  : CopyDialogMode == 2 ? target.OpenInPlace(targetName)
                                        : target.OpenUnchanged(targetName);
  emptyOnStart_ = !append;
  TargetOpenError = static_cast<std::uint16_t>(err);
  if (err != 0) {
    if (refusal.empty()) refusal = TargetErrorText(err);
    TargetProblem = "The file " + ctx_.copyQueue.CopyTargetName + " cannot be created: " + refusal;
    st.errorLog.Note(TargetProblem);
    // The user mends the name in the dialog; the export goes on to its end.
    if (!outside_) {
      host_.ShowTargetProblem(TargetProblem);
      return false;
    }
  }
  return true;
}

void CopyDialogModel::ClickOkFromOutside() {
  CopyDialogMode = 1;
  outside_ = true;
  OKBtnClick();
  outside_ = false;
}

void CopyDialogModel::Closed(bool ok) {
  CopyQueue& q = ctx_.copyQueue;
  // Cancel leaves every setting as it was: the boxes changed none of them.
  const SettingsValues before = ctx_.settings;
  if (ok) {
    host_.ShowProgressDialog();
    q.CopyCurrentReport = 0;
    q.CopyTotalReports = 0;
    if (q.QLAskDlg != nullptr) q.QLAskDlg->UpdateStatus();
    ctx_.settings.printer.CutLongLines = fields.CutLongLines1;
  }
  FormDestroy();
  // Only what the dialog changed goes to the settings file.
  WriteChangedSettings(before, ctx_.settings, ctx_.state);
}

void CopyDialogModel::FormDestroy() {
  SharedState& st = ctx_.state;
  CopyQueue& q = ctx_.copyQueue;
  BufferedTarget& target = q.CopyTargetFile;
  // The target and the queue belong to the job that runs: nothing of them
  // is touched.
  if (refused_) return;
  if (!st.DialogCancelled) {
    if (CopyDialogMode == 1) {
      ctx_.settings.printer.CharsPerLine =
          static_cast<std::int16_t>(StrToWord(fields.NumberOfChars1));
      q.CopyCompressed = fields.Compressed1;
      PreferencesSettings& prefs = ctx_.settings.preferences;
      if (fields.CopyWith001 != prefs.CopyWith00) {
        const SettingsValues before = ctx_.settings;
        prefs.CopyWith00 = fields.CopyWith001;
        WriteChangedSettings(before, ctx_.settings, ctx_.state);
      }
      q.CopyFromDay = fields.BeginDate1.substr(0, 8);
      q.CopyFromTime = fields.BeginTime1.substr(0, 6);
      q.CopyToDay = fields.EndDate1.substr(0, 8);
      q.CopyToTime = FillEndTime(fields.EndTime1.substr(0, 6));
      if (!QueueCopyPeriod(ctx_)) st.DialogCancelled = true;
      if (q.CopyQueueActive) {
        RecordFile file(kCopyQueueEntrySize);
        q.CopyQueueCount =
            file.Open(CopyQueuePath(ctx_.state.WorkDir), RecordFile::Mode::kRead) == 0
                ? std::max<std::int32_t>(file.RecordCount(), 0)
                : 0;
        q.CopyTotalReports += q.CopyQueueCount;
      }
    } else {
      ctx_.settings.printer.CharsPerLine =
          static_cast<std::int16_t>(StrToWord(fields.NumberOfChars2));
      ctx_.copyQueue.CopyTargetName = fields.CopyName2.substr(0, 255);
    }
    // The next opening shows the end time as typed.
    q.CopyToTime = fields.EndTime1.substr(0, 6);
    if (q.QLAskDlg != nullptr) q.QLAskDlg->UpdateStatus();

    if (st.DialogCancelled || (CopyDialogMode == 1 && !q.CopyQueueActive)) {
      host_.FreeProgressDialog();
      if (!flat_.FlatFileExportBusy) host_.ShowNoReports();
      // Nothing to copy: a file made for the copy goes again, and one that
      // was there keeps what it holds.
      target.CloseDroppingNewEmpty();
      SetStatus(st, "On Line");
      q.CopyQueueActive = false;
    } else {
      target.BytesCounted = 0;
      ctx_.printQueue.PrintedReportCount = 0;
      target.FreeKB = host_.MeasureFreeKB();
      if (TargetOpenError == 0 && emptyOnStart_) {
        if (const int err = target.Empty(); err != 0) {
          TargetOpenError = static_cast<std::uint16_t>(err);
          st.errorLog.Note("The file " + ctx_.copyQueue.CopyTargetName +
                           " cannot be emptied: " + TargetErrorText(err));
        }
      }
      if (TargetOpenError != 0) {
        // A copy with nowhere to go does not start, whatever the free space;
        // no job that runs is touched.
        SetStatus(st, "Diskette Error!!");
        q.CopyQueueActive = false;
        target.Close();
        EraseCopyQueueFile(ctx_.state.WorkDir);
        host_.FreeProgressDialog();
        for (int i = 0; i < 3; ++i) host_.MessageBeep(0);
      } else {
        target.Discard();
        if (CopyDialogMode == 1) {
          q.CopyQueueReadPos = 0;
          q.CopyTotalReports = q.CopyQueueCount;
          q.CopyState = 1;
          q.CopyJob = flat_.FlatFileExportBusy ? TargetJob::FlatFileExport : TargetJob::Copy;
        } else {
          ctx_.printQueue.PrintToFile = true;
          target.SetLimit(kTargetBufferSize);
        }
        SetStatus(st, "On Line");
      }
    }
  }
  host_.MessageBeep(0);
  host_.MessageBeep(0);
}

}  // namespace quorlen
