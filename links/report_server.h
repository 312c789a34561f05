#pragma once
// The report server without its window: filed reports (the store writer's
// ServerQueue) go in batches to up to 24 TCP clients. A batch holds whole
// reports (from an STX item to its ETX item), so what a client gets and what it
// loses are whole reports, as if an exchange had printed them. The batches wait
// for the clients in one copy that every client reads at its own place, so a
// client that does not read holds up no one else and loses, for itself alone,
// what it has not taken 16.5 seconds after its batch, or what falls out of the
// text held for the clients: never more than 8 MiB, however many clients and
// however long the burst. Every loss is counted and said: one line in the
// server log and the error log per episode (from the first report dropped until
// the client has taken everything again). A client whose text is dropped in
// three hold periods in a row, without catching up, is disconnected, so a dead
// peer frees its slot. A connection the server ends (that rule, the server's
// stop, the program's close) ends at the end of a report: what its system was
// handed stops at a report's ETX, its sending side is shut after it, and it
// stays open until the client has had everything (one that talks back, until
// it closes: its next byte to a closed connection would be met with a reset),
// within a bound; at the close and at the stop every client is first given what
// was filed before it, within 5 s in all (the stop on the ticks, while the
// program goes on; the close waiting, without the event loop). Every connection
// that ends, whoever ends it, is one line with the client's address, the reason
// and its counts: the reports given, those of them its system is not known to
// have received, and the reports dropped; connections that took nothing and
// lost nothing (a probe that closed before any report came included) are
// counted per address in the error log, in one line an hour. Clients are
// checked against the access list and the 24 limit, their lines go to the
// command handler. A client that shuts its sending side is still served; as one
// that closed looks the same until a write or the keep-alive finds it gone
// (about 80 s), a new client that finds all 24 places taken takes the place of
// such a connection that was given nothing and has nothing waiting for it (the
// one whose sending ended last), which so loses nothing; only without one is it
// refused. The listener and the connections are a ServerTransport (raw sockets
// on Qt's event loop); time is the injected clock.

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "core/shared_state.h"
#include "links/links_state.h"
#include "links/server_commands.h"
#include "platform/clock.h"

