/*
 * Decodes a work list one file at a time in slices posted through the poster, so the caller's
 * event loop keeps running between them. Start copies the items and records which files the inputs
 * are. Each slice handles a few items, reports progress and posts the next slice. End is reached
 * on completion or through Stop; it invalidates any slice already posted, trims the work list and
 * calls the ended hook.
 */
#include "decompressor/vorpak_run.h"

#include <sys/stat.h>

#include <utility>

namespace quorlen {

WorkListRun::WorkListRun(const Clock& clock, Poster& poster, ReportFileDecoder& decoder)
    : clock_(clock), poster_(poster), decoder_(decoder) {}

WorkListRun::~WorkListRun() = default;

bool WorkListRun::Start(WorkList& list, const OutputNameMapper& names, bool controlChars,
                        RunHooks hooks) {
  if (running()) return false;
  if (list.empty()) {
    list.SetOkEnabled(true);
    return false;
  }
  list_ = &list;
  list_->SetOkEnabled(false);
  // The run works on its own copy of the items; the work list itself changes only in End.
  items_ = list.items();
  names_ = names;
  controlChars_ = controlChars;
  hooks_ = std::move(hooks);
  next_ = 0;
  // No output may replace a file of the work list, whatever its name.
  inputs_.clear();
  // Device and inode catch an output that is an input under another path; an input that stat
  // cannot read is left out.
  for (const std::string& item : items_) {
    struct stat st {};
    if (::stat(item.c_str(), &st) == 0) inputs_.emplace(st.st_dev, st.st_ino);
  }
  PostSlice();
  return true;
}

void WorkListRun::Stop() {
  if (running()) End(RunOutcome::End::kStopped);
}

void WorkListRun::PostSlice() {
  // The task runs Slice only if the generation counter still exists and still holds the value
  // captured here, so a slice posted before an End does nothing.
  poster_.Post([this, alive = std::weak_ptr<std::uint64_t>(generation_), run = *generation_] {
    const auto generation = alive.lock();
    if (generation && *generation == run && running()) Slice();
  });
}

void WorkListRun::Slice() {
  const std::int64_t start = clock_.TickMs();
  for (std::size_t handled = 0; next_ < items_.size() && handled < kSliceFiles; ++handled) {
    HandleItem(items_[next_]);
    ++next_;
    // The clock is checked only after an item, so each slice decodes at least one item, however
    // long it takes.
    if (clock_.TickMs() - start >= kSliceMs) break;
  }
  if (hooks_.progress) hooks_.progress(next_, items_.size());
  if (next_ == items_.size()) {
    End(RunOutcome::End::kCompleted);
  } else {
    PostSlice();
  }
}

void WorkListRun::HandleItem(const std::string& item) {
  const MappedOutput mapped = names_.Map(item);
  if (mapped.kind == MappedOutput::Kind::kNotDecoded) return;
  struct stat st {};
  if (mapped.kind == MappedOutput::Kind::kOntoItself ||
      (::stat(mapped.output.c_str(), &st) == 0 && inputs_.contains({st.st_dev, st.st_ino}))) {
    Line(item + " skipped");
    return;
  }
  const DecodeResult result = decoder_.DecodeReportFile(item, mapped.output, controlChars_);
  Line(result.ok() ? mapped.output : result.message);
  for (const std::string& note : result.notes) Line(item + ": " + note);
}

void WorkListRun::Line(const std::string& text) {
  if (hooks_.resultLine) hooks_.resultLine(text);
}

void WorkListRun::End(RunOutcome::End end) {
  // Raised first, so a slice already posted finds a new generation and returns.
  ++*generation_;
  RunOutcome outcome;
  outcome.end = end;
  outcome.done = next_;
  outcome.total = items_.size();
  WorkList& list = *list_;
  list_ = nullptr;
  // With 3 of 10 done, the first 3 items leave the list and the line says the other 7 stay.
  if (end == RunOutcome::End::kStopped) {
    Line("Stopped after " + std::to_string(outcome.done) + " of " + std::to_string(outcome.total) +
         " files; the other " + std::to_string(outcome.total - outcome.done) +
         " stay in the work list");
    list.RemoveFirst(outcome.done);
  } else {
    list.Clear();
  }
  list.SetOkEnabled(true);
  items_.clear();
  inputs_.clear();
  // hooks_ is emptied before ended runs, so a Start called from inside ended keeps the hooks it
  // sets.
  RunHooks hooks = std::move(hooks_);
  hooks_ = {};
  if (hooks.ended) hooks.ended(outcome);
}

}  // namespace quorlen
