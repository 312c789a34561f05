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
  std::size_t already = 0;
  std::map<std::string, std::vector<TDayIndexRecord>> days;
  for (const std::string& path : UnfiledPaths()) {
    // Something else in a file's place (a link, a FIFO, a folder) is named
    // too, and left alone.
    const PathKind kind = KindOfPath(path);
    if (kind == PathKind::kMissing) continue;
    std::string text;
    if (int err = kind == PathKind::kRegular ? ReadWholeFile(path, text) : kNotRegularFile;
        err != 0) {
      st.errorLog.Note(std::string(kTag) + ": " + path + ": " + OpenErrorText(err) +
                       "; left as it is");
      damaged_.push_back(path);
      continue;
    }
    UnfiledReportsRead read = ReadUnfiledReports(text);
    if (read.state == UnfiledReportsRead::State::kDamaged) {
      // Left as it is for a person to look at: nothing of it is filed twice,
      // and nothing is added to it.
      st.errorLog.Note(std::string(kTag) + ": " + path + ": " + read.why + "; left as it is");
      damaged_.push_back(path);
      continue;
    }
    if (read.state == UnfiledReportsRead::State::kCutShort) {
      // The last report's append was broken off (a kill, a full disk): it
      // was never acknowledged, and the file goes on after the whole ones.
      if (::truncate(path.c_str(), static_cast<off_t>(read.wholeEnd)) != 0) {
        st.errorLog.Note(std::string(kTag) + ": " + path + ": " + read.why + "; left as it is");
        damaged_.push_back(path);
        continue;
      }
      st.errorLog.Note(std::string(kTag) + ": " + path + ": " + read.why +
                       "; the report cut short is dropped, the whole ones before it are filed");
    }
    unfiledOnDisk_ = true;
    for (UnfiledReport& r : read.reports) {
      r.saved = true;
      if (AlreadyFiled(r, days)) {
        ++already;
        continue;
      }
      ++found;
      kept_.push_back(std::move(r));
    }
  }
  if (!unfiledOnDisk_) return;
  std::string line = std::string(kTag) + ": " + std::to_string(found) +
                     " report(s) the last run could not store are filed first";
  if (already > 0) line += "; " + std::to_string(already) + " already in the store are left out";
  st.errorLog.Note(line);
  quiet_ = true;
  filedQuietly_ = 0;
  RetryKeptReports();
  quiet_ = false;
  if (found > 0) {
    st.errorLog.Note(std::string(kTag) + ": " + std::to_string(filedQuietly_) + " of them filed, " +
                     std::to_string(kept_.size()) + " still kept");
  }
  // Every report the files held is filed: they go.
  CountWaiting();
  ShowStoreState();
}

bool StoreWriter::AlreadyFiled(const KeptReport& k,
                               std::map<std::string, std::vector<TDayIndexRecord>>& days) {
  if (!k.prepared) return false;  // not read yet: nothing to look for
  const TDayIndexRecord& r = k.record;
  const std::string& workDir = ctx_.state.WorkDir;
  auto day = days.find(r.Date);
  if (day == days.end()) {
    std::vector<TDayIndexRecord> records;
    const std::string dayFolder = DayFolder(workDir, r.Date);
    if (!dayFolder.empty()) ReadDayIndex(dayFolder + DayIndexFileName(r.Date), records);
    day = days.emplace(r.Date, std::move(records)).first;
  }
  std::vector<std::string> expected;
  for (const TDayIndexRecord& rec : day->second) {
    if (rec.Time != r.Time || rec.Rrn != r.Rrn || rec.SeqNo != r.SeqNo ||
        rec.Exchange != r.Exchange || rec.Group != r.Group || rec.Stars != r.Stars) {
      continue;
    }
    if (expected.empty()) {
      expected = StoredLines(k.lines);
      if (expected.size() > kMaxStoredLines) expected.resize(kMaxStoredLines);
    }
    const ReportBody body = ReadStoredReport(workDir, rec, ctx_.tables.ExchangeNames);
    if (body.ok() && body.lines == expected) return true;
  }
  return false;
}