namespace quorlen {

using ClientId = std::intptr_t;

inline constexpr int kMaxServerClients = 24;
// A batch is joined while shorter than this, then on to the end of the
// report it has come to.
inline constexpr std::size_t kServerBatch = 1200;
inline constexpr std::size_t kClientWriteBound = 2500;   // written while less waits
inline constexpr std::int64_t kClientHoldMs = 300 * 55;  // 16.5 s
inline constexpr std::size_t kClientLineLength = 2500;
// While more than this many items wait in ServerQueue, the whole queue is
// taken at once, in batches joined while shorter than kServerBacklogBatch
// (and on to their report's end):
// the clients take a burst as fast as they read, not at the tick's pace.
inline constexpr int kServerBacklogItems = 200;
inline constexpr std::size_t kServerBacklogBatch = 16 * 1024;
// The text held for the clients, all of them together (each batch is held
// once, whatever the number of clients), never holds more than this: beyond
// it the oldest batch is dropped for the clients that have not taken it.
inline constexpr std::size_t kServerHeldCap = 8 * 1024 * 1024;
// Held text of at least this much, once all given, is handed back to the
// system.
inline constexpr std::size_t kGiveBackAfter = 1024 * 1024;
// More than any connection holds on its way to a client (its socket's own
// buffer and the system's send buffer): text given this long before is past
// them while the connection takes text.
inline constexpr std::uint64_t kServerInFlightBound = 64 * 1024 * 1024;
// Hold periods in a row, each dropping text of a client that has not caught
// up in between, after which the client is disconnected.
inline constexpr int kClientLossPeriods = 3;
// A connection the server ends is closed once its system has taken the rest
// of the report it is in and the client has had all of it (its sending side
// is shut after the rest, and the connection stays open until the client's
// system has acknowledged everything and the client sends no more, or never
// sent anything), or after this long.
inline constexpr std::int64_t kServerEndMs = 5000;
// The close gives every client what was filed before it for this long at
// most, at least the last kServerCloseEndsMs of it kept for the connections'
// ends (the rest of the report each client's system is in, and the client's
// having all of it).
inline constexpr std::int64_t kServerCloseMs = 5000;
inline constexpr std::int64_t kServerCloseEndsMs = 1000;
// Connections that took nothing and lost nothing are said, counted per
// address, this often (and at the close).
inline constexpr std::int64_t kServerBareLinesMs = 60 * 60 * 1000;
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
  // Text for the client: handed to its system as that takes it. Calls none
  // of the server's events.
  virtual void Write(ClientId id, std::string_view bytes) = 0;
  // Characters written to the client that its system has not yet taken.
  virtual std::size_t Unsent(ClientId id) const = 0;
  // Of the characters not yet taken, only the first keep are still handed to
  // the client's system; the rest never go.
  virtual void Cut(ClientId id, std::size_t keep) = 0;
  // Shuts the connection's sending side after what the client's system
  // took, which still reaches the client, followed by the end; what it did
  // not take never goes. The connection stays open: what the client sends is
  // still read (and its events still come) until Close.
  virtual void Shut(ClientId id) = 0;
  // Ends the connection (its sending side shut as Shut does, if it is not
  // yet), once what the client sent is read: a byte the client sends after
  // it makes its system answer with a reset, which throws away what the
  // system had taken and not yet handed on. No event of the connection
  // follows.
  virtual void Close(ClientId id) = 0;
  // Of the bytes written to the client, how many its system has acknowledged;
  // nullopt when that is not known (the connection is closed).
  virtual std::optional<std::uint64_t> Acknowledged(ClientId id) const = 0;
  // The close, which runs without the event loop: waits at most ms for the
  // clients' systems to take text not yet taken, for a shut connection's
  // client to send or end (or for a connection to end), hands the systems
  // what they take, reads what the clients send, and returns how many
  // characters were taken and read. Returns at once when neither text nor a
  // shut connection waits.
  virtual std::size_t Wait(int ms) = 0;
  // Every tick of the pump: hands the clients' systems what they take now of
  // the text not yet taken (a system that frees a little room does not say
  // so), and tells the server of connections that ended while nothing was
  // read or written on them (a client that shut its sending side is read no
  // more).
  virtual void Look() = 0;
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
  // The server switched off while the program runs: the listener stops and
  // no client's line is taken any more, at once; every client is given what
  // was filed before it, within kServerCloseMs, then its connection ends at
  // the end of a report, over the ticks (Pump, and what the connections take
  // meanwhile). What is filed after it goes to no one. Returns at once.
  void Stop();
  // Stop, or the close, has ended every connection and said it.
  bool stopped() const { return stop_ == StopPhase::kDone; }
  // The close, which runs without the event loop: as Stop (or the rest of a
  // stop begun, within what is left of its bound), waiting on the
  // connections. Blocks for that bound at most.
  void CloseConnections();
  // The access dialog's OK: the admitted addresses are read again.
  void ReloadAccessList();

  // --- the transport's events ---
  // A client connected from peer (as the listener reports it) to local;
  // false: it is refused and the transport drops it.
  bool Connected(ClientId id, const std::string& peer, const std::string& local);
  // The connection ended, for the reason why ("the client closed it").
  void Disconnected(ClientId id, const std::string& why);
  // The client sends nothing more (it shut its sending side, or closed): it
  // is still served.
  void SendingEnded(ClientId id);
  void Data(ClientId id, std::string_view bytes);
  // The client took bytes: more may be written.
  void Writable(ClientId id);

  // The 10 ms pump.
  void Pump();
  // The store writer's hand-on in a burst: all of ServerQueue joins the text
  // held for the clients now (within its bound), not at the next tick. Writes
  // nothing to the clients.
  void TakeQueue();

  const std::deque<std::string>& log() const { return log_; }
  std::uint16_t port() const { return port_; }
  bool listening() const { return listening_; }
  std::string HostNameText() const { return "Host Name : " + transport_.LocalHostName(); }
  int connectionCount() const { return count_; }
  // The text a client has not yet been given.
  std::size_t PendingBytes(ClientId id) const;
  // The text held for all the clients together (at most kServerHeldCap).
  std::size_t HeldBytes() const { return heldBytes_; }
  // The server heard that the client sends nothing more.
  bool SendsNoMore(ClientId id) const;

  // What was dropped since the server started, over all clients.
  struct Losses {
    std::uint64_t characters = 0;
    std::uint64_t reports = 0;
    std::uint64_t episodes = 0;     // each said in one line
    std::uint64_t disconnects = 0;  // clients dropped for taking nothing
  };
  const Losses& losses() const { return losses_; }

