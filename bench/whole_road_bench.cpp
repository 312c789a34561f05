// The whole road of a report in one process, in reports per second: a fake
// exchange on the loopback interface prints 20-line reports as fast as the
// socket takes them, and the program (without its main window, on the event
// loop with its timers and idle passes as its Qt runtime runs them) reads
// them over telnet on the main port, assembles them, files them in coded form
// and shows them on the terminal model, which is repainted on the 100-ms
// tick. The pop-up alarm window is shown (on the offscreen platform) and
// takes every alarm: the Preferences list all three urgency classes.
//
// Cases of 20,000 reports without alarms: reports in time order; one report
// in ten five minutes late; an exchange flushing a backlog of 20,000 reports
// older than the 50,000 already in the day. Cases of 100,000 reports: plain
// reports in time order, the measure the other two are held against; a
// normal mix, one report in ten an alarm; and an alarm storm, every report an
// alarm; the alarms take the classes "*", "**" and "***" in turn, on RRNs the
// RRN table marks as alarms. Those three also give the rates over their first
// and last 10,000 reports (first10k_per_s, last10k_per_s), so a cost growing
// with the length of the day or of the pop-up's list shows.
//
// With the report server on (BM_ServerBurst): 100,000 and 250,000 reports
// as a busy exchange prints them at full speed (one in ten an alarm, the
// three classes in turn, and one in ten five minutes late, in bursts of
// 20,000 with 200 ms between them), forwarded to no client, to one client that reads
// everything, or to 24 that never read (clients on a thread of their own
// over loopback); its peak resident memory stays under 150 MiB and within
// 10 % from the one size to the other, the reader gets every report, and
// after_MiB shows the memory once the clients have left. Run each case in a
// process of its own (--benchmark_filter=ServerBurst/100000/2/ and so on):
// a case's peak starts from what the run before left resident.
//
// The baselines take the same bytes from the same kind of exchange and write
// each report into one flat file, with an open, append and close per report,
// and into one file kept open. Each run also gives the peak resident memory
// while it ran (peak_MiB). The ratios are printed at the end, from the
// medians when the run has repetitions (on a busy machine, run
// --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true). Every
// iteration starts a fresh program on a fresh data folder; only the
// reception is timed.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/rate_reporter.h"
#include "callout/ui/tpopup_form.h"
#include "links/qt/qt_link_driver.h"
#include "links/qt/qt_server_driver.h"
#include "mainport/qt/qt_port_transport.h"
#include "mainwindow/terminal_model.h"
#include "platform/file_io.h"
#include "platform/qt/idle_driver.h"
#include "program/program.h"
#include "support/hand_on_watch.h"
#include "support/post_queue.h"
#include "support/quiet_host.h"
#include "support/temp_dir.h"
#include "support/windowless_link_platform.h"

