#include "core/shared_state.h"

#include <stdexcept>

#include "platform/file_io.h"

namespace quorlen {

void SetStatus(SharedState& state, std::string_view text) {
  state.StatusText.assign(text.substr(0, kStatusTextMax));
  state.StatusChanged = true;
}

void RecordErrorLocation(SharedState& state, std::string_view tag, const std::exception* e) {
  const bool fault = e != nullptr && dynamic_cast<const std::logic_error*>(e) != nullptr;
  if (!state.ErrorLocation.empty()) state.errorLog.Note(std::move(state.ErrorLocation));
  state.ErrorLocation.assign(tag);
  state.ErrorLocation += fault ? " " : "+ ";
}

void RecordCurrentException(SharedState& state, std::string_view tag) {
  try {
    throw;
  } catch (const std::exception& e) {
    RecordErrorLocation(state, tag, &e);
  } catch (...) {
    RecordErrorLocation(state, tag, nullptr);
  }
}

void CheckDiskSpace(SharedState& state) {
  Guarded(state, "CheckDiskSpace", [&] {
    const std::string& target = state.CopyTargetName;
    std::string where = !target.empty() && target.front() == '/' ? target : state.WorkDir;
    if (where.empty()) where = ".";
    const std::int64_t bytes = FreeBytesAt(where);
    state.FreeDiskKB = bytes < 0 ? 0 : bytes / 1024;
  });
}

}  // namespace quorlen
