// The program's start-up and close without a window: a recording host, a
// fake main port and the fake clock.
#include "program/program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include "core/report_body.h"
#include "links/link_manager.h"
#include "mainwindow/preferences_model.h"
#include "mainwindow/report_import.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "printing/print_fixture.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

// Everything the host and the subsystems are asked, in one trace.
struct Trace {
  std::vector<std::string> calls;
  void operator()(const std::string& s) { calls.push_back(s); }
};

struct FakeTransport : PortTransport {
  Trace& trace;
  std::function<void()> onClose;
  bool open = false;
  std::string in, out;
  explicit FakeTransport(Trace& t) : trace(t) {}
  bool Open(const PortOpenRequest&, std::string&) override {
    trace("port open");
    open = true;
    return true;
  }
  void Close() override {
    if (!open) return;
    trace("port close");
    if (onClose) onClose();
    open = false;
  }
  bool IsOpen() const override { return open; }
  std::size_t InCount() const override { return in.size(); }
  std::string Read(std::size_t max) override {
    std::string r = in.substr(0, max);
    in.erase(0, r.size());
    return r;
  }
  int OutFree() const override { return 8192 - static_cast<int>(out.size()); }
  bool Put(std::string_view bytes) override {
    out += bytes;
    return true;
  }
  void SetBreak(bool) override {}
  void ClearLineError() override {}
  std::string OwnAddress() const override { return "127.0.0.1"; }
  bool WaitForData(int) override { return !in.empty(); }
};

class FakeHost : public ShellWindow,
                 public HostView,
                 public HostMenu,
                 public HostQuestions,
                 public HostMessages,
                 public HostRuntime,
                 public MainPortHost {
 public:
  explicit FakeHost(Trace& t) : trace(t) {}
  Trace& trace;
  ProgramHost host{*this, *this, *this, *this, *this, *this, *this};
  Claim claim = Claim::First;
  bool answer = true;
  std::vector<std::string> terminal;

  // ShellWindow.
  void Status(const std::string& text) override { trace("status " + text); }
  void WriteLine(const std::string& text) override {
    terminal.push_back(text);
    trace("terminal");
  }
  void MessageBeep(std::uint32_t) override {}
  void BeginDiskFullStop() override { trace("disk full stop"); }
  ScreenRect WindowRect() override { return {0, 0, 640, 480}; }
  void ShowLaidOut() override { trace("laid out"); }
  void FocusTerminal() override {}
  void UpdateTerminal() override {}
  void ReturnToLiveView() override { trace("live view"); }
  void SetPortMenuCaption(const std::string&) override {}
  // HostView.
  void SetTitle(const std::string& caption) override { trace("title " + caption); }
  void SetApplicationTitle(const std::string& title) override { trace("app title " + title); }
  ScreenSize Screen() override { return {1280, 1024}; }
  void HideHelpAndViewer() override { trace("hide help and viewer"); }
  void ApplyFonts(const FontSpec&, const FontSpec&) override { trace("fonts"); }
  void ApplyTerminalColours() override { trace("terminal colours"); }
  void ClearStatusLine2() override { trace("clear status line 2"); }
  void StartHidden() override { trace("start hidden"); }
  void ShowTerminal() override { trace("show terminal"); }
  void StoreLayout() override { trace("store layout"); }
  // HostMenu.
  void SetItemVisible(const std::string& item, bool v) override {
    trace((v ? "show " : "hide ") + item);
  }
  void SetItemEnabled(const std::string& item, bool e) override {
    trace((e ? "enable " : "disable ") + item);
  }
  void RefreshMenu() override { trace("refresh menu"); }
  void SetStatisticsItems(const std::vector<StatisticsItem>& items) override {
    trace("statistics items " + std::to_string(items.size()));
  }
  // HostQuestions, HostMessages.
  bool ConfirmClose() override {
    trace("question");
    return answer;
  }
  void ErrorBox(const std::string& text) override { trace("error box " + text); }
  // HostRuntime.
  void SetIdleRunning(bool on) override { trace(on ? "idle on" : "idle off"); }
  void StartTimers() override { trace("timers on"); }
  void StopTimers() override { trace("timers off"); }
  void SetSecondTimerRunning(bool on) override { trace(on ? "1s on" : "1s off"); }
  Claim ClaimInstance(const std::string&, bool) override {
    trace("claim");
    return claim;
  }
  std::string ClaimError() override { return "no marker"; }
  bool RaiseRunningCopy() override {
    trace("raise running copy");
    return true;
  }
  void ReleaseInstance() override { trace("release instance"); }
  std::string ListenForMessages(const std::string& title) override {
    trace("listen " + title);
    return {};
  }
  void StopMessages() override { trace("stop messages"); }
  // MainPortHost.
  void SetStatusLine(int n, const std::string& text) override { statusLines.emplace_back(n, text); }
  std::vector<std::pair<int, std::string>> statusLines;
  void Status() override {}
  void ShowReceived(std::string_view) override {}
  void WriteTerminal(std::string_view) override {}
  void SetTerminalActive(bool) override {}
  std::optional<std::string> ChoosePort(const std::vector<std::string>&) override {
    return std::nullopt;
  }
  void WritePortSettings() override {}
};

