#pragma once
// The alarm e-mail: its recipients, headers and body (the duty roster of the
// alarm that started the call-out and the text of every report still
// waiting for e-mail), and the compressed form for a mail-to-SMS gateway.

#include <optional>
#include <string>
#include <vector>

#include "callout/callout_channels.h"
#include "callout/callout_store.h"
#include "core/settings.h"

namespace quorlen {

struct AlarmMail {
  std::string host;  // EmailServer without its port
  int port = 25;
  std::string envelopeFrom;       // the address of OwnEmailAddress
  std::vector<std::string> rcpt;  // To, Cc and the additional destinations
  // Addresses left out before the session (a control character in them),
  // with the reason, as the server's refusals are.
  std::vector<RefusedRecipient> refused;
  std::string headers;            // CR LF lines, all but the transfer encoding
  std::vector<std::string> body;  // the body's lines
};

// The message as DATA carries it: the headers, the body's transfer
// encoding and the body. A body of ASCII text goes as it is; one with 8-bit
// characters as it is to a server that takes 8-bit data (eightBitMime),
// else quoted-printable.
std::string MessageText(const AlarmMail& mail, bool eightBitMime);

// The recipients of To, Cc and Bcc in order: the pieces between ";",
// trimmed, a display name before "<" dropped; empty pieces are left out,
// and so are those holding a control character (in the address or the
// name), which go to refused as written.
std::vector<std::string> BuildRcptList(const std::string& MailTo, const std::string& MailCc,
                                       const std::string& MailBcc,
                                       std::vector<RefusedRecipient>* refused = nullptr);
// The compressed form of a full body: runs of blanks to one, no leading or
// trailing blanks, lines of only blanks and "-" gone, the roster's five
// lines gone; with smsShort only the first line and the "ALARM TYPE" lines.
void CompressMailBody(std::vector<std::string>& body, bool smsShort);
// Text safe for a header: CR, LF and other control characters become blanks.
std::string HeaderText(const std::string& text);
// A ";"-separated address list as a To or Cc header holds it: the
// addresses (display names kept, encoded where they need it) trimmed and
// joined by ", ", empty pieces and those holding a control character (the
// mail is not sent to them) left out.
std::string HeaderAddressList(const std::string& list);

// The mail to MailTo, MailCc and MailBcc with the body's lines: its
// envelope, its folded headers (subjectTime: the time and date for the
// subject, "hh:mm:ss/dd.mm.yyyy" as the caller formats them; dateHeader:
// the RFC 5322 date) with a new Message-ID, the body's lines cut to 511
// characters. Its rcpt is empty when no address can be sent to.
AlarmMail AssembleMail(const CallOutSettings& settings, const std::string& MailTo,
                       const std::string& MailCc, const std::string& MailBcc,
                       const std::vector<std::string>& body, const std::string& subjectTime,
                       const std::string& dateHeader);
class AlarmMailBuilder {
 public:
  AlarmMailBuilder(const CallOutSettings& settings, CallOutStore& store)
      : settings_(settings), store_(store) {}

  // The mail of SendEmail (AssembleMail); nothing when it names no
  // address at all.
  std::optional<AlarmMail> SendEmail(bool HelpDeskOnly, bool Compressed,
                                     const std::string& subjectTime,
                                     const std::string& nextSchedulePeriod,
                                     const std::string& dateHeader);

  std::vector<std::string> MailBody;
  std::string MailTo, MailCc, MailBcc;

 private:
  void BuildFullBody(const std::string& nextSchedulePeriod);
  const CallOutSettings& settings_;
  CallOutStore& store_;
};

}  // namespace quorlen
