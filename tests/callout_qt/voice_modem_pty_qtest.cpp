// The voice call-out through the program's serial modem on a pty: a fake
// V.253 modem on the other side answers the commands, tells the prompts
// apart by their sample values and presses keys. The engine's seconds come
// from a fake clock.
#include <sndfile.h>

#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>
#include <map>

#include "callout/alarm_center.h"
#include "callout/callout_fakes.h"
#include "callout/null_channels.h"
#include "callout/qt/serial_modem.h"
#include "support/qtest_main.h"
#include "support/raw_pty.h"
#include "support/scripted_modem.h"
#include "support/temp_dir.h"

namespace quorlen {

namespace {

constexpr char kDle = 0x10;
constexpr char kEtx = 0x03;

const char* const kPrompts[] = {
    "Intro", "Ann",   "Explain", "EXB",   "ErrorReceived", "PlayNbrReports",
    "Play0", "Play1", "Play2",   "Play4", "NoNextReport",  "NoPrevReport"};

// Prompt k is a tenth of a second of one sample value, k * 5 - 60 in 1/127.
int PromptLevel(std::size_t k) {
  return static_cast<int>(k) * 5 - 60;
}

void WritePrompt(const std::string& path, int level) {
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<float> samples(800, static_cast<float>(level) / 127.0F);
  sf_write_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

// A key the callee presses: during the n-th prompt heard (from 1), or, with
// n 0, once the line has fallen silent.
struct Press {
  std::size_t duringPrompt;
  char key;
};

// The modem side of the pty.
struct FakeV253 {
  const testing::RawPty* pty = nullptr;
  std::string command;
  bool data = false, dle = false;
  std::string samples;
  std::vector<std::string> commands, prompts;
  std::vector<Press> presses;  // still to come, in order

  void Send(const std::string& bytes) const { QVERIFY(pty->Send(bytes)); }
  bool PressNext(std::size_t duringPrompt) {
    if (presses.empty() || presses.front().duringPrompt != duringPrompt) return false;
    Send(std::string{kDle, presses.front().key});
    presses.erase(presses.begin());
    return true;
  }
  std::string Name() const {
    std::map<char, int> count;
    for (const char c : samples) ++count[c];
    char most = 0;
    for (const auto& [c, n] : count) {
      if (n > count[most]) most = c;
    }
    for (std::size_t k = 0; k < std::size(kPrompts); ++k) {
      if (static_cast<unsigned char>(most) == PromptLevel(k) + 128) return kPrompts[k];
    }
    return "?";
  }
  void Feed(const std::string& bytes) {
    for (const char c : bytes) {
      if (data) {
        if (dle) {
          dle = false;
          if (c == kDle) {
            samples += c;
          } else if (c == kEtx) {
            data = false;
            prompts.push_back(Name());
            PressNext(prompts.size());  // a key pressed while it played
            Send("OK\r\n");
          }
        } else if (c == kDle) {
          dle = true;
        } else {
          samples += c;
        }
        continue;
      }
      if (c == '\r') {
        if (!command.empty()) Command();
        command.clear();
      } else if (static_cast<unsigned char>(c) >= 0x20) {
        command += c;
      }
    }
  }
  void Command() {
    commands.push_back(command);
    if (command.rfind("ATD", 0) == 0) {
      Send("VCON\r\n");
    } else if (command == "AT+VTX") {
      data = true;
      samples.clear();
      Send("CONNECT\r\n");
    } else {
      Send("OK\r\n");
    }
  }
  bool HungUp() const {
    return std::find(commands.begin(), commands.end(), "ATH") != commands.end();
  }
};

// The call-out engine on the program's serial modem, whose other side is a
// pty: Ann (111) and Bob (333) on the list, e-mail off, exchange names blank.
// A rig sets the call-out's settings, then Open()s the modem and the engine.
struct PtyCallOut {
  PtyCallOut() : ctx(clock) {
    ctx.state.WorkDir = dir.path();
    ctx.settings.preferences.AlarmCtrActive = true;
    ctx.settings.callOut.DoEmails = false;
    ctx.tables.ExchangeNames.fill("");
  }
  void Open() {
    modem = std::make_unique<SerialModem>(clock, pty.name(), ModemConfig{});
    engine = std::make_unique<AlarmCenter>(
        ctx, shared, AlarmCenter::Channels{*modem, mail, companions, nullptr, {}, {}, {}, {}});
    engine->store().NewCallOutRecord.Person1 = {"Ann", "111", "", ""};
    engine->store().NewCallOutRecord.Person2 = {"Bob", "333", "", ""};
  }
  // n alarms of RRN 11 at exchange, each of the lines "L1", "L2", "L3".
  void Store(int n, std::uint8_t exchange) {
    for (int i = 0; i < n; ++i) {
      std::vector<std::string> lines{"L1", "L2", "L3"};
      TDayIndexRecord rec;
      rec.Date = "20240310";
      rec.Time = "093015";
      rec.Rrn = 11;
      rec.Exchange = exchange;
      engine->StoreAlarmRecord(ReportInHand{lines, rec}, "");
    }
  }

  testing::TempDir dir;
  testing::RawPty pty;
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  ProgramContext ctx;
  CallOutState shared;
  std::unique_ptr<SerialModem> modem;
  NoMailSender mail;
  testing::FakeCompanions companions;
  std::unique_ptr<AlarmCenter> engine;
};

// A call-out of alarms of RRN 11 at exchange 3 (" EXB  ") to Ann, with voice
// only, through the serial modem.
struct VoiceRig : PtyCallOut {
  explicit VoiceRig(bool prompts) {
    dir.WriteFile("wave/.keep", "");
    if (prompts) {
      for (std::size_t k = 0; k < std::size(kPrompts); ++k) {
        WritePrompt(dir / (std::string("wave/") + kPrompts[k] + ".wav"), PromptLevel(k));
      }
    }
    CallOutSettings& s = ctx.settings.callOut;
    s.DoPaging = s.SendToOtherPC = false;
    s.DoVoiceCallOut = true;
    s.ModemSharedVoice = true;  // no "Kelpo" window: the modem is used all the same
    ctx.tables.ExchangeNames[3] = " EXB  ";
    Open();
    fake.pty = &pty;
  }
  void Store(int alarms) { PtyCallOut::Store(alarms, 3); }
  // One pass: the engine's idle steps, then what reached the modem.
  bool Pass() {
    for (int i = 0; i < 50 && shared.CallOutBusy && engine->CallOutState() < 1000; ++i) {
      engine->HandleAlarmCenter();
    }
    QTest::qWait(1);
    const std::string heard = pty.Read();
    fake.Feed(heard);
    return !heard.empty();
  }
  // Passes until the line is silent: no prompt playing and nothing heard
  // for a while; a key due then is pressed. False at the wall-time guard.
  bool RunUntilQuiet() {
    QElapsedTimer guard;
    guard.start();
    int silent = 0;
    while (guard.elapsed() < 10000) {
      silent = Pass() || fake.data ? 0 : silent + 1;
      if (silent >= 25) {
        if (!fake.PressNext(0)) return true;
        silent = 0;
      }
    }
    return false;
  }
  // One second of the engine's clock; the line runs until a prompt has
  // played or it is silent.
  void Second() {
    clock.AdvanceSeconds(1);
    engine->Timer1SecTimer();
    const std::size_t before = fake.prompts.size();
    for (int silent = 0, i = 0; i < 500 && silent < 25 && fake.prompts.size() == before; ++i) {
      silent = Pass() || fake.data ? 0 : silent + 1;
    }
  }
  // Passes until the callee has heard n prompts (bounded).
  void RunUntilHeard(std::size_t n) {
    QElapsedTimer guard;
    guard.start();
    while (fake.prompts.size() < n && guard.elapsed() < 10000) Pass();
  }

  FakeV253 fake;
};

// A call-out of one alarm ("L1", "L2", "L3") to Ann (111) and Bob (333),
// e-mail off, the modem not shared, through the serial modem on a pty.
struct CallOutRig : PtyCallOut {
  CallOutRig(bool voice, bool otherPc, bool pager) {
    CallOutSettings& s = ctx.settings.callOut;
    s.ModemSharedEmail = s.ModemSharedVoice = s.ModemSharedPager = s.ModemSharedToOtherPC = false;
    s.DoVoiceCallOut = voice;
    s.SendToOtherPC = otherPc;
    s.DoPaging = pager;
    s.SendToOtherPcNumber = "555";
    s.NbrAttemptsToConnectToOtherPC = 2;
    s.PagerCallNumber = "5551234";
    s.PagerId = "987";
    s.PagerDelay = 2;
    s.NbrAttemptPerNbr = 1;
    s.TimeBetweenCalls = 5;
    Open();
    fake.pty = &pty;
    fake.clock = &clock;
  }
  void Store() { PtyCallOut::Store(1, 0); }
  // The bytes both ways until both sides are quiet; true when any moved.
  bool Exchange() {
    bool moved = false;
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      const std::string heard = pty.Read();
      if (heard.empty()) break;
      fake.Feed(heard);
      moved = true;
    }
    QCoreApplication::processEvents();
    return moved;
  }
  // Runs the call-out by steps of 100 ms of the engine's clock until it has
  // ended and the line is quiet; false at the bound.
  bool Run(int maxSeconds) {
    int quiet = 0;
    for (int step = 0; step < maxSeconds * 10; ++step) {
      clock.AdvanceMs(100);
      modem->Tick();
      if (step % 10 == 9) engine->Timer1SecTimer();
      for (int i = 0; i < 100 && shared.CallOutBusy && engine->CallOutState() < 1000; ++i) {
        engine->HandleAlarmCenter();
      }
      const bool moved = Exchange();
      fake.Quiet();
      quiet = moved ? 0 : quiet + 1;
      if (quiet >= 5 && fake.PressKey()) quiet = 0;
      if (!shared.CallOutBusy && quiet >= 30) return true;
    }
    return false;
  }
  std::string Log() const { return dir.ReadFile("CallOut/20240310.log"); }

  testing::ScriptedModem fake;
};

// What the modem receives, piece by piece.
const std::string kAth = "ATH\r";
const std::string kDataDial = "ATZ\rAT+FCLASS=0\rATD555\r";
const std::string kReport = "L1\r\nL2<>\r\nL3\r\n";
const std::string kPagerDial = "ATZ\rAT+FCLASS=0\rATDT5551234,,987;\r";
std::string VoiceDial(const std::string& number, int times = 1) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += "ATZ\rAT+FCLASS=8\rAT+VSM=1,8000\rATD" + number + ",,,,,;\r";
  return out;
}

using Prompts = std::vector<std::string>;

}  // namespace

