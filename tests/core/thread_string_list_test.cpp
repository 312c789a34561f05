/*
 * Tests for TThreadStringList, a lock-guarded list of strings: order, duplicates and index rules,
 * bad indexes throwing EListError without leaving the lock held, a lock that its holder may
 * re-enter, and two writers racing a reader that drains. LockedList and LockList/UnlockList give
 * direct access to the inner StringList while the lock is held, and other threads' calls wait
 * until it is released.
 */
#include "core/thread_string_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace quorlen {
namespace {

TEST(TThreadStringList, KeepsOrderAndDuplicates) {
  TThreadStringList list;
  EXPECT_EQ(list.Count(), 0);
  list.Clear();
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("b"), 1);
  list.Insert(0, "a");
  // Count is 3 here (a, b, b), so index 3 is the end and the list becomes a, b, b, c.
  list.Insert(3, "c");  // Index == Count appends
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Get(0), "a");
  EXPECT_EQ(list.Get(2), "b");
  EXPECT_EQ(list.Get(3), "c");
  list.Put(1, "B");
  list.Delete(0);
  EXPECT_EQ(list.Get(0), "B");
  EXPECT_EQ(list.Count(), 3);
}

TEST(TThreadStringList, BadIndexRaisesAndReleasesTheLock) {
  TThreadStringList list;
  list.Add("x");
  EXPECT_THROW(list.Get(1), EListError);
  EXPECT_THROW(list.Get(-1), EListError);
  EXPECT_THROW(list.Delete(1), EListError);
  EXPECT_THROW(list.Put(1, "y"), EListError);
  EXPECT_THROW(list.Insert(2, "y"), EListError);
  // Another thread is not blocked by the failed call.
  std::thread other([&] { list.Add("from other thread"); });
  // Had a throw left the lock held, this join would hang rather than fail.
  other.join();
  EXPECT_EQ(list.Count(), 2);
}

TEST(TThreadStringList, LockIsReentrantForItsHolder) {
  TThreadStringList list;
  {
    LockedList locked(list);
    locked->push_back("inside");
    EXPECT_EQ(list.Add("also inside"), 1);  // the holder may call the other operations
    EXPECT_EQ(list.Count(), 2);
  }
  std::atomic<bool> added = false;
  StringList& inner = list.LockList();
  std::thread other([&] {
    list.Add("waits for the lock");
    added = true;
  });
  // The pause gives the other thread time to reach Add; added still being false then shows Add did
  // not get past the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(added);  // held by LockList until UnlockList
  EXPECT_EQ(inner.size(), 2u);
  list.UnlockList();
  other.join();
  EXPECT_TRUE(added);
}

TEST(TThreadStringList, HoldsUnderTwoWritersAndAReader) {
  TThreadStringList list;
  constexpr int kPerWriter = 20000;
  std::atomic<bool> writers_done = false;
  std::multiset<std::string> taken;
  auto writer = [&](char tag) {
    for (int i = 0; i < kPerWriter; ++i) list.Add(std::string(1, tag) + std::to_string(i));
  };
  // The reader drains in the program's order: count, get, delete, under LockList.
  std::thread reader([&] {
    for (;;) {
      // Read before the drain, so once the writers are done one more full drain runs and empties
      // everything they added.
      const bool finished = writers_done;
      {
        LockedList locked(list);
        while (!locked->empty()) {
          taken.insert(locked->front());
          locked->pop_front();
        }
      }
      if (finished) break;
    }
  });
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  writers_done = true;
  reader.join();
  // The multiset keeps duplicates, so a lost or doubled item changes the total of 2 × 20000 =
  // 40000.
  EXPECT_EQ(taken.size(), 2u * kPerWriter);
  EXPECT_EQ(taken.count("a19999"), 1u);
  EXPECT_EQ(taken.count("b0"), 1u);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace quorlen
