#pragma once
// The companion programs ("Kelpo", "RAS Dial") as the call-out engine
// reaches them: local messages to the endpoint of their window title.

#include "callout/callout_channels.h"

namespace quorlen {

class QtCompanions final : public CompanionMessages {
 public:
  bool WindowExists(const std::string& title) override;
  bool Send(const std::string& title, std::uint32_t message, std::uint32_t code,
            const std::string& text) override;
};

}  // namespace quorlen
