#include "core/store_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/index_reach.h"
#include "core/line_code.h"
#include "core/mnemonic.h"
#include "core/report_body.h"
#include "core/report_header.h"
#include "core/rrn_table.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "platform/file_names.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

constexpr char kTag[] = "PutReportInFile";
constexpr std::uint8_t kPresetFlagsKept = IndexFlags::kUnfinished;
constexpr std::uint8_t kFolderFlags = IndexFlags::kExchangeName | IndexFlags::kExchangeDir;

// Column numbers of the pop-up line.
constexpr int kAlarmDateCol = 11;
constexpr int kAlarmRecordCol = 37;
constexpr int kAlarmRecordWidth = 7;

// "yyyymmdd" as "yyyy:mm:dd".
std::string ColonDate(std::string_view Date) {
  return Copy(Date, 1, 4) + ":" + Copy(Date, 5, 2) + ":" + Copy(Date, 7, 2);
}

bool AnyLineButLastContains(std::span<const std::string> lines, std::string_view what) {
  if (what.empty() || lines.size() < 2) return false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].find(what) != std::string::npos) return true;
  }
  return false;
}

bool LineContains(std::span<const std::string> lines, std::size_t number, std::string_view what) {
  return number >= 1 && number <= lines.size() && lines[number - 1].find(what) != std::string::npos;
}

std::string RecordName(const TDayIndexRecord& rec) {
  return "report " + rec.Date + " " + rec.Time + " RRN " + std::to_string(rec.Rrn);
}

}  // namespace

std::string AlarmLine(const TDayIndexRecord& record, std::int32_t position) {
  const char mark = record.Stars == 3 ? '#' : record.Stars == 1 ? '~' : '_';
  std::string line(1, mark);
  line += Copy(record.Time, 1, 2) + ":" + Copy(record.Time, 3, 2) + ":" + Copy(record.Time, 5, 2);
  line += " " + ColonDate(record.Date) + " ";
  line += IntToStrPad(record.Rrn, 5, true) + "      (" + IntToStrPad(record.Group, 2, true) + " ";
  line += LongToStrPad(position, kAlarmRecordWidth, true) + ")";
  return line;
}

bool RenumberAlarmLine(std::string& line, std::string_view Date,
                       const std::function<std::int32_t(std::int32_t)>& newNumber) {
  if (Copy(line, kAlarmDateCol, 10) != ColonDate(Date)) return false;
  const std::int32_t number = StrToLong(Copy(line, kAlarmRecordCol, kAlarmRecordWidth));
  const std::int32_t renumbered = newNumber(number);
  if (renumbered == number) return false;
  line = line.substr(0, kAlarmRecordCol - 1) + LongToStrPad(renumbered, kAlarmRecordWidth, true) +
         ")";
  return true;
}

bool RenumberAlarmLine(std::string& line, std::string_view Date, std::int32_t P) {
  return RenumberAlarmLine(line, Date, [P](std::int32_t n) { return n >= P ? n + 1 : n; });
}

StoreWriter::StoreWriter(ProgramContext& ctx)
    : ctx_(ctx), index_([this](const std::string& line) { ctx_.state.errorLog.Note(line); }) {}

StoreWriter::~StoreWriter() {
  if (kept_.empty()) return;
  // The program ends with reports that could never be stored: say so in the
  // error log at once, so that the loss does not wait for a timer.
  const std::string log = ctx_.state.WorkDir + kErrorLogFileName;
  const DateTime now = ctx_.clock.Now();
  for (const KeptReport& k : kept_) {
    ErrorLog::AppendLine(log, now,
                         std::string(kTag) + ": " + KeptName(k) +
                             " lost: it could not be stored before the program ended");
  }
}

void StoreWriter::PutReportInFile(TThreadStringList& list, std::uint8_t flags) {
  SharedState& st = ctx_.state;
  if (st.Closing || st.StoreBusy || list.Count() <= 2) return;
  st.StoreBusy = true;
  RetryKeptReports();
  Lines lines;
  TDayIndexRecord rec;
  rec.Flags = flags;
  StoreStage stage = StoreStage::kPreparing;
  try {
    {
      LockedList locked(list);
      lines.assign(locked->begin(), locked->end());
    }
    Store(lines, rec, stage);
    CurrentIndexRecord = rec;
  } catch (...) {
    RecordCurrentException(st, kTag);
    KeepAfterFault(list, std::move(lines), rec, stage);
  }
  // The receivers hand the next report over in the same list: whatever
  // happened above, this one must not be filed together with it.
  list.Clear();
  st.StoreBusy = false;
}

