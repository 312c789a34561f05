#include "platform/file_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/named_file.h"

namespace quorlen {

int MakeFolder(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) return 0;
  const int err = errno;
  struct stat st {};
  if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  return err;
}

int MakeFolderPath(const std::string& path, mode_t mode) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return ENOENT;
  for (std::size_t pos = p.find('/', 1); pos != std::string::npos; pos = p.find('/', pos + 1)) {
    struct stat st {};
    const std::string level = p.substr(0, pos);
    if (::stat(level.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (const int err = MakeFolder(level, kFolderMode); err != 0) return err;
  }
  return MakeFolder(p, mode);
}

mode_t CurrentUmask() {
  // The kernel shows it (Linux 4.7 and later); umask() itself can only be
  // read by setting it, which another thread creating a file would see.
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned int mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

int NarrowCreatedMode(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISREG(st.st_mode) && ::fchmod(fd, mode & ~CurrentUmask()) != 0) {
    err = errno;
  }
  ::close(fd);
  return err;
}

std::FILE* CreateFileStream(const std::string& path, mode_t mode) {
  // Emptied only once it is known to be a regular file of this user by its
  // only name: never a link's end or a second name of another file.
  bool created = false;
  int err = 0;
  const int fd = OpenInPlace(path, 0, created, err, mode);
  if (fd < 0 || ::ftruncate(fd, 0) != 0) {
    if (fd >= 0) {
      err = errno;
      ::close(fd);
    }
    errno = err;
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

mode_t ForbidSharedWrites() {
  const mode_t mask = ::umask(022);
  ::umask(mask | 022);
  return mask;
}

}  // namespace quorlen
