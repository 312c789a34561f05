/*
 * Splits queued request strings at bars and sends them as copy-data payloads, and handles the
 * local messages the program receives. ParseCommandRequest feeds SendRequestToNVXcom. WMCopyData
 * hands every message to the registry before it looks at the modem-sharing codes.
 */
#include "program/copy_data_messages.h"

#include "core/small_routines.h"
#include "platform/copy_data.h"

namespace quorlen {

CommandRequest ParseCommandRequest(const std::string& item) {
  CommandRequest r;
  std::size_t start = 0;
  std::string fields[3];
  // At most three bars are cut: "Win|5|7|a|b" gives title Win, code 5, message 7 and text "a|b"; a
  // string without bars is all title, and the missing fields stay empty strings.
  for (int i = 0; i < 3; ++i) {
    const std::size_t bar = item.find('|', start);
    if (bar == std::string::npos) {
      fields[i] = item.substr(start);
      start = item.size();
      break;
    }
    fields[i] = item.substr(start, bar - start);
    start = bar + 1;
  }
  r.WindowTitle = fields[0];
  r.Code = StrToWord(fields[1]);
  r.Message = StrToWord(fields[2]);
  // Text exists only after a third bar with something following it, and it is cut to
  // kShortStringMax characters.
  if (start < item.size()) r.Text = item.substr(start, kShortStringMax);
  return r;
}

bool SendRequestToNVXcom(const std::string& item, const CopyDataSender& send) {
  const CommandRequest r = ParseCommandRequest(item);
  // Without a title or a sender, nothing is sent.
  if (r.WindowTitle.empty() || !send) return false;
  return send(r.WindowTitle, r.Message, CopyDataPayload{r.Text, r.Code}.EncodeAsString());
}

void WMCopyData(SharedState& state, ProgramState& programState, const ServiceRegistry& registry,
                std::uint32_t message, const std::string& data) {
  Guarded(state, "WMCopyData", [&] {
    registry.LocalMessage(message, data);
    if (message != kModemSharingMessage) return;
    const auto payload = CopyDataPayload::Decode(data);
    if (!payload) return;
    // Other codes leave the lending state unchanged.
    if (payload->Code == kModemTakenCode) {
      programState.ModemTaken = true;
      programState.ModemTakenSeconds = kModemLendingSeconds;
    } else if (payload->Code == kModemReturnedCode) {
      programState.ModemTaken = false;
      programState.ModemTakenSeconds = 0;
    }
  });
}

}  // namespace quorlen