// A later subsystem: every hook of the program's life goes into the trace.
class TracingSubsystem : public Subsystem {
 public:
  explicit TracingSubsystem(Trace& t) : trace(t) {}
  Trace& trace;
  void CreateFirstWindows() override { trace("~first windows"); }
  void ProgramFolderPreferencesRead() override { trace("~program folder preferences"); }
  void CreateWindows() override { trace("~windows"); }
  void ResetForStartup() override { trace("~start values"); }
  void LoadFiles() override { trace("~files"); }
  void StartupEnding() override { trace("~startup ending"); }
  void StoreLayout() override { trace("~store layout"); }
  void Closing() override { trace("~closing"); }
  void BeforePortClose() override { trace("~before port close"); }
  void CloseTargets() override { trace("~close targets"); }
  void FreeWindows() override { trace("~free windows"); }
};

std::string Framed(const std::vector<std::string>& lines) {
  std::string out = "\x02\r\n";
  for (const std::string& l : lines) out += l + "\r\n";
  return out + "\x03";
}

const std::vector<std::string> kReport = {"    NORTH             2024-03-02  14:05:49",
                                          "  *    SEQ=1001+  00100 TEST", "    LINE 2",
                                          "    LINE 3"};

// An environment variable set for the life of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() : transport(trace), host(trace), program(clock, transport), subsystem(trace) {
    program.registry().AddSubsystem(subsystem);
    program.AttachHost(&host.host);
    for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc"}) {
      shipped.WriteFile(f, std::string("shipped ") + f + "\r\n");
    }
  }
  ~ProgramTest() override { program.Destroy(); }

  StartupArgs Args() {
    StartupArgs a;
    a.args = {data.path()};
    a.ProgramDir = shipped.path();
    a.HomeDir = a.CurrentDir = data.path();
    return a;
  }

  testing::TempDir shipped;  // the program's folder
  testing::TempDir data;
  // A private runtime folder of the test's own, whatever the environment.
  testing::TempDir runtime;
  ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path()};
  FakeClock clock{{2024, 3, 2, 14, 5, 0, 0}};
  Trace trace;
  FakeTransport transport;
  FakeHost host;
  Program program;
  TracingSubsystem subsystem;
};

TEST_F(ProgramTest, StartUpRunsItsStepsInOrder) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  const std::vector<std::string> expected = {
      "1s off",
      "title Quorlen  ",
      "~first windows",
      "~program folder preferences",
      "idle on",
      "hide help and viewer",
      "app title Quorlen",
      "claim",
      "~windows",
      "hide CallOut11",
      "hide ResetCallout1",
      "hide Server11",
      "hide FlatFile2",
      "clear status line 2",
      "refresh menu",
      "timers on",
      "~start values",
      "fonts",
      "status On Line",
      "hide Print1",
      "disable Print1",
      "hide PrintJob1",
      "disable PrintJob1",
      "disable Printer1",
      "statistics items 0",
      "~files",
      "terminal colours",
      "terminal",
      "show terminal",
      "show PopUp1",
      "hide Behavior1",
      "~startup ending",
      "title Quorlen",
      "app title Quorlen",
      "listen Quorlen Quorlen",
      "1s on",
      "refresh menu",
  };
  EXPECT_EQ(trace.calls, expected);
  EXPECT_EQ(data.ReadFile("Errorlog.txt"), "2024 03 02 14:05 : Quorlen Program Opened\r\n");
  // The reference files were read and written back at once.
  EXPECT_EQ(data.ReadFile("Quorlen.Exc").substr(0, 22), "EXCH00=All Exchanges\r\n");
  const MainWindowState& mw = program.state();
  EXPECT_TRUE(mw.StartupComplete && mw.Timer1SecOn && mw.StartupInitPrinter);
  EXPECT_EQ(mw.SizeToFontTimer, 3);
  EXPECT_EQ(mw.OpenPortFirstTime, 4);
  EXPECT_FALSE(mw.ComFeedBusy || mw.ImportFeedBusy);
}

