// The default texts shipped in data/n7: each file read by the decoder's own
// cursor against the fields the decoder walks, and whole traces decoded with
// them.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "n7/expansion.h"
#include "n7/message_decoder.h"
#include "n7/parameter_tables.h"
#include "n7/text_files.h"
#include "platform/file_io.h"
#include "support/n7_traces.h"

namespace quorlen {
namespace {

// QUORLEN_DATA_DIR is set by the build; the trailing "n7/" lets file names be appended directly.
const std::string kShipped = std::string(QUORLEN_DATA_DIR) + "n7/";
// The message header's files, which the parameter layouts do not list.
const char* const kKeyFiles[] = {"ssf.txt", "si.txt", "msg_type.txt"};

std::string Shipped(std::string_view name) {
  std::string bytes;
  // A failed read is recorded, and the bytes read so far, possibly none, are still returned.
  EXPECT_EQ(ReadWholeFile(kShipped + std::string(name), bytes), 0) << name;
  return bytes;
}

std::set<std::string> ShippedNames() {
  std::set<std::string> names;
  // Names starting with '.' are left out; a folder that cannot be opened gives an empty set, which
  // the equality test below then reports.
  if (DIR* dir = ::opendir(kShipped.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      if (e->d_name[0] != '.') names.insert(e->d_name);
    }
    ::closedir(dir);
  }
  return names;
}

// Uppercase only: "c0" is rejected, as islower excludes lowercase hexadecimal letters.
bool IsHexPair(std::string_view s) {
  return s.size() == 2 && std::isxdigit(static_cast<unsigned char>(s[0])) &&
         std::isxdigit(static_cast<unsigned char>(s[1])) &&
         !std::islower(static_cast<unsigned char>(s[0])) &&
         !std::islower(static_cast<unsigned char>(s[1]));
}

// The folder must hold exactly the union of the key files and every file named by a layout; the
// loops check that no parameter, access element or user service group names a file outside that
// union.
TEST(ShippedN7Texts, OneFileForEveryFileTheDecoderReads) {
  std::set<std::string> expected(std::begin(kKeyFiles), std::end(kKeyFiles));
  for (const N7FileLayout& layout : N7ParameterFiles()) expected.emplace(layout.file);
  // The layouts name every file a decoder opens.
  for (int code = 0; code < 256; ++code) {
    // Two uppercase hexadecimal digits, e.g. 192 gives "C0", the form FindN7Parameter is asked
    // with.
    const char hex[] = {"0123456789ABCDEF"[code >> 4], "0123456789ABCDEF"[code & 15], 0};
    for (const N7Parameter* p : {FindN7Parameter(hex), FindN7AccessElement(hex)}) {
      if (p && !p->file.empty()) {
        EXPECT_TRUE(expected.contains(std::string(p->file))) << hex;
      }
    }
  }
  for (const N7UsiGroup& g : N7UsiGroups()) {
    EXPECT_TRUE(expected.contains(std::string(N7UsiFileName(g.file))));
  }
  EXPECT_EQ(ShippedNames(), expected);
}

// Every byte must be printable ASCII, apart from CR and LF, which may only appear as a CR LF pair,
// and the file must end with one.
TEST(ShippedN7Texts, AsciiWithCrLfAndTheirSourceFirst) {
  for (const std::string& name : ShippedNames()) {
    const std::string bytes = Shipped(name);
    ASSERT_GE(bytes.size(), 2u) << name;
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << name;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == '\r') {
        EXPECT_EQ(bytes[i + 1], '\n') << name << " at " << i;
      } else if (c == '\n') {
        EXPECT_EQ(bytes[i - 1], '\r') << name << " at " << i;
      } else {
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << name << " at " << i;
      }
    }
    // The source comes first: a "#" line, before any label.
    EXPECT_TRUE(bytes.starts_with("# ITU-T Q.")) << name;
  }
}

TEST(ShippedN7Texts, KeyFilesHaveOneLinePerCode) {
  struct Key {
    const char* file;
    std::size_t width;
  };
  // Width is the number of hexadecimal digits in a code: one for ssf and si, two for message
  // types.
  for (const Key key : {Key{"ssf.txt", 1}, Key{"si.txt", 1}, Key{"msg_type.txt", 2}}) {
    const std::string bytes = Shipped(key.file);
    N7Lines lines(bytes);
    std::string_view line;
    std::set<std::string> codes;
    lines.Next(line);  // the source line
    while (lines.Next(line)) {
      const std::string code(line.substr(0, key.width));
      // A one-digit code is checked by prefixing "0", so the same pair check covers both widths.
      EXPECT_TRUE(key.width == 2 ? IsHexPair(code) : IsHexPair("0" + code)) << key.file << line;
      EXPECT_TRUE(line.size() > key.width + 1 && line[key.width] == ' ') << key.file << line;
      EXPECT_TRUE(codes.insert(code).second) << key.file << " twice: " << code;
    }
    // Every code appears once: 16 one-digit codes, and 0x43 = 67 message types.
    EXPECT_EQ(codes.size(), key.width == 1 ? 16u : 0x43u) << key.file;
  }
}

