// What the program creates is never writable by other users, whatever umask
// it runs under: a whole run of the program under umask 000, then every kind
// of file and folder it writes, each with its mode (secrets the user's
// alone).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "analysis/kpi_file.h"
#include "analysis/statistics_extraction.h"
#include "callout/callout_store.h"
#include "copying/zip_archive.h"
#include "core/buffered_target.h"
#include "core/error_log.h"
#include "core/folders.h"
#include "decompressor/decode_report_file.h"
#include "mainport/paste_import.h"
#include "mainport/report_import.h"
#include "platform/file_io.h"
#include "platform/file_modes.h"
#include "platform/instance_lock.h"
#include "platform/password_protector.h"
#include "platform/regular_file.h"
#include "program/program.h"
#include "program/startup.h"
#include "support/post_queue.h"
#include "support/quiet_host.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::QuietHost;
using testing::TempDir;

// The umask of the test (none by default), put back at its end.
class OpenUmask {
 public:
  // ::umask returns the mask it replaces, so saved_ holds the test's earlier umask and the
  // destructor puts it back. Copying is deleted so that the mask is restored exactly once.
  explicit OpenUmask(mode_t mask = 0) : saved_(::umask(mask)) {}
  ~OpenUmask() { ::umask(saved_); }
  OpenUmask(const OpenUmask&) = delete;
  OpenUmask& operator=(const OpenUmask&) = delete;

 private:
  mode_t saved_;
};

// lstat reports a symbolic link's own mode rather than its target's. Masking with 07777 drops the
// file-type bits and keeps the permission, setuid, setgid and sticky bits: for example, a regular
// file's 0100644 becomes 0644. A missing path gives nullopt, so any EXPECT_EQ against a mode fails
// for it.
std::optional<mode_t> ModeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mode & 07777;
}

// Every entry below root (root too) whose mode has any of bits (by
// default: group or others may write).
void WithModeBits(const std::string& root, std::vector<std::string>& found, mode_t bits = 022) {
  // The root is checked first, through ModeOf. If it is not a directory, opendir fails below and
  // only that check counts.
  if (const auto mode = ModeOf(root); mode && (*mode & bits) != 0) found.push_back(root);
  DIR* dir = ::opendir(root.c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = root + "/" + name;
    struct stat st {};
    // An entry that lstat cannot read, such as one removed while the folder is listed, is skipped
    // rather than reported.
    if (::lstat(path.c_str(), &st) != 0) continue;
    // S_ISDIR on an lstat result is false for a link to a directory, so links are never descended.
    // The recursive call checks the subfolder's own mode at its first step, so the folder is not
    // pushed here.
    if (S_ISDIR(st.st_mode)) {
      WithModeBits(path, found, bits);
    } else if (!S_ISLNK(st.st_mode) && (st.st_mode & bits) != 0) {
      found.push_back(path);
    }
  }
  ::closedir(dir);
}

// An in-memory port for the run. Open always succeeds, in holds the bytes the program will read,
// and out collects everything it writes.
struct LinePort : PortTransport {
  bool open = false;
  std::string in, out;
  bool Open(const PortOpenRequest&, std::string&) override { return open = true; }
  void Close() override { open = false; }
  bool IsOpen() const override { return open; }
  std::size_t InCount() const override { return in.size(); }
  // Takes up to max bytes from the front of in and removes them, so repeated reads see the rest in
  // order.
  std::string Read(std::size_t max) override {
    std::string r = in.substr(0, max);
    in.erase(0, r.size());
    return r;
  }
  // The free space is 8192 less what has been written so far: after 100 bytes, 8092.
  int OutFree() const override { return 8192 - static_cast<int>(out.size()); }
  bool Put(std::string_view bytes) override {
    out += bytes;
    return true;
  }
  void SetBreak(bool) override {}
  void ClearLineError() override {}
  std::string OwnAddress() const override { return "127.0.0.1"; }
  // Does not wait. It answers at once whether any input is queued.
  bool WaitForData(int) override { return !in.empty(); }
};

