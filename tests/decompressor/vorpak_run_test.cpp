#include "decompressor/vorpak_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <utility>

#include "core/report_body.h"
#include "decompressor/decoder_fixtures.h"
#include "support/bytes.h"
#include "support/post_queue.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::Bytes;
using testing::TempDir;

const std::string kRunCodedBlock = testing::CodedBlock();
const std::string kText = "\x02\r\n    AB\r\nX\r\n\x03\r\n";

class VorpakRunTest : public ::testing::Test {
 protected:
  // Starts a run of names (added to the work list) and runs its slices to
  // the end; false when there was nothing to do.
  bool Run(std::vector<std::string> names) {
    for (std::string& name : names) name = dir_ / name;
    list_.Add(names);
    lines_.clear();
    outcome_.reset();
    if (!run_.Start(list_, names_, true, Hooks())) return false;
    queue_.Drain();
    return true;
  }
  RunHooks Hooks() {
    RunHooks hooks;
    hooks.resultLine = [this](const std::string& line) { lines_.push_back(line); };
    hooks.progress = [this](std::size_t done, std::size_t total) {
      progress_.emplace_back(done, total);
    };
    hooks.ended = [this](const RunOutcome& outcome) { outcome_ = outcome; };
    return hooks;
  }
  // The result lines with the folder taken off.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (std::string line : lines_) {
      for (std::size_t at; (at = line.find(dir_.path())) != std::string::npos;) {
        line.erase(at, dir_.path().size());
      }
      out.push_back(line);
    }
    return out;
  }
  std::map<std::string, std::string> Snapshot(const std::vector<std::string>& names) const {
    std::map<std::string, std::string> files;
    for (const std::string& name : names) files[name] = dir_.ReadFile(name);
    return files;
  }
  bool Exists(const std::string& name) const {
    struct stat st {};
    return ::stat((dir_ / name).c_str(), &st) == 0;
  }

  TempDir dir_;
  WorkList list_;
  OutputNameMapper names_;
  ReportFileDecoder decoder_;
  FakeClock clock_;
  testing::PostQueue queue_;
  WorkListRun run_{clock_, queue_, decoder_};
  std::vector<std::string> lines_;
  std::vector<std::pair<std::size_t, std::size_t>> progress_;
  std::optional<RunOutcome> outcome_;
};

TEST_F(VorpakRunTest, DecodesEachItemAndListsTheFilesWritten) {
  dir_.WriteFile("d/20030604.07", kRunCodedBlock);
  dir_.WriteFile("d/20030604.IDX", std::string(40, '\0'));
  dir_.WriteFile("d/20030604.H05", "1,2,3\r\n");
  dir_.WriteFile("d/Notes", kRunCodedBlock);
  ASSERT_TRUE(Run({"d/20030604.07", "d/20030604.IDX", "d/20030604.H05", "d/Notes"}));
  ASSERT_TRUE(outcome_);
  EXPECT_EQ(outcome_->end, RunOutcome::End::kCompleted);
  EXPECT_EQ(outcome_->done, 4u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"d/20030604.07t", "d/Notes.t"}));
  EXPECT_EQ(dir_.ReadFile("d/20030604.07t"), kText);
  EXPECT_FALSE(Exists("d/20030604.IDt"));
  EXPECT_TRUE(list_.empty()) << "a completed run empties the work list";
  EXPECT_TRUE(list_.okEnabled());

  EXPECT_FALSE(Run({})) << "nothing to do";
  EXPECT_FALSE(outcome_);
  EXPECT_EQ(queue_.waiting(), 0u);
  EXPECT_TRUE(list_.okEnabled());
}

TEST_F(VorpakRunTest, DestinationFolderTakesTheOutputs) {
  dir_.WriteFile("M200306/Day04/20030604.07", kRunCodedBlock);
  ASSERT_EQ(::mkdir((dir_ / "out").c_str(), 0700), 0);
  names_.SetDestination(dir_ / "out");
  Run({"M200306/Day04/20030604.07"});
  EXPECT_EQ(Lines(), (std::vector<std::string>{"out/20030604.07t"}));
  EXPECT_EQ(dir_.ReadFile("out/20030604.07t"), kText);
  EXPECT_FALSE(Exists("M200306/Day04/20030604.07t"));
}

