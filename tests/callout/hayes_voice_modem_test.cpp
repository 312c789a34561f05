#include "callout/hayes_voice_modem.h"

#include <gtest/gtest.h>

#include "callout/wave_prompt.h"

#include <sndfile.h>
#include "support/temp_dir.h"

namespace quorlen {
namespace {

struct Events : TelephonyEvents {
  std::vector<std::string> seen;
  void TapiDevice1TapiConnect() override { seen.push_back("connect"); }
  void TapiDevice1TapiFail() override { seen.push_back("fail"); }
  void TapiDevice1TapiPortOpen() override { seen.push_back("open"); }
  void TapiDevice1TapiPortClose() override { seen.push_back("close"); }
  void TapiDevice1TapiStatus(int, const std::string&) override {}
  void TapiDevice1TapiDTMF1(char key) override { seen.push_back(std::string("key ") + key); }
  void TapiDevice1TapiWaveNotify1() override { seen.push_back("wave end"); }
};

struct ModemRig {
  ModemRig()
      : modem(
            clock, [this](std::string_view b) { out += b; },
            [](const std::string& path) {
              return path == "dle.wav" ? std::string("a\x10z") : std::string();
            },
            {"ATZ", "1,8000"}) {
    modem.SetEvents(&events);
  }
  // What was written since the last call.
  std::string Sent() {
    std::string s = out;
    out.clear();
    return s;
  }
  // The modem answers OK to every set-up command, then the dial result.
  void DialAnswered(const std::string& number, const std::string& result) {
    modem.Dial(number);
    for (int i = 0; i < 3; ++i) modem.Feed("\r\nOK\r\n");
    Sent();
    modem.Feed(result + "\r\n");
  }
  FakeClock clock;
  std::string out;
  Events events;
  HayesVoiceModem modem;
};

TEST(HayesVoiceModem, VoiceDialSetsTheModeThenDialsAndVconAnswers) {
  ModemRig m;
  m.modem.Dial("111,,,,,");
  EXPECT_EQ(m.Sent(), "ATZ\r");
  m.modem.Feed("ATZ\r\r\nOK\r\n");  // an echoing modem
  EXPECT_EQ(m.Sent(), "AT+FCLASS=8\r");
  m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.Sent(), "AT+VSM=1,8000\r");
  m.modem.Feed("OK\r");
  m.modem.Feed("\n");
  EXPECT_EQ(m.Sent(), "ATD111,,,,,;\r");
  m.modem.Feed("VCON\r\n");
  EXPECT_EQ(m.events.seen, (std::vector<std::string>{"open", "connect"}));
}

TEST(HayesVoiceModem, FailuresAreRedialledAfterTheWaitThenReported) {
  for (const char* result : {"BUSY", "NO ANSWER", "NO DIALTONE", "NO CARRIER", "ERROR"}) {
    ModemRig m;
    m.modem.SetRedial(2, 60);
    m.DialAnswered("5", result);
    EXPECT_TRUE(m.events.seen.empty()) << result;
    m.clock.AdvanceSeconds(59);
    m.modem.Tick();
    EXPECT_EQ(m.Sent(), "");
    m.clock.AdvanceSeconds(1);
    m.modem.Tick();
    EXPECT_EQ(m.Sent(), "ATZ\r");  // the second attempt
    for (int i = 0; i < 3; ++i) m.modem.Feed("OK\r\n");
    m.modem.Feed(std::string(result) + "\r\n");
    EXPECT_EQ(m.events.seen, std::vector<std::string>{"fail"}) << result;
  }
  ModemRig silent;
  silent.modem.SetRedial(1, 60);
  silent.modem.Dial("5");
  silent.clock.AdvanceSeconds(6);
  silent.modem.Tick();
  EXPECT_EQ(silent.events.seen, std::vector<std::string>{"fail"});
}

TEST(HayesVoiceModem, PromptsGoOutEscapedAndKeysArriveEvenSplit) {
  ModemRig m;
  m.DialAnswered("1", "VCON");
  EXPECT_FALSE(m.modem.PlayWave("missing.wav"));
  ASSERT_TRUE(m.modem.PlayWave("dle.wav"));
  EXPECT_EQ(m.Sent(), "AT+VTX\r");
  m.modem.Feed("CONNECT\r\n");
  EXPECT_EQ(m.Sent(), std::string("a\x10\x10z\x10\x03"));
  m.modem.Feed("OK\r\n");
  m.modem.Feed("\x10");
  m.modem.Feed("5");
  m.modem.Feed("\x10#");
  EXPECT_EQ(m.events.seen,
            (std::vector<std::string>{"open", "connect", "wave end", "key 5", "key #"}));
  // A new prompt cuts the one playing; the cut one never reports its end.
  m.modem.PlayWave("dle.wav");
  m.modem.Feed("CONNECT\r\n");
  m.Sent();
  m.modem.PlayWave("dle.wav");
  EXPECT_EQ(m.Sent(), std::string("\x10\x18\x10\x03"));
  m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.Sent(), "AT+VTX\r");
  EXPECT_EQ(m.events.seen.back(), "key #");
  m.modem.Feed(
      "\x10"
      "b");
  EXPECT_EQ(m.events.seen.back(), "close");
}

