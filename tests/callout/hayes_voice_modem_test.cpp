#include "callout/hayes_voice_modem.h"

#include <gtest/gtest.h>

#include "callout/wave_prompt.h"

#include <sndfile.h>

#include <functional>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

struct Events : TelephonyEvents {
  std::vector<std::string> seen;
  std::vector<std::string> status;
  void TapiDevice1TapiConnect() override { seen.push_back("connect"); }
  void TapiDevice1TapiFail() override { seen.push_back("fail"); }
  void TapiDevice1TapiPortOpen() override { seen.push_back("open"); }
  void TapiDevice1TapiPortClose() override { seen.push_back("close"); }
  void TapiDevice1TapiStatus(int, const std::string& text) override { status.push_back(text); }
  void TapiDevice1TapiDTMF1(char key) override { seen.push_back(std::string("key ") + key); }
  void TapiDevice1TapiWaveNotify1() override { seen.push_back("wave end"); }
};

struct ModemRig {
  ModemRig()
      : modem(clock,
              ModemPort{[this](std::string_view b) { out += b; }, [this] { return pending; },
                        [this] { ++drained; },
                        [this](bool on) {
                          dtr.push_back(on);
                          return hasDtr;
                        },
                        [this](int ms) {
                          clock.AdvanceMs(ms * waitTakes);
                          ++waits;
                          if (onWait) onWait();
                        }},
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
  void DialAnswered(const std::string& number, const std::string& result,
                    CallKind kind = CallKind::Voice) {
    modem.Dial(number, kind);
    for (int i = 0; i < 3; ++i) modem.Feed("\r\nOK\r\n");
    Sent();
    modem.Feed(result + "\r\n");
  }
  // Moves the clock on in steps of 100 ms, ticking the driver.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 100) {
      clock.AdvanceMs(100);
      modem.Tick();
    }
  }
  FakeClock clock;
  std::string out;
  std::size_t pending = 0;  // bytes the port has not sent yet
  int drained = 0;          // times the port was drained
  bool hasDtr = false;
  std::vector<bool> dtr;
  int waits = 0;
  int waitTakes = 1;             // how many times as long as asked a wait takes
  std::function<void()> onWait;  // the modem's side during a wait
  Events events;
  HayesVoiceModem modem;
};

TEST(HayesVoiceModem, VoiceDialSetsTheModeThenDialsAndVconAnswers) {
  ModemRig m;
  m.modem.Dial("111,,,,,", CallKind::Voice);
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
  silent.modem.Dial("5", CallKind::Voice);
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
  m.modem.Dial("2", CallKind::Voice);
  EXPECT_EQ(m.Sent(), "");
  m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.Sent(), "ATZ\r");
  EXPECT_EQ(m.events.seen.back(), "close");
}

TEST(HayesVoiceModem, JunkStaysBoundedAndAVanishedDeviceEndsTheCall) {
  ModemRig m;
  m.modem.Dial("1", CallKind::Voice);
  m.modem.Feed(std::string(1'000'000, 'j'));  // no line end
  m.modem.Feed("\r\n");
  m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.Sent().substr(0, 4), "ATZ\r");
  m.modem.Vanished();
  EXPECT_EQ(m.events.seen, std::vector<std::string>{"fail"});
  m.modem.Dial("1", CallKind::Voice);  // the port is gone: fails at once
  EXPECT_EQ(m.events.seen.size(), 2u);
}