TEST_F(ProgramTest, CloseStopsReceptionThenFilesWhatWasAcknowledgedThenSaves) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = program.context();
  ctx.settings.preferences.ConfirmClose = true;
  ctx.settings.port.ComPort1 = "COMA";
  ctx.settings.port.IPAddress = "127.0.0.1";
  ctx.settings.port.IpPort = "2323";
  MainPort& port = program.portEngine().port();
  port.OpenComPort();
  port.ComPort1WsConnect();
  transport.in = Framed(kReport);
  port.DataAvailable();
  ASSERT_NE(transport.out.find('\x06'), std::string::npos);  // acknowledged to the exchange
  const std::string index = data.path() + "M202403/Day02/20240302.IDX";
  ASSERT_FALSE(FileExists(index));  // waits for the next feed tick
  bool storedBeforePortClosed = true;
  transport.onClose = [&] { storedBeforePortClosed = FileExists(index); };
  program.state().LayoutReady = true;
  trace.calls.clear();

  ASSERT_TRUE(program.CloseQuery(true));
  EXPECT_FALSE(storedBeforePortClosed);
  EXPECT_TRUE(FileExists(index));  // filed before the program closed
  EXPECT_EQ(trace.calls, (std::vector<std::string>{"question", "port close", "~store layout",
                                                   "store layout", "~closing"}));
  EXPECT_TRUE(ctx.state.Closing);
  const std::string log = data.ReadFile("Errorlog.txt");
  EXPECT_EQ(log.substr(log.size() - 43), "2024 03 02 14:05 : Quorlen Program closed\r\n");

  trace.calls.clear();
  program.Destroy();
  EXPECT_EQ(trace.calls, (std::vector<std::string>{"idle off", "timers off", "~before port close",
                                                   "~close targets", "~free windows",
                                                   "stop messages", "release instance"}));
  EXPECT_FALSE(ctx.state.SharedListsCreated);
}

TEST_F(ProgramTest, AMultiLinkImportIsFiledThroughLinkThirtyThree) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = program.context();
  ctx.settings.preferences.UseMulti = true;
  ASSERT_TRUE(ctx.registry.SwitchService("UseMulti", true));
  ASSERT_NE(program.links().manager(), nullptr);
  ReportImport& import = program.portEngine().import();
  for (const char c : Framed(kReport)) import.CommunicateFile(c);
  // The import handed it on; the links' pump files it.
  EXPECT_EQ(ctx.lists.ImportLines->Count(), 0);
  EXPECT_EQ(program.links().PendingImportReports(), 1);
  EXPECT_TRUE(testing::ReadDay(data.path(), "20240302").empty());
  for (int i = 0; i < 5; ++i) {
    clock.AdvanceMs(100);
    for (const PeriodicWork* w : ctx.registry.InOrder(Period::Tick100ms, {})) w->run();
  }
  EXPECT_EQ(program.links().PendingImportReports(), 0);
  const std::vector<TDayIndexRecord> index = testing::ReadDay(data.path(), "20240302");
  ASSERT_EQ(index.size(), 1u);
  const ReportBody body = ReadStoredReport(data.path(), index[0], ctx.tables.ExchangeNames);
  ASSERT_TRUE(body.ok()) << body.message;
  // A link report ends with the item that carried its ETX: what came before
  // the ETX on its line (nothing here) is the last stored line.
  std::vector<std::string> expected = kReport;
  expected.emplace_back();
  EXPECT_EQ(body.lines, expected);
}

TEST_F(ProgramTest, ACloseAnsweredNoOrFromTheViewerChangesNothing) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = program.context();
  ctx.settings.preferences.ConfirmClose = true;
  host.answer = false;
  trace.calls.clear();
  EXPECT_FALSE(program.CloseQuery(true));
  ctx.state.ViewingMode = true;
  EXPECT_FALSE(program.CloseQuery(true));
  EXPECT_EQ(trace.calls, (std::vector<std::string>{"question", "live view"}));
  EXPECT_FALSE(ctx.state.Closing);
  // Without the question (a signal) it closes.
  ctx.state.ViewingMode = false;
  EXPECT_TRUE(program.CloseQuery(false));
  EXPECT_TRUE(ctx.state.Closing);
}

