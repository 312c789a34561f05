/*
 * Checks three rules of the instance lock: one holder per lock file path at a time, a clear error
 * when the lock file cannot be made, and release by the system when the holding process dies.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

TEST(InstanceLock, OneHolderAtATime) {
  testing::TempDir dir;
  const std::string path = dir / ".Quorlen.lock";
  InstanceLock first, second;
  EXPECT_EQ(first.Acquire(path), InstanceLock::Result::Acquired);
  // The second object is in the same process, yet it is still refused, so the lock keeps out other
  // holders in this process as well.
  EXPECT_EQ(second.Acquire(path), InstanceLock::Result::HeldElsewhere);
  EXPECT_FALSE(second.held());
  first.Release();
  EXPECT_EQ(second.Acquire(path), InstanceLock::Result::Acquired);
}

TEST(InstanceLock, AnUnusableFolderFailsWithItsReason) {
  InstanceLock lock;
  // The reason for the failure is kept as an errno value; here the folder is missing, so it is
  // ENOENT.
  EXPECT_EQ(lock.Acquire("/nonexistent-folder-of-quorlen/x.lock"), InstanceLock::Result::Failed);
  EXPECT_EQ(lock.error(), ENOENT);
}

TEST(InstanceLock, TheSystemFreesTheLockOfAKilledProcess) {
  testing::TempDir dir;
  const std::string path = dir / ".Quorlen.lock";
  // The parent waits on this pipe until the child reports that it holds the lock, so the parent's
  // own attempt can never run before the child's.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceLock lock;
    const char ok = lock.Acquire(path) == InstanceLock::Result::Acquired ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    // The child holds the lock and sleeps without spinning until the parent kills it. It never
    // returns into the test body.
    for (;;) ::pause();
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  InstanceLock mine;
  EXPECT_EQ(mine.Acquire(path), InstanceLock::Result::HeldElsewhere);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(mine.Acquire(path), InstanceLock::Result::Acquired);  // no stale marker
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace quorlen
