/*
 * Finds and vets the private runtime folder. RuntimeFolderCandidate picks the path, and
 * CheckRuntimeFolder makes it when missing, resolves links, and refuses anything but a folder
 * owned by uid with mode 0700. A refusal comes back as a RuntimeFolder with an empty path and a
 * sentence naming the candidate.
 */
#include "platform/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_modes.h"

namespace quorlen {
namespace {

RuntimeFolder Refused(std::string problem) {
  return RuntimeFolder{{}, std::move(problem)};
}

std::string Octal(mode_t mode) {
  char b[8];
  // Only the permission, setuid, setgid and sticky bits are printed as four octal digits, so a
  // folder mode of 040750 reads "0750".
  std::snprintf(b, sizeof b, "%04o", static_cast<unsigned>(mode & 07777));
  return b;
}

}  // namespace

std::string RuntimeFolderCandidate() {
  const char* env = std::getenv("XDG_RUNTIME_DIR");
  if (env != nullptr && *env != '\0') return env;
  return "/run/user/" + std::to_string(::getuid());
}

RuntimeFolder CheckRuntimeFolder(const std::string& candidate, uid_t uid) {
  const std::string named = "the runtime folder \"" + candidate + "\"";
  if (candidate.empty() || candidate.front() != '/') {
    return Refused(named + " is not an absolute path");
  }
  struct stat st {};
  if (::lstat(candidate.c_str(), &st) != 0) {
    if (errno != ENOENT) return Refused(named + ": " + std::strerror(errno));
    // Made here, so its mode is ours to set; a parent that is missing is not
    // made (it would be a guess at someone else's layout).
    if (::mkdir(candidate.c_str(), kSecretFolderMode) != 0) {
      return Refused(named + " cannot be made: " + std::strerror(errno));
    }
    ::chmod(candidate.c_str(), kSecretFolderMode);
  }
  char resolved[PATH_MAX];
  // The checks below are made on the folder the links lead to, and its resolved path is what is
  // returned.
  if (::realpath(candidate.c_str(), resolved) == nullptr) {
    return Refused(named + ": " + std::strerror(errno));
  }
  if (::lstat(resolved, &st) != 0) return Refused(named + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return Refused(named + " is not a folder");
  if (st.st_uid != uid) {
    return Refused(named + " belongs to another user (uid " + std::to_string(st.st_uid) + ")");
  }
  // Only the 0777 bits are compared: a folder of mode 0750 or 0701 is refused.
  if ((st.st_mode & 0777) != kSecretFolderMode) {
    return Refused(named + " has mode " + Octal(st.st_mode) + ", not 0700");
  }
  std::string path = resolved;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return RuntimeFolder{path, {}};
}

RuntimeFolder PrivateRuntimeFolder() {
  return CheckRuntimeFolder(RuntimeFolderCandidate(), ::getuid());
}

}  // namespace quorlen
