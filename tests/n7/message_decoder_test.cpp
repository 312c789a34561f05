#include "n7/message_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "n7_texts.h"

namespace quorlen {
namespace {

using testing::KeyTexts;
using testing::ParameterFile;
using Lines = std::vector<std::string>;

const std::string kHeader = "85 12 34 56 78 3F 0A ";
const std::string kUnknown08 =
    "Message Type: 08 - UNKNOWN (Check the Quorlen Preference Observation setting !!)";

// Decodes a dump whose header lines were already printed.
Lines Decode(N7TextFiles& texts, const std::string& dump, bool newLayout = true,
             std::uint8_t state = 12, bool headerPending = false) {
  N7Expansion x(texts, newLayout);
  x.HeaderPending = headerPending;
  x.N7LineState = state;
  x.N7HexBuffer = dump;
  DecodeN7Message(x);
  EXPECT_EQ(x.N7HexBuffer, "");
  EXPECT_EQ(x.N7LineState, 0);
  return x.N7TextList;
}

bool Has(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DecodeN7Message, MessagesAndTheirParts) {
  const std::string notStarted = "!!!!!!!! Optional part is not correct started !!!!!!!!!!";
  struct Case {
    const char* name;
    std::string dump;
    Lines expectedTail;
  };
  const Case cases[] = {
      {"unknown optional parameter shown undecoded",
       kHeader + "09 01 99 02 AB CD 00",
       {"  Undecoded Optional Parameter", "  ----------------------------", "  99 02 AB CD"}},
      {"optional pointer neither 0 nor 1", kHeader + "06 16 14 02", {notStarted}},
      {"suspend with a non-zero octet after its indicator",
       kHeader + "0D 00 01",
       {"!!!!!!!!! Unexpected parameter value !!!!!!!!!!!",
        "!!!!!!!!! Value 00 expected !!!!!!!!!!!!!!!!!!!!"}},
      {"a type in no list: type line and underline only",
       kHeader + "08 99 99",
       {"  " + kUnknown08, "  " + std::string(kUnknown08.size(), '=')}},
      {"a type not used", kHeader + "1C", {" - NOT USED"}},
      {"lengths past the digits read zeros",
       kHeader + "09 01 99 FF",
       {"  Undecoded Optional Parameter", "  ----------------------------",
        " " +
            [] {
              std::string s;
              for (int pos = 19; pos <= 255; pos += 2)
                s += pos < 23 ? (pos == 19 ? " 99" : " FF") : " 00";
              return s;
            }()}},
  };
  for (const Case& c : cases) {
    N7TextFiles texts = KeyTexts();
    const Lines out = Decode(texts, c.dump);
    ASSERT_GE(out.size(), c.expectedTail.size()) << c.name;
    EXPECT_EQ(Lines(out.end() - static_cast<long>(c.expectedTail.size()), out.end()),
              c.expectedTail)
        << c.name;
  }
}

TEST(DecodeN7Message, OldLayoutStartsWithTheMessageType) {
  N7TextFiles texts = KeyTexts();
  const Lines out = Decode(texts, "10 00 00", false, 3, true);
  EXPECT_EQ(out,
            (Lines{"  Message Type: 10 - Release complete (RLC)", "  " + std::string(41, '=')}));
  // With NewN7Type on, the same dump is read from the service octet on.
  const Lines onlyHeader = Decode(texts, "10 00 00", true, 3, true);
  EXPECT_TRUE(Has(onlyHeader, "  CIC         : 0000"));
}

TEST(DecodeN7Message, ShortDumpsPrintWhatTheyHave) {
  N7TextFiles texts = KeyTexts();
  // Ten digits: no routing label, still the circuit lines.
  const Lines ten = Decode(texts, "85 12 34 56 78", true, 12, true);
  EXPECT_FALSE(Has(ten, "  DPC         : 13330 DEC $3412 HEX"));
  EXPECT_TRUE(Has(ten, "  CIC         : 0000"));
  EXPECT_TRUE(Has(ten, "  Channel     : 0000"));
  // Nothing at all: every digit reads 0.
  const Lines empty = Decode(texts, "", true, 12, true);
  EXPECT_TRUE(Has(empty, "  SIO         : 00 - SSF: 0 - "));
}

TEST(DecodeN7Message, PointersFindTheVariableParameters) {
  N7TextFiles texts = KeyTexts();
  texts.Preload("param_04.txt", ParameterFile({{"Nature", {"0 a", "1 b", "2 c", "3 d", "4 e"}},
                                               {"Odd/even", {"0 even", "1 odd"}},
                                               testing::LabelOnly("Spare"),
                                               {"Plan", {"0", "1", "2", "3", "4", "5", "6", "7"}},
                                               {"INN", {"0 allowed", "1 not allowed"}},
                                               {"Signals", {"*"}}}));
  texts.Preload("param_16.txt", "@Range\r\n**\r\n");
  // IAM without optional part: the called number still follows the pointer.
  const Lines iam = Decode(texts, kHeader + "01 00 20 01 0A 00 02 00 04 83 10 21 03");
  EXPECT_EQ(iam.back(), std::string(14, ' ') + "Signals : 123");
  // A group reset: range and status right after the message type.
  const Lines grs = Decode(texts, kHeader + "17 01 01 07");
  EXPECT_EQ(grs.back(), "0007");
}

TEST(HexDigits, ReadsStayInsideTheDigits) {
  struct Case {
    const char* digits;
    int pos;
    int octet;
  };
  const Case cases[] = {
      {"3F", 1, 0x3F}, {"3F", 2, 0xF0},
      {"3F", 3, 0},    {"3F", 0, 0x03},
      {"a0", 1, 0xA0},  // 'a' reads 42; the octet keeps its low eight bits
      {"0a", 1, 42},   {"#1", 1, (16 * -13 + 1) & 0xFF},
      {"", 200, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(N7Digits(c.digits).Octet(c.pos), c.octet) << c.digits << " at " << c.pos;
  }
  EXPECT_EQ(N7Digits("12").Digit(3), '0');
  EXPECT_EQ(N7Digits("12").Digit(-5), '0');
}

TEST(DecodeRoutingLabel, FourOctetsLowFirst) {
  const N7RoutingLabel r = DecodeRoutingLabel(N7Digits("8512345678"));
  EXPECT_EQ(r.dpc, 13330);
  EXPECT_EQ(r.opc, 8536);
  EXPECT_EQ(r.sls, 7);
}

}  // namespace
}  // namespace quorlen
