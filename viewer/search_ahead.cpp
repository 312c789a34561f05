#include "viewer/search_ahead.h"

#include <algorithm>
#include <utility>

namespace quorlen {

SearchAhead::SearchAhead(int helpers) : slots_(kSlots) {
  for (int part = 0; part <= helpers; ++part) parts_.push_back(std::make_unique<Part>());
  for (int part = 1; part <= helpers; ++part) threads_.emplace_back([this, part] { Serve(part); });
}

SearchAhead::~SearchAhead() {
  Drop();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

int SearchAhead::HelpersForThisMachine(int max) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 0, max);
}

void SearchAhead::Begin(const std::string& dayDir, bool backward, std::int32_t from,
                        const SearchCriteria& search, Store store) {
  Drop();
  // Nothing is taken now, so nothing reads these while they change.
  dayDir_ = dayDir;
  backward_ = backward;
  frontier_ = from;
  search_ = search;
  store_ = std::move(store);
  streaming_ = true;
}

std::int32_t SearchAhead::HeldBeyond(std::int32_t n) const {
  if (!streaming_) return 0;
  return std::max(backward_ ? n - frontier_ - 1 : frontier_ - n - 1, 0);
}

bool SearchAhead::Extend(std::int32_t first, const std::vector<TDayIndexRecord>& records,
                         const std::vector<char>& wanted) {
  const auto count = static_cast<std::int32_t>(records.size());
  if (!streaming_ || count == 0 || wanted.size() != records.size()) return false;
  if (backward_ ? first + count - 1 != frontier_ : first != frontier_) return false;
  const std::uint64_t published = published_.load();
  const auto runs = static_cast<std::uint64_t>((count + kRunLength - 1) / kRunLength);
  // A slot is used again only for a run after the one it held was answered.
  if (published + runs - answered_ > kSlots) return false;
  for (std::uint64_t i = 0; i < runs; ++i) {
    Run& run = Slot(published + i);
    const auto offset = static_cast<std::int32_t>(i) * kRunLength;
    const std::int32_t length = std::min(kRunLength, count - offset);
    // Backward, the stream's first run holds the last records.
    const std::int32_t at = backward_ ? count - offset - length : offset;
    run.first = first + at;
    run.records.assign(records.begin() + at, records.begin() + at + length);
    run.wanted.assign(wanted.begin() + at, wanted.begin() + at + length);
    run.lacks.assign(static_cast<std::size_t>(length), 0);
  }
  frontier_ = backward_ ? first - 1 : first + count;
  {
    std::lock_guard lock(mutex_);
    published_.store(published + runs, std::memory_order_release);
  }
  wake_.notify_all();
  return true;
}

bool SearchAhead::Take(std::uint64_t& taken) {
  std::uint64_t k = taken_.load();
  while (k < published_.load(std::memory_order_acquire)) {
    if (taken_.compare_exchange_weak(k, k + 1)) {
      taken = k;
      return true;
    }
  }
  return false;
}

void SearchAhead::WorkOut(std::uint64_t k, Part& own) {
  Run& run = Slot(k);
  try {
    for (std::size_t i = 0; i < run.records.size(); ++i) {
      if (run.wanted[i] == 0) continue;
      run.lacks[i] = BodyLacksSearch(store_.WorkDir, store_.ExchangeNames, run.records[i], search_,
                                     own.reader, own.scratch);
    }
  } catch (...) {
    // No verdict: the window's thread reads these reports itself.
    std::fill(run.lacks.begin(), run.lacks.end(), 0);
  }
  run.doneAs.store(k + 1, std::memory_order_release);
}

void SearchAhead::Serve(int part) {
  for (;;) {
    std::uint64_t k = 0;
    if (Take(k)) {
      WorkOut(k, *parts_[static_cast<std::size_t>(part)]);
      continue;
    }
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || taken_.load() < published_.load(); });
    if (stopping_) return;
  }
}

std::optional<bool> SearchAhead::Find(const std::string& dayDir, std::int32_t n,
                                      const TDayIndexRecord& record) {
  if (!streaming_ || dayDir != dayDir_) return std::nullopt;
  const std::uint64_t published = published_.load();
  // The runs the search has passed are finished with.
  for (; answered_ < published; ++answered_) {
    const Run& run = Slot(answered_);
    if (n >= run.first && n < run.first + static_cast<std::int32_t>(run.records.size())) break;
    const bool passed =
        backward_ ? n < run.first : n >= run.first + static_cast<std::int32_t>(run.records.size());
    if (!passed) return std::nullopt;
    // No helper takes a passed run from now on (the filter, say, let none
    // of its reports through); one at it now is waited for.
    std::uint64_t taken = taken_.load();
    while (taken <= answered_ && !taken_.compare_exchange_weak(taken, answered_ + 1)) {
    }
    if (taken > answered_) {
      while (run.doneAs.load(std::memory_order_acquire) != answered_ + 1) {
        std::this_thread::yield();
      }
    }
  }
  if (answered_ == published) return std::nullopt;
  const std::uint64_t k = answered_;
  Run& run = Slot(k);
  // Until its run is worked out, this thread works out the next free one
  // (which is its own when no helper has taken that).
  while (run.doneAs.load(std::memory_order_acquire) != k + 1) {
    std::uint64_t free = 0;
    if (Take(free)) {
      WorkOut(free, *parts_[0]);
    } else {
      std::this_thread::yield();
    }
  }
  const auto i = static_cast<std::size_t>(n - run.first);
  if (run.wanted[i] == 0 || run.records[i] != record) return std::nullopt;
  return run.lacks[i] != 0;
}

void SearchAhead::Drop() {
  // No run is taken from now on; those taken are waited for.
  std::uint64_t taken = taken_.load();
  const std::uint64_t published = published_.load();
  while (!taken_.compare_exchange_weak(taken, published)) {
  }
  for (std::uint64_t k = answered_; k < taken; ++k) {
    while (Slot(k).doneAs.load(std::memory_order_acquire) != k + 1) std::this_thread::yield();
  }
  answered_ = published;
  streaming_ = false;
  for (const std::unique_ptr<Part>& part : parts_) part->reader.Close();
}

}  // namespace quorlen
