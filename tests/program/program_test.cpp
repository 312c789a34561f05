// The program's start-up and close without a window: a recording host, a
// fake main port and the fake clock.
#include "program/program.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>

#include "callout/alarm_center.h"
#include "copying/copy_dialog_model.h"
#include "copying/flat_files.h"
#include "core/day_index.h"
#include "core/day_navigation.h"
#include "core/print_queue.h"
#include "core/report_body.h"
#include "core/report_header.h"
#include "core/retention.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "core/store_writer.h"
#include "core/unfiled_reports.h"
#include "links/link_manager.h"
#include "links/qt/qt_link_driver.h"
#include "links/qt/qt_server_driver.h"
#include "mainport/report_import.h"
#include "mainwindow/preferences_model.h"
#include "platform/copy_data.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "printing/print_fixture.h"
#include "program/schedule.h"
#include "support/bytes.h"
#include "support/file_size_limit.h"
#include "support/loopback_exchange.h"
#include "support/post_queue.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"
#include "support/windowless_link_platform.h"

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
                 public MainPortWindow,
                 public HostCompaction,
                 public DefragView {
 public:
  explicit FakeHost(Trace& t) : trace(t) {}
  Trace& trace;
  ProgramHost host{*this, *this, *this, *this, *this, *this, *this, *this};
  // What the program put off until the event loop; the tests run it by hand.
  testing::PostQueue posted;
  Claim claim = Claim::First;
  bool answer = true;
  std::vector<std::string> terminal;
  std::string portTerminal;  // what the program writes on the live terminal

  // ShellWindow.
  void ShowStatusLines() override { trace("status lines"); }
  void WriteLine(const std::string& text) override {
    terminal.push_back(text);
    trace("terminal");
  }
  void MessageBeep(std::uint32_t) override {}
  void BeginDiskFullStop() override { trace("disk full stop"); }
  // The close request of the disk-full stop; answered by closeAnswer.
  bool CloseUnasked() override {
    trace("close unasked");
    return closeAnswer;
  }
  bool closeAnswer = true;
  ScreenRect WindowRect() override { return {0, 0, 640, 480}; }
  void ShowLaidOut() override { trace("laid out"); }
  void FocusTerminal() override {}
  void UpdateTerminal() override { ++terminalRepaints; }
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
  // The message line, kept with the status lines the port writes.
  void ShowMessageLine(const std::string& text) override { statusLines.emplace_back(2, text); }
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
  // The fast tick's timer: its state and every change the program asked for.
  void SetFastTickRunning(bool on) override {
    if (on != fastTick) fastTickChanges.push_back(on);
    fastTick = on;
  }
  bool fastTick = false;
  std::vector<bool> fastTickChanges;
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
  // The compaction pump is a flag the test drives by hand.
  void SetCompactionPumpRunning(bool on) override { compactionPump = on; }
  bool compactionPump = false;
  // MainPortWindow.
  void SetStatusLine(int n, const std::string& text) override { statusLines.emplace_back(n, text); }
  std::vector<std::pair<int, std::string>> statusLines;
  int terminalRepaints = 0;
  void Status() override {}
  void ShowReceived(std::string_view bytes) override { received += bytes; }
  std::string received;  // the stream the live terminal shows
  void WriteTerminal(std::string_view text) override { portTerminal += text; }
  std::optional<std::string> ChoosePort(const std::vector<std::string>&) override {
    return std::nullopt;
  }
  // HostCompaction: the window's lists are kept.
  DefragView& ShowCompactionWindow() override {
    trace("compaction window");
    return *this;
  }
  void HideCompactionWindow() override { trace("compaction window gone"); }
  std::vector<std::string> compactedFiles, compactionActions;
  void ClearLists() override {
    compactedFiles.clear();
    compactionActions.clear();
  }
  void AddFile(const std::string& name) override { compactedFiles.push_back(name); }
  void AddAction(const std::string& line) override { compactionActions.push_back(line); }
  void HideWindow() override { trace("compaction window hidden"); }
};

// A later subsystem: every hook of the program's life goes into the trace.
class TracingSubsystem : public Subsystem {
 public:
  explicit TracingSubsystem(Trace& t) : trace(t) {}
  Trace& trace;
  void Startup(StartupPhase phase) override {
    switch (phase) {
      case StartupPhase::Begins:
        return trace("~first windows");
      case StartupPhase::ProgramPreferencesRead:
        return trace("~program folder preferences");
      case StartupPhase::DataSettingsRead:
        return trace("~windows");
      case StartupPhase::ReferenceFilesFound:
        return trace("~start values");
      case StartupPhase::LoadOwnFiles:
        return trace("~files");
      case StartupPhase::Ending:
        return trace("~startup ending");
      case StartupPhase::FirstTimerSecond:
      case StartupPhase::LaidOut:
        return;
    }
  }
  void Close(ClosePhase phase) override {
    switch (phase) {
      case ClosePhase::ReceptionEnds:
      case ClosePhase::ReceptionHandedIn:
        return;
      case ClosePhase::StoreLayout:
        return trace("~store layout");
      case ClosePhase::Closing:
        return trace("~closing");
      case ClosePhase::BeforePortClose:
        return trace("~before port close");
      case ClosePhase::CloseTargets:
        return trace("~close targets");
      case ClosePhase::FreeWindows:
        return trace("~free windows");
    }
  }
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
  ProgramTest()
      : transport(trace),
        host(trace),
        programContext(clock),
        program(programContext, transport, host.posted),
        subsystem(trace) {
    program.registry().AddSubsystem(subsystem);
    program.AttachHost(&host.host);
    for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc"}) {
      shipped.WriteFile(f, std::string("shipped ") + f + "\r\n");
    }
  }
  ~ProgramTest() override { program.Destroy(); }

  // The main port open on a telnet connection that has connected.
  MainPort& Connected() {
    PortSettings& p = programContext.settings.port;
    p.ComPort1 = "COMA";
    p.IPAddress = "127.0.0.1";
    p.IpPort = "2323";
    MainPort& port = program.portEngine().port();
    port.OpenComPort();
    port.ComPort1WsConnect();
    return port;
  }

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
  ProgramContext programContext;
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
      "hide CallOutWindow1",
      "hide Server11",
      "hide FlatFile2",
      "clear status line 2",
      "refresh menu",
      "timers on",
      "~start values",
      "fonts",
      "status lines",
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
  const ProgramState& programState = program.state();
  EXPECT_TRUE(programState.Timer1SecOn && programState.StartupInitPrinter);
  EXPECT_EQ(programState.SizeToFontTimer, 3);
  EXPECT_EQ(programState.OpenPortFirstTime, 4);
  EXPECT_FALSE(programState.ComFeedBusy || programState.ImportFeedBusy);
}

// Reports received in full are filed, and acknowledged, while the port is
// still open; then reception stops and the settings are saved.
TEST_F(ProgramTest, CloseFilesAndAcknowledgesWhatWasReceivedThenStopsReceptionThenSaves) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  ctx.settings.preferences.ConfirmClose = true;
  MainPort& port = Connected();
  transport.in = Framed(kReport);
  port.DataAvailable();
  // Not acknowledged before the feed has the report safe.
  ASSERT_EQ(transport.out.find('\x06'), std::string::npos);
  const std::string index = data.path() + "M202403/Day02/20240302.IDX";
  ASSERT_FALSE(FileExists(index));  // waits for the next feed tick
  bool storedBeforePortClosed = false;
  std::string sentBeforePortClosed;
  transport.onClose = [&] {
    storedBeforePortClosed = FileExists(index);
    sentBeforePortClosed = transport.out;
  };
  program.state().LayoutReady = true;
  trace.calls.clear();

  ASSERT_TRUE(program.CloseQuery(true));
  EXPECT_TRUE(storedBeforePortClosed);
  EXPECT_EQ(sentBeforePortClosed, "\x06");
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

// A read puts the feed off until the event loop: when the loop runs what was
// posted, the report is filed, acknowledged and on the live terminal without
// a tick of any timer and without a window asking for it; the port's own
// words go to the message line.
TEST_F(ProgramTest, AReportReadIsFiledAndShownWhenTheEventLoopRunsWhatWasPosted) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  MainPort& port = Connected();
  const auto noted = std::find_if(
      host.statusLines.begin(), host.statusLines.end(),
      [](const auto& line) { return line.first == 2 && line.second.starts_with(" IP Connected"); });
  EXPECT_NE(noted, host.statusLines.end()) << "the connection is said on the message line";
  host.posted.Drain();

  const std::string index = data.path() + "M202403/Day02/20240302.IDX";
  transport.in = Framed(kReport);
  port.DataAvailable();
  EXPECT_FALSE(FileExists(index)) << "filed inside the read";
  EXPECT_EQ(host.posted.waiting(), 1u);
  port.DataAvailable();  // a read while the feed waits asks for no second one
  EXPECT_EQ(host.posted.waiting(), 1u);

  host.posted.Drain();
  std::vector<TDayIndexRecord> records;
  ReadDayIndex(index, records);
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(transport.out, "\x06");
  EXPECT_NE(host.received.find(kReport[2]), std::string::npos) << host.received;
}

// The live terminal reads a report, and whatever follows it, only once the
// report is safe in the store: a fault of the display can cost no report
// received. A line still arriving, which ends no report, shows at once.
TEST_F(ProgramTest, TheTerminalShowsAReportOnlyOnceItIsFiled) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  MainPort& port = Connected();
  host.posted.Drain();
  host.received.clear();
  const std::string index = data.path() + "M202403/Day02/20240302.IDX";

  transport.in = "USERID: ";
  port.DataAvailable();
  EXPECT_EQ(host.received, "USERID: ");

  const std::string stream = Framed(kReport) + "\r\n\x1b[" + std::string(40, ';') + "m AFTER";
  transport.in = stream;
  port.DataAvailable();
  EXPECT_EQ(host.received, "USERID: ") << "shown before it was filed";
  EXPECT_FALSE(FileExists(index));
  host.posted.Drain();
  std::vector<TDayIndexRecord> records;
  ReadDayIndex(index, records);
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(host.received, "USERID: " + stream);
}

// Every receiver offers its reports to the store's one inbox: filed at once
// while the store writer is free, kept in order while it is busy (the idle
// pass files them then), dropped when too short to be a report; the flag
// byte of a report cut short comes through. A link, which acknowledges only
// what is filed, keeps its report while the store writer is busy and offers
// it at its next tick.
TEST_F(ProgramTest, EveryReceiverFilesKeepsOrDropsThroughTheOneInbox) {
  enum class From { MainPort, Link, Link33 };
  enum class Then { Filed, Kept, WaitsInItsLink, Dropped };
  struct Case {
    const char* name;
    From from;
    bool writerBusy;
    int lineCount;  // the header and the lines after it
    bool cutShort;  // ended by the next STX instead of its ETX
    Then then;
  } cases[] = {
      {"main port", From::MainPort, false, 5, false, Then::Filed},
      {"main port, cut short", From::MainPort, false, 5, true, Then::Filed},
      {"main port, writer busy", From::MainPort, true, 5, false, Then::Kept},
      {"main port, writer busy, cut short", From::MainPort, true, 5, true, Then::Kept},
      {"main port, too short", From::MainPort, false, 3, false, Then::Dropped},
      {"link", From::Link, false, 3, false, Then::Filed},
      {"link, writer busy", From::Link, true, 3, false, Then::WaitsInItsLink},
      {"link, too short", From::Link, false, 1, false, Then::Dropped},
      {"link 33", From::Link33, false, 3, false, Then::Filed},
      {"link 33, writer busy", From::Link33, true, 3, false, Then::WaitsInItsLink},
      {"link 33, too short", From::Link33, false, 1, false, Then::Dropped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir work;
    FakeClock runClock{{2024, 3, 2, 14, 5, 0, 0}};
    Trace runTrace;
    FakeTransport port(runTrace);
    FakeHost runHost(runTrace);
    ProgramContext pctx(runClock);
    Program p(pctx, port, runHost.posted);
    p.AttachHost(&runHost.host);
    StartupArgs a = Args();
    a.args = {work.path()};
    a.HomeDir = a.CurrentDir = work.path();
    ASSERT_EQ(p.Startup(a), StartupOutcome::Complete);
    ProgramContext& ctx = pctx;
    std::vector<std::string> lines = {kReport[0]};
    if (c.lineCount > 1) lines.push_back(kReport[1]);
    for (int i = 2; i < c.lineCount; ++i) lines.push_back("    BODY " + std::to_string(i));
    std::string bytes = Framed(lines);
    if (c.cutShort) {
      bytes.back() = '\x02';  // the next report's STX instead of this one's ETX
      bytes += "\r\n";
    }
    if (c.from == From::MainPort) {
      ctx.settings.port.ComPort1 = "COMA";
      ctx.settings.port.IPAddress = "127.0.0.1";
      ctx.settings.port.IpPort = "2323";
      p.portEngine().port().OpenComPort();
      p.portEngine().port().ComPort1WsConnect();
    } else {
      ctx.settings.preferences.UseMulti = true;
      ASSERT_TRUE(ctx.registry.SwitchService("UseMulti", true));
    }
    ctx.state.StoreBusy = c.writerBusy;
    switch (c.from) {
      case From::MainPort:
        port.in = bytes;
        p.portEngine().port().DataAvailable();
        p.Tick100ms();
        break;
      case From::Link:
        p.links().manager()->link(1).ReceiveBuffer = bytes;
        p.Tick10ms();
        break;
      case From::Link33: {
        StringList items{"\x02"};
        for (const std::string& l : lines) items.push_back(l);
        items.push_back("\x03");
        ASSERT_TRUE(p.links().manager()->FromFile33Read(items));
        p.Tick10ms();
        break;
      }
    }
    ctx.state.StoreBusy = false;
    const std::size_t waiting = p.inbox().Waiting();
    const std::size_t filedAtOnce = testing::ReadDay(work.path(), "20240302").size();
    p.Idle();  // the idle pass hands on what waits
    if (c.then == Then::WaitsInItsLink) {
      EXPECT_EQ(p.links().manager()->ReportsWaiting(), 1);
      runClock.AdvanceMs(10);
      p.Tick10ms();
    }
    const std::vector<TDayIndexRecord> index = testing::ReadDay(work.path(), "20240302");
    switch (c.then) {
      case Then::Filed:
        EXPECT_EQ(waiting, 0u);
        EXPECT_EQ(filedAtOnce, 1u);
        break;
      case Then::Kept:
        EXPECT_EQ(waiting, 1u);
        EXPECT_EQ(filedAtOnce, 0u);
        break;
      case Then::WaitsInItsLink:
        EXPECT_EQ(waiting, 0u);
        EXPECT_EQ(filedAtOnce, 0u);
        break;
      case Then::Dropped:
        EXPECT_EQ(waiting, 0u);
        EXPECT_TRUE(index.empty());
        break;
    }
    if (c.then != Then::Dropped) {
      ASSERT_EQ(index.size(), 1u);
      EXPECT_EQ((index[0].Flags & IndexFlags::kUnfinished) != 0, c.cutShort);
      const ReportBody body = ReadStoredReport(work.path(), index[0], ctx.tables.ExchangeNames);
      ASSERT_TRUE(body.ok()) << body.message;
      EXPECT_EQ(body.lines[1], kReport[1]);
    }
    p.Destroy();
  }
}

// The links' pump is the work of the 10 ms tick: the host's fast timer runs
// while a link manager, the report server or the server filter is there, and
// an idle program is not woken a hundred times a second.
TEST_F(ProgramTest, TheFastTickRunsOnlyWhileLinksServerOrFilterAreThere) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ServiceRegistry& registry = program.registry();
  EXPECT_FALSE(host.fastTick);
  ASSERT_TRUE(registry.SwitchService("UseMulti", true));
  EXPECT_TRUE(host.fastTick);
  ASSERT_TRUE(registry.SwitchService("ServerActive", true));
  ASSERT_TRUE(registry.SwitchService("UseMulti", false));
  EXPECT_TRUE(host.fastTick);  // the server still wants it
  registry.SwitchService("ServerActive", false);
  EXPECT_FALSE(host.fastTick);
  ASSERT_TRUE(registry.RunMenuCommand("ServerFilter"));  // F2
  EXPECT_TRUE(host.fastTick);
  program.Destroy();
  EXPECT_FALSE(host.fastTick);
  EXPECT_EQ(host.fastTickChanges, (std::vector<bool>{true, false, true, false}));
}

// The report server's queue goes to its clients on the fast tick, no longer
// on the 100 ms tick.
TEST_F(ProgramTest, TheReportServerIsPumpedByTheFastTick) {
  ProgramContext& ctx = programContext;
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ASSERT_TRUE(ctx.registry.SwitchService("ServerActive", true));
  ReportServer* server = program.links().server();
  ASSERT_NE(server, nullptr);
  EXPECT_TRUE(host.fastTick);
  ASSERT_TRUE(server->Connected(7, "127.0.0.1", "127.0.0.1"));
  program.links().state().ServerQueue.Add("\x02\r\n");
  program.Tick100ms();
  EXPECT_EQ(program.links().state().ServerQueue.Count(), 1);  // not the 100 ms tick's work
  program.Tick10ms();
  EXPECT_EQ(program.links().state().ServerQueue.Count(), 0);
}

// The server's window may not exist yet (it is made hidden and shown from
// the menu): a port it cannot listen on is said on the main window.
TEST_F(ProgramTest, AServerPortInUseIsSaidOnTheMainStatusLine) {
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
  struct Listener : testing::WindowlessLinkPlatform {
    std::unique_ptr<LinkDriver> MakeDriver() override { return nullptr; }
    std::unique_ptr<ServerDriver> MakeServerDriver() override {
      return std::make_unique<QtServerDriver>();
    }
  } platform;
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  program.links().SetPlatform(&platform);
  ctx.settings.preferences.ServerPort = holder.serverPort();
  host.statusLines.clear();
  ASSERT_TRUE(ctx.registry.SwitchService("ServerActive", true));
  const std::string said =
      "Server port " + std::to_string(holder.serverPort()) + " cannot be listened on: ";
  const auto shown = std::find_if(host.statusLines.begin(), host.statusLines.end(),
                                  [&](const auto& line) { return line.first == 2; });
  ASSERT_NE(shown, host.statusLines.end());
  EXPECT_EQ(shown->second.rfind(said, 0), 0u) << shown->second;
  ASSERT_TRUE(ctx.registry.SwitchService("ServerActive", false));
  program.links().SetPlatform(nullptr);
}

// The one Qt application object of the tests that run an event loop.
QCoreApplication& LoopApp() {
  static int argc = 1;
  static char name[] = "program_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// A full-speed burst filed while the report server has a client that reads
// everything and one that never reads: what waits for the clients (the
// store writer's queue and the text the server holds) stays within the
// server's bound however long the burst, the reader gets every report, and
// what the other lost is counted and said, in the server's log and the error
// log, when it leaves.
TEST_F(ProgramTest, ABurstWaitsForTheReportServersClientsWithinABound) {
  LoopApp();
  struct Listener : testing::WindowlessLinkPlatform {
    std::unique_ptr<LinkDriver> MakeDriver() override { return nullptr; }
    std::unique_ptr<ServerDriver> MakeServerDriver() override {
      return std::make_unique<QtServerDriver>();
    }
  } platform;
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  program.links().SetPlatform(&platform);
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    ctx.settings.preferences.ServerPort = probe.serverPort();
  }
  ctx.settings.preferences.ServerActive = true;
  ASSERT_TRUE(ctx.registry.SwitchService("ServerActive", true));
  ReportServer& server = *program.links().server();
  ASSERT_TRUE(server.listening());
  auto spin = [](const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
  };
  QTcpSocket reader;
  reader.connectToHost(QHostAddress::LocalHost, ctx.settings.preferences.ServerPort);
  spin([&] { return server.connectionCount() == 1; });
  QTcpSocket stalled;  // small buffers, so the server soon holds its text
  stalled.setReadBufferSize(1024);
  stalled.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
  stalled.connectToHost(QHostAddress::LocalHost, ctx.settings.preferences.ServerPort);
  spin([&] { return server.connectionCount() == 2; });
  ASSERT_EQ(server.connectionCount(), 2);
  const ClientId stalledId = program.links().state().ServerSlots[1];
  long readerReports = 0;
  QObject::connect(&reader, &QTcpSocket::readyRead, [&] {
    const QByteArray bytes = reader.readAll();
    readerReports += std::count(bytes.begin(), bytes.end(), '\x03');
  });

  // 400 reports of 202 lines, 20 MB for each client, filed five to a tick of
  // the server's pump (the pace of a burst on the main port).
  const int reports = 400;
  std::size_t mostWaiting = 0;
  for (int n = 0; n < reports; ++n) {
    TThreadStringList lines;
    lines.Add("\x02");
    lines.Add(kReport[0]);
    lines.Add(kReport[1]);
    for (int i = 0; i < 200; ++i)
      lines.Add("    LINE " + std::to_string(i) + std::string(240, 'x'));
    program.storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
    std::size_t queued = 0;
    {
      LockedList queue(program.links().state().ServerQueue);
      for (const std::string& item : *queue) queued += item.size();
    }
    mostWaiting = std::max(mostWaiting, queued + server.PendingBytes(stalledId));
    if (n % 5 == 4) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      clock.AdvanceMs(10);
      program.Tick10ms();
    }
  }
  EXPECT_LE(mostWaiting, kServerHeldCap + 64 * 1024);
  EXPECT_LE(server.HeldBytes(), kServerHeldCap);
  EXPECT_GT(server.PendingBytes(stalledId), kServerHeldCap / 2);  // it did fill
  spin([&] {
    clock.AdvanceMs(10);
    program.Tick10ms();
    return readerReports == reports;
  });
  EXPECT_EQ(readerReports, reports);

  // The client that never read leaves: its loss (with what still waited for
  // it) is said, with its count.
  EXPECT_GT(server.losses().characters, 0u);
  stalled.abort();
  spin([&] { return server.connectionCount() == 1; });
  ASSERT_EQ(server.connectionCount(), 1);
  const std::uint64_t lost = server.losses().characters;
  const std::string said = "(" + IntToStrPad(static_cast<std::uint16_t>(stalledId), 3, false) +
                           ")127.0.0.1 Connection ended (the client closed it): ";
  const std::string why = "; " + std::to_string(server.losses().reports) + " reports (" +
                          std::to_string(lost) +
                          " characters) dropped (beyond the 8 MiB held for it, waiting for it "
                          "when the connection ended";
  const auto isSaid = [&](const std::string& line) {
    return line.find(said) != std::string::npos && line.find(why) != std::string::npos;
  };
  EXPECT_TRUE(std::any_of(server.log().begin(), server.log().end(), isSaid)) << server.log().back();
  EXPECT_TRUE(std::any_of(ctx.state.errorLog.Pending().begin(), ctx.state.errorLog.Pending().end(),
                          isSaid));
  EXPECT_EQ(server.HeldBytes(), 0u);  // nothing held for the reader, who has it all
  ASSERT_TRUE(ctx.registry.SwitchService("ServerActive", false));
  program.links().SetPlatform(nullptr);
}

// --- The report server's clients through the program ---------------------------

// The report server's sockets, the close's waits being the test's time:
// before each, the test's clients read what they read in it, and the
// program's clock moves on by what it asks. The sockets are waited on a few
// milliseconds at most: what the clients read has reached the server's side
// by then (loopback), and a client that reads nothing does not hold the
// test for the bound's real time.
class TimedServerDriver : public QtServerDriver {
 public:
  TimedServerDriver(DeadPeerTimes times, FakeClock& clock, const std::function<void()>& reads)
      : QtServerDriver(times), clock_(clock), reads_(reads) {}
  std::size_t Wait(int ms) override {
    if (reads_) reads_();
    clock_.AdvanceMs(ms);
    return QtServerDriver::Wait(std::min(ms, 5));
  }

 private:
  FakeClock& clock_;
  const std::function<void()>& reads_;
};

// The report server of the program on a loopback port, on Qt's sockets with
// the given dead-peer times.
struct ServerOnLoopback : testing::WindowlessLinkPlatform {
  explicit ServerOnLoopback(FakeClock& c) : clock(c) {}
  DeadPeerTimes times;
  FakeClock& clock;
  // What the clients read during each wait of the close.
  std::function<void()> readsInTheClose;
  QtServerDriver* driver = nullptr;
  std::unique_ptr<LinkDriver> MakeDriver() override { return nullptr; }
  std::unique_ptr<ServerDriver> MakeServerDriver() override {
    auto d = std::make_unique<TimedServerDriver>(times, clock, readsInTheClose);
    driver = d.get();
    return d;
  }
};

// Runs the event loop until done, for at most a minute of real time (a
// guard against a hang, far beyond what any step needs). The loop sleeps
// until something happens, and looks at least every 5 ms.
bool RunLoopUntil(const std::function<bool()>& done) {
  QTimer wake;
  wake.start(5);
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return done();
}

// A loopback client of the report server. It reads what comes at once, or,
// with a pace, only when told to and at most pace bytes a time (its socket
// and its system's buffer are that small too, so what it does not read
// waits in the server).
struct ServerClient {
  ServerClient(std::uint16_t port, qint64 pace) : pace(pace) {
    if (pace > 0) {
      socket.setReadBufferSize(pace);
      socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    } else {
      QObject::connect(&socket, &QTcpSocket::readyRead, [this] { Take(socket.readAll()); });
    }
    socket.connectToHost(QHostAddress::LocalHost, port);
  }
  void ReadAtPace() { Take(socket.read(pace)); }
  // From now on it reads what comes at once.
  void ReadAll() {
    pace = 0;
    socket.setReadBufferSize(0);
    Take(socket.readAll());
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { Take(socket.readAll()); });
  }
  void Take(const QByteArray& bytes) {
    got += bytes;
    ends += bytes.count('\x03');
  }
  // The number of the last report it got the end of.
  int Last() const {
    const qsizetype at = got.lastIndexOf("    REPORT ");
    return at < 0 || !got.endsWith("\x03\r\n") ? 0 : std::atoi(got.constData() + at + 11);
  }
  QTcpSocket socket;
  QByteArray got;
  qsizetype ends = 0;  // ETX seen
  qint64 pace;
};

