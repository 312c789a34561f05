#pragma once
// A small report store in a temporary folder, a recording CopyHost and the
// set-up of a copy queue, for the tests of the copy engine, the copy dialog
// and the flat-file export.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "copying/copy_engine.h"
#include "copying/copy_host.h"
#include "copying/flat_file_state.h"
#include "core/copy_queue.h"
#include "core/program_context.h"
#include "core/record_file.h"
#include "core/reference_tables.h"
#include "core/report_body.h"
#include "core/rrn_table.h"
#include "core/store_paths.h"
#include "platform/file_io.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace quorlen::testing {

class FakeProgress : public CopyProgressDialog {
 public:
  void UpdateStatus() override { ++updates; }
  void ShowZipGauge(bool shown) override { gaugeShown = shown; }
  void SetZipProgress(int percent) override { lastZipPercent = percent; }
  int updates = 0;
  bool gaugeShown = false;
  int lastZipPercent = -1;
};

class FakeCopyHost : public CopyHost {
 public:
  explicit FakeCopyHost(ProgramContext& ctx) : ctx_(ctx) {}

  void WriteLine(const std::string& text) override { lines.push_back(text); }
  void MessageBeep(std::uint32_t kind) override { beeps.push_back(kind); }
  std::int64_t MeasureFreeKB() override { return freeKB; }
  void ShowChangeDisk(const std::string& prompt, bool answerWanted) override {
    prompts.push_back(prompt);
    promptAnswerWanted.push_back(answerWanted);
  }
  void ShowProgressDialog() override {
    ++progressShown;
    ctx_.copyQueue.QLAskDlg = &progress;
  }
  void FreeProgressDialog() override {
    ++progressFreed;
    ctx_.copyQueue.QLAskDlg = nullptr;
  }
  void EnableCopyFunction(bool enabled) override { copyFunctionEnabled = enabled; }
  void SendAcknowledge(bool aborted) override { acks.push_back(aborted); }
  bool AskDeleteExisting() override {
    ++existingAsked;
    return deleteExisting;
  }
  void ShowNoReports() override { ++noReports; }
  void ShowTargetProblem(const std::string& text) override { targetProblems.push_back(text); }
  void ShowCopyEnded(const std::string& text) override { copiesEnded.push_back(text); }
  void ShowExportOutcome(const std::string& text, bool ordered) override {
    exportOutcomes.push_back(text);
    exportOutcomeOrdered.push_back(ordered);
  }

  std::vector<std::string> lines;
  std::vector<std::uint32_t> beeps;
  std::int64_t freeKB = 1'000'000;
  std::vector<std::string> prompts;
  std::vector<bool> promptAnswerWanted;
  int progressShown = 0;
  int progressFreed = 0;
  bool copyFunctionEnabled = true;
  std::vector<bool> acks;
  bool deleteExisting = true;
  int existingAsked = 0;
  int noReports = 0;
  std::vector<std::string> targetProblems;
  std::vector<std::string> copiesEnded;
  std::vector<std::string> exportOutcomes;
  std::vector<bool> exportOutcomeOrdered;
  FakeProgress progress;

 private:
  ProgramContext& ctx_;
};

// A store in a temporary folder with a program context and an engine on it.
class CopyTestBase : public ::testing::Test {
 protected:
  CopyTestBase() : clock({2024, 3, 12, 10, 0, 0, 0}), ctx(clock), host(ctx) {
    ctx.state.WorkDir = dir.path();
    SetSystemDefaults(ctx.state, ctx.tables);
    SelectFilter(ctx.tables, 0);
    InitScrollBuffer(ctx);
    // RRN 100 is in group 1, so the stored reports pass the filter "none".
    dir.WriteFile(kRrnFileName, " 00000 00 00 N\r\n 00100 01 00 N\r\n");
    ReadRrnLstFromFile(ctx.state, ctx.tables);
  }

  // Stores a report of lines in form into the data file of Day and group;
  // the record is kept for the day's index (written by WriteIndexes).
  TDayIndexRecord Store(const std::string& Day, const std::vector<std::string>& lines,
                        BodyForm form, std::uint8_t flags = 0, std::uint8_t group = 7,
                        std::uint8_t exchange = 0, const std::string& time = "100000") {
    TDayIndexRecord r = IndexRecord(Day, time, 0, group, exchange);
    r.Flags = flags;
    r.Rrn = 100;
    std::filesystem::create_directories(StorageDir(dir.path(), r, ctx.tables.ExchangeNames));
    const StoreStatus s = StoreReportBody(DataPath(r), lines, form, r);
    EXPECT_TRUE(s.ok()) << s.message;
    days_[Day].push_back(r);
    return r;
  }

  std::string DataPath(const TDayIndexRecord& r) const {
    return DayDataFilePath(dir.path(), r, ctx.tables.ExchangeNames);
  }

  void WriteIndexes() {
    for (const auto& [day, records] : days_) WriteDay(dir.path(), day, records);
  }

  // A queue of these reports, a new target and the engine at state 1.
  void QueueCopy(const std::vector<TDayIndexRecord>& records, bool coded,
                 const std::string& target = "copy.out") {
    CopyQueue& q = ctx.copyQueue;
    RecordFile file(kCopyQueueEntrySize);
    ASSERT_EQ(file.Open(dir / kCopyQueueFileName, RecordFile::Mode::kCreate), 0);
    std::int32_t n = 0;
    for (const TDayIndexRecord& r : records) {
      ASSERT_EQ(file.Write(n++, EncodeCopyQueueEntry(CopyQueueEntryFor(r.Date, r))), 0);
    }
    ctx.copyQueue.CopyTargetName = dir / target;
    ASSERT_EQ(q.CopyTargetFile.Create(ctx.copyQueue.CopyTargetName), 0);
    q.CopyTargetFile.FreeKB = host.freeKB;
    q.CopyTargetFile.SetLimitForFreeKB(host.freeKB);
    q.CopyCompressed = coded;
    q.CopyQueueActive = true;
    q.CopyQueueReadPos = 0;
    q.CopyQueueCount = n;
    q.CopyState = 1;
  }

  // Runs the engine until the queue is done or it waits for an answer;
  // false when it did neither within a generous number of steps.
  bool RunEngine() {
    for (int i = 0; i < 1'000'000; ++i) {
      if (!ctx.copyQueue.CopyQueueActive) return true;
      engine.CheckCopyQueue();
      if (engine.WaitingForAnswer()) return true;
    }
    return false;
  }

  std::string Target(const std::string& name = "copy.out") const { return dir.ReadFile(name); }
  static std::string ReadPath(const std::string& path) {
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(path, bytes), 0) << path;
    return bytes;
  }

  TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  FakeCopyHost host;
  FlatFileState flat;
  CopyEngine engine{ctx, flat, host};

 private:
  std::map<std::string, std::vector<TDayIndexRecord>> days_;
};

}  // namespace quorlen::testing
