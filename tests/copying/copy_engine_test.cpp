/*
 * Checks the copy engine, which reads the reports listed in a copy queue out of the day data files
 * and writes them to a target, either as plain text or as a coded copy. Each test stores reports
 * through the fixture's Store, which returns the day index record. It then queues them with
 * QueueCopy (coded or not, into copy.out unless a name is given), drives the engine with RunEngine
 * and reads the target back. The fake host records the terminal lines, beeps, prompts and
 * acknowledgements the engine gives, and its freeKB sets the space the engine sees.
 */
#include "copying/copy_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "copy_fixture.h"
#include "core/line_code.h"
#include "decompressor/decode_report_file.h"
#include "platform/file_names.h"
#include "support/bytes.h"
#include "support/file_size_limit.h"

namespace quorlen {
namespace {

using testing::Bytes;
using testing::CopyTestBase;
using testing::Hex;

constexpr const char* kDay = "20030604";

// A record's DataPos counts blocks of kBlockSize, so its bytes start at DataPos * kBlockSize, and
// count whole blocks are taken from there.
std::string Blocks(const std::string& file, const TDayIndexRecord& r, std::size_t count) {
  return file.substr(static_cast<std::size_t>(r.DataPos) * kBlockSize, count * kBlockSize);
}

class CopyEngineTest : public CopyTestBase {};

TEST_F(CopyEngineTest, PlainCopyOfEachStoredForm) {
  struct Case {
    const char* name;
    BodyForm form;
    std::uint8_t flags;
    std::string expected;
  };
  const std::string deflated =
      Bytes({0x02, 0x0D, 0x0A, 'A', 0x0D, 0x0A, 'B', 0x0D, 0x0A, 0x03, 0x0D, 0x0A});
  // The STX and ETX pieces of the coded form hold their own CR LF.
  const std::string coded = Bytes({0x02, 0x0D, 0x0A, 0x0D, 0x0A, 'A', 0x0D, 0x0A, 'B', 0x0D, 0x0A,
                                   0x03, 0x0D, 0x0A, 0x0D, 0x0A});
  // The plain form's piece after STX is empty; the copy ends at ETX.
  const std::string plain =
      Bytes({0x02, 0x0D, 0x0A, 0x0D, 0x0A, 'A', 0x0D, 0x0A, 'B', 0x0D, 0x0A, 0x03, 0x0D, 0x0A});
  // The substitution bit must not change the plain copy of any form.
  const std::vector<Case> cases = {
      {"deflated", BodyForm::kDeflated, 0, deflated},
      {"deflated, substitution bit", BodyForm::kDeflated, 0x01, deflated},
      {"coded", BodyForm::kCoded, 0, coded},
      {"coded, substituted", BodyForm::kCoded, 0x01, coded},
      {"plain blocks", BodyForm::kPlain, 0, plain},
      {"plain blocks, substituted", BodyForm::kPlain, 0x01, plain},
  };
  for (const Case& c : cases) {
    // A new report is stored for each case, and the target is expected to hold only that report.
    const TDayIndexRecord r = Store(kDay, {"A", "B"}, c.form, c.flags);
    QueueCopy({r}, false);
    ASSERT_TRUE(RunEngine()) << c.name;
    EXPECT_EQ(Hex(Target()), Hex(c.expected)) << c.name;
    // A clean copy writes no terminal line and gives no beep.
    EXPECT_TRUE(host.lines.empty()) << c.name;
    EXPECT_TRUE(host.beeps.empty()) << c.name;
  }
}

TEST_F(CopyEngineTest, CodedCopyOfCodedReportsIsTheirStoredBlocks) {
  // Three reports: one block; several blocks (ending the file is the last
  // one below); one whose ETX piece ends exactly on its block's end, so it
  // has no end filler.
  const TDayIndexRecord shortOne = Store(kDay, {"A    B", "----------"}, BodyForm::kCoded, 0x01);
  std::vector<std::string> many;
  for (int i = 0; i < 30; ++i) many.push_back("LINE " + std::to_string(i) + " OF A LONGER REPORT");
  const TDayIndexRecord longOne = Store(kDay, many, BodyForm::kCoded);
  const TDayIndexRecord exact = Store(kDay, {std::string(55, 'E')}, BodyForm::kCoded);
  const TDayIndexRecord last = Store(kDay, many, BodyForm::kCoded, 0x01);
  const std::string file = ReadPath(DataPath(last));
  // Guards the layout the cases rely on: exact takes exactly one block, so last starts right after
  // it.
  ASSERT_EQ(exact.DataPos + 1, last.DataPos) << "the 55-character report fills one block";

  struct Case {
    const char* name;
    std::vector<TDayIndexRecord> queue;
    std::string expected;
  };
  // A coded copy of coded reports is the stored blocks byte for byte, from each record's DataPos
  // up to where the next report begins or the file ends.
  const std::vector<Case> cases = {
      {"the whole file in order", {shortOne, longOne, exact, last}, file},
      {"a report ending on a block end", {exact}, Blocks(file, exact, 1)},
      {"the last report of the file",
       {last},
       file.substr(static_cast<std::size_t>(last.DataPos) * kBlockSize)},
      {"one report in the middle",
       {longOne},
       file.substr(static_cast<std::size_t>(longOne.DataPos) * kBlockSize,
                   static_cast<std::size_t>(exact.DataPos - longOne.DataPos) * kBlockSize)},
  };
  for (const Case& c : cases) {
    host.lines.clear();
    host.beeps.clear();
    // true asks for the coded copy.
    QueueCopy(c.queue, true);
    ASSERT_TRUE(RunEngine()) << c.name;
    EXPECT_EQ(Hex(Target()), Hex(c.expected)) << c.name;
    EXPECT_TRUE(host.lines.empty()) << c.name << ": " << (host.lines.empty() ? "" : host.lines[0]);
    EXPECT_TRUE(host.beeps.empty()) << c.name;
  }
}

TEST_F(CopyEngineTest, CodedCopyOfPlainBlockReportsRecodesEveryPiece) {
  // "AB": 02 0D 0A 0D 0A 41 42 0D 0A 03 0D 0A 0D 0A, 49 blanks, CR. Stored
  // substituted: its text is un-substituted before it is re-coded, and so
  // is the filler, whose blanks were never substituted (they read as 7F).
  const TDayIndexRecord first = Store(kDay, {"AB"}, BodyForm::kPlain, 0x01);
  // "C": 13 bytes, 50 blanks, CR.
  const TDayIndexRecord second = Store(kDay, {"C"}, BodyForm::kPlain);
  QueueCopy({first, second}, true);
  ASSERT_TRUE(RunEngine());
  std::string expected = Bytes({0x01, 0x02, 0x00, 0x02, 'A', 'B', 0x01, 0x03, 0x00, 49});
  expected.append(49, '\x7F');
  expected += Bytes({0x01, 0x7F,  // not the last report
                     0x01, 0x02, 0x00, 0x01, 'C', 0x01, 0x03, 0x00, 0x01, 0xB2, 0x40});
  expected.append(64, '\x7F');
  EXPECT_EQ(Hex(Target()), Hex(expected));
  EXPECT_TRUE(host.lines.empty());
}

TEST_F(CopyEngineTest, CodedCopyOfDeflatedReportsIsRecodedWithoutSubstitution) {
  const TDayIndexRecord r = Store(kDay, {"A    B", "======"}, BodyForm::kDeflated, 0x01);
  QueueCopy({r}, true);
  ASSERT_TRUE(RunEngine());
  EXPECT_EQ(Hex(Target()), Hex(Bytes({0x03, 0x02, 0x0D, 0x0A, 0x03, 'A', 0x84, 'B', 0x03, 0xC0, '=',
                                      0x06, 0x03, 0x03, 0x0D, 0x0A})));
}

// A line with characters 0x80..0xC0, which the line code reads as run codes,
// in a report of each stored form: the plain copy holds the line as it was
// received; the coded copy carries such a report as deflated parts (every
// other report as before), and the decompressor gives every line back.
TEST_F(CopyEngineTest, CharactersOfTheRunCodeRangeSurviveEveryCopy) {
  const std::string latin1 =
      "    ROOM 4  21\xB0"
      "C \xB5s \xA7 \xBD \xAB \xBB \xBF \xC0 \x80\x9F";
  const std::vector<std::string> with = {"    NORTH             2024-03-10  11:00:00", latin1,
                                         "    ----------------", "    END"};
  const std::vector<std::string> without = {"    NORTH             2024-03-10  11:01:00",
                                            "    NOT IN THE CODE RANGE \xC4\xD6\xFF", "    END"};
  const std::string stx(1, '\x02'), etx(1, '\x03');
  // The decompressor's lines of one report as its part in the coded copy
  // frames them, with control characters: deflated parts, the blocks of the
  // coded form, a re-coded plain report (its empty piece after STX), a
  // re-coded deflated one.
  const auto decoded = [&](const std::vector<std::string>& lines, bool recodedPlain) {
    // Every part in the decoder's output opens with STX and closes with ETX; a re-coded plain
    // report adds one empty line after STX.
    std::vector<std::string> out = {stx};
    if (recodedPlain) out.emplace_back();
    out.insert(out.end(), lines.begin(), lines.end());
    out.push_back(etx);
    return out;
  };
  // Runs once without and once with the substitution flag on every stored report.
  for (std::uint8_t flags : {std::uint8_t{0}, kSubstitutionFlag}) {
    const std::vector<TDayIndexRecord> records = {Store(kDay, with, BodyForm::kCoded, flags),
                                                  Store(kDay, without, BodyForm::kPlain, flags),
                                                  Store(kDay, with, BodyForm::kPlain, flags),
                                                  Store(kDay, with, BodyForm::kDeflated, flags),
                                                  Store(kDay, without, BodyForm::kDeflated, flags),
                                                  Store(kDay, without, BodyForm::kCoded, flags)};
    // The store kept the first report as plain, though the coded form was asked for, because its
    // line holds run-code characters.
    ASSERT_EQ(BodyFormOf(records[0].Flags), BodyForm::kPlain) << "the store keeps every character";

    QueueCopy(records, false);
    ASSERT_TRUE(RunEngine());
    const std::string text = Target();
    std::size_t copies = 0;
    // Three of the six reports hold the line, so the plain copy must contain it, followed by CR
    // LF, exactly three times.
    for (std::size_t at = text.find(latin1 + "\r\n"); at != std::string::npos;
         at = text.find(latin1 + "\r\n", at + 1)) {
      ++copies;
    }
    EXPECT_EQ(copies, 3u) << Hex(text);

    // A second target keeps the coded copy apart from the plain copy's file.
    QueueCopy(records, true, "coded.out");
    ASSERT_TRUE(RunEngine());
    const std::string coded = Target("coded.out");
    std::string parts;
    // The bytes the coded copy must open with, since its first report is carried as deflated
    // parts.
    AppendDeflatedParts(with, parts);
    std::vector<std::string> expected;
    // Only the plain report without such characters is re-coded with its empty piece. The plain
    // report with them goes out as deflated parts and decodes like the others.
    for (const auto& r : {decoded(with, false), decoded(without, true), decoded(with, false),
                          decoded(with, false), decoded(without, false), decoded(without, false)}) {
      expected.insert(expected.end(), r.begin(), r.end());
    }
    ReportFileDecoder decoder;
    MemoryInput in(coded);
    StringSink out;
    ASSERT_TRUE(decoder.Decode(in, out, true).ok());
    EXPECT_EQ(SplitTextLines(out.text()), expected) << "flags " << int{flags};
    EXPECT_EQ(coded.substr(0, parts.size()), parts) << "the first report is its deflated part";
    EXPECT_TRUE(host.lines.empty());
  }
}

TEST_F(CopyEngineTest, LongLinesAreCutOnceInPlainCopies) {
  // Lines are cut at 80 characters: the 100-character line becomes 80 and 20, and the 80-character
  // line, already at the limit, is left whole.
  ctx.settings.printer.CutLongLines = true;
  ctx.settings.printer.CharsPerLine = 80;
  const std::string hundred(100, 'h');
  const std::string eighty(80, 'e');
  const std::string cut = "\r\n" + std::string(80, 'h') + "\r\n" + std::string(20, 'h') + "\r\n";
  for (BodyForm form : {BodyForm::kCoded, BodyForm::kPlain, BodyForm::kDeflated}) {
    const TDayIndexRecord r = Store(kDay, {hundred, eighty}, form);
    QueueCopy({r}, false);
    ASSERT_TRUE(RunEngine());
    const std::string out = Target();
    EXPECT_NE(out.find(cut + eighty + "\r\n"), std::string::npos) << static_cast<int>(form);
  }
}

TEST_F(CopyEngineTest, DamagedEntriesGiveOneLineAndBeepAndTheNextIsCopied) {
  const TDayIndexRecord good = Store(kDay, {"GOOD"}, BodyForm::kCoded);
  const TDayIndexRecord zipped = Store(kDay, {"Z"}, BodyForm::kDeflated, 0, 8);
  const std::string goodBlock = Blocks(ReadPath(DataPath(good)), good, 1);
  struct Case {
    const char* name;
    TDayIndexRecord bad;
    std::string line;
  };
  // Each bad record is a good one with one field broken: a block or byte past the file's end, a
  // group with no data file, a deflated record pointing where no QZ marker is, or a block of
  // filler.
  TDayIndexRecord past = good;
  past.DataPos = 99;
  TDayIndexRecord zippedPast = zipped;
  zippedPast.DataPos = 99;
  TDayIndexRecord noQz = zipped;
  noQz.DataPos = 1;
  TDayIndexRecord noFile = good;
  noFile.Group = 9;
  // The 0xAA filler the store writer puts where a lost file's reports were.
  std::ofstream(DataPath(good), std::ios::binary | std::ios::app)
      << std::string(kBlockSize, '\xAA');
  TDayIndexRecord inFiller = good;
  inFiller.DataPos = 1;
  const std::vector<Case> cases = {
      {"block past the end", past,
       " Error, no report found at record-         99 of File 20030604.07"},
      {"byte past the end", zippedPast,
       " Error, no report found at record-         99 of File 20030604.08"},
      {"no data file", noFile, " Error, no report found at record-          0 of File 20030604.09"},
      {"no QZ marker", noQz, " Error, no report found at record-          1 of File 20030604.08"},
      {"in filler", inFiller, " Error, no report found at record-          1 of File 20030604.07"},
  };
  for (const Case& c : cases) {
    host.lines.clear();
    host.beeps.clear();
    // The bad record comes first, so finding the good one after it in the target shows the copy
    // went on.
    QueueCopy({c.bad, good}, true);
    ASSERT_TRUE(RunEngine()) << c.name;
    // The line names the record's DataPos and the data file, whose extension follows the record's
    // group: Group 9 gives ".09".
    EXPECT_EQ(host.lines, std::vector<std::string>{c.line}) << c.name;
    EXPECT_EQ(host.beeps.size(), 1u) << c.name;
    EXPECT_EQ(Hex(Target()), Hex(goodBlock)) << c.name;
  }
  // Each data file is named once in the error log, whatever its records.
  const auto& log = ctx.state.errorLog.Pending();
  for (const char* file : {"20030604.07: ", "20030604.08: ", "20030604.09: "}) {
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [&](const std::string& l) {
                              return l.starts_with("copy: ") && l.find(file) != std::string::npos;
                            }),
              1)
        << file;
  }
}

