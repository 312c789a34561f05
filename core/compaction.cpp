#include "core/compaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/reference_tables.h"
#include "core/service_registry.h"
#include "core/settings.h"
#include "core/shared_state.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

constexpr std::string_view kNewSuffix = ".new";

std::int64_t MtimeNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives the file its full size in real disk blocks, so a full disk shows here
// and not halfway through the copy. A file system without the call gets its
// blocks written instead.
int Reserve(int fd, std::int64_t size) {
  if (::fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0) return 0;
  if (errno != EOPNOTSUPP) return errno;
  return ::posix_fallocate(fd, 0, static_cast<off_t>(size));
}

// Makes a rename survive a crash: the folder's entry is written out too.
void SyncFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The folders a run of Day goes through: the day folder, the sub-folders
// 00..64, then those named after exchanges.
std::vector<std::string> DayFolders(const std::string& WorkDir,
                                    std::span<const std::string> ExchangeNames,
                                    const std::string& day) {
  std::vector<std::string> folders;
  const std::string dayFolder = DayFolder(WorkDir, day);
  if (dayFolder.empty() || !IsRealFolder(dayFolder)) return folders;
  folders.push_back(dayFolder);
  for (int n = 0; n < kExchangeCount; ++n) {
    folders.push_back(dayFolder + IntToStrPad(static_cast<std::uint16_t>(n), 2, true) + "/");
  }
  for (int n = 0; n < kExchangeCount; ++n) {
    const auto e = static_cast<std::uint8_t>(n);
    // Only names that are one safe folder name; the others have their
    // reports in the two-digit folder, and an exchange without a name in
    // the day folder itself (listed above).
    const std::string sub =
        StorageSubDir(e, IndexFlags::kExchangeDir | IndexFlags::kExchangeName, ExchangeNames);
    if (!sub.empty() && sub != IntToStrPad(e, 2, true) + "/") folders.push_back(dayFolder + sub);
  }
  return folders;
}

}  // namespace

int RemoveCompactionLeftovers(const std::string& WorkDir,
                              std::span<const std::string> ExchangeNames) {
  const std::string logPath = FindFileNoCase(WorkDir, kDefragLogFileName);
  std::string log;
  if (ReadWholeFile(logPath, log) != 0) return 0;
  // The last run's start line; a run that ended wrote its end line after it.
  constexpr std::string_view kStart = " Defragmenting Files from ";
  std::string_view last;
  std::size_t pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    std::string_view line(log.data() + pos, end - pos);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.find(kStart) != std::string_view::npos) last = line;
    pos = end + 1;
  }
  if (last.empty() || EndsWith(last, " Ended")) return 0;
  const std::string day(last.substr(last.find(kStart) + kStart.size()));
  int removed = 0;
  for (const std::string& folder : DayFolders(WorkDir, ExchangeNames, day)) {
    if (!IsRealFolder(folder)) continue;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), stop; !ec && it != stop;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!EndsWith(name, kNewSuffix)) continue;
      struct stat st {};
      if (::lstat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (::unlink((folder + name).c_str()) != 0) continue;
      ++removed;
      AppendToFile(logPath, folder + name + " left by an unfinished run, removed\r\n");
    }
  }
  return removed;
}

// --- DefragRun ----------------------------------------------------------------

DefragRun::DefragRun(const Clock& clock, SharedState& shared, const ReferenceTables& tables,
                     const ServiceRegistry& registry, std::string Day, DefragView* view)
    : clock_(clock),
      shared_(shared),
      tables_(tables),
      registry_(registry),
      day_(std::move(Day)),
      view_(view) {}

DefragRun::~DefragRun() {
  CloseFiles();
  // A copy not swapped in is of no use to anybody.
  if (!file_.empty()) ::unlink((file_ + std::string(kNewSuffix)).c_str());
}

bool DefragRun::Step() {
  if (state_ == State::kEnded) return true;
  if (clock_.TickMs() < resumeAt_) return false;
  Guarded(shared_, "DefragRun", [&] {
    switch (state_) {
      case State::kStart:
        Start();
        break;
      case State::kNextFile:
        NextFile();
        break;
      case State::kCopying:
        CopyBlock();
        break;
      case State::kEnd:
        End();
        break;
      case State::kEnded:
        break;
    }
  });
  return state_ == State::kEnded;
}

