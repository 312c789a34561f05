/*
 * Follows subscriber-line reports from StoreWriter::PutReportInFile into SubscriberLineRequests.
 * Call overflow reports (RRN 7703) and release reports (RRN 1692) are copied into CallOverFlowDir.
 * They can also add a request line to SendMsgQueue for the program that Cmd7703List names for the
 * exchange. The fixture loads an RRN list and Cmd7703List.txt from a temporary work directory on a
 * fake clock. The helpers build reports line by line, read the copies back and search the error
 * log. The tests cover copy names, when a request is or is not made, hostile values and exchange
 * names, and limits on letters, length and disk space.
 */
#include "links/subscriber_lines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/day_index.h"
#include "core/rrn_table.h"
#include "core/store_writer.h"
#include "links/links_subsystem.h"
#include "platform/file_io.h"
#include "program/schedule.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr char kStamp[] = "2024030510111112";  // 2024-03-05 10:11:12, the minute twice

// A report of `rrn` from exchange `name`, 23 lines with `extra` among them.
Lines Report(const std::string& name, const std::string& rrn, const Lines& extra) {
  // The name is padded to 18 columns ahead of the date, the RRN is on the second line, and FILLER
  // lines make up the rest.
  Lines l = {"    " + name + std::string(18 - name.size(), ' ') + "2024-03-05  10:11:12",
             "  * SEQ=0001+  " + rrn + " SUBSCRIBER LINE"};
  for (const std::string& e : extra) l.push_back(e);
  while (l.size() < 23) l.push_back("    FILLER " + std::to_string(l.size()));
  return l;
}

Lines Overflow(const std::string& name, const Lines& ens) {
  Lines extra;
  // Each equipment number follows the overflow mark and eight blanks, one line per number.
  for (const std::string& en : ens)
    extra.push_back(std::string(kCallOverFlowMark) + "        " + en);
  return Report(name, "7703", extra);
}

// CLF and CLB flags at column 32, NA at 32..37, NBR at 50..59.
Lines Release(const std::string& name, const std::string& clf, const std::string& clb,
              const std::string& na, const std::string& nbr) {
  std::string en = std::string(kEnPhysMark) + std::string(13, ' ') + na;
  // Padding or cutting to 49 characters puts NBR right after the NA field, so a short NA such as
  // "12-34" gains a blank and requests read "NA=12-34 ".
  en.resize(49, ' ');
  en += nbr;
  return Report(name, "1692",
                {std::string(kClfFlagMark) + std::string(13, ' ') + clf,
                 std::string(kClbFlagMark) + std::string(13, ' ') + clb, en});
}

class SubscriberLinesTest : public ::testing::Test {
 protected:
  SubscriberLinesTest() : ctx(clock), links(ctx, ctx.registry), writer(ctx) {
    InstallSchedule(ctx.registry);
    ctx.state.WorkDir = dir.path();
    CreateStartupLists(ctx);
    InitScrollBuffer(ctx);
    // Entries for RRNs 00000, 07703 and 01692, read into the tables right after.
    dir.WriteFile(kRrnFileName, " 00000 00 00 N\r\n 07703 09 00 N\r\n 01692 09 00 N\r\n");
    ReadRrnLstFromFile(ctx.state, ctx.tables);
    // All names are cleared so EXA (1) and EXB (2) are the only known exchanges; a report from any
    // other name is copied as UnKnownExchange.
    ctx.tables.ExchangeNames.fill("");
    ctx.tables.ExchangeNames[1] = "EXA";
    ctx.tables.ExchangeNames[2] = "EXB";  // no line in the list
    folder = dir.path() + "flw/level2";
    ctx.settings.multiPort.CallOverFlowDir = folder;
    ctx.settings.multiPort.ReleaseSLIFConn = true;
    // EXB's entry has an empty second field, which is skipped, so its only other field becomes
    // field 2 and the entry names no window title.
    dir.WriteFile("Cmd7703List.txt", "EXA|F2|F3|CmdWin|F5|F6\r\nEXB||TitleAsField2\r\n");
    // Loading its own files reads Cmd7703List.txt from the work directory, so the file is written
    // before this call.
    links.Startup(StartupPhase::LoadOwnFiles);
  }
  ~SubscriberLinesTest() override { ReleaseScrollBuffer(ctx); }