// Reads a parameter file as the decoder does: labels in field order, each
// valued field's block of exactly its count of "number blank text" lines with
// distinct numbers the field can reach, then its extra line; a trigger line
// after signal, range and closed user group labels; nothing after the last
// block.
TEST(ShippedN7Texts, ParameterFilesHoldTheirFieldsBlocks) {
  for (const N7FileLayout& layout : N7ParameterFiles()) {
    SCOPED_TRACE(std::string(layout.file));
    const std::string bytes = Shipped(layout.file);
    N7Cursor cur(bytes);
    char c = 0;
    // Skips the source line and anything else before the first label.
    while (cur.Next(c) && c != '@') {
    }
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
      const N7Field& f = layout.fields[i];
      SCOPED_TRACE("field " + std::to_string(i + 1));
      ASSERT_EQ(c, '@');
      // The label text after "@" must not be empty.
      EXPECT_FALSE(cur.RestOfLine().empty());
      if (f.lines != kNoTexts) {
        std::set<unsigned> reachable;
        // Runs every possible octet through the decoder's own value rule, giving the set of values
        // the field can produce.
        for (int octet = 0; octet < 256; ++octet) {
          // suppress is only an output of N7FieldValue and is not checked here.
          bool suppress = false;
          reachable.insert(N7FieldValue(f, static_cast<std::uint8_t>(octet), suppress));
        }
        std::set<unsigned> numbers;
        int unreachable = 0;
        for (int j = 0; j < f.lines; ++j) {
          ASSERT_FALSE(cur.AtEnd()) << "block ends early";
          const std::string line = cur.RestOfLine();
          const std::size_t blank = line.find(' ');
          // The number has one to three characters and text follows the blank.
          ASSERT_TRUE(blank >= 1 && blank <= 3 && blank + 1 < line.size()) << line;
          // Everything before the first blank is a digit, so stoi reads the whole number.
          ASSERT_EQ(line.find_first_not_of("0123456789"), blank) << line;
          const unsigned number = static_cast<unsigned>(std::stoi(line.substr(0, blank)));
          EXPECT_TRUE(numbers.insert(number).second) << "twice: " << line;
          unreachable += !reachable.contains(number);
        }
        // Lines beyond the values the field can take may be unreachable.
        EXPECT_LE(unreachable, std::max(0, f.lines - static_cast<int>(reachable.size())));
        ASSERT_FALSE(cur.AtEnd()) << "no line after the block";
        // The extra line after the block must not be the next label, or the decoder would take
        // that label as its extra line.
        EXPECT_FALSE(cur.RestOfLine().starts_with("@"));
      } else if (f.rule != N7Rule::None) {
        const std::string trigger = cur.RestOfLine();
        // A Range field's trigger line needs at least two characters, the other rule fields one.
        EXPECT_GE(trigger.size(), f.rule == N7Rule::Range ? 2u : 1u);
        EXPECT_FALSE(trigger.starts_with("@"));
      }
      // Next reads the first character of the next field's label; it must fail only after the last
      // field.
      const bool more = cur.Next(c);
      EXPECT_EQ(more, i + 1 < layout.fields.size()) << "text after the last block";
    }
  }
}

// Whole traces with the shipped texts: every value in them has its text.
TEST(ShippedN7Texts, TracesDecodeWithoutGaps) {
  const std::vector<std::string> report = testing::N7SampleTrace(testing::N7SampleMessageCount());
  const std::vector<std::string> out = ExpandN7Messages(report, 121, kShipped);
  for (const std::string& line : out) {
    // Each of these markers appears in a line printed for a missing file, a value without text or
    // a decode warning.
    for (const char* gap :
         {"not found", "not exist", "Unknown Value", "UNKNOWN", "lenght", "not correct",
          "Undecoded", "Unexpected", "NOT USED", "cut short", "not decoded"}) {
      EXPECT_EQ(line.find(gap), std::string::npos) << line;
    }
  }
  // True if any output line contains the text anywhere in it.
  const auto has = [&](const std::string& text) {
    return std::any_of(out.begin(), out.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  // Texts from the header, numbers, causes, status bits, access transport elements and digit
  // lists, so each kind of decoder took part.
  for (const char* text : {"Message Type: 01 - Initial address (IAM)", "  Called partys number",
                           " : 1234567", "Normal call clearing", "0 - no indication   1 - blocking",
                           "  High Layer Compatibility", "Telephony", "  Connected number",
                           "1 2 3 4 5 6 ", "Spare", "9.6 kbit/s", "  Range and Status"}) {
    EXPECT_TRUE(has(text)) << text;
  }
}

}  // namespace
}  // namespace quorlen