std::string DefragRun::Stamp() const {
  const DateTime t = clock_.Now();
  return LongToStrPad(t.year, 4, true) + " " + LongToStrPad(t.month, 2, true) + " " +
         LongToStrPad(t.day, 2, true) + " " + LongToStrPad(t.hour, 2, true) + ":" +
         LongToStrPad(t.minute, 2, true);
}

void DefragRun::Log(const std::string& line) {
  AppendToFile(logPath_, line + "\r\n");  // the window's list still shows it
  List(line);
}

void DefragRun::List(const std::string& line) {
  if (view_ != nullptr) view_->AddAction(line);
}

void DefragRun::WaitMs(std::int64_t ms) {
  resumeAt_ = clock_.TickMs() + ms;
}

void DefragRun::CloseFiles() {
  if (src_ >= 0) ::close(src_);
  if (dst_ >= 0) ::close(dst_);
  src_ = -1;
  dst_ = -1;
}

void DefragRun::Start() {
  if (view_ != nullptr) view_->ClearLists();
  buffer_.assign(kDefragBlockSize, '\0');

  logPath_ = FindFileNoCase(shared_.WorkDir, kDefragLogFileName);
  struct stat st {};
  if (::stat(logPath_.c_str(), &st) == 0 && st.st_size > kDefragLogLimit) {
    WriteFileAtomic(logPath_, "");
  }
  Log(Stamp() + " Defragmenting Files from " + day_);

  for (const std::string& folder : DayFolders(shared_.WorkDir, tables_.ExchangeNames, day_))
    CollectFolder(folder);
  state_ = State::kNextFile;
  WaitMs(kDefragFilePauseMs);
}

void DefragRun::CollectFolder(const std::string& folder) {
  if (!IsRealFolder(folder)) return;
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;  // hidden
    if (EndsWith(name, kNewSuffix)) continue;
    struct stat st {};
    if (::lstat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    files_.push_back({folder + name, 0});
    if (view_ != nullptr) view_->AddFile(folder + name);
  }
}

void DefragRun::NextFile() {
  if (shared_.Closing || files_.empty()) {
    state_ = State::kEnd;
    return;
  }
  const Pending next = files_.front();
  files_.pop_front();
  file_ = next.path;
  tries_ = next.tries + 1;
  errors_ = 0;
  offset_ = 0;
  const std::string newName = file_ + std::string(kNewSuffix);

  // Measure.
  struct stat st {};
  // Never through a link: the file may have been replaced since it was listed.
  src_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  int openErr = src_ < 0 || ::fstat(src_, &st) != 0 ? errno : 0;
  if (openErr == 0 && !S_ISREG(st.st_mode)) openErr = EINVAL;
  if (openErr != 0) {
    // Gone since it was listed (or unreadable, or no longer a plain file):
    // nothing to compact.
    CloseFiles();
    Log(" IoErrors detected(1)");
    file_.clear();
    WaitMs(kDefragFilePauseMs);
    return;
  }
  size_ = st.st_size;
  mtimeNs_ = MtimeNs(st);
  inode_ = st.st_ino;

  // Reserve the copy at its full size before any data is written. Whatever
  // stands under the copy's name (a copy left by a crash, or a link that would
  // lead the copy out of the store and then take the file's place) goes first.
  ::unlink(newName.c_str());
  dst_ = ::open(newName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                st.st_mode & 07777);
  int err = dst_ < 0 ? errno : 0;
  if (err == 0 && size_ > 0) err = Reserve(dst_, size_);
  if (err != 0) {
    Log(newName + " Create failed, maybe no space?");
    CloseFiles();
    ::unlink(newName.c_str());
    file_.clear();
    WaitMs(kDefragFilePauseMs);
    return;
  }
  state_ = State::kCopying;
  WaitMs(kDefragBlockPauseMs);
}

void DefragRun::CopyBlock() {
  if (offset_ < size_) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size()), size_ - offset_));
    ssize_t got = 0;
    do {
      got = ::pread(src_, buffer_.data(), want, static_cast<off_t>(offset_));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      // A read error, or the file became shorter than measured: either way
      // the copy is not the file, and the file stays as it is.
      ++errors_;
    } else if (int err = PwriteAll(dst_, buffer_.data(), static_cast<std::size_t>(got),
                                   static_cast<off_t>(offset_));
               err != 0) {
      ++errors_;
    } else {
      offset_ += got;
    }
  }
  if (errors_ == 0 && offset_ < size_) {
    WaitMs(kDefragBlockPauseMs);
    return;
  }
  FinishFile();
}