// Files report n as the main port would: a header, its number, 17 lines.
void FileNumberedReport(Program& program, int n) {
  TThreadStringList lines;
  lines.Add("\x02");
  lines.Add(kReport[0]);
  lines.Add(kReport[1]);
  lines.Add("    REPORT " + std::to_string(n));
  for (int i = 0; i < 17; ++i) lines.Add("    LINE " + std::to_string(i) + std::string(50, 'x'));
  program.storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
}

// What a client of the report server got: the numbers of the whole reports
// in it, in order, and the pieces that are not whole reports (text outside
// STX...ETX, a report cut short or missing lines).
struct ClientStream {
  std::vector<int> numbers;
  int broken = 0;
};
ClientStream ParseClientStream(const QByteArray& got) {
  ClientStream out;
  const std::string text = got.toStdString();
  std::optional<std::vector<std::string>> report;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      ++out.broken;
      break;
    }
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line == "\x02") {
      if (report) ++out.broken;
      report.emplace();
    } else if (line == "\x03" && report) {
      const std::vector<std::string>& r = *report;
      const auto number = std::find_if(
          r.begin(), r.end(), [](const std::string& l) { return l.starts_with("    REPORT "); });
      const auto body = std::count_if(
          r.begin(), r.end(), [](const std::string& l) { return l.starts_with("    LINE "); });
      if (number == r.end() || body != 17 || r.front() != kReport[0]) {
        ++out.broken;
      } else {
        out.numbers.push_back(std::stoi(number->substr(11)));
      }
      report.reset();
    } else if (report) {
      report->push_back(line);
    } else {
      ++out.broken;
    }
  }
  if (report) ++out.broken;
  return out;
}

// A loopback client of the report server on a socket of its own, which reads
// only when the test says (also in the close, which runs without the event
// loop). A receive buffer of rcvbuf bytes keeps what it does not read
// waiting in the server.
struct RawClient {
  explicit RawClient(std::uint16_t port, int rcvbuf = 0) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (rcvbuf > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The listener's system completes the connection; the program hears of
    // it in its event loop.
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  ~RawClient() { Close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  // Reads what has come, at most max bytes (0: all of it).
  void Read(std::size_t max = 0) {
    char piece[65536];
    for (std::size_t read = 0; fd >= 0 && !ended && (max == 0 || read < max);) {
      const std::size_t want = max == 0 ? sizeof piece : std::min(sizeof piece, max - read);
      const ssize_t n = ::recv(fd, piece, want, MSG_DONTWAIT);
      if (n <= 0) {
        ended = n == 0;
        if (answers && (ended || (errno != EAGAIN && errno != EWOULDBLOCK))) {
          // The end of the stream: it closes. A reset: it gives up.
          gaveUp = !ended;
          ended = true;
          Close();
        }
        break;
      }
      got.append(piece, std::size_t(n));
      const long etx = std::count(piece, piece + n, '\x03');
      ends += etx;
      read += std::size_t(n);
      for (long i = 0; answers && i < etx; ++i) {
        if (::send(fd, "\x06", 1, MSG_NOSIGNAL) != 1) {
          // As a Qt client does when a write fails: what it had not read
          // is given up.
          gaveUp = true;
          ended = true;
          Close();
          return;
        }
      }
    }
  }
  // Reads until the server ends the connection (a minute at most: a guard
  // against a hang).
  bool ReadToEnd() {
    while (!ended) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return false;
      Read();
    }
    return true;
  }
  void ShutSending() { ::shutdown(fd, SHUT_WR); }
  // Closes as programs do (the client's system tells the server it is done
  // sending, nothing more).
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // Closes with a reset.
  void Reset() {
    const linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    Close();
  }
  int fd = -1;
  std::string got;
  long ends = 0;  // ETX seen
  bool ended = false;
  // It answers each report it reads with an ACK byte and closes at the end
  // of the stream, as a second copy of this program does on its main port.
  bool answers = false;
  // An answer met a reset: what it had not read is lost.
  bool gaveUp = false;
};

// The counts of the connection-ended line of client id in the error log: the
// reports given, the last of them not known to have arrived, and dropped
// (-1 when there is no such line), and the line.
struct EndCounts {
  long given = -1;
  long notKnown = -1;
  long dropped = -1;
  std::string line;
};
template <class Lines>
EndCounts EndedLine(const Lines& lines, ClientId id) {
  const std::string head = "Report server: (" +
                           IntToStrPad(static_cast<std::uint16_t>(id), 3, false) +
                           ")127.0.0.1 Connection ended (";
  EndCounts counts;
  for (const std::string& whole : lines) {
    const std::size_t at = whole.find(head);
    if (at == std::string::npos) continue;
    const std::string line = whole.substr(at);
    counts.line = line;
    const std::size_t given = line.find("): ");
    counts.given = std::stol(line.substr(given + 3));
    const std::size_t unknown = line.find(", the last ");
    counts.notKnown = unknown == std::string::npos ? 0 : std::stol(line.substr(unknown + 11));
    const std::size_t semicolon = line.rfind("; ");
    counts.dropped = line.compare(semicolon + 2, 12, "none dropped") == 0
                         ? 0
                         : std::stol(line.substr(semicolon + 2));
  }
  return counts;
}

// The client's system stops taking anything from the server, as a machine
// that was switched off: every packet to the socket is dropped before TCP
// sees it, so nothing is acknowledged or answered.
void Vanish(QTcpSocket& socket) {
  sock_filter dropAll[] = {{BPF_RET | BPF_K, 0, 0, 0}};
  sock_fprog program{1, dropAll};
  ASSERT_EQ(::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_ATTACH_FILTER,
                         &program, sizeof program),
            0);
}

class ReportServerClientsTest : public ProgramTest {
 protected:
  // The report server switched on, listening on a free loopback port.
  ReportServer& StartServer() {
    LoopApp();
    EXPECT_EQ(program.Startup(Args()), StartupOutcome::Complete);
    ProgramContext& ctx = programContext;
    program.links().SetPlatform(&platform);
    {
      QTcpServer probe;
      EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
      ctx.settings.preferences.ServerPort = probe.serverPort();
    }
    ctx.settings.preferences.ServerActive = true;
    EXPECT_TRUE(ctx.registry.SwitchService("ServerActive", true));
    ReportServer& server = *program.links().server();
    EXPECT_TRUE(server.listening());
    return server;
  }
  void TearDown() override {
    if (program.links().server() != nullptr) {
      programContext.registry.SwitchService("ServerActive", false);
    }
    program.links().SetPlatform(nullptr);
  }
  std::uint16_t port() const { return programContext.settings.preferences.ServerPort; }
  ServerOnLoopback platform{clock};
  // One tick of the server's pump, the fake clock moved on by ms first.
  void Tick(std::int64_t ms) {
    clock.AdvanceMs(ms);
    program.Tick10ms();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  // More ticks at the same time, until the server has taken every report
  // queued for it.
  void PumpQueueEmpty() {
    while (program.links().state().ServerQueue.Count() > 0) Tick(0);
  }
};

// Clients that read at their own pace in a burst of more than the server
// holds: the one that keeps up gets every report; each of the others gets
// whole reports and loses whole reports (at the bound in the burst, by the
// hold time after it); and when each leaves, its line in the error log says
// what it was given, which is what it got, and what it lost, which is the
// rest. Each client's lines are its own, none folded into another's.
TEST_F(ReportServerClientsTest, ClientsAtTheirOwnPaceGetWholeReportsAndLoseWholeReportsCounted) {
  ReportServer& server = StartServer();
  // Bytes a tick of 10 ms: a reader, two that fall behind, one that reads
  // nothing until the burst is over.
  const std::vector<qint64> paces = {0, 64 * 1024, 4096, 1};
  std::vector<std::unique_ptr<ServerClient>> clients;
  for (const qint64 pace : paces) {
    clients.push_back(std::make_unique<ServerClient>(port(), pace));
    ASSERT_TRUE(RunLoopUntil([&] { return server.connectionCount() == int(clients.size()); }));
  }
  ServerClient& reader = *clients[0];
  int filed = 0;
  // The reader is never more than 500 reports (about 600 KB) behind: far
  // inside the 8 MiB the server holds, whatever the machine's pace.
  const auto readerKeepsUp = [&] { return reader.ends + 500 >= filed; };
  // 16,000 reports of about 1.2 KB, 9 to a tick (the tick's pump takes them,
  // as its batches), each tick once the reader has kept up.
  while (filed < 16000) {
    for (int i = 0; i < 9; ++i) FileNumberedReport(program, ++filed);
    Tick(10);
    PumpQueueEmpty();
    ASSERT_TRUE(RunLoopUntil(readerKeepsUp));
    clients[1]->ReadAtPace();
    clients[2]->ReadAtPace();
  }
  // After the burst the slow ones read on at their pace, a tick of 100 ms
  // (the hold time passes for what they have not taken), then everyone reads
  // what is left, and a last report shows that everything has come.
  for (int tick = 0; tick < 300; ++tick) {
    Tick(100);
    clients[1]->ReadAtPace();
    clients[2]->ReadAtPace();
  }
  for (auto& c : clients) {
    if (c->pace > 0) c->ReadAll();
  }
  FileNumberedReport(program, ++filed);
  Tick(10);
  ASSERT_TRUE(RunLoopUntil([&] {
    Tick(10);
    return std::all_of(clients.begin(), clients.end(),
                       [&](const auto& c) { return c->Last() == filed; });
  }));
  std::vector<ClientId> ids;
  for (std::size_t i = 0; i < clients.size(); ++i)
    ids.push_back(program.links().state().ServerSlots[i]);
  // They close; the next report written to them finds them gone (a client
  // that only shut its sending side would still read it).
  for (auto& c : clients) c->socket.disconnectFromHost();
  FileNumberedReport(program, ++filed);
  ASSERT_TRUE(RunLoopUntil([&] {
    Tick(10);
    return server.connectionCount() == 0;
  }));

  long lostInAll = 0;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    SCOPED_TRACE("pace " + std::to_string(paces[i]));
    const ClientStream got = ParseClientStream(clients[i]->got);
    EXPECT_EQ(got.broken, 0);
    EXPECT_TRUE(std::is_sorted(got.numbers.begin(), got.numbers.end()));
    EXPECT_EQ(std::adjacent_find(got.numbers.begin(), got.numbers.end()), got.numbers.end());
    // It was given what it got, and the last report, which its system did
    // not take.
    const EndCounts counts = EndedLine(programContext.state.errorLog.Pending(), ids[i]);
    EXPECT_NE(counts.line.find("(the client closed it)"), std::string::npos) << counts.line;
    EXPECT_EQ(counts.notKnown, 1) << counts.line;
    EXPECT_EQ(counts.given - counts.notKnown, static_cast<long>(got.numbers.size())) << counts.line;
    EXPECT_EQ(counts.given + counts.dropped, filed) << counts.line;
    lostInAll += counts.dropped;
  }
  EXPECT_EQ(ParseClientStream(reader.got).numbers.size(), static_cast<std::size_t>(filed - 1));
  EXPECT_EQ(static_cast<std::uint64_t>(lostInAll), server.losses().reports);
  EXPECT_GT(lostInAll, 0);
  // The losses were said as they ended, each client's in lines of its own.
  for (std::size_t i = 1; i < clients.size(); ++i) {
    const std::string own = "Report server: (" +
                            IntToStrPad(static_cast<std::uint16_t>(ids[i]), 3, false) +
                            ")127.0.0.1 ";
    const auto& noted = programContext.state.errorLog.Pending();
    const bool said = std::any_of(noted.begin(), noted.end(), [&](const std::string& l) {
      return l.starts_with(own) && l.find(" dropped (") != std::string::npos;
    });
    if (EndedLine(programContext.state.errorLog.Pending(), ids[i]).dropped > 0) {
      EXPECT_TRUE(said) << i;
    }
  }
}

// A client that pauses after a burst, its buffers full, for a minute of the
// program's clock, longer than the program's three hold periods: nothing
// ends it. The system sets no limit on how long text may wait for a client
// (on Linux that limit, which cut such a connection after 45 s, also ends a
// live client whose window stays closed); the program's rule does not
// fire, since the client loses text in one hold period only (what waited for
// it past the hold time: whole reports, said when it reads again). Then it
// gets every report, whole.
TEST_F(ReportServerClientsTest, AClientThatPausesLongAfterABurstKeepsItsConnection) {
  ReportServer& server = StartServer();
  ServerClient reader(port(), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return server.connectionCount() == 1; }));
  ServerClient paused(port(), 4096);
  ASSERT_TRUE(RunLoopUntil([&] { return server.connectionCount() == 2; }));
  const ClientId pausedId = program.links().state().ServerSlots[1];
  int limit = -1;
  socklen_t size = sizeof limit;
  ASSERT_EQ(::getsockopt(static_cast<int>(platform.driver->DescriptorOf(pausedId)), IPPROTO_TCP,
                         TCP_USER_TIMEOUT, &limit, &size),
            0);
  EXPECT_EQ(limit, 0);

  // A burst at the reader's pace (never more than 500 reports behind) until
  // text waits for the paused client in the server (its own and its
  // system's buffers are full).
  int filed = 0;
  while (filed < 20000 && (filed < 1000 || server.PendingBytes(pausedId) == 0)) {
    for (int i = 0; i < 9; ++i) FileNumberedReport(program, ++filed);
    Tick(10);
    PumpQueueEmpty();
    ASSERT_TRUE(RunLoopUntil([&] { return reader.ends + 500 >= filed; }));
  }
  ASSERT_GT(server.PendingBytes(pausedId), 0u);
  // A minute without a read and without new reports.
  for (int second = 0; second < 60; ++second) Tick(1000);
  EXPECT_EQ(server.connectionCount(), 2);
  EXPECT_EQ(server.PendingBytes(pausedId), 0u);  // dropped at its hold time

  // It reads again, and new reports come.
  paused.ReadAll();
  for (int i = 0; i < 10; ++i) FileNumberedReport(program, ++filed);
  ASSERT_TRUE(RunLoopUntil([&] {
    Tick(10);
    return paused.Last() == filed && reader.ends == filed;
  }));
  EXPECT_EQ(server.connectionCount(), 2);
  const ClientStream got = ParseClientStream(paused.got);
  EXPECT_EQ(got.broken, 0);
  ASSERT_GE(got.numbers.size(), 10u);
  std::vector<int> last(10);
  std::iota(last.begin(), last.end(), filed - 9);
  EXPECT_EQ(std::vector<int>(got.numbers.end() - 10, got.numbers.end()), last);
  EXPECT_TRUE(std::is_sorted(got.numbers.begin(), got.numbers.end()));
  // What it lost is the rest, in one line, said once it had caught up.
  const std::size_t dropped = filed - got.numbers.size();
  const std::string lost =
      "Report server: (" + IntToStrPad(static_cast<std::uint16_t>(pausedId), 3, false) +
      ")127.0.0.1 " + std::to_string(dropped) + (dropped == 1 ? " report (" : " reports (");
  const auto& noted = programContext.state.errorLog.Pending();
  std::string own;
  for (const std::string& l : noted) {
    if (l.find(")127.0.0.1 ") != std::string::npos) own += l + "\n";
  }
  EXPECT_EQ(std::count_if(noted.begin(), noted.end(),
                          [&](const std::string& l) {
                            return l.starts_with(lost) &&
                                   l.find(" dropped (not taken within 16.5 s)[") !=
                                       std::string::npos;
                          }),
            1)
      << filed << " filed, " << got.numbers.size() << " got\n"
      << own;
  EXPECT_EQ(EndedLine(programContext.state.errorLog.Pending(), pausedId).given, -1);  // not ended
}

// A client whose system goes away without a word is found and its slot
// freed, with a line that says why, what it was given (what its system had
// not acknowledged is not known to have arrived) and what it lost: while
// idle, by the keep-alive probes it leaves unanswered (here 1 s, then 2
// probes 1 s apart); while reports come for it, by the program's rule of
// three hold periods in a row with a loss.
TEST_F(ReportServerClientsTest, AClientThatVanishesIsFoundAndLogged) {
  struct Case {
    const char* name;
    bool reportsGoOn;
    DeadPeerTimes times;
    std::string why;
  } cases[] = {
      {"idle", false, {1, 1, 2}, "the client stopped answering: "},
      {"while reports come", true, {3600, 5, 4}, "text dropped in 3 periods of 16.5 s in a row): "},
  };
  bool started = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.times = c.times;
    if (!started) {
      StartServer();
      started = true;
    } else {
      ASSERT_TRUE(programContext.registry.SwitchService("ServerActive", true));
    }
    ReportServer& server = *program.links().server();
    ServerClient client(port(), 0);
    ASSERT_TRUE(RunLoopUntil([&] { return server.connectionCount() == 1; }));
    const ClientId id = program.links().state().ServerSlots[0];
    const std::uint64_t lostBefore = server.losses().reports;
    int filed = 0;
    for (int i = 0; i < 20; ++i) FileNumberedReport(program, ++filed);
    ASSERT_TRUE(RunLoopUntil([&] {
      Tick(10);
      return client.ends == filed;
    }));
    Vanish(client.socket);
    if (c.reportsGoOn) {
      // Reports until text waits in the server, then one in each hold
      // period.
      while (filed < 20000 && server.PendingBytes(id) == 0) {
        for (int i = 0; i < 50; ++i) FileNumberedReport(program, ++filed);
        Tick(10);
      }
      for (int period = 0; period < 10 && server.connectionCount() == 1; ++period) {
        FileNumberedReport(program, ++filed);
        Tick(10);
        Tick(kClientHoldMs);
      }
    } else {
      ASSERT_TRUE(RunLoopUntil([&] {
        Tick(10);
        return server.connectionCount() == 0;
      }));
    }
    ASSERT_EQ(server.connectionCount(), 0);
    const EndCounts counts = EndedLine(programContext.state.errorLog.Pending(), id);
    EXPECT_NE(counts.line.find(c.why), std::string::npos) << counts.line;
    EXPECT_EQ(counts.given + counts.dropped, filed) << counts.line;
    // What its system acknowledged is what it got before it went: 20.
    EXPECT_EQ(counts.given - counts.notKnown, 20) << counts.line;
    if (c.reportsGoOn) {
      EXPECT_GT(counts.notKnown, 0) << counts.line;
      EXPECT_EQ(server.losses().reports - lostBefore, static_cast<std::uint64_t>(counts.dropped));
    } else {
      EXPECT_EQ(counts.given, 20) << counts.line;
      EXPECT_EQ(counts.dropped, 0) << counts.line;
    }
    ASSERT_TRUE(programContext.registry.SwitchService("ServerActive", false));
  }
}