TEST_F(VorpakRunTest, NoInputIsEverWritten) {
  // An output name that is the input, an item's output that is another
  // item, and a link to an item under an output's name.
  const std::vector<std::string> inputs = {"a.dat", "x.07", "x.07t", "y.07", "Y.07"};
  for (const std::string& name : inputs) dir_.WriteFile(name, kRunCodedBlock + name);
  ASSERT_EQ(::symlink((dir_ / "y.07").c_str(), (dir_ / "Y.07t").c_str()), 0);
  const auto before = Snapshot(inputs);

  ASSERT_TRUE(Run(inputs));
  EXPECT_EQ(outcome_->end, RunOutcome::End::kCompleted);
  EXPECT_EQ(Snapshot(inputs), before);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"a.dat skipped", "x.07 skipped", "x.07t skipped",
                                               "y.07t", "Y.07 skipped"}));
}

// A name like an output's that leads elsewhere: a link to a file outside
// the folder is refused and said, and a second name of a stored data file
// gets a file of its own; what they lead to keeps its bytes.
TEST_F(VorpakRunTest, AnOutputNameIsNeverWrittenThrough) {
  dir_.WriteFile("outside/notes.txt", "the user's own notes");
  dir_.WriteFile("d/20261217.00", kRunCodedBlock);
  dir_.WriteFile("d/20261217.01", kRunCodedBlock);
  dir_.WriteFile("d/20261217.02", kRunCodedBlock);
  ASSERT_EQ(::symlink((dir_ / "outside/notes.txt").c_str(), (dir_ / "d/20261217.01t").c_str()), 0);
  ASSERT_EQ(::link((dir_ / "d/20261217.00").c_str(), (dir_ / "d/20261217.02t").c_str()), 0);

  Run({"d/20261217.01", "d/20261217.02"});
  EXPECT_EQ(Lines(), (std::vector<std::string>{"d/20261217.01t not written: a symbolic link",
                                               "d/20261217.02t"}));
  EXPECT_EQ(dir_.ReadFile("outside/notes.txt"), "the user's own notes");
  EXPECT_EQ(dir_.ReadFile("d/20261217.00"), kRunCodedBlock);
  EXPECT_EQ(dir_.ReadFile("d/20261217.02t"), kText);
}

// In a data folder (found by its settings file or a month folder of the
// store), an output never takes the place of one of the program's own files,
// under its name or another one.
TEST_F(VorpakRunTest, AnOutputNeverReplacesAFileTheProgramKeeps) {
  dir_.WriteFile("data/Quorlenc.INI", "[Preferences]\r\n");
  dir_.WriteFile("data/QLSweep.DAT", "the sweep time");
  dir_.WriteFile("data/Quorlen.Exc", "the exchanges");
  dir_.WriteFile("data/M202612/Day17/20261217.03", kRunCodedBlock);
  dir_.WriteFile("data/M202612/Day17/20261217.04", kRunCodedBlock);
  dir_.WriteFile("in/QLSweep.DA", kRunCodedBlock);
  ASSERT_EQ(::link((dir_ / "data/Quorlen.Exc").c_str(),
                   (dir_ / "data/M202612/Day17/20261217.03t").c_str()),
            0);

  Run({"data/M202612/Day17/20261217.03", "data/M202612/Day17/20261217.04"});
  EXPECT_EQ(Lines(), (std::vector<std::string>{"data/M202612/Day17/20261217.03t not written: a "
                                               "second name of the program's own file Quorlen.Exc",
                                               "data/M202612/Day17/20261217.04t"}));
  names_.SetDestination(dir_ / "data");
  Run({"in/QLSweep.DA"});
  EXPECT_EQ(Lines(), (std::vector<std::string>{"data/QLSweep.DAt not written: the program's own "
                                               "file QLSweep.DAT"}));
  EXPECT_EQ(dir_.ReadFile("data/QLSweep.DAT"), "the sweep time");
  EXPECT_FALSE(Exists("data/QLSweep.DAt"));
  EXPECT_EQ(dir_.ReadFile("data/Quorlen.Exc"), "the exchanges");
  EXPECT_EQ(dir_.ReadFile("data/M202612/Day17/20261217.04t"), kText);
}

