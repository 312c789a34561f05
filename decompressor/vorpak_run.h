#pragma once
// One run of Vorpak's work list: every item in order is decoded into the
// file its name maps to, and each outcome becomes a line of the result list.
// The run is worked off in slices posted to the event loop, each bounded in
// files and in time, so the window answers, shows its progress and can stop
// the run between two files.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decompressor/decode_report_file.h"
#include "decompressor/output_name_mapper.h"
#include "decompressor/work_list.h"
#include "platform/clock.h"
#include "platform/post.h"

namespace quorlen {

inline constexpr std::string_view kNothingToDo = "Nothing to do !";

struct RunOutcome {
  enum class End {
    kCompleted,  // every item was handled; the work list is emptied
    kStopped,    // stopped by the user; the items not handled stay listed
  };
  End end = End::kCompleted;
  std::size_t done = 0;   // items handled
  std::size_t total = 0;  // items the run was started with
};

// What the window does while a run goes on.
struct RunHooks {
  // A line for the result list.
  std::function<void(const std::string& line)> resultLine;
  // After each slice: the items handled so far, of total.
  std::function<void(std::size_t done, std::size_t total)> progress;
  // The run is over (also after Stop).
  std::function<void(const RunOutcome& outcome)> ended;
};

// The result lines: the output's name for a file written, then for each
// report the decoder left out (cut off, running into filler or into another
// report, damaged) "<item>: the report at byte <n> is left out: <why>";
// "<item> skipped" when the output would replace a file of the work list
// (the same file, under any name); "<item> not decoded: <why>", "<output>
// not written: <why>" or "<output> incomplete: <why>" when a file could not
// be read or written. The run goes on after each. Day indexes and
// statistics day files give no line. A stopped run ends with "Stopped after
// <done> of <total> files; the other <n> stay in the work list". The OK
// state of the list is off during the run and on after it.
class WorkListRun {
 public:
  // A slice handles at most this many items, and none more once this long
  // has passed on the clock since it began (a file is never cut).
  static constexpr std::size_t kSliceFiles = 64;
  static constexpr std::int64_t kSliceMs = 25;

  WorkListRun(const Clock& clock, Poster& poster, ReportFileDecoder& decoder);
  ~WorkListRun();
  WorkListRun(const WorkListRun&) = delete;
  WorkListRun& operator=(const WorkListRun&) = delete;

  // Starts a run of list's items into the outputs names gives them (as
  // they are now) and posts its first slice; false, starting nothing, when
  // the list is empty (the window says kNothingToDo) or a run goes on. list
  // is kept, unchanged, until the run ends, when the items handled leave it.
  bool Start(WorkList& list, const OutputNameMapper& names, bool controlChars, RunHooks hooks);
  // Ends the run at once, between two files: the items handled leave the
  // work list, the others stay. Nothing when no run goes on.
  void Stop();
  bool running() const { return list_ != nullptr; }

 private:
  using FileId = std::pair<std::uint64_t, std::uint64_t>;
  void PostSlice();
  void Slice();
  void HandleItem(const std::string& item);
  void Line(const std::string& text);
  void End(RunOutcome::End end);

  const Clock& clock_;
  Poster& poster_;
  ReportFileDecoder& decoder_;
  // The run a posted slice belongs to: a slice of a run that ended (or of a
  // run gone with its engine) does nothing.
  std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
  WorkList* list_ = nullptr;
  std::vector<std::string> items_;
  OutputNameMapper names_;
  bool controlChars_ = false;
  RunHooks hooks_;
  std::set<FileId> inputs_;  // no output may replace one of these
  std::size_t next_ = 0;
};

}  // namespace quorlen
