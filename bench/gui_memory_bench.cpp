// The memory of the whole program with its windows over two hours of a
// working day and its midnight, on the program's own clock: the program
// (main window, pop-up, report monitor, on the offscreen platform unless a
// display is asked for) reads a fake exchange on the main port over
// loopback, one in ten reports five minutes late; every alarm is listed by
// the pop-up (the three urgency classes in turn) and matched by the report
// monitor. Each simulated second ends in the program's ticks (ten 100-ms
// ticks with the main window's repaint, two 500-ms ticks, the second; the
// minute and the five minutes when they come) and its idle passes. The run
// starts at 22:50 and ends at 01:00 (130 simulated minutes). Two cases:
//
//   /0  a working day: two reports a second, one in ten an alarm, and
//       every ten minutes a burst of 1,000 reports;
//   /1  an alarm storm: twenty alarms a second throughout, so the pop-up's
//       list and the monitor's list of today reach their bounds within the
//       first ten minutes (and the monitor's again after midnight).
//
// It gives the heap in use (malloc's count of bytes handed out) and the
// resident memory at minute 10 and at the end (heap_MiB_at_10min,
// heap_MiB_at_end, rss_MiB_...), the growth of each between them per hour
// (heap_growth_MiB_per_h, rss_growth_MiB_per_h), the most the heap held
// after minute 10 (heap_MiB_max), and the growth across midnight
// (heap_midnight_MiB, rss_midnight_MiB: minute 75 less minute 65). With
// --v=1 (or QUORLEN_MEMORY_TRACE set) it prints each simulated minute: the
// heap, the resident memory and the lengths of the program's lists.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/report_monitor.h"
#include "apps/quorlen/qt_program.h"
#include "bench/windows_main.h"
#include "callout/ui/tpopup_form.h"
#include "mainport/port_rig.h"
#include "platform/clock.h"
#include "program/program.h"
#include "support/program_rig.h"
#include "support/user_folders.h"