// The reference files as a start-up that stopped early leaves them: the close
// writes neither, whatever the stop was.
TEST_F(ProgramTest, ACloseAfterAnEarlyStopWritesNoReferenceFile) {
  struct Case {
    const char* name;
    const char* missing;  // nullptr: all three files are there
    DateTime now;
    HostRuntime::Claim claim;
    StartupOutcome outcome;
  } cases[] = {
      {"wrong clock",
       nullptr,
       {1999, 1, 16, 12, 0, 0, 0},
       HostRuntime::Claim::First,
       StartupOutcome::ClockWrong},
      {"RRN file missing",
       "Quorlen.Rrn",
       {2024, 3, 2, 14, 5, 0, 0},
       HostRuntime::Claim::First,
       StartupOutcome::ReferenceMissing},
      {"filter file missing",
       "Quorlen.Fil",
       {2024, 3, 2, 14, 5, 0, 0},
       HostRuntime::Claim::First,
       StartupOutcome::ReferenceMissing},
      {"exchange file missing",
       "Quorlen.Exc",
       {2024, 3, 2, 14, 5, 0, 0},
       HostRuntime::Claim::First,
       StartupOutcome::ReferenceMissing},
      {"second copy",
       nullptr,
       {2024, 3, 2, 14, 5, 0, 0},
       HostRuntime::Claim::SecondCopy,
       StartupOutcome::SecondCopy},
  };
  const std::string exc = "EXCH01=NORTH\r\nEXCH02=SOUTH\r\n";
  const std::string fil = "FILTER01=" + std::string(40, '1') + " : Mine\r\n";
  for (const Case& c : cases) {
    testing::TempDir programDir, dataDir;
    FakeClock clock(c.now);
    Trace t;
    FakeTransport transport(t);
    FakeHost host(t);
    host.claim = c.claim;
    std::vector<std::pair<std::string, std::string>> files = {
        {"Quorlen.Rrn", " 00100 01\r\n"}, {"Quorlen.Exc", exc}, {"Quorlen.Fil", fil}};
    for (const auto& [name, text] : files) {
      if (c.missing == nullptr || name != c.missing) dataDir.WriteFile(name, text);
    }
    {
      Program p(clock, transport);
      p.AttachHost(&host.host);
      StartupArgs a;
      a.args = {dataDir.path()};
      a.ProgramDir = programDir.path();  // nothing ships there
      ASSERT_EQ(p.Startup(a), c.outcome) << c.name;
      p.context().settings.preferences.ConfirmClose = false;
      EXPECT_TRUE(p.CloseQuery(true)) << c.name;
      p.Destroy();
    }
    for (const auto& [name, text] : files) {
      if (c.missing != nullptr && name == c.missing) {
        EXPECT_FALSE(FileExists(FindFileNoCase(dataDir.path(), name))) << c.name << " " << name;
      } else {
        EXPECT_EQ(dataDir.ReadFile(name), text) << c.name << " " << name;
      }
    }
  }
}

TEST_F(ProgramTest, ABadDataDirectoryStopsBeforeAnythingRuns) {
  shipped.WriteFile("file", "x");
  StartupArgs a = Args();
  a.args = {shipped.path() + "file/Data"};
  EXPECT_EQ(program.Startup(a), StartupOutcome::BadDataDirectory);
  const auto boxes = std::count_if(trace.calls.begin(), trace.calls.end(),
                                   [](const std::string& c) { return c.starts_with("error box"); });
  EXPECT_EQ(boxes, 3);  // the level, the whole path, the stop
  EXPECT_TRUE(std::find(trace.calls.begin(), trace.calls.end(), "idle on") == trace.calls.end());
  EXPECT_FALSE(program.state().Timer1SecOn);
}