TEST_F(CopyEngineTest, ABlockMissingInsideAReportEndsIt) {
  std::vector<std::string> many;
  for (int i = 0; i < 10; ++i) many.push_back("A LINE OF THE REPORT NUMBER " + std::to_string(i));
  const TDayIndexRecord r = Store(kDay, many, BodyForm::kCoded);
  const std::string path = DataPath(r);
  // Truncated to its first two blocks, so the rest of the report is gone.
  std::filesystem::resize_file(path, 2 * kBlockSize);
  const std::string kept = ReadPath(path);
  QueueCopy({r}, true);
  ASSERT_TRUE(RunEngine());
  // Unlike the lines for entries that point at nothing, this message has no dash after "record".
  EXPECT_EQ(host.lines, std::vector<std::string>{
                            " Error, no report found at record          2 of File 20030604.07"});
  EXPECT_EQ(host.beeps.size(), 1u);
  // The copy holds what the file still has, and no block beyond it.
  EXPECT_EQ(Hex(Target()), Hex(kept));
}

TEST_F(CopyEngineTest, TargetChangeWhenSpaceRunsOut) {
  const TDayIndexRecord r = Store(kDay, {"ONE"}, BodyForm::kDeflated);
  const std::string expected =
      Bytes({0x02, 0x0D, 0x0A, 'O', 'N', 'E', 0x0D, 0x0A, 0x03, 0x0D, 0x0A});

  // Cancelled: the copy stops.
  QueueCopy({r}, false);
  // Five KB free on the open target is too little, so the engine stops and asks for another
  // target.
  ctx.copyQueue.CopyTargetFile.FreeKB = 5;
  // Marks the copy as ordered by another program, which hears of the abort through host.acks.
  ctx.copyQueue.DdeCopyRequested = 1;
  ASSERT_TRUE(RunEngine());
  ASSERT_TRUE(engine.WaitingForAnswer());
  EXPECT_EQ(host.prompts, std::vector<std::string>{"Change Diskette, and give new filename!"});
  EXPECT_TRUE(engine.CheckCopyQueue()) << "a waiting engine ends the idle batch";
  engine.ChangeDiskAnswered(false, "");
  EXPECT_EQ(host.prompts.back(), "Copying Aborted !");
  EXPECT_FALSE(host.promptAnswerWanted.back());
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  EXPECT_EQ(ctx.copyQueue.CopyState, 0);
  EXPECT_EQ(ctx.state.StatusText, "On Line");
  EXPECT_EQ(host.acks, std::vector<bool>{true}) << "the ordering program hears of the abort";

  // A target that cannot be made, the store's own data file, then a full
  // one, then a good one.
  host.prompts.clear();
  host.beeps.clear();
  QueueCopy({r}, false);
  ctx.copyQueue.CopyTargetFile.FreeKB = 5;
  ASSERT_TRUE(RunEngine());
  // A folder that does not exist gives three beeps and the error prompt.
  engine.ChangeDiskAnswered(true, dir / "no-such-folder/x.txt");
  EXPECT_EQ(host.beeps.size(), 3u);
  EXPECT_EQ(host.prompts.back(), "Diskette Error !");
  const std::string stored = DayDataFilePath(ctx.state.WorkDir, r, ctx.tables.ExchangeNames);
  const std::string storedBytes = ReadPath(stored);
  // The store's own data file is refused, with three more beeps and a terminal line saying why;
  // its bytes are compared again at the end.
  engine.ChangeDiskAnswered(true, stored);
  EXPECT_EQ(host.beeps.size(), 6u);
  EXPECT_EQ(host.prompts.back(), "Diskette Error !");
  EXPECT_EQ(host.lines.back(), " Copy into " + stored + " refused: a file of the report store");
  // 3 KB free is still too little, and the copy stays in progress.
  host.freeKB = 3;
  engine.ChangeDiskAnswered(true, dir / "full.txt");
  EXPECT_EQ(host.prompts.back(), "No Space on Diskette !");
  EXPECT_EQ(ctx.state.StatusText, "Copying");
  host.freeKB = 7;
  engine.ChangeDiskAnswered(true, dir / "second.txt");
  EXPECT_EQ(ctx.copyQueue.CopyTargetFile.Limit(), 2048u) << "7 KB free: flush every 2 KB";
  ASSERT_TRUE(RunEngine());
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  EXPECT_EQ(ctx.copyQueue.CopyTargetName, dir / "second.txt");
  EXPECT_EQ(Hex(Target("second.txt")), Hex(expected));
  // The refused data file was never written.
  EXPECT_EQ(ReadPath(stored), storedBytes);
}

