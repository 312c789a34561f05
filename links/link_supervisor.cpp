#include "links/link_supervisor.h"

namespace quorlen {
namespace {

constexpr int kReconnectFactorLimit = 20;

}  // namespace

void LinkSupervisor::Apply() {
  reconnectFactor_ = 1;
  // A pause that the old factor began ends with it.
  wait_ = 0;
  table_.Apply(links_);
  index_ = 0;
  if (!links_.stopped()) Tick();
}

void LinkSupervisor::RemoteClosed() {
  if (reconnectFactor_ < kReconnectFactorLimit) reconnectFactor_ += 2;
}

void LinkSupervisor::Tick() {
  if (links_.Halted()) return;
  if (!busy_) {
    busy_ = true;
    view_->SupervisorPosition(index_);
    table_.AdvanceSizeCountdown();
    if (wait_ > 0) {
      --wait_;
    } else {
      done_ = false;
      do {
        ++index_;
        if (index_ >= 1 && index_ <= kLinkRows) {
          if (settings_.multiPort.Link(index_).Active) ReopenLink(index_);
        } else {
          done_ = true;
        }
      } while (!done_);
    }
    if (index_ > kLinkRows) index_ = 0;
    busy_ = false;
  }
  if (table_.TakeApplyPending()) {
    Apply();
    index_ = 0;
  }
}

void LinkSupervisor::ReopenLink(int n) {
  const LinkSetting& s = settings_.multiPort.Link(n);
  if (links_.IsConnected(n)) {
    // The exchange may take any ACK for the report it sends: the keep-alive
    // goes only to a link that is quiet, owing nothing.
    if (!s.Epg && settings_.multiPort.AllowAckn && links_.MayKeepAlive(n)) {
      links_.SendNow(n, std::string_view("\x06", 1));
    }
    return;
  }
  done_ = true;
  table_.row(n).hostColour = EditColour::Normal;
  links_.Reopen(n);
  const int per = s.Epg ? 10 : (s.MMC ? 5 : 1);
  wait_ = reconnectFactor_ * per;
  view_->RowChanged(n);
}

}  // namespace quorlen