TEST(HayesVoiceModem, DataCallLeavesOnLineModeWithGuardTimesBeforeTheHangUp) {
  ModemRig m;
  m.modem.SetVoiceMode(true);  // the other PC is a data call whatever the voice setting
  m.modem.Dial("555", CallKind::Data);
  EXPECT_EQ(m.Sent(), "ATZ\r");
  m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.Sent(), "AT+FCLASS=0\r");
  m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.Sent(), "ATD555\r");
  m.modem.Feed("CONNECT 9600\r\n");
  EXPECT_TRUE(m.modem.Carrier());
  EXPECT_EQ(m.modem.Mode(), ModemMode::OnlineData);
  EXPECT_EQ(m.events.seen, (std::vector<std::string>{"open", "connect"}));
  EXPECT_FALSE(m.modem.PlayWave("dle.wav"));  // no voice command into a data call
  m.modem.Write("L1\r\n");
  EXPECT_EQ(m.Sent(), "L1\r\n");
  m.pending = 4;  // still on its way to the line: never thrown away
  m.modem.CancelCall();
  m.Run(2000);
  EXPECT_EQ(m.Sent(), "");  // nothing while the data is not out
  EXPECT_EQ(m.drained, 0);
  m.pending = 0;
  m.modem.Feed("OK\r\n");  // the far end's data, not the modem's reply
  m.Run(900);
  EXPECT_EQ(m.drained, 1);  // the transmitter too, before the silence counts
  EXPECT_EQ(m.Sent(), "");  // a second of silence first
  m.Run(200);
  EXPECT_EQ(m.Sent(), "+++");
  EXPECT_EQ(m.modem.Mode(), ModemMode::OnlineData);
  m.Run(900);
  EXPECT_EQ(m.Sent(), "");
  m.modem.Feed("\r\nOK\r\n");
  EXPECT_EQ(m.modem.Mode(), ModemMode::Command);
  EXPECT_EQ(m.Sent(), "ATH\r");
  m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.events.seen.back(), "close");
  EXPECT_FALSE(m.modem.Carrier());
  EXPECT_EQ(m.events.status,
            (std::vector<std::string>{"Modem: dialling 555", "Modem: CONNECT 9600",
                                      "Modem: leaving on-line data mode", "Modem: hung up"}));
}

TEST(HayesVoiceModem, AnEscapeWithoutReplyIsTriedAgainThenDtrIsDropped) {
  for (const bool hasDtr : {true, false}) {
    ModemRig m;
    m.hasDtr = hasDtr;
    m.DialAnswered("555", "CONNECT", CallKind::Data);
    m.modem.CancelCall();
    m.Run(1100);
    EXPECT_EQ(m.Sent(), "+++");
    m.Run(4000);
    EXPECT_EQ(m.Sent(), "");
    m.Run(1100);
    EXPECT_EQ(m.Sent(), "+++");  // once more, in case data ran into the guard time
    m.Run(4000);
    EXPECT_EQ(m.Sent(), "");  // never an "ATH" the far end would get as data
    if (hasDtr) {
      EXPECT_EQ(m.dtr, std::vector<bool>{false});
      m.Run(1000);
      EXPECT_EQ(m.dtr, (std::vector<bool>{false, true}));
      EXPECT_EQ(m.Sent(), "ATH\r");
      m.modem.Feed("OK\r\n");
      EXPECT_EQ(m.events.status.back(), "Modem: hung up");
    } else {
      EXPECT_EQ(m.events.status.back(), "Modem: not hung up");
      EXPECT_EQ(m.events.status[m.events.status.size() - 2],
                "Modem: no reply to the escape, the line may still be up");
    }
    EXPECT_EQ(m.events.seen.back(), "close");
  }
}

TEST(HayesVoiceModem, ADialDuringADataCallEscapesAndHangsUpFirst) {
  ModemRig m;
  m.DialAnswered("555", "CONNECT 2400", CallKind::Data);
  m.modem.Dial("666", CallKind::Data);
  EXPECT_EQ(m.Sent(), "");
  m.Run(1100);
  EXPECT_EQ(m.Sent(), "+++");
  m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.Sent(), "ATH\r");
  m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.Sent(), "ATZ\r");
  // The far end hangs up during the next call: the modem says so in
  // command mode, and is put on hook all the same.
  for (int i = 0; i < 2; ++i) m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.Sent(), "AT+FCLASS=0\rATD666\r");
  m.modem.Feed("CONNECT\r\n");
  m.modem.Feed("NO CARRIER\r\n");
  EXPECT_EQ(m.modem.Mode(), ModemMode::Command);
  EXPECT_EQ(m.Sent(), "ATH\r");
  EXPECT_EQ(m.events.status.back(), "Modem: line dropped (NO CARRIER)");
}

TEST(HayesVoiceModem, PagerToneDialStaysInCommandModeUntilTheHangUp) {
  ModemRig m;
  m.modem.Dial("T123,,,,45", CallKind::Tones);  // voice mode on: tones need no voice
  for (int i = 0; i < 2; ++i) m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.Sent(), "ATZ\rAT+FCLASS=0\rATDT123,,,,45;\r");
  m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.modem.Mode(), ModemMode::Command);
  EXPECT_FALSE(m.modem.Carrier());
  m.modem.CancelCall();
  EXPECT_EQ(m.Sent(), "ATH\r");
  m.modem.Feed("OK\r\n");
  EXPECT_EQ(m.events.seen, (std::vector<std::string>{"open", "connect", "close"}));
}