void StoreWriter::KeepAfterFault(TThreadStringList& list, Lines prepared,
                                 const TDayIndexRecord& rec, StoreStage stage) {
  try {
    switch (stage) {
      case StoreStage::kPreparing: {
        // Kept as received; the next try reads it from the start.
        KeptReport k;
        {
          LockedList locked(list);
          k.lines.assign(locked->begin(), locked->end());
        }
        k.record.Flags = rec.Flags;
        k.prepared = false;
        Keep(std::move(k), "a fault while it was read");
        break;
      }
      case StoreStage::kFiling:
        Keep(KeptReport{std::move(prepared), rec, false, true}, "a fault while it was filed");
        break;
      case StoreStage::kFiled:
      case StoreStage::kKept:
      case StoreStage::kNotFiled:
        break;  // filed, or kept already, before the fault
    }
  } catch (...) {
    // Not even memory to keep it: say what is lost.
    ctx_.state.errorLog.Note(std::string(kTag) + ": a report was lost after a fault");
  }
}

void StoreWriter::Store(Lines& lines, TDayIndexRecord& rec, StoreStage& stage) {
  const PreferencesSettings& pref = ctx_.settings.preferences;
  const bool multi = pref.UseMulti;
  NeighbourServices& sv = ctx_.services;
  stage = StoreStage::kPreparing;

  // The list: in multi-link mode leading link debris shorter than 3
  // characters goes, then an STX item of its own.
  std::size_t drop = 0;
  if (multi) {
    while (drop < lines.size() && lines[drop].size() < 3) ++drop;
  }
  if (drop < lines.size() && lines[drop] == std::string(1, kStx)) ++drop;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(drop));
  if (lines.empty()) {  // nothing but framing: no report
    stage = StoreStage::kNotFiled;
    return;
  }

  // The record. The receiver's mark of an unfinished report is the only
  // preset that survives.
  const std::uint8_t preset = rec.Flags;
  rec = TDayIndexRecord{};
  rec.Flags = preset & kPresetFlagsKept;
  if (!pref.AllowExternal) rec.Flags |= IndexFlags::kSubstituted;
  if (multi) rec.Flags |= kFolderFlags;

  if (!pref.Nortel) {
    const HeaderFields h = ReadReportHeader(lines);
    rec.Rrn = h.Rrn;
    rec.SeqNo = h.SeqNo;
    rec.Stars = h.Stars;
  }
  if (sv.mainWindow) Guarded(ctx_.state, "Status", [&] { sv.mainWindow->Status(); });

  rec.Group = static_cast<std::uint8_t>(RrnToType(ctx_, rec.Rrn));
  rrnSound_ = ctx_.tables.RrnSound;
  rrnAlarmFlag_ = ctx_.tables.RrnAlarmFlag;
  if (!pref.Nortel) rec.Exchange = FindHeaderExchange(lines.front(), ctx_.tables.ExchangeNames);

  const bool popUpMark = ctx_.lists.MnemFromList && ctx_.lists.MnemToList &&
                         ApplyMnemonics(ctx_.mnemonics, *ctx_.lists.MnemFromList,
                                        *ctx_.lists.MnemToList, rec.Rrn, rec.Exchange, lines);
  SoundAndWindow(rec, popUpMark);

  const DateTime now = ctx_.clock.Now();
  RequestRetention(now);

  DateCheckOptions options;
  options.multiLink = multi;
  options.importing = ctx_.state.ImportRunning || ctx_.state.ImportEndCountdown > 0;
  options.nortel = pref.Nortel;
  DateCheckResult date = CheckReportDate(lines, options, now);
  DateTimeError = date.dateTimeError;
  rec.Time = date.Time;
  rec.Date = date.Date;
  if (date.loaderFound) {
    rec.Rrn = 11;
    rec.Group = static_cast<std::uint8_t>(RrnToType(ctx_, rec.Rrn));
    rrnSound_ = ctx_.tables.RrnSound;
    rrnAlarmFlag_ = ctx_.tables.RrnAlarmFlag;
  }
  if (date.dateTimeError) {
    if (pref.WarningSound && !pref.Nortel && sv.mainWindow) {
      Guarded(ctx_.state, "MessageBeep", [&] { sv.mainWindow->MessageBeep(0x40); });
    }
    if (!pref.Nortel) SetStatus(ctx_.state, "???????");
    DateErrorText = date.DateErrorText;
    ctx_.state.StatusChanged = true;
  }

  if (multi) {
    rec.Flags = static_cast<std::uint8_t>(
        (rec.Flags & ~kFolderFlags) |
        StorageFolderFlags(true, rec.Exchange, ctx_.tables.ExchangeNames));
  }
  PrepareFolders(rec, now);

  // What the call-out store copies when no body is written.
  rec.LineCount = static_cast<std::uint16_t>(std::min<std::size_t>(lines.size() + 2, 0xFFFF));
  if (KeepOutOfStore(lines, rec)) {
    stage = StoreStage::kNotFiled;
  } else {
    stage = StoreStage::kFiling;
    std::int32_t position = 0;
    std::string failure;
    if (FileReport(lines, rec, position, failure, stage)) {
      if (!ctx_.state.ViewingMode && !ctx_.state.StatusHold) ShowStoreState();
      PopUpLine(rec, popUpMark, position);
    } else {
      // The hand-on below still runs now; only the filing waits.
      Keep(KeptReport{lines, rec, popUpMark, true}, failure);
      stage = StoreStage::kKept;
    }
  }

  Extraction(lines, rec);
  const bool fired = CallOut(lines, rec);
  QueueForServer(lines, rec, fired);
}