TEST_F(VorpakRunTest, UnreadableInputsAndUnwritableOutputsAreToldAndTheRunGoesOn) {
  dir_.WriteFile("good.07", kRunCodedBlock);
  dir_.WriteFile("in/kept.07", kRunCodedBlock);
  dir_.WriteFile("blocker", "a file where a folder should be");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.07").c_str(), 0600), 0);
  dir_.WriteFile("gone.07", kRunCodedBlock);
  list_.Add({dir_ / "gone.07"});
  ASSERT_EQ(::unlink((dir_ / "gone.07").c_str()), 0);

  Run({"pipe.07", "good.07"});
  ASSERT_EQ(Lines().size(), 3u);
  EXPECT_EQ(Lines()[0], "gone.07 not decoded: No such file or directory");
  EXPECT_EQ(Lines()[1], "pipe.07 not decoded: not a regular file");
  EXPECT_EQ(Lines()[2], "good.07t");
  EXPECT_FALSE(Exists("gone.07t")) << "no empty output for an input that cannot be read";
  EXPECT_FALSE(Exists("pipe.07t"));

  // A destination that cannot take files.
  names_.SetDestination(dir_ / "blocker");
  Run({"in/kept.07", "good.07"});
  EXPECT_EQ(Lines(), (std::vector<std::string>{"blocker/kept.07t not written: Not a directory",
                                               "blocker/good.07t not written: Not a directory"}));
  if (::geteuid() != 0) {  // root writes anywhere
    ASSERT_EQ(::mkdir((dir_ / "readonly").c_str(), 0500), 0);
    names_.SetDestination(dir_ / "readonly");
    Run({"in/kept.07"});
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"readonly/kept.07t not written: Permission denied"}));
  }
}

// A report the decoder leaves out (damaged, cut off) is said below its
// file's line, and the run goes on: the reports after it and the next files
// are decoded.
TEST_F(VorpakRunTest, ReportsLeftOutAreSaidAndTheRunGoesOn) {
  dir_.WriteFile("a.07", kRunCodedBlock);
  dir_.WriteFile("b.07", kRunCodedBlock + "QZ" + Bytes({0x00, 0x06}) + std::string(6, '\xFF') +
                             std::string(50, '\xAA') + kRunCodedBlock +
                             kRunCodedBlock.substr(0, 9));
  dir_.WriteFile("c.07", kRunCodedBlock);
  ASSERT_TRUE(Run({"a.07", "b.07", "c.07"}));
  EXPECT_EQ(outcome_->end, RunOutcome::End::kCompleted);
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{
                "a.07t", "b.07t",
                "b.07: the report at byte 64 is left out: the compressed report at byte "
                "64 is damaged",
                "b.07: the report at byte 188 is left out: the file ends inside it", "c.07t"}));
  EXPECT_EQ(dir_.ReadFile("b.07t"), kText + kText);
  EXPECT_EQ(dir_.ReadFile("c.07t"), kText);
  EXPECT_TRUE(list_.items().empty());
  EXPECT_TRUE(list_.okEnabled());
}