TEST(HayesVoiceModem, HangUpsInEveryStateLeaveTheModemOnHookInCommandMode) {
  struct Case {
    const char* name;
    std::function<void(ModemRig&)> reach;
    std::string first;  // sent by the cancel
    std::string reply;  // the modem's answer to it
  };
  const std::vector<Case> cases = {
      {"idle line", [](ModemRig&) {}, "ATH\r", ""},
      {"during the set-up", [](ModemRig& m) { m.modem.Dial("1", CallKind::Voice); }, "", "OK\r\n"},
      {"while dialling",
       [](ModemRig& m) {
         m.modem.Dial("1", CallKind::Voice);
         for (int i = 0; i < 3; ++i) m.modem.Feed("OK\r\n");
       },
       "\r", "NO CARRIER\r\n"},
      {"while a prompt plays",
       [](ModemRig& m) {
         m.DialAnswered("1", "VCON");
         m.modem.PlayWave("dle.wav");
         m.modem.Feed("CONNECT\r\n");
       },
       "\x10\x18\x10\x03", "OK\r\n"},
  };
  for (const Case& c : cases) {
    ModemRig m;
    c.reach(m);
    m.Sent();
    m.modem.CancelCall();
    EXPECT_EQ(m.Sent(), c.first) << c.name;
    if (!c.reply.empty()) {
      m.modem.Feed(c.reply);
      EXPECT_EQ(m.Sent(), "ATH\r") << c.name;
    }
    m.modem.Feed("OK\r\n");
    EXPECT_EQ(m.modem.Mode(), ModemMode::Command) << c.name;
    m.modem.Dial("2", CallKind::Data);  // the line is free again
    EXPECT_EQ(m.Sent(), "ATZ\r") << c.name;
  }
}

TEST(HayesVoiceModem, TheCloseWaitsForTheHangUpButOnlySoLong) {
  ModemRig m;
  m.DialAnswered("555", "CONNECT", CallKind::Data);
  m.modem.CancelCall();
  // The modem answers the escape and the hang-up while the close waits.
  m.onWait = [&m] {
    const std::string sent = m.Sent();
    if (sent == "+++" || sent == "ATH\r") m.modem.Feed("OK\r\n");
  };
  m.modem.FinishHangUp(5000);
  EXPECT_FALSE(m.modem.HangUpPending());
  EXPECT_EQ(m.events.seen.back(), "close");
  EXPECT_LT(m.waits, 60);  // about the two guard times

  ModemRig silent;
  silent.DialAnswered("1", "VCON");
  silent.modem.CancelCall();
  silent.modem.FinishHangUp(2000);
  EXPECT_EQ(silent.waits, 40);  // given up at the bound, the program goes on closing
  EXPECT_TRUE(silent.modem.HangUpPending());

  // A port whose waits take twice as long as asked (the write's wait runs
  // out before the read's begins): the bound holds on the clock all the
  // same, a data call's escape on a line that never drains included.
  for (const bool data : {false, true}) {
    ModemRig slow;
    slow.waitTakes = 2;
    if (data) {
      slow.DialAnswered("555", "CONNECT", CallKind::Data);
      slow.pending = 5000;
    } else {
      slow.DialAnswered("1", "VCON");
    }
    slow.modem.CancelCall();
    const std::int64_t start = slow.clock.TickMs();
    slow.modem.FinishHangUp(5000);
    EXPECT_LE(slow.clock.TickMs() - start, 5000) << data;
    EXPECT_GE(slow.clock.TickMs() - start, 4900) << data;
  }
}

TEST(HayesVoiceModem, ADeviceThatDidNotOpenSaysSoAndFailsEveryDial) {
  FakeClock clock;
  Events events;
  HayesVoiceModem modem(clock, [](std::string_view) {}, nullptr, {});
  modem.SetOpen(false, "/dev/ttyUSB7 could not be opened: No such file or directory");
  modem.SetEvents(&events);
  EXPECT_EQ(events.status,
            std::vector<std::string>{
                "Modem: /dev/ttyUSB7 could not be opened: No such file or directory"});
  modem.SetRedial(3, 60);
  modem.Dial("1", CallKind::Voice);
  EXPECT_EQ(events.seen, std::vector<std::string>{"fail"});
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