// The lines of the error log's file.
std::vector<std::string> ErrorLogLines(const testing::TempDir& data) {
  std::vector<std::string> lines;
  const std::string text = data.ReadFile(kErrorLogFileName);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find("\r\n", at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A client the program ends gets whole reports to the last byte of its
// stream, and its line says what it got: one that keeps losing (the rule of
// three hold periods) once its system has taken the rest of the report it
// was in, at the close and the switch-off each one once it has been given
// what was filed before, within the bound, and the rest of its report. So
// does one that answers each report with an ACK byte (as a second copy of
// this program does on its main port) and closes at the end of the stream,
// all it was given known to have arrived: a connection closed right after
// its sending side was shut met its next answer with a reset, which threw
// away what the system had not yet handed on and cut the stream inside a
// report.
TEST_F(ReportServerClientsTest, AClientTheProgramEndsGetsWholeReportsToItsLastByte) {
  enum class End { kLossRule, kSwitchOff, kClose };
  struct Case {
    const char* name;
    End end;
    const char* why;
  } cases[] = {
      {"by the rule of loss", End::kLossRule, "(text dropped in 3 periods of 16.5 s in a row): "},
      {"at the switch-off", End::kSwitchOff, "(the report server stops): "},
      {"at the close", End::kClose, "(the report server stops): "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.end == End::kLossRule) {
      StartServer();
    } else {
      // The server again, with clients of its own.
      if (program.links().server() != nullptr) {
        ASSERT_TRUE(programContext.registry.SwitchService("ServerActive", false));
      }
      ASSERT_TRUE(RunLoopUntil([&] {
        Tick(10);
        return program.links().stoppingServer() == nullptr;
      }));
      ASSERT_TRUE(programContext.registry.SwitchService("ServerActive", true));
    }
    ReportServer& server = *program.links().server();
    RawClient reader(port());
    ASSERT_TRUE(RunLoopUntil([&] { return server.connectionCount() == 1; }));
    RawClient slow(port(), 4096);
    ASSERT_TRUE(RunLoopUntil([&] { return server.connectionCount() == 2; }));
    RawClient answering(port(), 4096);
    answering.answers = true;
    ASSERT_TRUE(RunLoopUntil([&] { return server.connectionCount() == 3; }));
    const ClientId readerId = program.links().state().ServerSlots[0];
    const ClientId slowId = program.links().state().ServerSlots[1];
    const ClientId answeringId = program.links().state().ServerSlots[2];
    // 9 reports a tick, while the reader keeps up (never more than 500
    // reports behind) and the slow ones read 2 KB a tick.
    int filed = 0;
    const auto tick = [&](std::int64_t ms) {
      for (int i = 0; i < 9; ++i) FileNumberedReport(program, ++filed);
      Tick(ms);
      ASSERT_TRUE(RunLoopUntil([&] {
        reader.Read();
        return reader.ends + 500 >= filed;
      }));
      slow.Read(2048);
      answering.Read(2048);
    };
    if (c.end == End::kLossRule) {
      // Ticks of 100 ms: what they have not taken in 16.5 s is dropped,
      // period after period.
      while (server.losses().disconnects < 2 && filed < 20000) tick(100);
      ASSERT_EQ(server.losses().disconnects, 2u);
      // They read on at their pace, the clock standing still (no bound
      // passes): each connection ends once its system has taken the rest
      // of its report and the client has had it all.
      ASSERT_TRUE(RunLoopUntil([&] {
        slow.Read(2048);
        answering.Read(2048);
        Tick(0);
        return server.connectionCount() == 1;
      }));
    } else {
      // Ticks of 10 ms, until text waits for them in the program (their
      // systems' buffers are full); none is old enough to be dropped.
      while (filed < 40000 &&
             (server.PendingBytes(slowId) == 0 || server.PendingBytes(answeringId) == 0)) {
        tick(10);
      }
      ASSERT_GT(server.PendingBytes(slowId), 0u);
      ASSERT_EQ(server.losses().reports, 0u);
      // Reports filed since the last tick, then the end: in each of its
      // waits (its ticks at the switch-off) the reader reads all that came,
      // the slow one 4 KB (2 KB), the one that answers 64 KB, about 1 MB/s.
      for (int i = 0; i < 300; ++i) FileNumberedReport(program, ++filed);
      const std::int64_t before = clock.TickMs();
      if (c.end == End::kClose) {
        platform.readsInTheClose = [&] {
          reader.Read();
          slow.Read(4096);
          answering.Read(65536);
        };
        ASSERT_TRUE(program.CloseQuery(false));
        platform.readsInTheClose = nullptr;
      } else {
        ASSERT_TRUE(programContext.registry.SwitchService("ServerActive", false));
        ASSERT_TRUE(RunLoopUntil([&] {
          reader.Read();
          slow.Read(2048);
          answering.Read(65536);
          Tick(50);
          return program.links().stoppingServer() == nullptr;
        }));
      }
      EXPECT_LE(clock.TickMs() - before, kServerCloseMs + 50);
    }
    ASSERT_TRUE(slow.ReadToEnd());
    ASSERT_TRUE(answering.ReadToEnd());
    EXPECT_FALSE(answering.gaveUp);
    const std::vector<std::string> log =
        c.end == End::kClose
            ? ErrorLogLines(data)
            : std::vector<std::string>(programContext.state.errorLog.Pending().begin(),
                                       programContext.state.errorLog.Pending().end());
    for (const auto& [id, client] : {std::pair<ClientId, RawClient*>{slowId, &slow},
                                     std::pair<ClientId, RawClient*>{answeringId, &answering}}) {
      SCOPED_TRACE(client->answers ? "it answers" : "it is silent");
      const ClientStream got = ParseClientStream(QByteArray::fromStdString(client->got));
      EXPECT_EQ(got.broken, 0);
      EXPECT_TRUE(client->got.ends_with("\x03\r\n"));
      EXPECT_TRUE(std::is_sorted(got.numbers.begin(), got.numbers.end()));
      EXPECT_EQ(std::adjacent_find(got.numbers.begin(), got.numbers.end()), got.numbers.end());
      const EndCounts counts = EndedLine(log, id);
      EXPECT_NE(counts.line.find(c.why), std::string::npos) << counts.line;
      // What it was given is what it got; given and dropped, every report.
      EXPECT_EQ(counts.given, static_cast<long>(got.numbers.size())) << counts.line;
      EXPECT_EQ(counts.given + counts.dropped, filed) << counts.line;
      if (client->answers) {
        EXPECT_EQ(counts.notKnown, 0) << counts.line;
        continue;
      }
      EXPECT_GT(counts.dropped, 0) << counts.line;
      EXPECT_NE(counts.line.find(" dropped (" +
                                 std::string(c.end != End::kLossRule ? ""
                                                                     : "not taken within "
                                                                       "16.5 s, ") +
                                 "waiting for it when the connection ended)"),
                std::string::npos)
          << counts.line;
    }
    if (c.end != End::kLossRule) {
      // The reader got every report filed before the end.
      ASSERT_TRUE(reader.ReadToEnd());
      const ClientStream all = ParseClientStream(QByteArray::fromStdString(reader.got));
      EXPECT_EQ(all.broken, 0);
      std::vector<int> every(static_cast<std::size_t>(filed));
      std::iota(every.begin(), every.end(), 1);
      EXPECT_EQ(all.numbers, every);
      const EndCounts readerCounts = EndedLine(log, readerId);
      EXPECT_EQ(readerCounts.given, filed) << readerCounts.line;
      EXPECT_EQ(readerCounts.dropped, 0) << readerCounts.line;
    }
  }
}

// Switching the report server off while the program runs does not hold the
// program: the switch returns at once, and while the connections end on the
// ticks the program goes on (a report that comes in on the main port is
// filed, and given to no one). The reader gets every report filed before the
// switch-off, whole to its last byte; the one that stopped reading is ended
// within the bound; each connection is one line. Switched on again, the
// server takes a new client; switched on again while the old one still
// stops, the old one's connections end first, within the bound.
TEST_F(ReportServerClientsTest, SwitchingTheServerOffDoesNotHoldTheProgram) {
  StartServer();
  ProgramContext& ctx = programContext;
  LinksSubsystem& links = program.links();
  // Reports, the reader keeping up, until text waits in the program for a
  // client that does not read; then more that no tick has taken yet.
  int filed = 0;
  const auto fillUntilWaiting = [&](ClientId stalledId, RawClient* reader) {
    while (filed < 40000 && links.server()->PendingBytes(stalledId) == 0) {
      for (int i = 0; i < 9; ++i) FileNumberedReport(program, ++filed);
      Tick(10);
      if (reader != nullptr) reader->Read();
    }
    ASSERT_GT(links.server()->PendingBytes(stalledId), 0u);
    for (int i = 0; i < 50; ++i) FileNumberedReport(program, ++filed);
  };
  RawClient reader(port());
  ASSERT_TRUE(RunLoopUntil([&] { return links.server()->connectionCount() == 1; }));
  RawClient stalled(port(), 4096);
  ASSERT_TRUE(RunLoopUntil([&] { return links.server()->connectionCount() == 2; }));
  const ClientId readerId = links.state().ServerSlots[0];
  const ClientId stalledId = links.state().ServerSlots[1];
  fillUntilWaiting(stalledId, &reader);

  const std::int64_t before = clock.TickMs();
  ctx.settings.preferences.ServerActive = false;  // as the Preferences' OK
  ASSERT_TRUE(ctx.registry.SwitchService("ServerActive", false));
  EXPECT_EQ(clock.TickMs(), before);  // no wait (the waits move the clock)
  EXPECT_EQ(links.server(), nullptr);
  ASSERT_NE(links.stoppingServer(), nullptr);
  EXPECT_FALSE(links.stoppingServer()->listening());
  EXPECT_TRUE(host.fastTick);
  // A report comes in on the main port meanwhile: it is filed at once, and
  // waits for no client.
  MainPort& mainPort = Connected();
  const std::size_t stored = testing::ReadDay(data.path(), "20240302").size();
  transport.in = Framed(kReport);
  mainPort.DataAvailable();
  host.posted.Drain();
  EXPECT_EQ(testing::ReadDay(data.path(), "20240302").size(), stored + 1);
  EXPECT_EQ(links.state().ServerQueue.Count(), 0);
  ASSERT_TRUE(RunLoopUntil([&] {
    reader.Read();
    Tick(10);
    return links.stoppingServer() == nullptr;
  }));
  EXPECT_LE(clock.TickMs() - before, kServerCloseMs + 10);
  EXPECT_FALSE(host.fastTick);

  const auto& noted = ctx.state.errorLog.Pending();
  std::vector<int> every(static_cast<std::size_t>(filed));
  std::iota(every.begin(), every.end(), 1);
  ASSERT_TRUE(reader.ReadToEnd());
  const ClientStream all = ParseClientStream(QByteArray::fromStdString(reader.got));
  EXPECT_EQ(all.broken, 0);
  EXPECT_EQ(all.numbers, every);
  EXPECT_TRUE(reader.got.ends_with("\x03\r\n"));
  const EndCounts readerCounts = EndedLine(noted, readerId);
  EXPECT_NE(readerCounts.line.find("(the report server stops): "), std::string::npos);
  EXPECT_EQ(readerCounts.given, filed) << readerCounts.line;
  EXPECT_EQ(readerCounts.dropped, 0) << readerCounts.line;
  // The one that stopped reading got whole reports, what it was given (its
  // system may have taken all: what it did not is dropped and counted).
  ASSERT_TRUE(stalled.ReadToEnd());
  const ClientStream got = ParseClientStream(QByteArray::fromStdString(stalled.got));
  EXPECT_TRUE(std::is_sorted(got.numbers.begin(), got.numbers.end()));
  const EndCounts stalledCounts = EndedLine(noted, stalledId);
  EXPECT_NE(stalledCounts.line.find("(the report server stops): "), std::string::npos);
  EXPECT_EQ(stalledCounts.given, static_cast<long>(got.numbers.size())) << stalledCounts.line;
  EXPECT_EQ(stalledCounts.given + stalledCounts.dropped, filed) << stalledCounts.line;
  for (const ClientId id : {readerId, stalledId}) {
    const std::string head =
        "(" + IntToStrPad(static_cast<std::uint16_t>(id), 3, false) + ")127.0.0.1 Connection ended";
    EXPECT_EQ(
        std::count_if(noted.begin(), noted.end(),
                      [&](const std::string& l) { return l.find(head) != std::string::npos; }),
        1);
  }

  // On again: a new client is taken.
  ctx.settings.preferences.ServerActive = true;
  ASSERT_TRUE(ctx.registry.SwitchService("ServerActive", true));
  ASSERT_TRUE(links.server()->listening());
  RawClient next(port(), 4096);
  ASSERT_TRUE(RunLoopUntil([&] { return links.server()->connectionCount() == 1; }));
  const ClientId nextId = links.state().ServerSlots[0];
  // Off and at once on again while that one has text waiting: its
  // connection ends first, within the bound, then the new server listens.
  filed = 0;
  fillUntilWaiting(nextId, nullptr);
  ASSERT_TRUE(ctx.registry.SwitchService("ServerActive", false));
  ASSERT_NE(links.stoppingServer(), nullptr);
  const std::int64_t again = clock.TickMs();
  ASSERT_TRUE(ctx.registry.SwitchService("ServerActive", true));
  EXPECT_EQ(links.stoppingServer(), nullptr);
  EXPECT_LE(clock.TickMs() - again, kServerCloseMs);
  const EndCounts nextCounts = EndedLine(noted, nextId);
  EXPECT_NE(nextCounts.line.find("(the report server stops): "), std::string::npos);
  EXPECT_EQ(nextCounts.given + nextCounts.dropped, filed) << nextCounts.line;
  ASSERT_TRUE(links.server()->listening());
  RawClient last(port());
  EXPECT_TRUE(RunLoopUntil([&] { return links.server()->connectionCount() == 1; }));
}

// Each connection that ends is one line in the error log, with its counts,
// also when reports still waited for it. Connections that took nothing and
// lost nothing (a probe's connect and close, also one found only by reports
// filed after it closed, some of which still waited for it then) are said
// per address, with their number, once an hour of the program's clock and at
// the close; the server's window still shows each.
TEST_F(ReportServerClientsTest, OneErrorLogLinePerConnectionAndBareOnesCountedPerAddress) {
  ReportServer& server = StartServer();
  RawClient reader(port());
  ASSERT_TRUE(RunLoopUntil([&] { return server.connectionCount() == 1; }));
  const ClientId readerId = program.links().state().ServerSlots[0];
  int filed = 0;
  const auto fileAndRead = [&](int reports) {
    for (int i = 0; i < reports; ++i) FileNumberedReport(program, ++filed);
    return RunLoopUntil([&] {
      Tick(10);
      reader.Read();
      return reader.ends == filed;
    });
  };
  // Probes: seven close with a reset, found at once; fourteen close as
  // programs do, found by the next report written to them (which they
  // never took), seven of them when three reports are filed at once (the
  // last still waits when the reset comes).
  const auto probes = [&](int n) {
    for (int i = 0; i < n; ++i) {
      RawClient probe(port());
      ASSERT_TRUE(RunLoopUntil([&] { return server.connectionCount() == 2; }));
      if (i % 3 == 0) {
        probe.Reset();
      } else {
        const ClientId id = program.links().state().ServerSlots[1];
        probe.Close();
        ASSERT_TRUE(RunLoopUntil([&] { return server.SendsNoMore(id); }));
        ASSERT_TRUE(fileAndRead(i % 3 == 1 ? 1 : 3));
      }
      ASSERT_TRUE(RunLoopUntil([&] {
        Tick(10);
        return server.connectionCount() == 1;
      }));
    }
  };
  const auto noted = [&](const std::string& part) {
    const auto& pending = programContext.state.errorLog.Pending();
    return std::count_if(pending.begin(), pending.end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  };
  const auto shown = [&](const std::string& part) {
    return std::count_if(server.log().begin(), server.log().end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  };
  probes(21);
  // The window shows each as it was: what was written to them is not known
  // to have arrived, and what still waited is dropped; the server counts
  // that as no loss.
  EXPECT_EQ(shown(" Connection ended (the client closed it): 0 reports given; none dropped"), 7);
  EXPECT_EQ(shown(" Connection ended (the client closed it): 1 report given, the last 1 of them"),
            7);
  EXPECT_EQ(shown(" dropped (waiting for it when the connection ended)"), 7);
  EXPECT_EQ(server.losses().reports, 0u);
  ASSERT_TRUE(fileAndRead(20));

  // A client that leaves while reports wait for it.
  RawClient stalled(port(), 4096);
  ASSERT_TRUE(RunLoopUntil([&] { return server.connectionCount() == 2; }));
  const ClientId stalledId = program.links().state().ServerSlots[1];
  const int filedBefore = filed;
  while (filed < 20000 && server.PendingBytes(stalledId) == 0) ASSERT_TRUE(fileAndRead(50));
  stalled.Reset();
  ASSERT_TRUE(RunLoopUntil([&] {
    Tick(10);
    return server.connectionCount() == 1;
  }));

  const std::string stalledText =
      "(" + IntToStrPad(static_cast<std::uint16_t>(stalledId), 3, false) + ")127.0.0.1 ";
  EXPECT_EQ(noted(stalledText), 1);
  const EndCounts counts = EndedLine(programContext.state.errorLog.Pending(), stalledId);
  EXPECT_NE(counts.line.find("(the client closed it): "), std::string::npos) << counts.line;
  EXPECT_NE(counts.line.find(" dropped (waiting for it when the connection ended"),
            std::string::npos)
      << counts.line;
  EXPECT_EQ(counts.given + counts.dropped, filed - filedBefore) << counts.line;
  // The probes: no line of their own in the error log.
  EXPECT_EQ(noted(" Connection ended ("), 1);
  EXPECT_EQ(server.losses().reports, static_cast<std::uint64_t>(counts.dropped));
  const std::string bare =
      "Report server: 127.0.0.1 21 connections ended that took no report "
      "and lost none[";
  EXPECT_EQ(noted("connections ended that took"), 0);
  // An hour after the first of them: one line.
  Tick(kServerBareLinesMs);
  EXPECT_EQ(noted(bare), 1);
  Tick(kServerBareLinesMs);
  EXPECT_EQ(noted("ended that took no report"), 1);

  // Three more, then the close says them; the reader's line is its own.
  probes(3);
  ASSERT_TRUE(programContext.registry.SwitchService("ServerActive", false));
  EXPECT_EQ(noted("Report server: 127.0.0.1 3 connections ended that took no report"), 1);
  const EndCounts readerCounts = EndedLine(programContext.state.errorLog.Pending(), readerId);
  EXPECT_NE(readerCounts.line.find("(the report server stops): "), std::string::npos)
      << readerCounts.line;
  EXPECT_EQ(readerCounts.given, filed) << readerCounts.line;
}

// A client that shuts its sending side right after it connects (as
// "nc -N" and "socat -u" do) is served: its commands end, its reports go on.
// Once it closes, the next report written to it finds it gone.
TEST_F(ReportServerClientsTest, AClientThatShutsItsSendingSideIsServedUntilItCloses) {
  ReportServer& server = StartServer();
  RawClient client(port());
  client.ShutSending();
  ASSERT_TRUE(RunLoopUntil([&] { return server.connectionCount() == 1; }));
  const ClientId id = program.links().state().ServerSlots[0];
  int filed = 0;
  while (filed < 1000) {
    for (int i = 0; i < 10; ++i) FileNumberedReport(program, ++filed);
    ASSERT_TRUE(RunLoopUntil([&] {
      Tick(10);
      client.Read();
      return client.ends == filed;
    }));
  }
  EXPECT_EQ(server.connectionCount(), 1);
  const ClientStream got = ParseClientStream(QByteArray::fromStdString(client.got));
  EXPECT_EQ(got.broken, 0);
  std::vector<int> every(1000);
  std::iota(every.begin(), every.end(), 1);
  EXPECT_EQ(got.numbers, every);

  client.Close();
  FileNumberedReport(program, ++filed);
  ASSERT_TRUE(RunLoopUntil([&] {
    Tick(10);
    return server.connectionCount() == 0;
  }));
  const EndCounts counts = EndedLine(programContext.state.errorLog.Pending(), id);
  EXPECT_NE(counts.line.find("(the client closed it): 1001 reports given, the last 1 of them "),
            std::string::npos)
      << counts.line;
  EXPECT_EQ(counts.dropped, 0) << counts.line;
}

// A client that sends no more (it shut its sending side, or closed: the
// server cannot tell which until a write or the keep-alive finds it gone)
// and was given nothing gives its place to a new client when all 24 are
// taken: the one whose sending ended last goes, is closed and counted with
// the connections that took nothing. A reader that was given reports keeps
// its place, its sending ended last or not; with 24 clients that still send,
// the 25th is refused as before.
TEST_F(ReportServerClientsTest, AClientThatSendsNoMoreAndWasGivenNothingGivesItsPlace) {
  ReportServer& server = StartServer();
  const LinksState& state = program.links().state();
  RawClient reader(port());
  ASSERT_TRUE(RunLoopUntil([&] { return server.connectionCount() == 1; }));
  const ClientId readerId = state.ServerSlots[0];
  int filed = 0;
  const auto fileAndRead = [&](int reports, RawClient& other) {
    const int before = filed;
    for (int i = 0; i < reports; ++i) FileNumberedReport(program, ++filed);
    return RunLoopUntil([&] {
      Tick(10);
      reader.Read();
      other.Read();
      return reader.ends == filed && other.ends == filed - before;
    });
  };
  ASSERT_TRUE(fileAndRead(5, reader));

  // 23 more that still send: the 25th is refused and its connection ended.
  std::vector<std::unique_ptr<RawClient>> others;
  std::vector<ClientId> otherIds;
  for (int i = 0; i < kMaxServerClients - 1; ++i) {
    others.push_back(std::make_unique<RawClient>(port()));
    ASSERT_TRUE(RunLoopUntil([&] { return server.connectionCount() == i + 2; }));
    otherIds.push_back(state.ServerSlots[static_cast<std::size_t>(i + 1)]);
  }
  RawClient refused(port());
  ASSERT_TRUE(RunLoopUntil([&] {
    refused.Read();
    return refused.ended;
  }));
  EXPECT_EQ(server.log().back().find("127.0.0.1 Connection refused: 24 clients connected["), 0u)
      << server.log().back();
  EXPECT_EQ(server.connectionCount(), kMaxServerClients);

  // They stop sending, one after another, as probes that close and readers
  // that only read; the reader that was given reports stops last.
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (i % 2 == 0) {
      others[i]->ShutSending();
    } else {
      others[i]->Close();
    }
    ASSERT_TRUE(RunLoopUntil([&] { return server.SendsNoMore(otherIds[i]); }));
  }
  reader.ShutSending();
  ASSERT_TRUE(RunLoopUntil([&] { return server.SendsNoMore(readerId); }));

  // A new client: the last of the others gives its place (it only reads, and
  // sees its connection end with nothing in it).
  RawClient newcomer(port());
  RawClient& yielded = *others.back();
  const auto said = [&](const std::string& part) {
    return std::count_if(server.log().begin(), server.log().end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  };
  ASSERT_TRUE(RunLoopUntil([&] {
    return said(" Connection Successful[") == kMaxServerClients + 1 ||
           said(" Connection refused: ") == 2;
  }));
  EXPECT_EQ(server.connectionCount(), kMaxServerClients);
  const auto connected = [&](ClientId id) {
    return std::find(state.ServerSlots.begin(), state.ServerSlots.end(), id) !=
           state.ServerSlots.end();
  };
  for (std::size_t i = 0; i + 1 < otherIds.size(); ++i) EXPECT_TRUE(connected(otherIds[i]));
  EXPECT_TRUE(connected(readerId));
  ASSERT_FALSE(connected(otherIds.back()));
  ASSERT_TRUE(RunLoopUntil([&] {
    yielded.Read();
    return yielded.ended;
  }));
  EXPECT_TRUE(yielded.got.empty());
  const std::string yieldedText =
      "(" + IntToStrPad(static_cast<std::uint16_t>(otherIds.back()), 3, false) + ")127.0.0.1 ";
  const std::string yieldedLine = yieldedText +
                                  "Connection ended (a new client took its place: it sends no "
                                  "more and was given nothing): 0 reports given; none dropped[";
  EXPECT_EQ(std::count_if(server.log().begin(), server.log().end(),
                          [&](const std::string& line) { return line.starts_with(yieldedLine); }),
            1);
  // Counted with the connections that took nothing and lost nothing.
  const auto noted = [&](const std::string& part) {
    const auto& pending = programContext.state.errorLog.Pending();
    return std::count_if(pending.begin(), pending.end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  };
  EXPECT_EQ(noted(yieldedText), 0);
  Tick(kServerBareLinesMs);
  EXPECT_EQ(noted("Report server: 127.0.0.1 1 connection ended that took no report and lost "
                  "none["),
            1);

  // The reader, whose sending ended last, is served on; so is the newcomer.
  ASSERT_TRUE(fileAndRead(5, newcomer));
  const ClientStream got = ParseClientStream(QByteArray::fromStdString(reader.got));
  EXPECT_EQ(got.broken, 0);
  EXPECT_EQ(got.numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(connected(readerId));
}

TEST_F(ProgramTest, AMultiLinkImportIsFiledThroughLinkThirtyThree) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  ctx.settings.preferences.UseMulti = true;
  ASSERT_TRUE(ctx.registry.SwitchService("UseMulti", true));
  ASSERT_NE(program.links().manager(), nullptr);
  ReportImport& import = program.portEngine().import();
  for (const char c : Framed(kReport)) import.CommunicateFile(c);
  // The import handed it on; the links' pump files it.
  EXPECT_EQ(ctx.lists.ImportLines->Count(), 0);
  EXPECT_EQ(program.links().PendingImportReports(), 1);
  EXPECT_TRUE(testing::ReadDay(data.path(), "20240302").empty());
  const int repaints = host.terminalRepaints;
  for (int i = 0; i < 5; ++i) {
    clock.AdvanceMs(10);
    program.Tick10ms();
  }
  EXPECT_EQ(program.links().PendingImportReports(), 0);
  EXPECT_GT(host.terminalRepaints, repaints);  // the link's lines show at once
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

TEST_F(ProgramTest, AnImportEndsOnlyOnceLinkThirtyThreeHandedOnEveryReport) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  ctx.settings.preferences.UseMulti = true;
  ASSERT_TRUE(ctx.registry.SwitchService("UseMulti", true));
  ReportImport& import = program.portEngine().import();
  ASSERT_TRUE(import.Start());
  // Three reports read from the file, then its end: the end's countdown is at
  // its last tick while link 33 still holds all three.
  for (int n = 0; n < 3; ++n) {
    std::vector<std::string> report = kReport;
    report[1] = "  *    SEQ=100" + std::to_string(n) + "+  00100 TEST";
    for (const char c : Framed(report)) import.CommunicateFile(c);
  }
  ASSERT_GT(program.links().PendingImportReports(), 0);
  ctx.mainPort.ImportEndCountdown = 1;
  program.Tick100ms();
  EXPECT_TRUE(ctx.mainPort.ImportRunning);  // held: link 33 still had reports
  // The links' pump runs ten times between two 100 ms ticks.
  for (int i = 0; i < 5 && ctx.mainPort.ImportRunning; ++i) {
    for (int fast = 0; fast < 10; ++fast) {
      clock.AdvanceMs(10);
      program.Tick10ms();
    }
    program.Tick100ms();
  }
  EXPECT_FALSE(ctx.mainPort.ImportRunning);
  EXPECT_EQ(program.links().PendingImportReports(), 0);
  EXPECT_EQ(testing::ReadDay(data.path(), "20240302").size(), 3u);
}

TEST_F(ProgramTest, ACloseAnsweredNoOrFromTheViewerChangesNothing) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  ctx.settings.preferences.ConfirmClose = true;
  host.answer = false;
  trace.calls.clear();
  EXPECT_FALSE(program.CloseQuery(true));
  ctx.viewer.ViewingMode = true;
  EXPECT_FALSE(program.CloseQuery(true));
  EXPECT_EQ(trace.calls, (std::vector<std::string>{"question", "live view"}));
  EXPECT_FALSE(ctx.state.Closing);
  // Without the question (a signal) it closes.
  ctx.viewer.ViewingMode = false;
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
      ProgramContext pctx(clock);
      Program p(pctx, transport, host.posted);
      p.AttachHost(&host.host);
      StartupArgs a;
      a.args = {dataDir.path()};
      a.ProgramDir = programDir.path();  // nothing ships there
      ASSERT_EQ(p.Startup(a), c.outcome) << c.name;
      if (c.outcome != StartupOutcome::SecondCopy) {
        // Said in the error log at once: no timer writes it after such a stop.
        const std::string log = dataDir.ReadFile("Errorlog.txt");
        EXPECT_NE(log.find(c.missing != nullptr ? "not found !! (the start stops here)"
                                                : "Set first Date and Time"),
                  std::string::npos)
            << c.name << "\n"
            << log;
      }
      pctx.settings.preferences.ConfirmClose = false;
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

// A default table is copied only where its name is free: a link at the
// name (dangling, to a place outside the data folder) is left as it is and
// said in the error log, and nothing is made where it leads.
TEST_F(ProgramTest, ADefaultIsNeverCopiedThroughALinkAtItsName) {
  testing::TempDir outside;
  ASSERT_EQ(::symlink((outside / "Quorlen.Exc").c_str(), (data / "Quorlen.Exc").c_str()), 0);
  program.Startup(Args());
  EXPECT_FALSE(FileExists(outside / "Quorlen.Exc"));
  EXPECT_EQ(data.ReadFile("Quorlen.Rrn"), "shipped Quorlen.Rrn\r\n");
  const auto& log = programContext.state.errorLog.Pending();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& line) {
                           return line.find("Default Quorlen.Exc not copied: a symbolic link") !=
                                  std::string::npos;
                         }),
            log.end());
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
    ProgramContext pctx(clock);
    Program p(pctx, transport, host.posted);
    p.AttachHost(&host.host);
    StartupArgs a;
    a.args = {dataDir.path()};
    a.ProgramDir = programDir.path();
    ASSERT_EQ(p.Startup(a), StartupOutcome::Complete);
    const bool listened =
        std::find(t.calls.begin(), t.calls.end(), "listen Quorlen Quorlen") != t.calls.end();
    const auto& notes = pctx.state.errorLog.Pending();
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
  const auto useKeys = [&](ProgramContext& c) {
    c.settings.PasswordBox = std::make_unique<PasswordProtector>(keys / "quorlen/password.key");
  };
  useKeys(programContext);
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);

  const std::string sealed = data.ReadFile("Quorlenc.INI");
  for (const char* key : {"MMCPassword", "IpUserpassword", "EpgPassword", "EpgMonitorPassword"}) {
    EXPECT_NE(sealed.find(std::string("\n") + key + "=ENC1:"), std::string::npos) << key;
  }
  for (const char* clear : {"mmc word", "s3cr", "EPGPW", "MONI"}) {
    EXPECT_EQ(sealed.find(clear), std::string::npos) << clear;
  }
  EXPECT_NE(sealed.find("IpUsername=OPER"), std::string::npos);  // the rest as it was
  const Settings& set = programContext.settings;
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
  programContext.settings.preferences.ConfirmClose = false;
  ASSERT_TRUE(program.CloseQuery(true));
  program.Destroy();

  // The next start opens the sealed values to the same passwords and leaves
  // them as they are.
  const std::string beforeSecondStart = data.ReadFile("Quorlenc.INI");
  Trace t;
  FakeTransport transport2(t);
  FakeHost host2(t);
  ProgramContext againCtx(clock);
  Program again(againCtx, transport2, host2.posted);
  again.AttachHost(&host2.host);
  useKeys(againCtx);
  ASSERT_EQ(again.Startup(Args()), StartupOutcome::Complete);
  const Settings& read = againCtx.settings;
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
      : transport(trace),
        host(trace),
        programContext(clock),
        program(programContext, transport, host.posted) {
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
    programContext.settings.printer.PrinterName = PrinterName;
  }
  // kReport received, shown in the viewer (WorkDir, day) and queued by the
  // Print command.
  void PrintReport(const std::string& WorkDir, const std::string& day) {
    ProgramContext& ctx = programContext;
    TThreadStringList lines;
    lines.Add("\x02");
    for (const std::string& l : kReport) lines.Add(l);
    program.storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
    ctx.viewer.ViewDay = day;
    ctx.viewer.CurrentDayDir = DayFolder(WorkDir, day);
    ctx.viewer.ViewRecordNo = 0;
    ctx.viewer.ViewRecord = testing::ReadDay(WorkDir, day).at(0);
    ctx.viewer.ViewingMode = true;
    program.printing().Print1Click();
    ctx.viewer.ViewingMode = false;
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
  ProgramContext programContext;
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
      // The program closes before an idle pass prints it.
      first.PrintReport(work.path(), kDay);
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
    next.host.posted.Drain();  // the event loop asks the question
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

// What the user must read stays on the message line: a print's result (also
// written on the terminal) is still there four seconds later, though the
// exchange hung up meanwhile and the port counts down to its next opening
// every second, in its own panel. The port's word waits until the result
// has had its time.
TEST_F(ProgramTest, APrintResultStaysOnTheMessageLineThroughAReconnectCountdown) {
  constexpr const char* kDay = "20240302";
  testing::TempDir work;
  work.WriteFile("Quorlenc.INI",
                 "[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort=2323\r\n");
  StartupArgs args = Args();
  args.args = {work.path()};
  PrintingRun run(clock);
  run.Start(args);
  for (int s = 0; s < 4; ++s) run.Second(clock);  // the port opens
  ASSERT_TRUE(run.transport.open);
  ProgramContext& ctx = run.programContext;
  run.PrintReport(work.path(), kDay);
  const auto messageLine = [&] {
    std::string shown;
    for (const auto& [n, text] : run.host.statusLines) {
      if (n == 2) shown = text;
    }
    return shown;
  };
  const auto portPanel = [&] {
    std::string shown;
    for (const auto& [n, text] : run.host.statusLines) {
      if (n == 1) shown = text;
    }
    return shown;
  };
  run.program.Idle();
  const std::string dest = "printer Office";
  EXPECT_EQ(messageLine(), PrintWaitText(dest));
  // F12: the document ends at the printer's next second.
  ASSERT_TRUE(ctx.registry.RunMenuCommand("PaperKey"));
  for (int s = 0; s < 3 && messageLine() != PrintedText(dest); ++s) run.Second(clock);
  ASSERT_EQ(messageLine(), PrintedText(dest));
  EXPECT_NE(run.host.portTerminal.find("\r\n" + PrintedText(dest) + "\r\n"), std::string::npos)
      << run.host.portTerminal;

  // The exchange hangs up: the port closes and counts down six seconds.
  run.program.portEngine().port().ComPort1WsDisconnect();
  for (int s = 0; s < 4; ++s) {
    run.Second(clock);
    EXPECT_EQ(messageLine(), PrintedText(dest)) << s;
  }
  EXPECT_EQ(portPanel().substr(0, 30), " Opening of TCP/IP delayed by ");
  run.Second(clock);
  EXPECT_EQ(messageLine().substr(0, 25), " IP DisConnect received (");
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
    for (int pass = 1; pass <= c.pass; ++pass) {
      run.program.Tick1s();
      EXPECT_TRUE(run.windows.asked.empty()) << "asked inside pass " << pass;
    }
    ASSERT_EQ(run.host.posted.waiting(), 1u);
    run.host.posted.Drain();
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
  // The question is posted and stands: nobody runs it.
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
  EXPECT_GE(run.host.posted.waiting(), 1u) << "the question waits";
  EXPECT_GT(filedAt, 0) << "no report filed within 6 s";
  EXPECT_TRUE(run.program.printing().queueQuestionPending());
  EXPECT_TRUE(FileExists(data.path() + kPrintQueueFileName)) << "kept until answered";
}

// A name the import dialog adds reaches the link rows, so the next Apply
// keeps it instead of writing the old one back.
TEST_F(ProgramTest, AnExchangeNameAddedByTheImportSurvivesTheNextApply) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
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
    ProgramContext pctx(clock);
    Program p(pctx, transport, host.posted);
    p.AttachHost(&host.host);
    StartupArgs a;
    a.args = {dataDir.path()};
    a.ProgramDir = programDir.path();
    ASSERT_EQ(p.Startup(a), StartupOutcome::Complete);
    std::vector<std::string> report = {"    NORTH             2024-03-02  14:05:49",
                                       "  *    SEQ=1001+  5554 STATUS"};
    report.resize(22, "    FILLER");
    report[c.line] = "    PAGRETRY : 0";
    TThreadStringList lines;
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
  void ChooseMainPort(const PortDialogOpening&) override { calls.push_back("choose port"); }
  void SetDefaultPalette() override {}
  void SizeToFont() override {}
  void Tell(const std::string& text) override { calls.push_back("tell " + text); }
};

TEST_F(ProgramTest, TheCallOutWritesOnTheTerminalAndTheStatusLine) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  ctx.settings.preferences.AlarmCtrActive = true;
  ASSERT_TRUE(ctx.registry.SwitchService(kCallOutService, true));
  ASSERT_NE(program.callOut().engine(), nullptr);
  program.callOut().engine()->SetState(CallOutStage::WaitModemRelease);  // waiting for the modem
  CopyDataPayload p;
  p.Code = 11;
  program.LocalMessage(kModemSharingMessage, p.EncodeAsString());
  EXPECT_EQ(host.portTerminal, "Program Error, wrong state : 011\r\n");
  EXPECT_EQ(program.callOut().engine()->CallOutState(), 6100);
  // A channel that fails shows on the status line.
  program.callOut().engine()->SetState(CallOutStage::WaitMail);
  program.callOut().engine()->MailSessionEnded(false, "Couldn't connect to server");
  ASSERT_FALSE(host.statusLines.empty());
  EXPECT_EQ(host.statusLines.back(),
            std::make_pair(2, std::string("Call-Out: Email failed: Couldn't connect to server")));
}

// The alarm lists are collected by the program's call-out side and counted
// down on its second: no window is there to do it.
TEST_F(ProgramTest, TheAlarmListIsCollectedOnTheProgramsSecondWithoutAnyWindow) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  ctx.settings.preferences.AlarmCtrActive = true;
  ctx.settings.callOut.CalloutAlarmListActive = true;
  ASSERT_TRUE(ctx.registry.SwitchService(kCallOutService, true));
  TThreadStringList lines;
  for (const char* l : {"\x02", "    NORTH             2024-03-02  14:05:49", "    SEQ=0001+  11",
                        "    SEQ=0042.", "x", "x", "x", "       SBL ALARMS", "       CAT X",
                        "       AB12   PCM 1 FAULT      MAJ      0012  10:15              ACK   "
                        "NOTE TEXT"}) {
    lines.Add(l);
  }
  program.storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
  const AlarmListSupervision& list = program.callOut().alarmList();
  const auto collected = [&list] {
    std::size_t rows = 0;
    for (int e = 0; e < AlarmListCollector::kSlots; ++e) {
      rows += list.collector().Slot(e).AlarmRows.size();
    }
    return rows;
  };
  EXPECT_EQ(collected(), 1u);
  ASSERT_EQ(list.Grid().size(), 1u);
  EXPECT_EQ(list.Grid()[0][3], "PCM 1 FAULT     ");
  for (int s = 0; s < 2; ++s) {
    clock.AdvanceSeconds(1);
    program.Tick1s();
  }
  EXPECT_EQ(collected(), 0u);  // emptied two seconds after its list completed
}