// The local endpoints (copy orders, companion messages) only ever live in a
// private runtime folder: with none to be had, nothing listens and the error
// log and the status line say why.
TEST_F(ProgramTest, WithoutAPrivateRuntimeFolderTheLocalEndpointsStayOff) {
  struct Case {
    const char* name;
    std::function<std::string(const testing::TempDir& base)> make;
    const char* problem;  // nullptr: the program listens
  } cases[] = {
      {"private", [](const testing::TempDir& b) { return b / "run"; }, nullptr},
      {"another user's",
       [](const testing::TempDir& b) {
         ::mkdir((b / "run").c_str(), 0700);
         // Only root can give a folder away; anyone else finds one of root's.
         if (::getuid() != 0) return std::string("/root");
         EXPECT_EQ(::chown((b / "run").c_str(), 65534, 65534), 0);
         return b / "run";
       },
       "belongs to another user"},
      {"others may enter",
       [](const testing::TempDir& b) {
         ::mkdir((b / "run").c_str(), 0755);
         ::chmod((b / "run").c_str(), 0755);
         return b / "run";
       },
       "has mode 0755, not 0700"},
      {"missing parent", [](const testing::TempDir& b) { return b / "gone/run"; },
       "cannot be made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir base, programDir, dataDir;
    const std::string folder = c.make(base);
    ScopedEnv env("XDG_RUNTIME_DIR", folder);
    for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc"}) dataDir.WriteFile(f, "");
    Trace t;
    FakeTransport transport(t);
    FakeHost host(t);
    Program p(clock, transport);
    p.AttachHost(&host.host);
    StartupArgs a;
    a.args = {dataDir.path()};
    a.ProgramDir = programDir.path();
    ASSERT_EQ(p.Startup(a), StartupOutcome::Complete);
    const bool listened =
        std::find(t.calls.begin(), t.calls.end(), "listen Quorlen Quorlen") != t.calls.end();
    const auto& notes = p.context().state.errorLog.Pending();
    const auto said = std::find_if(notes.begin(), notes.end(), [](const std::string& n) {
      return n.starts_with("Copy orders and messages from other programs are off: ");
    });
    if (c.problem == nullptr) {
      EXPECT_TRUE(listened);
      EXPECT_EQ(said, notes.end());
      EXPECT_TRUE(host.statusLines.empty());
    } else {
      EXPECT_FALSE(listened);
      ASSERT_NE(said, notes.end());
      EXPECT_NE(said->find("\"" + folder + "\""), std::string::npos) << *said;
      EXPECT_NE(said->find(c.problem), std::string::npos) << *said;
      ASSERT_FALSE(host.statusLines.empty());
      EXPECT_EQ(host.statusLines.back(), std::make_pair(2, *said));
    }
    p.Destroy();
  }
}

// A password written in clear into the settings file (by hand, as the
// README has users do for [Port], or by an older version) is sealed at the
// next start, whether or not its mode is in use, and the program goes on
// with the password it read.
TEST_F(ProgramTest, ClearPasswordsAreSealedAtStartUpAndStillUsed) {
  testing::TempDir keys;
  const std::string ini =
      "[Preferences]\r\nMMCPassword=mmc word\r\nUseMulti=FALSE\r\n"
      "[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort=2323\r\n"
      "NVXReportsViaIp=TRUE\r\nIpUsername=OPER\r\nIpUserpassword=s3cr\r\n"
      "[MultiPort]\r\nEpgUserid=EPGU\r\nEpgPassword=EPGPW\r\nEpgMonitorPassword=MONI\r\n";
  data.WriteFile("Quorlenc.INI", ini);
  const auto useKeys = [&](Program& p) {
    p.context().settings.PasswordBox =
        std::make_unique<PasswordProtector>(keys / "quorlen/password.key");
  };
  useKeys(program);
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);

  const std::string sealed = data.ReadFile("Quorlenc.INI");
  for (const char* key : {"MMCPassword", "IpUserpassword", "EpgPassword", "EpgMonitorPassword"}) {
    EXPECT_NE(sealed.find(std::string("\n") + key + "=ENC1:"), std::string::npos) << key;
  }
  for (const char* clear : {"mmc word", "s3cr", "EPGPW", "MONI"}) {
    EXPECT_EQ(sealed.find(clear), std::string::npos) << clear;
  }
  EXPECT_NE(sealed.find("IpUsername=OPER"), std::string::npos);  // the rest as it was
  const Settings& set = program.context().settings;
  EXPECT_EQ(set.preferences.MMCPassword, "mmc word");
  EXPECT_EQ(set.port.IpUserpassword, "s3cr");
  EXPECT_EQ(set.multiPort.EpgPassword, "EPGPW");
  EXPECT_EQ(set.multiPort.EpgMonitorPassword, "MONI");

  // The exchange's log-in prompts are answered with the password read.
  MainPort& port = program.portEngine().port();
  port.OpenComPort();
  port.ComPort1WsConnect();
  transport.in = "\r\nENTER USERID <\r\nENTER PASSWORD <";
  port.DataAvailable();
  program.portEngine().FeedArrived();
  EXPECT_NE(transport.out.find("OPER;"), std::string::npos) << transport.out;
  EXPECT_NE(transport.out.find("s3cr;"), std::string::npos) << transport.out;
  program.context().settings.preferences.ConfirmClose = false;
  ASSERT_TRUE(program.CloseQuery(true));
  program.Destroy();

  // The next start opens the sealed values to the same passwords and leaves
  // them as they are.
  const std::string beforeSecondStart = data.ReadFile("Quorlenc.INI");
  Trace t;
  FakeTransport transport2(t);
  FakeHost host2(t);
  Program again(clock, transport2);
  again.AttachHost(&host2.host);
  useKeys(again);
  ASSERT_EQ(again.Startup(Args()), StartupOutcome::Complete);
  const Settings& read = again.context().settings;
  EXPECT_EQ(read.preferences.MMCPassword, "mmc word");
  EXPECT_EQ(read.port.IpUserpassword, "s3cr");
  EXPECT_EQ(read.multiPort.EpgPassword, "EPGPW");
  EXPECT_EQ(read.multiPort.EpgMonitorPassword, "MONI");
  const std::string afterSecondStart = data.ReadFile("Quorlenc.INI");
  for (const char* key : {"IpUserpassword", "EpgPassword", "EpgMonitorPassword"}) {
    const auto value = [&](const std::string& text) {
      const std::size_t at = text.find(std::string("\n") + key + "=");
      return text.substr(at, text.find('\r', at) - at);
    };
    EXPECT_EQ(value(afterSecondStart), value(beforeSecondStart)) << key;
  }
  again.Destroy();
}

