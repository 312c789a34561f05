#pragma once
// The private runtime folder, where the program's local endpoints (copy
// orders, messages from companion programs, the raise request of a second
// copy) live. Only a folder of this user that nobody else may enter will do:
// another user who could create files there could take an endpoint's name
// first and hear the copy orders and messages meant for this user's program.
// There is no fallback to a shared folder: without a private folder the
// endpoints stay off.

#include <sys/types.h>

#include <string>

namespace quorlen {

struct RuntimeFolder {
  std::string path;     // the folder, resolved, without a trailing '/'; empty: none
  std::string problem;  // why no folder will do; empty when path is set
  bool usable() const { return !path.empty(); }
};

// $XDG_RUNTIME_DIR when it is set and not empty, else /run/user/<uid>.
std::string RuntimeFolderCandidate();

// Checks candidate as user uid: an absolute path naming a folder (links
// resolved) owned by uid with mode 0700. A missing folder is made with mode
// 0700 when its parent exists; a folder of the wrong owner or mode is never
// changed.
RuntimeFolder CheckRuntimeFolder(const std::string& candidate, uid_t uid);

// The check of the candidate for this process's user.
RuntimeFolder PrivateRuntimeFolder();

// What the error log and the status line say when the endpoints stay off.
inline std::string LocalEndpointsOffText(const std::string& problem) {
  return "Copy orders and messages from other programs are off: " + problem;
}

}  // namespace quorlen
