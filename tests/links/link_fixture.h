#pragma once
// A link manager on fake sockets and a recording store writer, driven by a
// fake clock.

#include <array>
#include <string>
#include <vector>

#include "core/program_context.h"
#include "links/link_manager.h"
#include "links/links_subsystem.h"
#include "support/temp_dir.h"

namespace quorlen {

// The items of a link's queue, or of a report filed.
using Items = std::vector<std::string>;

class FakeLinkTransport : public LinkDriver {
 public:
  void Attach(LinkManager* m) override { attached = m; }
  LinkManager* attached = nullptr;
  struct Socket {
    bool open = false;
    bool connected = false;
    std::string address;
    std::uint16_t port = 0;
    int opens = 0;
    std::string sent;
    std::string incoming;
  };
  void Open(int n, const std::string& address, std::uint16_t port) override {
    Socket& s = at(n);
    s.open = true;
    s.address = address;
    s.port = port;
    ++s.opens;
  }
  void Close(int n) override { at(n).open = at(n).connected = false; }
  bool IsOpen(int n) const override { return sockets[n - 1].open; }
  bool IsConnected(int n) const override { return sockets[n - 1].connected; }
  void Send(int n, std::string_view bytes) override { at(n).sent.append(bytes); }
  std::size_t Read(int n, std::string& into, std::size_t max) override {
    std::string& in = at(n).incoming;
    const std::size_t k = std::min(max, in.size());
    into.append(in, 0, k);
    in.erase(0, k);
    return k;
  }
  bool HasUnread(int n) const override { return !sockets[n - 1].incoming.empty(); }
  Socket& at(int n) { return sockets.at(static_cast<std::size_t>(n - 1)); }
  std::array<Socket, 32> sockets{};
};

// A view that shows nothing; a test view overrides what it watches.
class QuietLinkView : public LinkView {
 public:
  void SetStatusLine2(const std::string&) override {}
  void WriteTerminal(std::string_view) override {}
  void RepaintTerminal() override {}
  void RowChanged(int) override {}
  void EventLogChanged() override {}
  void RestoreWindow() override {}
  void SupervisorPosition(int) override {}
  void RestoreHeight(int, bool) override {}
};

class RecordingView : public QuietLinkView {
 public:
  void SetStatusLine2(const std::string& text) override { status2 = text; }
  void WriteTerminal(std::string_view text) override { terminal += text; }
  std::string status2;
  std::string terminal;
};

struct LinkRig {
  LinkRig() {
    ctx.state.WorkDir = dir.path();  // Apply writes the link settings
    manager.SetView(&view);
  }
  // Sets link n up in a mode and connects it (the supervisor's way).
  void Connect(int n, bool epg = false, bool mmc = false, std::string logOn = {}) {
    LinkSetting& s = ctx.settings.multiPort.Link(n);
    s.Active = true;
    s.Epg = epg;
    s.MMC = mmc;
    s.Address = "127.0.0.1";
    manager.row(n).logOn = std::move(logOn);
    manager.link(n).LinkStates = kLinkOpening;
    transport.at(n).open = transport.at(n).connected = true;
    manager.Connected(n);
  }
  // Bytes from the exchange of link n, then one pump tick.
  void Receive(int n, std::string_view bytes) {
    transport.at(n).incoming.append(bytes);
    manager.Pump();
  }
  // Ticks the pump for ms of fake time.
  void Run(std::int64_t ms) {
    for (std::int64_t t = 0; t < ms; t += 10) {
      clock.AdvanceMs(10);
      manager.Pump();
    }
  }
  // What one read of bytes on link n leaves in its queue, nothing pumped.
  std::vector<std::string> ReadIntoQueue(int n, const std::string& bytes) {
    transport.at(n).incoming = bytes;
    manager.Readable(n);
    manager.TreatQueue(n);
    return Queue(n);
  }
  std::vector<std::string> Queue(int n) {
    const StringList& q = manager.link(n).LinkQueue;
    return {q.begin(), q.end()};
  }
  // The lines the error log holds that contain text.
  std::vector<std::string> Logged(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& l : ctx.state.errorLog.Pending()) {
      if (l.find(text) != std::string::npos) found.push_back(l);
    }
    return found;
  }
  std::string TakeSent(int n) {
    std::string s = std::move(transport.at(n).sent);
    transport.at(n).sent.clear();
    return s;
  }

  testing::TempDir dir;
  FakeClock clock{DateTime{2024, 3, 5, 10, 37, 45, 0}};
  ProgramContext ctx{clock};
  FakeLinkTransport transport;
  RecordingView view;
  std::vector<std::vector<std::string>> filed;
  std::vector<ReportOrigin> origins;  // of the reports filed
  std::vector<std::uint8_t> flags;    // their flag bytes
  bool storeTakes = true;
  Offered answer = Offered::kFiled;  // what the inbox says of a report it takes
  LinkManager manager{ctx.clock,
                      ctx.state,
                      ctx.settings,
                      ctx.tables,
                      transport,
                      [this](StringList& lines, std::uint8_t flag, ReportOrigin origin) {
                        // The store's inbox: its too-short rule, then the store.
                        if (ReportInbox::TooShort(lines)) {
                          lines.clear();
                          return Offered::kDropped;
                        }
                        if (!storeTakes || ctx.state.StoreBusy) return Offered::kRefused;
                        filed.emplace_back(lines.begin(), lines.end());
                        origins.push_back(origin);
                        flags.push_back(flag);
                        lines.clear();
                        return answer;
                      }};
};

// A report header with ':' in column 40 and '-' in column 27.
inline std::string Header(const std::string& tag = "RPT") {
  std::string h(45, ' ');
  h.replace(4, tag.size(), tag);
  h[26] = '-';
  h[39] = ':';
  return h;
}

}  // namespace quorlen
