#pragma once
// One SMTP mail transaction on a greeted connection: MAIL FROM, one RCPT TO
// per recipient, DATA and the message, QUIT. The server's bytes go in, the
// commands to send come out; no socket. A recipient the server refuses is
// kept with the server's answer and the message still goes to the others;
// it is not sent only when no recipient was accepted. An address holding a
// control character never goes into a command: such a recipient is refused
// without asking the server, such a sender ends the mail before MAIL FROM.

#include <string>
#include <string_view>
#include <vector>

#include "callout/callout_channels.h"

namespace quorlen {

struct SmtpReply {
  int code = 0;
  std::string text;  // the reply's lines, codes included, joined by blanks
};

// Cuts the server's bytes into whole replies (a reply of several lines
// ends at the line whose code is followed by a blank). It holds at most one
// line of kMaxLine characters and one reply of kMaxReply: a server that
// sends more without ending them has broken the session (Failure says how),
// and nothing more is read.
class SmtpReplyReader {
 public:
  // A reply line may be 512 characters; four times that is still a server
  // talking SMTP.
  static constexpr std::size_t kMaxLine = 2048;
  static constexpr std::size_t kMaxReply = 64 * 1024;
  std::vector<SmtpReply> Feed(std::string_view bytes);
  // Why the reader stopped reading; empty while it reads.
  const std::string& Failure() const { return failure_; }

 private:
  std::string line_;
  SmtpReply reply_;
  std::string failure_;
};

// Whether text holds a control character (0x00-0x1F, 0x7F): an address
// with one would end the command it is put in and start another.
bool HoldsControlCharacter(std::string_view text);
// text with each control character shown as "^" and a letter (CR as "^M",
// LF as "^J", DEL as "^?"), for the log.
std::string ShownControls(std::string_view text);
// The answer logged for an address that holds a control character.
inline constexpr const char* kControlCharacterAnswer =
    "the address holds a control character, not sent to it";

// The lines of an EHLO reply (as the connection's trace shows them) offer
// 8BITMIME.
bool OffersEightBitMime(const std::vector<std::string>& ehloLines);

// The message text as DATA sends it: every line starting with a dot gets a
// second one, and the end mark follows.
std::string DotStuffed(std::string_view message);

class SmtpTransaction {
 public:
  // from and rcpt as the envelope holds them ("<a@b>" or "a@b"); message:
  // the headers and body with CR LF line ends; eightBitMime: MAIL FROM
  // declares an 8-bit body.
  SmtpTransaction(std::string from, std::vector<std::string> rcpt, std::string message,
                  bool eightBitMime);

  // What to send next: a command line (for the log too) or the message
  // after the server's go-ahead; both empty once the transaction is over.
  struct Output {
    std::string command;
    std::string message;
  };
  Output Start();
  Output OnReply(const SmtpReply& reply);

  bool Done() const { return step_ == Step::Done; }
  // The server took the message for the accepted recipients.
  bool Sent() const { return sent_; }
  // The mail part is over (QUIT is all that may follow).
  bool MailEnded() const { return step_ == Step::Quit || step_ == Step::Done; }
  const std::vector<std::string>& Accepted() const { return accepted_; }
  const std::vector<RefusedRecipient>& Refused() const { return refused_; }
  // Why the message was not sent, and the code of the reply that said so.
  const std::string& Failure() const { return failure_; }
  int FailureCode() const { return failureCode_; }

 private:
  enum class Step { Idle, Mail, Rcpt, Data, Message, Quit, Done };
  Output Quit();
  Output NextRecipient();
  void Fail(const std::string& why, const SmtpReply& reply);
  std::string from_;
  std::vector<std::string> rcpt_;
  std::string message_;
  bool eightBitMime_;
  Step step_ = Step::Idle;
  std::size_t next_ = 0;  // the recipient asked for last
  bool sent_ = false;
  std::vector<std::string> accepted_;
  std::vector<RefusedRecipient> refused_;
  std::string failure_;
  int failureCode_ = 0;
  int lastRefusalCode_ = 0;
};

}  // namespace quorlen