class VoiceModemPtyTest : public QObject {
  Q_OBJECT
 private slots:
  void keysSteerTheMenu();
  void withoutAKeyTheMenuRepeatsUntilTheHangUp();
  void missingPromptsGoOnOncePerSecond();
  void wholeCallOutsOnTheLine();
};

void VoiceModemPtyTest::keysSteerTheMenu() {
  struct Case {
    const char* name;
    int alarms;
    std::vector<Press> presses;
    Prompts heard;
    int state;   // once the line is silent
    bool ended;  // hung up, the call-out over and the modem given back
  } cases[] = {
      {"3: the alarm's exchange and RRN",
       1,
       {{3, '3'}},
       {"Intro", "Ann", "Explain", "EXB", "ErrorReceived", "Play0", "Play0", "Play1", "Play1"},
       5020,
       false},
      {"8: the number of alarms",
       42,
       {{3, '8'}},
       {"Intro", "Ann", "Explain", "PlayNbrReports", "Play4", "Play2"},
       5015,
       false},
      {"7, 1, 7: the first 7 is forgotten",
       1,
       {{1, '7'}, {0, '1'}, {3, '7'}},
       {"Intro", "Ann", "Explain"},
       5008,
       false},
      {"7, 7: the end", 1, {{1, '7'}, {0, '7'}}, {"Intro"}, 0, true},
  };
  for (const Case& c : cases) {
    VoiceRig t(true);
    QVERIFY(t.pty.ok());
    QVERIFY(t.modem->PortOpen());
    t.fake.presses = c.presses;
    t.Store(c.alarms);
    QVERIFY2(t.RunUntilQuiet(), c.name);
    QVERIFY2(std::find(t.fake.commands.begin(), t.fake.commands.end(), "AT+FCLASS=8") !=
                 t.fake.commands.end(),
             c.name);
    QVERIFY2(t.fake.presses.empty(), c.name);
    QCOMPARE(t.fake.prompts, c.heard);
    QCOMPARE(t.engine->CallOutState(), c.state);
    QCOMPARE(t.fake.HungUp(), c.ended);
    QCOMPARE(t.shared.CallOutBusy, !c.ended);
    if (c.ended) {
      QCOMPARE(t.companions.sent.back().code, 9u);
      QCOMPARE(t.companions.sent.back().text, std::string("From Quorlen : Return modem to Kelpo"));
    }
  }
}