void StoreWriter::SoundAndWindow(const TDayIndexRecord& rec, bool popUpMark) {
  const PreferencesSettings& pref = ctx_.settings.preferences;
  MainWindowRequests* window = ctx_.services.mainWindow;
  if (!pref.WarningSound || window == nullptr) return;
  if (rrnSound_ == 0 && rec.Stars != 3 && !popUpMark) return;
  Guarded(ctx_.state, "ReportSound", [&] {
    if (ctx_.settings.terminal.ShowQuorlen) window->RaiseMainWindow();
    std::string wave;
    if (ctx_.tables.SoundTable && rrnSound_ < ctx_.tables.SoundTable->size()) {
      wave = (*ctx_.tables.SoundTable)[rrnSound_].FileName;
      if (!wave.empty() && wave.front() != '/') wave = JoinPath(ctx_.state.WorkDir, wave);
    }
    if (rrnSound_ != 0 && !wave.empty() && FileExists(wave)) {
      window->PlayWave(wave);
      return;
    }
    std::uint16_t sound = rrnSound_;
    if (rec.Stars == 3 && sound == 0) sound = 1;
    if (sound >= 1 && sound <= kSystemSounds.size()) {
      window->MessageBeep(kSystemSounds[sound - 1].BeepType);
    }
  });
}

void StoreWriter::RequestRetention(const DateTime& now) {
  const std::string today = DateStr(now);
  const bool printing = ctx_.services.printQueue && ctx_.services.printQueue->PrintQueueActive();
  if (printing || LastStoreDay == today || now.hour < 2) return;
  if (ctx_.settings.port.ComPort1 != "COMB" || ctx_.settings.preferences.UseMulti) {
    ctx_.state.DeleteOldReportsDue = true;
  }
  LastStoreDay = today;
}

void StoreWriter::PrepareFolders(const TDayIndexRecord& rec, const DateTime& now) {
  const std::string dayFolder = DayFolder(ctx_.state.WorkDir, rec.Date);
  const std::string storageDir = StorageDir(ctx_.state.WorkDir, rec, ctx_.tables.ExchangeNames);
  // A folder that cannot be made now shows when the report is filed (and is
  // tried again then); only the message goes to the log here.
  if (storageDir != LastStorageDir) {
    LastStorageDir = storageDir;
    if (FolderResult r = CreateQuorlenPath(storageDir); !r.ok) ctx_.state.errorLog.Note(r.message);
  }
  if (dayFolder != LastDayDir) {
    LastDayDir = dayFolder;
    if (FolderResult r = CreateQuorlenPath(dayFolder); !r.ok) ctx_.state.errorLog.Note(r.message);
  }

  const std::string today = DateStr(now);
  if (ctx_.viewer.MonitorDay != today) {
    ctx_.viewer.MonitorDay = today;
    ReportMonitorService* monitor = ctx_.services.OverView1;
    if (ctx_.settings.preferences.RepmonActive && monitor) {
      AnalysisState& a = ctx_.services.analysisState;
      a.MonitorBusy = true;
      Guarded(ctx_.state, "InitOverView", [&] { monitor->InitOverView(true); });
      a.MonitorBusy = false;
    }
  }
}

