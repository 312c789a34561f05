// The voice call-out through the program's serial modem on a pty: a fake
// V.253 modem on the other side answers the commands, tells the prompts
// apart by their sample values and presses keys.
#include <sndfile.h>

#include <QElapsedTimer>
#include <QtTest>
#include <cmath>
#include <map>

#include "callout/alarm_center.h"
#include "callout/null_channels.h"
#include "callout/ui/serial_modem.h"
#include "callout_ui/raw_pty.h"
#include "support/temp_dir.h"

namespace quorlen {

namespace {

// Data link escape: inside the sample stream DLE DLE stands for one DLE sample byte and DLE ETX
// ends the stream, as Feed decodes it.
constexpr char kDle = 0x10;
constexpr char kEtx = 0x03;

// Each name is written as wave/<name>.wav. A prompt's position k fixes its sample value, so Name
// can map a heard stream back to its name.
const char* const kPrompts[] = {
    "Intro", "Ann",   "Explain", "EXB",   "ErrorReceived", "PlayNbrReports",
    "Play0", "Play1", "Play2",   "Play4", "NoNextReport",  "NoPrevReport"};

// Prompt k is a tenth of a second of one sample value, k * 5 - 60 in 1/127.
int PromptLevel(std::size_t k) {
  // Levels run five apart, from -60 for k = 0 to -5 for k = 11, so each prompt has a value of its
  // own; "Explain" at k = 2 gets -50.
  return static_cast<int>(k) * 5 - 60;
}

void WritePrompt(const std::string& path, int level) {
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // The wave folder must exist before this call, which is why the test writes wave/.keep first.
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // 800 samples at 8000 Hz make the tenth of a second; every sample holds level / 127 as a float,
  // stored as 16-bit PCM.
  std::vector<float> samples(800, static_cast<float>(level) / 127.0F);
  sf_write_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

// The modem side of the pty.
struct FakeV253 {
  // Must be set before the first Send, since Feed answers through it.
  const testing::RawPty* pty = nullptr;
  std::string command;
  // data is true from the CONNECT that answers AT+VTX until the DLE ETX that ends the stream; dle
  // is true while the last data byte was an unpaired DLE.
  bool data = false, dle = false;
  // Bytes of the current prompt, with each DLE DLE already folded to one byte.
  std::string samples;
  // Every command line heard, and the name of each prompt in the order it was played.
  std::vector<std::string> commands, prompts;
  // Bytes sent before the "OK" that ends a prompt (a key pressed meanwhile).
  std::function<std::string(const std::string&)> duringPrompt;

  void Send(const std::string& bytes) const { QVERIFY(pty->Send(bytes)); }
  // Names the prompt by its most frequent byte, so a few odd bytes at the ends of the stream do
  // not change the answer; returns "?" when no prompt level matches.
  std::string Name() const {
    std::map<char, int> count;
    for (const char c : samples) ++count[c];
    char most = 0;
    for (const auto& [c, n] : count) {
      if (n > count[most]) most = c;
    }
    for (std::size_t k = 0; k < std::size(kPrompts); ++k) {
      // The byte is read unsigned and offset by 128, so "Explain" (k = 2, level -50) is heard as
      // byte 78.
      if (static_cast<unsigned char>(most) == PromptLevel(k) + 128) return kPrompts[k];
    }
    return "?";
  }
  // Any split of the bytes across reads is handled, because command text, data mode and a pending
  // DLE all carry over between calls.
  void Feed(const std::string& bytes) {
    for (const char c : bytes) {
      if (data) {
        // A DLE followed by anything other than DLE or ETX is dropped together with that byte.
        if (dle) {
          dle = false;
          if (c == kDle) {
            samples += c;
          } else if (c == kEtx) {
            data = false;
            // Each DLE ETX closes one prompt. Its name is recorded before the reply, so
            // duringPrompt sees it as prompts.back().
            prompts.push_back(Name());
            Send((duringPrompt ? duringPrompt(prompts.back()) : "") + "OK\r\n");
          }
        } else if (c == kDle) {
          dle = true;
        } else {
          samples += c;
        }
        continue;
      }
      // A command ends at CR. LF and other control bytes are skipped, and an empty line gets no
      // reply.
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
    // Any dial command is answered with VCON at once, as if the callee picked up.
    if (command.rfind("ATD", 0) == 0) {
      Send("VCON\r\n");
    } else if (command == "AT+VTX") {
      // Samples are cleared here so that each prompt is named only by its own bytes.
      data = true;
      samples.clear();
      Send("CONNECT\r\n");
    } else {
      Send("OK\r\n");
    }
  }
};

}  // namespace

class VoiceModemPtyTest : public QObject {
  Q_OBJECT
 private slots:
  void keyThreeOverTheSerialModem();
};

void VoiceModemPtyTest::keyThreeOverTheSerialModem() {
  testing::TempDir dir;
  // Makes the wave folder that WritePrompt writes into.
  dir.WriteFile("wave/.keep", "");
  for (std::size_t k = 0; k < std::size(kPrompts); ++k) {
    WritePrompt(dir / (std::string("wave/") + kPrompts[k] + ".wav"), PromptLevel(k));
  }
  testing::RawPty pty;
  QVERIFY(pty.ok());

  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  ProgramContext ctx(clock);
  ctx.state.WorkDir = dir.path();
  ctx.settings.preferences.AlarmCtrActive = true;
  CallOutSettings& s = ctx.settings.callOut;
  s.DoEmails = s.DoPaging = s.SendToOtherPC = false;
  s.DoVoiceCallOut = true;
  ctx.tables.ExchangeNames.fill("");
  // Exchange 3 is padded with blanks, yet the prompt expected below is "EXB", the name of EXB.wav.
  ctx.tables.ExchangeNames[3] = " EXB  ";
  CallOutState shared;
  SerialModem modem(clock, pty.name(), ModemConfig{});
  QVERIFY(modem.PortOpen());
  NoMailSender mail;
  NoCompanions companions;
  AlarmCenter engine(ctx, shared, {modem, mail, companions, nullptr, {}, {}, {}});
  engine.store().NewCallOutRecord.Person1 = {"Ann", "111", "", ""};
  engine.store().NewCallOutRecord.Person2 = {"Bob", "333", "", ""};
  std::vector<std::string> lines{"L1", "L2", "L3"};
  TDayIndexRecord rec;
  rec.Date = "20240310";
  rec.Time = "093015";
  rec.Rrn = 11;
  rec.Exchange = 3;
  engine.StoreAlarmRecord(ReportInHand{lines, rec}, "");

  FakeV253 fake;
  fake.pty = &pty;
  int dialState = -1;
  // Captures fake by reference; it runs from inside Feed while fake is alive.
  fake.duringPrompt = [&fake](const std::string& prompt) -> std::string {
    // The callee listens to the menu once, then presses 3.
    return prompt == "Explain" && fake.prompts.size() == 3 ? std::string{kDle, '3'} : "";
  };
  QElapsedTimer limit;
  limit.start();
  // Stops after five seconds at most, or once the engine reports state 5020 with at least nine
  // prompts played.
  while (limit.elapsed() < 5000 && !(engine.CallOutState() == 5020 && fake.prompts.size() >= 9)) {
    // Steps the engine in bursts of up to 50 calls while a call-out is busy and its state is below
    // 1000, then lets the modem side answer.
    for (int i = 0; i < 50 && shared.CallOutBusy && engine.CallOutState() < 1000; ++i) {
      engine.HandleAlarmCenter();
    }
    if (const std::string heard = pty.Read(); !heard.empty()) {
      // Counting the commands before Feed tells whether this read brought a new dial command.
      const std::size_t dials = fake.commands.size();
      fake.Feed(heard);
      if (fake.commands.size() > dials && fake.commands.back().rfind("ATD", 0) == 0) {
        // Keeps the engine's state at the moment a dial command reached the modem.
        dialState = engine.CallOutState();
      }
    }
    // Lets Qt's event loop run between rounds.
    QTest::qWait(1);
  }
  QCOMPARE(dialState, 3110);
  // Voice mode must have been selected on the modem during the call.
  QVERIFY(std::find(fake.commands.begin(), fake.commands.end(), "AT+FCLASS=8") !=
          fake.commands.end());
  // The full sequence heard, in order, including the prompts played after key 3 was sent during
  // the third prompt.
  QCOMPARE(fake.prompts,
           (std::vector<std::string>{"Intro", "Ann", "Explain", "EXB", "ErrorReceived", "Play0",
                                     "Play0", "Play1", "Play1"}));
  QCOMPARE(engine.CallOutState(), 5020);
}

}  // namespace quorlen

QTEST_MAIN(quorlen::VoiceModemPtyTest)
#include "voice_modem_pty_qtest.moc"