void VoiceModemPtyTest::withoutAKeyTheMenuRepeatsUntilTheHangUp() {
  VoiceRig t(true);
  QVERIFY(t.pty.ok());
  // A key on an idle line reaches nothing.
  QVERIFY(t.pty.Send(std::string{kDle, '4', '\r', '\n'}));
  t.Pass();
  t.Pass();
  QCOMPARE(t.engine->CallOutState(), 0);
  QVERIFY(!t.shared.CallOutBusy);

  t.Store(1);
  int dialState = -1;
  QElapsedTimer guard;
  guard.start();
  while ((t.fake.commands.empty() || t.fake.commands.back().rfind("ATD", 0) != 0) &&
         guard.elapsed() < 10000) {
    t.Pass();
    dialState = t.engine->CallOutState();
  }
  QCOMPARE(dialState, 3110);  // Ann, the first number
  t.RunUntilHeard(7);
  QCOMPARE(t.fake.prompts,
           (Prompts{"Intro", "Ann", "Explain", "Intro", "Ann", "Explain", "Intro"}));
  for (int s = 0; s < 179; ++s) t.Second();
  QVERIFY(!t.fake.HungUp());
  QVERIFY(t.engine->InVoiceDialogue());
  t.Second();
  for (int i = 0; i < 500 && !t.fake.HungUp(); ++i) t.Pass();
  QVERIFY(t.fake.HungUp());
  QCOMPARE(t.engine->CallOutState(), 7300);  // the number is called again after the wait
}

