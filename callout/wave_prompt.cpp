/*
 * Reads a sound file with libsndfile, keeps at most kPromptMaxSeconds of it, averages its channels
 * to mono, resamples to kPromptRate with libsamplerate when the rates differ, and packs each
 * sample into one unsigned byte. Any open, read or resampling failure gives an empty string.
 */
#include "callout/wave_prompt.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorlen {

std::string WavePrompt(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  if (info.channels < 1 || info.samplerate < 1 || info.frames < 1) {
    sf_close(f);
    return {};
  }
  // At 44,100 Hz the cap is 44,100 × 60 = 2,646,000 frames.
  const sf_count_t maxFrames = static_cast<sf_count_t>(info.samplerate) * kPromptMaxSeconds;
  const sf_count_t frames = std::min(info.frames, maxFrames);
  std::vector<float> interleaved(static_cast<std::size_t>(frames * info.channels));
  const sf_count_t got = sf_readf_float(f, interleaved.data(), frames);
  sf_close(f);
  if (got < 1) return {};
  std::vector<float> mono(static_cast<std::size_t>(got));
  for (sf_count_t i = 0; i < got; ++i) {
    float sum = 0;
    for (int c = 0; c < info.channels; ++c) {
      sum += interleaved[static_cast<std::size_t>(i * info.channels + c)];
    }
    mono[static_cast<std::size_t>(i)] = sum / static_cast<float>(info.channels);
  }
  std::vector<float> out = mono;
  if (info.samplerate != kPromptRate) {
    const double ratio = static_cast<double>(kPromptRate) / info.samplerate;
    // Room for ceil(got × ratio) frames plus 16 spare; one second at 44,100 Hz gives 8,000 + 16 =
    // 8,016, cut to the frames actually generated below.
    out.assign(static_cast<std::size_t>(std::ceil(static_cast<double>(got) * ratio)) + 16, 0.0F);
    SRC_DATA d{};
    d.data_in = mono.data();
    d.input_frames = static_cast<long>(mono.size());
    d.data_out = out.data();
    d.output_frames = static_cast<long>(out.size());
    d.src_ratio = ratio;
    if (src_simple(&d, SRC_SINC_FASTEST, 1) != 0) return {};
    out.resize(static_cast<std::size_t>(d.output_frames_gen));
  }
  std::string samples(out.size(), '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float v = std::clamp(out[i], -1.0F, 1.0F);
    // Maps -1..1 onto 1..255 with silence at 128; 0.5 gives lround(63.5) = 64, stored as 192.
    samples[i] = static_cast<char>(static_cast<int>(std::lround(v * 127.0F)) + 128);
  }
  return samples;
}

}  // namespace quorlen
