#include "core/store_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
#include "platform/file_io.h"
#include "platform/file_modes.h"
#include "platform/file_names.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

constexpr char kTag[] = "PutReportInFile";
constexpr std::uint8_t kPresetFlagsKept = IndexFlags::kUnfinished;
constexpr std::uint8_t kFolderFlags = IndexFlags::kExchangeName | IndexFlags::kExchangeDir;

std::string RecordName(const TDayIndexRecord& rec) {
  return "report " + rec.Date + " " + rec.Time + " RRN " + std::to_string(rec.Rrn);
}

}  // namespace

StoreWriter::StoreWriter(ProgramContext& ctx)
    : ctx_(ctx), index_([this](const std::string& line) { ctx_.state.errorLog.Note(line); }) {}

StoreWriter::~StoreWriter() {
  if (kept_.empty() || saved_) return;
  const std::size_t lost = SaveKeptReports();
  if (lost > 0) {
    std::fprintf(stderr, "Quorlen: %zu report(s) could not be stored or saved and are lost.\n",
                 lost);
  }
}

std::vector<std::string> StoreWriter::UnfiledPaths() const {
  if (!unfiledPaths_.empty()) return unfiledPaths_;
  return {ctx_.state.WorkDir + kUnfiledReportsFileName};
}

void StoreWriter::FileUnfiledReports() {
  SharedState& st = ctx_.state;
  std::size_t found = 0;
  for (const std::string& path : UnfiledPaths()) {
    if (KindOfPath(path) != PathKind::kRegular) continue;
    std::string text;
    std::vector<UnfiledReport> reports;
    std::string why;
    if (int err = ReadWholeFile(path, text); err != 0) {
      st.errorLog.Note(std::string(kTag) + ": " + path + ": " + OpenErrorText(err));
      continue;
    }
    if (!DecodeUnfiledReports(text, reports, why)) {
      // Left as it is for a person to look at: nothing of it is filed twice.
      st.errorLog.Note(std::string(kTag) + ": " + path + ": " + why + "; left as it is");
      continue;
    }
    unfiledOnDisk_ = true;
    found += reports.size();
    for (UnfiledReport& r : reports) kept_.push_back(std::move(r));
  }
  if (!unfiledOnDisk_) return;
  st.errorLog.Note(std::string(kTag) + ": " + std::to_string(found) +
                   " report(s) the last run could not store are filed first");
  RetryKeptReports();
  // The file now holds what is still kept, or goes.
  if (kept_.empty()) {
    RemoveUnfiled();
  } else {
    WriteUnfiled();
  }
  CountWaiting();
  ShowStoreState();
}

std::size_t StoreWriter::SaveKeptReports() {
  saved_ = true;
  SharedState& st = ctx_.state;
  if (!kept_.empty() && !st.StoreBusy) {
    st.StoreBusy = true;
    Retry();  // the space may have come back at the last moment
    st.StoreBusy = false;
  }
  if (kept_.empty()) {
    if (unfiledOnDisk_) RemoveUnfiled();
    return 0;
  }
  if (WriteUnfiled()) return 0;
  const std::string log = st.WorkDir + kErrorLogFileName;
  const DateTime now = ctx_.clock.Now();
  for (const KeptReport& k : kept_) {
    const std::string line = std::string(kTag) + ": " + KeptName(k) +
                             " lost: it could neither be stored nor saved before the program ended";
    // Straight to the file: there may be no timer left to flush the log.
    if (ErrorLog::AppendLine(log, now, line) != 0) st.errorLog.Note(line);
  }
  const std::size_t lost = kept_.size();
  kept_.clear();
  return lost;
}