// One run of the program on a new data folder below base, with the
// reference files and an N7 text shipped in its folder: started, a report
// received, closed. The data folder.
std::string RunOnce(const TempDir& base) {
  // Stands in as the program's own folder, holding the reference files and N7 text that the
  // start-up brings into the data folder.
  TempDir shipped;
  for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc"}) shipped.WriteFile(f, "");
  shipped.WriteFile("n7/ssf.txt", "0 spare\r\n");
  ::chmod((shipped / "Quorlen.Rrn").c_str(), 0666);  // a copy keeps no write for others
  const std::string data = base / "Data/";           // made by the start-up
  // The date fixes the store names checked by the tests: March 2024 gives M202403, day 2 gives
  // Day02 and the 20240302 index.
  FakeClock clock{{2024, 3, 2, 14, 5, 0, 0}};
  LinePort transport;
  QuietHost host;
  ProgramContext ctx(clock);
  Program program(ctx, transport, host.posted);
  program.AttachHost(&host.host);
  StartupArgs a;
  a.args = {data};
  a.ProgramDir = shipped.path();
  // The port settings below are written into ctx.settings only after the start-up has completed.
  EXPECT_EQ(program.Startup(a), StartupOutcome::Complete);
  ctx.settings.port.ComPort1 = "COMA";
  ctx.settings.port.IPAddress = "127.0.0.1";
  ctx.settings.port.IpPort = "2323";
  MainPort& port = program.portEngine().port();
  port.OpenComPort();
  port.ComPort1WsConnect();
  // One report is queued on the transport for DataAvailable to read through the opened port.
  transport.in =
      "\x02\r\n    NORTH             2024-03-02  14:05:49\r\n  *    SEQ=1001+  00100 TEST\r\n"
      "    LINE 2\r\n    LINE 3\r\n\x03";
  port.DataAvailable();
  // With confirmation off, CloseQuery(true) is expected to return true without asking.
  ctx.settings.preferences.ConfirmClose = false;
  EXPECT_TRUE(program.CloseQuery(true));
  program.Destroy();
  return data;
}

TEST(FileModes, ARunUnderAnOpenUmaskLeavesNothingOthersMayWrite) {
  // With no umask, nothing but the modes the program chooses itself can keep others from writing.
  OpenUmask open;
  TempDir base;
  const std::string data = RunOnce(base);
  // The empty name checks the data folder itself, since data ends with a slash.
  const std::pair<std::string, mode_t> made[] = {
      {"", 0755},
      {"M202403", 0755},
      {"M202403/Day02", 0755},
      {"M202403/Day02/20240302.IDX", 0644},
      {"Errorlog.txt", 0644},
      {"Quorlenc.INI", 0644},
      {"Quorlen.Rrn", 0644},
      {"n7/ssf.txt", 0644},
  };
  for (const auto& [name, mode] : made) {
    EXPECT_EQ(ModeOf(data + name), mode) << name;
  }
  std::vector<std::string> writable;
  // Walks the whole data folder with the default bits 022, collecting anything group or others may
  // write.
  WithModeBits(base / "Data", writable);
  // The message is built only when the check fails, so front() is read only when the vector has an
  // entry.
  EXPECT_TRUE(writable.empty()) << writable.front();
}

// Under umask 077 every file and folder of the run is the user's alone: the
// settings, the tables and the N7 texts as much as the store and the log.
TEST(FileModes, ARunUnderAStrictUmaskKeepsEverythingTheUsers) {
  // 077 removes every group and other bit, so each file is expected at 0600.
  OpenUmask strict(077);
  TempDir base;
  const std::string data = RunOnce(base);
  // The reference files Quorlen.Fil and Quorlen.Exc are checked here too, so they must also come
  // out as 0600.
  const char* made[] = {"M202403/Day02/20240302.IDX",
                        "Errorlog.txt",
                        "Quorlenc.INI",
                        "Quorlen.Rrn",
                        "Quorlen.Fil",
                        "Quorlen.Exc",
                        "n7/ssf.txt"};
  for (const char* name : made) {
    EXPECT_EQ(ModeOf(data + name), 0600u) << name;
  }
  std::vector<std::string> open;
  // Here bits 077 report any group or other bit at all, not only write.
  WithModeBits(base / "Data", open, 077);
  EXPECT_TRUE(open.empty()) << open.front();
}

