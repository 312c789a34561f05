// Speed of the call-out channels' preparation: a voice prompt read and
// resampled (seconds of audio per second), and the body of an alarm e-mail
// over 1,000 pending reports (reports per second).

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <vector>

#include "callout/alarm_mail.h"
#include "callout/wave_prompt.h"
#include "support/temp_dir.h"

namespace {

using namespace quorlen;

void BM_WavePrompt(benchmark::State& state) {
  testing::TempDir dir;
  const std::string path = dir / "p.wav";
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // Ten seconds at 22,050 Hz make 220,500 samples, filled with i times 37 cast to short, which
  // wraps into a repeating ramp.
  std::vector<short> samples(22050 * 10);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(i * 37);
  sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
  // Only the read and resample is timed; the file is written once before the loop.
  for (auto _ : state) benchmark::DoNotOptimize(WavePrompt(path));
  // Each iteration counts as ten seconds of audio, so the rate is audio seconds per wall-clock
  // second.
  state.counters["audio s/s"] =
      benchmark::Counter(10.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WavePrompt)->Unit(benchmark::kMillisecond);

void BM_MailBody(benchmark::State& state) {
  testing::TempDir dir;
  FakeClock clock{{2024, 3, 10, 12, 0, 0, 0}};
  CallOutStore store(dir.path(), clock);
  std::vector<std::string> lines;
  for (int i = 0; i < 12; ++i) lines.push_back("    ALARM LINE " + std::to_string(i) + "   TEXT");
  // All 1,000 reports share one date, time and the same 12 text lines, so every body covers the
  // same set.
  for (int r = 0; r < 1000; ++r) store.StoreReport("20240310", "120000", 11, 1, lines, "", true);
  CallOutSettings settings;
  settings.HelpDeskEmailAddress = "hd@x";
  AlarmMailBuilder builder(settings, store);
  for (auto _ : state) benchmark::DoNotOptimize(builder.SendEmail(false, false, "", "", ""));
  // Each iteration builds one body over all 1,000 stored reports, giving reports per second.
  state.counters["reports/s"] =
      benchmark::Counter(1000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MailBody)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
