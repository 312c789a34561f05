#include "links/links_subsystem.h"

#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {

LinksSubsystem::LinksSubsystem(ProgramContext& ctx, ServiceRegistry& registry) : ctx_(ctx) {
  registry.AddSubsystem(*this);
}

void LinksSubsystem::ResetForStartup() {
  LinksState& s = ctx_.services.links;
  s.ExchangeFlags.fill(1);
  s.GroupFlags.fill(1);
  s.DoublePagingAssumedOn = true;
}

void LinksSubsystem::LoadFiles() {
  bool& active = ctx_.services.links.CallOverFlowActive;
  active = false;
  if (ctx_.settings.multiPort.CallOverFlowDir.empty()) return;
  active = true;
  ctx_.lists.Cmd7703List = std::make_unique<StringList>();
  std::string text;
  if (ReadWholeFile(FindFileNoCase(ctx_.state.WorkDir, "Cmd7703List.txt"), text) != 0) return;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ctx_.lists.Cmd7703List->push_back(std::move(line));
    start = end + 1;
  }
}

}  // namespace quorlen