TEST(FileModes, EveryKindOfFileHasItsModeUnderAnOpenUmask) {
  // Shared with the call-out case, which captures it by reference. The date gives the 20240302
  // day-file names.
  FakeClock clock{{2024, 3, 2, 14, 5, 0, 0}};
  struct Case {
    const char* kind;
    std::function<void(const TempDir& d)> make;
    std::vector<std::pair<std::string, mode_t>> modes;
  } cases[] = {
      {"copy target",
       [](const TempDir& d) {
         BufferedTarget t;
         // An ASSERT inside a case's lambda returns only from that lambda, so the loop still goes
         // on to check the case's modes.
         ASSERT_EQ(t.Create(d / "copy.txt"), 0);
         t.Put("report\r\n");
         EXPECT_EQ(t.FlushAndClose(), 0);
       },
       {{"copy.txt", 0644}}},
      {"print-to-file target",
       [](const TempDir& d) {
         BufferedTarget t;
         ASSERT_EQ(t.OpenAppend(d / "print.txt"), 0);
         t.Put("report\r\n");
         EXPECT_EQ(t.FlushAndClose(), 0);
       },
       {{"print.txt", 0644}}},
      {"error log",
       [](const TempDir& d) { ASSERT_EQ(ErrorLog::AppendText(d / "Errorlog.txt", "x\r\n"), 0); },
       {{"Errorlog.txt", 0644}}},
      {"settings or reference file rewritten",
       [](const TempDir& d) { ASSERT_EQ(WriteFileAtomic(d / "Quorlenc.INI", "[Port]\r\n"), 0); },
       {{"Quorlenc.INI", 0644}}},
      {"text appended",
       [](const TempDir& d) { ASSERT_EQ(AppendToFile(d / "QLUnfiled.TXT", "x"), 0); },
       {{"QLUnfiled.TXT", 0644}}},
      {"store folders and files",
       [](const TempDir& d) {
         ASSERT_TRUE(CreateQuorlenPath(d / "M202403/Day02").ok);
         int err = 0;
         // The index file is created through OpenRegularFile with O_CREAT. err receives the error
         // when fd is negative.
         const int fd = OpenRegularFile(d / "M202403/Day02/20240302.IDX", O_RDWR | O_CREAT, err);
         ASSERT_GE(fd, 0) << err;
         ::close(fd);
       },
       {{"M202403", 0755}, {"M202403/Day02", 0755}, {"M202403/Day02/20240302.IDX", 0644}}},
      {"statistics day file",
       [](const TempDir& d) {
         SharedState state;
         state.WorkDir = d.path();
         StatisticsOutput out;
         out.folder = "M202403/Day02/";
         out.fileName = "20240302.H05";
         out.lines = {"14 100 200"};
         std::string last;
         ASSERT_EQ(AppendStatistics(state, out, last), 0);
       },
       {{"M202403/Day02", 0755}, {"M202403/Day02/20240302.H05", 0644}}},
      {"KPI file",
       [](const TempDir& d) { ASSERT_EQ(WriteKpiRecord(d.path(), "NORTH", "20240302", ""), 0); },
       {{"BHI", 0755}, {"BHI/Kpi_20240302.TXT", 0644}}},
      {"call-out day files",
       [&clock](const TempDir& d) {
         // The store is expected to create the CallOut folder and both day files, named from the
         // clock's date.
         CallOutStore store(d.path(), clock);
         store.PutCallOutReport({"ALARM LINE"}, "", false);
       },
       {{"CallOut", 0755}, {"CallOut/20240302.IDX", 0644}, {"CallOut/20240302.Alm", 0644}}},
      {"flat-file archive",
       [](const TempDir& d) {
         d.WriteFile("flat.txt", "report\r\n");
         ASSERT_EQ(ZipOneFile(d / "flat.txt", d / "flat.zip", {}), 0);
       },
       {{"flat.zip", 0644}}},
      {"decompressed copy",
       [](const TempDir& d) {
         d.WriteFile("in.txt", "plain text\r\n");
         ReportFileDecoder decoder;
         EXPECT_TRUE(decoder.DecodeReportFile(d / "in.txt", d / "out.txt", false).ok());
       },
       {{"out.txt", 0644}}},
      {"pasted import file",
       [](const TempDir& d) { ASSERT_EQ(WritePasteImport(d / "rep.lll", "LINE\r\n"), 0); },
       {{"rep.lll", 0644}}},
      {"import file made from one others may write",
       [](const TempDir& d) {
         d.WriteFile("chosen.txt", "LINE\r\n");
         ::chmod((d / "chosen.txt").c_str(), 0666);
         // The source is 0666, so the expected 0644 shows that the made file does not take the
         // mode of the file it was made from.
         Rep_lllReformat reformat;
         ASSERT_TRUE(reformat.Begin(d / "chosen.txt", d / "rep.lll", {}));
         // Steps until Step returns true. A Step that never returns true would hang the test.
         while (!reformat.Step()) {
         }
       },
       {{"rep.lll", 0644}}},
      {"support files copied from the program's folder",
       [](const TempDir& d) {
         d.WriteFile("prog/Quorlen.Rrn", "");
         d.WriteFile("prog/Vemra", "");
         ::chmod((d / "prog/Quorlen.Rrn").c_str(), 0666);
         ::chmod((d / "prog/Vemra").c_str(), 0777);
         ::mkdir((d / "work").c_str(), 0700);
         // Vemra at 0777 is expected as 0755, keeping its execute bits while losing the write
         // bits, and Quorlen.Rrn at 0666 as 0644. An n7 folder is expected to appear too.
         BringSupportFiles(d / "prog/", d / "work/");
       },
       {{"work/Quorlen.Rrn", 0644}, {"work/Vemra", 0755}, {"work/n7", 0755}}},
      {"file a library made",
       [](const TempDir& d) {
         d.WriteFile("lib.pdf", "%PDF");
         ::chmod((d / "lib.pdf").c_str(), 0666);
         // The file was written at 0666 by other code and is expected to be narrowed to 0644.
         ASSERT_EQ(NarrowCreatedMode(d / "lib.pdf"), 0);
       },
       {{"lib.pdf", 0644}}},
      {"folders made for saved reports",
       [](const TempDir& d) {
         // kSecretFolderMode is expected only on the last folder. Its parent comes out as 0755.
         ASSERT_EQ(MakeFolderPath(d / "state/quorlen", kSecretFolderMode), 0);
       },
       {{"state", 0755}, {"state/quorlen", 0700}}},
      {"password key",
       [](const TempDir& d) {
         PasswordProtector box(d / "config/quorlen/password.key");
         ASSERT_TRUE(box.Protect("secret"));
       },
       {{"config/quorlen", 0700}, {"config/quorlen/password.key", 0600}}},
      {"marker of the running copy",
       [](const TempDir& d) {
         InstanceLock lock;
         ASSERT_EQ(lock.Acquire(d / ".Quorlen.lock"), InstanceLock::Result::Acquired);
       },
       {{".Quorlen.lock", 0600}}},
  };
  // The umask is opened only here: building the cases makes no files, and each make runs in the
  // loop below.
  OpenUmask open;
  for (const Case& c : cases) {
    // Labels any failure with the case's kind.
    SCOPED_TRACE(c.kind);
    // A fresh folder for each case keeps cases that share names, such as rep.lll, apart.
    TempDir d;
    c.make(d);
    for (const auto& [name, mode] : c.modes) {
      EXPECT_EQ(ModeOf(d / name), mode) << name;
    }
  }
}