TEST_F(CopyEngineTest, BytesThatCannotBeWrittenGoToTheNextTarget) {
  const TDayIndexRecord a = Store(kDay, {"FIRST"}, BodyForm::kCoded);
  const TDayIndexRecord b = Store(kDay, {"SECOND"}, BodyForm::kCoded);
  QueueCopy({a, b}, true);
  ctx.copyQueue.CopyTargetFile.SetLimit(64);  // every block is written at once
  {
    // The size cap lasts only for this scope, so the next target can be written in full.
    testing::FileSizeLimit full(64);  // the target's volume holds one block
    ASSERT_TRUE(RunEngine());
  }
  ASSERT_TRUE(engine.WaitingForAnswer()) << "the full target asks for another";
  EXPECT_EQ(host.prompts, std::vector<std::string>{"Change Diskette, and give new filename!"});
  engine.ChangeDiskAnswered(true, dir / "next.out");
  ASSERT_TRUE(RunEngine());
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  const std::string file = ReadPath(DataPath(a));
  // The two targets together equal the data file: the block that did not fit went into next.out,
  // and none was lost or doubled.
  EXPECT_EQ(Hex(Target("copy.out") + Target("next.out")), Hex(file));
}

// A full target asks the user for another only where a user started the
// copy; a copy nobody watches waits for space and says so in the error log.
TEST_F(CopyEngineTest, WhoIsAskedWhenTheTargetIsFull) {
  const struct {
    const char* name;
    TargetJob job;
    bool doNow;
    bool asked;
  } cases[] = {
      {"the copy dialog's copy", TargetJob::Copy, false, true},
      {"\"Do Now\"", TargetJob::FlatFileExport, true, true},
      {"the weekly export", TargetJob::FlatFileExport, false, false},
      {"a copy ordered by another program", TargetJob::OrderedCopy, false, false},
  };
  const TDayIndexRecord r = Store(kDay, {"X"}, BodyForm::kCoded);
  for (const auto& c : cases) {
    // A fresh engine for each case, so that no wait carries over from the previous case.
    CopyEngine fresh(ctx, flat, host);
    host.prompts.clear();
    host.freeKB = 3;
    QueueCopy({r}, false);
    ctx.copyQueue.CopyJob = c.job;
    flat.FlatFileDoNow = c.doNow;
    const std::size_t notes = ctx.state.errorLog.Pending().size();
    // Up to ten queue checks to reach the full target.
    for (int i = 0; i < 10 && !fresh.WaitingForAnswer(); ++i) fresh.CheckCopyQueue();
    ASSERT_TRUE(fresh.WaitingForAnswer()) << c.name;
    EXPECT_EQ(host.prompts.size(), c.asked ? 1u : 0u) << c.name;
    EXPECT_EQ(fresh.WaitingForSpace(), !c.asked) << c.name;
    if (!c.asked) {
      ASSERT_EQ(ctx.state.errorLog.Pending().size(), notes + 1) << c.name;
      EXPECT_NE(ctx.state.errorLog.Pending().back().find("is full"), std::string::npos);
      EXPECT_TRUE(ctx.copyQueue.CopyTargetFile.IsOpen()) << "the target stays open";
      ASSERT_FALSE(host.lines.empty()) << c.name;
      EXPECT_NE(host.lines.back().find("waits for space: the target is full"), std::string::npos)
          << c.name << ": shown on the terminal";
    }
    // Ends this case's copy so the next case starts with the target free.
    fresh.AbortCopying();
  }
}

