#include "mainport/paste_import.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

const std::string H1 = "    EXCHA             2024-03-05  12:39:49";
const std::string H2 = "    EXCHB             2024-03-05  12:39:49";

TEST(PasteImport, LinesBecomeTheImportFile) {
  struct Case {
    std::string clipboard;
    std::string file;
  };
  const Case cases[] = {
      {H1 + "\r\nA\r\nB\r\nC\r\n" + H2 + "\r\nD\r\nE\r\nF", "\x02\r\n\x02\r\n" + H1 +
                                                                "\r\nA\r\nB\r\nC\r\n\x02\r\n" + H2 +
                                                                "\r\nD\r\nE\r\nF\r\n\x03\r\n"},
      {"A\rB\nC\r\n", "\x02\r\nA\r\nB\r\nC\r\n\x03\r\n"},  // CR-only and LF-only ends
      {"\x02\r\nA\r\n\x03\r\n\x03", "\x02\r\nA\r\n\x03\r\n"},
      {std::string("A\0B", 3), std::string("\x02\r\nA\0B\r\n\x03\r\n", 11)},
      {"", "\x02\r\n\x03\r\n"},
      {"A\r\n\r\nB", "\x02\r\nA\r\n\r\nB\r\n\x03\r\n"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    ASSERT_EQ(WritePasteImport(dir / "rep.lll", c.clipboard), 0);
    EXPECT_EQ(dir.ReadFile("rep.lll"), c.file);
  }
  EXPECT_NE(WritePasteImport(dir / "gone/rep.lll", "A"), 0);
}

TEST(PasteImport, HeaderNeedsBothMarks) {
  EXPECT_TRUE(IsPastedHeader(H1));
  EXPECT_FALSE(IsPastedHeader(H1.substr(0, 39)));
  std::string noColon = H1;
  noColon[39] = ' ';
  EXPECT_FALSE(IsPastedHeader(noColon));
}

}  // namespace
}  // namespace quorlen