TEST(HayesVoiceModem, ADialDuringTheHangUpWaitsForIt) {
  ModemRig m;
  m.DialAnswered("1", "VCON");
  m.Sent();
  m.modem.CancelCall();
  EXPECT_EQ(m.Sent(), "ATH\r");
  m.modem.Dial("2");
  EXPECT_EQ(m.Sent(), "");
  m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.Sent(), "ATZ\r");
  EXPECT_EQ(m.events.seen.back(), "close");
}

TEST(HayesVoiceModem, JunkStaysBoundedAndAVanishedDeviceEndsTheCall) {
  ModemRig m;
  m.modem.Dial("1");
  m.modem.Feed(std::string(1'000'000, 'j'));  // no line end
  m.modem.Feed("\r\n");
  m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.Sent().substr(0, 4), "ATZ\r");
  m.modem.Vanished();
  EXPECT_EQ(m.events.seen, std::vector<std::string>{"fail"});
  m.modem.Dial("1");  // the port is gone: fails at once
  EXPECT_EQ(m.events.seen.size(), 2u);
}

TEST(WavePrompt, NotAudioOrEmptyIsSkipped) {
  testing::TempDir dir;
  dir.WriteFile("text.wav", "this is no wave file");
  dir.WriteFile("empty.wav", "");
  EXPECT_TRUE(WavePrompt(dir / "text.wav").empty());
  EXPECT_TRUE(WavePrompt(dir / "empty.wav").empty());
  EXPECT_TRUE(WavePrompt(dir / "none.wav").empty());
}

// A wave file of the given rate, channels and length, a ramp of samples.
void WriteWave(const std::string& path, int rate, int channels, int seconds) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> frames(static_cast<std::size_t>(rate) * channels * seconds, 8000);
  sf_write_short(f, frames.data(), static_cast<sf_count_t>(frames.size()));
  sf_close(f);
}

TEST(WavePrompt, ResampledToMono8kHzAndCutAtAMinute) {
  testing::TempDir dir;
  WriteWave(dir / "stereo16k.wav", 16000, 2, 1);
  const std::string one = WavePrompt(dir / "stereo16k.wav");
  EXPECT_NEAR(static_cast<double>(one.size()), 8000.0, 40.0);
  EXPECT_NEAR(static_cast<unsigned char>(one[4000]), 128 + 31, 2);  // 8000/32768 of full scale
  WriteWave(dir / "long.wav", 8000, 1, 70);
  EXPECT_EQ(WavePrompt(dir / "long.wav").size(), 60u * 8000u);
}

}  // namespace
}  // namespace quorlen
