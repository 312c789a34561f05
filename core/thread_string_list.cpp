/*
 * Each method holds the recursive lock for its whole body, so an index check and the change it
 * guards happen as one step. LockList leaves the lock with the caller until UnlockList; because
 * the lock is recursive, that thread can still call these methods in the meantime.
 */
#include "core/thread_string_list.h"

namespace quorlen {

void TThreadStringList::IndexError(int index) {
  // Throws and never returns; the caller's lock_guard releases the lock as the exception leaves.
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

StringList& TThreadStringList::LockList() {
  lock_.lock();
  return lines_;
}

void TThreadStringList::UnlockList() {
  lock_.unlock();
}

int TThreadStringList::Add(std::string S) {
  std::lock_guard guard(lock_);
  lines_.push_back(std::move(S));
  return static_cast<int>(lines_.size()) - 1;
}

void TThreadStringList::Insert(int Index, std::string S) {
  std::lock_guard guard(lock_);
  // Insert accepts Index equal to the size, which appends; Delete, Get and Put accept only indexes
  // of existing lines.
  if (Index < 0 || static_cast<std::size_t>(Index) > lines_.size()) IndexError(Index);
  lines_.insert(lines_.begin() + Index, std::move(S));
}

void TThreadStringList::Delete(int Index) {
  std::lock_guard guard(lock_);
  if (Index < 0 || static_cast<std::size_t>(Index) >= lines_.size()) IndexError(Index);
  lines_.erase(lines_.begin() + Index);
}

void TThreadStringList::Clear() {
  std::lock_guard guard(lock_);
  lines_.clear();
}

int TThreadStringList::Count() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(lines_.size());
}

std::string TThreadStringList::Get(int Index) const {
  std::lock_guard guard(lock_);
  if (Index < 0 || static_cast<std::size_t>(Index) >= lines_.size()) IndexError(Index);
  return lines_[static_cast<std::size_t>(Index)];
}

void TThreadStringList::Put(int Index, std::string S) {
  std::lock_guard guard(lock_);
  if (Index < 0 || static_cast<std::size_t>(Index) >= lines_.size()) IndexError(Index);
  lines_[static_cast<std::size_t>(Index)] = std::move(S);
}

}  // namespace quorlen
