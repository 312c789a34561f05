/*
 * A companion is found by whether the local endpoint named from its window title is alive; a
 * message reaches it as the code and the text in one encoded copy-data payload.
 */
#include "callout/qt/qt_companions.h"

#include "platform/copy_data.h"
#include "platform/qt/local_messages.h"

namespace quorlen {

bool QtCompanions::WindowExists(const std::string& title) {
  return LocalEndpointAlive(LocalEndpointPath(LocalEndpointName(title)));
}

bool QtCompanions::Send(const std::string& title, std::uint32_t message, std::uint32_t code,
                        const std::string& text) {
  CopyDataPayload p;
  p.Text = text;
  p.Code = code;
  return SendCopyData(title, message, p.EncodeAsString());
}

}  // namespace quorlen
