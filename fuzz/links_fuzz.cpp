// Exchange bytes of any kind on a plain, MMC or framed link: frames split
// anywhere, bad lengths and types, prompts in any log-in state. The manager
// must survive, keep its buffers bounded and hand over only whole reports.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/program_context.h"
#include "links/link_manager.h"

namespace {

using namespace quorlen;

class Sink : public LinkTransport {
 public:
  void Open(int, const std::string&, std::uint16_t) override {}
  void Close(int) override { connected = false; }
  bool IsOpen(int) const override { return connected; }
  bool IsConnected(int) const override { return connected; }
  void Send(int, std::string_view b) override { sent += b.size(); }
  std::size_t Read(int, std::string& into, std::size_t max) override {
    const std::size_t k = std::min(max, incoming.size());
    into.append(incoming, 0, k);
    incoming.erase(0, k);
    return k;
  }
  bool HasUnread(int) const override { return !incoming.empty(); }
  bool connected = true;
  std::size_t sent = 0;
  std::string incoming;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  FakeClock clock;
  ProgramContext ctx(clock);
  MultiPortSettings& m = ctx.settings.multiPort;
  m.EpgUserid = "QUSER";
  m.EPG_Process = 1;
  const std::uint8_t mode = data[0];
  LinkSetting& s = m.Link(1);
  s.Active = true;
  s.Epg = (mode & 3) == 1;
  s.MMC = (mode & 3) == 2;
  m.AllowAckn = (mode & 4) != 0;
  Sink sink;
  int filed = 0;
  LinkManager manager(ctx.clock, ctx.state, ctx.settings, ctx.tables, sink,
                      [&](StringList& lines, std::uint8_t, ReportOrigin) {
                        // Every offer is one report: STX first, and no end item but the last.
                        if (lines.empty() || lines[0] != "\x02") std::abort();
                        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
                          if (lines[i].find('\x03') != std::string::npos) std::abort();
                        }
                        if (ReportInbox::TooShort(lines)) {
                          lines.clear();
                          return Offered::kDropped;
                        }
                        ++filed;
                        lines.clear();
                        return Offered::kFiled;
                      });
  manager.link(1).LinkStates = kLinkOpening;
  manager.Connected(1);
  if ((mode & 8) != 0) manager.link(1).LoginStates = static_cast<std::uint8_t>(mode >> 4) & 7;
  // A byte 0x7F splits the input into reads.
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t at = 0;
  while (at < rest.size()) {
    std::size_t end = rest.find('\x7f', at + 1);
    if (end == std::string::npos) end = rest.size();
    sink.incoming.append(rest, at, end - at);
    manager.Readable(1);
    clock.AdvanceMs(60);
    manager.Pump();
    at = end;
  }
  for (int i = 0; i < 40; ++i) {
    clock.AdvanceMs(100);
    manager.Pump();
    manager.Tick1s();
  }
  manager.Tick60s();
  if (manager.link(1).queueChars > kLinkQueueCap + kMaxLineLength) std::abort();
  (void)filed;
  return 0;
}
