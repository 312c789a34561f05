/*
 * Tests the report import in four parts: the column rules that mark a header line, the rep.lll
 * reformat, the feed's state machine, and the import dialog. A reformat needs Begin, then Step
 * until it returns true, then result(). It frames each report with its own STX and ETX lines,
 * writes through a working copy "rep.llltmp" and leaves the file as it was when it fails. The feed
 * takes bytes one at a time and offers each finished report to a fake host, which can refuse it.
 * It reads rep.lll line by line and starts an end countdown that keeps a new import from starting.
 */
#include "mainport/report_import.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/reference_tables.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

// A header line: exchange name in columns 5-21, '-' in column 27, ':' in 40.
std::string ImportHeader(std::string name, std::string time = "11:00:00") {
  // Padding to 17 characters fixes every later column: four spaces plus the name fill columns
  // 1-21, the date's '-' lands in 27, and the time fills 35-42, with ':' in 37 and 40.
  name.resize(17, ' ');
  return "    " + name + " 2024-03-10  " + time;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  // Every line, the last too, ends in CRLF, so expected file contents also end with "\r\n".
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// One-byte strings used as whole lines, the framing the reformat writes around each report.
const std::string STX(1, '\x02'), ETX(1, '\x03');

// Reformats FileName in place in one go.
ReformatResult CheckRep_lll(const std::string& FileName,
                            std::span<const std::string> ExchangeNames) {
  Rep_lllReformat reformat;
  // When Begin fails, Step is never called, and result() carries the failure and its message.
  if (reformat.Begin(FileName, ExchangeNames)) {
    while (!reformat.Step()) {
    }
  }
  return reformat.result();
}

TEST(ImportHeader, ColumnsDecide) {
  EXPECT_TRUE(IsImportHeader(ImportHeader("NORTH")));
  // The exchange field is trimmed at both ends and keeps inner spaces: "  NORTH 2" padded to 17
  // comes back as "NORTH 2".
  EXPECT_EQ(ImportHeaderExchange(ImportHeader("  NORTH 2")), "NORTH 2");
  // Cutting to 39 characters removes column 40's ':', so the line is no header.
  EXPECT_FALSE(IsImportHeader(ImportHeader("NORTH").substr(0, 39)));
  std::string dateError = ImportHeader("NORTH") + "  Date-Time Error !!";
  // Text after the time also disqualifies the line, so a line the exchange flags with an error is
  // not taken as a report.
  EXPECT_FALSE(IsImportHeader(dateError));
}

class ReformatTest : public ::testing::Test {
 protected:
  // names[0] comes from the aggregate initializer and names[1] is the one known exchange. The
  // other 63 entries stay empty.
  ReformatTest() { names[1] = "NORTH"; }
  ReformatResult Run(const std::string& content) {
    dir.WriteFile("rep.lll", content);
    return CheckRep_lll(dir / "rep.lll", names);
  }
  testing::TempDir dir;
  std::array<std::string, 65> names{"All Exchanges"};
};

TEST_F(ReformatTest, ReportsWithoutFramingGetStxAndEtxLines) {
  const ReformatResult r = Run(
      Lines({"preamble", ImportHeader("NORTH"), "  body 1", ImportHeader("NORTH"), "  body 2"}));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.ReportsFound, 2);
  // The preamble before the first header stays unframed. Each header gets an STX line before it,
  // and each report is closed by an ETX line before the next STX and at the end of the file.
  EXPECT_EQ(dir.ReadFile("rep.lll"), Lines({"preamble", STX, ImportHeader("NORTH"), "  body 1", ETX,
                                            STX, ImportHeader("NORTH"), "  body 2", ETX}));
  // After a successful rename, no working copy is left behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "rep.llltmp"));
}

TEST_F(ReformatTest, OwnStxAndEtxLinesAreReplacedByTheProgramsOwn) {
  // Shows every kind of framing the file brings itself: an STX line, an ETX ending a text line, a
  // lone ETX line, an STX followed by a space, and a last line without a line end.
  const ReformatResult r = Run(Lines({STX, ImportHeader("NORTH"), "  body", "text" + ETX, ETX,
                                      STX + " ", ImportHeader("NORTH")}) +
                               "no line end");
  ASSERT_TRUE(r.ok);
  // "text"+ETX comes out as "text ", the framing lines in the input are dropped, and the
  // unterminated last line gets a CRLF and the closing ETX.
  EXPECT_EQ(dir.ReadFile("rep.lll"), Lines({STX, ImportHeader("NORTH"), "  body", "text ", ETX, STX,
                                            ImportHeader("NORTH"), "no line end", ETX}));
}

