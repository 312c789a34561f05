#include "mainwindow/telnet_session.h"

#include <libtelnet.h>

#include <new>

namespace quorlen {
namespace {

// No option is supported: the table is empty, so every request is refused.
const telnet_telopt_t kNoOptions[] = {{-1, 0, 0}};

constexpr unsigned char kIac = 255;
constexpr unsigned char kSe = 240;
constexpr unsigned char kSb = 250;
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;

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
}

void TelnetSession::Start() {
  if (telnet_ != nullptr) telnet_free(telnet_);
  telnet_ = telnet_init(kNoOptions, &TelnetSession::Event, 0, this);
  if (telnet_ == nullptr) throw std::bad_alloc();
  scan_ = Scan::kData;
  sb_.clear();
  restart_ = false;
  why_.clear();
}

void TelnetSession::Restart(const std::string& why) {
  ++resets_;
  if (note_) note_("Telnet: " + why + "; a fresh telnet session takes what follows as data");
  Start();
}

TelnetSession::Scan TelnetSession::AfterIac(unsigned char command) {
  if (command == kSb) return Scan::kSbOption;
  if (command >= kWill && command <= kDont) return Scan::kOption;
  return Scan::kData;
}

void TelnetSession::Feed(std::string_view bytes) {
  if (!bytes.empty()) telnet_recv(telnet_, bytes.data(), bytes.size());
  if (restart_) Restart(why_);
}

void TelnetSession::Receive(std::string_view bytes) {
  // Bytes go to libtelnet in runs that end where a subnegotiation ends, so a
  // fault it finds there (or a compressed stream it would begin) is met
  // before the next byte: what follows goes to a fresh session.
  std::size_t begin = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (scan_ == Scan::kData) {
      // Plain data up to the next IAC needs no look.
      const std::size_t iac = bytes.find(static_cast<char>(kIac), i);
      if (iac == std::string_view::npos) break;
      i = iac;
    }
    const auto c = static_cast<unsigned char>(bytes[i]);
    switch (scan_) {
      case Scan::kData:
        if (c == kIac) scan_ = Scan::kIac;
        break;
      case Scan::kIac:
        scan_ = AfterIac(c);
        break;
      case Scan::kOption:
        scan_ = Scan::kData;
        break;
      case Scan::kSbOption:
        sb_.clear();
        scan_ = Scan::kSb;
        break;
      case Scan::kSb:
      case Scan::kSbIac:
        if (scan_ == Scan::kSb && c == kIac) {
          scan_ = Scan::kSbIac;
          break;
        }
        if (scan_ == Scan::kSbIac && c != kIac) {
          // IAC SE ends it. Any other byte after IAC ends it too: libtelnet
          // either reports a fault (and a fresh session follows) or takes
          // the byte as the command after IAC, which may open a
          // subnegotiation of its own. The scan follows it either way, or a
          // run libtelnet passes on as data would be cut and passed on again.
          scan_ = c == kSe ? Scan::kData : AfterIac(c);
          Feed(bytes.substr(begin, i + 1 - begin));
          begin = i + 1;
          break;
        }
        scan_ = Scan::kSb;
        sb_.push_back(static_cast<char>(c));
        if (sb_.size() >= kMaxSubnegotiation) {
          // No end in sight: what it held is data after all.
          telnet_recv(telnet_, bytes.data() + begin, i + 1 - begin);
          begin = i + 1;
          const std::string held = std::move(sb_);
          Restart("a subnegotiation without its end was cut after " +
                  std::to_string(kMaxSubnegotiation) + " bytes");
          if (data_) data_(held);
        }
        break;
    }
  }
  Feed(bytes.substr(begin));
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
      break;
    case TELNET_EV_SEND:
      if (self->toPeer_) self->toPeer_(std::string_view(event->data.buffer, event->data.size));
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
      break;  // option answers are sent by libtelnet itself; the rest is ignored
  }
}

}  // namespace quorlen