TEST_F(CopyEngineTest, AnUnattendedCopyGoesOnOnceThereIsSpace) {
  const TDayIndexRecord r = Store(kDay, {"FIRST LINE", "SECOND LINE"}, BodyForm::kCoded);
  host.freeKB = 3;
  QueueCopy({r}, false);
  // An ordered copy has no one to ask, so it waits for space.
  ctx.copyQueue.CopyJob = TargetJob::OrderedCopy;
  ctx.copyQueue.DdeCopyRequested = 1;
  ASSERT_TRUE(RunEngine());
  ASSERT_TRUE(engine.WaitingForSpace());
  // Each tick after a clock step looks at the free space again.
  clock.AdvanceSeconds(1);
  engine.WaitForSpaceTick();
  EXPECT_TRUE(engine.WaitingForSpace()) << "still full";
  host.freeKB = 500;
  clock.AdvanceSeconds(1);
  engine.WaitForSpaceTick();
  EXPECT_FALSE(engine.WaitingForAnswer());
  EXPECT_NE(host.lines.back().find(" goes on"), std::string::npos);
  ASSERT_TRUE(RunEngine());
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  // false marks a finished copy, where the abort earlier sent true.
  EXPECT_EQ(host.acks, std::vector<bool>{false}) << "the ordering program hears of the end";
  EXPECT_NE(Target().find("SECOND LINE"), std::string::npos);
}

