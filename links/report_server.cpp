#include "links/report_server.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <utility>

#include "core/error_log.h"
#include "core/report_body.h"
#include "core/small_routines.h"
#include "links/access_list.h"
#include "links/link_table.h"
#include "platform/free_memory.h"

namespace quorlen {

ReportServer::ReportServer(Clock& clock, SharedState& shared, Settings& settings, LinksState& state,
                           ServerTransport& transport, ServerCommands& commands)
    : clock_(clock),
      shared_(shared),
      settings_(settings),
      state_(state),
      transport_(transport),
      commands_(commands) {
  state_.ServerSlots.fill(0);
}

ReportServer::~ReportServer() {
  CloseConnections();
  if (listening_) transport_.StopListening();
}

std::string ReportServer::Stamp() const {
  const DateTime t = clock_.Now();
  if (timeText_) return timeText_(t);
  char b[32];
  std::snprintf(b, sizeof b, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour,
                t.minute, t.second);
  return b;
}

void ReportServer::Log(const std::string& line) {
  log_.push_back(line);
  while (log_.size() > kServerLogLines) log_.pop_front();
  view_->LogChanged();
}

int ReportServer::SlotOf(ClientId id) const {
  for (std::size_t i = 0; i < clients_.size(); ++i) {
    if (state_.ServerSlots[i] == id && id != 0) return static_cast<int>(i);
  }
  return -1;
}

std::size_t ReportServer::PendingBytes(ClientId id) const {
  const int s = SlotOf(id);
  if (s < 0) return 0;
  const Client& c = clients_[static_cast<std::size_t>(s)];
  return c.next >= nextSeq_ ? 0 : static_cast<std::size_t>(nextStart_ - Held(c.next).start);
}

bool ReportServer::Listen(std::uint16_t port) {
  int error = 0;
  std::string text;
  listening_ = transport_.Listen(port, error, text);
  port_ = port;
  if (listening_) return true;
  std::string why = "Server port " + std::to_string(port) + " cannot be listened on: " + text;
  if (port < 1024 && (error == EACCES || error == EPERM)) {
    why += " (Linux needs the right to bind ports below 1024: choose one above 1023)";
  }
  Log(why);
  if (statusLine2_) statusLine2_(why);
  shared_.errorLog.Note(why);
  return false;
}

bool ReportServer::Start() {
  std::uint16_t port = settings_.preferences.ServerPort;
  if (port == 0) port = kDefaultServerPort;
  return Listen(port);
}

std::string ReportServer::ApplyPort(const std::string& field) {
  std::uint16_t port = kDefaultServerPort;
  if (!Trimmed(field).empty()) {
    const std::optional<std::uint16_t> p = RowPort(field);
    if (!p)
      return "The port must be a number from 1 to 65535; port " + std::to_string(port_) +
             " is kept.";
    port = *p;
  }
  settings_.preferences.ServerPort = port;
  if (port != port_ || !listening_) {
    if (listening_) transport_.StopListening();
    listening_ = false;
    Listen(port);
  }
  return {};
}

void ReportServer::Stop() {
  // No new client, at once; the connections end on the ticks.
  if (listening_) transport_.StopListening();
  listening_ = false;
  BeginStop();
  StopStep();
}

void ReportServer::CloseConnections() {
  // Everything filed before the close (or the stop) goes to the clients,
  // within the bound. The close runs without the event loop: the
  // transport's waits hand the clients' systems what they take.
  BeginStop();
  while (StopStep()) {
    const std::int64_t bound =
        stop_ == StopPhase::kGiving ? kServerCloseMs - kServerCloseEndsMs : kServerCloseMs;
    const std::int64_t left = bound - StopElapsed();
    if (left <= 0) continue;  // the next step goes on to what follows
    constexpr std::int64_t kStepMs = 50;
    const std::int64_t step = std::min(kStepMs, left);
    if (transport_.Wait(static_cast<int>(step)) == 0) stopIdleMs_ += step;
  }
}

void ReportServer::BeginStop() {
  if (stop_ != StopPhase::kRunning) return;
  JoinQueue();
  stop_ = StopPhase::kGiving;
  stopStartMs_ = clock_.TickMs();
  stopIdleMs_ = 0;
}

bool ReportServer::StopStep() {
  const auto occupied = [&](std::size_t i) { return state_.ServerSlots[i] != 0; };
  if (stop_ == StopPhase::kGiving) {
    bool waiting = false;
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      if (!occupied(i)) continue;
      if (clients_[i].ending) {
        EndsDone(i, false);
      } else {
        Give(i);
      }
      const Client& c = clients_[i];
      if (occupied(i) && (c.ending || c.next < nextSeq_ || transport_.Unsent(c.id) > 0))
        waiting = true;
    }
    Release();
    if (waiting && StopElapsed() < kServerCloseMs - kServerCloseEndsMs) return true;
    // What is left then is dropped; what the connections hold goes as far
    // as the end of the report each client's system is in.
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      if (occupied(i) && !clients_[i].ending)
        BeginEnd(i, "the report server stops", false, kServerCloseMs - StopElapsed());
    }
    stop_ = StopPhase::kEnding;
  }
  if (stop_ != StopPhase::kEnding) return false;
  bool waiting = false;
  for (std::size_t i = 0; i < clients_.size(); ++i) {
    if (occupied(i)) EndsDone(i, false);
    waiting = waiting || occupied(i);
  }
  if (waiting && StopElapsed() < kServerCloseMs) return true;
  for (std::size_t i = 0; i < clients_.size(); ++i) {
    if (occupied(i)) EndsDone(i, true);
  }
  Release();
  SayBareConnections();
  stop_ = StopPhase::kDone;
  return false;
}

