/*
 * Checks that CoreServices, built over a ProgramContext with a fake clock and a StoreWriter,
 * resets the writer's day and date error at startup, gathers status fields from the writer and the
 * context, clears the exchange filter, and runs retention by calling DeleteOldReports until its
 * due flag clears.
 */
#include "program/core_services.h"

#include <gtest/gtest.h>

#include "core/copy_queue.h"
#include "core/program_context.h"
#include "platform/file_names.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

TEST(CoreServices, StartUpValuesOfTheStoreWriter) {
  FakeClock clock({2024, 3, 2, 14, 5, 0, 0});
  ProgramContext ctx(clock);
  StoreWriter writer(ctx);
  CoreServices services(ctx, writer);
  // Set before the reset, so that the test shows ResetForStartup clears it; LastStoreDay comes
  // from the fake clock, 2024-03-02 giving "20240302".
  writer.DateTimeError = true;
  services.ResetForStartup();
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
  // Status looks the names up by number: exchange 5 gives "LUND", filter 60 gives "Default
  // Filter".
  ctx.tables.ExchangeFilter = 5;
  ctx.tables.FilterTable[60].Name = "Default Filter";
  ctx.tables.ActiveFilterNo = 60;
  ctx.viewer.ViewingMode = true;
  ctx.printQueue.PrintToFile = true;
  ctx.copyQueue.CopyTargetName = "/media/stick/print.txt";
  const StatusInputs in = services.StatusInputsNow();
  EXPECT_TRUE(in.ViewingMode);
  EXPECT_TRUE(in.PrintToFile);
  EXPECT_EQ(in.CopyTargetName, "/media/stick/print.txt");
  EXPECT_TRUE(in.DateTimeError);
  EXPECT_EQ(in.DateErrorText, "20240302 1405");
  EXPECT_EQ(in.ExchangeName, "LUND");
  EXPECT_EQ(in.FilterName, "Default Filter");
  services.ClearExchangeFilter();
  EXPECT_EQ(ctx.tables.ExchangeFilter, 0);
}

// The idle handler's retention reaches the store's own engine.
TEST(CoreServices, Retention) {
  testing::TempDir dir;
  FakeClock clock({2024, 3, 2, 14, 5, 0, 0});
  ProgramContext ctx(clock);
  ctx.state.WorkDir = dir.path();
  StoreWriter writer(ctx);
  CoreServices services(ctx, writer);
  ctx.tables.GroupRetention[1] = 1;  // one month
  testing::WriteDay(dir.path(), "20231102", {testing::IndexRecord("20231102", "100000")});
  testing::WriteDay(dir.path(), "20240301", {testing::IndexRecord("20240301", "100000")});
  ctx.state.DeleteOldReportsDue = true;
  // The sweep may take many calls; the loop ends once the flag clears, and the 5000 bound stops a
  // sweep that never finishes from hanging the test.
  for (int step = 0; step < 5000 && ctx.state.DeleteOldReportsDue; ++step) {
    services.DeleteOldReports();
  }
  EXPECT_FALSE(ctx.state.DeleteOldReportsDue);
  // With group 1 kept one month and today 2024-03-02, the November day is erased and 1 March
  // stays.
  EXPECT_FALSE(FileExists(dir / "M202311/Day02/20231102.01"));
  EXPECT_TRUE(FileExists(dir / "M202403/Day01/20240301.01"));
}

}  // namespace
}  // namespace quorlen