bool StoreWriter::KeepOutOfStore(std::span<const std::string> lines, const TDayIndexRecord& rec) {
  const std::string& line1 = lines.front();
  if (rec.Rrn == 11 && line1.starts_with("    QUORLEN STATUS")) return true;
  if (ctx_.settings.preferences.UseMulti && rec.Rrn == 11 &&
      line1.starts_with("    BEHAVIOR OVERVIEW")) {
    return true;
  }
  OwnReplyCheck* own = ownReply_;
  if (own && own->PortOwnSeqCheck && rec.SeqNo == static_cast<std::uint16_t>(own->PortOwnSeq)) {
    own->PortOwnSeqCheck = false;
    own->PortOwnSeq = 0;
    return true;
  }
  return ctx_.settings.port.ComPort1 == "COMC";
}

bool StoreWriter::FileReport(std::span<const std::string> lines, TDayIndexRecord& filed,
                             std::int32_t& position, std::string& failure, StoreStage& stage) {
  // Work on a copy: a report that fails keeps the record it came with.
  TDayIndexRecord rec = filed;
  rec.Flags &= static_cast<std::uint8_t>(
      ~(IndexFlags::kDeflated | IndexFlags::kPlainBlocks | IndexFlags::kWideLines));
  rec.DataPos = 0;
  const PreferencesSettings& pref = ctx_.settings.preferences;
  const std::string& workDir = ctx_.state.WorkDir;
  const auto& names = ctx_.tables.ExchangeNames;
  const std::string dayFolder = DayFolder(workDir, rec.Date);
  const std::string storageDir = StorageDir(workDir, rec, names);
  if (dayFolder.empty()) {
    failure = "no day folder for date \"" + rec.Date + "\"";
    return false;
  }

  rec.PrintFlags = 0;
  rec.Reserved30 = 0;
  EncodedBody body;
  const BodyForm form = BodyFormFor(pref.ZippedReports, pref.Compress);
  StoreStatus status = EncodeReportBody(lines, rec.Flags, form, body);
  if (status.error == EFBIG) {
    // More lines than a record can count: trying again would never help, so
    // the report is stored up to that count and the cut is logged.
    std::vector<std::string> stored = StoredLines(lines);
    ctx_.state.errorLog.Note(std::string(kTag) + ": " + RecordName(rec) + " has " +
                             std::to_string(stored.size()) + " lines; only the first " +
                             std::to_string(kMaxStoredLines) + " are stored");
    stored.resize(std::min(stored.size(), kMaxStoredLines));
    status = EncodeReportBody(stored, rec.Flags, form, body);
  }
  if (!status.ok()) {
    failure = status.message;
    ctx_.state.IoErrorCode = static_cast<std::uint16_t>(status.error);
    return false;
  }
  const std::string dataPath = storageDir + DayDataFileName(rec.Date, rec.Group);
  const std::string indexPath = dayFolder + DayIndexFileName(rec.Date);
  const std::string dataKey = DataFileKey(rec, names);
  // The day index first: what it already points at in the data file, and
  // no body written for an index that cannot take its record.
  PrepareIndexWriter();
  DayIndexWriter::Reorders reorders;
  struct stat indexStat {};
  int err = 0;
  const bool indexThere =
      index_.Prepare(indexPath, ctx_.clock.TickMs(), indexStat, err, reorders);
  FollowReorders(reorders);
  reorders.clear();
  if (err != 0) {
    failure = "cannot open day index " + indexPath + ": " + OpenErrorText(err);
    ctx_.state.IoErrorCode = static_cast<std::uint16_t>(err);
    return false;
  }
  // Never below what the day index already points at in this file.
  const std::int64_t minStart =
      reach_.MinStart(indexPath, dataKey, names, indexThere ? &indexStat : nullptr);
  std::int32_t dataPos = 0;
  status = data_.Append(dataPath, body, dataPos, minStart);
  if (!status.ok() && status.error != kNotRegularFile) {
    // The folder may have gone while the program ran: make it and try once more.
    LastStorageDir = storageDir;
    CreateQuorlenPath(storageDir);
    status = data_.Append(dataPath, body, dataPos, minStart);
  }
  ctx_.state.IoErrorCode = static_cast<std::uint16_t>(status.error);
  if (!status.ok()) {
    failure = status.message;
    return false;
  }
  if (!status.message.empty()) ctx_.state.errorLog.Note(std::string(kTag) + ": " + status.message);
  rec.Flags = body.Flags;
  rec.LineCount = body.LineCount;
  rec.DataPos = dataPos;

  // A body whose record cannot follow is cut off again, so that neither a
  // reader scanning the data file nor the next try sees it twice.
  auto dropBody = [&] {
    const std::int64_t start = body.form == BodyForm::kDeflated
                                   ? std::int64_t{dataPos}
                                   : std::int64_t{dataPos} * static_cast<std::int64_t>(kBlockSize);
    if (int cut = data_.CutBack(dataPath, start); cut != 0) {
      ctx_.state.errorLog.Note("cannot cut back data file " + dataPath + ": " + OpenErrorText(cut));
    }
  };

  if (pref.RepmonActive && ctx_.services.OverView1) {
    AnalysisState& a = ctx_.services.analysisState;
    a.MonitorBusy = true;
    Guarded(ctx_.state, "PutReportInMonitor1", [&] {
      ctx_.services.OverView1->PutReportInMonitor1(true, ReportInHand{lines, rec, DateTimeError},
                                                   rec.Date, dayFolder, 0);
    });
    a.MonitorBusy = false;
  }

  std::int32_t records = 0;
  err = index_.Insert(indexPath, rec, ctx_.clock.TickMs(), position, reorders, records);
  if (err == 0) {
    // From here on the report is in the store, whatever follows.
    stage = StoreStage::kFiled;
    reach_.Appended(indexPath, dataKey, rec, records - 1);
  }
  // A rewrite done before a failure (a waiting tail merged) still moved records.
  FollowReorders(reorders);
  if (err != 0) {
    failure = "cannot write day index " + indexPath + ": " + OpenErrorText(err);
    ctx_.state.IoErrorCode = static_cast<std::uint16_t>(err);
    dropBody();
    return false;
  }
  if (position > 0 || !reorders.empty()) ResetStepping();
  filed = rec;
  return true;
}

