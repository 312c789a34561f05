#pragma once
// The links on Qt: sockets from QtLinkDriver and the "Multi Port" window.

#include <memory>

#include "links/links_subsystem.h"
#include "links/ui/tmultiport1.h"

namespace quorlen {

class QtLinkPlatform : public LinkPlatform {
 public:
  QtLinkPlatform();
  ~QtLinkPlatform() override;
  std::unique_ptr<LinkDriver> MakeDriver() override;
  void MakeLinkWindow(LinkManager& manager, LinksSubsystem& links) override;
  void ShowLinkWindow() override;
  void FreeLinkWindow() override;
  TMultiPort1* window() { return window_.get(); }

 private:
  std::unique_ptr<TMultiPort1> window_;
  LinksSubsystem* links_ = nullptr;
};

}  // namespace quorlen