void ReportServer::ReloadAccessList() {
  LoadIpAddressList(settings_, shared_, state_.AccessList);
}

bool ReportServer::Connected(ClientId id, const std::string& peer, const std::string& local) {
  if (stop_ != StopPhase::kRunning) return false;  // the listener has stopped
  const std::string address = PeerAddress(peer);
  const std::string idText = IntToStrPad(static_cast<std::uint16_t>(id), 3, false);
  // With every place taken, a connection that loses nothing by it gives its
  // place to the new client: a client that closed looks at first like one
  // that only shut its sending side, and would otherwise hold a place until
  // the keep-alive finds it gone.
  const int yielding = count_ >= kMaxServerClients ? YieldingSlot() : -1;
  if (count_ >= kMaxServerClients && yielding < 0) {
    Log(address + " Connection refused: " + std::to_string(kMaxServerClients) +
        " clients connected[" + Stamp() + "]");
    return false;
  }
  if (!AccessAllowed(settings_, state_.AccessList, address)) {
    Log(address + " Connection refused: not in the access list[" + Stamp() + "]");
    return false;
  }
  if (yielding >= 0) {
    FinishEnd(static_cast<std::size_t>(yielding),
              "a new client took its place: it sends no more and was given nothing", true);
  }
  int slot = -1;
  for (std::size_t i = 0; i < clients_.size(); ++i) {
    if (state_.ServerSlots[i] == 0) {
      slot = static_cast<int>(i);
      break;
    }
  }
  if (slot < 0) return false;
  state_.ServerSlots[static_cast<std::size_t>(slot)] = id;
  // It gets what is held from now on.
  clients_[static_cast<std::size_t>(slot)] = Client{};
  clients_[static_cast<std::size_t>(slot)].id = id;
  clients_[static_cast<std::size_t>(slot)].address = address;
  clients_[static_cast<std::size_t>(slot)].next = nextSeq_;
  ++count_;
  Log("(" + idText + ")" + address + " Connection Successful[" + Stamp() +
      "]Nbr. Connections : " + IntToStrPad(static_cast<std::uint16_t>(count_), 3, false));
  view_->HostAddressChanged("Host Address : " + PeerAddress(local));
  return true;
}

void ReportServer::FreeSlot(std::size_t slot) {
  const ClientId id = state_.ServerSlots[slot];
  state_.ServerSlots[slot] = 0;
  clients_[slot] = Client{};
  --count_;
  Release();
  Log("(" + IntToStrPad(static_cast<std::uint16_t>(id), 3, false) + ") Connection released[" +
      Stamp() + "]Nbr. Connections : " + IntToStrPad(static_cast<std::uint16_t>(count_), 3, false));
}

