/*
 * Checks the copy dialog's model against a store of two reports. FormCreate fills the fields from
 * the copy queue and the settings, and each test then sets a target and a period. OKBtnClick
 * checks the target and queues the reports, FormDestroy ends the dialog, and RunEngine then runs
 * the queued copy into the target. The fixture's host stands in for the user and records the
 * beeps, the overwrite questions, the target messages and the no-reports notice. Setting
 * flat.FlatFileExportBusy makes the dialog act for an export, which asks nobody. Two free
 * functions, the end-time padding and the progress labels, are checked on their own.
 */
#include "copying/copy_dialog_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "copy_fixture.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

using testing::CopyTestBase;

// FillEndTime fills a typed time up to six digits with 9s, so "14" ends at 14:59:59. An empty time
// stays empty, and six digits are kept as typed.
TEST(CopyDialog, EndTimeIsFilledUpWithNines) {
  const struct {
    const char* typed;
    const char* used;
  } cases[] = {
      {"9", "999999"}, {"14", "149999"}, {"", ""}, {"12345", "123459"}, {"120000", "120000"}};
  for (const auto& c : cases) EXPECT_EQ(FillEndTime(c.typed), c.used) << c.typed;
}

TEST(CopyDialog, ProgressTexts) {
  // The bar is done * 100 / total, so 50 of 200 gives 25; the labels right-align the counts in a
  // fixed width.
  const CopyProgressTexts t = ProgressTexts(200, 50);
  EXPECT_EQ(t.TotalLabel, " Total reports    =          200");
  EXPECT_EQ(t.DoneLabel, " Current reports =           50");
  EXPECT_EQ(t.ProgressBar1, 25);
  // A zero total gives 0.
  EXPECT_EQ(ProgressTexts(0, 0).ProgressBar1, 0);
  // 2,999,999 of 3,000,000 gives 99, truncated rather than rounded up to 100.
  EXPECT_EQ(ProgressTexts(3'000'000, 2'999'999).ProgressBar1, 99) << "no overflow";
}

// A store holding two reports on 12 March 2024 (10:00 and 11:00).
class CopyDialogTest : public CopyTestBase {
 protected:
  // The two reports differ only in their times, 10:00:00 and 11:00:00, so the end time decides
  // which of them are copied. WriteIndexes makes them visible to the dialog.
  CopyDialogTest() {
    first = Store("20240312", {"FIRST"}, BodyForm::kCoded, 0, 7, 0, "100000");
    second = Store("20240312", {"SECOND"}, BodyForm::kCoded, 0, 7, 0, "110000");
    WriteIndexes();
  }

  // The dialog as the user leaves it: a target and the period given.
  CopyDialogModel Filled(const std::string& target, const std::string& endTime) {
    // FormCreate fills the fields from the copy state, so the test's values must be set after it
    // or they would be overwritten.
    CopyDialogModel d(ctx, flat, host);
    d.FormCreate();
    d.fields.CopyName1 = target;
    d.fields.BeginDate1 = "20240312";
    d.fields.BeginTime1 = "000000";
    d.fields.EndDate1 = "20240312";
    d.fields.EndTime1 = endTime;
    return d;
  }

  TDayIndexRecord first, second;
};