std::size_t StoreWriter::SaveKeptReports() {
  saved_ = true;
  SharedState& st = ctx_.state;
  if (!kept_.empty() && !st.StoreBusy) {
    st.StoreBusy = true;
    Retry();  // the space may have come back at the last moment
    st.StoreBusy = false;
  }
  const DateTime now = ctx_.clock.Now();
  std::size_t lost = 0;
  std::size_t saved = 0;
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (it->saved || Save(*it)) {
      ++saved;
      ++it;
      continue;
    }
    st.errorLog.Note(std::string(kTag) + ": " + KeptName(*it) +
                     " lost: it could neither be stored nor saved before the program ended");
    ++lost;
    it = kept_.erase(it);
  }
  if (kept_.empty()) {
    if (unfiledOnDisk_ && !givenUpSaved_) RemoveUnfiled();
  } else {
    std::string where;
    for (const std::string& path : UnfiledPaths()) {
      if (KindOfPath(path) != PathKind::kRegular ||
          std::find(damaged_.begin(), damaged_.end(), path) != damaged_.end()) {
        continue;
      }
      where += (where.empty() ? "" : ", ") + path;
    }
    st.errorLog.Note(std::string(kTag) + ": " + std::to_string(saved) +
                     " report(s) not stored yet were saved in " + where +
                     "; the next start files them first");
  }
  // Written now, as there may be no timer left to flush the log, and the
  // way every line goes: after what the log holds elsewhere (a full data
  // folder's lines wait in the user's folders), never before it.
  st.errorLog.EndRepeats(now);
  std::string none;
  if (!st.WorkDir.empty()) st.errorLog.Flush(st.WorkDir + kErrorLogFileName, now, none);
  return lost;
}

bool StoreWriter::Save(KeptReport& k) {
  if (k.saved) return true;
  const std::string record = EncodeUnfiledReport(k);
  const std::vector<std::string> paths = UnfiledPaths();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    if (std::find(damaged_.begin(), damaged_.end(), path) != damaged_.end()) continue;
    if (i > 0) {
      // A folder of the user's own, for nobody else to read.
      const std::string folder = path.substr(0, path.rfind('/'));
      MakeFolderPath(folder, kSecretFolderMode);
      ::chmod(folder.c_str(), kSecretFolderMode);
    }
    if (KindOfPath(path) == PathKind::kOther) continue;
    if (AppendUnfiled(path, record)) {
      k.saved = true;
      unfiledOnDisk_ = true;
      return true;
    }
  }
  return false;
}

bool StoreWriter::AppendUnfiled(const std::string& path, const std::string& record) {
  SharedState& st = ctx_.state;
  const bool own = path.rfind(st.WorkDir, 0) != 0;  // outside the data folder: the user's alone
  int err = 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                        own ? kSecretFileMode : kFileMode);
  if (fd < 0) {
    err = errno;
  } else {
    struct stat info {};
    off_t size = 0;
    if (::fstat(fd, &info) == 0) size = info.st_size;
    err = WriteAll(fd, size == 0 ? UnfiledReportsHead() + record : record);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    // A record half written would hide the ones appended after it.
    if (err != 0) {
      if (size == 0) {
        ::unlink(path.c_str());
      } else if (::ftruncate(fd, size) != 0) {
        err = errno;
      }
    }
    ::close(fd);
  }
  const auto failing = std::find(failing_.begin(), failing_.end(), path);
  if (err != 0) {
    if (failing == failing_.end()) {
      failing_.push_back(path);
      st.errorLog.Note(std::string(kTag) + ": cannot save unfiled reports in " + path + ": " +
                       OpenErrorText(err));
    }
    return false;
  }
  if (failing != failing_.end()) failing_.erase(failing);
  return true;
}

void StoreWriter::RemoveUnfiled() {
  for (const std::string& path : UnfiledPaths()) {
    if (std::find(damaged_.begin(), damaged_.end(), path) != damaged_.end()) continue;
    if (KindOfPath(path) == PathKind::kRegular) ::unlink(path.c_str());
  }
  unfiledOnDisk_ = false;
}

bool StoreWriter::Unsafe() const {
  return kept_.size() >= kMaxKeptReports ||
         std::any_of(kept_.begin(), kept_.end(), [](const KeptReport& k) { return !k.saved; });
}

