/*
 * Tests the printer-choice helpers: finding a printer by prefix or exact name, preselecting an
 * Epson, pairing a normal font with its wider sister, reading cpi from a font name, and finding
 * the system's paper name. Each helper is called directly on fixed lists or on files in a
 * temporary folder.
 */
#include "printing/printer_choice.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

// LastPrinterWithPrefix returns the index of the last entry whose name or description starts with
// the text, or -1 when there is none or the text is empty. PrinterNamed needs the whole name or
// description. "Epson SQ" matches only index 3, because index 4 spells it "EPSON  SQ".
TEST(PrinterChoice, ByName) {
  const std::vector<PrinterEntry> printers = {{"Office_A", "Office A"},
                                              {"Office_B", "Office B"},
                                              {"Lab", ""},
                                              {"epson", "Epson SQ-870 Scalable"},
                                              {"old", "EPSON  SQ-870"}};
  struct Case {
    const char* name;
    int (*pick)(const std::vector<PrinterEntry>&, const std::string&);
    std::string PrinterName;
    int expected;
  } cases[] = {
      {"a prefix of two: the later", LastPrinterWithPrefix, "Office", 1},
      {"a description prefix", LastPrinterWithPrefix, "Epson SQ", 3},
      {"no prefix", LastPrinterWithPrefix, "", -1},
      {"not listed", LastPrinterWithPrefix, "Warehouse", -1},
      {"exact needs the whole name", PrinterNamed, "Office", -1},
      {"exact by queue name", PrinterNamed, "Lab", 2},
      {"exact by description", PrinterNamed, "Office B", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.pick(printers, c.PrinterName), c.expected) << c.name;
  }
  // Entries 3 and 4 both qualify and the later one, 4, is returned; a list without an Epson gives
  // -1.
  EXPECT_EQ(EpsonPreselection(printers), 4) << "the last pass's match stays";
  EXPECT_EQ(EpsonPreselection({{"Office", ""}}), -1);
}

// 10cpi maps to 15cpi, 12 to 17 and 15 to 20. A sister that is not installed falls back to the
// normal font. A name with none of these keeps the old wide font.
TEST(PrinterChoice, WideFont) {
  const std::vector<std::string> fonts = {"Courier 10cpi", "Courier 15cpi",  "Courier 17cpi",
                                          "Courier 20cpi", "Prestige 15cpi", "Gothic 12cpi"};
  struct Case {
    std::string PNameN;
    std::string PNameW;  // before
    std::string expected;
  } cases[] = {
      {"Courier 10cpi", "old", "Courier 15cpi"},
      {"Courier 12cpi", "old", "Courier 17cpi"},
      {"Courier 15cpi", "old", "Courier 20cpi"},
      {"Gothic 12cpi", "old", "Gothic 12cpi"},    // no sister: the normal font itself
      {"Lucida Console", "old", "old"},           // no 10, 12 or 15: unchanged
      {"Courier 10/15", "old", "Courier 20cpi"},  // both rules apply: the later wins
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideFontFor(c.PNameN, fonts, c.PNameW), c.expected) << c.PNameN;
  }
}

// The number just before "cpi" is read; without one, the result is 0.
TEST(PrinterChoice, CharsPerInch) {
  EXPECT_EQ(CharsPerInchOf("Courier 17cpi"), 17);
  EXPECT_EQ(CharsPerInchOf("Courier 10cpi"), 10);
  EXPECT_EQ(CharsPerInchOf("Courier"), 0);
  EXPECT_EQ(CharsPerInchOf("cpi"), 0);
}

// The paper name comes from $PAPERSIZE first, then from the file $PAPERCONF names, then from the
// system file. Each source gives its first word, in lower case. An empty $PAPERSIZE falls through,
// but an unreadable $PAPERCONF file gives "" without trying the system file.
TEST(PrinterChoice, SystemPaper) {
  testing::TempDir dir;
  // A comment line, a blank line and padding around the name, all of which must be skipped or
  // trimmed.
  dir.WriteFile("papersize", "# the system's paper\n\n  Letter  \n");
  dir.WriteFile("paperconf", "A5\n");
  const std::string system = dir / "papersize";
  const std::string conf = dir / "paperconf";
  const std::string none = dir / "none";
  struct Case {
    const char* papersize;
    const char* paperconf;
    std::string systemFile;
    const char* expected;
  } cases[] = {
      {"A4", conf.c_str(), system, "a4"},      // $PAPERSIZE first
      {" legal x", nullptr, system, "legal"},  // its first word
      {"", conf.c_str(), system, "a5"},        // then the file $PAPERCONF names
      {nullptr, nullptr, system, "letter"},    // then the system's file, past comments
      {nullptr, nullptr, none, ""},            // nothing names a paper
      {nullptr, none.c_str(), system, ""},     // a $PAPERCONF that cannot be read
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemPaperName(c.papersize, c.paperconf, c.systemFile), c.expected)
        << (c.papersize ? c.papersize : "-") << " " << (c.paperconf ? c.paperconf : "-");
  }
}

}  // namespace
}  // namespace quorlen
