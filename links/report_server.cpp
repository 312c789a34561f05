#include "links/report_server.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "core/error_log.h"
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

void ReportServer::CloseConnections() {
  for (std::size_t i = 0; i < clients_.size(); ++i) {
    if (state_.ServerSlots[i] == 0) continue;
    if (const std::string line = EndLoss(clients_[i]); !line.empty()) LogLoss(line);
    const ClientId id = state_.ServerSlots[i];
    state_.ServerSlots[i] = 0;
    clients_[i] = Client{};
    transport_.Drop(id);
  }
  Release();
}

void ReportServer::ReloadAccessList() {
  LoadIpAddressList(settings_, shared_, state_.AccessList);
}

bool ReportServer::Connected(ClientId id, const std::string& peer, const std::string& local) {
  const std::string address = PeerAddress(peer);
  const std::string idText = IntToStrPad(static_cast<std::uint16_t>(id), 3, false);
  if (count_ >= kMaxServerClients) {
    Log(address + " Connection refused: " + std::to_string(kMaxServerClients) +
        " clients connected[" + Stamp() + "]");
    return false;
  }
  if (!AccessAllowed(settings_, state_.AccessList, address)) {
    Log(address + " Connection refused: not in the access list[" + Stamp() + "]");
    return false;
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
  clients_[static_cast<std::size_t>(slot)].next = nextSeq_;
  ++count_;
  Log("(" + idText + ")" + address + " Connection Successful[" + Stamp() +
      "]Nbr. Connections : " + IntToStrPad(static_cast<std::uint16_t>(count_), 3, false));
  view_->HostAddressChanged("Host Address : " + PeerAddress(local));
  return true;
}

void ReportServer::FreeSlot(std::size_t slot) {
  const ClientId id = state_.ServerSlots[slot];
  if (const std::string line = EndLoss(clients_[slot]); !line.empty()) LogLoss(line);
  state_.ServerSlots[slot] = 0;
  clients_[slot] = Client{};
  --count_;
  Release();
  Log("(" + IntToStrPad(static_cast<std::uint16_t>(id), 3, false) + ") Connection released[" +
      Stamp() + "]Nbr. Connections : " + IntToStrPad(static_cast<std::uint16_t>(count_), 3, false));
}

void ReportServer::Disconnected(ClientId id) {
  for (std::size_t i = 0; i < clients_.size(); ++i) {
    if (state_.ServerSlots[i] != id || id == 0) continue;
    FreeSlot(i);
  }
}

void ReportServer::Data(ClientId id, std::string_view bytes) {
  const int s = SlotOf(id);
  if (s < 0) return;
  std::string& line = clients_[static_cast<std::size_t>(s)].line;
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

std::string LossText(std::size_t characters, std::size_t batches, bool late, bool capped) {
  std::string why;
  if (late) why = "not taken within 16.5 s";
  if (capped) {
    why += std::string(why.empty() ? "" : ", ") + "beyond the " +
           std::to_string(kServerHeldCap / (1024 * 1024)) + " MiB held for it";
  }
  return std::to_string(characters) + " characters in " + std::to_string(batches) +
         (batches == 1 ? " batch" : " batches") + " dropped (" + why + ")";
}

}  // namespace

void ReportServer::DropNext(Client& c, bool late) {
  const std::size_t rest = Held(c.next).text.size();
  ++c.next;
  if (!c.loss.open) {
    c.loss = Loss{};
    c.loss.open = true;
    ++losses_.episodes;
  }
  c.loss.characters += rest;
  ++c.loss.batches;
  (late ? c.loss.late : c.loss.capped) = true;
  losses_.characters += rest;
  ++losses_.batches;
  c.tookSinceLoss = false;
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
  const std::string line = "(" + IntToStrPad(static_cast<std::uint16_t>(c.id), 3, false) + ") " +
                           LossText(c.loss.characters, c.loss.batches, c.loss.late, c.loss.capped) +
                           "[" + Stamp() + "]";
  c.loss = Loss{};
  c.lossPeriods = 0;
  return line;
}

void ReportServer::LogLoss(const std::string& line) {
  Log(line);
  shared_.errorLog.Note("Report server: " + line);
}

void ReportServer::Writable(ClientId id) {
  const int slot = SlotOf(id);
  if (slot < 0) return;
  Client& c = clients_[static_cast<std::size_t>(slot)];
  c.tookSinceLoss = true;
  Flush(slot);
  Release();
}

void ReportServer::Flush(int slot) {
  if (slot < 0) return;
  Client& c = clients_[static_cast<std::size_t>(slot)];
  const std::int64_t now = clock_.TickMs();
  while (c.next < nextSeq_ && Held(c.next).dropMs <= now) DropNext(c, true);
  if (c.lossPeriods >= kClientLossPeriods) {
    // Losing all along: a peer that went away without a word, stopped
    // reading or cannot keep up gives its slot back (a client that reads
    // can connect again).
    const ClientId id = c.id;
    const std::string line =
        "(" + IntToStrPad(static_cast<std::uint16_t>(id), 3, false) +
        ") Disconnected: text dropped in " + std::to_string(kClientLossPeriods) +
        " periods of 16.5 s in a row; " +
        LossText(c.loss.characters, c.loss.batches, c.loss.late, c.loss.capped) + "[" + Stamp() +
        "]";
    c.loss = Loss{};
    LogLoss(line);
    ++losses_.disconnects;
    FreeSlot(static_cast<std::size_t>(slot));
    transport_.Drop(id);
    return;
  }
  // A write may report progress at once (and so come back here): the client
  // is past each batch before it is written. What the client has been given
  // is released only after the write, so the batch stays while it is copied.
  while (c.next < nextSeq_ && transport_.Unsent(c.id) < kClientWriteBound) {
    const Batch& b = Held(c.next);
    ++c.next;
    const ClientId id = c.id;
    transport_.Write(id, b.text);
    if (SlotOf(id) != slot) return;  // the client went away meanwhile
  }
  // Caught up: the client took text again and nothing waits.
  if (c.loss.open && c.tookSinceLoss && c.next == nextSeq_) LogLoss(EndLoss(c));
}

void ReportServer::Hold(std::string text) {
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
      if (state_.ServerSlots[i] != 0 && clients_[i].next == seq) DropNext(clients_[i], false);
    }
    Release();
  }
  if (count_ == 0) return;  // the last client went away meanwhile
  if (text.capacity() > text.size() + text.size() / 8) text.shrink_to_fit();
  const std::size_t size = text.size();
  held_.push_back(Batch{std::move(text), nextSeq_, nextStart_, clock_.TickMs() + kClientHoldMs});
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

void ReportServer::TakeQueue() {
  if (shared_.Closing) return;
  StringList items;
  {
    LockedList queue(state_.ServerQueue);
    items.swap(*queue);
  }
  std::string text;
  for (std::string& item : items) {
    if (text.empty()) text.reserve(kServerBacklogBatch + kServerBatch);
    text += item;
    item = std::string();
    if (text.size() >= kServerBacklogBatch) Hold(std::exchange(text, std::string()));
  }
  Hold(std::move(text));
}

void ReportServer::Pump() {
  if (shared_.Closing || pumping_) return;
  pumping_ = true;
  TThreadStringList& queue = state_.ServerQueue;
  if (queue.Count() > kServerBacklogItems) {
    TakeQueue();
  } else {
    std::string text;
    {
      LockedList items(queue);
      while (!items->empty() && text.size() < kServerBatch) {
        text += items->front();
        items->pop_front();
      }
    }
    Hold(std::move(text));
  }
  for (std::size_t i = 0; i < clients_.size(); ++i) {
    if (state_.ServerSlots[i] != 0) Flush(static_cast<int>(i));
  }
  Release();
  pumping_ = false;
}

}  // namespace quorlen
