#pragma once
// Opening the store's own files (day indexes, data files, queue files) only
// when they are plain files. A symbolic link, folder, FIFO, device or socket
// in the place of one is refused, never followed or opened: no report is
// appended to a file elsewhere on the machine, and no reader blocks on a FIFO.

#include <sys/types.h>

#include <cerrno>
#include <string>

#include "platform/file_modes.h"

namespace quorlen {

// The errno given for a path that holds something other than a regular file.
inline constexpr int kNotRegularFile = ENOTSUP;

// Opens path with flags (O_CLOEXEC, O_NOFOLLOW, O_NONBLOCK and O_NOCTTY are
// added; a regular file is not affected by them). With O_CREAT a missing file
// is created with mode. Returns the descriptor, or -1 with the errno in err:
// kNotRegularFile when something other than a regular file is in the way.
int OpenRegularFile(const std::string& path, int flags, int& err, mode_t mode = kFileMode);

// The text of an errno for a log line; "not a regular file" for
// kNotRegularFile.
std::string OpenErrorText(int err);

// What the path itself (not what a link points to) is.
enum class PathKind { kMissing, kRegular, kOther };
PathKind KindOfPath(const std::string& path);

}  // namespace quorlen