 private:
  // A batch held for the clients; seq counts the batches since the start.
  struct Batch {
    std::string text;
    std::uint64_t seq = 0;
    std::uint64_t start = 0;  // its first character's place in everything sent
    std::int64_t dropMs = 0;
    // Where each of its reports ends in text (just past the ETX item).
    std::vector<std::uint32_t> ends;
  };
  // The kinds of text dropped for a client, in the order they are said.
  enum class DropKind {
    kLate,    // not taken within the hold time
    kCapped,  // beyond the cap
    kEnded,   // waiting for it when its connection ended
    kCut,     // a report whose end its system had not taken when its connection ended
  };
  // The kinds that were dropped, one bit each.
  struct Kinds {
    unsigned bits = 0;
    void Add(DropKind kind) { bits |= 1u << static_cast<unsigned>(kind); }
    std::string Text() const;
  };
  // One episode of loss of one client, said when it ends.
  struct Loss {
    bool open = false;
    std::uint64_t characters = 0;
    std::uint64_t reports = 0;
    Kinds kinds;
  };
  struct Client {
    ClientId id = 0;
    std::string address;
    // The first batch the client has not been given (the held text from
    // there on is its pending text).
    std::uint64_t next = 0;
    std::string line;
    Loss loss;
    // Hold periods in a row in which text was dropped, and when the last of
    // them began.
    int lossPeriods = 0;
    std::int64_t lossCountedMs = 0;
    // Since the last text dropped for it: its connection took text, and how
    // much it had been given by then.
    bool tookSinceLoss = false;
    std::uint64_t givenAtLoss = 0;
    // Since it connected: what it was given (written to its connection) and
    // what was dropped for it, and of which kinds.
    std::uint64_t givenReports = 0;
    std::uint64_t givenCharacters = 0;
    std::uint64_t droppedReports = 0;
    std::uint64_t droppedCharacters = 0;
    Kinds droppedKinds;
    // Of the characters given, how many its system acknowledged when last
    // asked, where each given report ends that lies beyond them, and where
    // the last report ends that does not.
    std::uint64_t acknowledged = 0;
    std::deque<std::uint64_t> unconfirmedEnds;
    std::uint64_t confirmedEnd = 0;
    // The server ends the connection: nothing more is given, and once its
    // system has taken the rest of the report it is in, or at endByMs, the
    // connection is closed and said, for the reason endWhy; the slot is then
    // freed when endRelease is set.
    bool ending = false;
    std::string endWhy;
    std::int64_t endByMs = 0;
    bool endRelease = true;
    // The client sends nothing more: the place of its end among all such
    // ends since the start (0 while it still sends).
    std::uint64_t sendingEnded = 0;
    // The client sent something since it connected: one that talks back
    // may send again after the connection's end, and the reset its system
    // gets for it makes it lose what it had not read.
    bool talked = false;
    // Its sending ended before anything was given to it or dropped for it:
    // a probe's connect and close, which the reports written to it find.
    bool goneFirst = false;
    // A connection that ended having taken nothing since it went first:
    // what was meant for it is not counted among the server's losses.
    bool probe = false;
    // The server ends it, and its sending side is shut after the rest of
    // its report: it waits for the client to have had all of it.
    bool shut = false;
  };

