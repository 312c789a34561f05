// The call-out parsers over any bytes: the trigger and schedule files, a
// 560-byte call-out record, the alarm-list collector, and the two modem
// conversations (voice and SMS) fed the bytes as the modem's answers. Each
// must end, keep its results within their widths and its memory bounded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "callout/alarm_list.h"
#include "callout/callout_record.h"
#include "callout/callout_schedule.h"
#include "callout/hayes_voice_modem.h"
#include "callout/sms.h"

namespace {

using namespace quorlen;

// Trapping makes the fuzzer record a broken condition as a crash.
void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Every event is ignored, so only the modem's writes and state are checked.
struct NoEvents : TelephonyEvents {
  void TapiDevice1TapiConnect() override {}
  void TapiDevice1TapiFail() override {}
  void TapiDevice1TapiPortOpen() override {}
  void TapiDevice1TapiPortClose() override {}
  void TapiDevice1TapiStatus(int, const std::string&) override {}
  void TapiDevice1TapiDTMF1(char) override {}
  void TapiDevice1TapiWaveNotify1() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitFileLines(bytes);

  const std::vector<std::string> triggers = ParseTriggerStrings(lines);
  // Trigger strings come in groups of five.
  Check(triggers.size() % 5 == 0);
  for (std::size_t i = 0; i < triggers.size(); ++i) Check(triggers[i].size() <= 400);
  // A fixed moment keeps the reading independent of the real clock.
  const ScheduleReading r = ReadSchedule(lines, {2024, 3, 10, 9, 15, 0, 0});
  Check(r.Period.size() <= 20 && r.NextScheduleKey.size() <= 12);
  std::vector<std::string> problems;
  const std::vector<std::string> schedule = ScheduleFileLines(bytes, &problems);
  for (const std::string& line : schedule) {
    Check(line.size() >= 19 && line.find_first_of("\r\n") == std::string::npos);
  }
  const ScheduleReading s = ReadSchedule(schedule, {2024, 3, 10, 9, 15, 0, 0});
  Check(s.NextScheduleKey.empty() || s.NextScheduleKey.size() == 12);

  const CallOutRecord rec = CallOutRecord::Decode(bytes);
  Check(rec.Time.size() <= 6 && rec.Person1.Email.size() <= 160);
  // Encoding and decoding again must give back the same record.
  Check(CallOutRecord::Decode(std::string_view(rec.Encode().data(), kCallOutRecordSize)) == rec);

  AlarmListCollector collector;
  // The second argument is varied with the input's size.
  if (const auto grid = collector.StoreNewAlarmReport(lines, size % 80)) {
    Check(grid->size() <= lines.size());
  }

  FakeClock clock;
  std::size_t written = 0;
  NoEvents events;
  HayesVoiceModem modem(
      clock, [&](std::string_view b) { written += b.size(); },
      [](const std::string&) { return std::string("\x10prompt\x10"); }, {});
  modem.SetEvents(&events);
  modem.Dial("123", static_cast<CallKind>(size % 3));
  const std::size_t half = size / 2;
  // Splitting the answers in half makes PlayWave arrive in the middle of the conversation.
  modem.Feed(bytes.substr(0, half));
  modem.PlayWave("x.wav");
  modem.Feed(bytes.substr(half));
  modem.CancelCall();
  // Advancing 100 seconds before Tick lets any pending timeout fire.
  clock.AdvanceSeconds(100);
  modem.Tick();
  // What the modem writes must grow at most linearly with the input.
  Check(written < 4096 + 64 * size);

  SmsAtSequencer sms([&](std::string_view b) { written += b.size(); }, nullptr);
  sms.SendSMS("1234567", std::string(bytes.substr(0, 200)));
  sms.Feed(bytes);
  // At most 500 ticks of 100 ms each; the sequencer must be idle by then whatever the answers
  // were.
  for (int i = 0; i < 500 && sms.Busy(); ++i) sms.Tick100ms();
  Check(!sms.Busy());
  return 0;
}