  void Put(const Lines& lines, ReportOrigin origin = ReportOrigin::MainPort(false)) {
    TThreadStringList list;
    list.Clear();
    // The report opens with an STX line; the copies hold only the lines after it.
    list.Add("\x02");
    for (const std::string& l : lines) list.Add(l);
    writer.PutReportInFile(list, 0, origin);
  }
  Lines Queue() const {
    return Lines(ctx.lists.SendMsgQueue->begin(), ctx.lists.SendMsgQueue->end());
  }
  std::string Copy(const std::string& name) const {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Request(const std::string& file, const std::string& command) const {
    // Expected request: window title, two fixed fields, exchange, copy path, the four passed
    // fields, then the exchange command.
    return "CmdWin|00002|4323|EXA|" + folder + "/" + file + "|F2|F3|F5|F6|" + command;
  }
  bool Logged(const std::string& part) const {
    // Only entries still pending are searched.
    for (const std::string& l : ctx.state.errorLog.Pending()) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }

  testing::TempDir dir;
  FakeClock clock{{2024, 3, 5, 10, 11, 12, 0}};
  ProgramContext ctx;
  LinksSubsystem links;
  StoreWriter writer;
  std::string folder;
};

TEST_F(SubscriberLinesTest, OverflowIsCopiedAndAsksToDisplayTheLastEquipmentNumber) {
  const Lines report = Overflow("EXA", {"9-9-9-9", "1-2-3-4"});
  Put(report);
  // A copy is named exchange, underscore, clock stamp and .flw; it holds the report lines joined
  // by CRLF, and the request displays the last equipment number, 1-2-3-4.
  const std::string first = std::string("EXA_") + kStamp + ".flw";
  std::string text;
  for (const std::string& l : report) text += l + "\r\n";
  EXPECT_EQ(Copy(first), text);
  EXPECT_EQ(Queue(), (Lines{Request(first, "DISPLAY-CONN:EN=1-2-3-4;")}));

  // The same second: a new file with a letter, the first one untouched.
  Put(Overflow("EXA", {"5-6"}));
  // A second copy in the same second gets the letter A, the next B.
  const std::string second = std::string("EXA_") + kStamp + "A.flw";
  EXPECT_EQ(Copy(first), text);
  EXPECT_EQ(Queue().back(), Request(second, "DISPLAY-CONN:EN=5-6;"));

  // Kept without a request: no equipment number, an unknown exchange, an
  // exchange the list has no program for.
  ctx.lists.SendMsgQueue->clear();
  Put(Overflow("EXA", {}));
  Put(Overflow("NOWHERE", {"1-2"}));
  Put(Overflow("EXB", {"1-2"}));
  EXPECT_TRUE(Queue().empty());
  EXPECT_TRUE(Logged("no program named for exchange EXB"));
  // The report without an equipment number still left copy B. The unmatched name NOWHERE was filed
  // as UnKnownExchange, and EXB was copied but only logged.
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"EXA_2024030510111112.flw", "EXA_2024030510111112A.flw",
                                      "EXA_2024030510111112B.flw", "EXB_2024030510111112.flw",
                                      "UnKnownExchange_2024030510111112.flw"}));
}

TEST_F(SubscriberLinesTest, ReleaseWithAFlagSetDisablesThenInitialisesTheLine) {
  // CLF YES alone is enough for DISABLE then INIT; NA keeps its trailing blank while NBR loses its
  // leading blanks.
  Put(Release("EXA", "YES", "NO", "12-34 ", "  5678"));
  const std::string file = std::string("EXA_") + kStamp + ".rls";
  EXPECT_EQ(Queue(), (Lines{Request(file, "DISABLE:SBLTYPE=SLIF,WTC=0,NA=12-34 ,NBR=5678;"),
                            Request(file, "INIT:SBLTYPE=SLIF,NA=12-34 ,NBR=5678;")}));
  // The copy begins with the report's first line, not the STX.
  EXPECT_EQ(Copy(file).substr(0, 4), "    ");

  // Both flags "NO", or the report of another RRN: nothing at all.
  ctx.lists.SendMsgQueue->clear();
  Put(Release("EXA", "NO", "NO", "12-34", "5678"));
  // With ReleaseSLIFConn off even YES and YES give nothing, and neither report leaves a copy.
  ctx.settings.multiPort.ReleaseSLIFConn = false;
  Put(Release("EXA", "YES", "YES", "12-34", "5678"));
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(Files(), (std::vector<std::string>{file}));
}

// An imported report is an old copy: the line it names may be in use
// today, so it must not have the line disabled or displayed again.
TEST_F(SubscriberLinesTest, ImportedReportsAskNothingOfTheExchange) {
  const Lines release = Release("EXA", "YES", "NO", "12-34", "5678");
  const Lines overflow = Overflow("EXA", {"1-2"});
  // An imported report leaves neither a copy nor a request.
  Put(release, ReportOrigin::Imported());
  Put(overflow, ReportOrigin::Imported());
  EXPECT_TRUE(Queue().empty());
  EXPECT_TRUE(Files().empty());

  // The same reports from link 3 are handled as from the main port: release requests first, then
  // the display request.
  Put(release, ReportOrigin::FromLink(3));
  Put(overflow, ReportOrigin::FromLink(3));
  EXPECT_EQ(Queue(),
            (Lines{Request(std::string("EXA_") + kStamp + ".rls",
                           "DISABLE:SBLTYPE=SLIF,WTC=0,NA=12-34 ,NBR=5678;"),
                   Request(std::string("EXA_") + kStamp + ".rls",
                           "INIT:SBLTYPE=SLIF,NA=12-34 ,NBR=5678;"),
                   Request(std::string("EXA_") + kStamp + ".flw", "DISPLAY-CONN:EN=1-2;")}));
}

