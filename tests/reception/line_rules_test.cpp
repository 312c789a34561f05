#include "reception/line_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.h"

namespace quorlen {
namespace {

using testing::Hex;

TEST(EscapePrefixes, AreCutOnceEachInOrder) {
  struct Case {
    std::string in;
    std::size_t keep;
    std::string out;
    bool kept;
  };
  const Case cases[] = {
      {"\x1B[sHEADER", kAfterPrefixKept, "HEADER", true},
      {"\x1B[1wHEADER", kAfterPrefixKept, "HEADER", true},
      {"\x1BP\x12HEADER", kAfterPrefixKept, "HEADER", true},
      // All three, in their order; a second one of a kind stays.
      {"\x1B[s\x1B[1w\x1BP\x12X", kAfterPrefixKept, "X", true},
      {"\x1B[s\x1B[sX", kAfterPrefixKept, "\x1B[sX", true},
      // Out of order only the first is cut.
      {"\x1B[1w\x1B[sX", kAfterPrefixKept, "\x1B[sX", true},
      // A prefix alone leaves nothing to keep.
      {"\x1B[s", kAfterPrefixKept, "", false},
      {"\x1B[1w", kKeepAll, "", false},
      // What follows a prefix is kept up to the limit; without a prefix, whole.
      {"\x1B[1w" + std::string(250, 'w'), kAfterPrefixKept, std::string(200, 'w'), true},
      {"\x1B[1w" + std::string(250, 'w'), kKeepAll, std::string(250, 'w'), true},
      {std::string(250, 'p'), kAfterPrefixKept, std::string(250, 'p'), true},
      {"A\x1B[s", kAfterPrefixKept, "A\x1B[s", true},
      {"", kAfterPrefixKept, "", true},
  };
  for (const Case& c : cases) {
    std::string line = c.in;
    EXPECT_EQ(StripEscapePrefixes(line, c.keep), c.kept) << Hex(c.in);
    EXPECT_EQ(line, c.out) << Hex(c.in);
  }
}

TEST(HeaderFilter, DropsShortLinesUntilTheFirstOfSixteen) {
  bool pending = true;
  EXPECT_FALSE(PassesHeaderFilter(0, pending));
  EXPECT_FALSE(PassesHeaderFilter(15, pending));
  EXPECT_TRUE(pending);
  EXPECT_TRUE(PassesHeaderFilter(16, pending));
  EXPECT_FALSE(pending);
  EXPECT_TRUE(PassesHeaderFilter(0, pending));
}

TEST(LoginTexts, BannerSequenceNumberAndAssignmentCommand) {
  // Columns 17-20, 22-25 and 27-30 of a banner with '/' in columns 21 and 26.
  BannerFields banner;
  EXPECT_TRUE(ParseBanner("NVX EXCHANGE 01 ABCD/EFGH/IJKL  END", banner));
  EXPECT_EQ(AssignmentCommand("10010", banner),
            "397:1=10010,2=-1,3=H'EFGH,4=0,5=IJKL,6=0,7=ABCD,8=0,9=2,10,output=1000&xrtio;");
  // A banner cut short gives what is there.
  EXPECT_TRUE(ParseBanner("NVX EXCHANGE 01 ABCD/EFGH/IJ", banner));
  EXPECT_EQ(banner.f27, "IJ");
  BannerFields untouched{"a", "b", "c"};
  EXPECT_FALSE(ParseBanner("NVX EXCHANGE 01 ABCD-EFGH/IJKL", untouched));
  EXPECT_FALSE(ParseBanner("short", untouched));
  EXPECT_EQ(untouched.f17, "a");

  std::int16_t seq = 0;
  EXPECT_TRUE(FindSequenceNumber("  *    SEQ=0123  00100 REPLY", seq));
  EXPECT_EQ(seq, 123);
  EXPECT_FALSE(FindSequenceNumber("  *   SEQ=0456", seq));  // three blanks only
  EXPECT_EQ(seq, 123);
}

TEST(LinkNotice, NeedsBothTexts) {
  EXPECT_TRUE(IsNotConnectedNotice("xx Terminal 12 not connected : yy"));
  EXPECT_FALSE(IsNotConnectedNotice("Terminal 12 connected"));
  EXPECT_FALSE(IsNotConnectedNotice("not connected : only"));
}

TEST(StoredPieces, CountsLinesOf255) {
  EXPECT_EQ(StoredPieces(0), 1u);
  EXPECT_EQ(StoredPieces(255), 1u);
  EXPECT_EQ(StoredPieces(256), 2u);
  EXPECT_EQ(StoredPieces(kMaxLineLength), 16u);
}

}  // namespace
}  // namespace quorlen