TEST_F(ReformatTest, EveryLineEndFindsItsReports) {
  // Each report's lines end alike; the file's reports each in their own way.
  struct Case {
    const char* name;
    std::vector<const char*> ends;
  } cases[] = {
      {"CR alone", {"\r", "\r", "\r", "\r", "\r"}},
      {"LF alone", {"\n", "\n", "\n"}},
      {"mixed", {"\r\n", "\n", "\r", "\n", "\r\n", "\r", "\r", "\n"}},
  };
  for (const Case& c : cases) {
    std::string file;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.ends.size(); ++i) {
      // The seconds digit i makes each header distinct. With at most eight reports per case, the
      // time stays eight characters and the columns hold.
      const std::vector<std::string> report = {ImportHeader("NORTH", "11:00:0" + std::to_string(i)),
                                               "  body " + std::to_string(i), "  more"};
      for (const std::string& l : report) file += l + c.ends[i];
      // From the second report on, an ETX closes the report before it, so only one ETX follows
      // each report.
      if (i > 0) expected.push_back(ETX);
      expected.push_back(STX);
      expected.insert(expected.end(), report.begin(), report.end());
    }
    expected.push_back(ETX);
    const ReformatResult r = Run(file);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.ReportsFound, static_cast<int>(c.ends.size())) << c.name;
    // Whatever line ends the input uses, the output always ends its lines in CRLF.
    EXPECT_EQ(dir.ReadFile("rep.lll"), Lines(expected)) << c.name;
  }
}

// Thirty headers and no body lines: each header still counts as a report.
TEST_F(ReformatTest, UnknownExchangeNamesAreListedOnceSorted) {
  std::vector<std::string> in;
  for (int i = 0; i < 10; ++i) {
    in.push_back(ImportHeader("WEST"));
    in.push_back(ImportHeader("east"));
    in.push_back(ImportHeader("NORTH"));
  }
  const ReformatResult r = Run(Lines(in));
  EXPECT_EQ(r.ReportsFound, 30);
  // NORTH is known, so it is not listed. "east" sorts before "WEST", which plain byte order would
  // not do, so the ordering ignores case.
  EXPECT_EQ(r.unknownNames, (std::vector<std::string>{"east", "WEST"}));
}

TEST_F(ReformatTest, EmptyFileGetsItsEtxLine) {
  ASSERT_TRUE(Run("").ok);
  // Even an empty file ends with a closing ETX line.
  EXPECT_EQ(dir.ReadFile("rep.lll"), Lines({ETX}));
}

TEST_F(ReformatTest, FileThatCannotBeRenamedIsLeftAsItWasWithAMessage) {
  // A folder in the way of the working copy makes the rename fail, for root too.
  dir.WriteFile("rep.llltmp/in the way", "");
  const std::string content = Lines({ImportHeader("NORTH"), "  body"});
  const ReformatResult r = Run(content);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("nothing was changed"), std::string::npos) << r.message;
  // The failed rename leaves the original bytes exactly as they were.
  EXPECT_EQ(dir.ReadFile("rep.lll"), content);
}

TEST_F(ReformatTest, MissingFileIsReportedNotCreated) {
  // The file was never written. Begin fails, and no empty file is created in its place.
  const ReformatResult r = CheckRep_lll(dir / "rep.lll", names);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "rep.lll"));
}

// A chosen file is read where it is, never copied first: "rep.lll" is
// written from it, and the chosen file stays as it was. What is not a file
// (a FIFO would hold the window in its open) or cannot be read is refused,
// the last "rep.lll" untouched.
TEST_F(ReformatTest, AChosenFileIsReadWhereItIs) {
  const std::string chosen = Lines({ImportHeader("NORTH"), "  body"});
  dir.WriteFile("chosen.txt", chosen);
  dir.WriteFile("rep.lll", "the last import\r\n");
  Rep_lllReformat reformat;
  // The three-argument Begin reads the first path and writes the second.
  ASSERT_TRUE(reformat.Begin(dir / "chosen.txt", dir / "rep.lll", names));
  while (!reformat.Step()) {
  }
  ASSERT_TRUE(reformat.result().ok) << reformat.result().message;
  EXPECT_EQ(dir.ReadFile("rep.lll"), Lines({STX, ImportHeader("NORTH"), "  body", ETX}));
  EXPECT_EQ(dir.ReadFile("chosen.txt"), chosen);
  EXPECT_FALSE(std::filesystem::exists(dir / "rep.llltmp"));

  dir.WriteFile("rep.lll", "the last import\r\n");
  // A FIFO with no writer would block an open for reading, so Begin must refuse it before opening
  // it that way.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const char* name : {"fifo", "missing.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(reformat.Begin(dir / name, dir / "rep.lll", names));
    // The refusal message names the refused path.
    EXPECT_NE(reformat.result().message.find(dir / name), std::string::npos)
        << reformat.result().message;
    // A refused Begin leaves the target from the earlier run unchanged.
    EXPECT_EQ(dir.ReadFile("rep.lll"), "the last import\r\n");
  }
}