void StoreWriter::PrepareIndexWriter() {
  const std::string& workDir = ctx_.state.WorkDir;
  if (workDir != recoveredDir_) {
    // A time-order rewrite cut short by a kill is completed before the store
    // is written again (start-up does it first; this covers any other start).
    recoveredDir_ = workDir;
    if (std::string line = quorlen::RecoverInterruptedReorder(workDir); !line.empty()) {
      ctx_.state.errorLog.Note(line);
    }
  }
  index_.SetWorkDir(workDir);
}

void StoreWriter::RecoverInterruptedReorder() {
  PrepareIndexWriter();
}

void StoreWriter::FinishTimeOrder(bool force) {
  SharedState& st = ctx_.state;
  if (st.StoreBusy || !index_.TimeOrderPending()) return;
  st.StoreBusy = true;
  try {
    DayIndexWriter::Reorders reorders;
    index_.FinishTimeOrder(ctx_.clock.TickMs(), force, reorders);
    FollowReorders(reorders);
  } catch (...) {
    RecordCurrentException(st, kTag);
  }
  st.StoreBusy = false;
}

void StoreWriter::ResetStepping() {
  ViewerState& v = ctx_.viewer;
  v.LastStepKey = 0;
  v.AtFirstReport = false;
  v.AtLastReport = false;
}

void StoreWriter::FollowReorders(const DayIndexWriter::Reorders& reorders) {
  for (const IndexReorder& r : reorders) {
    if (PrintQueueLinks* queue = ctx_.services.printQueue) {
      for (const MovedPrintLink& link : r.printLinks) {
        Guarded(ctx_.state, "BubbleSortLastRecord",
                [&] { queue->RecordMoved(link.PrintQueuePos, r.Date, link.from, link.to); });
      }
    }
    // The viewer keeps showing the same report.
    ResetStepping();
    ViewerState& v = ctx_.viewer;
    if (v.ViewRecord.Date == r.Date) {
      if (r.inserted) {
        if (v.ViewRecordNo >= r.first) {
          ++v.ViewRecordNo;
          ++v.ViewLastRecordNo;
        }
      } else {
        v.ViewRecordNo = r.NewNumber(v.ViewRecordNo);
      }
    }
    RenumberPopUpLines(r);
  }
}

void StoreWriter::RenumberPopUpLines(const IndexReorder& r) {
  PopUpService* popUp = ctx_.services.PopUpForm;
  if (popUp == nullptr || !ctx_.settings.preferences.PopUpFlag) return;
  CallOutState& co = ctx_.services.callOut;
  const auto newNumber = [&r](std::int32_t n) { return r.NewNumber(n); };
  Guarded(ctx_.state, "BubbleSortLastRecord", [&] {
    for (int i = 0; i < popUp->LineCount(PopUpService::Box::Alarm); ++i) {
      std::string line = popUp->Line(PopUpService::Box::Alarm, i);
      if (RenumberAlarmLine(line, r.Date, newNumber)) {
        popUp->SetLine(PopUpService::Box::Alarm, i, line);
      }
    }
    if (co.ReloadDay != r.Date) return;
    for (int i = 0; i < popUp->LineCount(PopUpService::Box::Reload); ++i) {
      std::string line = popUp->Line(PopUpService::Box::Reload, i);
      if (RenumberAlarmLine(line, r.Date, newNumber)) {
        popUp->SetLine(PopUpService::Box::Reload, i, line);
        co.ReloadRestart = true;
      }
    }
  });
}