void ReportServer::Disconnected(ClientId id, const std::string& why) {
  for (std::size_t i = 0; i < clients_.size(); ++i) {
    if (state_.ServerSlots[i] != id || id == 0) continue;
    // A connection the server was ending is said for the server's reason.
    const Client& c = clients_[i];
    if (c.ending) {
      FinishEnd(i, std::string(c.endWhy), c.endRelease);
    } else {
      FinishEnd(i, why, true);
    }
  }
}

void ReportServer::SendingEnded(ClientId id) {
  const int s = SlotOf(id);
  if (s < 0) return;
  Client& c = clients_[static_cast<std::size_t>(s)];
  if (c.sendingEnded != 0) return;
  c.sendingEnded = ++sendingEnds_;
  c.goneFirst = c.givenCharacters == 0 && c.droppedCharacters == 0 && c.droppedReports == 0;
}

bool ReportServer::SendsNoMore(ClientId id) const {
  const int s = SlotOf(id);
  return s >= 0 && clients_[static_cast<std::size_t>(s)].sendingEnded != 0;
}

int ReportServer::YieldingSlot() const {
  // What the store writer queued since the last tick goes to every client.
  if (state_.ServerQueue.Count() > 0) return -1;
  int slot = -1;
  for (std::size_t i = 0; i < clients_.size(); ++i) {
    const Client& c = clients_[i];
    if (state_.ServerSlots[i] == 0 || c.ending || c.sendingEnded == 0) continue;
    // Given nothing: no text was ever written to its connection (so none is
    // on its way either); a client given reports is never ended so, whether
    // or not its system acknowledged them.
    if (c.givenCharacters != 0 || c.droppedCharacters != 0 || c.droppedReports != 0) continue;
    if (c.next < nextSeq_ || transport_.Unsent(c.id) != 0) continue;
    if (slot < 0 || c.sendingEnded > clients_[static_cast<std::size_t>(slot)].sendingEnded)
      slot = static_cast<int>(i);
  }
  return slot;
}

void ReportServer::Data(ClientId id, std::string_view bytes) {
  const int s = SlotOf(id);
  if (s < 0) return;
  Client& client = clients_[static_cast<std::size_t>(s)];
  client.talked = true;
  // A stopping server takes no command.
  if (client.ending || stop_ != StopPhase::kRunning) return;
  std::string& line = client.line;
  for (const char c : bytes) {
    if (c == '\r') {
      commands_.HandleLine(line);
      line.clear();
      continue;
    }
    line += c;
    if (line.size() >= kClientLineLength) {
      commands_.HandleLine(line);
      line.clear();
    }
  }
}

namespace {

std::string ClientText(ClientId id, const std::string& address) {
  return "(" + IntToStrPad(static_cast<std::uint16_t>(id), 3, false) + ")" + address;
}

std::string ReportsText(std::uint64_t reports) {
  return std::to_string(reports) + (reports == 1 ? " report" : " reports");
}

std::string DroppedText(std::uint64_t reports, std::uint64_t characters) {
  return ReportsText(reports) + " (" + std::to_string(characters) + " characters) dropped";
}

}  // namespace

std::string ReportServer::Kinds::Text() const {
  // In the order of DropKind.
  const std::string texts[] = {
      "not taken within 16.5 s",
      "beyond the " + std::to_string(kServerHeldCap / (1024 * 1024)) + " MiB held for it",
      "waiting for it when the connection ended",
      "cut short when the connection ended",
  };
  std::string why;
  for (unsigned kind = 0; kind < std::size(texts); ++kind) {
    if ((bits & (1u << kind)) != 0) why += (why.empty() ? "" : ", ") + texts[kind];
  }
  return why;
}

void ReportServer::Lose(Client& c, std::uint64_t reports, std::uint64_t characters, DropKind kind) {
  if (reports == 0 && characters == 0) return;
  if (!c.loss.open) {
    c.loss = Loss{};
    c.loss.open = true;
    if (!c.probe) ++losses_.episodes;
  }
  c.loss.characters += characters;
  c.loss.reports += reports;
  c.loss.kinds.Add(kind);
  c.droppedCharacters += characters;
  c.droppedReports += reports;
  c.droppedKinds.Add(kind);
  if (!c.probe) {
    losses_.characters += characters;
    losses_.reports += reports;
  }
  c.tookSinceLoss = false;
  c.givenAtLoss = c.givenCharacters;
}

