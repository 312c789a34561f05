/*
 * Builds the alarm e-mail for the SMTP sender: its recipients, its body from the stored reports,
 * its headers, its envelope sender and its server address. SendEmail picks To, Cc and Bcc, then
 * either compresses MailBody as it stands or rebuilds it with BuildFullBody, and hands everything
 * to AssembleMail. AssembleMail splits the recipient lists through BuildRcptList and writes the
 * header block. MessageText later joins headers and body under the transfer encoding the body
 * needs.
 */
#include "callout/alarm_mail.h"

#include "callout/mail_mime.h"
#include "callout/smtp_transaction.h"
#include "core/small_routines.h"

namespace quorlen {
namespace {

constexpr std::size_t kBodyLineMax = 511;

// The address of "Name <address>": its text from "<" on when "<" follows
// the first character.
std::string AngleAddress(const std::string& s) {
  const std::size_t lt = s.find('<', 1);
  return lt == std::string::npos ? s : s.substr(lt);
}

}  // namespace

std::string HeaderText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  return out;
}

std::string HeaderAddressList(const std::string& list) {
  std::string out;
  std::size_t start = 0;
  // The loop runs through start == size so that the piece after the last ";" is read; an empty
  // list gives one empty piece, which is skipped. Example: "a@b; ;c@d" yields the two mailboxes
  // joined by ", ".
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string piece = Trim(list.substr(start, end - start), TrimRule::Spaces);
    if (!piece.empty() && !HoldsControlCharacter(piece)) {
      out += (out.empty() ? "" : ", ") + EncodedMailbox(piece);
    }
    start = end + 1;
  }
  return out;
}

std::string MessageText(const AlarmMail& mail, bool eightBitMime) {
  bool eightBit = false;
  for (const std::string& line : mail.body) eightBit = eightBit || HasEightBit(line);
  // The encoding is 7bit when no body line has eight-bit characters, 8bit when eightBitMime is
  // set, and otherwise quoted-printable for the whole body.
  const char* encoding = !eightBit ? "7bit" : eightBitMime ? "8bit" : "quoted-printable";
  std::string text = mail.headers + "Content-Transfer-Encoding: " + encoding + "\r\n\r\n";
  if (eightBit && !eightBitMime) return text + QuotedPrintable(mail.body);
  for (const std::string& line : mail.body) text += line + "\r\n";
  return text;
}

std::vector<std::string> BuildRcptList(const std::string& MailTo, const std::string& MailCc,
                                       const std::string& MailBcc,
                                       std::vector<RefusedRecipient>* refused) {
  std::string all = MailTo;
  if (!MailCc.empty()) all += ";" + MailCc;
  if (!MailBcc.empty()) all += ";" + MailBcc;
  std::vector<std::string> rcpt;
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    const std::string written = Trim(all.substr(start, end - start), TrimRule::Spaces);
    const std::string piece = AngleAddress(written);
    // An empty piece would become "RCPT TO:<>" and sink the whole mail; a
    // control character would end the command and start another. A name
    // before the address holding one is no better: the entry as a whole
    // is not what anyone meant.
    if (HoldsControlCharacter(written)) {
      if (refused != nullptr) {
        refused->push_back({ShownControls(written), kControlCharacterAnswer});
      }
    } else if (!piece.empty() && piece != "<>") {
      rcpt.push_back(piece);
    }
    start = end + 1;
  }
  return rcpt;
}

