#pragma once
// The main port's rules: arrival drops shift-out sequences and queues the
// bytes by lines; the feed frames reports between STX and ETX, conducts the
// log-in dialogue, answers the terminal identification request and collects
// each report's lines, handing the report over as a whole (Report) with its
// flag byte. An ETX the exchange sent is acknowledged as the feed meets it:
// one that ends a report with the report (the receiver sends ACK once the
// report is taken), any other at once.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/own_reply.h"
#include "reception/assembler_core.h"

namespace quorlen {

class MainPortRules final : public AssemblerRules {
 public:
  explicit MainPortRules(AssemblerCore& core) : core_(core) {}

  void Receive(std::string_view bytes) override;
  bool FeedLines(std::size_t maxLines) override;
  void QueueEnd() override;
  bool CutShort() override;
  bool EndReport(std::uint8_t flags);

  bool headerPending() const { return headerPending_; }
  bool loginPending() const { return loginPending_; }
  void SetLoginPending(bool on) { loginPending_ = on; }
  bool escSent() const { return escSent_; }
  void SetEscSent(bool on) { escSent_ = on; }
  const BannerFields& banner() const { return banner_; }
  OwnReplyCheck& ownReply() { return ownReply_; }

 private:
  bool Communicate(char c);
  bool ReportStart();
  bool ReportEnd();
  bool LineEnd();
  void EndOfBlock();
  void LoginPrompt();

  AssemblerCore& core_;

  // Arrival.
  std::uint8_t lastRxChar_ = 0;
  // The ETX being fed came from the exchange.
  bool etxReceived_ = false;

  // The feed.
  bool headerPending_ = false;
  bool loginPending_ = false;
  bool escSent_ = false;
  BannerFields banner_;
  OwnReplyCheck ownReply_;
};

}  // namespace quorlen
