/*
 * Implements LinkPlatform for Qt. It owns the link, server and filter windows as unique pointers
 * and keeps plain pointers to the LinksSubsystem and ReportServer it registered windows with, so
 * the Free calls can clear those views. window() is null until MakeLinkWindow runs and again after
 * FreeLinkWindow.
 */
#pragma once
// The links on Qt: sockets from QtLinkDriver and the "Multi Port" window.

#include <memory>

#include "links/links_subsystem.h"
#include "links/ui/tmultiport1.h"
#include "links/ui/tserver1.h"
#include "links/ui/tserverfilterform1.h"

namespace quorlen {

class QtLinkPlatform : public LinkPlatform {
 public:
  QtLinkPlatform();
  ~QtLinkPlatform() override;
  std::unique_ptr<LinkDriver> MakeDriver() override;
  void MakeLinkWindow(LinkManager& manager, LinksSubsystem& links) override;
  void ShowLinkWindow() override;
  void FreeLinkWindow() override;
  std::unique_ptr<ServerDriver> MakeServerDriver() override;
  void MakeServerWindow(ReportServer& server, Settings& settings, SharedState& state) override;
  void ShowServerWindow() override;
  void FreeServerWindow() override;
  void MakeFilterWindow(ServerFilter& filter) override;
  void ShowFilterWindow() override;
  void FreeFilterWindow() override;
  TMultiPort1* window() { return window_.get(); }

 private:
  std::unique_ptr<TMultiPort1> window_;
  std::unique_ptr<TServer1> server_;
  std::unique_ptr<TServerFilterForm1> filter_;
  // Null while no server window is registered with a ReportServer.
  ReportServer* reportServer_ = nullptr;
  LinksSubsystem* links_ = nullptr;
};

}  // namespace quorlen