void VoiceModemPtyTest::missingPromptsGoOnOncePerSecond() {
  VoiceRig t(false);
  QVERIFY(t.pty.ok());
  t.Store(1);
  t.RunUntilQuiet();  // dialled and answered; no prompt to play
  QCOMPARE(t.engine->CallOutState(), 4001);
  const std::size_t before = t.dir.ReadFile("CallOut/20240310.log").size();
  const int states[] = {4002, 4003, 4001};  // name, explanation, intro again
  for (int s = 0; s < 60; ++s) {
    t.Second();
    if (s < 3) QCOMPARE(t.engine->CallOutState(), states[s]);
  }
  const std::string log = t.dir.ReadFile("CallOut/20240310.log").substr(before);
  const auto lines = std::count(log.begin(), log.end(), '\n');
  QVERIFY2(lines <= 60 + 4, log.c_str());  // a prompt a second, each missing file once
  QVERIFY(lines >= 30);                    // and the dialogue goes on
  QVERIFY(std::find(t.fake.commands.begin(), t.fake.commands.end(), "AT+VTX") ==
          t.fake.commands.end());
  QVERIFY(!t.fake.HungUp());
}

void VoiceModemPtyTest::wholeCallOutsOnTheLine() {
  struct Row {
    const char* name;
    bool voice, otherPc, pager;
    const char* otherPcAnswer;
    const char* voiceAnswer;
    std::string bytes;
    std::vector<std::string> log;  // these lines, in this order
  };
  const std::string report = kReport;
  const std::vector<Row> rows = {
      {"other PC answers",
       false,
       true,
       false,
       "CONNECT 9600",
       "",
       kAth + kDataDial + report + "+++" + kAth,
       {"Starting Sending to Other PC, dialing to 555", "Modem: dialling 555",
        "Modem: CONNECT 9600", "Modem: leaving on-line data mode", "Sending to other PC finished",
        " Report set to SendToPc send", "Modem: hung up"}},
      {"other PC never answers",
       false,
       true,
       false,
       "NO CARRIER",
       "",
       kAth + kDataDial + kAth + kDataDial + kAth,
       {" Report Email+Voice not sent: switched off", "Modem: NO CARRIER", "Modem: NO CARRIER",
        "Sending to other PC failed, no connection after 2 attempts",
        " Report SendToPc failed, still pending"}},
      {"pager",
       false,
       false,
       true,
       "",
       "",
       kAth + kPagerDial + kAth,
       {"Starting Paging dialing to 5551234 987", "Modem: dialling T5551234,,987", "Modem: OK",
        "Modem: hung up"}},
      {"voice answered and ended with 7 7",
       true,
       false,
       false,
       "",
       "VCON",
       VoiceDial("111") + kAth,
       {"Starting callout to first number 111", "Modem: VCON",
        "Call to first number successful(111", "End Call-2", " Report set to Voice send",
        "Modem: hung up"}},
      {"voice busy everywhere",
       true,
       false,
       false,
       "",
       "BUSY",
       // The empty standby numbers take no other number's turn: 333 once.
       VoiceDial("111", 3) + VoiceDial("333", 3) + kAth,
       {"Modem: BUSY", "No first standy number", "Starting callout to second number 333",
        "No standby second number", "Call-Out aborted, no replies"}},
      {"everything answers",
       true,
       true,
       true,
       "CONNECT 9600",
       "VCON",
       kAth + kDataDial + report + "+++" + kAth + kAth + kPagerDial + kAth + VoiceDial("111") +
           kAth,
       {"Sending to other PC finished", "Starting Paging dialing",
        "Starting callout to first number", "End Call-2"}},
      {"other PC busy, then the voice call",
       true,
       true,
       false,
       "BUSY",
       "VCON",
       kAth + kDataDial + kAth + kDataDial + kAth + VoiceDial("111") + kAth,
       {"Modem: BUSY", "Sending to other PC failed", "Starting callout to first number 111",
        "End Call-2"}},
  };
  for (const Row& r : rows) {
    // Each row twice: the same script gives the same bytes every time.
    for (int run = 0; run < 2; ++run) {
      CallOutRig t(r.voice, r.otherPc, r.pager);
      QVERIFY(t.pty.ok());
      t.fake.answers["ATD555"] = r.otherPcAnswer;
      t.fake.answers["ATDT5551234,,987;"] = "OK";
      t.fake.answers["ATD111,,,,,;"] = r.voiceAnswer;
      t.fake.answers["ATD333,,,,,;"] = r.voiceAnswer;
      t.fake.keys = {'7', '7'};
      t.Store();
      QVERIFY2(t.Run(1200), r.name);
      QCOMPARE(QByteArray::fromStdString(t.fake.heard), QByteArray::fromStdString(r.bytes));
      QVERIFY2(t.fake.lastCommandWasAckedAth && !t.fake.online, r.name);
      QVERIFY2(t.fake.guardsKept && !t.fake.sendFailed, r.name);
      QCOMPARE(t.modem->Mode(), ModemMode::Command);
      QVERIFY2(!t.shared.CallOutBusy, r.name);
      const std::string log = t.Log();
      std::size_t at = 0;
      for (const std::string& line : r.log) {
        const std::size_t found = log.find(line, at);
        QVERIFY2(found != std::string::npos,
                 (std::string(r.name) + ": " + line + "\n" + log).c_str());
        at = found + line.size();
      }
    }
  }
}

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::VoiceModemPtyTest)
#include "voice_modem_pty_qtest.moc"