// Report text and exchange names straight into the step, as the store
// writer hands them on.
TEST_F(SubscriberLinesTest, HostileValuesShapeNoCommandAndNamesNoPathOutsideTheFolder) {
  // Steps built directly on the loaded list, so each case can replace the list entry and table
  // name of exchange 3.
  SubscriberLineRequests steps(ctx, links.state().Cmd7703List);
  struct Case {
    const char* name;
    std::string exchange;
    Lines lines;
    bool request;
    const char* file;  // the copy, nullptr: none
  };
  // A ';', '|', '=' or control character in a value, or a missing value, stops the request. A bad
  // overflow report still keeps its copy, while a bad release report gets neither copy nor
  // request. In copy names '/' and '|' become '_', as does a leading '.', so "../x" turns into
  // "_._x". A bar in the exchange name still blocks the request.
  const Case cases[] = {
      {"EN with ;", "EXA", Overflow("EXA", {"1;DELETE-ALL"}), false, "EXA_2024030510111112.flw"},
      {"EN with |", "EXA", Overflow("EXA", {"1|2"}), false, "EXA_2024030510111112.flw"},
      {"EN with =", "EXA", Overflow("EXA", {"1=2,3"}), false, "EXA_2024030510111112.flw"},
      {"EN with a control", "EXA",
       Overflow("EXA", {"1\x1b"
                        "2"}),
       false, "EXA_2024030510111112.flw"},
      {"EN past a short line", "EXA", Overflow("EXA", {""}), false, "EXA_2024030510111112.flw"},
      {"NA with :", "EXA", Release("EXA", "YES", "NO", "1:2", "5"), false, nullptr},
      {"NBR with ,", "EXA", Release("EXA", "YES", "NO", "12", "5,WTC=9"), false, nullptr},
      {"NBR missing", "EXA", Release("EXA", "YES", "NO", "12", ""), false, nullptr},
      {"parent folder", "../x", Overflow("X", {"1-2"}), true, "_._x_2024030510111112.flw"},
      {"slash", "a/b", Overflow("X", {"1-2"}), true, "a_b_2024030510111112.flw"},
      {"leading dot", ".x", Overflow("X", {"1-2"}), true, "_x_2024030510111112.flw"},
      {"bar in the name", "a|b", Overflow("X", {"1-2"}), false, "a_b_2024030510111112.flw"},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder);
    ctx.lists.SendMsgQueue->clear();
    // The copy is named from the record's exchange number through the table, not from the report's
    // first line, so Overflow("X") files under c.exchange.
    ctx.tables.ExchangeNames[3] = c.exchange;
    links.state().Cmd7703List.clear();
    links.state().Cmd7703List.push_back(c.exchange + "|f2|f3|CmdWin|f5|f6");
    TDayIndexRecord rec;
    rec.Exchange = 3;
    const ReportInHand report{c.lines, rec};
    // The RRN on the second line picks the step.
    if (c.lines[1].find("7703") != std::string::npos) {
      steps.ExtractCallOverFlow(report);
    } else {
      steps.ExtractDisplayConn(report);
    }
    EXPECT_EQ(Queue().size(), c.request ? 1u : 0u) << c.name;
    if (c.request) {
      // Only the start is compared: 18 characters of fixed fields, the exchange, its bar and three
      // characters of the folder.
      EXPECT_EQ(Queue()[0].substr(0, 22 + c.exchange.size()),
                "CmdWin|00002|4323|" + c.exchange + "|" + folder.substr(0, 3))
          << c.name;
    }
    EXPECT_EQ(Files(), c.file ? std::vector<std::string>{c.file} : std::vector<std::string>{})
        << c.name;
  }
  // No case wrote outside the copy folder.
  EXPECT_FALSE(fs::exists(dir.path() + "x"));
  EXPECT_FALSE(fs::exists(dir.path() + "flw/x"));

  // A copy folder whose path holds a bar: the copy is kept, no request.
  folder = dir.path() + "fl|w";
  ctx.settings.multiPort.CallOverFlowDir = folder;
  ctx.lists.SendMsgQueue->clear();
  links.state().Cmd7703List.clear();
  links.state().Cmd7703List.push_back("EXA|f2|f3|CmdWin|f5|f6");
  TDayIndexRecord rec;
  rec.Exchange = 1;
  steps.ExtractCallOverFlow(ReportInHand{Overflow("EXA", {"1-2"}), rec});
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(Files(), (std::vector<std::string>{"EXA_2024030510111112.flw"}));
  // The log names the exchange whose copy path was refused.
  EXPECT_TRUE(Logged("copy path of exchange EXA holds"));
}

