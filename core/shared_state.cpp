/*
 * Keeps the status text, the trail of error locations and the free disk space in SharedState. Each
 * new error location first sends the pending one to the error log, so locations reach the log one
 * call late. CheckDiskSpace runs under Guarded and measures either the copy target's folder or
 * WorkDir.
 */
#include "core/shared_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "platform/file_io.h"

namespace quorlen {

void SetStatus(SharedState& state, std::string_view text) {
  state.StatusText.assign(text.substr(0, kStatusTextMax));
  state.StatusChanged = true;
}

void RecordErrorLocation(SharedState& state, std::string_view tag, const std::exception* e) {
  // A std::logic_error ends the tag with a blank; any other exception, or none, ends it with "+ ".
  const bool fault = e != nullptr && dynamic_cast<const std::logic_error*>(e) != nullptr;
  if (!state.ErrorLocation.empty()) state.errorLog.Note(std::move(state.ErrorLocation));
  state.ErrorLocation.assign(tag);
  state.ErrorLocation += fault ? " " : "+ ";
}

void RecordCurrentException(SharedState& state, std::string_view tag) {
  try {
    // Rethrows the exception in flight, so this works only when called inside a catch handler.
    throw;
  } catch (const std::exception& e) {
    RecordErrorLocation(state, tag, &e);
  } catch (...) {
    RecordErrorLocation(state, tag, nullptr);
  }
}

void CheckDiskSpace(SharedState& state, const std::string& CopyTargetName) {
  Guarded(state, "CheckDiskSpace", [&] {
    const std::string& target = CopyTargetName;
    std::string where = state.WorkDir;
    if (!target.empty() && target.front() == '/') {
      // The folder the target lies in (the target itself when it is one).
      // A folder that does not exist, a stick not plugged in, has no space.
      struct stat st {};
      if (target.back() == '/' || (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        where = target;
      } else {
        where = target.substr(0, std::max<std::size_t>(1, target.find_last_of('/')));
      }
    }
    if (where.empty()) where = ".";
    const std::int64_t bytes = FreeBytesAt(where);
    // A negative result from FreeBytesAt counts as 0 KB.
    state.FreeDiskKB = bytes < 0 ? 0 : bytes / 1024;
  });
}

}  // namespace quorlen
