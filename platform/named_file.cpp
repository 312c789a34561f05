#include "platform/named_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "platform/file_io.h"

namespace quorlen {
namespace {

constexpr std::size_t kNameMax = 255;
constexpr std::string_view kTempMark = ".tmp-";
constexpr std::size_t kTempLetters = 6;

// What is at path, for a writer that may replace it: 0 with existed and
// st filled in, or the errno of the refusal.
int LookAtName(const std::string& path, bool replaceAnything, bool& existed, struct stat& st) {
  existed = false;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (replaceAnything) {
    existed = S_ISREG(st.st_mode);
    return 0;
  }
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (!S_ISREG(st.st_mode)) return ENODEV;
  if (st.st_uid != ::geteuid()) return EPERM;
  // A file its owner made read-only is not replaced behind the owner's back.
  if (::geteuid() != 0 && (st.st_mode & S_IWUSR) == 0) return EACCES;
  existed = true;
  return 0;
}

// path with a mark and random letters after it; its last part is shortened
// where the whole would be too long a name.
std::string TempNameBeside(const std::string& path) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t room = kNameMax - kTempMark.size() - kTempLetters;
  std::string temp = path.substr(0, start + std::min(path.size() - start, room));
  temp += kTempMark;
  for (std::size_t i = 0; i < kTempLetters; ++i) temp += kLetters[pick(random)];
  return temp;
}

int Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Renames from to the name to only while that name is free (EEXIST else).
int RenameToFreeName(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that kind of rename: a second name made only
  // where none is, then the first one goes.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

void SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string NamedFileErrorText(int err) {
  switch (err) {
    case ELOOP:
      return "a symbolic link";
    case EISDIR:
      return "a folder";
    case ENODEV:
      return "not a regular file";
    case EPERM:
      return "a file of another user";
    case EMLINK:
      return "a second name of another file";
    default:
      return std::generic_category().message(err);
  }
}

NamedFile::~NamedFile() {
  Abandon();
}

int NamedFile::Begin(const std::string& path, const Options& options) {
  Abandon();
  path_ = path;
  onlyNewName_ = options.onlyNewName;
  struct stat st {};
  if (onlyNewName_ && ::lstat(path.c_str(), &st) == 0) return EEXIST;
  if (const int err = LookAtName(path, options.replaceAnything, existed_, st); err != 0) {
    return err;
  }
  keepMode_ = st.st_mode & 07777;
  // The new file of a file that exists stays the user's alone until it
  // takes that file's mode; a new one has its mode from the start.
  const mode_t mode = existed_ ? S_IRUSR | S_IWUSR : options.newMode;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = TempNameBeside(path);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                 mode);
    if (fd_ >= 0) return 0;
    if (errno != EEXIST) break;
  }
  const int err = errno;
  temp_.clear();
  return err;
}

int NamedFile::Write(std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  return WriteAll(fd_, bytes);
}

int NamedFile::Commit() {
  if (fd_ < 0) return EBADF;
  int err = 0;
  if (existed_ && ::fchmod(fd_, keepMode_) != 0) err = errno;
  if (err == 0 && ::fsync(fd_) != 0) err = errno;
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err == 0) err = onlyNewName_ ? RenameToFreeName(temp_, path_) : Rename(temp_, path_);
  if (err != 0) {
    ::unlink(temp_.c_str());
  } else {
    SyncFolderOf(path_);
  }
  temp_.clear();
  return err;
}

void NamedFile::Abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
  temp_.clear();
}

int WriteNamedFile(const std::string& path, std::string_view bytes,
                   const NamedFile::Options& options) {
  NamedFile file;
  if (const int err = file.Begin(path, options); err != 0) return err;
  if (const int err = file.Write(bytes); err != 0) return err;
  return file.Commit();
}

int OpenInPlace(const std::string& path, int flags, bool& created, int& err, mode_t mode) {
  created = false;
  bool existed = false;
  struct stat st {};
  // A FIFO or a device is not even opened: an opening may block or act.
  if ((err = LookAtName(path, false, existed, st)) != 0 && err != EACCES) return -1;
  err = ENOENT;
  int fd = -1;
  // A new file is made by this opening alone (O_EXCL); an existing name is
  // opened as it is, never through a link, and without waiting for a reader
  // of a FIFO put there meanwhile. A name removed between the two tries is
  // tried again.
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    fd = ::open(path.c_str(),
                flags | O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0) {
      created = true;
      break;
    }
    if (errno != EEXIST) {
      err = errno;
      return -1;
    }
    fd = ::open(path.c_str(), flags | O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      err = errno == ENXIO ? ENODEV : errno;  // a FIFO without a reader, a socket
      if (err != ENOENT) return -1;
    }
  }
  if (fd < 0) return -1;
  err = ::fstat(fd, &st) != 0 ? errno : 0;
  if (err == 0 && !S_ISREG(st.st_mode)) err = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
  if (err == 0 && st.st_uid != ::geteuid()) err = EPERM;
  if (err == 0 && st.st_nlink > 1) err = EMLINK;
  if (err != 0) {
    ::close(fd);
    return -1;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

int MakeNewFile(const std::string& path, mode_t mode) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  return ::close(fd) == 0 ? 0 : errno;
}

int AppendToNamedFile(const std::string& path, std::string_view bytes) {
  bool created = false;
  int err = 0;
  const int fd = OpenInPlace(path, O_APPEND, created, err);
  if (fd < 0) return err;
  err = WriteAll(fd, bytes);
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace quorlen