void ReportServer::TakeBack(Client& c, std::uint64_t to, DropKind kind) {
  if (to >= c.givenCharacters) return;
  std::uint64_t reports = 0;
  while (!c.unconfirmedEnds.empty() && c.unconfirmedEnds.back() > to) {
    c.unconfirmedEnds.pop_back();
    ++reports;
  }
  const std::uint64_t characters = c.givenCharacters - to;
  c.givenCharacters = to;
  c.givenReports -= reports;
  c.acknowledged = std::min(c.acknowledged, to);
  Lose(c, reports, characters, kind);
}

void ReportServer::DropNext(Client& c, DropKind kind) {
  const Batch& b = Held(c.next);
  ++c.next;
  Lose(c, b.ends.size(), b.text.size(), kind);
  // Each hold period with a loss counts once, whichever the kind (in a storm
  // the cap takes a dead client's text long before its hold time is out); a
  // whole hold period without a loss ends the row.
  const std::int64_t now = clock_.TickMs();
  const std::int64_t since = now - c.lossCountedMs;
  if (c.lossPeriods == 0 || since >= 2 * kClientHoldMs) {
    c.lossPeriods = 1;
    c.lossCountedMs = now;
  } else if (since >= kClientHoldMs) {
    ++c.lossPeriods;
    c.lossCountedMs = now;
  }
}

std::string ReportServer::EndLoss(Client& c) {
  if (!c.loss.open) return {};
  std::string line = ClientText(c.id, c.address) + " " +
                     DroppedText(c.loss.reports, c.loss.characters) + " (" + c.loss.kinds.Text() +
                     ")";
  // After earlier episodes the line carries the client's whole count, so
  // that the last of a run of such lines (the error log folds them) says it.
  if (c.droppedReports != c.loss.reports) {
    line += "; " + ReportsText(c.droppedReports) + " dropped since it connected";
  }
  c.loss = Loss{};
  c.lossPeriods = 0;
  return line + "[" + Stamp() + "]";
}

void ReportServer::LogClient(const Client& c, const std::string& line) {
  Log(line);
  shared_.errorLog.Note("Report server: " + line, ClientText(c.id, c.address));
}

void ReportServer::Confirm(Client& c) {
  if (c.acknowledged >= c.givenCharacters) return;
  const std::optional<std::uint64_t> acknowledged = transport_.Acknowledged(c.id);
  if (!acknowledged) return;
  c.acknowledged = std::max(c.acknowledged, std::min(*acknowledged, c.givenCharacters));
  while (!c.unconfirmedEnds.empty() && c.unconfirmedEnds.front() <= c.acknowledged) {
    c.confirmedEnd = c.unconfirmedEnds.front();
    c.unconfirmedEnds.pop_front();
  }
}

std::uint64_t ReportServer::Handed(const Client& c) const {
  return c.givenCharacters - std::min<std::uint64_t>(transport_.Unsent(c.id), c.givenCharacters);
}

std::pair<std::uint64_t, std::uint64_t> ReportServer::ReportAround(const Client& c,
                                                                   std::uint64_t at) const {
  const auto next = std::lower_bound(c.unconfirmedEnds.begin(), c.unconfirmedEnds.end(), at);
  const std::uint64_t begin = next == c.unconfirmedEnds.begin() ? c.confirmedEnd : *(next - 1);
  if (at <= begin) return {at, at};
  return {begin, next == c.unconfirmedEnds.end() ? c.givenCharacters : *next};
}

void ReportServer::BeginEnd(std::size_t slot, const std::string& why, bool release,
                            std::int64_t boundMs) {
  Client& c = clients_[slot];
  Confirm(c);
  // The reports queued since the last tick were meant for it too: they are
  // counted among those it lost, not passed over.
  JoinQueue();
  while (c.next < nextSeq_) DropNext(c, DropKind::kEnded);
  // Of what its connection holds, the rest of the report its system is in
  // still goes (so what the system was handed ends at a report's end); the
  // reports after it never go.
  const std::uint64_t handed = Handed(c);
  const std::uint64_t end = ReportAround(c, handed).second;
  TakeBack(c, end, DropKind::kEnded);
  transport_.Cut(c.id, static_cast<std::size_t>(end - handed));
  c.ending = true;
  c.endWhy = why;
  c.endRelease = release;
  c.endByMs = clock_.TickMs() + boundMs;
  EndsDone(slot, false);
}

