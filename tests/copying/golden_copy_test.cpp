// The golden coded copy: a fixed store of reports in every stored form,
// copied in coded form, must give tests/data/coded_copy.golden byte for
// byte. The decompressor's tests read the same file back and compare it with
// tests/data/coded_copy.lines (see tests/data/README.md). Run with
// QUORLEN_UPDATE_GOLDEN=1 to write both files after a deliberate change.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "copy_fixture.h"
#include "support/bytes.h"

namespace quorlen {
namespace {

using testing::CopyTestBase;
using testing::Hex;

struct GoldenReport {
  BodyForm form;
  std::uint8_t flags;
  std::vector<std::string> lines;
};

std::vector<GoldenReport> GoldenReports() {
  const std::vector<std::string> alarm = {
      "    OSLO-01           2003-06-04  10:00:00",
      "*** ALARM   ACTIVE ==========",
      "",
      "  UNIT  12   STATE   FAULTY   ----  ....",
  };
  std::string wide = "WIDE ";
  while (wide.size() < 230) wide += std::to_string(wide.size() % 10);
  return {
      {BodyForm::kCoded, 0x00, alarm},
      {BodyForm::kCoded, 0x01, alarm},
      {BodyForm::kPlain, 0x00, alarm},
      {BodyForm::kPlain, 0x01, {"SUBSTITUTED PLAIN", wide}},
      {BodyForm::kDeflated, 0x01, alarm},
      // Its ETX piece ends exactly on the block end: no end filler.
      {BodyForm::kCoded, 0x00, {std::string(55, 'E')}},
      {BodyForm::kDeflated, 0x00, {"LAST", "  OF  THE  COPY"}},
      {BodyForm::kPlain, 0x00, {"THE VERY LAST ONE"}},
  };
}

// The text a decoder gives back, reports framed by STX and ETX lines; a
// report stored in the plain block form keeps the empty piece after STX, and
// lines of plain block reports keep 200 characters.
std::string ExpectedLines(const std::vector<GoldenReport>& reports) {
  std::string text;
  for (const GoldenReport& r : reports) {
    text += "\x02\r\n";
    if (r.form == BodyForm::kPlain) text += "\r\n";
    for (const std::string& line : r.lines) {
      text += (r.form == BodyForm::kPlain ? line.substr(0, 200) : line) + "\r\n";
    }
    text += "\x03\r\n";
  }
  return text;
}

class GoldenCopyTest : public CopyTestBase {};

TEST_F(GoldenCopyTest, CodedCopyMatchesTheSharedGoldenFile) {
  const std::vector<GoldenReport> reports = GoldenReports();
  std::vector<TDayIndexRecord> records;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const GoldenReport& r = reports[i];
    // Two data files, so the copy crosses between them.
    records.push_back(Store("20030604", r.lines, r.form, r.flags, i < 4 ? 7 : 8));
  }
  QueueCopy(records, true);
  ASSERT_TRUE(RunEngine());
  ASSERT_TRUE(host.lines.empty()) << host.lines[0];
  const std::string copy = Target();

  const std::string data = QUORLEN_TEST_DATA_DIR;
  if (std::getenv("QUORLEN_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(data + "coded_copy.golden", std::ios::binary) << copy;
    std::ofstream(data + "coded_copy.lines", std::ios::binary) << ExpectedLines(reports);
  }
  EXPECT_EQ(Hex(copy), Hex(ReadPath(data + "coded_copy.golden")));
  EXPECT_EQ(ReadPath(data + "coded_copy.lines"), ExpectedLines(reports));
}

}  // namespace
}  // namespace quorlen