// One run of the program with a printer "Office A" that records what it
// prints; the windows answer the queue question with clearAnswer.
struct PrintingRun {
  explicit PrintingRun(FakeClock& clock)
      : transport(trace), host(trace), program(clock, transport) {
    program.AttachHost(&host.host);
    catalog.printers = {{"Office_A", "Office A"}};
  }
  ~PrintingRun() {
    program.Destroy();
    program.printing().Attach(nullptr, nullptr, nullptr);
  }
  // The start-up, then its first second, where the printer is found.
  void Start(const StartupArgs& args) {
    Begin(args, "Office");
    program.Tick1s();
  }
  // The start-up alone, the printer of the settings named PrinterName.
  void Begin(const StartupArgs& args, const std::string& PrinterName) {
    ASSERT_EQ(program.Startup(args), StartupOutcome::Complete);
    program.printing().Attach(&surface, &catalog, &windows);
    program.context().settings.printer.PrinterName = PrinterName;
  }
  // One second of the program: ten 100 ms ticks, then the 1 s tick.
  void Second(FakeClock& clock) {
    for (int i = 0; i < 10; ++i) {
      clock.AdvanceMs(100);
      program.Tick100ms();
      program.Idle();
    }
    program.Tick1s();
  }

  Trace trace;
  FakeTransport transport;
  FakeHost host;
  testing::RecordingSurface surface;
  testing::ListCatalog catalog;
  testing::FakePrintWindows windows;
  Program program;
};