TEST_F(CopyEngineTest, AnUnattendedCopyOnAFullTargetIsGivenUp) {
  const TDayIndexRecord r = Store(kDay, {"X"}, BodyForm::kCoded);
  const struct {
    const char* name;
    TargetJob job;
    std::vector<bool> acks;
  } cases[] = {
      {"a copy ordered by another program", TargetJob::OrderedCopy, {true}},
      {"the weekly export", TargetJob::FlatFileExport, {}},
  };
  for (const auto& c : cases) {
    CopyEngine fresh(ctx, flat, host);
    host.acks.clear();
    host.freeKB = 3;
    // Starts disabled so the test can see whether giving up turns the copy function back on.
    host.copyFunctionEnabled = false;
    QueueCopy({r}, false, "given-up.out");
    ctx.copyQueue.CopyJob = c.job;
    ctx.copyQueue.DdeCopyRequested = c.job == TargetJob::OrderedCopy ? 1 : 0;
    const bool exporting = c.job == TargetJob::FlatFileExport;
    flat.FlatFileWeeklyDue = flat.FlatFileExportBusy = exporting;
    for (int i = 0; i < 10 && !fresh.WaitingForSpace(); ++i) fresh.CheckCopyQueue();
    ASSERT_TRUE(fresh.WaitingForSpace()) << c.name;
    // One second short of kUnattendedFullWaitMs the engine still waits, and the last second makes
    // it give up.
    clock.AdvanceMs(kUnattendedFullWaitMs - 1000);
    fresh.WaitForSpaceTick();
    EXPECT_TRUE(fresh.WaitingForSpace()) << c.name << ": not yet";
    clock.AdvanceMs(1000);
    fresh.WaitForSpaceTick();
    EXPECT_FALSE(fresh.WaitingForAnswer()) << c.name;
    EXPECT_FALSE(ctx.copyQueue.CopyQueueActive) << c.name;
    EXPECT_EQ(host.acks, c.acks) << c.name << ": \"Quorlen CopyAborted\"";
    EXPECT_FALSE(FileExists(dir / "given-up.out")) << c.name << ": no truncated file left";
    EXPECT_FALSE(FileExists(dir / kCopyQueueFileName)) << c.name;
    EXPECT_NE(ctx.state.errorLog.Pending().back().find("stayed full"), std::string::npos);
    EXPECT_FALSE(flat.FlatFileExportBusy) << c.name;
    EXPECT_FALSE(flat.FlatFileWeeklyDue) << c.name;
    // The copy function must be back on wherever the job given up was an export.
    EXPECT_TRUE(host.copyFunctionEnabled || !exporting) << c.name;
    EXPECT_EQ(RunningTargetJob(ctx.printQueue, ctx.copyQueue), TargetJob::None)
        << c.name << ": the target is free again";
  }
}