TEST_F(ProgramTest, ThePreferencesSwitchEveryOptionalServiceAtRunTime) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  RecordingPreferencesHost prefs;
  // The dialog's OK: the switches compared before and after, then the steps.
  auto setAll = [&](bool on) {
    const PreferenceSwitches before = PreferenceSwitches::Of(ctx.settings.preferences);
    PreferencesSettings& p = ctx.settings.preferences;
    p.BehaviorValues = p.AlarmCtrActive = p.RepmonActive = p.ServerActive = p.UseMulti = on;
    RunPreferenceSteps(ctx, program.portEngine().state(), program.poster(), prefs,
                       PreferenceSteps(before, PreferenceSwitches::Of(p)));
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

// --- The store's life across runs -------------------------------------------------

// One run of the program on a data folder: its own clock, fake port and host.
struct ProgramRun {
  ProgramRun(const testing::TempDir& shipped, const testing::TempDir& data,
             const UserFolders& folders)
      : transport(trace),
        host(trace),
        programContext(clock),
        program(programContext, transport, host.posted) {
    program.AttachHost(&host.host);
    args.args = {data.path()};
    args.ProgramDir = shipped.path();
    args.HomeDir = args.CurrentDir = data.path();
    args.UnfiledFolders = folders;
  }
  ~ProgramRun() { program.Destroy(); }
  StartupOutcome Start() { return program.Startup(args); }
  void Connect() {
    PortSettings& p = programContext.settings.port;
    p.ComPort1 = "COMA";
    p.IPAddress = "127.0.0.1";
    p.IpPort = "2323";
    program.portEngine().port().OpenComPort();
    program.portEngine().port().ComPort1WsConnect();
  }
  // The exchange sends bytes; the port reads them and the next tick feeds.
  void Receive(const std::string& bytes) {
    transport.in += bytes;
    program.portEngine().port().DataAvailable();
    program.Tick100ms();
  }
  long Acks() const {
    return static_cast<long>(std::count(transport.out.begin(), transport.out.end(), '\x06'));
  }
  std::size_t Close() {
    EXPECT_TRUE(program.CloseQuery(false));
    program.Destroy();
    return program.ReportsLost();
  }

  FakeClock clock{{2024, 3, 2, 14, 5, 0, 0}};
  Trace trace;
  FakeTransport transport;
  FakeHost host;
  ProgramContext programContext;
  Program program;
  StartupArgs args;
};

std::vector<std::string> Report(const std::string& time, const std::string& text) {
  return {"    NORTH             2024-03-02  " + time, "  *    SEQ=1001+  00100 TEST",
          "    " + text, "    LINE 3"};
}

class StoreLifeTest : public ::testing::Test {
 protected:
  StoreLifeTest() {
    for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc"}) {
      shipped.WriteFile(f, std::string("shipped ") + f + "\r\n");
    }
    folders.stateHome = user.path() + "state";
    folders.runtimeDir = user.path() + "run";
  }
  std::vector<TDayIndexRecord> Index() {
    std::vector<TDayIndexRecord> records;
    ReadDayIndex(data.path() + "M202403/Day02/20240302.IDX", records);
    return records;
  }
  std::string BodyText(const TDayIndexRecord& rec) {
    std::string text;
    for (const std::string& l :
         ReadStoredReport(data.path(), rec, std::vector<std::string>(65)).lines) {
      text += l + "|";
    }
    return text;
  }
  // Runs the program in a child process on the data folder: started,
  // connected and fed by receive, then killed without warning once it has
  // acknowledged acks reports.
  void RunKilledAfter(long acks, const std::function<void(ProgramRun&)>& receive) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ProgramRun run(shipped, data, folders);
      const bool started = run.Start() == StartupOutcome::Complete;
      run.Connect();
      receive(run);
      if (started && run.Acks() == acks) ::kill(::getpid(), SIGKILL);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended by itself: " << status;
  }
  // The state folder's file of unfiled reports (named for the data folder).
  std::string StateFile() { return UnfiledReportsPaths(data.path(), folders)[1]; }
  std::string DataFile() { return data.path() + kUnfiledReportsFileName; }

  testing::TempDir shipped, data, user;
  UserFolders folders;
};

// The data folder's disk is full: a report is kept and, as the data folder
// cannot take the file of unfiled reports either, saved in the user's state
// folder at once, so it is acknowledged. The close loses nothing; the next
// start, with room again, files it before the port opens, and the file goes.
TEST_F(StoreLifeTest, AReportKeptAtACloseOnAFullDataFolderIsFiledAtTheNextStart) {
  {
    ProgramRun run(shipped, data, folders);
    ASSERT_EQ(run.Start(), StartupOutcome::Complete);
    run.Connect();
    SimulatedDisk full(0, data.path());
    run.Receive(Framed(Report("14:05:49", "KEPT")));
    EXPECT_EQ(run.Acks(), 1);
    EXPECT_EQ(run.program.storeWriter().KeptReportCount(), 1u);
    EXPECT_TRUE(FileExists(StateFile()));
    EXPECT_FALSE(FileExists(DataFile()));
    EXPECT_EQ(run.Close(), 0u);
  }
  EXPECT_TRUE(Index().empty());
  ASSERT_TRUE(FileExists(StateFile()));

  ProgramRun next(shipped, data, folders);
  ASSERT_EQ(next.Start(), StartupOutcome::Complete);
  EXPECT_FALSE(next.transport.open);  // filed before any port opened
  const std::vector<TDayIndexRecord> index = Index();
  ASSERT_EQ(index.size(), 1u);
  EXPECT_NE(BodyText(index[0]).find("KEPT"), std::string::npos);
  EXPECT_FALSE(FileExists(StateFile()));
  EXPECT_EQ(next.program.storeWriter().KeptReportCount(), 0u);
}

// The day's folder cannot be made (a file stands where it belongs), but the
// data folder takes "QLUnfiled.TXT": a second run that closes before the
// store is mended appends its report to the file the first run left, so the
// run after that files both, in order, once each.
TEST_F(StoreLifeTest, ASecondCloseBeforeTheStoreIsMendedKeepsBothRunsReports) {
  data.WriteFile("M202403", "a file where the month folder belongs");
  {
    ProgramRun first(shipped, data, folders);
    ASSERT_EQ(first.Start(), StartupOutcome::Complete);
    first.Connect();
    first.Receive(Framed(Report("14:05:10", "FIRST RUN")));
    EXPECT_EQ(first.Acks(), 1);
    EXPECT_EQ(first.Close(), 0u);
  }
  const std::string afterFirst = data.ReadFile(kUnfiledReportsFileName);
  ASSERT_NE(afterFirst.find("FIRST RUN"), std::string::npos);
  {
    ProgramRun second(shipped, data, folders);
    ASSERT_EQ(second.Start(), StartupOutcome::Complete);
    EXPECT_EQ(second.program.storeWriter().KeptReportCount(), 1u);  // still not fileable
    second.Connect();
    second.Receive(Framed(Report("14:05:20", "SECOND RUN")));
    EXPECT_EQ(second.Acks(), 1);
    EXPECT_EQ(second.Close(), 0u);
  }
  const std::string afterSecond = data.ReadFile(kUnfiledReportsFileName);
  EXPECT_EQ(afterSecond.substr(0, afterFirst.size()), afterFirst);  // appended, never written anew
  EXPECT_NE(afterSecond.find("SECOND RUN"), std::string::npos);
  EXPECT_FALSE(FileExists(StateFile()));

  std::filesystem::remove(data.path() + "M202403");
  ProgramRun third(shipped, data, folders);
  ASSERT_EQ(third.Start(), StartupOutcome::Complete);
  const std::vector<TDayIndexRecord> index = Index();
  ASSERT_EQ(index.size(), 2u);
  EXPECT_NE(BodyText(index[0]).find("FIRST RUN"), std::string::npos);
  EXPECT_NE(BodyText(index[1]).find("SECOND RUN"), std::string::npos);
  EXPECT_FALSE(FileExists(DataFile()));
}

// Every disk is full: the report can be neither filed nor saved, so the
// exchange gets no ACK and the port is not read (the exchange keeps the
// report and what follows). When space comes back the report is filed and
// acknowledged, and reading goes on. A close while nothing can take a report
// counts it as lost, and it was never acknowledged.
TEST_F(StoreLifeTest, AReportThatCanBeNeitherFiledNorKeptIsNeverAcknowledged) {
  ProgramRun run(shipped, data, folders);
  ASSERT_EQ(run.Start(), StartupOutcome::Complete);
  run.Connect();
  SimulatedDisk full(0);
  run.Receive(Framed(Report("14:05:30", "NOWHERE")));
  EXPECT_EQ(run.Acks(), 0);
  EXPECT_TRUE(run.program.portEngine().reception().HoldsReport());
  EXPECT_EQ(run.program.storeWriter().KeptReportCount(), 0u);
  const std::string next = Framed(Report("14:05:31", "BEHIND IT"));
  run.Receive(next);
  EXPECT_EQ(run.transport.in, next);  // the port is not read
  EXPECT_EQ(run.Acks(), 0);

  full.SetRoom(std::int64_t{1} << 30);
  run.clock.AdvanceMs(ReportInbox::kRetryMs);
  run.program.Tick100ms();  // the held report goes, then the port is read again
  run.program.Tick100ms();
  EXPECT_EQ(run.Acks(), 2);
  ASSERT_EQ(Index().size(), 2u);
  EXPECT_TRUE(run.transport.in.empty());

  full.SetRoom(0);
  run.clock.AdvanceMs(ReportInbox::kRetryMs);
  run.Receive(Framed(Report("14:05:32", "LOST AT THE CLOSE")));
  EXPECT_EQ(run.Acks(), 2);
  EXPECT_EQ(run.Close(), 1u);
  EXPECT_EQ(run.Acks(), 2);
  EXPECT_EQ(Index().size(), 2u);
}

