#pragma once
// A volume that fills up, for a test: while this lives, no file of the
// process may grow beyond the given size, and a write past it fails with
// EFBIG as a write to a full disk fails with ENOSPC (the signal the kernel
// would send is ignored meanwhile). Only regular files are affected.

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace quorlen::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes) {
    old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_signal_)(int) = SIG_DFL;
};

}  // namespace quorlen::testing
