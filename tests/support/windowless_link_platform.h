#pragma once
// A link platform for tests that bring their own sockets and want no
// windows: every window step does nothing; the sockets stay the test's to
// choose.

#include "links/links_subsystem.h"

namespace quorlen::testing {

struct WindowlessLinkPlatform : LinkPlatform {
  void MakeLinkWindow(LinkManager&, LinksSubsystem&) override {}
  void ShowLinkWindow() override {}
  void FreeLinkWindow() override {}
  void MakeServerWindow(ReportServer&, Settings&, SharedState&) override {}
  void ShowServerWindow() override {}
  void FreeServerWindow() override {}
  void MakeFilterWindow(ServerFilter&) override {}
  void ShowFilterWindow() override {}
  void FreeFilterWindow() override {}
};

}  // namespace quorlen::testing