TEST_F(ProgramTest, AReportLeftInThePrintQueueAtACloseIsPrintedOrErasedAtTheNextStart) {
  constexpr const char* kDay = "20240302";
  struct Case {
    const char* name;
    bool queued;  // false: the queue file is there but empty
    bool clear;   // the answer to "Clear Printer Queue ?"
    bool printed;
  } cases[] = {{"No: resumed and printed", true, false, true},
               {"Yes: erased, link cleared", true, true, false},
               {"an empty queue file: nothing printed", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir work;
    StartupArgs args = Args();
    args.args = {work.path()};
    const std::string queueFile = work.path() + kPrintQueueFileName;
    if (c.queued) {
      PrintingRun first(clock);
      first.Start(args);
      ProgramContext& ctx = first.program.context();
      TThreadStringList& lines = *ctx.lists.ReceivedLines;
      lines.Add("\x02");
      for (const std::string& l : kReport) lines.Add(l);
      first.program.storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
      // The report in the viewer, queued by the Print command; the program
      // closes before an idle pass prints it.
      ctx.viewer.ViewDay = kDay;
      ctx.viewer.CurrentDayDir = DayFolder(work.path(), kDay);
      ctx.viewer.ViewRecordNo = 0;
      ctx.viewer.ViewRecord = testing::ReadDay(work.path(), kDay).at(0);
      ctx.state.ViewingMode = true;
      first.program.printing().Print1Click();
      ctx.state.ViewingMode = false;
      ASSERT_TRUE(first.program.CloseQuery(false));
    } else {
      work.WriteFile(kPrintQueueFileName, "");
    }
    if (c.queued) {
      ASSERT_EQ(work.ReadFile(kPrintQueueFileName).size(), kPrintQueueEntrySize);
      ASSERT_EQ(testing::ReadDay(work.path(), kDay).at(0).PrintFlags & kPrintQueuedFlag,
                kPrintQueuedFlag);
    }

    PrintingRun next(clock);
    next.windows.clearAnswer = c.clear;
    next.Start(args);
    for (int pass = 0; pass < 20; ++pass) next.program.Idle();
    // The file is there, so the question comes even when it holds nothing.
    EXPECT_EQ(next.windows.clearAsked, 1);
    std::vector<std::string> drawn;
    for (const std::string& call : next.surface.calls) {
      if (call.starts_with("draw ")) drawn.push_back(call.substr(call.find(' ', 5) + 1));
    }
    std::vector<std::string> whole{""};  // the report between its blank start and end
    whole.insert(whole.end(), kReport.begin(), kReport.end());
    whole.push_back("");
    EXPECT_EQ(drawn, c.printed ? whole : std::vector<std::string>{});
    if (c.queued) {
      EXPECT_EQ(testing::ReadDay(work.path(), kDay).at(0).PrintFlags & kPrintQueuedFlag, 0);
      EXPECT_EQ(FileExists(queueFile), !c.clear);
    }
  }
}

// The start-up's questions never stand inside the 1-second timer pass that
// asks them: each waits until the pass has returned, so the pass (and with
// it the port's first opening and every other countdown) is never held.
TEST_F(ProgramTest, StartUpQuestionsWaitUntilTheSecondsPassHasReturned) {
  struct Case {
    const char* question;
    bool leftOverQueue;
    const char* PrinterName;
    int pass;  // the 1-second pass that asks
  } cases[] = {{"Clear Printer Queue ?", true, "Office", 1}, {"Printer Select", false, "", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    testing::TempDir work;
    StartupArgs args = Args();
    args.args = {work.path()};
    if (c.leftOverQueue) work.WriteFile(kPrintQueueFileName, std::string(16, '\0'));
    PrintingRun run(clock);
    run.Begin(args, c.PrinterName);
    run.windows.holdLater = true;
    for (int pass = 1; pass <= c.pass; ++pass) {
      run.program.Tick1s();
      EXPECT_TRUE(run.windows.asked.empty()) << "asked inside pass " << pass;
    }
    ASSERT_EQ(run.windows.later.size(), 1u);
    run.windows.RunHeld();
    EXPECT_EQ(run.windows.asked, std::vector<std::string>{c.question});
  }
}

// With a print queue left over and nobody to answer "Clear Printer Queue ?",
// the main port still opens on time and the exchange's reports are filed
// within six seconds of the start.
TEST_F(ProgramTest, ALeftOverPrintQueueDoesNotHoldReception) {
  data.WriteFile(kPrintQueueFileName, std::string(16, '\0'));
  data.WriteFile("Quorlenc.INI",
                 "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMA\r\n"
                 "IPAddress=127.0.0.1\r\nIpPort=2323\r\n");
  PrintingRun run(clock);
  run.Begin(Args(), "Office");
  run.windows.holdLater = true;  // the question stands: nobody answers it
  MainPort& port = run.program.portEngine().port();
  const std::string index = data.path() + "M202403/Day02/20240302.IDX";
  int filedAt = 0;
  for (int second = 1; second <= 6 && filedAt == 0; ++second) {
    run.Second(clock);
    if (run.transport.open && run.transport.out.empty() && run.transport.in.empty()) {
      port.ComPort1WsConnect();
      run.transport.in = Framed(kReport);
      port.DataAvailable();
      run.program.portEngine().FeedArrived();
    }
    if (FileExists(index)) filedAt = second;
  }
  EXPECT_TRUE(run.windows.asked.empty());
  EXPECT_EQ(run.windows.later.size(), 1u) << "the question waits";
  EXPECT_GT(filedAt, 0) << "no report filed within 6 s";
  EXPECT_TRUE(run.program.printing().queueQuestionPending());
  EXPECT_TRUE(FileExists(data.path() + kPrintQueueFileName)) << "kept until answered";
}

// A name the import dialog adds reaches the link rows, so the next Apply
// keeps it instead of writing the old one back.
TEST_F(ProgramTest, AnExchangeNameAddedByTheImportSurvivesTheNextApply) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = program.context();
  ctx.settings.preferences.UseMulti = true;
  ASSERT_TRUE(ctx.registry.SwitchService("UseMulti", true));
  LinkManager* manager = program.links().manager();
  ASSERT_NE(manager, nullptr);
  ImportDialogModel dialog(ctx, program.portEngine().state(), program.portEngine().import());
  dialog.ListBox1 = {"EASTGATE"};
  dialog.ListBox1Click(0);
  dialog.ComboBox1Change("05");
  dialog.Button2Click(0);
  ASSERT_EQ(ctx.tables.ExchangeNames[5], "EASTGATE");
  EXPECT_EQ(manager->row(5).name, "EASTGATE");
  manager->Apply();
  EXPECT_EQ(ctx.tables.ExchangeNames[5], "EASTGATE");
}

// The double-paging state follows the exchange's status report up to its
// last line whichever settings file switched the feature on; the data
// folder's setting decides.
TEST_F(ProgramTest, TheDoublePagingStatusFollowsTheDataFoldersSetting) {
  struct Case {
    const char* name;
    bool programFolder;
    bool dataFolder;
    std::size_t line;  // of "PAGRETRY : 0"; the report has 22
    bool switchedOff;
  } cases[] = {
      {"data folder only, on the last line", false, true, 21, true},
      {"both, on line 10", true, true, 10, true},
      {"program folder only: the step does not run", true, false, 21, false},
      {"neither", false, false, 21, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir programDir, dataDir;
    for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc"}) dataDir.WriteFile(f, "");
    auto ini = [](bool on) {
      return std::string("[Preferences]\r\nConfirmClose=FALSE\r\nDoublePaging=") +
             (on ? "TRUE" : "FALSE") + "\r\n";
    };
    programDir.WriteFile("Quorlenc.INI", ini(c.programFolder));
    dataDir.WriteFile("Quorlenc.INI", ini(c.dataFolder));
    Trace t;
    FakeTransport transport(t);
    FakeHost host(t);
    Program p(clock, transport);
    p.AttachHost(&host.host);
    StartupArgs a;
    a.args = {dataDir.path()};
    a.ProgramDir = programDir.path();
    ASSERT_EQ(p.Startup(a), StartupOutcome::Complete);
    std::vector<std::string> report = {"    NORTH             2024-03-02  14:05:49",
                                       "  *    SEQ=1001+  5554 STATUS"};
    report.resize(22, "    FILLER");
    report[c.line] = "    PAGRETRY : 0";
    TThreadStringList& lines = *p.context().lists.ReceivedLines;
    lines.Add("\x02");
    for (const std::string& l : report) lines.Add(l);
    p.storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
    const DoublePagingModel* model = p.doublePaging().model();
    const bool on = model == nullptr || model->DoublePagingOn();
    EXPECT_EQ(!on, c.switchedOff);
    p.Destroy();
  }
}

// What the Preferences' OK asks of the main window, recorded.
struct RecordingPreferencesHost : PreferencesHost {
  std::vector<std::string> calls;
  void SetItemVisible(const std::string& item, bool v) override {
    calls.push_back((v ? "show " : "hide ") + item);
  }
  void SetPortMenuCaption(const std::string& caption) override {
    calls.push_back("caption " + caption);
  }
  void OpenComPort() override { calls.push_back("open port"); }
  void ChooseMainPort() override { calls.push_back("choose port"); }
  void SetDefaultPalette() override {}
  void SizeToFont() override {}
  void ScheduleFillUp() override {}
};

TEST_F(ProgramTest, ThePreferencesSwitchEveryOptionalServiceAtRunTime) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = program.context();
  RecordingPreferencesHost prefs;
  // The dialog's OK: the switches compared before and after, then the steps.
  auto setAll = [&](bool on) {
    const PreferenceSwitches before = PreferenceSwitches::Of(ctx.settings.preferences);
    PreferencesSettings& p = ctx.settings.preferences;
    p.BehaviorValues = p.AlarmCtrActive = p.RepmonActive = p.ServerActive = p.UseMulti = on;
    RunPreferenceSteps(ctx, prefs, PreferenceSteps(before, PreferenceSwitches::Of(p)));
  };
  struct Service {
    const char* name;
    std::function<bool()> made;
  } services[] = {
      {"behaviour lists", [&] { return program.analysis().behaviourLists() != nullptr; }},
      {"call-out engine", [&] { return program.callOut().engine() != nullptr; }},
      {"report monitor", [&] { return program.monitor().monitor() != nullptr; }},
      {"report server", [&] { return program.links().server() != nullptr; }},
      {"link manager", [&] { return program.links().manager() != nullptr; }},
  };
  auto expectAll = [&](bool made) {
    for (const Service& s : services) EXPECT_EQ(s.made(), made) << s.name;
  };
  expectAll(false);
  // On, off and on again: each service is made, freed and made anew, so a
  // switch that only works once (or frees what a later step still holds)
  // shows here.
  for (bool on : {true, false, true}) {
    SCOPED_TRACE(on ? "switched on" : "switched off");
    setAll(on);
    expectAll(on);
    EXPECT_EQ(ctx.state.ErrorLocation, "") << "a step threw";
  }
  EXPECT_NE(std::find(prefs.calls.begin(), prefs.calls.end(), "open port"), prefs.calls.end())
      << "multi-link on reopens the port as COMB";
  // A day reload holding the viewer's steps is let go by the OK.
  program.analysis().state().BehaviorReloadRunning = true;
  ASSERT_TRUE(ctx.registry.ViewerHeld());
  setAll(true);
  EXPECT_FALSE(ctx.registry.ViewerHeld());
  EXPECT_EQ(ctx.settings.port.ComPort1, "COMB");
  // The program still closes cleanly with everything on, and its end frees
  // what the switches made.
  EXPECT_TRUE(program.CloseQuery(false));
  program.Destroy();
  expectAll(false);
}

}  // namespace
}  // namespace quorlen