// The same for an exchange on a TCP link, over 127.0.0.1: a report that can
// be neither filed nor saved is not acknowledged, and the link reads nothing
// behind it (the exchange keeps what follows, and the once-a-second ACK says
// nothing either). When space comes back the held report is filed and then
// acknowledged, the one behind it too, each once.
TEST_F(StoreLifeTest, ALinkReportThatCanBeNeitherFiledNorKeptIsNeverAcknowledged) {
  LoopApp();
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
  QTcpSocket* exchange = nullptr;
  std::string got;  // what the program sent the exchange
  QObject::connect(&listener, &QTcpServer::newConnection, [&] {
    exchange = listener.nextPendingConnection();
    QObject::connect(exchange, &QTcpSocket::readyRead,
                     [&] { got += exchange->readAll().toStdString(); });
  });
  auto send = [&](const std::string& bytes) {
    exchange->write(bytes.data(), static_cast<qint64>(bytes.size()));
  };
  auto acks = [&] { return std::count(got.begin(), got.end(), '\x06'); };

  struct Sockets : testing::WindowlessLinkPlatform {
    std::unique_ptr<LinkDriver> MakeDriver() override { return std::make_unique<QtLinkDriver>(); }
    std::unique_ptr<ServerDriver> MakeServerDriver() override { return nullptr; }
  } sockets;  // outlives the program, which frees the links
  ProgramRun run(shipped, data, folders);
  ASSERT_EQ(run.Start(), StartupOutcome::Complete);
  ProgramContext& ctx = run.programContext;
  run.program.links().SetPlatform(&sockets);
  ctx.settings.preferences.UseMulti = true;
  ASSERT_TRUE(ctx.registry.SwitchService("UseMulti", true));
  LinkManager& links = *run.program.links().manager();
  links.row(1) =
      LinkRow{true, false, false, "127.0.0.1", std::to_string(listener.serverPort()), "NORTH", ""};
  links.Apply();
  // Runs the program's side (20 ms of its time a round: two fast ticks)
  // until done.
  auto spin = [&](const std::function<bool()>& done, int rounds = 2000, bool seconds = false) {
    for (int i = 0; i < rounds && !done(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      for (int fast = 0; fast < 2; ++fast) {
        run.clock.AdvanceMs(10);
        run.program.Tick10ms();
      }
      if (seconds && i % 50 == 49) links.Tick1s();
    }
  };
  spin([&] { return exchange != nullptr && links.link(1).LinkStates == kLinkOpened; });
  ASSERT_NE(exchange, nullptr);

  SimulatedDisk full(0);
  send(Framed(Report("14:05:30", "NOWHERE")));
  spin([&] { return links.ReportsWaiting() == 1; });
  ASSERT_EQ(links.ReportsWaiting(), 1);
  send(Framed(Report("14:05:31", "BEHIND IT")));
  // 4 s of the program's time with the store still full, the supervisor's
  // seconds included.
  spin([] { return false; }, 200, true);
  EXPECT_EQ(acks(), 0);
  EXPECT_EQ(links.ReportsWaiting(), 1);
  EXPECT_TRUE(links.link(1).ReceiveBuffer.empty());  // the report behind it is not read
  EXPECT_EQ(run.program.storeWriter().KeptReportCount(), 0u);
  EXPECT_TRUE(Index().empty());

  full.SetRoom(std::int64_t{1} << 30);
  spin([&] { return Index().size() == 2 && acks() >= 2; });
  ASSERT_EQ(Index().size(), 2u);
  // Filed as the link's exchange, once each, in order.
  auto text = [&](const TDayIndexRecord& rec) {
    const ReportBody body = ReadStoredReport(data.path(), rec, ctx.tables.ExchangeNames);
    return body.lines.size() > 2 ? body.lines[2] : std::string();
  };
  EXPECT_EQ(text(Index()[0]), "    NOWHERE");
  EXPECT_EQ(text(Index()[1]), "    BEHIND IT");
  EXPECT_EQ(acks(), 2);
  EXPECT_EQ(run.Close(), 0u);
  EXPECT_EQ(Index().size(), 2u);
}

// --- Links on loopback, through the program ------------------------------------

// A report of exchange NORTH at time (hh:mm:ss of 2024-03-02) with its token
// on line 3 and as many lines in all.
std::vector<std::string> LinkReport(const std::string& time, const std::string& token,
                                    int lines = 6) {
  std::vector<std::string> r = {"    NORTH             2024-03-02  " + time,
                                "  *    SEQ=1001+  00100 TEST", "    " + token};
  for (int i = static_cast<int>(r.size()) + 1; i <= lines; ++i) {
    r.push_back("    " + token + " LINE " + std::to_string(i));
  }
  return r;
}

// The program on its data folder with links 1 to 32 on Qt's sockets, driven
// by hand: 20 ms of its time a round, a supervisor second every 50 rounds.
class LinksOnLoopback : public StoreLifeTest {
 protected:
  LinksOnLoopback() {
    LoopApp();
    run = std::make_unique<ProgramRun>(shipped, data, folders);
    EXPECT_EQ(run->Start(), StartupOutcome::Complete);
    ProgramContext& ctx = run->programContext;
    // The link window takes the credentials as the manager is made.
    MultiPortSettings& m = ctx.settings.multiPort;
    m.EpgUserid = "QUSER";
    m.EpgPassword = "PW";
    m.EpgLdev = "LDEV1";
    m.EPG_Process = 1;
    run->program.links().SetPlatform(&sockets);
    ctx.settings.preferences.UseMulti = true;
    EXPECT_TRUE(ctx.registry.SwitchService("UseMulti", true));
  }
  ~LinksOnLoopback() override { run.reset(); }
  LinkManager& Links() { return *run->program.links().manager(); }
  // Link n to exchange x, plain, framed or MMC.
  void Row(int n, const testing::LoopbackExchange& x, bool framed = false, bool mmc = false) {
    if (framed) Links().SetFramedPort(x.port());
    MultiPortSettings& m = run->programContext.settings.multiPort;
    m.Link(n).Epg = framed;
    m.Link(n).MMC = mmc;
    Links().row(n) = LinkRow{true, framed, mmc, "127.0.0.1", std::to_string(x.port()), "NORTH", ""};
  }
  // Runs the program until done, for at most a minute of real time.
  bool Spin(const std::function<bool()>& done) {
    QElapsedTimer real;
    real.start();
    for (int round = 0; !done(); ++round) {
      if (real.elapsed() > 60000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      for (int fast = 0; fast < 2; ++fast) {
        run->clock.AdvanceMs(10);
        run->program.Tick10ms();
      }
      if (round % 50 == 49) Links().Tick1s();
    }
    return true;
  }
  // The reports filed, as their lines.
  std::vector<std::vector<std::string>> Filed() {
    std::vector<std::vector<std::string>> reports;
    for (const TDayIndexRecord& rec : Index()) {
      reports.push_back(
          ReadStoredReport(data.path(), rec, run->programContext.tables.ExchangeNames).lines);
    }
    return reports;
  }
  // The first two reports filed are the report of lines in two parts: the
  // first cut short, the second (its header line again) ended by the
  // exchange's end item (an empty last line); every line once.
  void ExpectFiledInTwoParts(std::vector<std::string> lines) {
    const std::vector<TDayIndexRecord> index = Index();
    const std::vector<std::vector<std::string>> filed = Filed();
    ASSERT_GE(filed.size(), 2u);
    ASSERT_EQ(filed[0][0], lines[0]);
    ASSERT_EQ(filed[1][0], lines[0]);
    EXPECT_NE(index[0].Flags & IndexFlags::kUnfinished, 0);
    EXPECT_EQ(index[1].Flags & IndexFlags::kUnfinished, 0);
    std::vector<std::string> joined = filed[0];
    joined.insert(joined.end(), filed[1].begin() + 1, filed[1].end());
    lines.emplace_back();
    EXPECT_EQ(joined, lines);
  }
  std::vector<std::string> Logged(const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& l : run->programContext.state.errorLog.Pending()) {
      if (l.find(text) != std::string::npos) found.push_back(l);
    }
    return found;
  }

  // The links' sockets outlive the program, which frees the links.
  struct Sockets : testing::WindowlessLinkPlatform {
    std::unique_ptr<LinkDriver> MakeDriver() override { return std::make_unique<QtLinkDriver>(); }
    std::unique_ptr<ServerDriver> MakeServerDriver() override { return nullptr; }
  } sockets;
  std::unique_ptr<ProgramRun> run;
};

// The monitor's log-in on a framed link, step by step; then logged in.
bool FramedLogIn(testing::LoopbackExchange& x) {
  auto frameWith = [&](const std::string& s) { return x.Got(EpgFrame(kFrameSend, s + "\r")); };
  if (x.step == 0 && x.got.size() >= 8) {
    x.step = 1;
    x.Send(EpgFrame(kFrameText, "MULTI PROCESSOR TEST MONITOR\r\nUSERID:\x03"));
  } else if (x.step == 1 && frameWith("QUSER")) {
    x.step = 2;
    x.Send(EpgFrame(kFrameText, "\x03"));
  } else if (x.step == 2 && frameWith("PW")) {
    x.step = 3;
    x.Send(EpgFrame(kFrameText, "\x03"));
  } else if (x.step == 3 && frameWith("MM")) {
    x.step = 4;
    x.Send(EpgFrame(kFrameText, "QUSER         AAAA/BBBB/CCCC\r\n") + EpgFrame(kFrameText, "\x03"));
  } else if (x.step == 4 && x.Got("XRTIO;\r")) {
    x.step = 5;
  }
  return x.step >= 5;
}

// The exchange sends report A, then B, and hangs up halfway through B (5
// whole lines and half of the sixth); on the next connection it sends B
// whole and then C. On a plain link without a log-on script (which waits
// for each ACK) and on a framed link (which logs in on each connection): B
// cut is filed cut short with its 5 whole lines, the log names it, B and C
// are filed as reports of their own, and nothing of the next connection's
// text is joined to the cut copy.
TEST_F(LinksOnLoopback, AReportCutByADroppedConnectionIsFiledCutShortAndJoinedToNothing) {
  const std::vector<std::string> b = LinkReport("14:05:02", "REPORT B", 8);
  const std::string bWhole = Framed(b);
  const std::string bHalf = bWhole.substr(
      0, Framed(LinkReport("14:05:02", "REPORT B", 6)).size() - std::string("E 6\r\n\x03").size());
  auto script = [&](testing::LoopbackExchange& x, bool framed) {
    auto send = [&](const std::string& text) {
      if (framed) {
        x.Send(EpgFrame(kFrameText, text));
      } else {
        x.SendReport(text);
      }
    };
    if (framed && !FramedLogIn(x)) return;
    const int at = framed ? 5 : 0;
    if (x.connections == 1 && x.step == at) {
      x.step = at + 1;
      send(Framed(LinkReport("14:05:01", "REPORT A")));
      if (framed) x.step = at + 2;  // no ACK on a framed link
    }
    if (x.connections == 1 && x.step == at + 1 && x.Got("\x06")) x.step = at + 2;
    if (x.connections == 1 && x.step == at + 2) {
      x.step = at + 3;
      send(bHalf);
      x.Hangup();
    } else if (x.connections == 2 && x.step == at) {
      x.step = at + 1;
      send(bWhole);
      send(Framed(LinkReport("14:05:03", "REPORT C")));
    }
  };
  testing::LoopbackExchange plain([&](testing::LoopbackExchange& x) { script(x, false); });
  testing::LoopbackExchange framed([&](testing::LoopbackExchange& x) { script(x, true); });
  Row(1, plain);
  Row(2, framed, true);
  Links().Apply();
  ASSERT_TRUE(Spin([&] { return Index().size() == 8 && plain.reportAcks >= 3; }))
      << Index().size() << " filed, " << plain.reportAcks << " ACKs";
  std::map<std::string, int> whole, cut;  // token: reports filed
  const std::vector<TDayIndexRecord> index = Index();
  const std::vector<std::vector<std::string>> filed = Filed();
  for (std::size_t i = 0; i < index.size(); ++i) {
    const std::vector<std::string>& r = filed[i];
    ASSERT_GE(r.size(), 3u);
    const bool cutShort = (index[i].Flags & IndexFlags::kUnfinished) != 0;
    ++(cutShort ? cut : whole)[r[2]];
    // Each holds its own lines and nothing else (a report the exchange
    // ended keeps its end item, an empty last line; a cut one has none).
    EXPECT_EQ(r.size(), r[2] == "    REPORT B" ? (cutShort ? 5u : 9u) : 7u) << r[2];
    EXPECT_EQ(r.back().empty(), !cutShort);
    for (const std::string& line : r) {
      EXPECT_TRUE(line.find(r[2].substr(4)) != std::string::npos || line == r[0] || line == r[1] ||
                  line.empty())
          << line;
    }
  }
  EXPECT_EQ(whole, (std::map<std::string, int>{
                       {"    REPORT A", 2}, {"    REPORT B", 2}, {"    REPORT C", 2}}));
  EXPECT_EQ(cut, (std::map<std::string, int>{{"    REPORT B", 2}}));
  for (const char* link : {"Link 01 NORTH", "Link 02 NORTH"}) {
    EXPECT_EQ(Logged(std::string(link) +
                     ": the report \"NORTH             2024-03-02  14:05:02\" was cut short "
                     "when its connection ended: filed cut short (5 lines)")
                  .size(),
              1u)
        << link;
  }
  // A, B and C, each once; never the cut copy.
  EXPECT_EQ(plain.reportAcks, 3);
  EXPECT_EQ(plain.inFlight, 0);
  EXPECT_EQ(plain.connections, 2);
  EXPECT_EQ(framed.connections, 2);
}

// The exchange sends a report whose lines end with CR alone: it is dropped,
// the error log names it, and no ACK comes for it, not even a keep-alive in
// the 5 seconds the exchange waits. Then it sends one of over 1,000,000
// characters, and another after its ACK: the long one is filed in two parts
// under its header, the first cut short (as the main port files a report
// that never ends), the log says so, and both are acknowledged once.
TEST_F(LinksOnLoopback, ALinkSaysEveryReportItDropsOrCutsAndAcknowledgesWhatItFiled) {
  std::string crOnly = "\x02\r";
  for (const std::string& l : LinkReport("14:06:00", "REPORT X")) crOnly += l + "\r";
  crOnly += "\x03";
  std::vector<std::string> y = LinkReport("14:06:01", "REPORT Y", 3);
  for (int i = 4; i <= 14000; ++i) {
    y.push_back("    REPORT Y LINE " + std::to_string(i) + " " + std::string(50, '*'));
  }
  testing::LoopbackExchange plain([&](testing::LoopbackExchange& x) {
    if (x.step == 0) {
      x.step = 1;
      x.SendReport(crOnly);
    }
  });
  Row(1, plain);
  Links().Apply();
  const std::string dropped = "ends its lines with CR alone: dropped, not acknowledged";
  ASSERT_TRUE(Spin([&] { return !Logged(dropped).empty(); }));
  int rounds = 0;
  Spin([&] { return ++rounds > 5 * 50; });
  EXPECT_EQ(plain.acks, 0);
  EXPECT_TRUE(Index().empty());
  ASSERT_EQ(Logged(dropped).size(), 1u);
  EXPECT_EQ(Logged(dropped)[0].find(
                "Link 01 NORTH: the report \"NORTH             2024-03-02  14:06:00  *    SEQ"),
            0u)
      << Logged(dropped)[0];

  plain.inFlight = 0;  // the exchange gives up waiting
  plain.SendReport(Framed(y));
  ASSERT_TRUE(Spin([&] { return plain.reportAcks == 1; }));
  plain.SendReport(Framed(LinkReport("14:06:02", "REPORT Z")));
  ASSERT_TRUE(Spin([&] { return Index().size() == 3 && plain.reportAcks == 2; }));
  EXPECT_EQ(plain.keepAlives, 0);

  ExpectFiledInTwoParts(y);
  EXPECT_EQ(Filed()[2][2], "    REPORT Z");
  EXPECT_EQ(Logged("Link 01 NORTH: the report \"NORTH             2024-03-02  14:06:01\" is over "
                   "1000000 characters: filed in parts, all but the last cut short")
                .size(),
            1u);
}

// A framed link whose frame gives a length far beyond anything a monitor
// sends (65,535) skips what follows that frame's head up to the next frame:
// the report sent right behind it is filed, the link stays open, and the
// error log says what was skipped.
TEST_F(LinksOnLoopback, AReportRightBehindAFrameOfABadLengthIsFiled) {
  testing::LoopbackExchange framed([&](testing::LoopbackExchange& x) {
    if (!FramedLogIn(x) || x.step != 5) return;
    x.step = 6;
    x.Send(testing::Bytes({6, 0, 0xFF, 0xFF, 2, 0}) + "JUNK" +
           EpgFrame(kFrameText, Framed(LinkReport("14:07:00", "BEHIND IT"))));
  });
  Row(1, framed, true);
  Links().Apply();
  ASSERT_TRUE(Spin([&] { return Index().size() == 1; }));
  EXPECT_EQ(framed.connections, 1);
  EXPECT_EQ(Filed()[0][2], "    BEHIND IT");
  EXPECT_EQ(Logged("Link 01 NORTH: a frame length of 65535 bytes: the 4 bytes after its head up "
                   "to the next frame skipped (\"JUNK\")")
                .size(),
            1u);
}

// On a plain, a framed and an MMC link, an exchange sends reports as the
// main port takes them but a link did not: one whose header writes its date
// dd/mm/yyyy, one of 10 lines with no header line, and one whose STX was
// lost on the line, each kind twice. Every one is filed (the first two
// behind a date error line, the third from its header line), acknowledged
// where the link acknowledges, and each kind is named once per link.
TEST_F(LinksOnLoopback, ReportsWithoutTheirStxOrHeaderAreFiledAsOnTheMainPortAndNamedOnce) {
  auto reports = [](const std::string& link) {
    std::vector<std::pair<std::string, std::vector<std::string>>> r;  // token, lines
    for (const char* copy : {"A", "B"}) {
      const std::string dated = "DATED " + link + copy;
      r.push_back({dated,
                   {"    NORTH             02/03/2024  14:06:00", "  *    SEQ=1001+  00100 TEST",
                    "    " + dated, "    " + dated + " LINE 4"}});
      const std::string bare = "BARE " + link + copy;
      std::vector<std::string> lines;
      for (int i = 1; i <= 10; ++i) lines.push_back("    " + bare + " LINE " + std::to_string(i));
      r.push_back({bare, lines});
      const std::string lost = "LOST " + link + copy;
      r.push_back({lost, LinkReport("14:06:01", lost)});
    }
    return r;
  };
  // What an exchange sends of report i: the STX of every third is lost.
  auto bytes = [](const std::vector<std::string>& lines, std::size_t i) {
    const std::string text = Framed(lines);
    return i % 3 == 2 ? text.substr(1) : text;
  };
  const auto plainReports = reports("P"), framedReports = reports("F"), mmcReports = reports("M");
  // Plain and MMC: one report at a time, the next once it is acknowledged.
  auto oneByOne = [&](testing::LoopbackExchange& x, const auto& list, std::size_t& next) {
    if (x.inFlight == 0 && next < list.size()) {
      x.SendReport(bytes(list[next].second, next));
      ++next;
    }
  };
  std::size_t plainNext = 0, mmcNext = 0;
  testing::LoopbackExchange plain(
      [&](testing::LoopbackExchange& x) { oneByOne(x, plainReports, plainNext); });
  testing::LoopbackExchange framed([&](testing::LoopbackExchange& x) {
    if (!FramedLogIn(x) || x.step != 5) return;
    x.step = 6;
    for (std::size_t i = 0; i < framedReports.size(); ++i) {
      x.Send(EpgFrame(kFrameText, bytes(framedReports[i].second, i)));
    }
  });
  const std::string reply = Framed({"    NORTH             2024-03-02  14:05:00", "EXECUTED"});
  testing::LoopbackExchange mmc([&](testing::LoopbackExchange& x) {
    if (testing::MmcLogIn(x, reply)) oneByOne(x, mmcReports, mmcNext);
  });
  Row(1, plain);
  Row(2, framed, true);
  Row(3, mmc, false, true);
  Links().Apply();
  ASSERT_TRUE(Spin([&] {
    return Index().size() == 18 && plain.reportAcks == 6 && mmc.reportAcks == 6;
  })) << Index().size()
      << " filed, " << plain.reportAcks << " and " << mmc.reportAcks << " ACKs";
  std::map<std::string, std::vector<std::string>> stored;  // by token
  for (const std::vector<std::string>& r : Filed()) {
    for (const std::string& line : r) {
      for (const auto* list : {&plainReports, &framedReports, &mmcReports}) {
        for (const auto& [token, lines] : *list) {
          if (line == "    " + token || line == "    " + token + " LINE 1") stored[token] = r;
        }
      }
    }
  }
  for (const auto* list : {&plainReports, &framedReports, &mmcReports}) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const auto& [token, lines] = (*list)[i];
      SCOPED_TRACE(token);
      ASSERT_EQ(stored.count(token), 1u);
      const std::vector<std::string>& r = stored[token];
      // The date error line first, unless the report has its header line;
      // then its lines and the end item's empty last line.
      const bool dateError = i % 3 != 2;
      ASSERT_FALSE(r.empty());
      EXPECT_EQ(r[0].rfind(std::string(kDateTimeErrorText), 0) == 0, dateError) << r[0];
      std::vector<std::string> expected = lines;
      expected.emplace_back();
      EXPECT_EQ(std::vector<std::string>(r.begin() + (dateError ? 1 : 0), r.end()), expected);
    }
  }
  for (const char* link : {"Link 01 NORTH", "Link 02 NORTH", "Link 03 NORTH"}) {
    const std::vector<std::string> said = Logged(std::string(link) + ": the report");
    ASSERT_EQ(said.size(), 3u) << link << "\n" << ::testing::PrintToString(said);
    const char* kinds[] = {"writes the date of its header otherwise than yyyy-mm-dd: filed with",
                           "has no header line (its date yyyy-mm-dd from column 23",
                           "came without its start (STX): filed from its header line"};
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NE(said[k].find(kinds[k]), std::string::npos) << said[k];
    }
  }
}

// An MMC link logged in waits for the repeat of its own reply; before it
// comes, the exchange sends a report of 1.2 million characters. It is filed
// in parts and acknowledged at its ETX, the repeat that follows is still
// dropped, and the report after it is filed.
TEST_F(LinksOnLoopback, AnMmcReportOfOverAMillionCharactersBeforeTheRepeatIsFiledInParts) {
  std::vector<std::string> huge = {"    NORTH             2024-03-02  14:06:10",
                                   "  *    SEQ=0050+  00100 TEST", "    HUGE"};
  std::size_t size = 0;
  while (size < 1200000) {
    huge.push_back("    HUGE LINE " + std::to_string(huge.size() + 1) + " " + std::string(80, '*'));
    size += huge.back().size() + 2;
  }
  const std::string reply =
      Framed({"    NORTH             2024-03-02  14:05:00", "    SEQ=0042", "EXECUTED"});
  testing::LoopbackExchange mmc([&](testing::LoopbackExchange& x) {
    if (!testing::MmcLogIn(x, reply)) return;
    // Once the link is quiet (its keep-alive comes), so the report is held
    // from its STX on.
    if (x.step == 4 && x.keepAlives > 0) {
      x.step = 5;
      x.SendReport(Framed(huge));
    } else if (x.step == 5 && x.reportAcks == 1) {
      x.step = 6;
      x.Send(Framed({"    NORTH             2024-03-02  14:05:00", "    SEQ=0042", "AGAIN"}));
      x.SendReport(Framed(LinkReport("14:06:11", "AFTER")));
    }
  });
  Row(1, mmc, false, true);
  Links().Apply();
  ASSERT_TRUE(Spin([&] { return Index().size() == 3 && mmc.reportAcks == 2; }))
      << Index().size() << " filed, " << mmc.reportAcks << " ACKs";
  ExpectFiledInTwoParts(huge);
  EXPECT_EQ(Filed()[2][2], "    AFTER");
  EXPECT_EQ(mmc.reportAcks, 2);
  EXPECT_EQ(Logged("is over 1000000 characters: filed in parts").size(), 1u);
}

// 600 KB of line noise holding STX (and ETX, CR and LF) bytes on an MMC and a
// framed link: the error log gets a bounded number of lines about them, and
// a report sent after the noise is filed on each.
TEST_F(LinksOnLoopback, LineNoiseWritesABoundedNumberOfErrorLogLines) {
  std::string noise;
  std::uint32_t seed = 12345;
  while (noise.size() < 600 * 1024) {
    seed = seed * 1103515245u + 12345u;
    const std::uint32_t r = (seed >> 8) % 200;
    noise += r < 5    ? '\x02'
             : r < 7  ? '\x03'
             : r < 12 ? '\r'
             : r < 17 ? '\n'
                      : static_cast<char>(seed >> 16);
  }
  const std::string after = Framed(LinkReport("14:07:00", "AFTER THE NOISE"));
  const std::string reply = Framed({"    NORTH             2024-03-02  14:05:00", "EXECUTED"});
  testing::LoopbackExchange mmc([&](testing::LoopbackExchange& x) {
    if (!testing::MmcLogIn(x, reply) || x.step != 4) return;
    x.step = 5;
    x.Send(noise);
    x.Send(after);
  });
  testing::LoopbackExchange framed([&](testing::LoopbackExchange& x) {
    if (!FramedLogIn(x) || x.step != 5) return;
    x.step = 6;
    x.Send(noise);
    x.Send(EpgFrame(kFrameText, after));
  });
  Row(1, mmc, false, true);
  Row(2, framed, true);
  Links().Apply();
  auto afterCount = [&] {
    int n = 0;
    for (const std::vector<std::string>& r : Filed()) {
      if (r.size() > 2 && r[2] == "    AFTER THE NOISE") ++n;
    }
    return n;
  };
  // The noise files reports of its own (cut short): the store is read
  // again only once it has been still for a while.
  std::size_t seen = 0;
  int still = 0;
  ASSERT_TRUE(Spin([&] {
    const std::size_t now = Index().size();
    still = now == seen ? still + 1 : 0;
    seen = now;
    return still > 0 && still % 10 == 0 && afterCount() == 2;
  })) << afterCount();
  Links().Stop();  // the runs of lines end: their counts are said
  std::size_t lines = 0;
  for (const std::string& l : run->programContext.state.errorLog.Pending()) {
    if (l.find("Link 01") != std::string::npos || l.find("Link 02") != std::string::npos) ++lines;
  }
  EXPECT_GT(lines, 0u);
  EXPECT_LT(lines, 40u);
}

// A kill right after a report was saved loses nothing: the next start files
// it. A kill after that start filed it but before it removed the file
// duplicates nothing: the start after that finds the report in the store and
// leaves it out.
TEST_F(StoreLifeTest, AKillBetweenSavingAndFilingLosesAndDuplicatesNothing) {
  data.WriteFile("M202403", "a file where the month folder belongs");
  RunKilledAfter(
      1, [](ProgramRun& run) { run.Receive(Framed(Report("14:05:40", "SAVED THEN KILLED"))); });
  const std::string saved = data.ReadFile(kUnfiledReportsFileName);
  ASSERT_NE(saved.find("SAVED THEN KILLED"), std::string::npos);

  std::filesystem::remove(data.path() + "M202403");
  {
    ProgramRun second(shipped, data, folders);
    ASSERT_EQ(second.Start(), StartupOutcome::Complete);
    ASSERT_EQ(Index().size(), 1u);
    EXPECT_FALSE(FileExists(DataFile()));
    EXPECT_EQ(second.Close(), 0u);
  }
  // What a kill between filing the report and removing the file leaves.
  data.WriteFile(kUnfiledReportsFileName, saved);
  ProgramRun third(shipped, data, folders);
  ASSERT_EQ(third.Start(), StartupOutcome::Complete);
  const std::vector<TDayIndexRecord> index = Index();
  ASSERT_EQ(index.size(), 1u);
  EXPECT_NE(BodyText(index[0]).find("SAVED THEN KILLED"), std::string::npos);
  EXPECT_FALSE(FileExists(DataFile()));
}

// A run killed while late reports wait at the end of the day's index (a
// backlog too far behind to be put in place at once): the next start puts
// them in place before anything reads the day; a second copy does not.
TEST_F(StoreLifeTest, LateReportsAKillLeftWaitingArePutInPlaceAtTheNextStart) {
  // The day holds 2,000 reports from 14:00:00 on, filed by an earlier run.
  std::vector<TDayIndexRecord> day;
  for (int i = 0; i < 2000; ++i) {
    TDayIndexRecord r = testing::IndexRecord(
        "20240302", "14" + IntToStrPad(static_cast<std::uint16_t>(i / 600), 2, true) +
                        IntToStrPad(static_cast<std::uint16_t>(i / 10 % 60), 2, true));
    r.SeqNo = static_cast<std::uint16_t>(i + 1);
    day.push_back(r);
  }
  testing::WriteDay(data.path(), "20240302", day);
  RunKilledAfter(5, [](ProgramRun& run) {
    for (int i = 0; i < 5; ++i) {
      run.Receive(Framed(Report("13:50:0" + std::to_string(i), "LATE " + std::to_string(i))));
    }
  });
  const auto inOrder = [](const std::vector<TDayIndexRecord>& records) {
    return std::is_sorted(records.begin(), records.end(),
                          [](const auto& a, const auto& b) { return a.Time < b.Time; });
  };
  ASSERT_EQ(Index().size(), 2005u);
  ASSERT_FALSE(inOrder(Index())) << "the late reports wait at the end";
  {
    // A second copy started meanwhile ends at once and mends nothing: the
    // store may be the running copy's.
    ProgramRun second(shipped, data, folders);
    second.host.claim = HostRuntime::Claim::SecondCopy;
    ASSERT_EQ(second.Start(), StartupOutcome::SecondCopy);
  }
  ASSERT_FALSE(inOrder(Index()));

  ProgramRun next(shipped, data, folders);
  ASSERT_EQ(next.Start(), StartupOutcome::Complete);
  const std::vector<TDayIndexRecord> index = Index();
  ASSERT_EQ(index.size(), 2005u);
  EXPECT_TRUE(inOrder(index));
  for (int i = 0; i < 5; ++i) {
    EXPECT_NE(BodyText(index[static_cast<std::size_t>(i)]).find("LATE " + std::to_string(i)),
              std::string::npos);
  }
  std::set<std::uint16_t> earlier;
  for (std::size_t i = 5; i < index.size(); ++i) earlier.insert(index[i].SeqNo);
  EXPECT_EQ(earlier.size(), 2000u);
  EXPECT_EQ(*earlier.begin(), 1);
  EXPECT_EQ(*earlier.rbegin(), 2000);
  EXPECT_EQ(next.Close(), 0u);
}

std::string Text(const std::string& path) {
  std::string text;
  ReadWholeFile(path, text);
  return text;
}

// How often what occurs in text.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The data folder cannot take the error log (its disk is full): the lines go
// to the user's state folder, as the unsaved reports do, the close's line
// too. Once the data folder takes lines again, whether later in the run or at
// the next start, they are moved into its log, in order, before the new ones.
TEST_F(StoreLifeTest, ErrorLogLinesTheDataFolderCannotTakeAreWrittenThereLater) {
  const std::string held = UserFolderPaths(data.path(), folders, "Errorlog.txt")[1];
  {
    ProgramRun run(shipped, data, folders);
    ASSERT_EQ(run.Start(), StartupOutcome::Complete);
    std::optional<SimulatedDisk> full(std::in_place, 0, data.path());
    run.programContext.state.errorLog.Note("FIRST WHILE FULL");
    run.program.Tick1s();
    EXPECT_EQ(data.ReadFile("Errorlog.txt").find("FIRST WHILE FULL"), std::string::npos);
    ASSERT_TRUE(FileExists(held));
    EXPECT_NE(Text(held).find("FIRST WHILE FULL"), std::string::npos);
    // Room again: the next second moves the held line in.
    full.reset();
    run.program.Tick1s();
    EXPECT_NE(data.ReadFile("Errorlog.txt").find("FIRST WHILE FULL"), std::string::npos);
    EXPECT_FALSE(FileExists(held));
    // Full again at the close: its lines wait outside.
    full.emplace(0, data.path());
    run.programContext.state.errorLog.Note("SECOND WHILE FULL");
    EXPECT_EQ(run.Close(), 0u);
  }
  EXPECT_EQ(data.ReadFile("Errorlog.txt").find("Quorlen Program closed"), std::string::npos);
  ASSERT_TRUE(FileExists(held));
  const std::string outside = Text(held);
  EXPECT_LT(outside.find("SECOND WHILE FULL"), outside.find("Quorlen Program closed"));

  ProgramRun next(shipped, data, folders);
  ASSERT_EQ(next.Start(), StartupOutcome::Complete);
  EXPECT_FALSE(FileExists(held));
  const std::string text = data.ReadFile("Errorlog.txt");
  const std::size_t first = text.find("FIRST WHILE FULL");
  const std::size_t second = text.find("SECOND WHILE FULL");
  const std::size_t closed = text.find("Quorlen Program closed");
  const std::size_t opened = text.rfind("Quorlen Program Opened");
  EXPECT_NE(first, std::string::npos);
  EXPECT_TRUE(first < second && second < closed && closed < opened) << text;
}

// The time of the n-th report from 14:00:00 on, one a second.
std::string Second(int n) {
  return "14:" + IntToStrPad(static_cast<std::uint16_t>(n / 60), 2, true) + ":" +
         IntToStrPad(static_cast<std::uint16_t>(n % 60), 2, true);
}

// A full data folder refuses every report for a while: the error log says so
// in a handful of lines, not one a report: the first whole, then how many
// more there were and the last of them; the same when they are filed after
// all once there is room.
TEST_F(StoreLifeTest, AFullDiskIsSaidInAFewLinesNotOneAReport) {
  constexpr int kReports = 300;
  const std::string held = UserFolderPaths(data.path(), folders, "Errorlog.txt")[1];
  ProgramRun run(shipped, data, folders);
  ASSERT_EQ(run.Start(), StartupOutcome::Complete);
  run.Connect();
  const std::size_t before = Count(data.ReadFile("Errorlog.txt"), "\r\n");
  {
    SimulatedDisk full(0, data.path());
    for (int n = 0; n < kReports; ++n) {
      run.Receive(Framed(Report(Second(n), "REPORT " + std::to_string(n))));
      if (n % 10 == 9) {
        run.clock.AdvanceMs(1000);
        run.program.Tick1s();
      }
    }
    EXPECT_EQ(run.Acks(), kReports);
    EXPECT_EQ(run.program.storeWriter().KeptReportCount(), static_cast<std::size_t>(kReports));
  }
  // Room again: every report is filed, and the log moved in.
  run.clock.AdvanceMs(1000);
  run.program.Idle();
  run.program.Tick1s();
  EXPECT_EQ(run.program.storeWriter().KeptReportCount(), 0u);
  EXPECT_EQ(Index().size(), static_cast<std::size_t>(kReports));
  EXPECT_EQ(run.Close(), 0u);
  EXPECT_FALSE(FileExists(held));

  const std::string log = data.ReadFile("Errorlog.txt");
  const std::size_t lines = Count(log, "\r\n") - before;
  EXPECT_LE(lines, 12u) << log;
  EXPECT_LE(log.size(), 4000u);
  // The first report's line, the run of the others (whole at its first and
  // its last), and the same for their filing after all.
  EXPECT_LE(Count(log, " not stored ("), 3u);
  EXPECT_NE(log.find("report 20240302 140000 RRN 10 not stored ("), std::string::npos) << log;
  EXPECT_NE(log.find(" more times with other numbers; the last: PutReportInFile: report "
                     "20240302 140459 RRN 10 not stored ("),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("(the line above repeated " + std::to_string(kReports - 1) +
                     " more times with other numbers; the last: PutReportInFile: report "
                     "20240302 140459 RRN 10 stored after all)"),
            std::string::npos)
      << log;
}

