/*
 * Checks DecodeN7Message on hex dumps placed straight into an N7Expansion, and the helpers it
 * rests on: N7Digits for reading octets from hex text and DecodeRoutingLabel for the label. Decode
 * sets the expansion's layout, header flag, line state and buffer, runs the decoder and returns
 * its text list. It also checks that each decode empties the buffer and resets the line state.
 * Most cases compare only the tail of the output, where the part under test ends. Some read the
 * shipped text files so value lines appear as the user sees them; others use KeyTexts, with files
 * preloaded where needed.
 */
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

// SIO 85, routing label 12 34 56 78 and CIC 3F 0A; each case appends a message type and its
// parameters.
const std::string kHeader = "85 12 34 56 78 3F 0A ";
const std::string kShippedTexts = std::string(QUORLEN_DATA_DIR) + "n7/";
// Type 08 has no text under KeyTexts, and its underline below is as long as this line.
const std::string kUnknown08 =
    "Message Type: 08 - UNKNOWN (Check the Quorlen Preference Observation setting !!)";

// Decodes a dump whose header lines were already printed.
Lines Decode(N7TextFiles& texts, const std::string& dump, bool newLayout = true,
             std::uint8_t state = 12, bool headerPending = false) {
  // Header flag, state and buffer are set after construction, in place of the lines ExpandLine
  // would have read.
  N7Expansion x(texts, newLayout);
  x.HeaderPending = headerPending;
  x.N7LineState = state;
  x.N7HexBuffer = dump;
  DecodeN7Message(x);
  // A decode, complete or cut short, must leave an empty buffer and line state 0 for the next
  // message.
  EXPECT_EQ(x.N7HexBuffer, "");
  EXPECT_EQ(x.N7LineState, 0);
  return x.N7TextList;
}

TEST(DecodeN7Message, MessagesAndTheirParts) {
  const std::string notStarted = "!!!!!!!! Optional part is not correct started !!!!!!!!!!";
  struct Case {
    const char* name;
    std::string dump;
    Lines expectedTail;
  };
  // In 09 01 99 02 AB CD 00, pointer 01 leads to parameter 99 of length 2, and 00 ends the
  // optional part. In 06 16 14 02, the two-octet fixed parameter 16 14 is followed by pointer 02,
  // which is neither 0 nor 1. With length FF and only AB sent, octets 2 to 255 are named as
  // missing.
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
      {"an undecoded parameter longer than the dump: what was sent, then what was not",
       kHeader + "09 01 99 FF AB",
       {"  Undecoded Optional Parameter", "  ----------------------------", "  99 FF AB",
        "!!!!!!!!!! Dump cut short: octets 2 to 255 of parameter 99 missing !!!!!!!!!!"}},
  };
  for (const Case& c : cases) {
    N7TextFiles texts = KeyTexts();
    const Lines out = Decode(texts, c.dump);
    // Only the last lines are compared, after checking there are enough of them.
    ASSERT_GE(out.size(), c.expectedTail.size()) << c.name;
    EXPECT_EQ(Lines(out.end() - static_cast<long>(c.expectedTail.size()), out.end()),
              c.expectedTail)
        << c.name;
  }
}

// A dump that ends before its message does: what was sent is decoded, then
// one line names the first thing missing, and nothing after it is shown.
// The shipped texts, so that the value lines read as the user sees them.
TEST(DecodeN7Message, ADumpCutShortEndsWithWhatItLacks) {
  // Each cut-short line starts with this and names the first missing item.
  const std::string cut = "!!!!!!!!!! Dump cut short: ";
  // Value lines are indented 14 blanks, past the bit-pattern column.
  const std::string value(14, ' ');
  struct Case {
    const char* name;
    std::string dump;
    Lines expectedTail;
    // Marks cases that start at the service octet with the header still to print, so the SIO lines
    // come before the cut-short line.
    bool headerPending = false;
  };
  // In the IAM, 00 20 01 0A 00 are fixed parameters, 02 points to the called number and 00 gives
  // no optional part. Length 08 with only 83 10 21 43 sent gives signals 1234, from 21 43 read low
  // half first, and octets 5 to 8 missing. In 0C 02 00 the cause pointer 02 leads past the end.
  // The REL underline has 32 characters, the length of its type line.
  const Case cases[] = {
      {"called number of length 8 with 4 octets",
       kHeader + "01 00 20 01 0A 00 02 00 08 83 10 21 43",
       {value + "Address signals : 1234",
        cut + "octets 5 to 8 of Called partys number missing !!!!!!!!!!"}},
      {"REL whose pointer leads past the end",
       kHeader + "0C 02 00",
       {"  Message Type: 0C - Release (REL)", "  " + std::string(32, '='),
        cut + "Cause Indicator missing !!!!!!!!!!"}},
      {"CGB status of length 5 with one status octet",
       kHeader + "18 00 01 05 07 81",
       {"0007", "1    0    0    0    0    0    0    1",
        cut + "octets 3 to 5 of Range and Status missing !!!!!!!!!!"}},
      {"a cause whose diagnostics are missing: its fields, then the octets",
       kHeader + "0C 02 00 04 80 90",
       {"   1-------   Extension indicator", value + "Last octet",
        cut + "octets 3 to 4 of Cause Indicator missing !!!!!!!!!!"}},
      {"an optional part without its end",
       kHeader + "09 01 29 01 01",
       {cut + "end of the optional part missing !!!!!!!!!!"}},
      {"a pointer to an optional part that is not there",
       kHeader + "0C 02 04 02 80 90",
       {value + "Last octet", cut + "optional part missing !!!!!!!!!!"}},
      {"a fixed parameter cut in two: the fields of its first octet only",
       kHeader + "06 16",
       {cut + "octet 2 of Backward Call Indicator missing !!!!!!!!!!"}},
      {"the message type missing",
       "85 12 34 56 78 3F 0A",
       {cut + "message type missing !!!!!!!!!!"}},
      {"the circuit code missing under a pending header",
       "85 12 34 56 78",
       {std::string(21, ' ') + "SI : 5 - ISDN User Part",
        cut + "circuit identification code missing !!!!!!!!!!"},
       true},
      {"nothing at all under a pending header",
       "",
       {cut + "service information octet missing !!!!!!!!!!"},
       true},
  };
  for (const Case& c : cases) {
    N7TextFiles texts(kShippedTexts);
    const Lines out = Decode(texts, c.dump, true, 12, c.headerPending);
    ASSERT_GE(out.size(), c.expectedTail.size()) << c.name;
    const Lines tail(out.end() - static_cast<long>(c.expectedTail.size()), out.end());
    // The full output is printed on failure so that a wrong tail can be seen in context.
    EXPECT_EQ(tail, c.expectedTail) << c.name << "\n" << ::testing::PrintToString(out);
  }
}

