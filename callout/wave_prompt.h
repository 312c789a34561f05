#pragma once
// A voice prompt for the modem: a wave file read with libsndfile, mixed to
// mono and resampled with libsamplerate to the modem's 8,000 samples a
// second, as 8-bit unsigned samples (the "AT+VSM=1,8000" format).

#include <cstdint>
#include <string>

namespace quorlen {

inline constexpr int kPromptRate = 8000;
inline constexpr int kPromptMaxSeconds = 60;

// The samples of the file; empty when it is no audio, holds none, or cannot
// be read. A prompt longer than 60 s is cut there.
std::string WavePrompt(const std::string& path);

}  // namespace quorlen
