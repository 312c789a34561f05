// Client bytes of any kind on the report server: several clients that come
// and go, send endless lines and command floods, while reports are queued
// for them, now and then in bursts. Nothing may crash, link 33 never holds more generated reports
// than its limit, the text held for the clients never passes its bound, and
// no client's pending text is more than what is held.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "core/program_context.h"
#include "links/links_subsystem.h"

namespace {

using namespace quorlen;

class Sink : public ServerTransport {
 public:
  bool Listen(std::uint16_t, int&, std::string&) override { return true; }
  void StopListening() override {}
  std::string LocalHostName() const override { return "host"; }
  void Write(ClientId, std::string_view) override {}
  std::size_t Unsent(ClientId id) const override {
    // Odd clients never read.
    return (id & 1) != 0 ? kClientWriteBound : 0;
  }
  void Cut(ClientId, std::size_t) override {}
  void Shut(ClientId) override {}
  void Close(ClientId) override {}
  std::optional<std::uint64_t> Acknowledged(ClientId) const override { return std::nullopt; }
  std::size_t Wait(int) override { return 0; }
  void Look() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FakeClock clock;
  ProgramContext ctx(clock);
  ctx.settings.preferences.UseMulti = true;
  ctx.settings.preferences.ServerActive = true;
  LinksState state;
  NoLinkSockets sockets;
  LinkManager links(ctx.clock, ctx.state, ctx.settings, ctx.tables, sockets,
                    [](StringList& lines, std::uint8_t, ReportOrigin) {
                      lines.clear();
                      return Offered::kFiled;
                    });
  ServerCommands commands(ctx.clock, ctx.settings, ctx.tables, state, [&links] { return &links; });
  Sink sink;
  ReportServer server(ctx.clock, ctx.state, ctx.settings, state, sink, commands);
  // Each chunk: a control byte, then up to 63 bytes for a client.
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t control = data[at++];
    const ClientId id = 1 + (control & 7);
    const std::size_t n = std::min<std::size_t>(size - at, (control >> 3) & 63);
    switch (control >> 6 == 3 ? control & 0x30 : 0xFF) {
      case 0x00:
        server.Connected(id, "::ffff:10.0.0." + std::to_string(id), "127.0.0.1");
        break;
      case 0x10:
        server.Disconnected(id, "the client closed it");
        break;
      case 0x20:
        state.ServerQueue.Add(std::string(n * 40, 'r'));
        break;
      case 0x30:
        // A burst between two ticks, which the store writer's hand-on hands
        // to the server at once.
        for (std::size_t i = 0; i < 4 * n; ++i) state.ServerQueue.Add(std::string(250, 'b'));
        server.TakeQueue();
        break;
      default:
        server.Data(id, std::string_view(reinterpret_cast<const char*>(data + at), n));
        break;
    }
    at += n;
    clock.AdvanceMs(55);
    server.Pump();
    if (links.link(kImportLink).ReportCounts > kMaxGeneratedReports) std::abort();
    if (server.HeldBytes() > kServerHeldCap) std::abort();
    for (ClientId c = 1; c <= 8; ++c) {
      if (server.PendingBytes(c) > server.HeldBytes()) std::abort();
    }
  }
  return 0;
}