void StoreWriter::PopUpLine(const TDayIndexRecord& rec, bool popUpMark, std::int32_t position) {
  const PreferencesSettings& pref = ctx_.settings.preferences;
  int threshold = 2;
  if (pref.NonUrgentFlag) threshold = pref.LowUrgentFlag ? 0 : 1;
  if (!pref.PopUpFlag || !(rec.Stars > threshold || popUpMark)) return;

  if (!pref.WarningSound && ctx_.settings.terminal.ShowQuorlen && ctx_.services.mainWindow) {
    Guarded(ctx_.state, "ReportSound", [&] { ctx_.services.mainWindow->RaiseMainWindow(); });
  }
  CallOutState& co = ctx_.services.callOut;
  co.PopUpBlink = true;
  if (PopUpService* popUp = ctx_.services.PopUpForm) {
    Guarded(ctx_.state, "PopUpLine", [&] {
      popUp->AddAlarmLine(AlarmLine(rec, position));
      if (ctx_.settings.terminal.PopUpBringToFront) popUp->BringToFront();
      popUp->ScrollToNewestLine();
    });
  }
  if (rec.Stars > co.PopUpBlinkColour) co.PopUpBlinkColour = rec.Stars;
}

void StoreWriter::Extraction(std::span<const std::string> lines, const TDayIndexRecord& rec) {
  const PreferencesSettings& pref = ctx_.settings.preferences;
  const AnalysisState& a = ctx_.services.analysisState;
  AnalysisExtraction* steps = ctx_.services.analysisSteps;
  LinkExtraction* linkSteps = ctx_.services.linkSteps;
  const ReportInHand report{lines, rec, DateTimeError};
  const std::size_t n = lines.size();
  const std::string& line1 = lines.front();
  const std::uint16_t rrn = rec.Rrn;

  auto run = [&](const char* tag, auto* service, auto step) {
    if (service == nullptr) return;
    Guarded(ctx_.state, tag, [&] { (service->*step)(report); });
  };

  // First chain: the first row whose conditions hold runs.
  if (rrn == 11 && line1.starts_with("    QUORLEN STATUS")) {
    run("ExtractServerStatusData", steps, &AnalysisExtraction::ExtractServerStatusData);
  } else if (rrn == 11 && line1.starts_with("    BEHAVIOR OVERV")) {
    run("ExtractBHIData", steps, &AnalysisExtraction::ExtractBHIData);
  } else if (rrn == 11 && ctx_.settings.callOut.CalloutAlarmListActive &&
             ctx_.services.CalloutAlarmListForm) {
    run("StoreNewAlarmReport", ctx_.services.CalloutAlarmListForm,
        &AlarmListService::StoreNewAlarmReport);
  } else if (rrn == 168 && a.VemraPresent && n > 37) {
    run("ExtractHourlyReport", steps, &AnalysisExtraction::ExtractHourlyReport);
  } else if (rrn == 4445 && a.VemraGPresent && n > 25) {
    run("ExtractGermanHourlyReport", steps, &AnalysisExtraction::ExtractGermanHourlyReport);
  } else if (rrn == 480 && a.VemraCHPresent && n > 19) {
    run("ExtractSwissTKGReport", steps, &AnalysisExtraction::ExtractSwissTKGReport);
  } else if (rrn == 7403 && a.VemraTkgPresent && n > 14) {
    run("ExtractTKG7403Report", steps, &AnalysisExtraction::ExtractTKG7403Report);
  } else if (rrn == 8361 && a.VemraBscPresent && n > 14) {
    run("ExtractBSC8361Report", steps, &AnalysisExtraction::ExtractBSC8361Report);
  } else if (rrn == 35 && pref.BehaviorValues && n > 14) {
    run("GetBehaviorValues", steps, &AnalysisExtraction::GetBehaviorValues);
  }

  // Second chain, whatever the first one did.
  const MultiPortSettings& mp = ctx_.settings.multiPort;
  if (rrn == 5554 && pref.DoublePaging && n > 18) {
    run("GetDoublePagingStatus", steps, &AnalysisExtraction::GetDoublePagingStatus);
  } else if (rrn == 35 && pref.DoublePaging && n > 18) {
    run("GetDoublePagingValues", steps, &AnalysisExtraction::GetDoublePagingValues);
  } else if ((rrn == 6080 || rrn == 4791) && pref.BehaviorValues && n > 14) {
    run("GetVlrOccupancy", steps, &AnalysisExtraction::GetVlrOccupancy);
  } else if (rrn == 8362 && (a.VemraGMHPresent || pref.Hourlyrep8362GSM) && n > 29) {
    run("ExtractHourlyReportGMH", steps, &AnalysisExtraction::ExtractHourlyReportGMH);
  } else if (rrn == 7703 && ctx_.services.links.CallOverFlowActive && n > 21) {
    run("ExtractCallOverFlow", linkSteps, &LinkExtraction::ExtractCallOverFlow);
  } else if (rrn == 1692 && mp.ReleaseSLIFConn && n > 21) {
    run("ExtractDisplayConn", linkSteps, &LinkExtraction::ExtractDisplayConn);
  }
}