// Cancelling the target change of "Do Now" ends the export with its copy.
TEST_F(CopyEngineTest, CancellingTheTargetChangeOfAnOrderedExportEndsIt) {
  const TDayIndexRecord r = Store(kDay, {"X"}, BodyForm::kCoded);
  host.freeKB = 3;
  QueueCopy({r}, false);
  ctx.copyQueue.CopyJob = TargetJob::FlatFileExport;
  flat.FlatFileDoNow = flat.FlatFileExportBusy = true;
  host.copyFunctionEnabled = false;
  ASSERT_TRUE(RunEngine());
  ASSERT_EQ(host.prompts.size(), 1u);
  // Cancelling the question ends the export along with its copy.
  engine.ChangeDiskAnswered(false, "");
  EXPECT_FALSE(flat.FlatFileExportBusy) << "nothing holds the next export or the compaction";
  EXPECT_FALSE(flat.FlatFileDoNow);
  EXPECT_TRUE(host.copyFunctionEnabled);
}

TEST_F(CopyEngineTest, TheEndOfACopy) {
  const TDayIndexRecord r = Store(kDay, {"X"}, BodyForm::kCoded);
  QueueCopy({r}, true);
  ctx.copyQueue.DdeCopyRequested = 1;
  host.ShowProgressDialog();
  host.copyFunctionEnabled = false;
  flat.FlatFileExportBusy = true;
  ASSERT_TRUE(RunEngine());
  EXPECT_FALSE(FileExists(dir / kCopyQueueFileName));
  EXPECT_EQ(host.acks, std::vector<bool>{false});
  EXPECT_EQ(ctx.copyQueue.DdeCopyRequested, 0);
  EXPECT_EQ(ctx.copyQueue.QLAskDlg, nullptr);
  EXPECT_TRUE(host.copyFunctionEnabled);
  EXPECT_FALSE(flat.FlatFileExportBusy);
  EXPECT_EQ(ctx.state.StatusText, "On Line");
  EXPECT_EQ(ctx.copyQueue.CopyQueueReadPos, 0);
  EXPECT_EQ(ctx.copyQueue.CopyQueueCount, 0);
  // Where the copy went, for the user to see.
  EXPECT_EQ(host.copiesEnded,
            std::vector<std::string>{" Copy finished: 1 report(s) in " + (dir / "copy.out")});

  // While the program closes, CheckCopyQueue returns false and leaves the new queue unstarted.
  ctx.state.Closing = true;
  QueueCopy({r}, true);
  EXPECT_FALSE(engine.CheckCopyQueue());
  EXPECT_EQ(ctx.copyQueue.CopyState, 1) << "nothing runs while the program closes";
}