// After a stop for a full disk, the close's lines (the reports saved for the
// next start, those lost) come after every line the log held in the user's
// folder while the data folder was full, however the room came back.
TEST_F(StoreLifeTest, TheCloseLinesAfterAFullDiskFollowTheLinesHeldElsewhere) {
  const std::string held = UserFolderPaths(data.path(), folders, "Errorlog.txt")[1];
  data.WriteFile("M202403", "a file where the month folder belongs");  // the store fails throughout
  ProgramRun run(shipped, data, folders);
  ASSERT_EQ(run.Start(), StartupOutcome::Complete);
  run.Connect();
  std::optional<SimulatedDisk> full(std::in_place, 0, data.path());
  for (int n = 0; n < 20; ++n) run.Receive(Framed(Report(Second(n), "SAVED " + std::to_string(n))));
  EXPECT_EQ(run.Acks(), 20);
  run.clock.AdvanceMs(1000);
  run.program.Tick1s();
  ASSERT_TRUE(FileExists(held));
  // The data folder takes files again, but neither the store nor a file of
  // unfiled reports does, and the user's folder is full now: the next report
  // stays with the exchange, and the close loses it.
  full.reset();
  std::filesystem::create_directory(data.path() + kUnfiledReportsFileName);
  full.emplace(0, user.path());
  run.Receive(Framed(Report(Second(20), "LOST")));
  EXPECT_EQ(run.Acks(), 20);

  run.programContext.state.DiskFull = true;
  run.program.Idle();
  run.clock.AdvanceMs(11000);
  run.program.Tick100ms();
  run.program.Idle();
  run.program.Tick100ms();
  EXPECT_EQ(run.Close(), 1u);
  EXPECT_TRUE(run.program.ClosedForFullDisk());
  full.reset();

  EXPECT_FALSE(FileExists(held));
  const std::string log = data.ReadFile("Errorlog.txt");
  const std::vector<std::size_t> at = {
      log.find("report 20240302 140000 RRN 10 not stored ("),
      log.find(" more times with other numbers; the last: PutReportInFile: report 20240302 "
               "140019 RRN 10 not stored ("),
      log.find("no file of unfiled reports takes it"),  // the one the exchange kept
      log.find("report 20240302 140020 RRN 10 lost: it could neither be stored nor saved"),
      log.find("20 report(s) not stored yet were saved in"),
      log.find("Quorlen aborted: Disk full!!!!"),
      log.find("Quorlen Program closed"),
  };
  EXPECT_EQ(std::find(at.begin(), at.end(), std::string::npos), at.end()) << log;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << log;
}

// A full disk stops the program: the close that follows says in the error
// log that it came from the full disk, and the program says so to whoever
// asks for its exit status.
TEST_F(StoreLifeTest, TheStopForAFullDiskIsSaidInTheErrorLog) {
  ProgramRun run(shipped, data, folders);
  ASSERT_EQ(run.Start(), StartupOutcome::Complete);
  run.programContext.state.DiskFull = true;
  run.program.Idle();
  ASSERT_NE(std::find(run.trace.calls.begin(), run.trace.calls.end(), "disk full stop"),
            run.trace.calls.end());
  // The message stays about 11 seconds on the clock, then the program asks
  // for the close without the question, once.
  const auto closeRequests = [&] {
    return std::count(run.trace.calls.begin(), run.trace.calls.end(), "close unasked");
  };
  run.clock.AdvanceMs(10900);
  run.program.Tick100ms();
  EXPECT_EQ(closeRequests(), 0);
  run.clock.AdvanceMs(100);
  run.program.Tick100ms();
  run.program.Idle();
  run.program.Tick100ms();
  EXPECT_EQ(closeRequests(), 1);
  EXPECT_EQ(run.Close(), 0u);
  EXPECT_TRUE(run.program.ClosedForFullDisk());
  const std::string text = data.ReadFile("Errorlog.txt");
  const std::size_t aborted = text.find(" : Quorlen aborted: Disk full!!!!");
  ASSERT_NE(aborted, std::string::npos) << text;
  EXPECT_LT(aborted, text.find("Quorlen Program closed"));

  // An ordinary close says nothing of the kind.
  ProgramRun next(shipped, data, folders);
  ASSERT_EQ(next.Start(), StartupOutcome::Complete);
  next.Close();
  EXPECT_FALSE(next.program.ClosedForFullDisk());
  const std::string after = data.ReadFile("Errorlog.txt");
  EXPECT_EQ(after.find("Disk full", after.find("Quorlen Program closed")), std::string::npos);
}

// A value typed by hand that the program cannot read takes the default, and
// the error log names the file, section, key and the default used; values
// it reads, and keys left empty, are not named.
TEST_F(StoreLifeTest, ASettingThatCannotBeReadIsNamedWithTheDefaultUsed) {
  data.WriteFile("Quorlenc.INI",
                 "[Preferences]\r\nServerActive=1\r\nConfirmClose=TRUE\r\nCompress=\r\n"
                 "DeactivateValue=12x\r\n[Port]\r\nBaudRate1=fast\r\n");
  ProgramRun run(shipped, data, folders);
  ASSERT_EQ(run.Start(), StartupOutcome::Complete);
  run.program.Tick1s();
  const std::string text = data.ReadFile("Errorlog.txt");
  for (const char* named :
       {"[Preferences] ServerActive=1 cannot be read; the default FALSE is used",
        "[Preferences] DeactivateValue=12x cannot be read; the default ",
        "[Port] BaudRate1=fast cannot be read; the default 1200 is used"}) {
    EXPECT_NE(text.find(named), std::string::npos) << named << "\n" << text;
  }
  for (const char* quiet : {"ConfirmClose", "Compress"}) {
    EXPECT_EQ(text.find(quiet), std::string::npos) << quiet;
  }
  EXPECT_FALSE(run.programContext.settings.preferences.ServerActive);
  run.Close();
}

// A settings, table or definitions file full of garbage: the error log names
// it and what is used instead, its bytes are kept beside it before anything
// the program writes replaces them, and the program goes on with defaults
// (a clean settings file, default exchange and filter tables, no monitor
// definitions).
TEST_F(StoreLifeTest, AGarbledSettingsTableOrDefinitionsFileIsNamedAndKept) {
  struct Case {
    const char* file;
    const char* instead;
  };
  const Case cases[] = {
      {"Quorlenc.INI", "the default of every setting is used instead"},
      {"Quorlen.Exc", "no exchange names are used instead"},
      {"Quorlen.Fil", "the default filters and retention times are used instead"},
      {"Quorlen.Mon", "no definitions are used instead"},
  };
  std::mt19937 random(20240302);
  for (const Case& c : cases) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      SCOPED_TRACE(std::string(c.file) + " attempt " + std::to_string(attempt));
      testing::TempDir folder;
      std::string garbage(1 + random() % 4096, '\0');
      for (char& b : garbage) b = static_cast<char>(random());
      folder.WriteFile("Quorlen.Rrn", "");
      folder.WriteFile("Quorlen.Exc", "EXCH01=NORTH\r\n");
      folder.WriteFile("Quorlen.Fil", "");
      folder.WriteFile("Quorlenc.INI", "[Preferences]\r\nRepmonActive=TRUE\r\n");
      folder.WriteFile(c.file, garbage);
      ProgramRun run(shipped, folder, folders);
      ASSERT_EQ(run.Start(), StartupOutcome::Complete);
      for (int tick = 0; tick < 3; ++tick) run.program.Tick100ms();  // the monitor reads
      run.program.Tick1s();
      if (std::string(c.file) == "Quorlen.Mon") {
        ASSERT_NE(run.program.monitor().monitor(), nullptr);
        EXPECT_TRUE(run.program.monitor().monitor()->definitions.entries.empty());
      }
      const std::string text = folder.ReadFile("Errorlog.txt");
      EXPECT_NE(text.find(std::string(c.file) + " cannot be read; " + c.instead +
                          "; it is kept as " + c.file + ".unreadable"),
                std::string::npos)
          << text;
      EXPECT_TRUE(folder.ReadFile(std::string(c.file) + ".unreadable") == garbage);
      run.Close();
      const std::string now = folder.ReadFile(c.file);
      if (std::string(c.file) == "Quorlen.Exc") {
        const std::string defaults = "EXCH00=All Exchanges\r\nEXCH01=\r\n";
        EXPECT_EQ(now.substr(0, defaults.size()), defaults);
      } else if (std::string(c.file) == "Quorlen.Fil") {
        EXPECT_EQ(now.substr(0, 9), "FILTER01=");
      } else if (std::string(c.file) == "Quorlenc.INI") {
        EXPECT_EQ(now.substr(0, 13), "[Preferences]");
      }
    }
  }
}

// A table file of which only some lines are damaged (a block of zeros over
// the middle): the lines that can be read are used, the error log says how
// many were left out, and the file as it was is kept.
TEST_F(StoreLifeTest, ADamagedTableFileKeepsItsReadableLinesAndACopy) {
  std::string exc = "EXCH01=NORTH\r\n";
  exc += std::string(100, '\0') + "\r\nEXCH02=SOUTH\r\n";
  data.WriteFile("Quorlen.Exc", exc);
  ProgramRun run(shipped, data, folders);
  ASSERT_EQ(run.Start(), StartupOutcome::Complete);
  EXPECT_EQ(run.programContext.tables.ExchangeNames[1], "NORTH");
  EXPECT_EQ(run.programContext.tables.ExchangeNames[2], "SOUTH");
  run.program.Tick1s();
  EXPECT_NE(data.ReadFile("Errorlog.txt")
                .find("Quorlen.Exc: 1 line(s) cannot be read (the first is line 2) and are left "
                      "out; it is kept as Quorlen.Exc.unreadable"),
            std::string::npos);
  EXPECT_EQ(data.ReadFile("Quorlen.Exc.unreadable"), exc);
  run.Close();
}

// A settings file of which only some lines can be read (garbage in which a
// few lines happen to look like settings, or a line a tool damaged): the
// lines that can be read are used, the error log names the file, and its
// bytes are kept beside it before the program writes it; the file is then
// cleaned, so the next start finds it whole and keeps no second copy.
TEST_F(StoreLifeTest, ASettingsFileWithALineThatCannotBeReadIsKeptBeforeItIsWritten) {
  std::string ini = "[Preferences]\r\nConfirmClose=TRUE\r\n";
  ini += std::string("\x01\x9f\x00garbage=\x07", 11) + "\r\n";  // control characters
  ini += "words without an equals sign\r\n";
  ini += "; a comment\r\n\r\n[Port]\r\nBaudRate1=9600\r\n=no key\r\n";
  data.WriteFile("Quorlenc.INI", ini);
  {
    ProgramRun run(shipped, data, folders);
    ASSERT_EQ(run.Start(), StartupOutcome::Complete);
    EXPECT_TRUE(run.programContext.settings.preferences.ConfirmClose);
    EXPECT_EQ(run.programContext.settings.port.BaudRate1, 9600);
    run.program.Tick1s();
    EXPECT_NE(data.ReadFile("Errorlog.txt")
                  .find("Quorlenc.INI: 3 line(s) cannot be read (the first is line 3) and are "
                        "left out; it is kept as Quorlenc.INI.unreadable"),
              std::string::npos)
        << data.ReadFile("Errorlog.txt");
    EXPECT_EQ(data.ReadFile("Quorlenc.INI.unreadable"), ini);
    run.Close();
  }
  const std::string written = data.ReadFile("Quorlenc.INI");
  EXPECT_EQ(written.find("garbage"), std::string::npos);
  EXPECT_EQ(written.find("words without"), std::string::npos);
  EXPECT_NE(written.find("; a comment"), std::string::npos);
  EXPECT_NE(written.find("BaudRate1=9600"), std::string::npos);

  ProgramRun next(shipped, data, folders);
  ASSERT_EQ(next.Start(), StartupOutcome::Complete);
  next.program.Tick1s();
  EXPECT_EQ(data.ReadFile("Quorlenc.INI.unreadable"), ini);
  EXPECT_FALSE(FileExists(data.path() + "Quorlenc.INI.unreadable.2"));
  EXPECT_EQ(Count(data.ReadFile("Errorlog.txt"), "Quorlenc.INI:"), 1u)
      << data.ReadFile("Errorlog.txt");
  next.Close();
}