TEST_F(CopyDialogTest, FormCreateTakesTheCopyStateAndTheSettings) {
  // A begin day and a compression flag are kept, but no end day or begin time, so the dialog must
  // fall back to the clock for those two.
  ctx.copyQueue.CopyFromDay = "20240301";
  ctx.copyQueue.CopyCompressed = true;
  ctx.settings.preferences.Nortel = true;
  ctx.settings.printer.CutLongLines = true;
  ctx.settings.printer.CharsPerLine = 80;
  ctx.copyQueue.CopyTargetName = "/data/out.txt";
  CopyDialogModel d(ctx, flat, host);
  d.FormCreate();
  EXPECT_EQ(d.fields.CopyName1, "/data/out.txt");
  EXPECT_EQ(d.fields.CopyName2, "/data/out.txt");
  EXPECT_EQ(d.fields.BeginDate1, "20240301");
  EXPECT_EQ(d.fields.EndDate1, "20240312") << "today when none was kept";
  EXPECT_EQ(d.fields.BeginTime1, "100000") << "now when none was kept";
  EXPECT_TRUE(d.fields.CopyWith001) << "Nortel always includes group 00";
  // CharsPerLine 80 is shown as three digits.
  EXPECT_EQ(d.fields.NumberOfChars1, "080");
  // With CopyCompressed set the copy is coded, so cutting and page 1's line length are off; page
  // 2's line length stays on.
  EXPECT_FALSE(d.Enabling().CutLongLines1) << "no cutting in a coded copy";
  EXPECT_FALSE(d.Enabling().NumberOfChars1);
  EXPECT_TRUE(d.Enabling().NumberOfChars2);
  // Unticking compression turns cutting and page 1's line length back on.
  d.Compressed1Click(false);
  EXPECT_TRUE(d.Enabling().CutLongLines1);
  EXPECT_TRUE(d.Enabling().NumberOfChars1);
}

TEST_F(CopyDialogTest, OkNeedsANameAndAsksAboutAnExistingFile) {
  // With an empty name, OKBtnClick returns false.
  CopyDialogModel empty = Filled("", "235959");
  EXPECT_FALSE(empty.OKBtnClick()) << "the dialog stays open";

  struct Case {
    const char* name;
    bool answerYes;
    bool exportRunning;
    std::string after;
    int asked;
  };
  // answerYes is the user's answer to the overwrite question. after is what the target starts with
  // once the copy has run, where "" means the copy's own start. asked counts the questions.
  const std::vector<Case> cases = {
      {"Yes: overwritten", true, false, "", 1},
      {"No: appended", false, false, "OLD", 1},
      {"during an export: overwritten unasked", false, true, "", 0},
  };
  for (const Case& c : cases) {
    // Each case starts from the same old target and resets the host's question counter.
    dir.WriteFile("out.txt", "OLD");
    host.deleteExisting = c.answerYes;
    host.existingAsked = 0;
    // During an export the dialog asks nobody and overwrites.
    flat.FlatFileExportBusy = c.exportRunning;
    CopyDialogModel d = Filled(dir / "out.txt", "235959");
    EXPECT_TRUE(d.OKBtnClick()) << c.name;
    EXPECT_EQ(host.existingAsked, c.asked) << c.name;
    EXPECT_EQ(d.TargetOpenError, 0) << c.name;
    // The dialog is ended before the engine runs the queued copy.
    d.FormDestroy();
    ASSERT_TRUE(RunEngine()) << c.name;
    // An overwritten target begins with the copy's STX CR LF, while an appended one keeps "OLD" at
    // its front.
    EXPECT_EQ(dir.ReadFile("out.txt").substr(0, 3),
              c.after.empty() ? std::string("\x02\r\n") : c.after)
        << c.name;
  }
}

TEST_F(CopyDialogTest, EndTimeSelectsTheReportsCopied) {
  struct Case {
    const char* endTime;
    int queued;
  };
  // "10" covers up to 10:59:59; "" keeps only days before the end day.
  const std::vector<Case> cases = {{"10", 1}, {"11", 2}, {"105959", 1}, {"", 0}};
  // "11" fills to 119999 and so also takes the 11:00 report, while "105959" stops just before it.
  for (const Case& c : cases) {
    // noReports is reset so that it counts only this case's OK.
    host.noReports = 0;
    CopyDialogModel d = Filled(dir / "out.txt", c.endTime);
    ASSERT_TRUE(d.OKBtnClick());
    d.FormDestroy();
    EXPECT_EQ(ctx.copyQueue.CopyQueueCount, c.queued) << c.endTime;
    EXPECT_EQ(ctx.copyQueue.CopyToTime, c.endTime) << "kept as typed for the next opening";
    EXPECT_EQ(host.noReports, c.queued == 0 ? 1 : 0) << c.endTime;
    // Running the queue empties it before the next case queues again.
    ASSERT_TRUE(RunEngine());
  }
}

