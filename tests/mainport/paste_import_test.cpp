#include "mainport/paste_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mainport/report_import.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

const std::string H1 = "    EXCHA             2024-03-05  12:39:49";
const std::string H2 = "    EXCHB             2024-03-05  12:39:49";

// A paste makes the import file a chosen file of the same text makes: each
// header begins a report, and a text without one leaves no file.
TEST(PasteImport, TheTextBecomesTheImportFileAChosenFileWouldGive) {
  struct Case {
    std::string clipboard;
    std::int32_t found;
  };
  const Case cases[] = {
      {H1 + "\r\nA\r\nB\r\nC\r\n" + H2 + "\r\nD\r\nE\r\nF", 2},
      {"BEFORE\rANY\n" + H1 + "\r\n\x02\r\nA\r\n\x03\r\n\x03", 1},  // CR-only, LF-only ends
      {std::string("A\0B\r\n", 5) + H2 + "\nX", 1},
      {"A\r\nB\r\n" + std::string(500, 'L') + "\r\n", 0},
      {"", 0},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clipboard);
    dir.WriteFile("chosen.txt", c.clipboard);
    Rep_lllReformat reformat;
    ASSERT_TRUE(reformat.Begin(dir / "chosen.txt", dir / "expected.lll", {}));
    while (!reformat.Step()) {
    }
    const PasteImport made = WritePasteImport(dir / "rep.lll", c.clipboard);
    EXPECT_EQ(made.error, "");
    EXPECT_EQ(made.reportsFound, c.found);
    if (c.found == 0) {
      EXPECT_FALSE(std::filesystem::exists(dir / "rep.lll"));
      EXPECT_FALSE(std::filesystem::exists(dir / "rep.llltmp"));
    } else {
      EXPECT_EQ(dir.ReadFile("rep.lll"), dir.ReadFile("expected.lll"));
    }
  }
  const PasteImport failed = WritePasteImport(dir / "gone/rep.lll", H1);
  EXPECT_NE(failed.error, "");
  EXPECT_EQ(failed.reportsFound, 0);
}

}  // namespace
}  // namespace quorlen
