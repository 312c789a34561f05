/*
 * Seals and unseals short secrets with libsodium's secretbox under a 32-byte key kept in a file of
 * its own. Protect and Unprotect both go through LoadKey, which reads the key once into key_ and
 * keeps it until the destructor zeroes it; only Protect may create the file. Before the key is
 * opened or made, TrustFolder checks who owns its folder and who may write it. Each failure goes
 * through Fail, which records an errno and a sentence for LastError and Problem.
 */
#include "platform/password_protector.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quorlen {
namespace {

static_assert(PasswordProtector::kKeySize == crypto_secretbox_KEYBYTES);

// Creates every missing folder of dir, each user-only.
int MakeFolders(const std::string& dir) {
  if (dir.empty()) return 0;
  std::string partial;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    // Each pass takes the prefix up to the next '/', searching from pos + 1 so a leading '/' does
    // not end a prefix: "/a/b" gives "/a", then "/a/b".
    std::size_t next = dir.find('/', pos + 1);
    partial = dir.substr(0, next);
    pos = next;
    if (partial.empty() || partial == "/") continue;
    // A folder that already exists keeps its own mode; the stat below catches a prefix that exists
    // as a file.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int ReadExactly(int fd, unsigned char* out, std::size_t n) {
  while (n > 0) {
    ssize_t got = ::read(fd, out, n);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return EINVAL;
    out += got;
    n -= static_cast<std::size_t>(got);
  }
  return 0;
}

int WriteExactly(int fd, const unsigned char* in, std::size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, in, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    in += put;
    n -= static_cast<std::size_t>(put);
  }
  return 0;
}

}  // namespace

PasswordProtector::PasswordProtector(std::string keyFile) : keyFile_(std::move(keyFile)) {}

PasswordProtector::~PasswordProtector() {
  sodium_memzero(key_.data(), key_.size());
}

std::string PasswordProtector::DefaultKeyFile() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME or HOME is ignored, so the key never lands under the current
  // folder.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return {};
    base = std::string(home) + "/.config";
  }
  // One trailing '/' is trimmed: XDG_CONFIG_HOME set to "/x/" gives "/x/quorlen/password.key".
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/quorlen/password.key";
}

bool PasswordProtector::IsProtected(std::string_view text) {
  return text.starts_with(kPrefix);
}

bool PasswordProtector::Fail(int err, std::string problem) {
  lastError_ = err;
  problem_ = std::move(problem);
  return false;
}

bool PasswordProtector::TrustFolder() {
  const std::string folder = FolderOf(keyFile_);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return true;  // the key's opening says what is wrong
  if (st.st_uid != ::geteuid()) {
    return Fail(EPERM, "the key's folder " + folder + " belongs to another user");
  }
  if ((st.st_mode & 022) != 0) {
    return Fail(EPERM, "the key's folder " + folder + " may be written by other users");
  }
  return true;
}