void ReportServer::EndsDone(std::size_t slot, bool force) {
  Client& c = clients_[slot];
  if (!c.ending) return;
  if (!force && clock_.TickMs() < c.endByMs) {
    // The rest of the report its system is in goes first; then its sending
    // side is shut after it, and the connection stays open until the
    // client has had everything.
    if (transport_.Unsent(c.id) > 0) return;
    if (!c.shut) {
      c.shut = true;
      transport_.Shut(c.id);
    }
    if (!Delivered(c)) return;
    FinishEnd(slot, std::string(c.endWhy), c.endRelease);
    return;
  }
  std::string why = c.endWhy;
  if (c.talked && c.sendingEnded == 0) {
    // Its next byte meets a closed connection: the reset its system gets
    // makes it lose what it had not read, which no count here can know.
    why += ", before the client closed: what it had not read may be lost";
  }
  FinishEnd(slot, why, c.endRelease);
}

bool ReportServer::Delivered(Client& c) {
  // A connection whose system says nothing more (it is closed) has nothing
  // to wait for.
  if (!transport_.Acknowledged(c.id)) return true;
  Confirm(c);
  if (c.acknowledged < c.givenCharacters) return false;
  // A client that talks back may send again after the close, and the
  // reset its system gets then throws away what it had not read: its
  // connection stays until it closes (Qt's sockets, and a second copy of
  // this program, close at the end of the stream).
  return c.sendingEnded != 0 || !c.talked;
}

void ReportServer::FinishEnd(std::size_t slot, const std::string& why, bool release) {
  Client& c = clients_[slot];
  const ClientId id = c.id;
  // What its system took is asked while the connection is still there; after
  // the system closed it, the last answer stands.
  Confirm(c);
  // A client that went before anything was given to it (a probe's connect
  // and close, found by the reports written to it) and whose system took
  // nothing lost nothing either: what was meant for it is not counted as
  // lost.
  c.probe = c.goneFirst && c.acknowledged == 0 && c.droppedCharacters == 0 && c.droppedReports == 0;
  JoinQueue();
  while (c.next < nextSeq_) DropNext(c, DropKind::kEnded);
  // What the connection still holds never reaches the client's system: the
  // reports of it are dropped, and the one the system is in is cut short.
  if (transport_.Unsent(id) > 0) {
    const std::uint64_t handed = Handed(c);
    const auto [begin, end] = ReportAround(c, handed);
    TakeBack(c, end, DropKind::kEnded);
    TakeBack(c, begin, DropKind::kCut);
  }
  transport_.Close(id);
  // One line says the connection's end, with what it lost (an episode of loss
  // still open is in it).
  c.loss = Loss{};
  std::string line = ClientText(id, c.address) + " Connection ended (" + why +
                     "): " + ReportsText(c.givenReports) + " given";
  // Text written to a connection that ends may still have been in the
  // system's buffers: it is not known to have arrived.
  const std::string unknown = std::to_string(c.givenCharacters - c.acknowledged) + " characters";
  if (!c.unconfirmedEnds.empty()) {
    line += ", the last " + std::to_string(c.unconfirmedEnds.size()) + " of them (" + unknown +
            ") not known to have arrived";
  } else if (c.acknowledged < c.givenCharacters) {
    line += ", of which " + unknown + " not known to have arrived";
  }
  const bool lost = c.droppedReports != 0 || c.droppedCharacters != 0;
  line += "; " + (lost ? DroppedText(c.droppedReports, c.droppedCharacters) + " (" +
                             c.droppedKinds.Text() + ")"
                       : std::string("none dropped"));
  line += "[" + Stamp() + "]";
  if ((c.acknowledged == 0 && !lost) || c.probe) {
    // A connection that took nothing and lost nothing (a probe's connect
    // and close) is counted for its address, not said alone in the error
    // log.
    Log(line);
    if (bare_.empty()) bareSinceMs_ = clock_.TickMs();
    ++bare_[c.address];
  } else {
    LogClient(c, line);
  }
  if (release) {
    FreeSlot(slot);
  } else {
    state_.ServerSlots[slot] = 0;
    clients_[slot] = Client{};
  }
}

