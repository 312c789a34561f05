#pragma once
// A pseudo-terminal in raw mode for a fake device: the program opens the
// slave by its name, the test speaks on the master without blocking.

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace quorlen::testing {

class RawPty {
 public:
  RawPty() {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    ok_ = openpty(&master_, &slave_, name, &raw, nullptr) == 0;
    if (!ok_) return;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    name_ = name;
  }
  ~RawPty() {
    if (!ok_) return;
    close(master_);
    close(slave_);
  }
  RawPty(const RawPty&) = delete;
  RawPty& operator=(const RawPty&) = delete;

  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  // What the program wrote since the last read; empty when nothing.
  std::string Read() const {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) {
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  bool Send(const std::string& bytes) const {
    return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string name_;
  bool ok_ = false;
};

}  // namespace quorlen::testing