// A cause whose first octet has its extension bit clear is followed by the
// recommendation octet: the cause value is the octet after it.
TEST(DecodeN7Message, ACauseSkipsItsRecommendationOctet) {
  const std::string value(14, ' ');
  struct Case {
    const char* name;
    std::string cause;  // length and octets
    Lines expectedTail;
  };
  // In 03 00 80 AF, octet 00 has its extension bit clear, so 80 is the recommendation octet. AF
  // then gives the cause: its low seven bits 0101111 = $2F = 47, and its extension bit set ends
  // the parameter. In 02 80 AF the first octet has the bit set, so no recommendation octet is
  // read.
  const Case cases[] = {
      {"cause 47 after a recommendation octet",
       "03 00 80 AF",
       {"   0-------   Extension indicator", value + "    0 : Recommendation octet follows",
        "   -0101111   Cause value", value + "  $2F : Resource unavailable, unspecified",
        "   1-------   Extension indicator", value + "Last octet"}},
      {"cause 47 without one",
       "02 80 AF",
       {"   -0101111   Cause value", value + "  $2F : Resource unavailable, unspecified",
        "   1-------   Extension indicator", value + "Last octet"}},
      {"the dump ends after the recommendation octet",
       "03 00 80",
       {value + "    0 : Recommendation octet follows",
        "!!!!!!!!!! Dump cut short: octet 3 of Cause Indicator missing !!!!!!!!!!"}},
  };
  for (const Case& c : cases) {
    N7TextFiles texts(kShippedTexts);
    // REL with pointer 02 to the cause and 00 for the optional part, then the cause under test.
    const Lines out = Decode(texts, kHeader + "0C 02 00 " + c.cause);
    ASSERT_GE(out.size(), c.expectedTail.size()) << c.name;
    EXPECT_EQ(Lines(out.end() - static_cast<long>(c.expectedTail.size()), out.end()),
              c.expectedTail)
        << c.name << "\n"
        << ::testing::PrintToString(out);
  }
}

TEST(DecodeN7Message, OldLayoutStartsWithTheMessageType) {
  N7TextFiles texts = KeyTexts();
  // Old layout, state 3 and a pending header: the dump begins at message type 10, so only the RLC
  // type line and its underline appear.
  const Lines out = Decode(texts, "10 00 00", false, 3, true);
  EXPECT_EQ(out,
            (Lines{"  Message Type: 10 - Release complete (RLC)", "  " + std::string(41, '=')}));
  // With NewN7Type on, the same dump is read from the service octet on, and
  // ends inside the routing label.
  const Lines onlyHeader = Decode(texts, "10 00 00", true, 3, true);
  EXPECT_EQ(onlyHeader.back(), "!!!!!!!!!! Dump cut short: routing label missing !!!!!!!!!!");
}

TEST(DecodeN7Message, PointersFindTheVariableParameters) {
  N7TextFiles texts = KeyTexts();
  // Preload supplies param_04.txt and param_16.txt under these names, so the pointed-to parameters
  // decode with these field lists.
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
  // Positions count from 1 and a read pairs two digits. So position 2 of 3F pairs F with the '0'
  // read past the end, giving $F0, and position 0 pairs a '0' with 3, giving $03. 'a' reads 42, so
  // a0 gives 16 * 42 = 672, whose low eight bits are $A0 = 160.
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
  // A position past either end of the digits reads as '0'.
  EXPECT_EQ(N7Digits("12").Digit(3), '0');
  EXPECT_EQ(N7Digits("12").Digit(-5), '0');
}

TEST(DecodeRoutingLabel, FourOctetsLowFirst) {
  // The four octets read low first form $78563412: bits 0 to 13 give DPC $3412 = 13330, bits 14 to
  // 27 give OPC $2158 = 8536, and the top four bits give SLS 7.
  const N7RoutingLabel r = DecodeRoutingLabel(N7Digits("8512345678"));
  EXPECT_EQ(r.dpc, 13330);
  EXPECT_EQ(r.opc, 8536);
  EXPECT_EQ(r.sls, 7);
}

}  // namespace
}  // namespace quorlen