// A long run is worked off in slices, each bounded in files and in time;
// between two slices the event loop runs whatever else waits, and a stop
// there ends the run: the files handled leave the work list, the others
// stay, with no output written for them.
TEST_F(VorpakRunTest, RunsInBoundedSlicesAndStopsBetweenFiles) {
  constexpr std::size_t kFiles = 300;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kFiles; ++i) {
    names.push_back("many/" + std::to_string(1000 + i) + ".07");
    dir_.WriteFile(names.back(), kRunCodedBlock);
  }
  for (std::string& name : names) name = dir_ / name;
  list_.Add(names);

  // Each file takes 10 ms on the clock: a slice ends after three.
  RunHooks hooks = Hooks();
  hooks.resultLine = [this](const std::string& line) {
    lines_.push_back(line);
    clock_.AdvanceMs(10);
  };
  ASSERT_TRUE(run_.Start(list_, names_, true, std::move(hooks)));
  EXPECT_FALSE(run_.Start(list_, names_, true, Hooks())) << "one run at a time";
  EXPECT_TRUE(lines_.empty()) << "nothing is decoded before the event loop runs";
  EXPECT_FALSE(list_.okEnabled());
  EXPECT_EQ(queue_.RunWaiting(), 1);
  EXPECT_EQ(lines_.size(), 3u);
  ASSERT_EQ(progress_.size(), 1u);
  EXPECT_EQ(progress_.back(), std::make_pair(std::size_t{3}, kFiles));

  // Without the clock moving a slice stops at its count of files.
  run_.Stop();
  queue_.Drain();  // the stopped run's next slice
  lines_.clear();
  progress_.clear();
  list_.Clear();
  list_.Add(names);
  ASSERT_TRUE(run_.Start(list_, names_, true, Hooks()));
  EXPECT_EQ(queue_.RunWaiting(), 1);
  EXPECT_EQ(progress_.back().first, WorkListRun::kSliceFiles);
  EXPECT_EQ(queue_.RunWaiting(), 1);
  EXPECT_EQ(progress_.back().first, 2 * WorkListRun::kSliceFiles);
  EXPECT_TRUE(run_.running());

  run_.Stop();
  EXPECT_FALSE(run_.running());
  ASSERT_TRUE(outcome_);
  EXPECT_EQ(outcome_->end, RunOutcome::End::kStopped);
  const std::size_t done = 2 * WorkListRun::kSliceFiles;
  EXPECT_EQ(outcome_->done, done);
  EXPECT_EQ(lines_.size(), done + 1);
  EXPECT_EQ(lines_.back(), "Stopped after " + std::to_string(done) + " of " +
                               std::to_string(kFiles) + " files; the other " +
                               std::to_string(kFiles - done) + " stay in the work list");
  ASSERT_EQ(list_.items().size(), kFiles - done);
  EXPECT_EQ(list_.items().front(), names[done]);
  EXPECT_TRUE(list_.okEnabled());
  EXPECT_TRUE(Exists("many/" + std::to_string(1000 + done - 1) + ".07t"));
  EXPECT_FALSE(Exists("many/" + std::to_string(1000 + done) + ".07t"));
  // The slice posted before the stop does nothing.
  queue_.Drain();
  EXPECT_EQ(lines_.size(), done + 1);

  // The next run goes on with the files left.
  ASSERT_TRUE(run_.Start(list_, names_, true, Hooks()));
  queue_.Drain();
  EXPECT_EQ(outcome_->end, RunOutcome::End::kCompleted);
  EXPECT_EQ(outcome_->total, kFiles - done);
  EXPECT_TRUE(list_.empty());
  EXPECT_TRUE(Exists("many/" + std::to_string(1000 + kFiles - 1) + ".07t"));
}

// A run whose engine is gone leaves its posted slice without effect.
TEST_F(VorpakRunTest, ASliceOutlivingItsRunDoesNothing) {
  dir_.WriteFile("a.07", kRunCodedBlock);
  list_.Add({dir_ / "a.07"});
  {
    WorkListRun run(clock_, queue_, decoder_);
    ASSERT_TRUE(run.Start(list_, names_, true, Hooks()));
  }
  queue_.Drain();
  EXPECT_TRUE(lines_.empty());
  EXPECT_FALSE(Exists("a.07t"));
}

}  // namespace
}  // namespace quorlen
