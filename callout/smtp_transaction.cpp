/*
 * Carries an SMTP mail transaction over an open session: SmtpReplyReader turns received bytes into
 * whole replies, and SmtpTransaction answers each with the next command or the message. The caller
 * sends what Start returns, then passes every reply to OnReply and sends what comes back; the
 * steps run MAIL, one RCPT per recipient, DATA, the dot-stuffed message and QUIT. A failure keeps
 * a reason and a reply code, and each refused recipient keeps the server's answer.
 */
#include "callout/smtp_transaction.h"

#include <cctype>

namespace quorlen {
namespace {

// The code a server gives an address it cannot parse; an address refused
// here is counted with it.
constexpr int kSyntaxError = 501;

bool Positive(const SmtpReply& r) {
  return r.code >= 200 && r.code < 300;
}

// An address as a path of the envelope: "<a@b>" (a name before it left
// out).
std::string Path(const std::string& address) {
  // "a@b" becomes "<a@b>", "Name <a@b>" gives "<a@b>", and an unclosed "Name <a@b" gets its ">"
  // added.
  const std::size_t lt = address.find('<');
  if (lt == std::string::npos) return "<" + address + ">";
  const std::size_t gt = address.find('>', lt);
  return gt == std::string::npos ? address.substr(lt) + ">" : address.substr(lt, gt + 1 - lt);
}

std::string Bare(const std::string& address) {
  // Path always holds at least the two brackets, so cutting the first and last character cannot
  // underflow.
  const std::string path = Path(address);
  return path.substr(1, path.size() - 2);
}

}  // namespace

std::vector<SmtpReply> SmtpReplyReader::Feed(std::string_view bytes) {
  std::vector<SmtpReply> replies;
  // After an overlong line or reply the reader stops for good; replies completed earlier in the
  // same call are still returned.
  if (!failure_.empty()) return replies;
  for (const char c : bytes) {
    if (c != '\n') {
      if (c == '\r') continue;
      if (line_.size() >= kMaxLine) {
        failure_ =
            "the server's reply line is longer than " + std::to_string(kMaxLine) + " characters";
        return replies;
      }
      line_ += c;
      continue;
    }
    if (reply_.text.size() + line_.size() >= kMaxReply) {
      failure_ = "the server's reply is longer than " + std::to_string(kMaxReply) + " characters";
      return replies;
    }
    const bool coded = line_.size() >= 3 && std::isdigit(static_cast<unsigned char>(line_[0])) &&
                       std::isdigit(static_cast<unsigned char>(line_[1])) &&
                       std::isdigit(static_cast<unsigned char>(line_[2]));
    // Lines are joined with spaces, codes included: "250-a" then "250 b" give the text "250-a 250
    // b" and code 250; a line without a code gives code 0.
    reply_.text += (reply_.text.empty() ? "" : " ") + line_;
    // "250-..." goes on; "250 ..." or "250" alone ends the reply, and so
    // does a line without a code (a broken server: it gets no second wait).
    if (!coded || line_.size() == 3 || line_[3] != '-') {
      reply_.code = coded ? std::stoi(line_.substr(0, 3)) : 0;
      replies.push_back(std::move(reply_));
      reply_ = SmtpReply{};
    }
    line_.clear();
  }
  return replies;
}

bool HoldsControlCharacter(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  }
  return false;
}