bool StoreWriter::CallOut(std::span<const std::string> lines, const TDayIndexRecord& rec) {
  CallOutState& co = ctx_.services.callOut;
  co.TriggerSmsText.clear();
  if (!ctx_.settings.preferences.AlarmCtrActive) return false;

  bool mark = false;
  static const StringList kNoTriggers;
  const StringList& triggers = ctx_.lists.TriggerList ? *ctx_.lists.TriggerList : kNoTriggers;
  for (std::size_t t = 0; t + 5 <= triggers.size(); t += 5) {
    if (!AnyLineButLastContains(lines, triggers[t])) continue;
    bool all = true;
    for (std::size_t k = 1; k <= 3 && all; ++k) {
      all = triggers[t + k] == "F" || AnyLineButLastContains(lines, triggers[t + k]);
    }
    if (!all) continue;
    mark = true;
    if (triggers[t + 4] != "F") co.TriggerSmsText = triggers[t + 4];
    break;
  }

  if (rrnAlarmFlag_ != 0 &&
      (AnyLineButLastContains(lines, " HOTBILL") || AnyLineButLastContains(lines, " HOT "))) {
    rrnAlarmFlag_ = 0;
    ctx_.tables.RrnAlarmFlag = 0;
  }
  const bool fired = mark || (rrnAlarmFlag_ != 0 &&
                              (rec.Stars == 3 || ctx_.settings.preferences.CalloutOnAnyReport));
  if (fired && ctx_.services.Alarmctr1) {
    co.AlarmStoring = true;
    Guarded(ctx_.state, "StoreAlarmRecord", [&] {
      ctx_.services.Alarmctr1->StoreAlarmRecord(ReportInHand{lines, rec, DateTimeError},
                                                co.TriggerSmsText);
    });
    co.AlarmStoring = false;
  }
  return fired;
}

void StoreWriter::QueueForServer(std::span<const std::string> lines, const TDayIndexRecord& rec,
                                 bool fired) {
  const PreferencesSettings& pref = ctx_.settings.preferences;
  if (!ctx_.lists.ServerQueue) return;
  TThreadStringList& queue = *ctx_.lists.ServerQueue;
  const LinksState& links = ctx_.services.links;
  if (!pref.ServerActive || !links.AnyClientConnected()) {
    queue.Clear();
    return;
  }
  if (pref.ServerFiltered && !fired) return;
  const bool switchedOn = rec.Exchange < links.ExchangeFlags.size() &&
                          links.ExchangeFlags[rec.Exchange] != 0 &&
                          rec.Group < links.GroupFlags.size() && links.GroupFlags[rec.Group] != 0;
  const bool pagingReport =
      rec.Rrn == 35 && lines.size() > 18 &&
      (LineContains(lines, 18, " 883 CS") || LineContains(lines, 19, " 883 CS"));
  if (!switchedOn && !pagingReport) return;
  // The clients get the lines the store holds: a line over 255 characters
  // goes on in the next one, as it does in the data file.
  const std::vector<std::string> stored = StoredLines(lines);
  LockedList locked(queue);
  locked->push_back(std::string{kStx} + "\r\n");
  for (const std::string& line : stored) locked->push_back(line + "\r\n");
  locked->push_back(std::string{kEtx} + "\r\n");
}

void StoreWriter::Keep(KeptReport report, const std::string& failure) {
  ctx_.state.errorLog.Note(std::string(kTag) + ": " + KeptName(report) + " not stored (" + failure +
                           "); kept to be stored later");
  if (kept_.size() >= kMaxKeptReports) {
    ctx_.state.errorLog.Note(std::string(kTag) + ": " + KeptName(kept_.front()) +
                             " given up after the store failed for too long");
    kept_.pop_front();
  }
  kept_.push_back(std::move(report));
  ShowStoreState();
}

