#include "mainwindow/telnet_session.h"

#include <libtelnet.h>

#include <stdexcept>

namespace quorlen {
namespace {

// No option is supported: the table is empty, so every request is refused.
const telnet_telopt_t kNoOptions[] = {{-1, 0, 0}};

}  // namespace

TelnetSession::TelnetSession(Output data, Output toPeer)
    : data_(std::move(data)), toPeer_(std::move(toPeer)) {
  Start();
}

TelnetSession::~TelnetSession() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetSession::Start() {
  if (telnet_ != nullptr) telnet_free(telnet_);
  telnet_ = telnet_init(kNoOptions, &TelnetSession::Event, 0, this);
  if (telnet_ == nullptr) throw std::bad_alloc();
}

void TelnetSession::Receive(std::string_view bytes) {
  // libtelnet takes the bytes in pieces, so a restart (below) loses at most
  // the rest of one piece.
  constexpr std::size_t kPiece = 1024;
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kPiece);
    bytes.remove_prefix(piece.size());
    telnet_recv(telnet_, piece.data(), piece.size());
    if (restart_) {
      // The peer broke the protocol (or began a compressed stream that was
      // never agreed): start a plain session again rather than decode garbage.
      restart_ = false;
      ++resets_;
      Start();
    }
  }
}

void TelnetSession::Send(std::string_view bytes) {
  if (!bytes.empty()) telnet_send(telnet_, bytes.data(), bytes.size());
}

void TelnetSession::SendBreak() {
  telnet_iac(telnet_, TELNET_BREAK);
}

void TelnetSession::Event(telnet_t* /*telnet*/, telnet_event_t* event, void* user) {
  auto* self = static_cast<TelnetSession*>(user);
  switch (event->type) {
    case TELNET_EV_DATA:
      if (self->data_ && !self->restart_) {
        self->data_(std::string_view(event->data.buffer, event->data.size));
      }
      break;
    case TELNET_EV_SEND:
      if (self->toPeer_) self->toPeer_(std::string_view(event->data.buffer, event->data.size));
      break;
    case TELNET_EV_COMPRESS:
      if (event->compress.state != 0) self->restart_ = true;
      break;
    case TELNET_EV_ERROR:
      self->restart_ = true;
      break;
    default:
      break;  // option answers are sent by libtelnet itself; the rest is ignored
  }
}

}  // namespace quorlen