std::string ShownControls(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      out += '^';
      // Caret notation: a carriage return shows as "^M" and DEL as "^?".
      out += static_cast<char>(u ^ 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

bool OffersEightBitMime(const std::vector<std::string>& ehloLines) {
  for (const std::string& line : ehloLines) {
    // "250-8BITMIME" is the shortest line that can match; the keyword is read from the fifth
    // character, case-insensitively, whatever the fourth is.
    if (line.size() < 12 || line.compare(0, 3, "250") != 0) continue;
    std::string keyword;
    for (std::size_t i = 4; i < line.size() && line[i] != ' ' && line[i] != '\r'; ++i) {
      keyword += static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
    }
    if (keyword == "8BITMIME") return true;
  }
  return false;
}

std::string DotStuffed(std::string_view message) {
  std::string out;
  out.reserve(message.size() + 16);
  bool lineStart = true;
  for (const char c : message) {
    // A dot at the message start or after a line feed is doubled, and a last line without a line
    // feed gets CRLF: "a\n.b" becomes "a\n..b\r\n.\r\n"; an empty message is just ".\r\n".
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = c == '\n';
  }
  if (!out.empty() && !lineStart) out += "\r\n";
  return out + ".\r\n";
}

SmtpTransaction::SmtpTransaction(std::string from, std::vector<std::string> rcpt,
                                 std::string message, bool eightBitMime)
    : from_(std::move(from)),
      rcpt_(std::move(rcpt)),
      message_(std::move(message)),
      eightBitMime_(eightBitMime) {}

SmtpTransaction::Output SmtpTransaction::Start() {
  // A sender holding a control character never goes into a command: the transaction goes straight
  // to QUIT with code 501.
  if (HoldsControlCharacter(from_)) {
    failure_ = "the sender address holds a control character: " + ShownControls(from_);
    failureCode_ = kSyntaxError;
    return Quit();
  }
  step_ = Step::Mail;
  return {"MAIL FROM:" + (from_.empty() ? std::string("<>") : Path(from_)) +
              (eightBitMime_ ? " BODY=8BITMIME" : ""),
          {}};
}

SmtpTransaction::Output SmtpTransaction::Quit() {
  step_ = Step::Quit;
  return {"QUIT", {}};
}

SmtpTransaction::Output SmtpTransaction::NextRecipient() {
  // Recipients holding a control character are refused without a RCPT, with 501 as the last
  // refusal code; DATA follows only when an earlier RCPT was accepted, else that last code becomes
  // the failure's.
  while (next_ < rcpt_.size() && HoldsControlCharacter(rcpt_[next_])) {
    refused_.push_back({ShownControls(Bare(rcpt_[next_])), kControlCharacterAnswer});
    lastRefusalCode_ = kSyntaxError;
    ++next_;
  }
  if (next_ < rcpt_.size()) {
    step_ = Step::Rcpt;
    return {"RCPT TO:" + Path(rcpt_[next_]), {}};
  }
  if (accepted_.empty()) {
    failure_ = rcpt_.empty() ? "no recipient" : "every recipient was refused";
    failureCode_ = lastRefusalCode_;
    return Quit();
  }
  step_ = Step::Data;
  return {"DATA", {}};
}

void SmtpTransaction::Fail(const std::string& why, const SmtpReply& reply) {
  failure_ = why + ": " + reply.text;
  failureCode_ = reply.code;
}

SmtpTransaction::Output SmtpTransaction::OnReply(const SmtpReply& reply) {
  // A 421 ends the transaction without a QUIT; once the message was accepted it is not a failure.
  if (reply.code == 421 && step_ != Step::Quit && step_ != Step::Done) {
    // The server closes the connection: nothing more is asked.
    if (!sent_) Fail("the server ended the session", reply);
    step_ = Step::Done;
    return {};
  }
  switch (step_) {
    case Step::Idle:
    case Step::Done:
      return {};
    case Step::Mail:
      if (!Positive(reply)) {
        Fail("the sender was refused", reply);
        return Quit();
      }
      next_ = 0;
      return NextRecipient();
    case Step::Rcpt:
      if (Positive(reply)) {
        accepted_.push_back(Bare(rcpt_[next_]));
      } else {
        refused_.push_back({Bare(rcpt_[next_]), reply.text});
        lastRefusalCode_ = reply.code;
      }
      ++next_;
      return NextRecipient();
    case Step::Data:
      // Only 354 lets the message go; any other code, 2xx included, is a refusal.
      if (reply.code != 354) {
        Fail("the message was refused", reply);
        return Quit();
      }
      step_ = Step::Message;
      return {{}, DotStuffed(message_)};
    case Step::Message:
      if (Positive(reply)) {
        sent_ = true;
      } else {
        Fail("the message was refused", reply);
      }
      return Quit();
    // The reply to QUIT is not judged.
    case Step::Quit:
      step_ = Step::Done;
      return {};
  }
  return {};
}

}  // namespace quorlen