void ReportServer::SayBareConnections() {
  for (const auto& [address, count] : bare_) {
    shared_.errorLog.Note("Report server: " + address + " " + std::to_string(count) +
                              (count == 1 ? " connection" : " connections") +
                              " ended that took no report and lost none[" + Stamp() + "]",
                          address);
  }
  bare_.clear();
}

void ReportServer::Writable(ClientId id) {
  const int slot = SlotOf(id);
  if (slot < 0) return;
  Client& c = clients_[static_cast<std::size_t>(slot)];
  if (stop_ != StopPhase::kRunning) {
    // The stop's work: what was filed before it, then the connection's end.
    if (c.ending) {
      EndsDone(static_cast<std::size_t>(slot), false);
    } else {
      Give(static_cast<std::size_t>(slot));
    }
    Release();
    return;
  }
  if (!c.ending) c.tookSinceLoss = true;
  Flush(slot);
  Release();
}

void ReportServer::Flush(int slot) {
  if (slot < 0) return;
  Client& c = clients_[static_cast<std::size_t>(slot)];
  if (c.ending) {
    EndsDone(static_cast<std::size_t>(slot), false);
    return;
  }
  const std::int64_t now = clock_.TickMs();
  while (c.next < nextSeq_ && Held(c.next).dropMs <= now) DropNext(c, DropKind::kLate);
  if (c.lossPeriods >= kClientLossPeriods) {
    // Losing all along: a peer that went away without a word, stopped
    // reading or cannot keep up gives its slot back (a client that reads
    // can connect again).
    ++losses_.disconnects;
    BeginEnd(
        static_cast<std::size_t>(slot),
        "text dropped in " + std::to_string(kClientLossPeriods) + " periods of 16.5 s in a row",
        true, kServerEndMs);
    return;
  }
  Give(static_cast<std::size_t>(slot));
  if (CaughtUp(c)) LogClient(c, EndLoss(c));
}

bool ReportServer::CaughtUp(Client& c) {
  if (!c.loss.open || !c.tookSinceLoss || c.next != nextSeq_) return false;
  // A system that does not say what it acknowledged leaves the taking to go
  // by.
  if (!transport_.Acknowledged(c.id)) return true;
  Confirm(c);
  return c.acknowledged >= c.givenAtLoss;
}

void ReportServer::Give(std::size_t slot) {
  Client& c = clients_[slot];
  // The client is past each batch, and has it counted, before it is
  // written. What the client has been given is released only after the
  // write, so the batch stays while it is copied. A batch goes to the
  // connection whole: what is written is only taken back, at the
  // connection's end, beyond the report its system is in.
  while (c.next < nextSeq_ && transport_.Unsent(c.id) < kClientWriteBound) {
    const Batch& b = Held(c.next);
    ++c.next;
    for (const std::uint32_t end : b.ends) c.unconfirmedEnds.push_back(c.givenCharacters + end);
    c.givenCharacters += b.text.size();
    c.givenReports += b.ends.size();
    // Text given this long before on a connection that still takes text has
    // left every buffer on the way (should the system not say so).
    while (!c.unconfirmedEnds.empty() &&
           c.givenCharacters - c.unconfirmedEnds.front() > kServerInFlightBound) {
      c.acknowledged = std::max(c.acknowledged, c.unconfirmedEnds.front());
      c.confirmedEnd = c.unconfirmedEnds.front();
      c.unconfirmedEnds.pop_front();
    }
    const ClientId id = c.id;
    const std::size_t before = transport_.Unsent(id);
    transport_.Write(id, b.text);
    if (SlotOf(id) != static_cast<int>(slot)) return;  // the client went away meanwhile
    if (transport_.Unsent(id) < before + b.text.size()) c.tookSinceLoss = true;
  }
}

