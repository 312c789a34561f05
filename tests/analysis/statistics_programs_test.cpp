/*
 * Checks that the analysis subsystem finds statistics programs in the data folder, sets a presence
 * flag and registers a menu command for each one found, and starts a program with the data folder
 * as its argument. LauncherRig builds a data folder with a blank in its name, a fake clock, a
 * program context and the subsystem over the context's registry. Program puts stub files there,
 * and Runs reads back what the stubs recorded.
 */
#include "analysis/statistics_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "analysis/analysis_subsystem.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

struct LauncherRig {
  // The subsystem registers its commands in ctx.registry, where the tests look them up and run
  // them.
  LauncherRig() : ctx(clock), analysis(ctx, ctx.registry) {
    std::filesystem::create_directories(work);
    ctx.state.WorkDir = work;
  }
  void Program(const std::string& name, const std::string& text, mode_t mode) const {
    // Writes the text, then sets the mode, so a test can offer an executable stub or a plain file.
    std::ofstream(work + name) << text;
    ::chmod((work + name).c_str(), mode);
  }
  // The lines the stub wrote, once there are at least n (or the deadline passed).
  std::vector<std::string> Runs(std::size_t n) const {
    std::vector<std::string> lines;
    // Rereads the whole file every 10 ms until n lines are there; after 20 seconds it returns what
    // it has.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      lines.clear();
      std::ifstream in(work + "runs.txt");
      for (std::string l; std::getline(in, l);) lines.push_back(l);
      if (lines.size() >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return lines;
  }

  testing::TempDir root;
  // The blank checks that the folder reaches the program as one argument.
  const std::string work = root / "data folder/";  // a blank in the name
  FakeClock clock{{2024, 3, 2, 14, 5, 0, 0}};
  ProgramContext ctx;
  AnalysisSubsystem analysis;
};

TEST(StatisticsPrograms, OnlyTheProgramInTheDataFolderIsOfferedAndStartedWithIt) {
  LauncherRig t;
  // Found without ".exe" and whatever the case; it records its arguments.
  t.Program("VEMRATKG", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"$1/runs.txt\"\n", 0755);
  EXPECT_EQ(t.analysis.FindStatisticsPrograms(), std::vector<std::string>{"Statistics {Tkg}"});
  const AnalysisState& a = t.analysis.state();
  EXPECT_TRUE(a.VemraTkgPresent);
  EXPECT_FALSE(a.VemraPresent || a.VemraGPresent || a.VemraCHPresent || a.VemraBscPresent ||
               a.VemraGMHPresent);
  // Only the command for the program found is registered.
  EXPECT_FALSE(t.ctx.registry.HasMenuCommand("Statistics"));

  ASSERT_TRUE(t.ctx.registry.RunMenuCommand("Statistics {Tkg}"));
  ASSERT_TRUE(t.ctx.registry.RunMenuCommand("Statistics {Tkg}"));
  // The stub records its argument count and first argument: one argument, the data folder with its
  // trailing slash.
  const std::string once = "1|" + t.work;
  EXPECT_EQ(t.Runs(2), (std::vector<std::string>{once, once}));
  EXPECT_TRUE(t.ctx.state.errorLog.Pending().empty());
}

TEST(StatisticsPrograms, AProgramThatCannotRunIsOfferedAndItsFailureLogged) {
  LauncherRig t;
  // Not executable, yet offered: the fault shows only on running it, logged with the full path.
  t.Program("Vemra.exe", "not a program", 0644);
  t.Program("vemrag", "", 0755);
  std::filesystem::create_directory(t.work + "Vemra_CH.exe");  // a folder is no program
  EXPECT_EQ(t.analysis.FindStatisticsPrograms(),
            (std::vector<std::string>{"Statistics", "Statistics {G}"}));
  EXPECT_FALSE(t.analysis.state().VemraCHPresent);
  ASSERT_TRUE(t.ctx.registry.RunMenuCommand("Statistics"));
  const auto& log = t.ctx.state.errorLog.Pending();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(t.work + "Vemra.exe"), std::string::npos) << log[0];

  // Gone at the next start-up: its flag and its command go with it.
  std::filesystem::remove(t.work + "Vemra.exe");
  // Searching again drops what is no longer there.
  t.analysis.FindStatisticsPrograms();
  EXPECT_FALSE(t.analysis.state().VemraPresent);
  EXPECT_FALSE(t.ctx.registry.HasMenuCommand("Statistics"));
}

}  // namespace
}  // namespace quorlen