TEST_F(SubscriberLinesTest, CopiesStopAfterLetterZAndLongRequestsAreNotCutShort) {
  SubscriberLineRequests steps(ctx, links.state().Cmd7703List);
  TDayIndexRecord rec;
  rec.Exchange = 1;
  const Lines report = Overflow("EXA", {"1-2"});
  fs::create_directories(folder);
  std::ofstream(folder + "/EXA_" + kStamp + ".flw") << "kept";
  // The base name and every letter from A to Z are already taken.
  for (char c = 'A'; c <= 'Z'; ++c) std::ofstream(folder + "/EXA_" + kStamp + c + ".flw") << "kept";
  // No further name is left, so nothing is written, no request is made and the existing Z copy is
  // left as it was.
  steps.ExtractCallOverFlow(ReportInHand{report, rec});
  EXPECT_TRUE(Queue().empty());
  EXPECT_TRUE(Logged("up to letter Z"));
  EXPECT_EQ(Copy(std::string("EXA_") + kStamp + "Z.flw"), "kept");

  // A request whose text passes 255 characters would arrive with its command
  // cut off: it is not sent.
  folder = dir.path() + std::string(230, 'd');
  ctx.settings.multiPort.CallOverFlowDir = folder;
  steps.ExtractCallOverFlow(ReportInHand{report, rec});
  // The copy itself is still written under the long folder.
  EXPECT_EQ(Files().size(), 1u);
  EXPECT_TRUE(Queue().empty());
  EXPECT_TRUE(Logged("longer than 255"));
}

// A full disk cuts the copy short: the companion must not be pointed at half
// a report, so the file goes and the request is sent as for a copy that could
// not be opened.
TEST_F(SubscriberLinesTest, ACopyCutShortByAFullDiskIsRemoved) {
  SubscriberLineRequests steps(ctx, links.state().Cmd7703List);
  TDayIndexRecord rec;
  rec.Exchange = 1;
  const Lines report = Overflow("EXA", {"1-2"});
  const std::string file = std::string("EXA_") + kStamp + ".flw";
  {
    // The limit lasts for this block only, so the second call below has room again.
    SimulatedDisk disk(100);  // less than the report
    steps.ExtractCallOverFlow(ReportInHand{report, rec});
  }
  EXPECT_TRUE(Files().empty());
  // The log gives the full copy path and the system message for ENOSPC.
  EXPECT_TRUE(Logged("Subscriber line copy " + folder + "/" + file +
                     " not written: " + std::strerror(ENOSPC)));
  EXPECT_EQ(Queue(), (Lines{Request(file, "DISPLAY-CONN:EN=1-2;")}));

  // With room again the same name is free and the copy whole.
  steps.ExtractCallOverFlow(ReportInHand{report, rec});
  std::string text;
  for (const std::string& l : report) text += l + "\r\n";
  EXPECT_EQ(Copy(file), text);
}

TEST(SubscriberLineList, FieldsAreTheNonEmptyRunsBetweenBars) {
  struct Case {
    const char* line;
    const char* exchange;
    bool found;
    const char* title;
    std::array<std::string, 4> passed;
  } cases[] = {
      {"EXA|F2|F3|CmdWin|F5|F6", "EXA", true, "CmdWin", {"F2", "F3", "F5", "F6"}},
      {"  EXA  |a||b|T", "EXA", true, "T", {"a", "b", "", ""}},
      {"EXA||T", "EXA", true, "", {"T", "", "", ""}},  // the title moves up to field 2
      {"EXAB|a|b|T", "EXA", false, "", {}},
  };
  // Bars split the line, empty runs are dropped and blanks around the exchange trimmed. The
  // exchange must equal the whole first field, so EXAB misses EXA. The fourth remaining field is
  // the title and fields 2, 3, 5 and 6 are passed on, so "  EXA  |a||b|T" gives title T and passed
  // a, b.
  for (const Case& c : cases) {
    const std::vector<std::string> list = {c.line};
    const auto t = FindSubscriberLineTarget(list, c.exchange);
    ASSERT_EQ(t.has_value(), c.found) << c.line;
    if (!t) continue;
    EXPECT_EQ(t->WindowTitle, c.title) << c.line;
    EXPECT_EQ(t->Passed, c.passed) << c.line;
  }
  const std::vector<std::string> longField = {"EXA|" + std::string(300, 'x') + "|b|T"};
  // A passed field over 255 characters is cut to 255.
  EXPECT_EQ(FindSubscriberLineTarget(longField, "EXA")->Passed[0].size(), 255u);
}

}  // namespace
}  // namespace quorlen