// --- The feed's state machine ---------------------------------------------------

struct FakeImportHost : ImportHost {
  std::vector<std::vector<std::string>> stored;
  std::vector<int> flags;
  int ended = 0;
  std::string stopped;  // what an import that stopped early said
  std::string status, dialog;
  bool refusing = false;  // the store's inbox refuses
  // Each filed report is kept as a copy of its lines, and its flag is kept alongside.
  Offered OfferImportedReport(StringList& lines, std::uint8_t flag) override {
    if (refusing) return Offered::kRefused;
    stored.emplace_back(lines.begin(), lines.end());
    flags.push_back(flag);
    // Clearing the list is how a filed report leaves the feed. A refused report keeps its lines,
    // so the feed still holds it.
    lines.clear();
    return Offered::kFiled;
  }
  void ImportFileEnded() override { ++ended; }
  void ImportStoppedEarly(const std::string& text) override { stopped = text; }
  void ShowImportCount(const std::string& s, const std::string& d) override {
    status = s;
    dialog = d;
  }
  void UpdateTerminal() override {}
  bool FromFile33Read(TThreadStringList&) override { return false; }  // no multi-link
  void SetStatusLine1(const std::string&) override {}
};

class ImportFeedTest : public ::testing::Test {
 protected:
  ImportFeedTest() : ctx(clock), import(ctx, ps, host) {
    ctx.state.WorkDir = dir.path();
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
  }
  void Chars(std::string_view s) {
    // Feeds the text one byte at a time, the way a port delivers it.
    for (char c : s) import.CommunicateFile(c);
  }
  // Members are built in declaration order: ctx needs clock, and import needs ctx, ps and host, so
  // this order has to stay.
  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  MainPortState ps;
  FakeImportHost host;
  ReportImport import;
};

TEST_F(ImportFeedTest, ReportIsHandedOverWithItsStxItemAndShortOnesAreNot) {
  // An STX line, a header and one body line make three lines, fewer than four, so the report is
  // dropped and the import list is emptied.
  Chars("\x02\r\n" + ImportHeader("NORTH") + "\r\nA\r\n\x03\r\n");
  EXPECT_TRUE(host.stored.empty()) << "STX item, header and one line are not four lines";
  EXPECT_EQ(ctx.lists.ImportLines->Count(), 0);
  Chars("\x02\r\n" + ImportHeader("NORTH") + "\r\nA\r\nB\r\nC\r\n\x03\r\n");
  ASSERT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(host.stored[0], (std::vector<std::string>{STX, ImportHeader("NORTH"), "A", "B", "C"}));
  // This report is filed with flag 0.
  EXPECT_EQ(host.flags[0], 0);
}

TEST_F(ImportFeedTest, AReportTheInboxRefusesWaitsUntilItIsTaken) {
  Chars("\x02\r\n" + ImportHeader("NORTH") + "\r\nA\r\nB\r\nC\r\n");
  host.refusing = true;
  // The ETX arrives while the inbox refuses, so all five lines stay in the import list.
  Chars("\x03");
  EXPECT_TRUE(import.HoldsReport());
  EXPECT_EQ(ctx.lists.ImportLines->Count(), 5);
  host.refusing = false;
  // HoldsReport is the only call made after the refusal ends, so it is what offers the held report
  // again and gets it filed.
  EXPECT_FALSE(import.HoldsReport());
  ASSERT_EQ(host.stored.size(), 1u);
  EXPECT_EQ(host.stored[0], (std::vector<std::string>{STX, ImportHeader("NORTH"), "A", "B", "C"}));
  EXPECT_EQ(ctx.lists.ImportLines->Count(), 0);
}

