#pragma once
// The marker of a running copy: an exclusive lock on a small file. The
// operating system frees the lock when the process ends however it ends, so a
// killed copy never leaves a stale marker behind.

#include <string>

namespace quorlen {

class InstanceLock {
 public:
  enum class Result {
    Acquired,       // this process now holds the lock
    HeldElsewhere,  // another process holds it
    Failed,         // the lock file could not be opened or locked; see error()
  };

  InstanceLock() = default;
  ~InstanceLock() { Release(); }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Opens (creating when missing, mode 0600) and locks path without waiting.
  // The file is not inherited by programs this process starts. A process that
  // already holds a lock releases it first.
  Result Acquire(const std::string& path);
  void Release();
  bool held() const { return fd_ >= 0; }
  // errno of the last failure.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace quorlen