// The copy kept of a settings file with a line that cannot be read holds
// no password as typed: the values in clear are left out (a sealed one
// stays sealed), only the user may read the copy, and the settings file
// itself seals them and goes on using them.
TEST_F(StoreLifeTest, TheKeptCopyOfASettingsFileHoldsNoPasswordInClear) {
  const std::string ini =
      "[Port]\r\nIpUserpassword=s3cr\r\n\x01garbage\r\n"
      "[MultiPort]\r\nEpgPassword = EPGPW \r\nEpgMonitorPassword=ENC1:c2VhbGVk\r\n"
      "EpgUserid=EPGU\r\n";
  data.WriteFile("Quorlenc.INI", ini);
  ProgramRun run(shipped, data, folders);
  run.programContext.settings.PasswordBox =
      std::make_unique<PasswordProtector>(user / "config/quorlen/password.key");
  ASSERT_EQ(run.Start(), StartupOutcome::Complete);
  EXPECT_EQ(run.programContext.settings.port.IpUserpassword, "s3cr");
  EXPECT_EQ(run.programContext.settings.multiPort.EpgPassword, "EPGPW");
  run.program.Tick1s();
  const std::string copy = data.ReadFile("Quorlenc.INI.unreadable");
  EXPECT_EQ(copy,
            "[Port]\r\nIpUserpassword=\r\n\x01garbage\r\n"
            "[MultiPort]\r\nEpgPassword =\r\nEpgMonitorPassword=ENC1:c2VhbGVk\r\n"
            "EpgUserid=EPGU\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((data / "Quorlenc.INI.unreadable").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string written = data.ReadFile("Quorlenc.INI");
  for (const std::string& file : {copy, written, data.ReadFile("Errorlog.txt")}) {
    EXPECT_EQ(file.find("s3cr"), std::string::npos) << file;
    EXPECT_EQ(file.find("EPGPW"), std::string::npos) << file;
  }
  EXPECT_NE(written.find("IpUserpassword=ENC1:"), std::string::npos) << written;
  run.Close();
}

// A password key that is another user's, or lies in a folder another user
// owns or may write, is refused with a line naming it: whoever owns it
// could open every password sealed with it. Passwords written in clear then
// stay in the settings file as they are and are used; sealed ones stay
// sealed, not wiped, and open again once the key is the user's own.
TEST_F(StoreLifeTest, APasswordKeyOthersCouldHoldIsRefused) {
  const std::string folder = user / "config/quorlen";
  const std::string keyFile = folder + "/password.key";
  const struct {
    const char* name;
    std::function<int()> spoil, mend;
    const char* said;
    bool needsRoot;
  } cases[] = {
      {"key file of another user", [&] { return ::chown(keyFile.c_str(), 65534, 65534); },
       [&] { return ::chown(keyFile.c_str(), ::geteuid(), ::getegid()); },
       "belongs to another user", true},
      {"folder of another user", [&] { return ::chown(folder.c_str(), 65534, 65534); },
       [&] { return ::chown(folder.c_str(), ::geteuid(), ::getegid()); }, "belongs to another user",
       true},
      {"folder others may write", [&] { return ::chmod(folder.c_str(), 0777); },
       [&] { return ::chmod(folder.c_str(), 0700); }, "may be written by other users", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) {
      std::printf("skipped \"%s\": only root can give a file to another user\n", c.name);
      continue;
    }
    std::filesystem::remove_all(user / "config");
    const std::string sealed = *PasswordProtector(keyFile).Protect("MMCPW");
    data.WriteFile("Quorlenc.INI", "[Preferences]\r\nMMCPassword=" + sealed +
                                       "\r\n[Port]\r\nIpUserpassword=s3cr\r\n");
    // A run with the key: the MMC and IP passwords it went on with.
    using Passwords = std::pair<std::string, std::string>;
    const auto runWithKey = [&] {
      ProgramRun run(shipped, data, folders);
      run.programContext.settings.PasswordBox = std::make_unique<PasswordProtector>(keyFile);
      EXPECT_EQ(run.Start(), StartupOutcome::Complete);
      const Passwords read{run.programContext.settings.preferences.MMCPassword,
                           run.programContext.settings.port.IpUserpassword};
      run.Close();
      return read;
    };
    ASSERT_EQ(c.spoil(), 0);
    EXPECT_EQ(runWithKey(), Passwords("", "s3cr"));
    const std::string log = data.ReadFile("Errorlog.txt");
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cr"), std::string::npos) << log;
    const std::string kept = data.ReadFile("Quorlenc.INI");
    EXPECT_NE(kept.find("IpUserpassword=s3cr\r\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("MMCPassword=" + sealed + "\r\n"), std::string::npos) << kept;

    ASSERT_EQ(c.mend(), 0);
    EXPECT_EQ(runWithKey(), Passwords("MMCPW", "s3cr"));
    EXPECT_NE(data.ReadFile("Quorlenc.INI").find("IpUserpassword=ENC1:"), std::string::npos);
  }
}

// Something other than a readable file in the place of a settings, table,
// list or definitions file (a FIFO, a folder, a link in a loop or to a
// device, a file far too large): the start neither waits on it nor reads
// without end, the error log names the file, why, and what is used instead,
// and the start runs to its end.
TEST_F(StoreLifeTest, ASettingsOrTableFileThatIsNoFileIsNamedAndTheStartGoesOn) {
  // The reports an earlier run could not file are no text file: any size is
  // read, and anything but a regular file is named and left alone.
  const char* const files[] = {"Quorlenc.INI", "Quorlen.Rrn", "Quorlen.Exc",
                               "Quorlen.Fil",  "Quorlen.Snd", "Quorlen.Mon",
                               "Quorlen.sec",  "QLSweep.DAT", kUnfiledReportsFileName};
  struct Kind {
    const char* name;
    std::function<bool(const std::string& path)> make;
    const char* why;
  };
  const Kind kinds[] = {
      {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
       "not a regular file"},
      {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, "a folder"},
      {"link loop", [](const std::string& p) { return ::symlink(p.c_str(), p.c_str()) == 0; },
       "a symbolic link in a loop"},
      {"link to /dev/zero",
       [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; },
       "not a regular file"},
      {"17 MB file",
       [](const std::string& p) {
         std::ofstream{p};
         return ::truncate(p.c_str(), 17 << 20) == 0;  // sparse: no disk is taken
       },
       "larger than 16 MB"},
  };
  for (const char* file : files) {
    const bool unfiled = std::string(file) == kUnfiledReportsFileName;
    for (const Kind& kind : kinds) {
      if (unfiled && std::string(kind.why) == "larger than 16 MB") continue;
      SCOPED_TRACE(std::string(file) + " as a " + kind.name);
      testing::TempDir folder;
      folder.WriteFile("Quorlen.Rrn", "");
      folder.WriteFile("Quorlen.Exc", "EXCH01=NORTH\r\n");
      folder.WriteFile("Quorlen.Fil", "");
      folder.WriteFile("Quorlenc.INI",
                       "[Preferences]\r\nRepmonActive=TRUE\r\nSecurityActive=TRUE\r\n");
      ::unlink((folder / file).c_str());
      ASSERT_TRUE(kind.make(folder / file));
      ProgramRun run(shipped, folder, folders);
      ASSERT_EQ(run.Start(), StartupOutcome::Complete);
      for (int tick = 0; tick < 3; ++tick) run.program.Tick100ms();  // the monitor reads
      run.program.Tick1s();
      const std::string log = folder.ReadFile("Errorlog.txt");
      if (unfiled) {
        EXPECT_NE(log.find(std::string(file) + ": not a regular file; left as it is"),
                  std::string::npos)
            << log;
        run.Close();
        continue;
      }
      const std::size_t named = log.find(std::string(file) + " cannot be read (" + kind.why + ")");
      ASSERT_NE(named, std::string::npos) << log;
      const std::string line = log.substr(named, log.find('\n', named) - named);
      EXPECT_TRUE(line.find(" used instead") != std::string::npos ||
                  line.find("the sweep starts from") != std::string::npos)
          << line;
      // A file too large to be read is moved aside unread where the program
      // would write over it; there is nothing to keep of the others.
      const std::string kept = std::string(file) + ".unreadable";
      const bool movedAside =
          std::string(kind.why) == "larger than 16 MB" &&
          std::set<std::string>{"Quorlenc.INI", "Quorlen.Exc", "Quorlen.Fil", "Quorlen.Mon"}.count(
              file) == 1;
      EXPECT_EQ(FileExists(folder / kept), movedAside);
      if (movedAside) {
        EXPECT_NE(line.find("it is kept as " + kept), std::string::npos) << line;
        EXPECT_EQ(std::filesystem::file_size(folder / kept), std::uintmax_t{17} << 20);
      }
      run.Close();
    }
  }
}

// --- copying in the running program ------------------------------------------

// Files count reports of 2 March 2024 (RRN 100, which the data folder's RRN
// table puts in group 1; exchange 0 or as given) into the data folder, as a
// run before this one filed them.
void FileReports(const std::string& WorkDir, int count, std::uint8_t exchange = 0) {
  std::ofstream(WorkDir + "Quorlen.Rrn", std::ios::binary)
      << " 00000 00 00 N\r\n 00100 01 00 N\r\n";
  std::vector<TDayIndexRecord> records;
  std::filesystem::create_directories(DayFolder(WorkDir, "20240302"));
  const std::vector<std::string> names(65);
  for (int i = 0; i < count; ++i) {
    TDayIndexRecord r = testing::IndexRecord("20240302", "10" + IntToStrPad(i % 60, 2, true) + "00",
                                             0, 7, exchange);
    r.Rrn = 100;
    const std::string n = std::to_string(i);
    const std::vector<std::string> lines = {"REPORT " + n + std::string(60, '-'),
                                            "SECOND LINE OF " + n + std::string(50, '.'),
                                            "THIRD LINE OF " + n + std::string(50, '=')};
    ASSERT_TRUE(
        StoreReportBody(DayDataFilePath(WorkDir, r, names), lines, BodyForm::kCoded, r).ok());
    records.push_back(r);
  }
  testing::WriteDay(WorkDir, "20240302", records);
}

struct RecordingClient : DdeClient {
  std::vector<std::string> sent;
  bool Execute(const std::string& service, const std::string& topic,
               const std::string& macro) override {
    sent.push_back(service + "|" + topic + "|" + macro);
    return true;
  }
};

bool LogHas(const ProgramContext& ctx, const std::string& text) {
  for (const std::string& line : ctx.state.errorLog.Pending()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Printing into a file holds the copy target: a copy ordered by another
// program meanwhile is refused, and every printed line stays in the print
// file.
TEST_F(ProgramTest, ACopyOrderNeverTakesOverPrintingToAFile) {
  FileReports(data.path(), 2);
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  testing::TempDir out;
  NoCopyWindows windows;
  CopyDialogModel dialog(ctx, program.copying().flat(), windows);
  dialog.FormCreate();
  dialog.TabbedNotebook1Click(2);
  dialog.fields.CopyName2 = out / "print.txt";
  ASSERT_TRUE(dialog.OKBtnClick());
  dialog.Closed(true);
  ASSERT_TRUE(ctx.printQueue.PrintToFile);

  const std::vector<TDayIndexRecord> day = testing::ReadDay(data.path(), "20240302");
  const auto print = [&](std::int32_t n) {
    ViewerState& v = ctx.viewer;
    v.ViewDay = "20240302";
    v.CurrentDayDir = DayFolder(data.path(), "20240302");
    v.ViewRecordNo = n;
    v.ViewRecord = day[static_cast<std::size_t>(n)];
    ASSERT_TRUE(PutIntoPrintQueue(ctx.state, ctx.printQueue, ctx.copyQueue, ctx.viewer));
    for (int pass = 0;
         pass < 20 && ctx.printQueue.PrintQueueReadPos < ctx.printQueue.PrintQueueWritePos;
         ++pass) {
      program.Idle();
    }
    ASSERT_EQ(ctx.printQueue.PrintQueueReadPos, ctx.printQueue.PrintQueueWritePos);
  };
  print(0);
  const std::size_t held = ctx.copyQueue.CopyTargetFile.BufferPos();
  ASSERT_GT(held, 0u) << "the first report waits in the print file's buffer";

  EXPECT_FALSE(program.copying().ddeServer().Execute("COPY " + (out / "ordered.txt") +
                                                     " 20240302 000000 20240302 235959"));
  EXPECT_TRUE(LogHas(ctx, "Printing to a file runs into " + (out / "print.txt")));
  EXPECT_EQ(ctx.copyQueue.CopyTargetFile.BufferPos(), held) << "the buffer is the print file's";
  EXPECT_TRUE(ctx.printQueue.PrintToFile);
  EXPECT_FALSE(FileExists(out / "ordered.txt"));

  print(1);
  program.copying().engine().AbortCopying();  // "Abort Copying" ends printing to a file
  const std::string printed = out.ReadFile("print.txt");
  EXPECT_NE(printed.find("REPORT 0-"), std::string::npos);
  EXPECT_NE(printed.find("REPORT 1-"), std::string::npos);
}

// A second that holds many reports: a copy ordered from that second takes
// every one of them, however long the run of equal times is, and nothing
// of the second before.
TEST_F(ProgramTest, ACopyFromABusySecondStartsAtItsFirstReport) {
  const std::vector<int> runs = {2, 10, 1000};
  std::ofstream(data / "Quorlen.Rrn", std::ios::binary) << " 00000 00 00 N\r\n 00100 01 00 N\r\n";
  // For each run, at hh:00:00 from 11:00 on: one report a second before it,
  // the run, and three a second after it. Report numbers count from 0 per run.
  std::vector<TDayIndexRecord> records;
  const std::vector<std::string> names(65);
  std::filesystem::create_directories(DayFolder(data.path(), "20240302"));
  for (std::size_t j = 0; j < runs.size(); ++j) {
    const std::string hh = IntToStrPad(static_cast<std::uint16_t>(11 + j), 2, true);
    const std::string before = IntToStrPad(static_cast<std::uint16_t>(10 + j), 2, true) + "5959";
    for (int i = 0; i < runs[j] + 4; ++i) {
      const std::string t = i == 0 ? before : hh + (i <= runs[j] ? "0000" : "0001");
      TDayIndexRecord r = testing::IndexRecord("20240302", t, 0, 1);
      r.Rrn = 100;
      const std::vector<std::string> lines = {"REPORT " + std::to_string(i) + " OF RUN " + hh};
      ASSERT_TRUE(
          StoreReportBody(DayDataFilePath(data.path(), r, names), lines, BodyForm::kCoded, r).ok());
      records.push_back(r);
    }
  }
  testing::WriteDay(data.path(), "20240302", records);
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  testing::TempDir out;
  for (std::size_t j = 0; j < runs.size(); ++j) {
    const std::string hh = IntToStrPad(static_cast<std::uint16_t>(11 + j), 2, true);
    // The second alone, and the second with the one after it.
    for (const auto& [last, expected] : std::vector<std::pair<std::string, int>>{
             {hh + "0000", runs[j]}, {hh + "0001", runs[j] + 3}}) {
      SCOPED_TRACE(std::to_string(runs[j]) + " reports at " + hh + "0000, copied to " + last);
      const std::string name = "from" + hh + "to" + last + ".txt";
      ASSERT_TRUE(program.copying().ddeServer().Execute("COPY " + (out / name) + " 20240302 " + hh +
                                                        "0000 20240302 " + last));
      for (int pass = 0; pass < 50 && ctx.copyQueue.CopyQueueActive; ++pass) program.Idle();
      ASSERT_FALSE(ctx.copyQueue.CopyQueueActive);
      const std::string copy = out.ReadFile(name);
      // The numbers of the reports copied, -1 for one of another run.
      std::vector<int> copied;
      for (std::size_t at = copy.find("REPORT "); at != std::string::npos;
           at = copy.find("REPORT ", at + 1)) {
        const std::string line = copy.substr(at, copy.find_first_of("\r\n", at) - at);
        const bool ours = line.size() > 2 && line.substr(line.size() - 2) == hh;
        copied.push_back(ours ? std::atoi(line.c_str() + 7) : -1);
      }
      std::vector<int> wanted(static_cast<std::size_t>(expected));
      std::iota(wanted.begin(), wanted.end(), 1);
      EXPECT_EQ(copied, wanted);
    }
  }
}

// A header whose time is no time of day is a date error like a bad date:
// the report is filed under the PC's date and time with the error line
// before its own header, so a copy of the whole day takes it with the rest.
TEST_F(ProgramTest, AReportWithNoTimeOfDayIsFiledUnderThePcClockAndCopiedWithItsDay) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  MainPort& port = Connected();
  host.posted.Drain();
  for (const char* time : {"10:00:00", "25:61:61", "24:00:00", "23:59:59"}) {
    transport.in =
        Framed({"    NORTH             2024-03-02  " + std::string(time),
                "  *    SEQ=1001+  00100 TEST", "    AT " + std::string(time), "    LINE 3"});
    port.DataAvailable();
    host.posted.Drain();
  }
  const std::vector<TDayIndexRecord> day = testing::ReadDay(data.path(), "20240302");
  std::vector<std::string> times;
  for (const TDayIndexRecord& r : day) times.push_back(r.Time);
  EXPECT_EQ(times, (std::vector<std::string>{"100000", "140500", "140500", "235959"}));

  testing::TempDir out;
  ASSERT_TRUE(program.copying().ddeServer().Execute("COPY " + (out / "day.txt") +
                                                    " 20240302 000000 20240302 235959"));
  for (int pass = 0; pass < 50 && ctx.copyQueue.CopyQueueActive; ++pass) program.Idle();
  ASSERT_FALSE(ctx.copyQueue.CopyQueueActive);
  const std::string copy = out.ReadFile("day.txt");
  for (const char* time : {"10:00:00", "25:61:61", "24:00:00", "23:59:59"}) {
    EXPECT_NE(copy.find("    AT " + std::string(time)), std::string::npos) << time << "\n" << copy;
  }
  // Each bad one: the error line with the PC's clock, then its own header.
  for (const char* time : {"25:61:61", "24:00:00"}) {
    EXPECT_NE(copy.find("  Date-Time Error !!  2024-03-02  14:05:00\r\n"
                        "    NORTH             2024-03-02  " +
                        std::string(time)),
              std::string::npos)
        << time << "\n"
        << copy;
  }
}

// "Do Now" in the flat-file dialog for the day of the fixture's reports.
void DoNowForADay(ProgramContext& ctx, FlatFileState& flat, CopyHost& windows) {
  FlatFileDialogModel flatDialog(ctx.settings, ctx.state, ctx.tables, ctx.clock, flat);
  flatDialog.FormCreate();
  flatDialog.DateTimePicker1 = flatDialog.DateTimePicker2 = {2024, 3, 2, 0, 0, 0, 0};
  flatDialog.DoNow1Click();
  flatDialog.ClosedWithOk(windows);
}

// "Do Now" while a copy runs waits for it; then the export runs.
TEST_F(ProgramTest, AFlatFileExportWaitsForTheRunningCopy) {
  FileReports(data.path(), 3, 1);
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  ctx.settings.preferences.FlatFileFlag = true;
  ctx.tables.ExchangeNames[1] = "NORTH";
  testing::TempDir out;
  ASSERT_TRUE(program.copying().ddeServer().Execute("COPY " + (out / "ordered.txt") +
                                                    " 20240302 000000 20240302 235959"));
  NoCopyWindows windows;
  DoNowForADay(ctx, program.copying().flat(), windows);
  EXPECT_FALSE(ctx.registry.MenuItemEnabled("CopyFunction1") &&
               program.copying().CopyFunctionEnabled())
      << "\"Copy\" stays off while the export is due";

  program.Idle();  // the export's step comes first in the pass: it waits
  EXPECT_TRUE(program.copying().flat().ExportWaitTold);
  for (int pass = 0;
       pass < 50 && (program.copying().flat().FlatFileDoNow || ctx.copyQueue.CopyQueueActive);
       ++pass) {
    program.Idle();
  }
  const std::string ordered = out.ReadFile("ordered.txt");
  EXPECT_NE(ordered.find("REPORT 0-"), std::string::npos) << "the copy was not cut";
  EXPECT_NE(ordered.find("REPORT 2-"), std::string::npos);
  EXPECT_TRUE(FileExists(data / "FlatFiles/NORTH_20240302_20240302.zip"));
  EXPECT_TRUE(program.copying().CopyFunctionEnabled());
  EXPECT_TRUE(LogHas(ctx, "Flat File: 1 file(s) made"))
      << "said without a window: " << ctx.state.errorLog.Pending().back();
  // Both ends were said on the message line as well.
  const auto said = [&](const std::string& text) {
    return std::any_of(host.statusLines.begin(), host.statusLines.end(), [&](const auto& line) {
      return line.first == 2 && line.second.find(text) != std::string::npos;
    });
  };
  EXPECT_TRUE(said(" Copy finished: 3 report(s) in " + (out / "ordered.txt")));
  EXPECT_TRUE(said("Flat File: 1 file(s) made"));
}

// On a fresh folder no exchange has a name yet: "Do Now" makes nothing and
// says where exchanges are named.
TEST_F(ProgramTest, AFlatFileExportWithoutNamesSaysWhereExchangesAreNamed) {
  FileReports(data.path(), 3, 1);
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  ctx.settings.preferences.FlatFileFlag = true;
  ctx.tables.ExchangeNames.fill("");
  NoCopyWindows windows;
  DoNowForADay(ctx, program.copying().flat(), windows);
  for (int pass = 0; pass < 50 && program.copying().flat().FlatFileDoNow; ++pass) {
    program.Idle();
  }
  EXPECT_FALSE(FileExists(data / "FlatFiles/NORTH_20240302_20240302.zip"));
  EXPECT_TRUE(std::any_of(host.statusLines.begin(), host.statusLines.end(), [](const auto& line) {
    return line.first == 2 &&
           line.second.find(
               "no exchange has a name in the exchange list; exchanges are named "
               "under Menu, Exchanges") != std::string::npos;
  }));
}

// A copy ordered by another program into a target that fills up waits for
// space, then gives up: the program is told "Quorlen CopyAborted", no
// truncated file is left, and the next order is taken again.
TEST_F(ProgramTest, AnOrderedCopyOnAFullTargetIsGivenUp) {
  FileReports(data.path(), 30);
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  RecordingClient client;
  program.copying().Attach(nullptr, &client);
  testing::TempDir out;
  DdeServer& server = program.copying().ddeServer();
  ASSERT_TRUE(server.Execute("IDENTITY client topic item copied"));
  {
    testing::FileSizeLimit full(3000);  // the copy needs more than that
    ASSERT_TRUE(server.Execute("COPY " + (out / "full.txt") + " 20240302 000000 20240302 235959"));
    for (int pass = 0; pass < 20 && !program.copying().engine().WaitingForSpace(); ++pass) {
      program.Idle();
    }
    ASSERT_TRUE(program.copying().engine().WaitingForSpace());
    EXPECT_TRUE(LogHas(ctx, "copy target " + (out / "full.txt") + " is full"));
    EXPECT_FALSE(
        server.Execute("COPY " + (out / "second.txt") + " 20240302 000000 20240302 235959"))
        << "the waiting copy still holds the target";

    clock.AdvanceSeconds(60);
    program.Tick1s();
    EXPECT_TRUE(client.sent.empty()) << "a minute is not yet the end";
    clock.AdvanceMs(kUnattendedFullWaitMs);
    program.Tick1s();
  }
  EXPECT_EQ(client.sent, std::vector<std::string>{"CLIENT|TOPIC|Quorlen CopyAborted"});
  EXPECT_FALSE(FileExists(out / "full.txt"));
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  EXPECT_TRUE(data.ReadFile("Errorlog.txt").find("stayed full") != std::string::npos ||
              LogHas(ctx, "stayed full"));
  EXPECT_TRUE(server.Execute("COPY " + (out / "second.txt") + " 20240302 000000 20240302 235959"));
  program.copying().Attach(nullptr, nullptr);
}

// --- Retention ---------------------------------------------------------------------

// The program runs on until t: the wall clock and the monotonic clock move
// together, as they do while time really passes.
void RunOnUntil(FakeClock& clock, const DateTime& t) {
  clock.AdvanceMs((ToSerialSeconds(t) - ToSerialSeconds(clock.Now())) * 1000 -
                  clock.Now().millisecond);
}

// An exchange's folder of a day may be a link to a folder elsewhere (another
// disk): reports are filed through it, the sweep counts and ages out what
// lies behind it, and the day keeps its index while the reports are there.
// A link that leads nowhere (the disk is not mounted) keeps the day's index
// and is named once in the error log.
TEST_F(ProgramTest, RetentionLooksBehindAnExchangeFolderThatIsALink) {
  testing::TempDir elsewhere;
  std::filesystem::create_directories(elsewhere / "north");
  // Yesterday's reports of NORTH lie on a disk that is not there now.
  TDayIndexRecord gone = testing::IndexRecord("20240301", "120000", 0, 0, 1);
  gone.Flags = IndexFlags::kExchangeDir | IndexFlags::kExchangeName;
  testing::WriteDay(data.path(), "20240301", {gone});
  const std::string goneFolder = DayFolder(data.path(), "20240301") + "NORTH";
  std::filesystem::remove_all(goneFolder);
  std::filesystem::create_directory_symlink(elsewhere / "unmounted", goneFolder);
  // Today's folder of NORTH is a link to the other disk.
  std::filesystem::create_directories(DayFolder(data.path(), "20240302"));
  std::filesystem::create_directory_symlink(elsewhere / "north",
                                            DayFolder(data.path(), "20240302") + "NORTH");

  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  ctx.tables.ExchangeNames[1] = "NORTH";
  ctx.settings.preferences.UseMulti = true;
  ASSERT_TRUE(ctx.registry.SwitchService("UseMulti", true));
  // A report of NORTH, filed.
  const auto file = [&](const std::string& date, const std::string& time) {
    std::vector<std::string> report = kReport;
    report[0] = "    NORTH             " + date + "  " + time;
    for (const char c : Framed(report)) program.portEngine().import().CommunicateFile(c);
    for (int i = 0; i < 5; ++i) {
      clock.AdvanceMs(10);
      program.Tick10ms();
    }
  };
  const auto sweep = [&] {
    ASSERT_TRUE(ctx.state.DeleteOldReportsDue);
    for (int pass = 0; pass < 2000 && ctx.state.DeleteOldReportsDue; ++pass) program.Idle();
    ASSERT_FALSE(ctx.state.DeleteOldReportsDue);
  };
  const std::string northIndex = DayIndexPath(data.path(), "20240302");
  file("2024-03-02", "14:05:49");
  ASSERT_TRUE(FileExists(elsewhere / "north/20240302.00")) << "filed through the link";
  // The first report of a later day starts the sweep.
  RunOnUntil(clock, {2024, 3, 7, 3, 0, 0, 0});
  file("2024-03-07", "03:00:00");
  sweep();
  EXPECT_TRUE(FileExists(northIndex));
  EXPECT_TRUE(FileExists(DayIndexPath(data.path(), "20240301")));
  const std::vector<TDayIndexRecord> index = testing::ReadDay(data.path(), "20240302");
  ASSERT_EQ(index.size(), 1u);
  EXPECT_TRUE(ReadStoredReport(data.path(), index[0], ctx.tables.ExchangeNames).ok());
  const std::string said = goneFolder + "/ is a link that leads to no folder";
  EXPECT_TRUE(LogHas(ctx, said));

  // A month later, with a retention of one month, the report behind the link
  // goes, and with it the day's index; the link stays.
  ctx.tables.GroupRetention[0] = 1;
  RunOnUntil(clock, {2024, 4, 3, 3, 0, 0, 0});
  file("2024-04-03", "03:00:00");
  sweep();
  EXPECT_FALSE(FileExists(elsewhere / "north/20240302.00"));
  EXPECT_FALSE(FileExists(northIndex));
  EXPECT_TRUE(LogHas(ctx,
                     "retention: erased of the day 20240302 (swept under the date "
                     "20240403): NORTH/20240302.00, 20240302.IDX"));
  RunOnUntil(clock, {2024, 4, 4, 3, 0, 0, 0});
  file("2024-04-04", "03:00:00");
  sweep();
  EXPECT_TRUE(std::filesystem::is_symlink(DayFolder(data.path(), "20240302") + "NORTH"));
  EXPECT_TRUE(FileExists(DayIndexPath(data.path(), "20240301"))) << "the disk is still away";
  EXPECT_EQ(std::count_if(ctx.state.errorLog.Pending().begin(), ctx.state.errorLog.Pending().end(),
                          [&](const std::string& l) { return l.find(said) != std::string::npos; }),
            1);
}

// The header line of a report of NORTH printed at t.
std::string NorthHeader(const DateTime& t) {
  const auto two = [](int n) { return IntToStrPad(static_cast<std::uint16_t>(n), 2, true); };
  return "    NORTH             " + std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day) +
         "  " + two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
}

// A report of NORTH printed at t, with text as its last line.
StringList NorthReport(const DateTime& t, const std::string& text) {
  StringList lines;
  for (const std::string& l : {NorthHeader(t), std::string("  *    SEQ=1001+  00100 TEST"), text}) {
    lines.push_back(l);
  }
  return lines;
}

// Reports filed before the program starts, through a store writer of their
// own on a clock of their own: perDay reports (at 09:00:00, 09:00:01, ...)
// on each day that many days before Today.
void FileDaysBefore(const std::string& WorkDir, const DateTime& Today,
                    const std::vector<int>& daysBack, int perDay) {
  FakeClock clock(Today);
  ProgramContext ctx(clock);
  testing::PrepareStore(ctx, WorkDir);
  StoreWriter writer(ctx);
  for (const int back : daysBack) {
    DateTime t = AddDays(Today, -back);
    t.hour = 9;
    t.minute = t.second = 0;
    for (int i = 0; i < perDay; ++i, ++t.second) {
      clock.Set(t);
      StringList lines = NorthReport(t, "    FILED " + DateStr(t) + " NO " + std::to_string(i));
      ASSERT_EQ(writer.PutReportInFile(lines, 0, ReportOrigin::MainPort(false)),
                StoreWriter::Outcome::kFiled);
    }
  }
}

// The days of the store that hold reports, and how many reports each holds
// that read back whole.
std::map<std::string, int> KeptReports(const std::string& WorkDir) {
  std::map<std::string, int> kept;
  const std::vector<std::string> names(65);
  for (const auto& e : std::filesystem::recursive_directory_iterator(WorkDir)) {
    const std::string name = e.path().filename().string();
    if (name.size() != 12 || name.substr(8) != ".IDX") continue;
    for (const TDayIndexRecord& r : testing::ReadDay(WorkDir, name.substr(0, 8))) {
      if (ReadStoredReport(WorkDir, r, names).ok()) ++kept[name.substr(0, 8)];
    }
  }
  return kept;
}

// How many reports of the store read back whole and hold text in a line.
int ReportsHolding(const std::string& WorkDir, const std::string& text) {
  int n = 0;
  const std::vector<std::string> names(65);
  for (const auto& e : std::filesystem::recursive_directory_iterator(WorkDir)) {
    const std::string name = e.path().filename().string();
    if (name.size() != 12 || name.substr(8) != ".IDX") continue;
    for (const TDayIndexRecord& r : testing::ReadDay(WorkDir, name.substr(0, 8))) {
      const ReportBody body = ReadStoredReport(WorkDir, r, names);
      n += std::any_of(body.lines.begin(), body.lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
  }
  return n;
}

// The error log's lines that begin with text.
int LogLinesStartingWith(const ProgramContext& ctx, const std::string& text) {
  const auto& log = ctx.state.errorLog.Pending();
  return static_cast<int>(std::count_if(log.begin(), log.end(),
                                        [&](const std::string& l) { return l.starts_with(text); }));
}

// The PC clock goes wrong the ways a site meets, while reports come from the
// exchange every ten minutes for 14 hours (the night's 02:00 included, when
// the retention sweep is due): a bad time step for seconds, a clock already
// wrong at start-up, a clock wrong for two hours, and the exchange wrong
// together with the PC (one wrong time source for both); a clock behind at
// start-up (a flat firmware battery) put right after three minutes, or
// reading 23:58 and put right after two hours and a quarter (a sweep at
// 02:00 under the date behind between), its reports filed under its dates
// (date errors) or under the exchange's as wrong; behind, the store's last sweep kept from that
// night, from a week before (the PC was off meanwhile), or none kept. No day within retention by
// the real calendar is erased (the sweep may be a day ahead of it at most), the days due by it are
// erased (a day late at most), every report received is kept, and the error log says once what it
// knows: the hold of a clock ahead, the day a clock behind files into, and that the sweep keeps
// that day where its name alone is past retention. A clock behind: a year after the reports came,
// the sweep still keeps every one of them and erases what became due, and a data file of the day
// they were filed under, lost then, is named as any file lost within its retention.
struct WrongClockCase {
  const char* name;
  int months;        // every group's retention
  int aheadDays;     // how far ahead the PC clock runs while wrong (behind: below 0)
  int andMinutes;    // and how many minutes more
  int fromSeconds;   // after start-up; -1: the PC clock is wrong at start-up already
  int forSeconds;    // how long it stays wrong; 0: to the end of the run
  bool exchangeToo;  // the exchange's clock is as wrong as the PC's
  int sweptDaysAgo;  // the store's last sweep was at 02:05 that many days ago; -1: none kept
  friend void PrintTo(const WrongClockCase& c, std::ostream* os) { *os << c.name; }
};

class WrongClockTest : public ProgramTest, public ::testing::WithParamInterface<WrongClockCase> {};

TEST_P(WrongClockTest, NoDayWithinRetentionIsErased) {
  const WrongClockCase& c = GetParam();
  const DateTime today = clock.Now();  // 2 March 2024, 14:05
  // Three reports on each of these days; the last ones are past retention.
  const std::vector<int> daysBack = {0, 1, 7, 30, 200, 364, 400, 800, 1490, 1840};
  FileDaysBefore(data.path(), today, daysBack, 3);
  const std::map<std::string, int> before = KeptReports(data.path());
  ASSERT_EQ(before.size(), daysBack.size());
  if (c.sweptDaysAgo >= 0) {
    data.WriteFile(kSweepTimeFileName, DateStr(AddDays(today, -c.sweptDaysAgo)) + " 020500\r\n");
  }

  // The wall clock as it should read: the monotonic clock's time since now.
  const std::int64_t base = ToSerialSeconds(today) - clock.TickMs() / 1000;
  const auto right = [&] { return FromSerialSeconds(base + clock.TickMs() / 1000); };
  const auto wrong = [&](int days) {
    return FromSerialSeconds(ToSerialSeconds(AddDays(right(), days)) + c.andMinutes * 60);
  };
  if (c.fromSeconds < 0) clock.Set(wrong(c.aheadDays));
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  for (auto& months : ctx.tables.GroupRetention) months = static_cast<std::uint8_t>(c.months);

  // The run: while right, wrong, right again; at each phase's start and every
  // ten minutes a report, and an idle pass every 50 ms while a sweep is due.
  struct Phase {
    std::int64_t ms;
    int ahead;
  };
  const std::int64_t runMs = std::int64_t{14} * 3600 * 1000;
  std::vector<Phase> phases;
  if (c.fromSeconds < 0 && c.forSeconds > 0) {
    phases = {{c.forSeconds * 1000, c.aheadDays}, {runMs - c.forSeconds * 1000, 0}};
  } else if (c.fromSeconds < 0) {
    phases = {{runMs, c.aheadDays}};
  } else {
    const std::int64_t wrongMs = c.forSeconds > 0 ? c.forSeconds * 1000 : runMs;
    phases = {{c.fromSeconds * 1000, 0}, {wrongMs, c.aheadDays}};
    if (c.forSeconds > 0) phases.push_back({runMs - c.fromSeconds * 1000 - wrongMs, 0});
  }
  int received = 0;
  for (const Phase& phase : phases) {
    const std::int64_t end = clock.TickMs() + phase.ms;
    while (clock.TickMs() < end) {
      clock.Set(phase.ahead == 0 ? right() : wrong(phase.ahead));
      StringList lines = NorthReport(c.exchangeToo ? clock.Now() : right(),
                                     "    RECEIVED " + std::to_string(received++));
      program.storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
      const std::int64_t next = std::min(end, clock.TickMs() + 10 * 60 * 1000);
      for (int pass = 0; pass < 3 * kRetentionDays && clock.TickMs() < next &&
                         (pass == 0 || ctx.state.DeleteOldReportsDue);
           ++pass) {
        program.Idle();
        clock.AdvanceMs(50);
      }
      if (clock.TickMs() < next) clock.AdvanceMs(next - clock.TickMs());
    }
  }
  EXPECT_FALSE(ctx.state.DeleteOldReportsDue);

  const auto months = static_cast<std::uint8_t>(c.months);
  const auto& log = ctx.state.errorLog.Pending();
  // The days filed before the start, by the real calendar at end.
  const auto checkDays = [&](const DateTime& end) {
    const std::string keptFrom = RetentionCutoff(DateStr(AddDays(end, 1)), months);
    const std::string goneBefore = RetentionCutoff(DateStr(AddDays(end, -1)), months);
    const std::map<std::string, int> after = KeptReports(data.path());
    for (const auto& kept : before) {
      const std::string& day = kept.first;
      const int count = kept.second;
      const auto erasedLine = [&](const std::string& l) {
        return l.starts_with("retention: erased of the day " + day + " (swept under the date ") &&
               l.ends_with("): " + day + ".00, " + day + ".IDX");
      };
      if (day >= keptFrom) {
        EXPECT_GE(after.contains(day) ? after.at(day) : 0, count) << day << " is within retention";
        EXPECT_FALSE(std::any_of(log.begin(), log.end(), erasedLine)) << day;
      }
      if (day < goneBefore) {
        EXPECT_FALSE(after.contains(day)) << day << " is past retention";
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), erasedLine)) << day;
      }
    }
  };
  checkDays(right());
  EXPECT_EQ(ReportsHolding(data.path(), "    RECEIVED "), received);
  if (c.aheadDays > 0) {
    EXPECT_EQ(LogLinesStartingWith(ctx, "retention: the PC clock reads "), 1);
    EXPECT_TRUE(LogHas(ctx, " since; ")) << "what the sweep's clock knows";
    EXPECT_TRUE(LogHas(ctx, " the sweep erases by the date "));
    return;
  }
  // Behind: each day it filed into (the day it started on and the next),
  // said once, and kept by the sweep after the correction where that day's
  // name alone is past retention (a day the sweep's 1,861 days reach). A
  // sweep kept from before the week off, or none, holds the sweep back once
  // (a day per day from the last time it knows).
  EXPECT_EQ(LogLinesStartingWith(ctx, "retention: the PC clock reads "),
            c.sweptDaysAgo == 0 ? 0 : 1);
  const DateTime wrongStart =
      FromSerialSeconds(ToSerialSeconds(AddDays(today, c.aheadDays)) + c.andMinutes * 60);
  const int wrongDays =
      DateStr(wrongStart) == DateStr(FromSerialSeconds(ToSerialSeconds(wrongStart) + c.forSeconds))
          ? 1
          : 2;
  EXPECT_EQ(LogLinesStartingWith(ctx, "retention: reports are filed under the day "), wrongDays);
  for (int next = 0; next < wrongDays; ++next) {
    const std::string wrongDay = DateStr(AddDays(wrongStart, next));
    SCOPED_TRACE(wrongDay);
    EXPECT_EQ(LogLinesStartingWith(ctx, "retention: reports are filed under the day " + wrongDay +
                                            " while the PC clock reads "),
              1);
    // By the date the sweeps erased by (held back after a week off).
    const bool dueByName = wrongDay < RetentionCutoff(ctx.state.RetentionSweptBy, months) &&
                           -c.aheadDays - next < kRetentionDays;
    EXPECT_EQ(LogLinesStartingWith(ctx, "retention: kept the day " + wrongDay) > 0, dueByName);
  }

  // The program runs on, the clock right: a report at 03:00 each night
  // while the sweep catches up (after a week off), then a year after the
  // reports came; each asks for a sweep.
  clock.Set(right());
  const auto night = [&](const DateTime& at) {
    RunOnUntil(clock, at);
    StringList lines = NorthReport(clock.Now(), "    AT " + DateStr(at));
    program.storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
    ASSERT_TRUE(ctx.state.DeleteOldReportsDue);
    for (int pass = 0; pass < 3 * kRetentionDays && ctx.state.DeleteOldReportsDue; ++pass) {
      program.Idle();
      clock.AdvanceMs(50);
    }
    ASSERT_FALSE(ctx.state.DeleteOldReportsDue);
  };
  const DateTime yearOn = AddDays(today, 364);
  DateTime at = AddDays(today, 1);
  at.hour = 3;
  at.minute = at.second = at.millisecond = 0;
  for (int n = 0; n < 10 && ctx.sweepClock.Read().held; ++n) {
    at = AddDays(at, 1);
    night(at);
  }
  EXPECT_FALSE(ctx.sweepClock.Read().held);
  night({yearOn.year, yearOn.month, yearOn.day, 3, 0, 0, 0});
  checkDays(clock.Now());
  EXPECT_EQ(ReportsHolding(data.path(), "    RECEIVED "), received);
  // A data file of a day they were filed under, lost now, is named by a
  // copy of that day: retention did not erase it.
  testing::TempDir out;
  for (int next = 0; next < wrongDays; ++next) {
    const std::string wrongDay = DateStr(AddDays(wrongStart, next));
    SCOPED_TRACE(wrongDay);
    const std::string dataFile = DayFolder(data.path(), wrongDay) + wrongDay + ".00";
    ASSERT_TRUE(std::filesystem::remove(dataFile));
    ctx.state.errorLog = ErrorLog();  // a line like the day before's would count as its repeat
    ASSERT_TRUE(program.copying().ddeServer().Execute(
        "COPY " + (out / "copy.txt") + " " + wrongDay + " 000000 " + wrongDay + " 235959"));
    for (int pass = 0; pass < 50 && ctx.copyQueue.CopyQueueActive; ++pass) program.Idle();
    EXPECT_EQ(LogLinesStartingWith(ctx, "copy: " + dataFile + ": the record of " + wrongDay), 1);
    EXPECT_TRUE(LogHas(ctx, " finds no report (its data file is missing)"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Retention, WrongClockTest,
    ::testing::Values(
        WrongClockCase{"AYearAheadForFiveSeconds", 12, 365, 0, 60, 5, false, -1},
        WrongClockCase{"FiveYearsAheadForFiveSecondsWith60MonthGroups", 60, 1836, 0, 60, 5, false,
                       -1},
        WrongClockCase{"AYearAheadAtStartUp", 12, 365, 0, -1, 0, false, -1},
        WrongClockCase{"AYearAheadAtStartUpWith60MonthGroups", 60, 365, 0, -1, 0, false, -1},
        WrongClockCase{"AYearAheadForTwoHours", 12, 365, 0, 60, 7200, false, -1},
        WrongClockCase{"ExchangeAndPcAYearAheadForTwoMinutes", 12, 365, 0, 60, 120, true, -1},
        WrongClockCase{"ExchangeAndPcFiveYearsAheadForTwoMinutes", 60, 1826, 0, 60, 120, true, -1},
        WrongClockCase{"ExchangeAndPcAYearAheadForTwoHours", 12, 365, 0, 60, 7200, true, -1},
        // Behind at 14:05 for three minutes: the next sweep, under the right
        // date, finds the day filed into a year old.
        WrongClockCase{"AYearBehindAtStartUpForThreeMinutes", 12, -370, 0, -1, 180, false, 0},
        // Behind: 14:05 less 14 hours 7 minutes is 23:58 the day before.
        WrongClockCase{"AYearBehindAtStartUp", 12, -370, -847, -1, 8100, false, 0},
        // The PC was off for a week, which the time kept cannot count, and
        // its clock fell back a year.
        WrongClockCase{"AYearBehindAtStartUpAfterAWeekOff", 12, -366, -847, -1, 8100, false, 8},
        // The store keeps no sweep (a new store, or its file was lost).
        WrongClockCase{"AYearBehindAtStartUpWithoutASweepKept", 12, -366, -847, -1, 8100, false,
                       -1},
        WrongClockCase{"AYearBehindAtStartUpWith60MonthGroups", 60, -370, -847, -1, 8100, false, 0},
        WrongClockCase{"FiveYearsAndAMonthBehindAtStartUpWith60MonthGroups", 60, -1850, -847, -1,
                       8100, false, 0},
        WrongClockCase{"SixYearsBehindAtStartUp", 12, -2192, -847, -1, 8100, false, 0},
        WrongClockCase{"SixYearsBehindAtStartUpWith60MonthGroups", 60, -2192, -847, -1, 8100, false,
                       0},
        WrongClockCase{"ExchangeAndPcAYearBehindAtStartUp", 12, -370, -847, -1, 8100, true, 0}),
    [](const ::testing::TestParamInfo<WrongClockCase>& info) { return info.param.name; });

// The program is off for 60 days, the PC clock right. What became due
// meanwhile goes as the sweep catches up, at most a day per day of running,
// until it sweeps under the PC clock's date again; the error log says so
// once, with where the sweep stands. Nothing within retention goes.
TEST_F(ProgramTest, AfterALongShutdownRetentionCatchesUpADayPerDayOfRunning) {
  const DateTime day0 = clock.Now();  // 2 March 2024, 14:05
  // A report on each day from 370 to 240 days back, and one today.
  std::vector<int> daysBack = {0};
  for (int back = 240; back <= 370; ++back) daysBack.push_back(back);
  FileDaysBefore(data.path(), day0, daysBack, 1);
  const std::map<std::string, int> before = KeptReports(data.path());
  // The oldest of those days left.
  const auto oldestLeft = [&] {
    for (const auto& [day, count] : KeptReports(data.path())) {
      if (before.contains(day)) return day;
    }
    return std::string();
  };
  const auto cutoffNow = [&] { return RetentionCutoff(DateStr(clock.Now()), 12); };
  // The next night at 03:00: a report, and the sweep it asks for.
  const auto nextNight = [&](Program& p, ProgramContext& ctx, const std::string& text) {
    DateTime t = AddDays(clock.Now(), 1);
    t.hour = 3;
    t.minute = t.second = t.millisecond = 0;
    RunOnUntil(clock, t);
    StringList lines = NorthReport(clock.Now(), "    " + text);
    p.storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
    ASSERT_TRUE(ctx.state.DeleteOldReportsDue);
    for (int pass = 0; pass < 3 * kRetentionDays && ctx.state.DeleteOldReportsDue; ++pass) {
      p.Idle();
      clock.AdvanceMs(50);
    }
    ASSERT_FALSE(ctx.state.DeleteOldReportsDue);
  };

  // The first run sweeps the night after its start.
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  for (auto& months : programContext.tables.GroupRetention) months = 12;
  nextNight(program, programContext, "FIRST RUN");
  EXPECT_EQ(oldestLeft(), cutoffNow());
  programContext.settings.preferences.ConfirmClose = false;
  ASSERT_TRUE(program.CloseQuery(true));
  program.Destroy();

  // 60 days off, then a second run, with a report every night.
  clock.AdvanceSeconds(std::int64_t{60} * 86400);
  Trace t;
  FakeTransport transport2(t);
  FakeHost host2(t);
  ProgramContext ctx(clock);
  Program again(ctx, transport2, host2.posted);
  again.AttachHost(&host2.host);
  ASSERT_EQ(again.Startup(Args()), StartupOutcome::Complete);
  for (auto& months : ctx.tables.GroupRetention) months = 12;
  std::string oldest = oldestLeft();
  int night = 0;
  while (oldest < cutoffNow() && night < 70) {
    ++night;
    nextNight(again, ctx, "NIGHT " + std::to_string(night));
    const std::string now = oldestLeft();
    // Nothing within retention went; the day that passed went, and one day
    // more at most.
    EXPECT_LE(now, cutoffNow()) << "night " << night;
    std::string least, most;
    ASSERT_TRUE(ShiftDay(oldest, 1, least));
    ASSERT_TRUE(ShiftDay(oldest, 2, most));
    EXPECT_GE(now, least) << "night " << night;
    EXPECT_LE(now, most) << "night " << night;
    oldest = now;
  }
  EXPECT_EQ(oldest, cutoffNow()) << "caught up after " << night << " nights";
  EXPECT_GE(night, 59);
  // From now on it keeps the PC clock's date.
  nextNight(again, ctx, "CAUGHT UP");
  EXPECT_EQ(oldestLeft(), cutoffNow());
  EXPECT_EQ(LogLinesStartingWith(ctx, "retention: the PC clock reads "), 1);
  EXPECT_TRUE(LogHas(ctx,
                     "retention: the PC clock reads 2024-05-03 03:00:00, the time kept from the "
                     "last sweep is 2024-03-03 03:00:00 and the program has run 23 hours 58 "
                     "minutes since; the sweep erases by the date 20240305 and catches up at most "
                     "a day per day of running"));
  again.Destroy();
}

// A COPY order reaches every stored day of its period, however long the
// gaps between them (here 697 and 798 days), and a day filed under a date
// ahead of the PC clock (while it was wrong) when the period holds it.
TEST_F(ProgramTest, ACopyOrderHoldsEveryReportOfItsPeriodAcrossGapsOfYears) {
  const DateTime today = clock.Now();
  const std::vector<int> daysBack = {1500, 701, 700, 2, 1, 0, -40};
  FileDaysBefore(data.path(), today, daysBack, 2);
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  const auto day = [&](int back) { return DateStr(AddDays(today, -back)); };
  struct Case {
    std::string from, to;
    std::set<int> days;  // days back whose reports the copy holds
  };
  const Case cases[] = {
      {"20000101", "20991231", {1500, 701, 700, 2, 1, 0, -40}},
      {day(1500), day(0), {1500, 701, 700, 2, 1, 0}},
      {day(1499), day(700), {701, 700}},
      {day(699), day(3), {}},
  };
  testing::TempDir out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " to " + c.to);
    const std::string target = out / ("copy" + c.from + ".txt");
    ASSERT_TRUE(program.copying().ddeServer().Execute("COPY " + target + " " + c.from + " 000000 " +
                                                      c.to + " 235959"));
    for (int pass = 0; pass < 50 && ctx.copyQueue.CopyQueueActive; ++pass) program.Idle();
    ASSERT_FALSE(ctx.copyQueue.CopyQueueActive);
    std::string copy;
    ASSERT_EQ(ReadWholeFile(target, copy), 0);  // empty for a period without reports
    for (const int back : daysBack) {
      std::size_t n = 0;
      for (std::size_t at = copy.find("FILED " + day(back)); at != std::string::npos;
           at = copy.find("FILED " + day(back), at + 1)) {
        ++n;
      }
      EXPECT_EQ(n, c.days.contains(back) ? 2u : 0u) << day(back);
    }
  }
  EXPECT_FALSE(LogHas(ctx, "copy"));
}

// A day's data file is lost while its index stays (a disk fault, or a sweep
// under a wrong date before the sweep watched the clock); the next report
// of the day recreates the file, behind filler where the old records point.
// A copy of the day, plain and coded, holds that report alone and no byte
// of the filler; the error log names the data file once.
TEST_F(ProgramTest, ACopySkipsRecordsWhoseDataFileWasErased) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  ProgramContext& ctx = programContext;
  const auto receive = [&](const std::string& text) {
    clock.AdvanceSeconds(1);
    StringList lines = NorthReport(clock.Now(), "    " + text);
    return program.storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
  };
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(receive("OLD REPORT " + std::to_string(i)), StoreWriter::Outcome::kFiled);
  }
  const std::string dataFile = DayFolder(data.path(), "20240302") + "20240302.00";
  ASSERT_TRUE(std::filesystem::remove(dataFile));
  ASSERT_EQ(receive("NEW REPORT"), StoreWriter::Outcome::kFiled);
  ASSERT_TRUE(LogHas(ctx, "data file " + dataFile + " holds 0 bytes"));
  const std::vector<TDayIndexRecord> day = testing::ReadDay(data.path(), "20240302");
  ASSERT_EQ(day.size(), 21u);
  const std::string stored = data.ReadFile("M202403/Day02/20240302.00");

  // The copy's lines on the terminal.
  struct Terminal : NoCopyWindows {
    std::vector<std::string> lines;
    void WriteLine(const std::string& text) override { lines.push_back(text); }
  } terminal;
  program.copying().Attach(&terminal, nullptr);
  testing::TempDir out;
  ctx.state.errorLog = ErrorLog();
  for (const bool coded : {false, true}) {
    SCOPED_TRACE(coded ? "coded copy" : "plain copy");
    terminal.lines.clear();
    const std::string target = out / (coded ? "coded.txt" : "plain.txt");
    ASSERT_TRUE(program.copying().ddeServer().Execute(
        "COPY " + target + " 20240302 000000 20240302 235959 0 0 " + (coded ? "TRUE" : "FALSE")));
    for (int pass = 0; pass < 50 && ctx.copyQueue.CopyQueueActive; ++pass) program.Idle();
    ASSERT_FALSE(ctx.copyQueue.CopyQueueActive);
    const std::string copy = out.ReadFile(coded ? "coded.txt" : "plain.txt");
    if (coded) {
      // The new report's blocks, byte for byte.
      EXPECT_EQ(copy, stored.substr(static_cast<std::size_t>(day.back().DataPos) * 64));
    } else {
      EXPECT_EQ(copy, "\x02\r\n\r\n" + NorthHeader(clock.Now()) +
                          "\r\n  *    SEQ=1001+  00100 TEST\r\n    NEW REPORT\r\n\x03\r\n\r\n");
    }
    EXPECT_EQ(copy.find('\xAA'), std::string::npos);
    EXPECT_EQ(copy.find("OLD REPORT"), std::string::npos);
    EXPECT_EQ(std::count_if(terminal.lines.begin(), terminal.lines.end(),
                            [](const std::string& l) {
                              return l.starts_with(" Error, no report found at record- ");
                            }),
              20);
  }
  // One line in the error log for the data file, whatever copies met it.
  EXPECT_EQ(std::vector<std::string>(ctx.state.errorLog.Pending().begin(),
                                     ctx.state.errorLog.Pending().end()),
            std::vector<std::string>{"copy: " + dataFile +
                                     ": the record of 20240302 140501 finds no report (no report "
                                     "starts at block 0); it and the file's other such "
                                     "records are skipped"});
  program.copying().Attach(nullptr, nullptr);
}

// --- The copy and print queues of the idle pass ----------------------------------

// A copy progress dialog whose update throws once, at the failAt-th report.
struct FailingProgress : CopyProgressDialog {
  int failAt = 0;
  int calls = 0;
  void ShowZipGauge(bool) override {}
  void SetZipProgress(int) override {}
  void UpdateStatus() override {
    if (++calls == failAt) throw std::runtime_error("progress dialog gone");
  }
};

// The copy windows as far as the queue needs them: the progress dialog.
struct ProgressWindows : NoCopyWindows {
  ProgressWindows(ProgramContext& c, CopyProgressDialog& p) : ctx(c), progress(p) {}
  ProgramContext& ctx;
  CopyProgressDialog& progress;
  void ShowProgressDialog() override { ctx.copyQueue.QLAskDlg = &progress; }
  void FreeProgressDialog() override { ctx.copyQueue.QLAskDlg = nullptr; }
};

// A printer whose drawing throws once, at the failAt-th line.
struct FailingSurface : testing::RecordingSurface {
  int failAt = 0;
  int draws = 0;
  void DrawText(int y, const std::string& text) override {
    if (++draws == failAt) throw std::runtime_error("printer gone");
    RecordingSurface::DrawText(y, text);
  }
};

// The copy and the print queue have one shape: queued reports that the idle
// pass works through, at most a fixed number of engine steps per pass.
enum class Queue { Copy, Print };
struct QueueCase {
  const char* name;
  Queue queue;
  const char* tag;  // the idle step's name in the error location
  friend void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }
};