bool StoreWriter::WriteUnfiled() {
  SharedState& st = ctx_.state;
  const std::vector<KeptReport> reports(kept_.begin(), kept_.end());
  const std::string text = EncodeUnfiledReports(reports);
  const std::vector<std::string> paths = UnfiledPaths();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    if (i > 0) {
      // A folder of the user's own, for nobody else to read.
      const std::string folder = path.substr(0, path.rfind('/'));
      MakeFolderPath(folder, kSecretFolderMode);
      ::chmod(folder.c_str(), kSecretFolderMode);
    }
    if (KindOfPath(path) == PathKind::kOther) continue;
    if (int err = WriteFileAtomic(path, text); err != 0) {
      st.errorLog.Note(std::string(kTag) + ": cannot save unfiled reports in " + path + ": " +
                       OpenErrorText(err));
      continue;
    }
    for (std::size_t j = 0; j < paths.size(); ++j) {
      if (j != i && KindOfPath(paths[j]) == PathKind::kRegular) ::unlink(paths[j].c_str());
    }
    const std::string line = std::string(kTag) + ": " + std::to_string(reports.size()) +
                             " report(s) not stored yet were saved in " + path +
                             "; the next start files them first";
    if (ErrorLog::AppendLine(st.WorkDir + kErrorLogFileName, ctx_.clock.Now(), line) != 0) {
      st.errorLog.Note(line);
    }
    unfiledOnDisk_ = true;
    return true;
  }
  return false;
}

void StoreWriter::RemoveUnfiled() {
  for (const std::string& path : UnfiledPaths()) {
    if (KindOfPath(path) == PathKind::kRegular) ::unlink(path.c_str());
  }
  unfiledOnDisk_ = false;
}

void StoreWriter::PutReportInFile(TThreadStringList& list, std::uint8_t flags,
                                  ReportOrigin origin) {
  SharedState& st = ctx_.state;
  if (st.Closing || st.StoreBusy || list.Count() <= 2) return;
  st.StoreBusy = true;
  RetryKeptReports();
  origin_ = origin;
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
        k.origin = origin_;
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
        Keep(KeptReport{std::move(prepared), rec, false, true, origin_},
             "a fault while it was filed");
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
  MainWindowRequests* window = ctx_.registry.mainWindow;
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
  if (window) Guarded(ctx_.state, "Status", [&] { window->Status(); });

  rrn_ = LookupRrn(ctx_, rec.Rrn);
  rec.Group = static_cast<std::uint8_t>(rrn_.group);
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
    rrn_ = LookupRrn(ctx_, rec.Rrn);
    rec.Group = static_cast<std::uint8_t>(rrn_.group);
  }
  if (date.dateTimeError) {
    if (pref.WarningSound && !pref.Nortel && window) {
      Guarded(ctx_.state, "MessageBeep", [&] { window->MessageBeep(0x40); });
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
      Filed(lines, rec, popUpMark, position);
    } else {
      // The hand-on below still runs now; only the filing waits.
      Keep(KeptReport{lines, rec, popUpMark, true, origin_}, failure);
      stage = StoreStage::kKept;
    }
  }

  HandOn(lines, rec);
}

ReportInHand StoreWriter::InHand(std::span<const std::string> lines,
                                 const TDayIndexRecord& rec) const {
  ReportInHand report{lines, rec, DateTimeError, rrn_.alarmFlag != 0};
  report.origin = origin_;
  return report;
}

void StoreWriter::Filed(std::span<const std::string> lines, const TDayIndexRecord& rec,
                        bool popUpMark, std::int32_t position) {
  const ReportInHand report = InHand(lines, rec);
  for (ReportHandOn* h : ctx_.registry.HandOns()) h->Filed(report, position, popUpMark);
}

void StoreWriter::HandOn(std::span<std::string> lines, const TDayIndexRecord& rec) {
  ReportInHand report = InHand(lines, rec);
  report.editableLines = lines;
  // The extraction steps: in each chain the first that applies.
  for (int chain : {1, 2}) {
    if (const ExtractionStep* step = ctx_.registry.ExtractionFor(chain, report)) {
      Guarded(ctx_.state, step->tag, [&] { step->run(report); });
    }
  }
  bool fired = false;
  for (ReportHandOn* h : ctx_.registry.HandOns()) fired |= h->CallOut(report);
  for (ReportHandOn* h : ctx_.registry.HandOns()) h->Forward(report, fired);
}