namespace quorlen {
namespace {

constexpr int kReports = 20'000;            // sent in each timed run without alarms
constexpr int kAlarmReports = 100'000;      // sent in each run of the alarm cases
constexpr int kRateWindow = 10'000;         // the first and last reports whose rates are compared
constexpr int kReportsBefore = 50'000;      // in the day before the backlog arrives
constexpr std::int64_t kLateSeconds = 300;  // one report in ten is this much behind
constexpr int kSafetySeconds = 600;
// The busy exchange's bursts: this many reports, then a pause of this long.
constexpr int kBurstReports = 20'000;
constexpr int kBurstPauseMs = 200;
// Reports an exchange on a link sends ahead of their ACKs.
constexpr int kLinkWindow = 100;

// The day the reports are stamped with; the program's clock stands in it.
constexpr DateTime kDayStart{2024, 3, 10, 0, 0, 0, 0};

// The alarm classes: the stars in columns 1-3 of the line after the header,
// and each class's RRN (marked as an alarm in the benchmark's RRN table).
struct AlarmClass {
  const char* stars;
  int rrn;
};
constexpr AlarmClass kAlarmClasses[] = {{"  *", 2104}, {" **", 2105}, {"***", 1107}};
constexpr const char* kRrnTable =
    " 00000 00 00 N\r\n 01107 03 00 Y\r\n 02104 01 00 Y\r\n 02105 02 00 Y\r\n";

// Report n stamped at the given second of the day (ten reports a second); an
// alarm of class alarmClass (0..2), or none (-1).
std::string Report(int n, std::int64_t second, int alarmClass) {
  const DateTime t = FromSerialSeconds(ToSerialSeconds(kDayStart) + second);
  char header[64];
  std::snprintf(header, sizeof header, "    NORTH             %04d-%02d-%02d  %02d:%02d:%02d",
                t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string out = "\x02\r\n";
  out += header;
  const std::string seq = std::to_string(1000 + n % 9000);
  if (alarmClass < 0) {
    out += "\r\n       SEQ=" + seq + "+  00100 TRAFFIC REPORT\r\n";
    for (int i = 2; i < 20; ++i) {
      out += "    COUNTER " + std::to_string(i) + "      VALUE=" + std::to_string(n * 31 + i) +
             "   STATE=IDLE   GROUP=07\r\n";
    }
  } else {
    const AlarmClass& a = kAlarmClasses[alarmClass];
    out += "\r\n" + std::string(a.stars) + "    SEQ=" + seq + "+  " + std::to_string(a.rrn) +
           " ALARM REPORT\r\n";
    for (int i = 2; i < 20; ++i) {
      out += "    ALARM " + std::to_string(i) + "      UNIT=" + std::to_string(n % 64) +
             "   STATE=FAULTY   EQUIPMENT=" + std::to_string(n * 31 + i) + "\r\n";
    }
  }
  return out + "\x03";
}

// The cases: the header second and the alarm class of the n-th report sent.
enum class Case { InOrder, TenthLate, Backlog, Mix, Storm, Plain, Exchange, Live };
constexpr std::int64_t kNoon = 12 * 3600;

// The second of the day as exchanges printing now stamp their reports: the
// seconds since the first report so stamped, from noon on.
std::int64_t LiveSecond() {
  static const auto start = std::chrono::steady_clock::now();
  return kNoon +
         std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
             .count();
}

std::int64_t SecondOf(Case c, int n) {
  switch (c) {
    case Case::InOrder:
    case Case::Plain:
    case Case::Mix:
    case Case::Storm:
      return kNoon + n / 10;
    case Case::TenthLate:
      return kNoon + n / 10 - (n % 10 == 9 ? kLateSeconds : 0);
    case Case::Exchange:
      return kNoon + n / 10 - (n % 10 == 4 ? kLateSeconds : 0);
    case Case::Backlog:
      return 6 * 3600 + n / 10;  // hours before the day's 50,000
    case Case::Live:
      return LiveSecond();
  }
  return 0;
}

int AlarmClassOf(Case c, int n) {
  if (c == Case::Storm) return n % 3;
  if ((c == Case::Mix || c == Case::Exchange) && n % 10 == 9) return n / 10 % 3;
  return -1;
}

int ReportsOf(Case c) {
  return c == Case::Plain || c == Case::Mix || c == Case::Storm || c == Case::Exchange
             ? kAlarmReports
             : kReports;
}

// A fake exchange on a thread of its own: it listens on a loopback port,
// takes one connection, writes the reports as fast as the socket takes them
// (so TCP holds it back when the reader is behind) and reads what comes
// back, until it is stopped.
class FakeExchange {
 public:
  FakeExchange() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      std::abort();
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeExchange() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // Starts the reports once the reader is connected: the case's number of
  // them, or count; window not 0: at most that many reports not yet
  // acknowledged (an ACK byte each).
  void Go(Case c, int count = 0, int window = 0) {
    case_ = c;
    count_ = count > 0 ? count : ReportsOf(c);
    window_ = window;
    go_ = true;
  }

 private:
  void Run() {
    pollfd l{listener_, POLLIN, 0};
    while (!stop_ && ::poll(&l, 1, 20) <= 0) {
    }
    if (stop_) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) std::abort();
    std::string out;
    std::size_t sent = 0;
    int next = 0;
    long acked = 0;
    char sink[65536];
    const auto room = [&] { return window_ == 0 || next - acked < window_; };
    while (!stop_) {
      if (go_ && sent == out.size() && next < count_ && room()) {
        // A busy exchange prints in bursts, with a breath between them.
        const bool bursts = case_ == Case::Exchange;
        if (bursts && next > 0 && next % kBurstReports == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(kBurstPauseMs));
        }
        out.clear();
        sent = 0;
        while (out.size() < 65536 && next < count_ && room()) {
          out += Report(next, SecondOf(case_, next), AlarmClassOf(case_, next));
          ++next;
          if (bursts && next % kBurstReports == 0) break;
        }
      }
      pollfd p{fd, static_cast<short>(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      if ((p.revents & POLLIN) != 0) {
        const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
        if (n == 0) break;
        if (n > 0) acked += std::count(sink, sink + n, '\x06');
      }
      if ((p.revents & POLLOUT) != 0) {
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n > 0) sent += static_cast<std::size_t>(n);
      }
    }
    ::close(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> go_{false};
  std::atomic<Case> case_{Case::InOrder};
  std::atomic<int> count_{0};
  std::atomic<int> window_{0};
};

// Forgets the peak so far, so the next reading covers only what follows.
void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A figure of /proc/self/status in MiB: "VmHWM:" the peak resident memory,
// "VmRSS:" the resident memory now.
double StatusMiB(const std::string& which) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == which) {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

double PeakMemoryMiB() {
  return StatusMiB("VmHWM:");
}

// Runs the event loop until done() holds; false after the safety time.
// The loop sleeps while nothing happens, as the program's own does (a wait
// with a time limit only ever looks, so the time the program waits counted
// as its CPU time), and wakes at least every 50 ms to look again.
bool RunUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  QTimer look;
  look.start(50);
  while (!done()) {
    if (t.elapsed() > kSafetySeconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// The program's clock: the benchmark's day, running on from 20:00.
class DayClock final : public Clock {
 public:
  DateTime Now() const override {
    return FromSerialSeconds(ToSerialSeconds(kDayStart) + 20 * 3600 +
                             (system_.TickMs() - start_) / 1000);
  }
  std::int64_t TickMs() const override { return system_.TickMs(); }

 private:
  SystemClock system_;
  std::int64_t start_ = system_.TickMs();
};

// The program's host as far as the road needs it: the runtime's timers and
// idle pass (as `QtRuntime` runs them), the feed on arrival and the terminal;
// everything else does nothing.
class RoadHost : public testing::QuietHost {
 public:
  explicit RoadHost(Program& program) : program_(program), idle_([this] { Idle(); }) {
    idle_.setEnabled(false);
    auto every = [](QTimer& t, int ms, std::function<void()> tick) {
      t.setInterval(ms);
      QObject::connect(&t, &QTimer::timeout, std::move(tick));
    };
    every(timer100_, 100, [this] {
      program_.Tick100ms();
      program_.callOut().FrontStep();
      Refresh();
    });
    every(timer10_, 10, [this] { program_.Tick10ms(); });
    every(timer500_, 500, [this] { program_.Tick500ms(); });
    every(timer1s_, 1000, [this] { program_.Tick1s(); });
  }
  TerminalModel terminal{TerminalModel::kDefaultRows};
  bool showReceived = true;  // false: the terminal is left out of the road

  // ShellWindow.
  void WriteLine(const std::string& text) override { terminal.Write(text); }
  ScreenRect WindowRect() override { return {0, 0, 1024, 768}; }
  // HostMessages.
  void ErrorBox(const std::string& text) override {
    std::fprintf(stderr, "error box: %s\n", text.c_str());
  }
  // HostRuntime.
  void SetIdleRunning(bool on) override { idle_.setEnabled(on); }
  void StartTimers() override {
    timer100_.start();
    timer500_.start();
    started_ = true;
    if (fastWanted_) timer10_.start();
  }
  void StopTimers() override {
    for (QTimer* t : {&timer10_, &timer100_, &timer500_, &timer1s_}) t->stop();
    started_ = false;
  }
  void SetFastTickRunning(bool on) override {
    fastWanted_ = on;
    if (on && started_) {
      if (!timer10_.isActive()) timer10_.start();
    } else {
      timer10_.stop();
    }
  }
  void SetSecondTimerRunning(bool on) override {
    if (on) {
      timer1s_.start();
    } else {
      timer1s_.stop();
    }
  }
  // MainPortWindow: the terminal shows the raw stream, as the window's does;
  // no compaction runs on the road (it starts at 04:05).
  void ShowReceived(std::string_view bytes) override {
    if (showReceived) terminal.Write(bytes);
  }
  void WriteTerminal(std::string_view text) override { terminal.Write(text); }
  // A repaint asked for now: the terminal widget brings its scroll bar's
  // range up to date at once, which feeds what waits to the emulation (the
  // cells are painted later, on the event loop).
  void UpdateTerminal() override { benchmark::DoNotOptimize(terminal.scrollbackLines()); }

 private:
  // The terminal's repaint after the 100-ms tick: the scroll bar's range and
  // every cell of the screen, as a visible window paints them.
  void Refresh() {
    if (terminal.version() == shownVersion_) return;
    shownVersion_ = terminal.version();
    benchmark::DoNotOptimize(terminal.scrollbackLines());
    for (int row = 0; row < terminal.rows(); ++row) {
      for (int col = 0; col < terminal.cols(); ++col)
        benchmark::DoNotOptimize(terminal.Cell(row, col));
    }
  }

  void Idle() {
    // Work is left: come round again once the waiting events are handled.
    if (program_.Idle()) QTimer::singleShot(0, &timer100_, [] {});
  }

  Program& program_;
  IdleDriver idle_;
  std::uint64_t shownVersion_ = 0;
  QTimer timer10_, timer100_, timer500_, timer1s_;
  bool started_ = false;
  bool fastWanted_ = false;  // the links' pump is wanted
};

// Counts the reports filed, and notes when the count passed the marks.
struct FiledCounter : testing::HandOnWatch {
  long filed = 0;
  std::vector<std::pair<long, std::chrono::steady_clock::time_point>> marks;
  void Filed(const ReportInHand&, std::int32_t, bool) override {
    ++filed;
    for (auto& [count, at] : marks) {
      if (filed == count) at = std::chrono::steady_clock::now();
    }
  }
};

// The links without windows: the exchange links and the report server on the
// loopback interface through the program's own drivers.
struct LinkSockets : testing::WindowlessLinkPlatform {
  std::unique_ptr<LinkDriver> MakeDriver() override { return std::make_unique<QtLinkDriver>(); }
  std::unique_ptr<ServerDriver> MakeServerDriver() override {
    return std::make_unique<QtServerDriver>();
  }
};

// The settings of links 1.. to the exchanges on linkPorts (plain links, each
// report acknowledged), in multi-link mode.
std::string LinkSettings(const std::vector<int>& linkPorts) {
  std::string ini = "UseMulti=TRUE\r\n[MultiPort]\r\nAllowAckn=TRUE\r\n";
  for (std::size_t i = 0; i < linkPorts.size(); ++i) {
    char nn[24];
    std::snprintf(nn, sizeof nn, "%02zu", i + 1);
    ini += "Socket" + std::string(nn) + "Active=TRUE\r\nSocket" + nn +
           "Address=127.0.0.1\r\nSocket" + nn + "Port=" + std::to_string(linkPorts[i]) + "\r\n";
  }
  return ini;
}

// The main thread's CPU time in seconds (the program runs on it; the fake
// exchanges and clients have threads of their own).
double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The program on a fresh data folder whose main port calls the exchange;
// serverPort not 0: the report server is on and listens there. With
// linkPorts the program is in multi-link mode instead, its links calling
// those exchanges.
struct Road {
  explicit Road(int exchangePort, int serverPort = 0, const std::vector<int>& linkPorts = {})
      : ctx(clock), program(ctx, transport, posted), host(program) {
    // The program's folder, a copy of the shipped files: the start-up writes
    // its preferences there.
    std::filesystem::copy(QUORLEN_DATA_DIR, programDir.path(),
                          std::filesystem::copy_options::recursive);
    transport.SetPort(&program.portEngine().port());
    program.AttachHost(&host.host);
    // Every class of alarm goes to the pop-up; the window is shown.
    const std::string server =
        serverPort == 0 ? std::string()
                        : "ServerActive=TRUE\r\nServerPort=" + std::to_string(serverPort) + "\r\n";
    const std::string port = linkPorts.empty()
                                 ? "[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort=" +
                                       std::to_string(exchangePort) + "\r\n"
                                 : LinkSettings(linkPorts);
    data.WriteFile("Quorlenc.INI",
                   "[Preferences]\r\nNonUrgentFlag=TRUE\r\nLowUrgentFlag=TRUE\r\n" + server + port);
    program.links().SetPlatform(&links);
    data.WriteFile("Quorlen.Rrn", kRrnTable);
    program.callOut().SetPopUp(&popUp);
    StartupArgs args;
    args.args = {data.path()};
    args.ProgramDir = programDir.path();
    args.ProgramDirWritable = false;
    args.HomeDir = args.CurrentDir = data.path();
    if (program.Startup(args) != StartupOutcome::Complete) std::abort();
    program.registry().AddHandOn(counter);
    popUp.show();
  }
  ~Road() {
    program.Destroy();
    program.callOut().SetPopUp(nullptr);
    program.links().SetPlatform(nullptr);
    program.AttachHost(nullptr);
  }

  // The day's reports before the run, filed as the feed files them.
  void FillDay(int count) {
    TThreadStringList list;
    for (int n = 0; n < count; ++n) {
      const std::string text = Report(n, SecondOf(Case::InOrder, n), -1);
      std::size_t from = 0;
      for (std::size_t crlf; (crlf = text.find("\r\n", from)) != std::string::npos;
           from = crlf + 2) {
        list.Add(text.substr(from, crlf - from));
      }
      program.storeWriter().PutReportInFile(list, 0, ReportOrigin::MainPort(false));
      list.Clear();
    }
  }

  // The start-up countdown opens the port; the seconds are hurried along.
  bool Connect() {
    return RunUntil([this] {
      posted.RunWaiting();
      if (!program.portEngine().state().PortConnected) program.Tick1s();
      return program.portEngine().state().PortConnected;
    });
  }

  // The start-up countdown makes the links and the supervisor opens them,
  // one a second; the seconds are hurried along, four to the second (a link
  // opens its socket a few ticks after the supervisor's second).
  bool ConnectLinks(int count) {
    QElapsedTimer second;
    second.start();
    return RunUntil([&] {
      posted.RunWaiting();
      LinkManager* links = program.links().manager();
      bool open = links != nullptr;
      for (int n = 1; open && n <= count; ++n) open = links->link(n).LinkStates == kLinkOpened;
      if (!open && second.elapsed() >= 250) {
        program.Tick1s();
        second.restart();
      }
      return open;
    });
  }

  DayClock clock;
  testing::TempDir programDir;
  testing::TempDir data;
  QtPortTransport transport;
  LinkSockets links;
  // The feed on arrival and the other steps put off until the event loop:
  // run at every turn of the event loop the road waits in.
  testing::PostQueue posted;
  ProgramContext ctx;
  Program program;
  RoadHost host;
  TPopUpForm popUp{ctx.clock, ctx.settings, ctx.state, ctx.viewer, program.callOut().state(),
                   posted,    nullptr};
  FiledCounter counter;
};

// Starts the exchanges (go) and runs the program until it has filed reports
// more than before: how long that took; its main thread's CPU time is added
// to cpu, and peak rises to its peak memory. False after the safety time.
bool Burst(Road& road, long before, int reports, const std::function<void()>& go,
           std::chrono::duration<double>& took, double& cpu, double& peak) {
  ResetPeakMemory();
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ThreadCpuSeconds();
  go();
  const bool done = RunUntil([&] {
    road.posted.RunWaiting();
    return road.counter.filed - before >= reports;
  });
  took = std::chrono::steady_clock::now() - start;
  cpu += ThreadCpuSeconds() - cpuStart;
  peak = std::max(peak, PeakMemoryMiB());
  return done;
}

void SetCounters(benchmark::State& state, int reports, double peakMiB) {
  state.SetItemsProcessed(state.iterations() * reports);
  state.counters["peak_MiB"] = peakMiB;
}

// range(0) the case; range(1) 0 leaves the terminal out.
void BM_Road(benchmark::State& state) {
  const Case c = static_cast<Case>(state.range(0));
  const int reports = ReportsOf(c);
  double peak = 0;
  std::chrono::duration<double> firstTook{0};
  std::chrono::duration<double> lastTook{0};
  double cpu = 0;
  for (auto _ : state) {
    FakeExchange exchange;
    Road road(exchange.port());
    road.host.showReceived = state.range(1) != 0;
    if (c == Case::Backlog) road.FillDay(kReportsBefore);
    const long before = road.counter.filed;
    // The first window runs from the first report filed, so the time the
    // exchange takes to start is not counted against it.
    road.counter.marks = {{before + 1, {}},
                          {before + 1 + kRateWindow, {}},
                          {before + reports - kRateWindow, {}},
                          {before + reports, {}}};
    if (!road.Connect()) {
      state.SkipWithError("the port did not connect");
      break;
    }
    std::chrono::duration<double> took{0};
    const bool done = Burst(
        road, before, reports, [&] { exchange.Go(c); }, took, cpu, peak);
    if (!done) {
      state.SkipWithError("not every report was filed");
      break;
    }
    const auto& m = road.counter.marks;
    firstTook += m[1].second - m[0].second;
    lastTook += m[3].second - m[2].second;
    state.SetIterationTime(took.count());
  }
  SetCounters(state, reports, peak);
  state.counters["cpu_us_per_report"] =
      cpu * 1e6 / (static_cast<double>(state.iterations()) * reports);
  if (ReportsOf(c) == kAlarmReports && firstTook.count() > 0 && lastTook.count() > 0) {
    const double windows = static_cast<double>(state.iterations()) * kRateWindow;
    state.counters["first10k_per_s"] = windows / firstTook.count();
    state.counters["last10k_per_s"] = windows / lastTook.count();
  }
}

// The road over exchange links instead of the main port: range(0) exchanges
// on plain links (each report acknowledged), each printing kReports reports
// as fast as its link takes them, stamped with the time they are printed and
// at most kLinkWindow of them not yet acknowledged (so the reports of the
// links reach the store in time order, as those of exchanges printing now
// do). Gives the program's CPU time per report (cpu_us_per_report, its main
// thread's), held against the main port's (BM_Road/0/1) at the end.
void BM_RoadLinks(benchmark::State& state) {
  const int links = static_cast<int>(state.range(0));
  const int reports = links * kReports;
  double peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<FakeExchange>> exchanges;
    std::vector<int> ports;
    for (int i = 0; i < links; ++i) {
      exchanges.push_back(std::make_unique<FakeExchange>());
      ports.push_back(exchanges.back()->port());
    }
    Road road(0, 0, ports);
    const long before = road.counter.filed;
    if (!road.ConnectLinks(links)) {
      state.SkipWithError("the links did not connect");
      break;
    }
    std::chrono::duration<double> took{0};
    const bool done = Burst(
        road, before, reports,
        [&] {
          for (auto& x : exchanges) x->Go(Case::Live, kReports, kLinkWindow);
        },
        took, cpu, peak);
    if (!done) {
      state.SkipWithError("not every report was filed");
      break;
    }
    state.SetIterationTime(took.count());
  }
  SetCounters(state, reports, peak);
  state.counters["cpu_us_per_report"] =
      cpu * 1e6 / (static_cast<double>(state.iterations()) * reports);
}

// The same bytes from the same exchange, each report (STX to ETX) written into
// one flat file: range(0) 1 opens, appends and closes per report, 0 keeps the
// file open.
void BM_FlatFile(benchmark::State& state) {
  const bool openPerReport = state.range(0) == 1;
  double peak = 0;
  for (auto _ : state) {
    testing::TempDir dir;
    const std::string path = dir / "reports.log";
    FakeExchange exchange;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(exchange.port()));
    if (!socket.waitForConnected(5000)) {
      state.SkipWithError("no connection");
      break;
    }
    const int kept =
        openPerReport ? -1 : ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    long written = 0;
    std::string report;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
      const QByteArray bytes = socket.readAll();
      for (char ch : bytes) {
        report += ch;
        if (ch != '\x03') continue;
        int fd = kept;
        if (openPerReport)
          fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 ||
            ::write(fd, report.data(), report.size()) != static_cast<ssize_t>(report.size())) {
          std::abort();
        }
        if (openPerReport) ::close(fd);
        report.clear();
        ++written;
      }
    });
    ResetPeakMemory();
    const auto start = std::chrono::steady_clock::now();
    exchange.Go(Case::InOrder);
    const bool done = RunUntil([&] { return written >= kReports; });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    peak = std::max(peak, PeakMemoryMiB());
    if (kept >= 0) ::close(kept);
    socket.disconnect();
    if (!done) {
      state.SkipWithError("not every report was written");
      break;
    }
    state.SetIterationTime(took.count());
  }
  SetCounters(state, kReports, peak);
}

// Clients of the report server on a thread of their own, connected to it on
// the loopback interface: readers take everything as it comes and count the
// reports (their ETX); the others never read.
class ServerClients {
 public:
  ServerClients(int port, int count, bool read) : read_(read) {
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<std::uint16_t>(port));
      if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
      fds_.push_back(fd);
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~ServerClients() { Close(); }
  void Close() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    for (const int fd : fds_) ::close(fd);
  }
  long reports() const { return reports_; }
  long long bytes() const { return bytes_; }