void DefragRun::FinishFile() {
  const std::string newName = file_ + std::string(kNewSuffix);
  const std::string name = BaseName(file_);
  if (errors_ == 0 && ::fsync(dst_) != 0) {
    ++errors_;
  }
  CloseFiles();
  if (errors_ > 0) Log(" IoErrors detected(1)");
  List(newName + " Created and copied");

  bool keep = errors_ == 0;
  if (keep) {
    // A report filed meanwhile makes the copy stale: copy the file again later.
    struct stat st {};
    const bool same = ::stat(file_.c_str(), &st) == 0 && st.st_size == size_ &&
                      MtimeNs(st) == mtimeNs_ && st.st_ino == inode_;
    if (!same) {
      keep = false;
      if (tries_ < kDefragTries) {
        files_.push_back({file_, tries_});
        List(file_ + " changed while copied, tried again later");
      } else {
        Log(newName + " changed while copied, left as it is");
      }
    }
  }
  if (keep) {
    // The copy takes the old file's name in one step: there is no moment
    // without a file of that name.
    if (::rename(newName.c_str(), file_.c_str()) != 0) {
      Log(" IoErrors detected(2) during : ");
      Log("  " + newName + " renamed to " + name);
      keep = false;
    } else {
      SyncFolder(file_);
      List(newName + " renamed to " + name);
    }
  }
  if (!keep) ::unlink(newName.c_str());
  file_.clear();
  offset_ = 0;
  state_ = State::kNextFile;
  WaitMs(kDefragFilePauseMs);
}

void DefragRun::End() {
  Log(Stamp() + " Defragmenting Files from " + day_ + " Ended");
  if (view_ != nullptr) view_->HideWindow();
  buffer_.clear();
  buffer_.shrink_to_fit();
  registry_.CompactionEnded();
  state_ = State::kEnded;
}

// --- DefragSchedule ------------------------------------------------------------

std::string RepairDeFragTime(std::string_view DeFragTime) {
  if (DeFragTime.size() < 2) return kDefaultDeFragTime;
  const std::string_view hour = DeFragTime.substr(0, 2);
  if (hour == "00" || hour > "23") return kDefaultDeFragTime;
  return std::string(DeFragTime);
}

bool DefragSchedule::Timer5MinutesTimer(bool FlatFileExportBusy) {
  if (state_.Closing) return false;
  bool started = false;
  Guarded(state_, "Timer5MinutesTimer", [&] {
    std::string& DeFragTime = settings_.preferences.DeFragTime;
    DeFragTime = RepairDeFragTime(DeFragTime);
    const std::string now = NowTimeStr(clock_);
    if (settings_.preferences.DeFragOn && now.substr(0, 4) >= DeFragTime && !FlatFileExportBusy &&
        !DefragRunning && !DefragDone) {
      DefragRunning = true;
      StartRun();
      started = true;
    }
    if (now.substr(0, 2) == "00") {
      DefragDone = false;
      // A run still going on past midnight ends as usual; today's run is
      // due all the same.
      if (run_ != nullptr) {
        dueAgain_ = true;
      } else {
        DefragRunning = false;
      }
    }
  });
  return started;
}

bool DefragSchedule::Defrag1Click() {
  if (DefragRunning && !DefragDone) return false;
  if (run_ != nullptr) return false;
  DefragDone = false;
  DefragRunning = true;
  StartRun();
  return true;
}

void DefragSchedule::SetView(DefragView* v) {
  view_ = v;
  if (run_ != nullptr) run_->SetView(v);
}

void DefragSchedule::StartRun() {
  DefragDay = DateStr(AddDays(clock_.Now(), -1));
  dueAgain_ = false;
  run_ = std::make_unique<DefragRun>(clock_, state_, tables_, registry_, DefragDay, view_);
}

bool DefragSchedule::Step() {
  if (run_ == nullptr) return false;
  if (!run_->Step()) return true;
  run_.reset();
  DefragDone = !dueAgain_;
  DefragRunning = false;
  dueAgain_ = false;
  return false;
}

}  // namespace quorlen
