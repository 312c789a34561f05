/*
 * Tests the helpers that turn one signalling parameter's octets into report lines: bit pictures,
 * value prefixes, the lookup of a value's line in a text block, and whole parameters through
 * DecodeParameter. Text files are preloaded in memory, and NumberedFile builds them from the
 * decoder's own layout table, so an output line such as "    1 : F2=1" names both the field and
 * the value the decoder looked up. DecodeOctets runs one parameter through a fresh N7Expansion and
 * returns its finished lines and the line still being built. The edge cases search for a run of
 * lines inside the output instead of comparing all of it, so each case pins only what it is about.
 */
#include "n7/parameter_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "n7/parameter_tables.h"
#include "n7_texts.h"

namespace quorlen {
namespace {

using testing::kNoN7Folder;
using testing::ParameterFile;
using Lines = std::vector<std::string>;

// A value line is this indent plus a five-character prefix from ValuePrefix, e.g. "    A" for 10,
// then " : " and the text.
const std::string kValue(14, ' ');  // the indent of value lines

// A file for the fields of one of the decoder's files: labels F1, F2, ...;
// the block of field i holds the values 0 .. count-1 as "Fi=v"; fields that
// start on the next character get a line of two.
std::string NumberedFile(std::string_view name) {
  // Only a file named in the decoder's layout table can be built; the fields get labels F1, F2,
  // ... in table order.
  for (const N7FileLayout& layout : N7ParameterFiles()) {
    if (layout.file != name) continue;
    std::string text;
    int i = 0;
    for (const N7Field& f : layout.fields) {
      const std::string label = "F" + std::to_string(++i);
      text += "@" + label + "\r\n";
      // The two characters also meet the two-character minimum that the shipped-file test asks of
      // the trigger line of a Range field.
      if (f.rule != N7Rule::None && f.lines == kNoTexts) text += "**\r\n";
      for (int v = 0; v < f.lines; ++v) {
        // Each line is "number blank text", and the text repeats label and value, so the decoder's
        // choice of line shows up in its output.
        text += std::to_string(v) + " " + label + "=" + std::to_string(v) + "\r\n";
      }
      // A label-only field gets no closing empty line, so the next "@" follows its label directly.
      if (f.lines != kNoTexts) text += "\r\n";
    }
    return text;
  }
  // The failure is recorded without stopping the test, and the decoder then sees an empty file.
  ADD_FAILURE() << "no layout for " << name;
  return {};
}

// What DecodeOctets hands back; a case expecting pending to be empty checks that the decoder
// flushed its last line.
struct Decoded {
  Lines lines;
  std::string pending;  // N7OutputLine after the decoder
};

// Decodes the parameter whose octets (hexadecimal, blanks allowed) start at
// digit position 1; n defaults to the number of octets.
Decoded DecodeOctets(N7TextFiles& texts, std::string_view code, std::string octets, int n = -1,
                     std::string_view type = {}) {
  // E.g. "83 10 21" becomes "831021", six digits, so the default n is 3 octets.
  std::erase(octets, ' ');
  if (n < 0) n = static_cast<int>(octets.size() / 2);
  // A new expansion per call, so no output of an earlier decode carries into this one.
  N7Expansion x(texts, true);
  const N7Digits d(octets);
  DecodeParameter(x, d, code, n, 1, type);
  return {x.N7TextList, x.N7OutputLine};
}

// Takes the last count lines, or all of them when there are fewer; the min keeps the start
// iterator from going before begin.
Lines Tail(const Lines& lines, std::size_t count) {
  return Lines(lines.end() - static_cast<long>(std::min(count, lines.size())), lines.end());
}

// Masked bits are shown as their value and the others as '-', after a three-blank indent: 0x35 is
// 00110101, and mask 0x0C keeps bits 3 and 2, giving "----01--".
TEST(BitPicture, ShowsTheMaskedBits) {
  struct Case {
    std::uint8_t mask, octet;
    const char* picture;
  };
  const Case cases[] = {{0x0C, 0x35, "   ----01--"},
                        {0x0C, 0xFF, "   ----11--"},
                        {0x03, 0x05, "   ------01"},
                        {0x80, 0x80, "   1-------"},
                        {0x00, 0xFF, "   --------"}};
  for (const Case& c : cases) {
    std::string line;
    BitPicture(line, c.mask, c.octet);
    EXPECT_EQ(line, c.picture);
  }
}

// Below 16 the value is one hexadecimal digit without "$"; from 16 on it is "$" and hexadecimal,
// right-aligned to five characters, as 5000 = $1388 fills all five.
TEST(ValuePrefix, WidthFollowsTheValue) {
  EXPECT_EQ(ValuePrefix(10), "    A");
  EXPECT_EQ(ValuePrefix(16), "  $10");
  EXPECT_EQ(ValuePrefix(255), "  $FF");
  EXPECT_EQ(ValuePrefix(300), " $12C");
  EXPECT_EQ(ValuePrefix(5000), "$1388");
}

TEST(LookupValueText, FindsTheLineOfTheValue) {
  // Four block lines, one of which has no leading number; "1000" stands for 100, as the case of
  // four digits shows.
  const std::string block = "1 one\r\n10 ten\r\nx1 not a number\r\n1000 hundred\r\n\r\n@next";
  struct Case {
    const char* name;
    std::string file;
    int count;
    unsigned value;
    bool suppress;
    bool userService;
    std::string line;
    char next;  // the character after the block and its extra line
  };
  // A value without a line gives its four decimal digits and "T" after 15 blanks; with suppress
  // the text is plain "Unknown Value", and the user service form is "0200 UNKNOWN VALUE". Where
  // the file ends inside the block, nothing is left to read.
  const Case cases[] = {
      {"prefix of one digit", block, 4, 10, false, false, kValue + "    A : ten", '@'},
      {"10 is not 16", block, 4, 16, false, false, std::string(15, ' ') + "0016T : Unknown Value",
       '@'},
      {"four digits: the first three count", block, 4, 100, false, false,
       kValue + "  $64 : hundred", '@'},
      {"without prefix", block, 4, 1, true, false, kValue + "one", '@'},
      {"unknown without prefix", block, 4, 200, true, false, "Unknown Value", '@'},
      {"user service prefix", block, 4, 10, true, true, kValue + "    A : ten", '@'},
      {"user service unknown", block, 4, 200, false, true, "0200 UNKNOWN VALUE", '@'},
      {"line ends without CR", "1 one\n10 ten\n\n@", 2, 10, false, false, kValue + "    A : ten",
       '@'},
      {"a number without text", "7\r\n\r\n@", 1, 7, false, false, kValue + "    7 : ", '@'},
      {"the file ends inside the block", "1 one\r\n", 3, 1, false, false, kValue + "    1 : one",
       '\0'},
      {"empty file", "", 3, 1, false, false, std::string(15, ' ') + "0001T : Unknown Value", '\0'},
  };
  for (const Case& c : cases) {
    N7TextFiles texts(kNoN7Folder);
    N7Expansion x(texts, true);
    N7Cursor cur(c.file);
    LookupValueText(x, cur, c.count, c.value, c.suppress, c.userService);
    EXPECT_EQ(x.N7OutputLine, c.line) << c.name;
    // Starts as '\0', which is what the cases expect when nothing follows the block.
    char next = '\0';
    cur.Next(next);
    EXPECT_EQ(next, c.next) << c.name;
  }
}

// Octet 05 is 00000101: F1 (bits 1-0) reads 1, F2 (bits 3-2) reads 1, F3 (bit 4) reads 0, and F4
// is a label-only field, so only its picture line is printed. The underline has the 31 characters
// of the heading.
TEST(DecodeParameter, FieldLinesOfOneParameter) {
  N7TextFiles texts(kNoN7Folder);
  texts.Preload("param_06.txt", NumberedFile("param_06.txt"));
  const Decoded d = DecodeOctets(texts, "06", "05");
  EXPECT_EQ(d.lines, (Lines{"  Nature of connection indicators", "  " + std::string(31, '-'),
                            "   ------01   F1", kValue + "    1 : F1=1", "   ----01--   F2",
                            kValue + "    1 : F2=1", "   ---0----   F3", kValue + "    0 : F3=0",
                            "   000-----   F4"}));
  EXPECT_EQ(d.pending, "");
}

// The edge cases of the parameter decoders: each case a run of lines in the
// output of one parameter.
TEST(DecodeParameter, EdgeCases) {
  // The warning line exactly as the decoder prints it for a length its parameter does not allow.
  const std::string length = "!!!!!!!!!! Unexpected lenght of parameter !!!!!!!!!!";
  // The category numbers are sparse, so each case shows which number the decoder looked up: 0x20 =
  // 32 gives "spare" (255), 8 gives "language" (6), and 0xE5 = 229 finds no line at all.
  const std::string category = ParameterFile(
      {{"Category",
        {"0 unknown", "1 fr", "2 en", "3 de", "4 ru", "5 es", "6 language", "9 reserved",
         "10 ordinary", "11 priority", "12 data", "13 test", "15 payphone", "255 spare"}}});
  struct Case {
    const char* name;
    std::string code;
    std::string octets;
    Lines lines;  // a run of lines the output holds (none: no output at all)
    std::string type = {};
    bool withFile = true;
    int n = -1;  // the length; -1: the octets given
  };
  // The start of the line printed when the stated length is longer than the octets in the dump.
  const std::string cut = "!!!!!!!!!! Dump cut short: ";
  // The called-number cases differ only in the last filler nibble: a 0 filler is dropped and an F
  // is shown. Lengths 3 and 12 bracket the allowed lengths. In the cut-short cases n is set above
  // the octets given, so the decoder prints what was sent and then names the missing octets.
  const Case cases[] = {
      {"missing file",
       "06",
       "05",
       {"", "!!!!!!!!!!  File /nonexistent/n7/param_06.txt not found !!!!!!!!!!!!"},
       {},
       false},
      {"nature of connection of length 2", "06", "0505", {"", length}},
      {"category 16..223 looked up as 255",
       "09",
       "20",
       {"   00100000   Category", kValue + "spare"}},
      {"category below 16 with a digit", "09", "0A", {kValue + "    A : ordinary"}},
      {"category 6..8 looked up as 6", "09", "08", {kValue + "language"}},
      {"category absent", "09", "E5", {std::string(15, ' ') + "0229T : Unknown Value"}},
      {"congestion 3..255 looked up as 0", "27", "05", {"   F1", kValue + "F1=0"}},
      {"medium requirement spare",
       "3E",
       "0B",
       {"   00001011   F1", "0011 spare", std::string(15, ' ') + "0011T : Unknown Value"}},
      {"presentation bit looked up unshifted",
       "24",
       "81",
       {"   1-------   F2", std::string(15, ' ') + "0128T : Unknown Value"}},
      {"cause extension without prefix", "12", "8090", {"   1-------   F6", kValue + "F6=1"}},
      {"called number, odd, filler not shown", "04", "83 10 21 03", {kValue + "F6 : 123"}},
      {"called number, filler F shown", "04", "83 10 21 F3", {kValue + "F6 : 123F"}},
      {"called number of length 3", "04", "83 10 21", {length}},
      {"called number of length 12", "04", "83 10 21 43 65 87 09 21 43 65 87 09", {length}},
      {"calling number signals 11 and 12", "0A", "83 10 B1 0C", {kValue + "F7 : 1# spare "}},
      {"subsequent number of one octet", "05", "00 21", {kValue + "F3 : 1 2 "}},
      {"subsequent number, odd", "05", "80 A1", {kValue + "F3 : 1 "}},
      {"connected number: no lead, digits with blanks",
       "21",
       "03 10 21 C4",
       {kValue + "F7" + "1 2 4 code 12 "}},
      {"generic number signals from the fourth octet",
       "C0",
       "06 83 10 21 43",
       {kValue + "F8 : 123"}},
      {"range and status of a blocking",
       "16",
       "07 81",
       {"0007", "1    0    0    0    0    0    0    1", "0 - no indication   1 - blocking"},
       "18"},
      {"range of a group reset", "16", "07 81", {"   F1", "0007"}, "17"},
      {"closed user group",
       "1A",
       "01 23 AB CD",
       {kValue + "    0 : F1=0", "   F2", kValue + "12", "   F3", kValue + "3", "   F4",
        kValue + "A B C D "}},
      {"closed user group of length 3", "1A", "01 23 AB", {length}},
      {"user service of 2 octets: groups A and B",
       "1D",
       "80 90",
       {"   1-------   F6", kValue + "    1 : F6=1"}},
      {"user service with a missing second file",
       "1D",
       "80 10 00",
       {"!!!!!!!!!!  File /nonexistent/n7/par_1D_2.txt not found !!!!!!!!!!!!"}},
      {"user service unknown value",
       "1D",
       "9F 90",
       {"   ---11111   F1", "0031 UNKNOWN VALUE", "   -00-----   F2"}},
      {"user-to-user information of 9 octets",
       "20",
       "0102030405060708 09",
       {"0102030405060708", "09"}},
      {"access transport, element 7E: nothing", "03", "7E 01 91", {}},
      {"user-to-user indicators, request", "2A", "00", {"   F3", kValue + "    0 : F3=0", "Spare"}},
      {"user-to-user indicators of length 2",
       "2A",
       "0000",
       {"  User to User Indicator", "  ----------------------", length}},
      // Longer than the dump: what was sent, then what was not.
      {"called number of length 8 with 4 octets",
       "04",
       "83 10 21 43",
       {kValue + "F6 : 1234", cut + "octets 5 to 8 of Called partys number missing !!!!!!!!!!"},
       {},
       true,
       8},
      {"closed user group without its last octet",
       "1A",
       "01 23 AB",
       {"   F4", cut + "octet 4 of CUG interlock code missing !!!!!!!!!!"},
       {},
       true,
       4},
      {"user-to-user information of 12 octets with 10 sent",
       "20",
       "01 02 03 04 05 06 07 08 09 0A",
       {"0102030405060708", "090A",
        cut + "octets 11 to 12 of User to User information missing !!!!!!!!!!"},
       {},
       true,
       12},
      {"access transport cut inside its subaddress",
       "03",
       "71 03 A0 12",
       {"0016 0002", cut + "octet 3 of Called Party Subaddress missing !!!!!!!!!!"},
       {},
       true,
       5},
  };
  // Texts are new for each case, so a file preloaded for one case is never seen by another.
  for (const Case& c : cases) {
    N7TextFiles texts(kNoN7Folder);
    const N7Parameter* param = FindN7Parameter(c.code);
    // A code missing from the table stops this test, since param is read on the next lines.
    ASSERT_NE(param, nullptr) << c.name;
    if (c.code == "09") {
      texts.Preload("param_09.txt", category);
    } else if (c.code == "1D") {
      texts.Preload("param_1D.txt", NumberedFile("param_1D.txt"));
    } else if (c.code == "2A") {
      texts.Preload(kN7UuRequestFile, NumberedFile(kN7UuRequestFile));
    } else if (c.code == "03") {
      texts.Preload("atp03_71.txt", NumberedFile("atp03_71.txt"));
    } else if (!param->file.empty() && c.withFile) {
      texts.Preload(param->file, NumberedFile(param->file));
    }
    const Decoded d = DecodeOctets(texts, c.code, c.octets, c.n, c.type);
    // An empty run means the parameter must produce no output at all.
    if (c.lines.empty()) {
      EXPECT_EQ(d.lines, Lines{}) << c.name;
    } else {
      // std::search needs the lines to follow each other, in order, somewhere in the output.
      EXPECT_TRUE(std::search(d.lines.begin(), d.lines.end(), c.lines.begin(), c.lines.end()) !=
                  d.lines.end())
          << c.name << "\n"
          << ::testing::PrintToString(d.lines);
    }
    EXPECT_EQ(d.pending, "") << c.name;
  }
}

// The element decoders of the access transport parameter, each reading its own preloaded file.
TEST(DecodeParameter, AccessTransportElements) {
  N7TextFiles texts(kNoN7Folder);
  texts.Preload("atp03_7D.txt", NumberedFile("atp03_7D.txt"));
  texts.Preload("atp03_71.txt", NumberedFile("atp03_71.txt"));
  // A high layer compatibility element of one octet: its four fields.
  const Lines hlc = DecodeOctets(texts, "03", "7D 01 91 FF FF").lines;
  EXPECT_EQ(hlc.front(), "  High Layer Compatibility");
  EXPECT_EQ(hlc.back(), kValue + "    1 : F4=1");
  // A heading, its underline, then a picture line and a value line for each of the four fields;
  // the exact count shows that the octets after the element add no lines.
  EXPECT_EQ(hlc.size(), 2u + 4 * 2);
  // A called party subaddress: its fields, then one line per further octet.
  const Lines sub = DecodeOctets(texts, "03", "71 03 A0 12 34").lines;
  EXPECT_EQ(sub.front(), "  Called Party Subaddress");
  // The last two lines are the one line per octet that follows the fields.
  EXPECT_EQ(Tail(sub, 2), (Lines{"0016 0002", "0048 0004"}));
}

}  // namespace
}  // namespace quorlen
