#include "callout/sms.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

TEST(SmsPdu, PacksSeptetsAndBuildsTheSubmitPdu) {
  struct Case {
    const char* text;
    const char* packed;
  } cases[] = {
      {"abc", "61F118"},
      {"hellohello", "E8329BFD4697D9EC37"},
      {"1234567", "31D98C56B3DD00"},   // seven characters, seven octets
      {"12345678", "31D98C56B3DD70"},  // the eighth lives in the high bits
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PackGsm7Bit(ToGsm7(c.text)), c.packed) << c.text;
  EXPECT_EQ(*BuildSmsPdu("1234567", "abc"), "0011000791214365F70000AA0361F118");
  EXPECT_EQ(BuildSmsPdu("1234567", std::string(12, 'a'))->substr(24, 2), "0C");  // hex length
}

TEST(SmsPdu, DefaultAlphabetEscapesAndCut) {
  EXPECT_EQ(ToGsm7("@$_"), (std::vector<std::uint8_t>{0x00, 0x02, 0x11}));
  EXPECT_EQ(ToGsm7("{"), (std::vector<std::uint8_t>{0x1B, 0x28}));
  EXPECT_EQ(ToGsm7("`\x01"), (std::vector<std::uint8_t>{'?', '?'}));
  EXPECT_EQ(ToGsm7(std::string(200, 'x')).size(), 160u);
  // An escape pair that would pass 160 is left out whole.
  EXPECT_EQ(ToGsm7(std::string(159, 'x') + "[").size(), 159u);
  for (const char* bad : {"", "+4912", "12a4", "123456789012345678901"}) {
    std::string error;
    EXPECT_FALSE(BuildSmsPdu(bad, "x", &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

// A GSM modem that answers each command from a script.
struct ScriptedModem {
  ScriptedModem()
      : seq([this](std::string_view b) { written.emplace_back(b); },
            [this](const std::string& l) { logged.push_back(l); }) {}
  // Runs the send with the answers for the commands (by their start), 100 ms
  // a tick, for at most `ticks`.
  std::string Run(const std::vector<std::pair<std::string, std::string>>& answers,
                  int ticks = 2000) {
    seq.SendSMS("1234567", "abc");
    std::size_t answered = 0;
    for (int i = 0; i < ticks && seq.Busy(); ++i) {
      while (answered < written.size()) {
        const std::string cmd = written[answered++];
        for (const auto& [start, reply] : answers) {
          if (cmd.rfind(start, 0) == 0) seq.Feed(reply);
        }
      }
      seq.Tick100ms();
    }
    return seq.Result();
  }
  std::vector<std::string> written, logged;
  SmsAtSequencer seq;
};

TEST(SmsAtSequencer, SendsThePduAfterThePrompt) {
  ScriptedModem m;
  const std::string result = m.Run({{"AT\r", "AT\r\r\nOK\r\n"},
                                    {"AT&K3E1", "OK\r\n"},
                                    {"AT E1", "OK\r\n"},
                                    {"AT+CMGS", "> "},
                                    {"0011", "\r\n+CMGS: 5\r\n\r\nOK\r\n"}});
  EXPECT_EQ(result, "SMS sent!");
  ASSERT_GE(m.written.size(), 5u);
  EXPECT_EQ(m.written[m.written.size() - 2], "AT+CMGS=015\r\r");
  EXPECT_EQ(m.written.back(), "0011000791214365F70000AA0361F118\x1A\r");
  EXPECT_NE(std::find(m.logged.begin(), m.logged.end(), "+CMGS: 5"), m.logged.end());
}

// Every line the modem answers is logged once and whole, whether it answered
// the command waited for in the middle of the line (an "OK" before its line
// end, the prompt that has none) or not (an echo).
TEST(SmsAtSequencer, EveryAnswerLineIsLoggedOnceAndWhole) {
  ScriptedModem m;
  EXPECT_EQ(m.Run({{"AT\r", "OK\r\n"},
                   {"AT&K3E1", "OK\r\n"},
                   {"AT E1", "AT E1 H0 Q0 V1 S0=0 +FCLASS=1\r\r\nOK\r\n"},
                   {"AT+CMGS", "> "},
                   {"0011", "\r\n+CMGS: 5\r\n\r\nOK\r\n"}}),
            "SMS sent!");
  EXPECT_EQ(m.logged, (std::vector<std::string>{"OK", "OK", "AT E1 H0 Q0 V1 S0=0 +FCLASS=1", "OK",
                                                "> ", "+CMGS: 5", "OK"}));
  // A message the modem never confirms: its prompt is logged at the end.
  ScriptedModem unconfirmed;
  EXPECT_EQ(unconfirmed.Run({{"AT", "OK\r\n"}, {"AT+CMGS", "> "}}), "Failed at 07");
  EXPECT_EQ(unconfirmed.logged.back(), "> ");
}

TEST(SmsAtSequencer, FailuresNameTheirStep) {
  ScriptedModem silent;
  EXPECT_EQ(silent.Run({}), "Failed at 02");
  EXPECT_EQ(silent.written[1], "\x1A");  // a half-entered message ended first
  ScriptedModem noPrompt;
  EXPECT_EQ(noPrompt.Run({{"AT", "OK\r\n"}}), "Failed at 06");
  ScriptedModem onlyFirst;  // the rest of the first "OK" line answers nothing after it
  EXPECT_EQ(onlyFirst.Run({{"AT\r", "OK\r\n"}}), "Failed at 03");
  ScriptedModem junk;
  junk.seq.Feed(std::string(5000, 'z'));  // a line without end stays bounded
  EXPECT_EQ(junk.Run({{"AT\r", std::string(3000, '#') + "\r\nOK\r\n"}, {"AT&", "ERROR\r\n"}}),
            "Failed at 03");
}

}  // namespace
}  // namespace quorlen
