#pragma once
// The daily compaction as the main window drives it: the engine rewrites the
// previous day's files in small steps (it paces itself between files and
// blocks), and tells its window which files it takes and what it does.

#include <memory>
#include <string>

namespace quorlen {

// The compaction window's lists.
class CompactionView {
 public:
  virtual ~CompactionView() = default;
  virtual void ClearLists() = 0;
  virtual void AddFile(const std::string& fullName) = 0;  // files being compacted
  virtual void AddAction(const std::string& line) = 0;    // the action list
  virtual void HideWindow() = 0;
};

class CompactionRun {
 public:
  virtual ~CompactionRun() = default;
  // One short step; true when the run has ended (its end line logged).
  virtual bool Step() = 0;
};

class CompactionService {
 public:
  virtual ~CompactionService() = default;
  // Starts the compaction of Day ("yyyymmdd"): the log's start line is
  // written and the files are collected as the run's first steps.
  virtual std::unique_ptr<CompactionRun> Execute1(const std::string& Day, CompactionView& view) = 0;
};

}  // namespace quorlen