 private:
  void Run() {
    std::vector<pollfd> polls;
    for (const int fd : fds_) polls.push_back(pollfd{fd, POLLIN, 0});
    std::vector<char> in(256 * 1024);
    while (!stop_) {
      if (!read_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      if (::poll(polls.data(), polls.size(), 20) <= 0) continue;
      for (const pollfd& p : polls) {
        if ((p.revents & POLLIN) == 0) continue;
        const ssize_t n = ::recv(p.fd, in.data(), in.size(), 0);
        if (n <= 0) continue;
        bytes_ += n;
        reports_ += std::count(in.data(), in.data() + n, '\x03');
      }
    }
  }

  const bool read_;
  std::vector<int> fds_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long> reports_{0};
  std::atomic<long long> bytes_{0};
};

// A full-speed burst on the main port, filed and forwarded by the report
// server: range(0) reports; range(1) the server's clients: 0 none, 1 one that
// reads everything, 2 all 24 places taken by clients that never read. Gives
// the peak resident memory from the first report until everything is filed
// (and the reader has every report, or has been quiet for two seconds), the
// resident memory once the clients have left (after_MiB), what the server
// dropped (lost_characters) and the reports the reader did not get
// (reader_missing).
void BM_ServerBurst(benchmark::State& state) {
  const int reports = static_cast<int>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  const int clientCount = kind == 0 ? 0 : kind == 1 ? 1 : kMaxServerClients;
  double peak = 0;
  double after = 0;
  double lost = 0;
  double missing = 0;
  for (auto _ : state) {
    FakeExchange exchange;
    const int serverPort = [] {
      QTcpServer probe;
      probe.listen(QHostAddress::LocalHost, 0);
      return static_cast<int>(probe.serverPort());
    }();
    Road road(exchange.port(), serverPort);
    ReportServer* server = road.program.links().server();
    if (server == nullptr || !server->listening()) {
      state.SkipWithError("the report server does not listen");
      break;
    }
    if (!road.Connect()) {
      state.SkipWithError("the port did not connect");
      break;
    }
    ServerClients clients(serverPort, clientCount, kind == 1);
    if (!RunUntil([&] { return server->connectionCount() == clientCount; })) {
      state.SkipWithError("the clients did not connect");
      break;
    }
    const long before = road.counter.filed;
    ResetPeakMemory();
    const auto start = std::chrono::steady_clock::now();
    exchange.Go(Case::Exchange, reports);
    long long lastBytes = -1;
    auto quietSince = std::chrono::steady_clock::now();
    const bool done = RunUntil([&] {
      road.posted.RunWaiting();
      if (road.counter.filed - before < reports) return false;
      if (kind != 1 || clients.reports() >= reports) return true;
      if (clients.bytes() != lastBytes) {
        lastBytes = clients.bytes();
        quietSince = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - quietSince > std::chrono::seconds(2);
    });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    peak = std::max(peak, PeakMemoryMiB());
    lost = static_cast<double>(server->losses().characters);
    missing = kind == 1 ? static_cast<double>(reports - clients.reports()) : 0;
    clients.Close();
    RunUntil([&] {
      road.posted.RunWaiting();
      return server->connectionCount() == 0;
    });
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    after = StatusMiB("VmRSS:");
    if (!done) {
      state.SkipWithError("not every report was filed");
      break;
    }
    state.SetIterationTime(took.count());
  }
  SetCounters(state, reports, peak);
  state.counters["after_MiB"] = after;
  state.counters["lost_characters"] = lost;
  state.counters["reader_missing"] = missing;
}

class RoadReporter : public RateReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    RateReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the medians stand for the case, as for the rates.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && run.run_type != Run::RT_Iteration) continue;
      for (const auto& [name, counter] : run.counters) {
        counters_[run.run_name.str()][name] = counter.value;
      }
    }
  }

  void PrintRatios() const {
    const double portCpu = Counter("BM_Road/0/1", "cpu_us_per_report");
    for (const char* links : {"1", "3"}) {
      const double linksCpu = Counter(std::string("BM_RoadLinks/") + links, "cpu_us_per_report");
      if (portCpu > 0 && linksCpu > 0) {
        std::printf(
            "\nCPU per report: main port %.1f us, %s link(s) %.1f us (%.2f of the main port)",
            portCpu, links, linksCpu, linksCpu / portCpu);
      }
    }
    std::printf("\n");
    const double perReport = Rate("BM_FlatFile/1");
    const double kept = Rate("BM_FlatFile/0");
    const double inOrder = Rate("BM_Road/0/1");
    const double plain = Rate("BM_Road/5/1");
    const double mix = Rate("BM_Road/3/1");
    std::printf("\nreports/s over loopback into the store (coded), and the ratios:\n");
    std::printf("  flat file, open/append/close per report  %8.0f\n", perReport);
    std::printf("  flat file kept open (the ceiling)        %8.0f\n", kept);
    struct Row {
      const char* run;
      const char* name;
    } rows[] = {{"BM_Road/0/1", "in time order"},
                {"BM_Road/1/1", "one in ten 5 min late"},
                {"BM_Road/2/1", "backlog of 20,000 older"},
                {"BM_Road/0/0", "in order, no terminal"},
                {"BM_Road/5/1", "plain, 100,000"},
                {"BM_Road/3/1", "mix, one in ten an alarm"},
                {"BM_Road/4/1", "alarm storm"}};
    for (const Row& row : rows) {
      const double rate = Rate(row.run);
      std::printf("  whole road, %-24s %8.0f  %.2f of open/append/close, %.2f of kept open",
                  row.name, rate, Ratio(rate, perReport), Ratio(rate, kept));
      if (std::string(row.run) != "BM_Road/0/1") {
        std::printf(", %.2f of in order", Ratio(rate, inOrder));
      }
      if (std::string(row.run) == "BM_Road/3/1") {
        std::printf(", %.2f of plain 100,000", Ratio(rate, plain));
      }
      if (std::string(row.run) == "BM_Road/4/1") std::printf(", %.2f of the mix", Ratio(rate, mix));
      std::printf("\n");
    }
    const std::pair<const char*, const char*> long_runs[] = {
        {"BM_Road/5/1", "plain"}, {"BM_Road/3/1", "mix"}, {"BM_Road/4/1", "storm"}};
    for (const auto& [run, name] : long_runs) {
      const double first = Counter(run, "first10k_per_s");
      const double last = Counter(run, "last10k_per_s");
      std::printf("  %-5s: first 10,000 %8.0f/s, last 10,000 %8.0f/s (%.2f), peak %.0f MiB\n", name,
                  first, last, Ratio(last, first), Counter(run, "peak_MiB"));
    }
  }

 private:
  static double Ratio(double a, double b) { return b > 0 ? a / b : 0.0; }
  double Rate(const std::string& name) const {
    for (const auto& [run, rate] : rates_) {
      if (run.rfind("quorlen::" + name, 0) == 0) return rate;
    }
    return 0.0;
  }
  double Counter(const std::string& name, const std::string& counter) const {
    for (const auto& [run, values] : counters_) {
      if (run.rfind("quorlen::" + name, 0) != 0) continue;
      const auto it = values.find(counter);
      return it == values.end() ? 0.0 : it->second;
    }
    return 0.0;
  }

  std::map<std::string, std::map<std::string, double>> counters_;
};

}  // namespace
}  // namespace quorlen

BENCHMARK(quorlen::BM_FlatFile)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(quorlen::BM_Road)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({0, 0})
    ->Args({5, 1})
    ->Args({3, 1})
    ->Args({4, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(quorlen::BM_RoadLinks)
    ->Arg(1)
    ->Arg(3)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(quorlen::BM_ServerBurst)
    ->ArgsProduct({{100'000, 250'000}, {0, 1, 2}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The pop-up window is shown, on no screen unless one is asked for.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quorlen::RoadReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