  void Log(const std::string& line);
  std::string Stamp() const;
  int SlotOf(ClientId id) const;
  bool Listen(std::uint16_t port);
  // The pump's work for the client in slot: drops what it did not take in
  // time, ends it by the rule of loss periods, gives it what its connection
  // takes.
  void Flush(int slot);
  // Gives the client in slot held batches while its connection holds less
  // than kClientWriteBound not taken.
  void Give(std::size_t slot);
  // c, which lost text, has caught up: nothing waits for it, its connection
  // took text since, and its system acknowledged everything it had been
  // given when the text was dropped (a system that only takes text into its
  // own buffers, as it may now and then for a client that reads nothing, is
  // no reading).
  bool CaughtUp(Client& c);
  // Joins text (whole reports of ServerQueue, each ending at its place in
  // ends) to the held text as one batch, first dropping the oldest batches
  // beyond the cap.
  void Hold(std::string text, std::vector<std::uint32_t> ends);
  // Counts reports and characters dropped for c, of kind.
  void Lose(Client& c, std::uint64_t reports, std::uint64_t characters, DropKind kind);
  // Drops c's next batch.
  void DropNext(Client& c, DropKind kind);
  // What was given to c beyond the place to (a report's end) counts as
  // dropped, of kind.
  void TakeBack(Client& c, std::uint64_t to, DropKind kind);
  // How much of what c was given its connection handed to c's system.
  std::uint64_t Handed(const Client& c) const;
  // Where the report given to c that holds the place at begins and ends;
  // {at, at} when at lies between two reports.
  std::pair<std::uint64_t, std::uint64_t> ReportAround(const Client& c, std::uint64_t at) const;
  // Gives back the batches every client has been given.
  void Release();
  // The held batch seq (it must be held).
  const Batch& Held(std::uint64_t seq) const { return held_[seq - held_.front().seq]; }
  // The line of c's episode of loss, and the episode closed; empty when none
  // is open.
  std::string EndLoss(Client& c);
  // Logs a line of client c in the server log and the error log (where only
  // lines of the same client fold).
  void LogClient(const Client& c, const std::string& line);
  // Asks the transport how much of what c was given its system has
  // acknowledged.
  void Confirm(Client& c);
  // All of ServerQueue joined to the text held for the clients, at the
  // close too.
  void JoinQueue();
  // The server ends the connection in slot for the reason why: what is held
  // for it is dropped, and of what its connection holds only the rest of the
  // report its system is in still goes; within boundMs the connection is
  // closed (EndsDone) and said. The slot is freed when release is set.
  void BeginEnd(std::size_t slot, const std::string& why, bool release, std::int64_t boundMs);
  // An ending connection whose system took the rest of its report has its
  // sending side shut; once its client has had everything (Delivered), or
  // its time is out (or force), it is closed and said.
  void EndsDone(std::size_t slot, bool force);
  // The client's system acknowledged everything given to it, and closing
  // the connection throws none of it away: the client sends no more, or
  // never sent anything. True too when the system no longer knows the
  // connection.
  bool Delivered(Client& c);
  // The connection in slot has ended (the client's side, or EndsDone): what
  // its system never took and what still waited for it count as dropped,
  // it is closed, its line is said, and the slot freed when release is set.
  void FinishEnd(std::size_t slot, const std::string& why, bool release);
  // The slot freed: the client left, was disconnected or the server closes.
  void FreeSlot(std::size_t slot);
  // The slot of the connection that gives its place to a new client when
  // all are taken, -1 when none may: one whose client sends nothing more,
  // that was given nothing and lost nothing, and for which nothing waits
  // (nothing held, nothing queued since the last tick). Of several, the one
  // whose sending ended last: a client that closed is found within about
  // 80 s, so one that stopped sending long ago and is still there is a
  // reader that is alive.
  int YieldingSlot() const;
  // Says the connections that took nothing and lost nothing, one line per
  // address.
  void SayBareConnections();
  // The stop: first every client is given what was filed before it
  // (kGiving), then each connection ends at a report's end (kEnding).
  enum class StopPhase { kRunning, kGiving, kEnding, kDone };
  // The stop's beginning: what was filed before it is held for the clients.
  void BeginStop();
  // One round of the stop's work on every connection; true while
  // connections remain within the bound.
  bool StopStep();
  // The time since the stop began: on the clock, or, for a clock that only
  // the program moves (a test's), the close's waits in which no client took
  // anything.
  std::int64_t StopElapsed() const { return std::max(clock_.TickMs() - stopStartMs_, stopIdleMs_); }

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
  // The text held for the clients, oldest first: from the oldest batch a
  // client has not been given to the newest.
  std::deque<Batch> held_;
  std::size_t heldBytes_ = 0;
  std::uint64_t nextSeq_ = 0;    // of the next batch
  std::uint64_t nextStart_ = 0;  // of the next batch's first character
  // The most held since the memory was last given back, and when that was.
  std::size_t heldMost_ = 0;
  std::int64_t gaveBackMs_ = 0;
  std::deque<std::string> log_;
  Losses losses_;
  // The items taken from ServerQueue so far end inside a report.
  bool inReport_ = false;
  int count_ = 0;
  std::uint16_t port_ = 0;
  bool listening_ = false;
  bool pumping_ = false;
  // Connections that took nothing and lost nothing since the last line that
  // said them, per address, and when the first of them ended.
  std::map<std::string, std::uint64_t> bare_;
  std::int64_t bareSinceMs_ = 0;
  // The ends of sending heard since the start.
  std::uint64_t sendingEnds_ = 0;
  StopPhase stop_ = StopPhase::kRunning;
  std::int64_t stopStartMs_ = 0;
  std::int64_t stopIdleMs_ = 0;
};

}  // namespace quorlen