void StoreWriter::ShowStoreState() {
  if (kept_.empty()) {
    SetStatus(ctx_.state, "On Line");
  } else {
    SetStatus(ctx_.state,
              "Store error! " + std::to_string(kept_.size()) + " report(s) waiting to be stored");
  }
}

void StoreWriter::RetryKeptReports() {
  // Runs inside PutReportInFile (StoreBusy already set by it) or from the
  // idle handler, which must not get in while a store runs.
  SharedState& st = ctx_.state;
  const bool ownRun = !st.StoreBusy;
  if (st.Closing || kept_.empty()) return;
  if (ownRun) st.StoreBusy = true;
  while (!kept_.empty()) {
    KeptReport k = std::move(kept_.front());
    kept_.pop_front();
    if (!FileKept(std::move(k))) break;
  }
  if (ownRun) st.StoreBusy = false;
}

bool StoreWriter::FileKept(KeptReport k) {
  StoreStage stage = k.prepared ? StoreStage::kFiling : StoreStage::kPreparing;
  Lines lines;
  TDayIndexRecord rec;
  try {
    if (!k.prepared) {
      // Read from the start, and handed on, as it would have been at once.
      lines = k.lines;
      rec.Flags = k.record.Flags;
      Store(lines, rec, stage);
      if (stage == StoreStage::kKept) return false;  // kept again, as read now
      if (stage == StoreStage::kFiled) NoteStoredAfterAll(rec);
      return true;
    }
    std::int32_t position = 0;
    std::string failure;
    if (!FileReport(k.lines, k.record, position, failure, stage)) {
      // Tried the others first next time, so one bad report cannot hold up the rest.
      kept_.push_back(std::move(k));
      return false;
    }
    NoteStoredAfterAll(k.record);
    if (!ctx_.state.ViewingMode && !ctx_.state.StatusHold) ShowStoreState();
    PopUpLine(k.record, k.popUpMark, position);
    return true;
  } catch (...) {
    RecordCurrentException(ctx_.state, kTag);
  }
  switch (stage) {
    case StoreStage::kPreparing:
      // It cannot even be read: filed under the PC's clock with no header
      // values, so that a fault that repeats cannot hold it (and the port) for good.
      FileUnread(std::move(k));
      return true;
    case StoreStage::kFiling:
      if (!k.prepared) {
        k.lines = std::move(lines);
        k.record = rec;
        k.prepared = true;
      }
      kept_.push_back(std::move(k));
      return false;
    case StoreStage::kFiled:
    case StoreStage::kKept:
    case StoreStage::kNotFiled:
      break;
  }
  return true;
}

void StoreWriter::FileUnread(KeptReport k) {
  const DateTime now = ctx_.clock.Now();
  KeptReport plain;
  for (const std::string& line : k.lines) {
    if (line != std::string(1, kStx)) plain.lines.push_back(line);
  }
  plain.record.Flags = k.record.Flags & kPresetFlagsKept;
  if (!ctx_.settings.preferences.AllowExternal) plain.record.Flags |= IndexFlags::kSubstituted;
  plain.record.Date = DateStr(now);
  plain.record.Time = TimeStr(now);
  std::int32_t position = 0;
  std::string failure;
  StoreStage stage = StoreStage::kFiling;
  bool filed = false;
  try {
    filed = FileReport(plain.lines, plain.record, position, failure, stage);
  } catch (...) {
    RecordCurrentException(ctx_.state, kTag);
    filed = stage == StoreStage::kFiled;
    failure = "a fault while it was filed";
  }
  if (filed) {
    ctx_.state.errorLog.Note(std::string(kTag) + ": " + KeptName(plain) +
                             " stored without its header values after a fault");
  } else {
    Keep(std::move(plain), failure);
  }
}

std::string StoreWriter::KeptName(const KeptReport& k) {
  if (k.prepared) return RecordName(k.record);
  // Not read yet: its header line says which report it is.
  for (const std::string& line : k.lines) {
    if (line.size() >= 3) return "report \"" + TrimRightStr(line).substr(0, 60) + "\"";
  }
  return "a report";
}

void StoreWriter::NoteStoredAfterAll(const TDayIndexRecord& rec) {
  ctx_.state.errorLog.Note(std::string(kTag) + ": " + RecordName(rec) + " stored after all");
}

}  // namespace quorlen