TEST_F(CopyDialogTest, APeriodWithoutReports) {
  // A progress dialog is up beforehand, and the checks below include that QLAskDlg is left null.
  host.ShowProgressDialog();
  CopyDialogModel d = Filled(dir / "out.txt", "235959");
  // The day after the stored reports, so the period holds none.
  d.fields.BeginDate1 = d.fields.EndDate1 = "20240313";
  ASSERT_TRUE(d.OKBtnClick());
  d.FormDestroy();
  EXPECT_EQ(host.noReports, 1);
  // Two beeps, the same count a cancelled dialog gives.
  EXPECT_EQ(host.beeps.size(), 2u);
  EXPECT_FALSE(FileExists(dir / kCopyQueueFileName));
  EXPECT_EQ(ctx.copyQueue.QLAskDlg, nullptr);
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  EXPECT_EQ(ctx.state.StatusText, "On Line");
  EXPECT_FALSE(ctx.copyQueue.CopyTargetFile.IsOpen());
  EXPECT_FALSE(FileExists(dir / "out.txt")) << "no empty file made for nothing";

  // A file that was there keeps what it holds, whatever the answer.
  for (const bool overwrite : {true, false}) {
    // Whatever the user answers about the existing file, an empty period leaves that file as it
    // was.
    dir.WriteFile("kept.txt", "AN OLDER COPY");
    host.deleteExisting = overwrite;
    CopyDialogModel again = Filled(dir / "kept.txt", "235959");
    again.fields.BeginDate1 = again.fields.EndDate1 = "20240313";
    ASSERT_TRUE(again.OKBtnClick());
    again.FormDestroy();
    EXPECT_EQ(dir.ReadFile("kept.txt"), "AN OLDER COPY") << (overwrite ? "Yes" : "No");
  }
}

TEST_F(CopyDialogTest, CancelQueuesNothing) {
  CopyDialogModel d = Filled(dir / "out.txt", "235959");
  d.Cancel();
  d.FormDestroy();
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  EXPECT_FALSE(FileExists(dir / kCopyQueueFileName));
  // The dialog's ending beeps twice even when it is cancelled.
  EXPECT_EQ(host.beeps.size(), 2u);
  EXPECT_EQ(host.noReports, 0);
}

