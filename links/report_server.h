#pragma once
// The report server without its window: filed reports (the store writer's
// ServerQueue) go in batches to up to 24 TCP clients, each client with its
// own pending text, so a client that does not read holds up no one else and
// loses, for itself alone, what it has not taken 16.5 seconds after its
// batch (or what lies beyond the 4 MiB held for it). Every loss is counted
// and said: one line in the server log and the error log per episode (from
// the first text dropped until the client has taken everything again, or
// leaves). A client whose text is dropped in three hold periods in a row,
// without catching up, is disconnected, so a dead peer frees its slot.
// Clients are checked against the access list and the 24 limit, their lines
// go to the command handler. The listener and the connections are a
// ServerTransport (QTcpServer on Qt); time is the injected clock.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "core/shared_state.h"
#include "links/links_state.h"
#include "links/server_commands.h"
#include "platform/clock.h"

namespace quorlen {

using ClientId = std::intptr_t;

inline constexpr int kMaxServerClients = 24;
inline constexpr std::size_t kServerBatch = 1200;        // a batch is joined while shorter
inline constexpr std::size_t kClientWriteBound = 2500;   // written while less waits
inline constexpr std::int64_t kClientHoldMs = 300 * 55;  // 16.5 s
inline constexpr std::size_t kClientLineLength = 2500;
// While more than this many items wait, further batches go in the same tick,
// at most kMaxBatchesPerTick of them.
inline constexpr int kServerBacklogItems = 200;
inline constexpr int kMaxBatchesPerTick = 64;
// A client's pending text never holds more than this.
inline constexpr std::size_t kClientPendingCap = 4 * 1024 * 1024;
// Hold periods in a row, each dropping text of a client that has not caught
// up in between, after which the client is disconnected.
inline constexpr int kClientLossPeriods = 3;
inline constexpr std::size_t kServerLogLines = 100;
inline constexpr std::uint16_t kDefaultServerPort = 23;

class ServerTransport {
 public:
  virtual ~ServerTransport() = default;
  // Starts listening on every address; false with the system's error
  // number and text.
  virtual bool Listen(std::uint16_t port, int& error, std::string& text) = 0;
  virtual void StopListening() = 0;
  virtual std::string LocalHostName() const = 0;
  virtual void Drop(ClientId id) = 0;
  // Bytes written to the client that it has not yet taken.
  virtual std::size_t Unsent(ClientId id) const = 0;
  virtual void Write(ClientId id, std::string_view bytes) = 0;
};

// The server's window.
class ServerView {
 public:
  virtual ~ServerView() = default;
  virtual void LogChanged() = 0;
  virtual void HostAddressChanged(const std::string& text) = 0;
};

class ReportServer {
 public:
  // shared: the error log, WorkDir and Closing; settings: the port and the
  // access list's switch.
  ReportServer(Clock& clock, SharedState& shared, Settings& settings, LinksState& state,
               ServerTransport& transport, ServerCommands& commands);
  ~ReportServer();

  void SetView(ServerView* view) { view_ = view != nullptr ? view : &noWindow_; }
  // The main window's status line 2, where a port that cannot be listened
  // on is said whether or not the server's window exists.
  void SetStatusLine2(std::function<void(const std::string&)> f) { statusLine2_ = std::move(f); }
  // The date and time of log lines in the user's formats (default
  // "dd.mm.yyyy hh:nn:ss").
  void SetTimeFormat(std::function<std::string(const DateTime&)> f) { timeText_ = std::move(f); }

  // Listens on ServerPort; a failure is said in the log, the error log and
  // status line 2.
  bool Start();
  // OK of the window: the port field (empty: 23). A field that is no port
  // 1..65535 is refused and the old port kept (the reason is returned).
  std::string ApplyPort(const std::string& field);
  // Every client dropped (the close).
  void CloseConnections();
  // The access dialog's OK: the admitted addresses are read again.
  void ReloadAccessList();

  // --- the transport's events ---
  // A client connected from peer (as the listener reports it) to local;
  // false: it is refused and the transport drops it.
  bool Connected(ClientId id, const std::string& peer, const std::string& local);
  void Disconnected(ClientId id);
  void Data(ClientId id, std::string_view bytes);
  // The client took bytes: more may be written.
  void Writable(ClientId id);

  // The 10 ms pump.
  void Pump();

  const std::deque<std::string>& log() const { return log_; }
  std::uint16_t port() const { return port_; }
  bool listening() const { return listening_; }
  std::string HostNameText() const { return "Host Name : " + transport_.LocalHostName(); }
  int connectionCount() const { return count_; }
  std::size_t PendingBytes(ClientId id) const;

  // What was dropped since the server started, over all clients.
  struct Losses {
    std::uint64_t characters = 0;
    std::uint64_t batches = 0;
    std::uint64_t episodes = 0;     // each said in one line
    std::uint64_t disconnects = 0;  // clients dropped for taking nothing
  };
  const Losses& losses() const { return losses_; }

 private:
  struct Batch {
    std::string text;
    std::size_t at = 0;  // written so far
    std::int64_t dropMs = 0;
  };
  // One episode of loss of one client, said when it ends.
  struct Loss {
    bool open = false;
    std::size_t characters = 0;
    std::size_t batches = 0;
    bool late = false;    // text not taken within the hold time
    bool capped = false;  // text beyond the cap
  };
  struct Client {
    ClientId id = 0;
    std::deque<Batch> pending;
    std::size_t pendingBytes = 0;
    std::string line;
    Loss loss;
    // Hold periods in a row in which text was dropped, and when the last of
    // them began.
    int lossPeriods = 0;
    std::int64_t lossCountedMs = 0;
    bool tookSinceLoss = false;
  };

  void Log(const std::string& line);
  std::string Stamp() const;
  int SlotOf(ClientId id) const;
  bool Listen(std::uint16_t port);
  void Flush(int slot);
  // Drops the oldest batch of c, late or beyond the cap.
  void DropOldest(Client& c, bool late);
  // The line of c's episode of loss, and the episode closed; empty when none
  // is open.
  std::string EndLoss(Client& c);
  // Logs the line in the server log and the error log.
  void LogLoss(const std::string& line);
  // The slot freed: the client left, was disconnected or the server closes.
  void FreeSlot(std::size_t slot);

  Clock& clock_;
  SharedState& shared_;
  Settings& settings_;
  LinksState& state_;
  ServerTransport& transport_;
  ServerCommands& commands_;
  // The server without its window (before it is made, and in tests).
  class NoWindow final : public ServerView {
    void LogChanged() override {}
    void HostAddressChanged(const std::string&) override {}
  };
  NoWindow noWindow_;
  ServerView* view_ = &noWindow_;
  std::function<void(const std::string&)> statusLine2_;
  std::function<std::string(const DateTime&)> timeText_;
  std::array<Client, kServerSlotCount> clients_{};
  std::deque<std::string> log_;
  Losses losses_;
  int count_ = 0;
  std::uint16_t port_ = 0;
  bool listening_ = false;
  bool pumping_ = false;
};

}  // namespace quorlen