TEST_F(CopyEngineTest, AbortStopsOnlyWhatItAborts) {
  struct Case {
    const char* name;
    bool copyRunning;
    bool printToFile;
    bool dde;
    bool printStateReset;
    std::vector<bool> acks;
  };
  const std::vector<Case> cases = {
      {"a copy beside a print queue", true, false, false, false, {}},
      {"a copy ordered by another program", true, false, true, false, {true}},
      {"a print to file", false, true, false, true, {}},
  };
  const TDayIndexRecord r = Store(kDay, {"X"}, BodyForm::kCoded);
  for (const Case& c : cases) {
    host.acks.clear();
    QueueCopy({r}, true);
    // copyRunning sets whether a copy is active, which alone makes the abort ask first.
    ctx.copyQueue.CopyQueueActive = c.copyRunning;
    ctx.copyQueue.DdeCopyRequested = c.dde ? 1 : 0;
    ctx.printQueue.PrintToFile = c.printToFile;
    PrintQueue& pq = ctx.printQueue;
    // A print queue in progress, read up to 2 and written up to 5, which only the abort of a print
    // to file resets.
    pq.PrintQueueActive = true;
    pq.PrintQueueReadPos = 2;
    pq.PrintQueueWritePos = 5;
    host.ShowProgressDialog();
    EXPECT_EQ(engine.AbortNeedsQuestion(), c.copyRunning) << c.name;
    engine.AbortCopying();
    EXPECT_EQ(pq.PrintQueueActive, !c.printStateReset) << c.name;
    EXPECT_EQ(pq.PrintQueueWritePos, c.printStateReset ? 0 : 5) << c.name;
    EXPECT_FALSE(ctx.copyQueue.CopyQueueActive) << c.name;
    EXPECT_FALSE(ctx.printQueue.PrintToFile) << c.name;
    EXPECT_FALSE(FileExists(dir / kCopyQueueFileName)) << c.name;
    EXPECT_EQ(ctx.copyQueue.QLAskDlg, nullptr) << c.name;
    // Only a copy ordered by another program hears of the abort.
    EXPECT_EQ(host.acks, c.acks) << c.name;
  }
}

}  // namespace
}  // namespace quorlen
