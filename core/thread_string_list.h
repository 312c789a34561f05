#pragma once
// The hand-over queue of text lines between receivers, the store writer and
// the report server: an unsorted list of lines in which every single
// operation happens under one re-entrant lock.

#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>

namespace quorlen {

// An index outside the list. Not a fault of the program but of its input, so
// error locations record it with the "+" mark.
class EListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using StringList = std::deque<std::string>;

class TThreadStringList {
 public:
  TThreadStringList() = default;
  TThreadStringList(const TThreadStringList&) = delete;
  TThreadStringList& operator=(const TThreadStringList&) = delete;

  // Takes the lock and keeps it until UnlockList; the list may be used until then.
  StringList& LockList();
  void UnlockList();

  int Add(std::string S);                 // index of the new line
  void Insert(int Index, std::string S);  // Index == Count appends
  void Delete(int Index);
  void Clear();
  int Count() const;
  std::string Get(int Index) const;
  void Put(int Index, std::string S);

 private:
  [[noreturn]] static void IndexError(int index);

  mutable std::recursive_mutex lock_;
  StringList lines_;
};

// Holds a TThreadStringList locked for one scope.
class LockedList {
 public:
  explicit LockedList(TThreadStringList& list) : list_(list), lines_(list.LockList()) {}
  ~LockedList() { list_.UnlockList(); }
  LockedList(const LockedList&) = delete;
  LockedList& operator=(const LockedList&) = delete;
  StringList& operator*() { return lines_; }
  StringList* operator->() { return &lines_; }

 private:
  TThreadStringList& list_;
  StringList& lines_;
};

}  // namespace quorlen
