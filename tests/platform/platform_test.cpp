/*
 * Tests the calendar arithmetic and the fake clock, path joining and name checks, case-insensitive
 * file lookup, atomic file replacement, and free-space queries.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

// Days count from 1970-01-01 as day 0, so differences across February show which years are leap
// years.
TEST(Calendar, DaysRoundTripAndKnownDates) {
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(DaysFromCivil(2000, 3, 1) - DaysFromCivil(2000, 2, 28), 2);  // 2000 is leap
  EXPECT_EQ(DaysFromCivil(1900, 3, 1) - DaysFromCivil(1900, 2, 28), 1);  // 1900 is not
  // Steps of 997 days over plus and minus 800000 days, roughly 2190 years either side of 1970,
  // round-trip about 1600 dates.
  for (std::int64_t d = -800000; d < 800000; d += 997) {
    int y, m, dd;
    CivilFromDays(d, y, m, dd);
    ASSERT_EQ(DaysFromCivil(y, m, dd), d);
  }
  EXPECT_EQ(DayOfWeek(2024, 3, 2), 6);  // a Saturday
  EXPECT_FALSE(IsValidDate(2003, 13, 35));
  EXPECT_FALSE(IsValidDate(2023, 2, 29));
  EXPECT_TRUE(IsValidDate(2024, 2, 29));
  // Adding one day to the last day of a year carries into January of the next year and keeps the
  // time of day.
  EXPECT_EQ(AddDays({2024, 12, 31, 10, 0, 0, 0}, 1), (DateTime{2025, 1, 1, 10, 0, 0, 0}));
}

TEST(Calendar, FakeClockMovesBothClocks) {
  // 23:59:59.500 plus 1500 ms gives exactly 00:00:01.000 on 29 February, because 2024 is a leap
  // year. The tick counter advances by the same 1500 ms.
  FakeClock clock({2024, 2, 28, 23, 59, 59, 500});
  clock.AdvanceMs(1500);
  EXPECT_EQ(clock.Now(), (DateTime{2024, 2, 29, 0, 0, 1, 0}));
  EXPECT_EQ(clock.TickMs(), 1500);
  EXPECT_EQ(ToSerialSeconds({2024, 3, 2, 0, 0, 0, 0}) - ToSerialSeconds({2024, 3, 1, 0, 0, 0, 0}),
            86400);
}

TEST(FileNames, JoinAndSafeComponents) {
  // A slash already on the first part is not doubled, and a slash on the second part is kept.
  EXPECT_EQ(JoinPath("/data/", "M200306/"), "/data/M200306/");
  EXPECT_EQ(JoinPath("/data", "x"), "/data/x");
  EXPECT_EQ(WithTrailingSlash("/data"), "/data/");
  EXPECT_EQ(WithTrailingSlash(""), "");
  // Empty, dot and dot-dot names are refused, as are names with either slash or with a tab, since
  // none is a single safe name in a folder.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "tab\there"}) {
    EXPECT_FALSE(IsSafePathComponent(bad)) << bad;
  }
  EXPECT_TRUE(IsSafePathComponent("STOCKHOLM-1"));
  EXPECT_TRUE(IsSafePathComponent("M\xfcnchen"));
}

TEST(FileNames, FindsAnExistingFileWhateverTheCase) {
  testing::TempDir dir;
  // With no file there yet, the name comes back as given.
  EXPECT_EQ(FindFileNoCase(dir.path(), "Quorlen.Rrn"), dir / "Quorlen.Rrn");  // new spelling
  dir.WriteFile("QUORLEN.RRN", "x");
  EXPECT_EQ(FindFileNoCase(dir.path(), "Quorlen.Rrn"), dir / "QUORLEN.RRN");
  dir.WriteFile("Quorlen.Rrn", "y");
  EXPECT_EQ(FindFileNoCase(dir.path(), "Quorlen.Rrn"), dir / "Quorlen.Rrn");  // exact wins
  EXPECT_TRUE(EqualsNoCase("Quorlenc.INI", "QUORLENC.ini"));
  EXPECT_FALSE(EqualsNoCase("\xe9", "\xc9"));  // ASCII only
}

TEST(FileIo, AtomicWriteReplacesOrLeavesTheOldFile) {
  testing::TempDir dir;
  const std::string path = dir / "Quorlen.Exc";
  ASSERT_EQ(WriteFileAtomic(path, "first\r\n"), 0);
  ASSERT_EQ(WriteFileAtomic(path, "second\r\n"), 0);
  std::string text;
  ASSERT_EQ(ReadWholeFile(path, text), 0);
  EXPECT_EQ(text, "second\r\n");
  EXPECT_NE(WriteFileAtomic(dir / "missing/Quorlen.Exc", "x"), 0);
  if (::geteuid() != 0) {  // root writes anywhere
    // In a read-only folder the write must fail and leave the old content in place.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_NE(WriteFileAtomic(path, "third"), 0);
    ASSERT_EQ(ReadWholeFile(path, text), 0);
    EXPECT_EQ(text, "second\r\n");
    ::chmod(dir.path().c_str(), 0755);
  }
  EXPECT_EQ(ReadWholeFile(dir / "nothing", text), ENOENT);
}

TEST(FileIo, FreeBytesOnlyOfPathsThatExist) {
  testing::TempDir dir;
  EXPECT_GT(FreeBytesAt(dir.path()), 0);
  // Paths that do not exist, relative or empty paths included, give -1 and not a size.
  EXPECT_EQ(FreeBytesAt(dir / "a/b"), -1);
  EXPECT_EQ(FreeBytesAt("relative-missing"), -1);
  EXPECT_EQ(FreeBytesAt(""), -1);
}

}  // namespace
}  // namespace quorlen