class BatchQueueTest : public ProgramTest, public ::testing::WithParamInterface<QueueCase> {
 protected:
  ~BatchQueueTest() override {
    program.copying().Attach(nullptr, nullptr);
    program.printing().Attach(nullptr, nullptr, nullptr);
    programContext.copyQueue.QLAskDlg = nullptr;
  }

  // Files count reports and queues them all, the copy through the copy
  // dialog into out, printing through the Print command of the viewer.
  void Start(Queue queue, int count) {
    queued_ = count;
    FileReports(data.path(), count);
    ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
    ProgramContext& ctx = programContext;
    if (queue == Queue::Copy) {
      program.copying().Attach(&copyWindows, nullptr);
      CopyDialogModel dialog(ctx, program.copying().flat(), copyWindows);
      dialog.FormCreate();
      dialog.fields.CopyName1 = out / "copy.txt";
      dialog.fields.BeginDate1 = dialog.fields.EndDate1 = "20240302";
      dialog.fields.BeginTime1 = "000000";
      dialog.fields.EndTime1 = "235959";
      ASSERT_TRUE(dialog.OKBtnClick());
      dialog.Closed(true);
      ASSERT_TRUE(ctx.copyQueue.CopyQueueActive);
      ASSERT_EQ(ctx.copyQueue.CopyQueueCount, count);
      return;
    }
    catalog.printers = {{"Office_A", "Office A"}};
    program.printing().Attach(&surface, &catalog, &printWindows);
    ctx.settings.printer.PrinterName = "Office";
    ctx.settings.printer.DirectPrint = false;
    program.Tick1s();  // the printer is found in the first second
    const std::vector<TDayIndexRecord> day = testing::ReadDay(data.path(), "20240302");
    ViewerState& v = ctx.viewer;
    v.ViewDay = "20240302";
    v.CurrentDayDir = DayFolder(data.path(), "20240302");
    for (int n = 0; n < count; ++n) {
      v.ViewRecordNo = n;
      v.ViewRecord = day[static_cast<std::size_t>(n)];
      ASSERT_TRUE(PutIntoPrintQueue(ctx.state, ctx.printQueue, ctx.copyQueue, ctx.viewer));
    }
    ASSERT_EQ(ctx.printQueue.PrintQueueWritePos, count);
  }
  // Reports the queue has finished with (a copy that ended has finished
  // with all it was given).
  std::int32_t Done(Queue queue) {
    const ProgramContext& ctx = programContext;
    if (queue == Queue::Copy) {
      return ctx.copyQueue.CopyQueueActive ? ctx.copyQueue.CopyQueueReadPos : queued_;
    }
    return ctx.printQueue.PrintQueueReadPos;
  }
  // How often each report's first line reached the target.
  std::vector<int> Delivered(Queue queue, int count) {
    std::string text;
    if (queue == Queue::Copy) {
      text = out.ReadFile("copy.txt");
    } else {
      for (const std::string& call : surface.calls) text += call + "\n";
    }
    std::vector<int> times(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
      const std::string line = "REPORT " + std::to_string(n) + "-";
      for (std::size_t at = text.find(line); at != std::string::npos;
           at = text.find(line, at + 1)) {
        ++times[static_cast<std::size_t>(n)];
      }
    }
    return times;
  }

  testing::TempDir out;
  FailingProgress progress;
  ProgressWindows copyWindows{programContext, progress};
  FailingSurface surface;
  testing::ListCatalog catalog;
  testing::FakePrintWindows printWindows;
  int queued_ = 0;
};

// A step of the queue throws once: the pass stops and notes where, and the
// next pass takes the queue up again and runs it to its end. A queue left
// marked busy by the exception would never run again that day.
TEST_P(BatchQueueTest, AStepThatThrowsOnceStopsOnlyItsOwnPass) {
  const QueueCase& c = GetParam();
  Start(c.queue, 3);
  progress.failAt = progress.calls + 2;  // as the copy takes its second report
  surface.failAt = surface.draws + 6;    // a line of the second report printed
  ProgramContext& ctx = programContext;

  program.Idle();
  EXPECT_EQ(ctx.state.ErrorLocation, std::string("AppIdle+ ") + c.tag);
  EXPECT_GE(Done(c.queue), 1) << "the first report went before the throw";
  EXPECT_LT(Done(c.queue), 3);
  program.Tick1s();  // the 1-second tick writes the error log
  EXPECT_NE(data.ReadFile(kErrorLogFileName).find(std::string("AppIdle+ ") + c.tag),
            std::string::npos);

  program.Idle();  // three reports are far fewer steps than a pass may do
  EXPECT_EQ(Done(c.queue), 3);
  if (c.queue == Queue::Copy) {
    EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  }
  for (const int times : Delivered(c.queue, 3)) EXPECT_GE(times, 1);
  EXPECT_EQ(Delivered(c.queue, 3).back(), 1);
}

// More queued than one pass may step: the pass stops after its steps, says
// more work is left, and each next pass goes on where the last one stopped,
// until every report went once.
TEST_P(BatchQueueTest, APassStepsAtMostItsShareAndTheNextGoesOn) {
  static_assert(kCopyStepsPerPass == 1000 && kPrintStepsPerPass == 1000);
  // Each report takes at least one step: this many cannot all go in one pass.
  constexpr int kReports = 1001;
  const QueueCase& c = GetParam();
  Start(c.queue, kReports);
  EXPECT_TRUE(program.Idle()) << "more work is left";
  const std::int32_t first = Done(c.queue);
  EXPECT_GT(first, 0);
  EXPECT_LT(first, kReports);
  EXPECT_TRUE(programContext.state.ErrorLocation.empty());

  int passes = 1;
  std::int32_t last = first;
  while (Done(c.queue) < kReports && passes < 500) {
    program.Idle();
    ++passes;
    EXPECT_GT(Done(c.queue), last) << "pass " << passes << " went on";
    last = Done(c.queue);
  }
  EXPECT_EQ(Done(c.queue), kReports);
  if (c.queue == Queue::Copy) {
    EXPECT_FALSE(programContext.copyQueue.CopyQueueActive);
    EXPECT_FALSE(program.Idle()) << "nothing is left";
  }
  EXPECT_EQ(Delivered(c.queue, kReports), std::vector<int>(kReports, 1));
}

INSTANTIATE_TEST_SUITE_P(CopyAndPrint, BatchQueueTest,
                         ::testing::Values(QueueCase{"Copy", Queue::Copy, "CopyStatus"},
                                           QueueCase{"Print", Queue::Print, "PrintStatus"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The copies a killed compaction left are gone after the next start.
TEST_F(ProgramTest, TheStartRemovesWhatAKilledCompactionLeft) {
  data.WriteFile("M202403/Day01/20240301.07", std::string(5000, 'd'));
  data.WriteFile("M202403/Day01/20240301.07.new", std::string(5000, 'd'));
  data.WriteFile("DefragLog.txt", "2024 03 02 04:05 Defragmenting Files from 20240301\r\n");
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  EXPECT_FALSE(FileExists(data / "M202403/Day01/20240301.07.new"));
  EXPECT_EQ(data.ReadFile("M202403/Day01/20240301.07"), std::string(5000, 'd'));
}

// The daily compaction runs from the program's 5-minute tick at its time,
// steps on the host's pump to its end, waits while an export reads the
// store, and the hidden "Defrag1" starts one at once.
TEST_F(ProgramTest, TheCompactionStartsAtItsTimeAndStepsToItsEnd) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  const std::string body(3000, 'x');
  data.WriteFile("M202403/Day02/20240302.01", body);
  DefragSchedule& schedule = program.compaction();
  auto started = [&] {
    return host.compactionPump &&
           std::count(trace.calls.begin(), trace.calls.end(), "compaction window") == 1;
  };
  program.Tick5min();  // the program started today: no run before the next midnight
  clock.Set({2024, 3, 3, 0, 5, 0, 0});
  program.Tick5min();
  clock.Set({2024, 3, 3, 4, 0, 0, 0});
  program.Tick5min();  // before "0405"
  EXPECT_FALSE(host.compactionPump);
  program.copying().flat().FlatFileExportBusy = true;  // an export reads the store
  clock.Set({2024, 3, 3, 4, 5, 0, 0});
  program.Tick5min();
  EXPECT_FALSE(host.compactionPump);
  EXPECT_FALSE(schedule.DefragRunning);
  program.copying().flat().FlatFileExportBusy = false;
  program.Tick5min();
  ASSERT_TRUE(started());
  EXPECT_EQ(schedule.DefragDay, "20240302");
  EXPECT_TRUE(schedule.DefragRunning);
  for (int i = 0; i < 200 && host.compactionPump; ++i) {
    clock.AdvanceMs(1000);
    program.StepCompaction();
  }
  EXPECT_FALSE(host.compactionPump);
  EXPECT_EQ(trace.calls.back(), "compaction window gone");
  EXPECT_TRUE(schedule.DefragDone);
  EXPECT_FALSE(schedule.DefragRunning);
  EXPECT_EQ(data.ReadFile("M202403/Day02/20240302.01"), body);
  EXPECT_NE(data.ReadFile("DefragLog.txt").find("Defragmenting Files from 20240302 Ended"),
            std::string::npos);
  ASSERT_FALSE(host.compactedFiles.empty());
  EXPECT_NE(host.compactedFiles.front().find("20240302.01"), std::string::npos);
  program.Tick5min();  // today's run is done
  EXPECT_FALSE(host.compactionPump);
}

TEST_F(ProgramTest, Defrag1CompactsYesterdayAtOnce) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  data.WriteFile("M202403/Day01/20240301.01", std::string(3000, 'y'));
  ASSERT_TRUE(program.registry().HasMenuCommand("Defrag1"));
  ASSERT_TRUE(program.registry().RunMenuCommand("Defrag1"));
  EXPECT_TRUE(host.compactionPump);
  EXPECT_EQ(program.compaction().DefragDay, "20240301");
  // A second command while the run goes on starts nothing more.
  ASSERT_TRUE(program.registry().RunMenuCommand("Defrag1"));
  EXPECT_EQ(std::count(trace.calls.begin(), trace.calls.end(), "compaction window"), 1);
  for (int i = 0; i < 200 && host.compactionPump; ++i) {
    clock.AdvanceMs(1000);
    program.StepCompaction();
  }
  EXPECT_FALSE(host.compactionPump);
  EXPECT_NE(data.ReadFile("DefragLog.txt").find("Defragmenting Files from 20240301 Ended"),
            std::string::npos);
}

// Every step the program's subsystems register has its row in the one
// schedule, and every row of a subsystem the program builds is registered.
TEST_F(ProgramTest, EveryRegisteredStepHasItsRowAndEveryRowIsRegistered) {
  ASSERT_EQ(program.Startup(Args()), StartupOutcome::Complete);
  const std::vector<std::string> names = program.registry().RegisteredNames();
  const std::set<std::string> registered(names.begin(), names.end());
  std::set<std::string> rows;
  for (const ScheduleRow& r : kSchedule) {
    rows.insert(r.name);
    if (std::string_view(r.owner) != "program") {
      EXPECT_TRUE(registered.count(r.name)) << r.name;
    }
  }
  for (const ExtractionRow& r : kExtraction) {
    rows.insert(r.tag);
    EXPECT_TRUE(registered.count(r.tag)) << r.tag;
  }
  for (const std::string& name : names) EXPECT_TRUE(rows.count(name)) << name;
}

}  // namespace
}  // namespace quorlen