bool PasswordProtector::LoadKey(bool create) {
  if (haveKey_) return true;
  if (keyFile_.empty()) {
    return Fail(ENOENT, "no folder to keep the key in (the user has no home folder)");
  }
  if (sodium_init() < 0) return Fail(EIO, "the sealing library cannot start");
  const auto failed = [this](int err) {
    return Fail(err, "key file " + keyFile_ + ": " + std::strerror(err));
  };
  // The first pass reads an existing key or makes one, and the second reads back whichever key the
  // link left in place; a second miss ends in EIO.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!TrustFolder()) return false;
    // O_NONBLOCK keeps a FIFO at the name from blocking the open, and O_NOFOLLOW refuses a
    // symbolic link.
    int fd = ::open(keyFile_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
      struct stat st {};
      int err = ::fstat(fd, &st) != 0 ? errno : 0;
      if (err == 0 && st.st_uid != ::geteuid()) {
        ::close(fd);
        return Fail(EPERM, "key file " + keyFile_ + " belongs to another user");
      }
      if (err == 0 && (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(kKeySize))) {
        err = EINVAL;  // not a key of ours: never overwrite it, the passwords depend on it
      }
      if (err == 0) err = ReadExactly(fd, key_.data(), key_.size());
      // Group and other permission bits on our own key are cleared; the result of fchmod is
      // ignored, since the key has already been read.
      if (err == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
      ::close(fd);
      haveKey_ = err == 0;
      if (!haveKey_) return failed(err);
      lastError_ = 0;
      problem_.clear();
      return true;
    }
    // Unprotect passes create as false, so only Protect ever writes a key.
    if (errno != ENOENT || !create) return failed(errno);
    // Make the key in a private temporary file and link it into place, so a
    // second program doing the same at the same moment cannot end up with a
    // different key or a half-written file.
    if (int err = MakeFolders(FolderOf(keyFile_)); err != 0) return failed(err);
    if (!TrustFolder()) return false;
    std::string tmpl = keyFile_ + ".tmp-XXXXXX";
    std::vector<char> tmp(tmpl.begin(), tmpl.end());
    tmp.push_back('\0');
    int out = ::mkstemp(tmp.data());  // mode 0600
    if (out < 0) return failed(errno);
    std::array<unsigned char, kKeySize> fresh{};
    randombytes_buf(fresh.data(), fresh.size());
    int err = WriteExactly(out, fresh.data(), fresh.size());
    sodium_memzero(fresh.data(), fresh.size());
    if (err == 0 && ::fsync(out) != 0) err = errno;
    if (::close(out) != 0 && err == 0) err = errno;
    // EEXIST means another program linked its key first; the next pass reads that key instead of
    // ours.
    if (err == 0 && ::link(tmp.data(), keyFile_.c_str()) != 0 && errno != EEXIST) err = errno;
    ::unlink(tmp.data());
    if (err != 0) return failed(err);
    // Read back whichever key is now in place (ours, or one made meanwhile).
  }
  return failed(EIO);
}

std::optional<std::string> PasswordProtector::Protect(std::string_view plain) {
  if (!LoadKey(true)) return std::nullopt;
  // The blob is the nonce followed by what crypto_secretbox_easy writes, the MAC then the
  // ciphertext: 24 + 16 + n bytes.
  std::vector<unsigned char> blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                  plain.size());
  unsigned char* nonce = blob.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        key_.data());
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  // ENCODED_LEN counts the terminating NUL, so text.data() can be appended as a C string; an
  // 8-byte password gives a 48-byte blob and 64 characters.
  std::vector<char> text(sodium_base64_ENCODED_LEN(blob.size(), variant));
  sodium_bin2base64(text.data(), text.size(), blob.data(), blob.size(), variant);
  return std::string(kPrefix) + text.data();
}

std::optional<std::string> PasswordProtector::Unprotect(std::string_view text) {
  if (!IsProtected(text)) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  // Every 4 base64 characters decode to at most 3 bytes, so this bounds the decoded size with a
  // little room.
  std::vector<unsigned char> blob(text.size() * 3 / 4 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Spaces and tabs are skipped, and end must reach the last character, so trailing text that is
  // not base64 refuses the value.
  if (sodium_base642bin(blob.data(), blob.size(), text.data(), text.size(), " \t", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  constexpr std::size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // A blob shorter than nonce plus MAC cannot be a sealed value; it is refused before the key is
  // loaded.
  if (length < kOverhead) return std::nullopt;
  if (!LoadKey(false)) return std::nullopt;
  std::string plain(length - kOverhead, '\0');
  const unsigned char* nonce = blob.data();
  // The MAC is checked over everything after the nonce; a wrong key or any changed byte makes the
  // open fail.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 nonce + crypto_secretbox_NONCEBYTES,
                                 length - crypto_secretbox_NONCEBYTES, nonce, key_.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace quorlen
