/*
 * Builds the double-paging command item and queues it on the shared send queue, refusing
 * credentials that hold the field separator.
 */
#include "core/command_requests.h"

#include "core/settings.h"
#include "core/shared_state.h"

namespace quorlen {

std::string DoublePagingTarget(std::int16_t DoublePagingExecuteVia) {
  return DoublePagingExecuteVia == 1 ? kDoublePagingKelpoTitle : kCommandProgramTitle;
}

std::optional<std::string> DoublePagingRequest(const PreferencesSettings& p,
                                               std::string_view command) {
  // Only the user id and the password are checked; a "|" inside command itself is passed through
  // unchanged.
  if (p.MMCUserid.find('|') != std::string::npos || p.MMCPassword.find('|') != std::string::npos) {
    return std::nullopt;
  }
  return DoublePagingTarget(p.DoublePagingExecuteVia) + "|00001|" +
         std::to_string(kCommandRequestMessage) + "|" + p.MMCUserid + "|" + p.MMCPassword + "|" +
         std::string(command);
}

bool QueueDoublePagingCommand(SharedState& state, SharedLists& lists, const PreferencesSettings& p,
                              std::string_view command) {
  std::optional<std::string> item = DoublePagingRequest(p, command);
  if (!item) {
    // The log entry names only the command, so the password never reaches the error log.
    state.errorLog.Note("double paging: \"" + std::string(command) +
                        "\" not sent: the MMC user id or password holds \"|\"");
    return false;
  }
  // With no send queue, the request is dropped without a log entry and false is returned.
  if (!lists.SendMsgQueue) return false;
  lists.SendMsgQueue->push_back(std::move(*item));
  return true;
}

}  // namespace quorlen
