#include "mainport/telnet_session.h"

#include <libtelnet.h>

#include <algorithm>
#include <new>

namespace quorlen {
namespace {

// No option is supported: the table is empty, so every request is refused.
const telnet_telopt_t kNoOptions[] = {{-1, 0, 0}};

constexpr char kIac = '\xFF';
// IAC SE: the end of a subnegotiation.
constexpr char kEndOfSubnegotiation[] = {'\xFF', '\xF0'};
// IAC, SB and the four option requests: after one of them libtelnet may wait
// for the byte that completes a command, so nothing may be put in between.
constexpr bool MayLeaveCommandOpen(char c) {
  return static_cast<unsigned char>(c) >= 0xFA;
}
// IAC SB and the option: the bytes a subnegotiation begins with.
constexpr std::size_t kSubnegotiationHead = 3;

// libtelnet's error text without its "file:line in function: " prefix.
std::string ErrorText(const char* msg) {
  std::string text = msg != nullptr ? msg : "";
  const std::size_t in = text.find(" in ");
  const std::size_t colon = in == std::string::npos ? in : text.find(": ", in);
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

}  // namespace

TelnetSession::TelnetSession(Output data, Output toPeer, Note note)
    : data_(std::move(data)), toPeer_(std::move(toPeer)), note_(std::move(note)) {
  Start();
}

TelnetSession::~TelnetSession() {
  if (telnet_ != nullptr) telnet_free(telnet_);
  if (!note_ || uncounted_ == 0) return;
  try {
    note_("Telnet: " + std::to_string(resets_) +
          " fresh telnet sessions on this connection in all; the last after: " + lastWhy_);
  } catch (...) {
    // The count is lost, never the program.
  }
}

void TelnetSession::Start() {
  if (telnet_ != nullptr) telnet_free(telnet_);
  telnet_ = telnet_init(kNoOptions, &TelnetSession::Event, 0, this);
  if (telnet_ == nullptr) throw std::bad_alloc();
  inCommand_ = false;
  held_ = 0;
  restart_ = false;
  why_.clear();
}

namespace {

bool PowerOfTen(int n) {
  while (n >= 10 && n % 10 == 0) n /= 10;
  return n == 1;
}

}  // namespace

void TelnetSession::Restart(const std::string& why) {
  ++resets_;
  lastWhy_ = why;
  if (note_) {
    const bool newCause =
        causesNoted_.size() < kMaxCausesNoted &&
        std::find(causesNoted_.begin(), causesNoted_.end(), why) == causesNoted_.end();
    if (newCause) {
      causesNoted_.push_back(why);
      note_("Telnet: " + why + "; a fresh telnet session takes what follows as data");
    } else if (PowerOfTen(resets_)) {
      uncounted_ = 0;
      note_("Telnet: " + std::to_string(resets_) +
            " fresh telnet sessions on this connection so far; the last after: " + why);
    } else {
      ++uncounted_;
    }
  }
  Start();
}

bool TelnetSession::Feed(std::string_view bytes) {
  sign_ = false;
  telnet_recv(telnet_, bytes.data(), bytes.size());
  if (restart_) {
    Restart(why_);
    return true;  // a fresh session stands in plain data
  }
  return sign_;
}

void TelnetSession::EndHeldSubnegotiation() {
  // libtelnet stands in plain data or inside a subnegotiation (the last byte
  // completed no command). In plain data IAC SE is a command of no meaning;
  // inside a subnegotiation it ends it, and libtelnet hands over what it held.
  ending_ = true;
  endedHeld_ = false;
  telnet_recv(telnet_, kEndOfSubnegotiation, sizeof kEndOfSubnegotiation);
  ending_ = false;
  if (endedHeld_) {
    Restart("a subnegotiation without its end was cut after " + std::to_string(kMaxSubnegotiation) +
            " bytes");
  } else if (restart_) {
    Restart(why_);
  }
  inCommand_ = false;
  held_ = 0;
}

void TelnetSession::Receive(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (!inCommand_) {
      // Plain data goes in one piece, up to and with the next IAC.
      const std::size_t iac = bytes.find(kIac, i);
      const std::size_t end = iac == std::string_view::npos ? bytes.size() : iac + 1;
      Feed(bytes.substr(i, end - i));
      i = end;
      if (iac != std::string_view::npos) {
        inCommand_ = true;
        held_ = 1;
      }
      continue;
    }
    const char c = bytes[i++];
    if (Feed(std::string_view(&c, 1))) {
      inCommand_ = false;
      held_ = 0;
      continue;
    }
    ++held_;
    if (held_ >= kSubnegotiationHead + kMaxSubnegotiation && !MayLeaveCommandOpen(c)) {
      EndHeldSubnegotiation();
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
      // Also after a fault: the bytes libtelnet still passes on are data.
      if (self->data_) self->data_(std::string_view(event->data.buffer, event->data.size));
      self->sign_ = true;
      break;
    case TELNET_EV_SEND:
      // While bytes are received, only the answer to an option request.
      if (self->toPeer_) self->toPeer_(std::string_view(event->data.buffer, event->data.size));
      self->sign_ = true;
      break;
    case TELNET_EV_IAC:
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
      self->sign_ = true;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      // One the peer ended is ignored; one that had to be ended is data.
      if (self->ending_) {
        if (self->data_ && event->sub.size > 0) {
          self->data_(std::string_view(event->sub.buffer, event->sub.size));
        }
        self->endedHeld_ = true;
      }
      self->sign_ = true;
      break;
    case TELNET_EV_COMPRESS:
      if (event->compress.state != 0 && !self->restart_) {
        self->restart_ = true;
        self->why_ = "the peer began a compressed stream";
      }
      break;
    case TELNET_EV_ERROR:
      if (!self->restart_) {
        self->restart_ = true;
        self->why_ = "the peer broke the protocol (" + ErrorText(event->error.msg) + ")";
      }
      break;
    default:
      break;
  }
}

}  // namespace quorlen
