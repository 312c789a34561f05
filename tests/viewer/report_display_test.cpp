#include "viewer/report_display.h"

#include <gtest/gtest.h>

#include <array>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/line_code.h"
#include "core/program_context.h"
#include "platform/file_io.h"
#include "store_fixture.h"

namespace quorlen {
namespace {

using testing::FixtureReport;
using testing::FixtureStore;

class ReportDisplayTest : public ::testing::Test {
 protected:
  ReportDisplayTest() : ctx(clock), store(ctx) {}

  ReportDisplay Show(const TDayIndexRecord& rec, std::int32_t number = 7,
                     const SearchCriteria* search = nullptr) {
    return BuildReportDisplay(ctx.settings, ctx.state, ctx.tables, rec, number, search, done1567);
  }

  // The search passes a report exactly when the view would not show it.
  void ExpectSearchPassesWhatIsNotShown(const TDayIndexRecord& rec, const SearchCriteria& search,
                                        DataFileReader& reader, BodySearchScratch& scratch) {
    SCOPED_TRACE(rec.Date + " " + search.String1 + " / " + search.String2);
    const bool shown = Show(rec, 7, &search).shown;
    EXPECT_EQ(
        BodyLacksSearch(ctx.state.WorkDir, ctx.tables.ExchangeNames, rec, search, reader, scratch),
        !shown);
  }

  // A coded report of date whose last line is cut cut bytes after a run
  // code: damage, so the search's read of bodies never passes it, though no
  // search text can be in that line; the rest of the report is then read as
  // pieces that run past its ETX piece, so it is a damaged record: a search
  // goes on past it, and shown alone it shows its error.
  void ExpectALineCutInsideARunCodeIsNeverPassed(const std::string& date, int cut) {
    SCOPED_TRACE(date);
    FixtureReport r;
    r.form = BodyForm::kCoded;
    r.date = date;
    r.lines = {"HEADER LINE OF THE REPORT", "AB  ----"};
    const TDayIndexRecord rec = store.Add(r);
    std::string data;
    ASSERT_EQ(ReadWholeFile(store.DataPath(rec), data), 0);
    const std::size_t run = data.find(static_cast<char>(kCharRunCode));
    ASSERT_NE(run, std::string::npos);
    data[run - 4] = static_cast<char>(data[run - 4] - cut);  // the stored line now ends there
    ASSERT_EQ(WriteFileAtomic(store.DataPath(rec), data), 0);
    DataFileReader reader;
    BodySearchScratch scratch;
    const SearchCriteria absent{"NOWHERE", "", 0};
    EXPECT_FALSE(
        BodyLacksSearch(ctx.state.WorkDir, ctx.tables.ExchangeNames, rec, absent, reader, scratch));
    const ReportDisplay searching = Show(rec, 7, &absent);
    EXPECT_TRUE(searching.stillSearching);
    EXPECT_FALSE(searching.shown);
    const ReportDisplay alone = Show(rec);
    ASSERT_FALSE(alone.errorLine.empty());
    EXPECT_EQ(alone.lines, std::vector<std::string>{alone.errorLine});
  }