namespace quorlen {
namespace {

constexpr int kMinutes = 130;
constexpr int kBurstEveryMinutes = 10;
constexpr int kBurstReports = 1000;

struct Mix {
  int perSecond;
  int alarmsInTen;  // of every ten reports
  bool bursts;
};
constexpr Mix kMixes[] = {{2, 1, true}, {20, 10, false}};
constexpr DateTime kStart{2024, 3, 10, 22, 50, 0, 0};
// Sampled at these minutes of the run.
constexpr int kSettledMinute = 10;
constexpr int kBeforeMidnight = 65;
constexpr int kAfterMidnight = 75;

const char* const kStars[] = {"  *", " **", "***"};
const int kAlarmRrns[] = {2104, 2105, 1107};

// Report n, stamped at t.
std::string Report(int n, const DateTime& t, const Mix& mix) {
  char header[64];
  std::snprintf(header, sizeof header, "    NORTH             %04d-%02d-%02d  %02d:%02d:%02d",
                t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string out = "\x02\r\n";
  out += header;
  const bool alarm = n % 10 < mix.alarmsInTen;
  char title[64];
  if (alarm) {
    const int cls = (mix.alarmsInTen == 10 ? n : n / 10) % 3;
    std::snprintf(title, sizeof title, "\r\n%s    SEQ=%04d+  %04d ALARM REPORT\r\n", kStars[cls],
                  n % 10000, kAlarmRrns[cls]);
  } else {
    std::snprintf(title, sizeof title, "\r\n       SEQ=%04d+  0100 TRAFFIC REPORT\r\n", n % 10000);
  }
  out += title;
  for (int i = 2; i < 20; ++i) {
    out += "    LINE " + std::to_string(i) + "   UNIT=" + std::to_string(n % 64) +
           "   VALUE=" + std::to_string(n * 31 + i) + "\r\n";
  }
  return out + "\x03\r\n";
}

double HeapMiB() {
  return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

double RssMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

void WriteFile(const std::string& path, const std::string& text) {
  testing::WriteFile(path, text);
}

void BM_GuiMemory(benchmark::State& state) {
  const bool trace = std::getenv("QUORLEN_MEMORY_TRACE") != nullptr;
  const Mix& mix = kMixes[state.range(0)];
  double heap10 = 0, heapEnd = 0, rss10 = 0, rssEnd = 0, heapBefore = 0, heapAfter = 0;
  double rssBefore = 0, rssAfter = 0, heapMax = 0;
  for (auto _ : state) {
    QTemporaryDir base;
    testing::UseUserFoldersIn(base);
    const std::string programDir = base.path().toStdString() + "/program/";
    const std::string data = base.path().toStdString() + "/data/";
    WriteFile(programDir + "Quorlen.Rrn",
              " 00000 00 00 N\r\n 01107 03 00 Y\r\n 02104 01 00 Y\r\n 02105 02 00 Y\r\n");
    WriteFile(programDir + "Quorlen.Fil", "");
    WriteFile(programDir + "Quorlen.Snd", "");
    WriteFile(programDir + "Quorlen.Exc", "EXCH01=NORTH\r\n");
    WriteFile(data + "Quorlen.Mon", "| 01 | 01 | ALARM |+\r\n");
    testing::FakeExchange exchange;
    WriteFile(data + "Quorlenc.INI",
              "[Preferences]\r\nConfirmClose=FALSE\r\nPopUpFlag=TRUE\r\nNonUrgentFlag=TRUE\r\n"
              "LowUrgentFlag=TRUE\r\nRepmonActive=TRUE\r\nShowWith00=TRUE\r\n"
              "[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort=" +
                  std::to_string(exchange.port()) + "\r\n");

    FakeClock clock(kStart);
    auto app = std::make_unique<QtProgram>(clock, testing::WindowTestOptions());
    testing::SetTimersRunning(*app, false);
    app->runtime().setIdleRunning(false);
    StartupArgs args;
    args.args = {data};
    args.ProgramDir = programDir;
    args.HomeDir = base.path().toStdString();
    args.CurrentDir = base.path().toStdString();
    if (app->Start(args) != StartupOutcome::Complete) {
      state.SkipWithError("the program did not start");
      return;
    }
    app->ShowMainWindow();
    QtRuntime& runtime = app->runtime();

    int sent = 0;
    int ms = 0;  // of the run
    const auto second = [&] {
      for (int i = 0; i < 10; ++i) {
        clock.AdvanceMs(100);
        ms += 100;
        testing::Tick100ms(*app);
        runtime.SendMsgTimerTimer();
        if (i % 5 == 4) runtime.Timer500msecTimer();
      }
      runtime.Timer1SecTimer();
      if (ms % 60'000 == 0) runtime.Timer60SecTimer();
      if (ms % 300'000 == 0) runtime.Timer5MinutesTimer();
      for (int i = 0; i < 20 && app->program().Idle(); ++i) {
      }
    };
    // The port opens on the program's seconds.
    for (int i = 0; i < 6 && !exchange.WaitForClient(); ++i) second();
    if (!exchange.WaitForClient()) {
      state.SkipWithError("the program did not connect");
      return;
    }
    const auto acked = [&] {
      return static_cast<int>(
          std::count(exchange.received.begin(), exchange.received.end(), '\x06'));
    };
    const auto send = [&](int n) {
      std::string bytes;
      for (int i = 0; i < n; ++i, ++sent) {
        DateTime t = clock.Now();
        if (sent % 10 == 7) t = FromSerialSeconds(ToSerialSeconds(t) - 300);
        bytes += Report(sent, t, mix);
      }
      exchange.Send(bytes);
      if (!testing::WaitUntil(
              [&] {
                runtime.AppIdle();
                return acked() >= sent;
              },
              60'000)) {
        state.SkipWithError("the program did not take the reports");
      }
    };

    for (int minute = 1; minute <= kMinutes; ++minute) {
      if (mix.bursts && minute % kBurstEveryMinutes == 5) send(kBurstReports);
      for (int s = 0; s < 60; ++s) {
        send(mix.perSecond);
        second();
      }
      const double heap = HeapMiB();
      const double rss = RssMiB();
      if (minute == kSettledMinute) {
        heap10 = heap;
        rss10 = rss;
      }
      if (minute == kBeforeMidnight) {
        heapBefore = heap;
        rssBefore = rss;
      }
      if (minute == kAfterMidnight) {
        heapAfter = heap;
        rssAfter = rss;
      }
      if (minute >= kSettledMinute) heapMax = std::max(heapMax, heap);
      heapEnd = heap;
      rssEnd = rss;
      if (trace) {
        const DateTime t = clock.Now();
        const auto* popUp = app->form().findChild<TPopUpForm*>();
        const ReportMonitor* monitor = app->program().monitor().monitor();
        std::fprintf(stderr,
                     "minute %3d (%02d:%02d) reports %6d heap %7.2f MiB rss %7.2f MiB pop-up %d "
                     "monitor %d scroll-back %d\n",
                     minute, t.hour, t.minute, sent, heap, rss,
                     popUp ? popUp->LineCount(PopUpService::Box::Alarm) : -1,
                     monitor ? monitor->grids[kTodayAll].rowCount() : -1,
                     app->form().terminalModel().scrollbackLines());
      }
    }
    // For a heap profiler: what the program holds at the end, never freed.
    if (std::getenv("QUORLEN_MEMORY_KILL_AT_END") != nullptr) std::raise(SIGKILL);
    app->form().CloseWithoutQuestion();
    app.reset();
  }
  const double hours = (kMinutes - kSettledMinute) / 60.0;
  state.counters["heap_MiB_at_10min"] = heap10;
  state.counters["heap_MiB_at_end"] = heapEnd;
  state.counters["heap_growth_MiB_per_h"] = (heapEnd - heap10) / hours;
  state.counters["heap_MiB_max"] = heapMax;
  state.counters["heap_midnight_MiB"] = heapAfter - heapBefore;
  state.counters["rss_midnight_MiB"] = rssAfter - rssBefore;
  state.counters["rss_MiB_at_10min"] = rss10;
  state.counters["rss_MiB_at_end"] = rssEnd;
  state.counters["rss_growth_MiB_per_h"] = (rssEnd - rss10) / hours;
}
BENCHMARK(BM_GuiMemory)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace quorlen

QUORLEN_BENCHMARK_WITH_WINDOWS_MAIN()