TEST_F(CopyDialogTest, ATargetThatCannotBeMadeStartsNoCopy) {
  // The user is told why, and the dialog stays open to mend the name.
  dir.WriteFile("elsewhere", "not to be written through a link");
  // A link to a real file, so the test can show that the dialog will not write through it.
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "link.txt").c_str()), 0);
  const struct {
    std::string name;
    const char* why;
  } cases[] = {
      {dir / "no-folder/out.txt", "No such file or directory"},
      {dir / "link.txt", "a symbolic link"},
  };
  // For each case, OK fails, the open error is nonzero, exactly one message names both the reason
  // and the path, and no copy starts.
  for (const auto& c : cases) {
    host.targetProblems.clear();
    CopyDialogModel d = Filled(c.name, "235959");
    EXPECT_FALSE(d.OKBtnClick()) << c.name;
    EXPECT_NE(d.TargetOpenError, 0) << c.name;
    ASSERT_EQ(host.targetProblems.size(), 1u) << c.name;
    EXPECT_NE(host.targetProblems[0].find(c.why), std::string::npos) << host.targetProblems[0];
    EXPECT_NE(host.targetProblems[0].find(c.name), std::string::npos) << host.targetProblems[0];
    EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  }
  // The file behind the link was not written.
  EXPECT_EQ(dir.ReadFile("elsewhere"), "not to be written through a link");

  // An export has nobody to ask: plenty of space, and still no copy starts.
  host.freeKB = 1'000'000;
  flat.FlatFileExportBusy = true;
  // A viewer position that must survive the failed export.
  ctx.viewer.ViewDay = "20240301";
  CopyDialogModel d = Filled(dir / "no-folder/out.txt", "235959");
  // ClickOkFromOutside is OK pressed for an export. Its failure shows in the status text, the
  // beeps and the error log.
  d.ClickOkFromOutside();
  EXPECT_NE(d.TargetOpenError, 0);
  d.FormDestroy();
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  EXPECT_EQ(ctx.state.StatusText, "Diskette Error!!");
  EXPECT_EQ(host.beeps.size(), 5u) << "three for the error, two as the dialog ends";
  EXPECT_FALSE(FileExists(dir / kCopyQueueFileName));
  EXPECT_EQ(ctx.viewer.ViewDay, "20240301") << "the viewer stays where it was";
  EXPECT_EQ(ctx.viewer.ViewRecordNo, 0);
  EXPECT_NE(ctx.state.errorLog.Pending().back().find("cannot be created"), std::string::npos);
}

// Pressed from outside (an export) while another job holds the target, the
// dialog touches neither that job's target nor its queue.
TEST_F(CopyDialogTest, AnOkThatFindsTheTargetTakenTouchesNothing) {
  // A copy started from the dialog now holds the target, while its queue has not yet run.
  CopyDialogModel running = Filled(dir / "running.txt", "235959");
  ASSERT_TRUE(running.OKBtnClick());
  running.FormDestroy();
  ASSERT_EQ(RunningTargetJob(ctx.printQueue, ctx.copyQueue), TargetJob::Copy);
  // The queue file as it stands, kept to check that the second OK leaves it unchanged.
  const std::string queue = dir.ReadFile(kCopyQueueFileName);

  flat.FlatFileExportBusy = true;
  CopyDialogModel fromOutside = Filled(dir / "export.txt", "235959");
  fromOutside.ClickOkFromOutside();
  fromOutside.FormDestroy();
  EXPECT_TRUE(host.targetProblems.empty()) << "nobody to show it to";
  // The running copy keeps its own target name.
  EXPECT_EQ(ctx.copyQueue.CopyTargetName, dir / "running.txt");
  EXPECT_EQ(dir.ReadFile(kCopyQueueFileName), queue);
  EXPECT_FALSE(FileExists(dir / "export.txt"));
  flat.FlatFileExportBusy = false;
  // With the export flag cleared, the held copy runs to its end in its own file.
  ASSERT_TRUE(RunEngine());
  EXPECT_NE(dir.ReadFile("running.txt").find("SECOND"), std::string::npos);
}

TEST_F(CopyDialogTest, PrintToFilePage) {
  CopyDialogModel d(ctx, flat, host);
  d.FormCreate();
  d.fields.NumberOfChars1 = "100";
  // Switching to page 2 carries page 1's line length across.
  d.TabbedNotebook1Click(2);
  EXPECT_EQ(d.fields.NumberOfChars2, "100");
  d.fields.CopyName2 = dir / "print.txt";
  // OK on this page makes a print to file: it sets the printer's line length and opens the target,
  // but starts no copy queue.
  ASSERT_TRUE(d.OKBtnClick());
  d.FormDestroy();
  EXPECT_TRUE(ctx.printQueue.PrintToFile);
  EXPECT_EQ(ctx.settings.printer.CharsPerLine, 100);
  EXPECT_EQ(ctx.copyQueue.CopyTargetName, dir / "print.txt");
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
  EXPECT_TRUE(ctx.copyQueue.CopyTargetFile.IsOpen());
}

}  // namespace
}  // namespace quorlen