  FakeClock clock;
  ProgramContext ctx;
  FixtureStore store;
  bool done1567 = false;
};

struct FormCase {
  BodyForm form;
  bool nortel;
  std::string firstLine;
};

TEST_F(ReportDisplayTest, EveryBodyFormShowsItsLinesWithTheHeaderSuffix) {
  const std::vector<FormCase> cases = {
      {BodyForm::kCoded, false, "    STR24 Report Group:05 RRN:00100    42"},
      {BodyForm::kPlain, false, "    STR24 Report Group:05 RRN:00100    42"},
      {BodyForm::kDeflated, false, "    STR24 Report Group:05 RRN:00100    42"},
      {BodyForm::kCoded, true, "    STR24    42"},
      {BodyForm::kPlain, true, "    STR24    42"},
      {BodyForm::kDeflated, true, "    STR24    42"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.form) * 10 + c.nortel);
    ctx.settings.preferences.Nortel = c.nortel;
    FixtureReport r;
    r.form = c.form;
    r.flags = IndexFlags::kSubstituted;
    r.lines = {"    STR24 ", "***   1107", "", "    ALARM REPORT ========"};
    const ReportDisplay d = Show(store.Add(r), 42);
    ASSERT_TRUE(d.shown);
    EXPECT_TRUE(d.errorLine.empty());
    EXPECT_EQ(d.lines, (std::vector<std::string>{c.firstLine, "***   1107", "",
                                                 "    ALARM REPORT ========"}));
  }
}

// A record whose "text substituted" bit is flipped, either way: the view
// shows the report as stored, and a search finds its text and nothing else,
// as the marks of its header line (the date's dashes, the time's colon) say
// how it was stored.
TEST_F(ReportDisplayTest, AFlippedSubstitutionBitIsJudgedByTheHeaderLine) {
  const std::vector<std::string> lines = {"    NORTH             2024-01-10  12:00:00",
                                          "  *    SEQ=1001+  00100 TEST", "    door open"};
  for (const std::uint8_t flags : {std::uint8_t{0}, IndexFlags::kSubstituted}) {
    for (const BodyForm form : {BodyForm::kCoded, BodyForm::kPlain}) {
      SCOPED_TRACE(static_cast<int>(form) * 10 + flags);
      FixtureReport r;
      r.form = form;
      r.flags = flags;
      r.lines = lines;
      TDayIndexRecord rec = store.Add(r);
      const std::vector<std::string> shown = Show(rec, 42).lines;
      ASSERT_EQ(shown.size(), 3u);
      rec.Flags ^= IndexFlags::kSubstituted;
      EXPECT_EQ(Show(rec, 42).lines, shown);
      EXPECT_EQ(shown[2], "    door open");
      DataFileReader reader;
      BodySearchScratch scratch;
      // Search texts come folded to capitals, as the view compares.
      for (const char* text : {"DOOR OPEN", "HATCH"}) {
        const SearchCriteria search{text, "", 0};
        ExpectSearchPassesWhatIsNotShown(rec, search, reader, scratch);
        EXPECT_EQ(BodyLacksSearch(ctx.state.WorkDir, ctx.tables.ExchangeNames, rec, search, reader,
                                  scratch),
                  std::string(text) == "HATCH")
            << text;
      }
    }
  }
}

TEST_F(ReportDisplayTest, OneLineReportGetsTheSuffixOnlyInTheBlockForms) {
  FixtureReport r;
  r.lines = {"ONLY LINE"};
  r.form = BodyForm::kDeflated;
  EXPECT_EQ(Show(store.Add(r), 3).lines, std::vector<std::string>{"ONLY LINE"});
  r.form = BodyForm::kCoded;
  EXPECT_EQ(Show(store.Add(r), 3).lines,
            std::vector<std::string>{"ONLY LINE Report Group:05 RRN:00100     3"});
}

TEST_F(ReportDisplayTest, LinesKeepTheirWholeTextAndLoseTheUnderlineSequence) {
  FixtureReport r;
  r.form = BodyForm::kPlain;
  const std::string wide(200, 'W');
  r.lines = {"HEAD", wide, "\x1B[4wUNDERLINED"};
  const ReportDisplay d = Show(store.Add(r));
  ASSERT_EQ(d.lines.size(), 3u);
  EXPECT_EQ(d.lines[1], wide);
  EXPECT_EQ(d.lines[2], "    UNDERLINED");
}

TEST_F(ReportDisplayTest, MissingDataFileShowsNothingAndSaysNothing) {
  FixtureReport r;
  TDayIndexRecord rec = store.Add(r);
  rec.Group = 6;  // no data file of group 6
  const ReportDisplay d = Show(rec);
  EXPECT_TRUE(d.dataFileMissing);
  EXPECT_FALSE(d.shown);
  EXPECT_TRUE(d.errorLine.empty());
}

TEST_F(ReportDisplayTest, UnreadableBodiesSayWhatIsWrong) {
  FixtureReport r;
  r.lines = {"HEAD", "ONE", "TWO", "THREE", std::string(70, 'X'), std::string(70, 'Y')};
  struct Case {
    BodyForm form;
    std::string date;
    std::string errorLine;
  };
  for (const Case& c : std::vector<Case>{
           {BodyForm::kCoded, "20240111",
            " Error, no report found at record          1 of File 20240111.05"},
           {BodyForm::kPlain, "20240112",
            " Error, no report found at record+          1 of File 20240112.05"},
       }) {
    SCOPED_TRACE(c.date);
    r.form = c.form;
    r.date = c.date;
    TDayIndexRecord rec = store.Add(r);
    // The file ends inside the report: the lines of its first block show.
    std::filesystem::resize_file(store.DataPath(rec), 64);
    const ReportDisplay d = Show(rec);
    ASSERT_TRUE(d.shown);
    EXPECT_EQ(d.errorLine, c.errorLine);
    EXPECT_EQ(d.lines.size(), 4u);
  }

  // A record that points past the end of its file: the view shows the error.
  r.form = BodyForm::kCoded;
  r.date = "20240110";
  TDayIndexRecord rec = store.Add(r);
  rec.DataPos = 99;
  ReportDisplay d = Show(rec);
  EXPECT_EQ(d.errorLine, " Error, no report found at record-         99 of File 20240110.05");
  EXPECT_EQ(d.lines, std::vector<std::string>{d.errorLine});

  // A compressed body that does not inflate.
  r.form = BodyForm::kDeflated;
  r.date = "20240113";
  rec = store.Add(r);
  {
    std::fstream f(store.DataPath(rec), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    f.write("\xFF\xFF\xFF\xFF", 4);
  }
  d = Show(rec);
  ASSERT_TRUE(d.shown);
  EXPECT_TRUE(d.errorLine.starts_with(" Error, ")) << d.errorLine;
  EXPECT_EQ(d.lines, std::vector<std::string>{d.errorLine});
}

// A report filed cut short shows the same lines as a whole one; the message
// line says that its end is missing, after what could not be read of it.
TEST_F(ReportDisplayTest, AReportFiledCutShortSaysSoBesideItsLines) {
  FixtureReport r;
  r.lines = {"HEAD", "ONE", "TWO", "THREE", std::string(70, 'X'), std::string(70, 'Y')};
  const ReportDisplay whole = Show(store.Add(r));
  EXPECT_EQ(ReportMessageLine(whole), "");
  r.flags = IndexFlags::kUnfinished;
  const TDayIndexRecord cut = store.Add(r);
  const ReportDisplay d = Show(cut);
  EXPECT_EQ(d.lines, whole.lines);
  EXPECT_EQ(ReportMessageLine(d), kCutShortNote);
  // Damaged as well: both are said.
  r.date = "20240111";
  const TDayIndexRecord damaged = store.Add(r);
  std::filesystem::resize_file(store.DataPath(damaged), 64);
  EXPECT_EQ(ReportMessageLine(Show(damaged)),
            " Error, no report found at record          1 of File 20240111.05 - " +
                std::string(kCutShortNote));
  // Passed over by a search: nothing is shown, so nothing is said.
  const SearchCriteria absent{"ABSENT", "", 0};
  EXPECT_EQ(ReportMessageLine(Show(cut, 7, &absent)), "");
}

TEST_F(ReportDisplayTest, ColoursFollowTheStarsAndTheColourSwitch) {
  PreferencesSettings p;
  EXPECT_EQ(ViewColoursFor(p, 0), (ViewColours{0, 15}));
  EXPECT_EQ(ViewColoursFor(p, 1), (ViewColours{0, 7}));
  EXPECT_EQ(ViewColoursFor(p, 2), (ViewColours{15, 12}));
  EXPECT_EQ(ViewColoursFor(p, 3), (ViewColours{15, 9}));
  EXPECT_EQ(ViewColoursFor(p, 4), std::nullopt);
  p.Color = false;
  EXPECT_EQ(ViewColoursFor(p, 3), (ViewColours{0, 15}));
}

// --- search ---

struct SearchCase {
  const char* name;
  SearchCriteria search;
  bool shown;
};

TEST_F(ReportDisplayTest, SearchShowsOnlyReportsThatSatisfyAndOrOr) {
  FixtureReport r;
  r.form = BodyForm::kDeflated;
  r.lines = {"HEAD", "first abc line", "second line", "holds xyz"};
  const TDayIndexRecord rec = store.Add(r);
  const std::vector<SearchCase> cases = {
      {"first text alone", {"ABC", "", 0}, true},
      {"both, And", {"ABC", "XYZ", 0}, true},
      {"second missing, And", {"ABC", "QQQ", 0}, false},
      {"only second found, Or", {"QQQ", "XYZ", 1}, true},
      {"only second found, And", {"QQQ", "XYZ", 0}, false},
      {"neither, Or", {"QQQ", "RRR", 1}, false},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportDisplay d = Show(rec, 7, &c.search);
    EXPECT_EQ(d.shown, c.shown);
    EXPECT_EQ(d.stillSearching, !c.shown);
    if (!c.shown) {
      EXPECT_EQ(d.searchProgress, "2024-01-10 12:00:00");
    }
  }
}

// A running search passes a report the view would not show without building
// the view, and looks at the stored pieces of the block forms before it
// decodes them: whatever it passes, the view would not have shown, in every
// form, substituted or not, and a damaged body is never passed.
TEST_F(ReportDisplayTest, ASearchPassesExactlyTheReportsTheViewWouldNotShow) {
  FixtureReport r;
  r.lines = {"    NORTH             2024-01-10  12:00:00", "  ***  ALARM lower case text",
             "    ------ rules ====== and    wide   blanks", "    TG1001   42  %  OCCUPANCY",
             std::string(300, 'Q') + "WX"};
  const std::vector<SearchCriteria> searches = {{"LOWER CASE", "", 0},
                                                {"ALARM", "", 0},
                                                {"OCCUPANCY", "TG1001", 0},
                                                {"OCCUPANCY", "NOWHERE", 0},
                                                {"NOWHERE", "TG1001", 1},
                                                {"NOWHERE", "ELSEWHERE", 1},
                                                {"RULES ====== AND", "", 0},
                                                {"------", "", 0},
                                                {"%", "", 0},
                                                {"lower", "", 0},
                                                {"QWX", "", 0},
                                                {"QQWX", "", 0},
                                                {"   WIDE   BLANKS", "", 0},
                                                {"TEXT  ", "", 0},
                                                {"CASE TEXT\nTG", "", 1}};
  int date = 10;
  for (const BodyForm form : {BodyForm::kCoded, BodyForm::kPlain, BodyForm::kDeflated}) {
    for (const std::uint8_t flags : {std::uint8_t{0}, std::uint8_t{kSubstitutionFlag}}) {
      r.form = form;
      r.flags = flags;
      r.date = "202401" + std::to_string(date++);
      const TDayIndexRecord rec = store.Add(r);
      DataFileReader reader;
      BodySearchScratch scratch;
      for (const SearchCriteria& search : searches) {
        ExpectSearchPassesWhatIsNotShown(rec, search, reader, scratch);
      }
    }
  }
  ExpectALineCutInsideARunCodeIsNeverPassed("20240120", 1);
}

// The search's look at the stored pieces finds its pair of characters at
// every place of a line, short or long, at the start, the end and across
// every sixteen-byte step; one scratch serves every report and search in
// turn, whatever the form and the substitution of the report before.
TEST_F(ReportDisplayTest, ASearchFindsItsPairAtEveryPlaceOfALine) {
  BodySearchScratch scratch;
  int day = 0;
  for (const std::size_t length : {std::size_t{2}, std::size_t{16}, std::size_t{17},
                                   std::size_t{33}, std::size_t{70}, std::size_t{200}}) {
    for (std::size_t at = 0; at + 2 <= length; ++at) {
      // "JQ" (rare letters, so the pair is theirs) at place at of digits
      // (no runs, so the stored piece is as long as the line).
      std::string line(length, '0');
      for (std::size_t i = 0; i < length; ++i) line[i] = static_cast<char>('0' + i % 10);
      line[at] = 'J';
      line[at + 1] = at % 2 == 0 ? 'Q' : 'q';
      FixtureReport r;
      r.lines = {"HEADER", line, "TAIL"};
      r.form = std::array{BodyForm::kCoded, BodyForm::kPlain, BodyForm::kDeflated}[at % 3];
      r.flags = at % 4 < 2 ? 0 : std::uint8_t{kSubstitutionFlag};
      r.date = "2024" + std::string(day / 28 % 12 < 9 ? "0" : "") +
               std::to_string(day / 28 % 12 + 1) + (day % 28 < 9 ? "0" : "") +
               std::to_string(day % 28 + 1);
      ++day;
      const TDayIndexRecord rec = store.Add(r);
      DataFileReader reader;
      SCOPED_TRACE("length " + std::to_string(length) + " at " + std::to_string(at));
      for (const SearchCriteria& search :
           {SearchCriteria{"JQ", "", 0}, SearchCriteria{"J", "", 0}, SearchCriteria{"JQ0", "", 0},
            SearchCriteria{"QJ", "", 0}, SearchCriteria{"NOWHERE", "JQ", 1},
            SearchCriteria{"JQ", "NOWHERE", 0}}) {
        ExpectSearchPassesWhatIsNotShown(rec, search, reader, scratch);
      }
    }
  }
}

// A coded line cut short one or two bytes after a run code is damage,
// though the line holds no pair of the search text and is not decoded.
TEST_F(ReportDisplayTest, ASearchNeverPassesALineCutInsideARunCode) {
  ExpectALineCutInsideARunCodeIsNeverPassed("20240121", 1);
  ExpectALineCutInsideARunCodeIsNeverPassed("20240122", 2);
}

TEST_F(ReportDisplayTest, MatchingLinesAreMarkedAndTheMarkerFollowsTheFirst) {
  const SearchCriteria abc{"ABC", "", 0};
  FixtureReport r;
  r.lines = {"HEAD", "L1", "x abc 1", "L3", "L4", "y ABC 2", "L6", "L7", "L8"};
  r.form = BodyForm::kDeflated;
  EXPECT_EQ(Show(store.Add(r), 7, &abc).lines,
            (std::vector<std::string>{"HEAD Report Group:05 RRN:00100     7", "L1", "->abc 1",
                                      "->>>", "L3", "L4", "->ABC 2", "L6", "L7", "L8"}));
  // Stored in blocks the marker stands two lines further down.
  r.form = BodyForm::kCoded;
  EXPECT_EQ(Show(store.Add(r), 7, &abc).lines,
            (std::vector<std::string>{"HEAD Report Group:05 RRN:00100     7", "L1", "->abc 1", "L3",
                                      "L4", "->>>", "->ABC 2", "L6", "L7", "L8"}));
}

TEST_F(ReportDisplayTest, AMatchInTheLastLinesPutsTheMarkerAtTheEnd) {
  const SearchCriteria abc{"ABC", "", 0};
  FixtureReport r;
  r.form = BodyForm::kCoded;
  r.lines = {"HEAD", "L1", "L2", "last abc"};
  const ReportDisplay d = Show(store.Add(r), 7, &abc);
  ASSERT_TRUE(d.shown);
  EXPECT_EQ(d.lines, (std::vector<std::string>{"HEAD Report Group:05 RRN:00100     7", "L1", "L2",
                                               "->st abc", "->>>"}));
}

TEST_F(ReportDisplayTest, ThroughputOfRrn8362IsComputedIn64Bits) {
  std::vector<std::string> lines(24, "    LINE");
  // Ten-digit attempts times a two-digit factor overflows 32 bits.
  std::string attempts = "       CALL ATTEMPTS  9999999900";
  attempts.resize(70, ' ');
  attempts += "99";
  lines[17] = attempts;
  for (BodyForm form : {BodyForm::kCoded, BodyForm::kDeflated}) {
    SCOPED_TRACE(static_cast<int>(form));
    FixtureReport r;
    r.rrn = 8362;
    r.group = 9;
    r.form = form;
    r.lines = lines;
    const ReportDisplay d = Show(store.Add(r));
    ASSERT_EQ(d.lines.size(), 24u);
    EXPECT_EQ(d.lines[17], attempts);
    EXPECT_EQ(d.lines[18], "-->    Call Throughput  =9899999901");
  }
}

TEST_F(ReportDisplayTest, TenThousandLineReportIsShownWhole) {
  FixtureReport r;
  r.form = BodyForm::kCoded;
  r.lines.assign(10000, "    0123456789 ABCDEFGHIJ");
  const ReportDisplay d = Show(store.Add(r));
  ASSERT_TRUE(d.shown);
  EXPECT_EQ(d.lines.size(), 10000u);
  EXPECT_TRUE(d.errorLine.empty());
}

}  // namespace
}  // namespace quorlen