StoreWriter::Outcome StoreWriter::PutReportInFile(TThreadStringList& list, std::uint8_t flags,
                                                  ReportOrigin origin, bool mayRefuse) {
  SharedState& st = ctx_.state;
  if (st.Closing || st.StoreBusy || list.Count() <= 2) return Outcome::kIgnored;
  StringList lines;
  {
    LockedList locked(list);
    lines.swap(*locked);
  }
  const Outcome outcome = Put(lines, flags, origin, mayRefuse);
  if (outcome == Outcome::kRefused) {
    LockedList locked(list);
    locked->swap(lines);
  }
  return outcome;
}

StoreWriter::Outcome StoreWriter::PutReportInFile(StringList& lines, std::uint8_t flags,
                                                  ReportOrigin origin, bool mayRefuse) {
  SharedState& st = ctx_.state;
  if (st.Closing || st.StoreBusy || lines.size() <= 2) return Outcome::kIgnored;
  const Outcome outcome = Put(lines, flags, origin, mayRefuse);
  // The receivers hand the next report over in the same list: whatever
  // happened, this one must not be filed together with it.
  if (outcome != Outcome::kRefused) lines.clear();
  return outcome;
}

StoreWriter::Outcome StoreWriter::Put(const StringList& received, std::uint8_t flags,
                                      ReportOrigin origin, bool mayRefuse) {
  SharedState& st = ctx_.state;
  st.StoreBusy = true;
  RetryKeptReports();
  origin_ = origin;
  mayRefuse_ = mayRefuse;
  Lines lines(received.begin(), received.end());
  TDayIndexRecord rec;
  rec.Flags = flags;
  StoreStage stage = StoreStage::kPreparing;
  try {
    Store(lines, rec, stage);
    CurrentIndexRecord = rec;
  } catch (...) {
    RecordCurrentException(st, kTag);
    KeepAfterFault(received, std::move(lines), rec, stage);
  }
  mayRefuse_ = false;
  st.StoreBusy = false;
  if (stage != StoreStage::kRefused && refusing_) {
    refusing_ = false;
    st.errorLog.Note(std::string(kTag) + ": reports are taken again");
  }
  switch (stage) {
    case StoreStage::kRefused:
      return Outcome::kRefused;
    case StoreStage::kKept:
      return Outcome::kKept;
    default:
      return Outcome::kFiled;
  }
}