TEST_F(ImportFeedTest, ReadingToTheEndStartsTheEndCountdownAndClosesTheDialog) {
  // A CRLF line and an LF-only line: both are returned without their line ends.
  dir.WriteFile("rep.lll", "one\r\ntwo\n");
  ASSERT_TRUE(import.Proceed());
  EXPECT_TRUE(ctx.mainPort.ImportRunning);
  std::string line;
  ASSERT_TRUE(import.ReadImportLine(line));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(import.ReadImportLine(line));
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(import.ReadImportLine(line));
  // Reading past the end sets the countdown and tells the host once.
  EXPECT_EQ(ctx.mainPort.ImportEndCountdown, 100);
  EXPECT_EQ(host.ended, 1);
  import.ImportReportCounted();
  // The count is right-aligned in ten characters for the status line, and in nine after "=" for
  // the dialog.
  EXPECT_EQ(host.status, "         1");
  EXPECT_EQ(host.dialog, "Nbr Reports Done  =        1");
}

// The import file cut while the feed reads it, or never there: the import
// ends and says so, in the error log too. Removed while it is read, the file
// is still read to its end.
TEST_F(ImportFeedTest, AnImportThatStopsEarlySaysSo) {
  std::string file;
  // 3000 lines of 100 bytes each, CRLF included.
  for (int i = 0; i < 3000; ++i) file += std::string(98, 'a' + i % 26) + "\r\n";  // 300,000 bytes
  struct Case {
    const char* name;
    bool there;
    std::function<void()> midway;
    int lines;         // read after the first
    std::string said;  // empty: the import ended with its file
  } cases[] = {
      {"cut", true, [&] { std::filesystem::resize_file(dir / "rep.lll", 100000); }, 999,
       "ended at byte 100000 of its 300000: it was cut while it was read"},
      {"removed", true, [&] { std::filesystem::remove(dir / "rep.lll"); }, 2999, ""},
      {"never there", false, [] {}, 0, "could not be opened (No such file or directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh host, an empty error log and a zero countdown.
    host = FakeImportHost{};
    ctx.state.errorLog = ErrorLog{};
    ctx.mainPort.ImportEndCountdown = 0;
    if (c.there) dir.WriteFile("rep.lll", file);
    std::string line;
    // Start succeeds even when the file is missing, and the first read then fails.
    ASSERT_TRUE(import.Start());
    ASSERT_EQ(import.ReadImportLine(line), c.there);
    c.midway();
    int lines = 0;
    while (c.there && import.ReadImportLine(line)) ++lines;
    EXPECT_EQ(lines, c.lines);
    // The countdown is set in every case, including an import that stopped early.
    EXPECT_EQ(ctx.mainPort.ImportEndCountdown, kImportEndTicks);
    if (c.said.empty()) {
      EXPECT_EQ(host.ended, 1);
      EXPECT_EQ(host.stopped, "");
      EXPECT_TRUE(ctx.state.errorLog.Empty());
      continue;
    }
    // An import that stopped early does not report a normal end. Its text also goes to the error
    // log once.
    EXPECT_EQ(host.ended, 0);
    const std::string text =
        "The import stopped after 0 reports: " + (dir / "rep.lll") + " " + c.said + ".";
    EXPECT_EQ(host.stopped, text);
    ASSERT_EQ(ctx.state.errorLog.Pending().size(), 1u);
    EXPECT_EQ(ctx.state.errorLog.Pending().front(), text);
  }
}

TEST_F(ImportFeedTest, NoImportStartsWhileTheLastIsEnding) {
  EXPECT_EQ(import.BusyText(), "");
  dir.WriteFile("rep.lll", "one\r\n");
  ASSERT_TRUE(import.Proceed());
  std::string line;
  while (import.ReadImportLine(line)) {
  }
  // The message is returned while the countdown is nonzero, and it ends in "\n\r".
  EXPECT_EQ(import.BusyText(),
            "Import procedure is still busy, please wait  10 seconds and try again\n\r");
  ctx.mainPort.ImportEndCountdown = 0;
  EXPECT_EQ(import.BusyText(), "");
}

TEST_F(ImportFeedTest, CancelledImportDoesNotProceed) {
  dir.WriteFile("rep.lll", "x\r\n");
  import.Cancel();
  EXPECT_FALSE(import.Proceed());
  EXPECT_FALSE(ctx.mainPort.ImportRunning);
}

// --- The dialog ------------------------------------------------------------------

TEST_F(ImportFeedTest, AddingANameAfterClearingLeavesOnlyThatEntryInTheExchangeFile) {
  dir.WriteFile("Quorlen.Exc", "");
  SetSystemDefaults(ctx.state, ctx.tables);
  ctx.tables.ExchangeNames[1] = "NORTH";
  dir.WriteFile("import.txt",
                Lines({ImportHeader("WEST"), "  body", ImportHeader("EAST"), "  body"}));
  ImportDialogModel dlg(ctx, ps, import);
  dlg.FormCreate();
  // The reformat-rep.lll control is disabled when the form is created.
  EXPECT_FALSE(dlg.RepLllEnabled);
  // Picking the file reformats it into rep.lll and counts 2 reports. Both names are unknown, so
  // both are listed, sorted.
  dlg.Button1Click(dir / "import.txt");
  EXPECT_TRUE(dlg.error.empty()) << dlg.error;
  EXPECT_EQ(dlg.NbrRepsFound, "Nbr Reports Found =        2");
  EXPECT_EQ(dlg.ListBox1, (std::vector<std::string>{"EAST", "WEST"}));
  EXPECT_TRUE(dlg.Label1Visible);
  EXPECT_TRUE(dlg.ProceedEnabled);

  dlg.Button4Click();
  // Index 1 in the sorted list is "WEST".
  dlg.ListBox1Click(1);
  EXPECT_EQ(dlg.NameToBeAdded, "WEST");
  EXPECT_EQ(dlg.ComboBoxItems.size(), 32u);
  // "05" chooses slot 5 of the exchange table, as the check on ExchangeNames[5] confirms.
  dlg.ComboBox1Change("05");
  EXPECT_TRUE(dlg.Button2Enabled);
  // After Button4Click, NORTH is gone from both the table and Quorlen.Exc, so only the newly added
  // WEST is written out.
  dlg.Button2Click(1);
  EXPECT_EQ(dlg.ListBox1, std::vector<std::string>{"EAST"});
  EXPECT_EQ(ctx.tables.ExchangeNames[5], "WEST");
  const std::string exc = dir.ReadFile("Quorlen.Exc");
  EXPECT_NE(exc.find("WEST"), std::string::npos);
  EXPECT_EQ(exc.find("NORTH"), std::string::npos);
  EXPECT_EQ(ctx.tables.ExchangeNames[1], "");
}

// A large file is reformatted in slices of 1001 headers, so the dialog can
// show the count between them; Cancel half-way leaves the file as it was.
TEST_F(ImportFeedTest, ReformattingRunsInSlicesAndCanBeCancelled) {
  std::vector<std::string> lines;
  for (int i = 0; i < 2500; ++i) {
    lines.push_back(ImportHeader("NORTH"));
    lines.push_back("  body " + std::to_string(i));
  }
  const std::string content = Lines(lines);
  dir.WriteFile("rep.lll", content);
  ctx.tables.ExchangeNames[1] = "NORTH";
  ImportDialogModel dlg(ctx, ps, import);
  ASSERT_TRUE(dlg.Rep_lllStart());
  std::vector<std::string> shown;
  while (!dlg.ReformatStep()) shown.push_back(dlg.NbrRepsFound);
  EXPECT_EQ(shown, (std::vector<std::string>{"Nbr Reports Found =     1001",
                                             "Nbr Reports Found =     2002"}));
  EXPECT_EQ(dlg.NbrRepsFound, "Nbr Reports Found =     2500");
  EXPECT_TRUE(dlg.ProceedEnabled);
  EXPECT_FALSE(dlg.Reformatting());
  const std::string reformatted = dir.ReadFile("rep.lll");
  // One STX byte for each of the 2500 reports.
  EXPECT_EQ(std::count(reformatted.begin(), reformatted.end(), '\x02'), 2500);

  dir.WriteFile("rep.lll", content);
  ASSERT_TRUE(dlg.Rep_lllStart());
  // One slice covers 1001 of the 2500 headers, so the reformat is not done yet.
  EXPECT_FALSE(dlg.ReformatStep());
  dlg.BitBtn1Click();
  EXPECT_FALSE(dlg.Reformatting());
  // Cancelling mid-way keeps the original content and removes the working copy.
  EXPECT_EQ(dir.ReadFile("rep.lll"), content);
  EXPECT_FALSE(std::filesystem::exists(dir / "rep.llltmp"));
}

}  // namespace
}  // namespace quorlen
