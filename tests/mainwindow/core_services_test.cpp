/*
 * These tests cover CoreServices, which joins a ProgramContext to a StoreWriter. They check the
 * start-up reset of analysis, call-out and link state, the status inputs built from the writer and
 * the tables, and the retention and copy-queue clean-up that act on files in a temporary work
 * directory. Each test builds the clock, the context, the writer and then the services in that
 * order, because each constructor takes the objects made before it.
 */
#include "mainwindow/core_services.h"

#include <gtest/gtest.h>

#include "core/copy_queue.h"
#include "core/program_context.h"
#include "platform/file_names.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

TEST(CoreServices, StartUpValuesOfTheOtherParts) {
  FakeClock clock({2024, 3, 2, 14, 5, 0, 0});
  ProgramContext ctx(clock);
  StoreWriter writer(ctx);
  CoreServices services(ctx, writer);
  // Every field is dirtied before the reset, so each expectation shows a real reset rather than an
  // untouched default.
  ctx.services.analysisState.KpiTimers[7] = T_KpiTimer{true, 4, "x"};
  ctx.services.analysisState.AlarmBeepCycle = 5;
  ctx.services.callOut.CallOutBusy = true;
  ctx.services.links.ExchangeFlags[3] = 0;
  writer.DateTimeError = true;
  services.ResetForStartup();
  EXPECT_FALSE(ctx.services.analysisState.KpiTimers[7].Active);
  EXPECT_EQ(ctx.services.analysisState.KpiTimers[7].Text, "");
  EXPECT_EQ(ctx.services.analysisState.AlarmBeepCycle, 0);
  EXPECT_FALSE(ctx.services.callOut.CallOutBusy);
  // Every exchange flag ends at 1 after the reset, including index 3, which was set to 0 above.
  for (auto f : ctx.services.links.ExchangeFlags) EXPECT_EQ(f, 1);
  for (auto f : ctx.services.links.GroupFlags) EXPECT_EQ(f, 1);
  // The last store day is the fake clock's date, 2 March 2024, written as yyyymmdd.
  EXPECT_EQ(writer.LastStoreDay, "20240302");
  EXPECT_FALSE(writer.DateTimeError);
}

TEST(CoreServices, StatusSeesTheStoreWriterAndTheSelection) {
  FakeClock clock;
  ProgramContext ctx(clock);
  StoreWriter writer(ctx);
  CoreServices services(ctx, writer);
  writer.DateTimeError = true;
  writer.DateErrorText = "20240302 1405";
  ctx.tables.ExchangeNames[5] = "LUND";
  ctx.tables.ExchangeFilter = 5;
  ctx.tables.FilterTable[60].Name = "Default Filter";
  ctx.tables.ActiveFilterNo = 60;
  // StatusInputsNow copies the writer's date error fields and looks up names: the exchange name by
  // ExchangeFilter (5 gives "LUND") and the filter name by ActiveFilterNo in FilterTable.
  const StatusInputs in = services.StatusInputsNow();
  EXPECT_TRUE(in.DateTimeError);
  EXPECT_EQ(in.DateErrorText, "20240302 1405");
  EXPECT_EQ(in.ExchangeName, "LUND");
  EXPECT_EQ(in.FilterName, "Default Filter");
  services.ClearExchangeFilter();
  EXPECT_EQ(ctx.tables.ExchangeFilter, 0);
}

// The idle handler's retention and start-up's copy-queue clean-up reach the
// store's own engines.
TEST(CoreServices, RetentionAndLeftOverCopyQueue) {
  testing::TempDir dir;
  FakeClock clock({2024, 3, 2, 14, 5, 0, 0});
  ProgramContext ctx(clock);
  ctx.state.WorkDir = dir.path();
  StoreWriter writer(ctx);
  CoreServices services(ctx, writer);
  // With the clock at 2 March 2024 and a one-month retention for group 1, the November 2023 day is
  // past the limit and the 1 March 2024 day is inside it.
  ctx.tables.GroupRetention[1] = 1;  // one month
  testing::WriteDay(dir.path(), "20231102", {testing::IndexRecord("20231102", "100000")});
  testing::WriteDay(dir.path(), "20240301", {testing::IndexRecord("20240301", "100000")});
  ctx.state.DeleteOldReportsDue = true;
  // DeleteOldReports works in steps and clears DeleteOldReportsDue once it has finished, so the
  // loop stops there; the 5000-step bound keeps the test from running forever if the flag is never
  // cleared.
  for (int step = 0; step < 5000 && ctx.state.DeleteOldReportsDue; ++step) {
    services.DeleteOldReports();
  }
  EXPECT_FALSE(ctx.state.DeleteOldReportsDue);
  // Each day file sits under M<yyyymm>/Day<dd>/<yyyymmdd>.01, so this is the November day written
  // above.
  EXPECT_FALSE(FileExists(dir / "M202311/Day02/20231102.01"));
  EXPECT_TRUE(FileExists(dir / "M202403/Day01/20240301.01"));

  dir.WriteFile("QLCopQue.IDX", std::string(19, '\0'));
  // A copy-queue index found in the work directory is removed by ClearCopyQueue.
  services.ClearCopyQueue();
  EXPECT_FALSE(FileExists(dir / "QLCopQue.IDX"));
}

}  // namespace
}  // namespace quorlen
