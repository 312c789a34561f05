#pragma once
// Starting other programs: never through a shell, never waiting for them.

#include <string>
#include <vector>

namespace quorlen {

// Starts the program file `path` with the given arguments, detached from this
// process (it is not our child and is never waited for). No search path is
// used: a relative path is taken from the current folder. Returns 0 when the
// program was started, else the errno of the failure (ENOENT for a missing
// file, EACCES for one that may not be run).
int StartDetached(const std::string& path, const std::vector<std::string>& args = {});

}  // namespace quorlen