// A stricter umask still takes away what it takes away.
TEST(FileModes, AStricterUmaskNarrowsTheModes) {
  TempDir d;
  const mode_t saved = ::umask(077);
  ASSERT_EQ(ErrorLog::AppendText(d / "Errorlog.txt", "x\r\n"), 0);
  ASSERT_EQ(MakeFolder(d / "FlatFiles"), 0);
  d.WriteFile("lib.zip", "PK");
  ::chmod((d / "lib.zip").c_str(), 0666);
  ASSERT_EQ(NarrowCreatedMode(d / "lib.zip"), 0);
  // The calls above are expected to leave the process umask at 077 rather than resetting it.
  EXPECT_EQ(CurrentUmask(), 077u);
  ::umask(saved);
  EXPECT_EQ(ModeOf(d / "Errorlog.txt"), 0600u);
  EXPECT_EQ(ModeOf(d / "FlatFiles"), 0700u);
  EXPECT_EQ(ModeOf(d / "lib.zip"), 0600u);
}

TEST(FileModes, TheProgramsUmaskNeverLetsOthersWrite) {
  struct Case {
    mode_t found, after;
  } cases[] = {{000, 022}, {002, 022}, {022, 022}, {027, 027}, {077, 077}, {070, 072}};
  const mode_t saved = ::umask(022);
  for (const Case& c : cases) {
    ::umask(c.found);
    // ForbidSharedWrites is expected to return the mask it found, before adding 022.
    EXPECT_EQ(ForbidSharedWrites(), c.found);
    EXPECT_EQ(CurrentUmask(), c.after) << std::oct << c.found;
  }
  ::umask(saved);
}

}  // namespace
}  // namespace quorlen
