/*
 * Checks how ExpandN7Messages rewrites a trace listing: with RRN 121 it inserts decoded lines
 * after each N7 dump, while with 120 it returns the input unchanged. With 121, arrow lines are
 * also rewritten or dropped. Each case takes its texts from a fresh N7TextFiles, which the
 * expansion reads message and parameter texts from. The lower-level tests drive an N7Expansion
 * directly, feeding lines through ExpandLine and reading its hex buffer, cut flag, line state and
 * text list. They pin down the 255-character buffer limit and the rule that AddOutputLine skips
 * blank lines.
 */
#include "n7/expansion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "n7_texts.h"

namespace quorlen {
namespace {

using testing::KeyTexts;
using Lines = std::vector<std::string>;

// A new-layout trace: the section line, the message line, the time line ending in the mnemonic,
// the DETAIL line with the octets, and the blank line that ends the dump.
const Lines kRlcTrace = {"N7-SIGNALLING", "N7 MESSAGE", "  TIME = 10:15:00  MSG = RLC",
                         "        DETAIL = 85 12 34 56 78 3F 0A 10 00", ""};
// Decoding of kRlcTrace's octets. SIO 85 splits into SSF 8 and SI 5. Label 12 34 56 78 gives DPC
// $3412 = 13330 and OPC $2158 = 8536. CIC octets 3F 0A, read low first, give $0A3F = 2623, shown
// as PCM 81 and channel 31 since 81 * 32 + 31 = 2623. Both underlines match their type line's 41
// characters.
const Lines kRlcDecoded = {"  SIO         : 85 - SSF: 8 - National network",
                           std::string(21, ' ') + "SI : 5 - ISDN User Part",
                           "  DPC         : 13330 DEC $3412 HEX",
                           "  OPC         : 08536 DEC $2158 HEX",
                           "  SLS         : 0007",
                           "  CIC         : 2623",
                           "  PCM ID      : 0081",
                           "  Channel     : 0031",
                           "  Message Type: 10 - Release complete (RLC)",
                           "  " + std::string(41, '=')};

// Takes the first list by value, so expected outputs can be built from the constants without
// changing them.
Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ExpandN7Messages, RewritesTracesLineByLine) {
  // Same trace with a blank after RLC; the second case shows that such a line is not decoded.
  const Lines withMnemonicBlank = {"N7-SIGNALLING", "N7 MESSAGE", "  TIME = 10:15:00  MSG = RLC ",
                                   "        DETAIL = 85 12 34 56 78 3F 0A 10 00", ""};
  // Longer than the 200 characters an arrow line keeps, so the case can show the cut.
  const std::string longTail(250, 'A');
  struct Case {
    const char* name;
    std::uint16_t rrn;
    Lines in;
    Lines out;
  };
  // With RRN 121, a "->>>" line is dropped and any other "->" line gets two blanks in place of the
  // arrow; under 120 both pass through untouched.
  const Case cases[] = {
      {"new layout decoded after the line that ends it", 121, kRlcTrace,
       Join(kRlcTrace, kRlcDecoded)},
      {"a blank after the mnemonic: not decoded", 121, withMnemonicBlank, withMnemonicBlank},
      {"another RRN: unchanged", 120, kRlcTrace, kRlcTrace},
      {"another RRN keeps the arrow lines", 120, {"->>> x", "->ABC"}, {"->>> x", "->ABC"}},
      {"arrow lines without decoding", 121, {"->>> x", "->ABC", "X"}, {"  ABC", "X"}},
      {"an arrow line keeps 200 characters",
       121,
       {"->" + longTail},
       {"  " + longTail.substr(0, 200)}},
      {"the enable test comes before the disable test", 121,
       Join({"N7-SIGNALLING REPORT"}, Lines(kRlcTrace.begin() + 1, kRlcTrace.end())),
       Join(Join({"N7-SIGNALLING REPORT"}, Lines(kRlcTrace.begin() + 1, kRlcTrace.end())),
            kRlcDecoded)},
      {"REPORT inside a line switches decoding off",
       121,
       {"N7-SIGNALLING", "xxREPORTxx", "N7 MESSAGE", "  TIME = 1  MSG = RLC",
        "        DETAIL = 85 12 34 56 78 3F 0A 10 00", ""},
       {"N7-SIGNALLING", "xxREPORTxx", "N7 MESSAGE", "  TIME = 1  MSG = RLC",
        "        DETAIL = 85 12 34 56 78 3F 0A 10 00", ""}},
      {"keywords are case-sensitive",
       121,
       {"ISUP-NAT", "message sent", "abcdef", "abc", "85 12 34 56 78 3F 0A 10 00", "x"},
       {"ISUP-NAT", "message sent", "abcdef", "abc", "85 12 34 56 78 3F 0A 10 00", "x"}},
      {"old layout",
       121,
       {"ISUP-NAT", "MESSAGE SENT", "abcdef", "abc", "85 12 34 56 78 3F 0A 10 00", "x"},
       Join({"ISUP-NAT", "MESSAGE SENT", "abcdef", "abc", "85 12 34 56 78 3F 0A 10 00", "x"},
            kRlcDecoded)},
  };
  for (const Case& c : cases) {
    // A fresh text set for each case, so nothing loaded by one case carries into the next.
    N7TextFiles texts = KeyTexts();
    EXPECT_EQ(ExpandN7Messages(c.in, c.rrn, texts), c.out) << c.name;
  }
}

// A line of exactly five characters ends an old-layout dump but belongs to a
// new-layout one: here it carries an optional-part pointer that is not 0 or 1.
TEST(ExpandN7Messages, FiveCharacterLineEndsOnlyTheOldLayout) {
  const std::string warning = "!!!!!!!! Optional part is not correct started !!!!!!!!!!";
  N7TextFiles texts = KeyTexts();
  // In the new layout "   99" is dump data: after type 10 it is read as an optional-part pointer
  // of $99.
  const Lines newLayout =
      ExpandN7Messages({"N7-SIGNALLING", "N7 MESSAGE", "TIME = 1 MSG = RLC",
                        "        DETAIL = 85 12 34 56 78 3F 0A 10", "   99", ""},
                       121, texts);
  EXPECT_EQ(newLayout.back(), warning);
  // In the old layout the same line ends the dump, so the pointer after type 10 is never read.
  const Lines oldLayout = ExpandN7Messages(
      {"N7-SIGNALLING", "RECEIVED", "abc", "85 12 34 56 78 3F 0A 10", "   99"}, 121, texts);
  EXPECT_EQ(oldLayout.back(),
            "!!!!!!!!!! Dump cut short: pointer to the optional part missing !!!!!!!!!!");
}

TEST(ExpandN7Messages, HeaderOncePerSectionAndMissingTextsWarnEachMessage) {
  // With no text folder, every lookup fails and prints its warning in place of a text.
  N7TextFiles none(testing::kNoN7Folder);
  // Two messages under one section line: the copy drops its N7-SIGNALLING line.
  const Lines twice = Join(kRlcTrace, Lines(kRlcTrace.begin() + 1, kRlcTrace.end()));
  const Lines out = ExpandN7Messages(twice, 121, none);
  int sio = 0, missingSsf = 0, unknown = 0;
  for (const std::string& line : out) {
    sio += line.starts_with("  SIO ");
    missingSsf += line == "     !!!!!!!!!! File /nonexistent/n7/ssf.txt not exist !!!!!!!!!!";
    unknown += line ==
               "  Message Type: 10 - UNKNOWN (Check the Quorlen Preference Observation setting !!)";
  }
  // The SIO header belongs to the section and is printed once, while the missing-file and
  // unknown-type lines come once for each of the two messages.
  EXPECT_EQ(sio, 1);
  EXPECT_EQ(missingSsf, 2);
  EXPECT_EQ(unknown, 2);
}

TEST(N7Expansion, HexBufferKeeps255Characters) {
  N7TextFiles texts = KeyTexts();
  N7Expansion x(texts, true);
  // Opens a message, so the DETAIL line that follows is collected into the hex buffer.
  for (const char* line : {"N7-SIGNALLING", "N7 MESSAGE", "TIME = 1 MSG = IAM"}) x.ExpandLine(line);
  x.ExpandLine("        DETAIL = " + std::string(300, '1'));
  // From column 17: the blank after "=" and 199 digits.
  EXPECT_EQ(x.N7HexBuffer, " " + std::string(199, '1'));
  EXPECT_FALSE(x.N7HexBufferCut);  // the DETAIL line's own limit is not the buffer's
  // A continuation line is appended only up to 255 characters, 200 + 55 here, and the rest sets
  // the cut flag.
  x.ExpandLine(std::string(100, '2'));
  EXPECT_EQ(x.N7HexBuffer, " " + std::string(199, '1') + std::string(55, '2'));
  EXPECT_TRUE(x.N7HexBufferCut);
  // The blank line ends the dump, after which the buffer and line state are back to empty and 0.
  x.ExpandLine("");
  EXPECT_EQ(x.N7HexBuffer, "");
  EXPECT_EQ(x.N7LineState, 0);
  // Blanks past the limit lose nothing.
  x.SetHexBuffer(std::string(255, '3') + "   ");
  EXPECT_FALSE(x.N7HexBufferCut);
}

// A dump longer than the buffer keeps is decoded as far as it is kept; the
// last line says that the rest was not decoded, not that it was never sent.
TEST(ExpandN7Messages, ADumpLongerThanTheBufferSaysWhatWasNotDecoded) {
  // Twenty AA octets with single blanks between them, 59 characters.
  std::string octets20 = "AA";
  for (int i = 1; i < 20; ++i) octets20 += " AA";
  // An answer with 127 octets of user-to-user information.
  Lines trace = {"N7-SIGNALLING", "N7 MESSAGE", "  TIME = 10:15:00  MSG = ANM",
                 "        DETAIL = 85 12 34 56 78 3F 0A 09 01 20 7F"};
  // Seven lines of 20 octets, more than the 127 declared, so the buffer fills before the dump
  // ends.
  for (int i = 0; i < 7; ++i) trace.push_back(octets20);
  trace.push_back("");
  N7TextFiles texts = KeyTexts();
  const Lines out = ExpandN7Messages(trace, 121, texts);
  // 255 characters: the blank after "=", 11 octets of 3 characters but the
  // last, three lines of 20 octets and 15 of the fourth: 75 octets of 127.
  ASSERT_GE(out.size(), 3u);
  // Only the last three lines are compared: the end of the kept octets, and the line naming octets
  // 76 to 127, from one past the 75 kept to the declared length.
  EXPECT_EQ(Lines(out.end() - 3, out.end()),
            (Lines{std::string(16, 'A'), std::string(6, 'A'),
                   "!!!!!!!!!! Dump longer than 255 characters: octets 76 to 127 of User to User "
                   "information not decoded !!!!!!!!!!"}));
}

TEST(N7Expansion, AddOutputLineSkipsBlankLines) {
  struct Case {
    const char* line;
    bool added;
  };
  // An empty or all-blank line is skipped; a line with any non-blank character, even after leading
  // blanks, is added.
  const Case cases[] = {{"", false}, {"     ", false}, {"    !", true}, {"  text  ", true}};
  for (const Case& c : cases) {
    N7TextFiles texts(testing::kNoN7Folder);
    N7Expansion x(texts, true);
    // A pending value shows whether AddOutputLine cleared the pending output line or left it
    // alone.
    x.N7OutputLine = "pending";
    x.AddOutputLine(c.line);
    EXPECT_EQ(x.N7TextList.size(), c.added ? 1u : 0u) << '"' << c.line << '"';
    EXPECT_EQ(x.N7OutputLine, c.added ? "" : "pending") << '"' << c.line << '"';
  }
}

}  // namespace
}  // namespace quorlen