void StoreWriter::KeepAfterFault(const StringList& received, Lines prepared,
                                 const TDayIndexRecord& rec, StoreStage stage) {
  try {
    switch (stage) {
      case StoreStage::kPreparing: {
        // Kept as received; the next try reads it from the start.
        KeptReport k;
        k.origin = origin_;
        k.lines.assign(received.begin(), received.end());
        k.record.Flags = rec.Flags;
        k.prepared = false;
        Save(k);
        Keep(std::move(k), "a fault while it was read");
        break;
      }
      case StoreStage::kFiling: {
        KeptReport k{std::move(prepared), rec, false, true, origin_};
        Save(k);
        Keep(std::move(k), "a fault while it was filed");
        break;
      }
      case StoreStage::kFiled:
      case StoreStage::kKept:
      case StoreStage::kNotFiled:
      case StoreStage::kRefused:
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

  rrn_ = LookupRrn(ctx_.state, ctx_.tables, rec.Rrn);
  rec.Group = static_cast<std::uint8_t>(rrn_.group);
  if (!pref.Nortel) rec.Exchange = FindHeaderExchange(lines.front(), ctx_.tables.ExchangeNames);

  const bool popUpMark = ctx_.lists.MnemFromList && ctx_.lists.MnemToList &&
                         ApplyMnemonics(ctx_.mnemonics, *ctx_.lists.MnemFromList,
                                        *ctx_.lists.MnemToList, rec.Rrn, rec.Exchange, lines);
  const DateTime now = ctx_.clock.Now();
  RequestRetention(now);

  DateCheckOptions options;
  options.multiLink = multi;
  options.importing = ctx_.mainPort.ImportRunning || ctx_.mainPort.ImportEndCountdown > 0;
  options.nortel = pref.Nortel;
  DateCheckResult date = CheckReportDate(lines, options, now);
  DateTimeError = date.dateTimeError;
  rec.Time = date.Time;
  rec.Date = date.Date;
  if (!options.importing && (date.farFromClock || !date.dateTimeError)) {
    // The exchange printed it at a time the PC clock is held against: a
    // day away or more, one of them is wrong, and the retention sweep takes
    // no more time than really passed.
    ctx_.sweepClock.ReportDated(date.farFromClock);
  }
  if (date.loaderFound) {
    rec.Rrn = 11;
    rrn_ = LookupRrn(ctx_.state, ctx_.tables, rec.Rrn);
    rec.Group = static_cast<std::uint8_t>(rrn_.group);
  }
  // The sounds wait until the report is taken: one given back to its sender
  // comes again.
  const bool dateBeep = date.dateTimeError && pref.WarningSound && !pref.Nortel && window;
  const auto sounds = [&] {
    if (dateBeep) Guarded(ctx_.state, "MessageBeep", [&] { window->MessageBeep(0x40); });
    SoundAndWindow(rec, popUpMark);
  };
  if (date.dateTimeError) {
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
    sounds();
  } else {
    stage = StoreStage::kFiling;
    std::int32_t position = 0;
    const StoreStatus filing = FileReport(lines, rec, position, stage);
    if (filing.ok()) {
      sounds();
      if (!ctx_.viewer.ViewingMode && !ctx_.state.StatusHold) ShowStoreState();
      Filed(lines, rec, popUpMark, position);
    } else {
      KeptReport k{lines, rec, popUpMark, true, origin_};
      if (!Save(k) && mayRefuse_) {
        // Neither the store nor a file of unfiled reports takes it: it goes
        // back to its receiver, whose sender has no acknowledgement for it.
        // It comes again: the log says so once.
        if (!refusing_)
          ctx_.state.errorLog.Note(std::string(kTag) + ": " + KeptName(k) + " not stored (" +
                                   filing.message +
                                   ") and no file of unfiled reports takes it: it is not "
                                   "acknowledged, and reception waits");
        refusing_ = true;
        SetStatus(ctx_.state, "Store error! A report can be neither stored nor saved; port held");
        stage = StoreStage::kRefused;
        return;
      }
      // The hand-on below still runs now; only the filing waits.
      Keep(std::move(k), filing.message);
      stage = StoreStage::kKept;
      sounds();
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

StoreStatus StoreWriter::FileReport(std::span<const std::string> lines, TDayIndexRecord& filed,
                                    std::int32_t& position, StoreStage& stage) {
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
  if (dayFolder.empty()) return {EINVAL, "no day folder for date \"" + rec.Date + "\""};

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
  if (!status.ok()) return status;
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
  if (err != 0) return {err, "cannot open day index " + indexPath + ": " + OpenErrorText(err)};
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
  if (!status.ok()) return status;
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
    // Filed under a day the PC clock is behind: the sweep must not age it
    // by its name, nor by less than the day the exchange printed. An import
    // files old reports under their own days.
    if (!origin_.imported()) {
      ctx_.sweepClock.Filed(rec.Date, DateErrorPrintedDay(lines), ctx_.state.errorLog);
    }
  }
  // A rewrite done before a failure (a waiting tail merged) still moved records.
  FollowReorders(reorders);
  if (err != 0) {
    dropBody();
    return {err, "cannot write day index " + indexPath + ": " + OpenErrorText(err)};
  }
  {
    // Told only now: a report whose record could not follow is not in the
    // store, and its retry must not be recorded twice.
    const ReportInHand report = InHand(lines, rec);
    for (ReportHandOn* h : ctx_.registry.HandOns()) h->IndexRecordAppended(report, dayFolder);
  }
  if (position > 0 || !reorders.empty()) ResetStepping();
  filed = rec;
  return {};
}

void StoreWriter::PrepareIndexWriter() {
  const std::string& workDir = ctx_.state.WorkDir;
  index_.SetWorkDir(workDir);
  if (workDir == recoveredDir_) return;
  // A time-order rewrite cut short by a kill is completed, and the late
  // records a kill left waiting at the end of an index are put in place,
  // before the store is written again (start-up does it first; this covers
  // any other start).
  recoveredDir_ = workDir;
  if (std::string line = quorlen::RecoverInterruptedReorder(workDir); !line.empty()) {
    ctx_.state.errorLog.Note(line);
  }
  Guarded(ctx_.state, kTag, [&] {
    DayIndexWriter::Reorders reorders;
    index_.MergeListedTails(ctx_.clock.TickMs(), reorders);
    FollowReorders(reorders);
    // A crash while a record was written leaves it cut at the end of the
    // newest day's index, which may take no further report.
    ForEachStoredDayNewestFirst(workDir, "99999999", [&](const std::string& day) {
      const std::string path = DayIndexPath(workDir, day);
      if (KindOfPath(path) != PathKind::kRegular) return false;
      index_.LookForCutRecord(path);
      return true;
    });
  });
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
    // The viewer keeps its place on the same report: the position it stands
    // on and the one of the report on the screen, which tells a step that
    // has not moved from one that has.
    ResetStepping();
    ViewerState& v = ctx_.viewer;
    if (v.ViewRecord.Date == r.Date) {
      v.ViewRecordNo = r.NewNumber(v.ViewRecordNo);
      if (r.inserted && v.ViewLastRecordNo >= 0) ++v.ViewLastRecordNo;
    }
    if (v.SavedViewRecordNo >= 0 && v.SavedViewDayDir == DayFolder(ctx_.state.WorkDir, r.Date)) {
      v.SavedViewRecordNo = r.NewNumber(v.SavedViewRecordNo);
    }
    const auto newNumber = [&r](std::int32_t n) { return r.NewNumber(n); };
    for (ReportHandOn* h : ctx_.registry.HandOns())
      h->RecordsRenumbered(r.Date, r.first, newNumber);
  }
}

void StoreWriter::Keep(KeptReport report, const std::string& failure) {
  ctx_.state.errorLog.Note(
      std::string(kTag) + ": " + KeptName(report) + " not stored (" + failure +
      "); kept to be stored later" +
      (report.saved ? "" : ", in memory only: no file of unfiled reports takes it"));
  if (kept_.size() >= kMaxKeptReports) {
    const bool saved = kept_.front().saved;
    ctx_.state.errorLog.Note(
        std::string(kTag) + ": " + KeptName(kept_.front()) +
        " given up after the store failed for too long" +
        (saved ? "; its file of unfiled reports keeps it for the next start" : ""));
    givenUpSaved_ |= saved;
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
    st.errorLog.Note(std::string(kTag) + ": reports wait to be stored");
  } else if (waiting == 0 && st.ReportsWaiting > 0) {
    st.errorLog.Note(std::string(kTag) + ": every report waiting is stored");
  }
  st.ReportsWaiting = waiting;
  if (waiting == 0 && unfiledOnDisk_ && !givenUpSaved_) RemoveUnfiled();
}

void StoreWriter::ShowStoreState() {
  if (kept_.empty()) {
    SetStatus(ctx_.state, "On Line");
  } else {
    SetStatus(ctx_.state, "Store error! " + std::to_string(kept_.size()) +
                              " report(s) waiting to be stored" + (Unsafe() ? "; port held" : ""));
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
  // Those no file holds yet: a fallback folder may have room again.
  for (KeptReport& k : kept_) {
    if (!k.saved && !Save(k)) break;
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
    if (const StoreStatus filing = FileReport(k.lines, k.record, position, stage); !filing.ok()) {
      if (filing.error == ENOSPC || filing.error == EDQUOT) {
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
    if (!ctx_.viewer.ViewingMode && !ctx_.state.StatusHold) ShowStoreState();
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
    case StoreStage::kRefused:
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
    const StoreStatus filing = FileReport(plain.lines, plain.record, position, stage);
    filed = filing.ok();
    failure = filing.message;
  } catch (...) {
    RecordCurrentException(ctx_.state, kTag);
    filed = stage == StoreStage::kFiled;
    failure = "a fault while it was filed";
  }
  if (filed) {
    ctx_.state.errorLog.Note(std::string(kTag) + ": " + KeptName(plain) +
                             " stored without its header values after a fault");
  } else {
    Save(plain);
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
  if (quiet_) {
    ++filedQuietly_;
    return;
  }
  ctx_.state.errorLog.Note(std::string(kTag) + ": " + RecordName(rec) + " stored after all");
}

}  // namespace quorlen