void CompressMailBody(std::vector<std::string>& body, bool smsShort) {
  // Walking from the end lets a line be erased without shifting the lines still to be visited.
  for (std::size_t i = body.size(); i-- > 0;) {
    std::string copy;
    char prev = ' ';
    for (const char c : body[i]) {
      // prev starts as a space, so leading spaces go and each run of spaces shrinks to one: "  A
      // B " becomes "A B ", then "A B" after trimming.
      if (!(c == ' ' && prev == ' ')) copy += c;
      prev = c;
    }
    // An empty line, or one made only of spaces and dashes, is removed.
    if (copy.find_first_not_of(" -") != std::string::npos) {
      body[i] = TrimRightStr(copy);
    } else {
      body.erase(body.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  body.erase(body.begin(),
             body.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, body.size())));
  // The short SMS form keeps the first line and every later line that contains "ALARM TYPE".
  if (smsShort && !body.empty()) {
    std::vector<std::string> kept{body.front()};
    for (std::size_t i = 1; i < body.size(); ++i) {
      if (body[i].find("ALARM TYPE") != std::string::npos) kept.push_back(body[i]);
    }
    body = std::move(kept);
  }
}

AlarmMail AssembleMail(const CallOutSettings& s, const std::string& MailTo,
                       const std::string& MailCc, const std::string& MailBcc,
                       const std::vector<std::string>& body, const std::string& subjectTime,
                       const std::string& dateHeader) {
  AlarmMail mail;
  mail.rcpt = BuildRcptList(MailTo, MailCc, MailBcc, &mail.refused);
  const std::string server = Trim(s.EmailServer, TrimRule::Spaces);
  const std::size_t colon = server.rfind(':');
  mail.host = server;
  // "host:port" is split at the last colon unless the text holds "]", in which case the whole text
  // stays the host. "mx:2525" gives host "mx" and port 2525; "mx:0" gives port 25.
  if (colon != std::string::npos && server.find(']') == std::string::npos) {
    mail.host = server.substr(0, colon);
    const std::int32_t port = StrToLong(server.substr(colon + 1));
    mail.port = (port > 0 && port < 65536) ? port : 25;
  }
  mail.envelopeFrom = AngleAddress(s.OwnEmailAddress).substr(0, 200);
  // The Bcc addresses get the mail by the envelope only: a "Bcc:" header
  // would show them to everyone. Names outside ASCII go as encoded words:
  // raw Latin-1 bytes in a header are not readable mail. Every field is
  // folded: a long name in encoded words would pass the 998 characters a
  // line may have.
  std::string& d = mail.headers;
  d += HeaderField("Date", dateHeader);
  const std::string sender = EncodedMailbox(HeaderText(s.OwnEmailAddress));
  if (!sender.empty()) {
    d += HeaderField("From", sender);
    d += HeaderField("Reply-To", sender);
  }
  // The lists keep ";" between addresses; a header separates them by ",".
  // Only Bcc addresses: the To header names nobody, as a group.
  const std::string to = HeaderAddressList(MailTo);
  d += HeaderField("To", to.empty() ? std::string("undisclosed-recipients:;") : to);
  if (const std::string cc = HeaderAddressList(MailCc); !cc.empty()) d += HeaderField("Cc", cc);
  d += HeaderField("Subject", EncodedHeaderText(HeaderText("Urgent Alarm : " + s.ExchangeName +
                                                           " at " + subjectTime)));
  d += HeaderField("Message-ID", NewMessageId(mail.envelopeFrom));
  d += "MIME-Version: 1.0\r\n";
  d += "Content-Type: text/plain; charset=iso-8859-1\r\n";
  for (const std::string& line : body) {
    std::string l = line.substr(0, kBodyLineMax);
    for (char& c : l) {
      // CR and LF become spaces, so a body line never splits into two lines of the message.
      if (c == '\r' || c == '\n') c = ' ';
    }
    mail.body.push_back(std::move(l));
  }
  return mail;
}

void AlarmMailBuilder::BuildFullBody(const std::string& nextSchedulePeriod) {
  const CallOutRecord& r = store_.StartCallOutRecord;
  MailBody.clear();
  MailBody.push_back(
      " CallOut Period   : " + r.Period + " till " +
      (nextSchedulePeriod.empty() ? std::string("\"undefined\"") : nextSchedulePeriod));
  MailBody.push_back(" First Call-Out   : " + r.Person1.Name);
  MailBody.push_back(" Tel1 : " + r.Person1.TelNbr1 + " Tel2 : " + r.Person1.TelNbr2);
  MailBody.push_back(" Standby Call-Out : " + r.Person2.Name);
  MailBody.push_back(" Tel1 : " + r.Person2.TelNbr1 + " Tel2 : " + r.Person2.TelNbr2);
  MailBody.push_back(std::string(69, '-'));
  // Each report pending for e-mail fills CallOutReportLines, and those lines are appended after
  // the 69-dash rule.
  for (bool found = store_.GetFirstReport(kMaskEmail); found;
       found = store_.GetNextReport(kMaskEmail)) {
    MailBody.insert(MailBody.end(), store_.CallOutReportLines.begin(),
                    store_.CallOutReportLines.end());
  }
}

std::optional<AlarmMail> AlarmMailBuilder::SendEmail(bool HelpDeskOnly, bool Compressed,
                                                     const std::string& subjectTime,
                                                     const std::string& nextSchedulePeriod,
                                                     const std::string& dateHeader) {
  const CallOutSettings& s = settings_;
  // Cc and Bcc are cleared on every call, so they stay empty in the compressed and help-desk
  // cases.
  MailCc.clear();
  MailBcc.clear();
  if (Compressed) {
    MailTo = s.CompressedEMail;
  } else if (HelpDeskOnly) {
    MailTo = s.HelpDeskEmailAddress;
  } else {
    const CallOutRecord& r = store_.StartCallOutRecord;
    MailTo = r.Person1.Email;
    if (!TrimView(r.Person2.Email, TrimRule::Spaces).empty()) MailTo += ";" + r.Person2.Email;
    // The person addresses are cut to 255 characters; when blank, the help desk becomes To instead
    // of Cc.
    MailTo = MailTo.substr(0, 255);
    if (TrimView(MailTo, TrimRule::Spaces).empty()) {
      MailTo = s.HelpDeskEmailAddress;
    } else {
      MailCc = s.HelpDeskEmailAddress;
    }
    MailBcc = s.AdditionalEmailDests;
  }
  // When MailBody holds a body from BuildFullBody, compression drops its dash rule as a dash-only
  // line, and the five leading lines it removes are the period and people lines.
  if (Compressed) {
    CompressMailBody(MailBody, s.SMSShortFlag);
  } else {
    BuildFullBody(nextSchedulePeriod);
  }

  std::optional<AlarmMail> mail =
      AssembleMail(s, MailTo, MailCc, MailBcc, MailBody, subjectTime, dateHeader);
  // No mail is returned only when no recipient was either accepted or refused; a mail whose
  // recipients were all refused still comes back with its refused list.
  if (mail->rcpt.empty() && mail->refused.empty()) return std::nullopt;
  return mail;
}

}  // namespace quorlen
