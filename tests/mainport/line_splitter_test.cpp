#include "mainport/line_splitter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

// The lines of text when it comes in two pieces, split at cut.
std::vector<std::string> SplitAt(std::string_view text, std::size_t cut, std::size_t maxLine) {
  LineSplitter s(maxLine);
  std::vector<std::string> out;
  std::string line;
  s.Add(text.substr(0, cut));
  while (s.Next(line, false)) out.push_back(line);
  s.Add(text.substr(cut));
  while (s.Next(line, true)) out.push_back(line);
  return out;
}

TEST(LineSplitter, EveryLineEndWhereverThePiecesMeet) {
  struct Case {
    std::string text;
    std::size_t maxLine;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB\nC\rD", 100, {"A", "B", "C", "D"}},
      {"A\r\rB\n\nC\r\n\r\nD\r", 100, {"A", "", "B", "", "C", "", "D"}},
      {"A\n\rB", 100, {"A", "", "B"}},  // LF then CR: two ends
      {"", 100, {}},
      {"\r\n", 100, {""}},
      {std::string("A\0B\n", 4), 100, {std::string("A\0B", 3)}},
      // A line exactly as long as the bound is one line, its end included;
      // a longer one comes in pieces of the bound.
      {"ABCD\r\nE", 4, {"ABCD", "E"}},
      {"ABCDEFGHI\rJ", 4, {"ABCD", "EFGH", "I", "J"}},
      {"ABCDEFGH", 4, {"ABCD", "EFGH"}},
  };
  for (const Case& c : cases) {
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      EXPECT_EQ(SplitAt(c.text, cut, c.maxLine), c.lines)
          << "text " << ::testing::PrintToString(c.text) << " cut at " << cut;
    }
  }
}

TEST(LineSplitter, AFileIsReadInBlocksAcrossTheirEdges) {
  // Lines ending in CR alone whose CR LF pairs and CRs fall on every edge of
  // the 64 KiB blocks the reader takes.
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; text.size() < 3 * 65536 + 100; ++i) {
    std::string l(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26));
    expected.push_back(l);
    text += l + (i % 3 == 0 ? "\r" : i % 3 == 1 ? "\r\n" : "\n");
  }
  testing::TempDir dir;
  dir.WriteFile("t", text);
  std::FILE* f = std::fopen((dir / "t").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  LineSplitter s(kMaxImportLine);
  std::vector<std::string> got;
  std::string line;
  while (ReadSplitLine(f, s, line)) got.push_back(line);
  EXPECT_EQ(std::ferror(f), 0);
  std::fclose(f);
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace quorlen