void StoreWriter::SoundAndWindow(const TDayIndexRecord& rec, bool popUpMark) {
  const PreferencesSettings& pref = ctx_.settings.preferences;
  MainWindowRequests* window = ctx_.registry.mainWindow;
  if (!pref.WarningSound || window == nullptr) return;
  const std::uint16_t rrnSound = rrn_.sound;
  if (rrnSound == 0 && rec.Stars != 3 && !popUpMark) return;
  Guarded(ctx_.state, "ReportSound", [&] {
    if (ctx_.settings.terminal.ShowQuorlen) window->RaiseMainWindow();
    std::string wave;
    if (ctx_.tables.SoundTable && rrnSound < ctx_.tables.SoundTable->size()) {
      wave = (*ctx_.tables.SoundTable)[rrnSound].FileName;
      if (!wave.empty() && wave.front() != '/') wave = JoinPath(ctx_.state.WorkDir, wave);
    }
    if (rrnSound != 0 && !wave.empty() && FileExists(wave)) {
      window->PlayWave(wave);
      return;
    }
    std::uint16_t sound = rrnSound;
    if (rec.Stars == 3 && sound == 0) sound = 1;
    if (sound >= 1 && sound <= kSystemSounds.size()) {
      window->MessageBeep(kSystemSounds[sound - 1].BeepType);
    }
  });
}

void StoreWriter::RequestRetention(const DateTime& now) {
  const std::string today = DateStr(now);
  const bool printing = ctx_.registry.printQueue && ctx_.registry.printQueue->PrintQueueActive();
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
    for (ReportHandOn* h : ctx_.registry.HandOns()) h->NewDay();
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
  const bool indexThere = index_.Prepare(indexPath, ctx_.clock.TickMs(), indexStat, err, reorders);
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
  {
    // Told only now: a report whose record could not follow is not in the
    // store, and its retry must not be recorded twice.
    const ReportInHand report = InHand(lines, rec);
    for (ReportHandOn* h : ctx_.registry.HandOns()) h->IndexRecordAppended(report, dayFolder);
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
    if (PrintQueueLinks* queue = ctx_.registry.printQueue) {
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
    const auto newNumber = [&r](std::int32_t n) { return r.NewNumber(n); };
    for (ReportHandOn* h : ctx_.registry.HandOns()) h->RecordsRenumbered(r.Date, newNumber);
  }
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
  CountWaiting();
  ShowStoreState();
}

void StoreWriter::CountWaiting() {
  SharedState& st = ctx_.state;
  const auto waiting = static_cast<std::int32_t>(kept_.size());
  if (waiting > 0 && st.ReportsWaiting == 0) {
    st.errorLog.Note(std::string(kTag) +
                     ": reports wait to be stored; the port is not read until they are");
  } else if (waiting == 0 && st.ReportsWaiting > 0) {
    st.errorLog.Note(std::string(kTag) +
                     ": every report waiting is stored; the port is read again");
  }
  st.ReportsWaiting = waiting;
  if (waiting == 0 && unfiledOnDisk_) RemoveUnfiled();
}

void StoreWriter::ShowStoreState() {
  if (kept_.empty()) {
    SetStatus(ctx_.state, "On Line");
  } else {
    SetStatus(ctx_.state, "Store error! " + std::to_string(kept_.size()) +
                              " report(s) waiting to be stored; port held");
  }
}

void StoreWriter::RetryKeptReports() {
  // Runs inside PutReportInFile (StoreBusy already set by it) or from the
  // idle handler, which must not get in while a store runs.
  SharedState& st = ctx_.state;
  const bool ownRun = !st.StoreBusy;
  if (st.Closing || kept_.empty()) return;
  if (ownRun) st.StoreBusy = true;
  Retry();
  if (ownRun) st.StoreBusy = false;
}

void StoreWriter::Retry() {
  while (!kept_.empty()) {
    KeptReport k = std::move(kept_.front());
    kept_.pop_front();
    if (!FileKept(std::move(k))) break;
  }
  CountWaiting();
}

bool StoreWriter::FileKept(KeptReport k) {
  StoreStage stage = k.prepared ? StoreStage::kFiling : StoreStage::kPreparing;
  origin_ = k.origin;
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
      const int err = ctx_.state.IoErrorCode;
      if (err == ENOSPC || err == EDQUOT) {
        // A full disk holds every report alike: they keep their order.
        kept_.push_front(std::move(k));
      } else {
        // Something of this report's own (its folder, its data file): the
        // others are tried first next time, so it cannot hold them up.
        kept_.push_back(std::move(k));
      }
      return false;
    }
    NoteStoredAfterAll(k.record);
    if (!ctx_.state.ViewingMode && !ctx_.state.StatusHold) ShowStoreState();
    Filed(k.lines, k.record, k.popUpMark, position);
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
  plain.origin = k.origin;
  origin_ = k.origin;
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