void ReportServer::Hold(std::string text, std::vector<std::uint32_t> ends) {
  if (text.empty()) return;
  // Without clients the text goes nowhere (the hand-on queues none then).
  if (count_ == 0) return;
  // Within the cap the oldest text goes first. A client that has not been
  // given it is first given what its connection takes now (a reader loses
  // nothing to a burst that comes between two ticks); the text is dropped
  // only for the clients that still cannot take it.
  while (!held_.empty() && heldBytes_ + text.size() > kServerHeldCap) {
    const std::uint64_t seq = held_.front().seq;
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      if (state_.ServerSlots[i] != 0 && clients_[i].next == seq) Flush(static_cast<int>(i));
    }
    Release();
    if (held_.empty() || held_.front().seq != seq) continue;
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      if (state_.ServerSlots[i] != 0 && clients_[i].next == seq)
        DropNext(clients_[i], clients_[i].ending ? DropKind::kEnded : DropKind::kCapped);
    }
    Release();
  }
  if (count_ == 0) return;  // the last client went away meanwhile
  if (text.capacity() > text.size() + text.size() / 8) text.shrink_to_fit();
  const std::size_t size = text.size();
  held_.push_back(Batch{std::move(text), nextSeq_, nextStart_, clock_.TickMs() + kClientHoldMs,
                        std::move(ends)});
  ++nextSeq_;
  nextStart_ += size;
  heldBytes_ += size;
  heldMost_ = std::max(heldMost_, heldBytes_);
}

void ReportServer::Release() {
  std::uint64_t oldest = nextSeq_;
  for (std::size_t i = 0; i < clients_.size(); ++i) {
    if (state_.ServerSlots[i] != 0) oldest = std::min(oldest, clients_[i].next);
  }
  while (!held_.empty() && held_.front().seq < oldest) {
    heldBytes_ -= held_.front().text.size();
    held_.pop_front();
  }
  if (!held_.empty()) return;
  held_.shrink_to_fit();
  // A burst's worth of text, once out, is given back to the system (the
  // allocator would keep it), at most once a second.
  const std::int64_t now = clock_.TickMs();
  if (heldMost_ >= kGiveBackAfter && now - gaveBackMs_ >= 1000) {
    GiveBackFreeMemory();
    heldMost_ = 0;
    gaveBackMs_ = now;
  }
}

namespace {

// Takes items from the front of items into text while it is shorter than
// bound, and then on to the end of the report it has come to (a report runs
// from its STX item to its ETX item, which the store writer's hand-on queues
// together), so that a batch holds whole reports. Each report's end is noted
// in ends; inReport carries from one batch to the next whether the items
// taken end inside a report (only items queued piecemeal would).
void JoinReports(StringList& items, std::size_t bound, std::string& text,
                 std::vector<std::uint32_t>& ends, bool& inReport) {
  while (!items.empty() && (text.size() < bound || inReport)) {
    std::string& item = items.front();
    if (item == kStxPiece) {
      inReport = true;
    } else if (item == kEtxPiece && inReport) {
      inReport = false;
      ends.push_back(static_cast<std::uint32_t>(text.size() + item.size()));
    }
    text += item;
    items.pop_front();
  }
}

}  // namespace

void ReportServer::TakeQueue() {
  if (shared_.Closing) return;
  JoinQueue();
}

void ReportServer::JoinQueue() {
  if (stop_ != StopPhase::kRunning) {
    // Filed after the stop: for no one.
    state_.ServerQueue.Clear();
    return;
  }
  StringList items;
  {
    LockedList queue(state_.ServerQueue);
    items.swap(*queue);
  }
  while (!items.empty()) {
    std::string text;
    std::vector<std::uint32_t> ends;
    text.reserve(kServerBacklogBatch + kServerBatch);
    JoinReports(items, kServerBacklogBatch, text, ends, inReport_);
    Hold(std::move(text), std::move(ends));
  }
}

void ReportServer::Pump() {
  if (shared_.Closing || pumping_) return;
  pumping_ = true;
  transport_.Look();
  if (stop_ != StopPhase::kRunning) {
    JoinQueue();
    if (stop_ != StopPhase::kDone) StopStep();
    pumping_ = false;
    return;
  }
  TThreadStringList& queue = state_.ServerQueue;
  if (queue.Count() > kServerBacklogItems) {
    TakeQueue();
  } else {
    std::string text;
    std::vector<std::uint32_t> ends;
    {
      LockedList items(queue);
      JoinReports(*items, kServerBatch, text, ends, inReport_);
    }
    Hold(std::move(text), std::move(ends));
  }
  for (std::size_t i = 0; i < clients_.size(); ++i) {
    if (state_.ServerSlots[i] == 0) continue;
    Confirm(clients_[i]);
    Flush(static_cast<int>(i));
  }
  Release();
  if (!bare_.empty() && clock_.TickMs() - bareSinceMs_ >= kServerBareLinesMs) {
    SayBareConnections();
  }
  pumping_ = false;
}

}  // namespace quorlen
