#pragma once
// Command requests to the companion programs: the items of SendMsgQueue,
// "title|code|message|text", that the send timer hands one per tick to the
// program listening under the title. One builder for every writer of the
// double-paging commands (the double-paging window and the double-paging
// extraction from reports), and the double-paging state they share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/copy_data.h"

namespace quorlen {

struct PreferencesSettings;
struct SharedLists;
struct SharedState;

inline constexpr const char* kCommandProgramTitle = "NVXCom";
inline constexpr const char* kDoublePagingKelpoTitle = "Kelpo";

inline constexpr const char* kDoublePagingOnCommand = "MODIFY-MSC-DATA:PAGRETRY=1;";
inline constexpr const char* kDoublePagingOffCommand = "MODIFY-MSC-DATA:PAGRETRY=0;";
inline constexpr const char* kDoublePagingDisplayCommand = "DISPLAY-MSC-DATA;";

// The program the double-paging commands go to: 1 "Kelpo", 0 and anything
// else "NVXCom" (the window shows any other value as its first choice, and
// every writer must send where it shows).
std::string DoublePagingTarget(std::int16_t DoublePagingExecuteVia);

// The code-1 item for command: target + "|00001|4323|" + MMCUserid + "|" +
// MMCPassword + "|" + command. Nothing when the user id or the password holds
// a "|", which would shift the receiver's fields.
std::optional<std::string> DoublePagingRequest(const PreferencesSettings& p,
                                               std::string_view command);

// Appends the request to SendMsgQueue; a refused one is noted in the error log
// (without the password). True when queued.
bool QueueDoublePagingCommand(SharedState& state, SharedLists& lists, const PreferencesSettings& p,
                              std::string_view command);

// The double-paging state the program assumes (true at start), shared by the
// double-paging window and the extraction that reads it from reports. Set in
// ServiceRegistry::doublePaging while the feature is on.
class DoublePagingControl {
 public:
  virtual ~DoublePagingControl() = default;
  virtual bool DoublePagingOn() const = 0;
  // Sets the state; statusText goes to the double-paging window's label
  // (empty: the window's own text for the state).
  virtual void SetDoublePagingOn(bool on, const std::string& statusText) = 0;
  // Queues the command request for command ("MODIFY-MSC-DATA:PAGRETRY=0;").
  virtual void QueueCommand(const std::string& command) = 0;
};

}  // namespace quorlen
