// The alarm mail over any bytes: its assembly from the settings' addresses,
// names and subject, the header and body encoders, and the SMTP transaction
// fed the bytes as the server's replies. What is encoded must decode back to
// what went in, no line may pass 998 characters, a header holds no bare CR
// or LF, and no address with a control character reaches a command.
//
// The input is cut at 0x1E into: the sender, To, Cc, Bcc, the exchange
// name, the subject's time, the body (lines cut at LF) and the server's
// bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "callout/alarm_mail.h"
#include "callout/mail_mime.h"
#include "callout/smtp_transaction.h"

namespace {

using namespace quorlen;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = s.find(sep, start);
    out.emplace_back(s.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

bool IsBlank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of an RFC 2047 "Q" encoded word in ISO-8859-1; false when word
// is not one.
bool DecodeWord(std::string_view word, std::string& text) {
  constexpr std::string_view kStart = "=?ISO-8859-1?Q?";
  if (word.size() < kStart.size() + 2 || word.substr(0, kStart.size()) != kStart ||
      word.substr(word.size() - 2) != "?=") {
    return false;
  }
  Check(word.size() <= 75);
  const std::string_view q = word.substr(kStart.size(), word.size() - kStart.size() - 2);
  for (std::size_t i = 0; i < q.size(); ++i) {
    if (q[i] == '_') {
      text += ' ';
    } else if (q[i] == '=') {
      Check(i + 2 < q.size());
      const int hi = HexValue(q[i + 1]);
      const int lo = HexValue(q[i + 2]);
      Check(hi >= 0 && lo >= 0);
      text += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      Check(q[i] != '?' && q[i] != ' ' && static_cast<unsigned char>(q[i]) < 0x80);
      text += q[i];
    }
  }
  return true;
}

// Header text as a reader shows it: encoded words decoded, the blanks
// between two of them dropped. Anything else that looks like an encoded
// word is a fault: the reader would decode it too.
std::string ReadHeaderText(std::string_view s) {
  std::string out;
  std::string blanks;
  bool lastEncoded = false;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ') {
      blanks += ' ';
      ++i;
      continue;
    }
    std::size_t end = s.find(' ', i);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view word = s.substr(i, end - i);
    std::string decoded;
    const bool encoded = DecodeWord(word, decoded);
    if (!encoded) Check(word.find("=?") == std::string_view::npos);
    if (!(encoded && lastEncoded)) out += blanks;
    out += encoded ? decoded : std::string(word);
    blanks.clear();
    lastEncoded = encoded;
    i = end;
  }
  return out + blanks;
}

// A header block: CR LF lines, none longer than 998, those over 78 (76 in
// a field with encoded words) without a blank to fold at, continuation
// lines starting with a blank and holding more. The fields unfolded.
std::vector<std::string> CheckHeaders(const std::string& headers) {
  std::vector<std::string> lines = Split(headers, '\n');
  Check(lines.back().empty());
  lines.pop_back();
  std::vector<std::vector<std::string>> fields;
  for (std::string& line : lines) {
    Check(!line.empty() && line.back() == '\r');
    line.pop_back();
    Check(line.find('\r') == std::string::npos);
    Check(line.size() <= kHeaderLineMax);
    Check(!IsBlank(line));
    const bool continued = line.front() == ' ';
    Check(!continued || !fields.empty());
    if (!continued) fields.emplace_back();
    fields.back().push_back(line);
  }
  std::vector<std::string> unfolded;
  for (const std::vector<std::string>& field : fields) {
    std::string whole;
    for (const std::string& line : field) whole += line;
    const std::size_t width =
        whole.find("=?") == std::string::npos ? kHeaderFoldWidth : kEncodedFoldWidth;
    for (std::size_t n = 0; n < field.size(); ++n) {
      const std::string& line = field[n];
      if (line.size() <= width) continue;
      // One word (after the name on a field's first line).
      std::size_t from = n > 0 ? 0 : line.find(": ") + 2;
      from = line.find_first_not_of(' ', from);
      Check(line.find(' ', from) == std::string::npos);
    }
    unfolded.push_back(whole);
  }
  return unfolded;
}

std::string FieldValue(const std::vector<std::string>& fields, std::string_view name) {
  for (const std::string& f : fields) {
    if (f.compare(0, name.size() + 2, std::string(name) + ": ") == 0) {
      return f.substr(name.size() + 2);
    }
  }
  return {};
}

std::vector<std::string> DecodeQuotedPrintable(std::string_view qp) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < qp.size()) {
    const std::size_t eol = qp.find("\r\n", i);
    Check(eol != std::string_view::npos);
    const std::string_view l = qp.substr(i, eol - i);
    Check(l.size() <= 76);
    bool soft = false;
    for (std::size_t j = 0; j < l.size(); ++j) {
      const auto c = static_cast<unsigned char>(l[j]);
      if (c == '=') {
        if (j + 1 == l.size()) {
          soft = true;
          break;
        }
        Check(j + 2 < l.size());
        const int hi = HexValue(l[j + 1]);
        const int lo = HexValue(l[j + 2]);
        Check(hi >= 0 && lo >= 0);
        line += static_cast<char>(hi * 16 + lo);
        j += 2;
      } else {
        Check((c >= 32 && c < 127) || c == '\t');
        Check(!(j == 0 && c == '.'));
        line += static_cast<char>(c);
      }
    }
    if (!soft) {
      Check(l.empty() || (l.back() != ' ' && l.back() != '\t'));
      lines.push_back(std::move(line));
      line.clear();
    }
    i = eol + 2;
  }
  Check(line.empty());
  return lines;
}

std::string NoControls(std::string s) {
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  return s;
}

// The message of DATA: lines of at most 998 characters, every CR in a CR LF
// and every LF after a CR.
void CheckMessage(std::string_view m) {
  std::size_t start = 0;
  while (start < m.size()) {
    const std::size_t eol = m.find("\r\n", start);
    Check(eol != std::string_view::npos);
    const std::string_view line = m.substr(start, eol - start);
    Check(line.size() <= kHeaderLineMax);
    Check(line.find_first_of("\r\n") == std::string_view::npos);
    start = eol + 2;
  }
}

// The transaction's commands for the server's replies: none with a control
// character.
void Converse(const std::string& from, const std::vector<std::string>& rcpt,
              const std::string& message, bool eightBit, std::string_view server) {
  SmtpTransaction t(from, rcpt, message, eightBit);
  SmtpReplyReader reader;
  SmtpTransaction::Output out = t.Start();
  const std::vector<SmtpReply> replies = reader.Feed(server);
  for (const SmtpReply& r : replies) {
    Check(r.text.size() <= SmtpReplyReader::kMaxReply);
  }
  std::size_t next = 0;
  for (;;) {
    Check(!HoldsControlCharacter(out.command));
    if (!out.message.empty()) {
      CheckMessage(out.message);
      Check(out.message.size() >= 5 && out.message.substr(out.message.size() - 5) == "\r\n.\r\n");
    }
    if (t.Done() || next == replies.size()) break;
    out = t.OnReply(replies[next++]);
  }
  for (const RefusedRecipient& r : t.Refused()) Check(!HoldsControlCharacter(r.address));
  Check(!(t.Sent() && t.Accepted().empty()));
  Check(reader.Failure().empty() || server.size() > SmtpReplyReader::kMaxLine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> f = Split(bytes, '\x1E');
  f.resize(8);
  CallOutSettings s;
  s.OwnEmailAddress = f[0];
  s.ExchangeName = f[4];
  s.EmailServer = "127.0.0.1";
  const std::vector<std::string> body = Split(f[6], '\n');

  // The assembly: headers within their limits, recipients without control
  // characters, those left out named without them.
  const AlarmMail mail = AssembleMail(s, f[1], f[2], f[3], body, f[5], "Sun, 10 Mar 2024");
  const std::vector<std::string> fields = CheckHeaders(mail.headers);
  for (const std::string& r : mail.rcpt) Check(!HoldsControlCharacter(r) && !r.empty());
  for (const RefusedRecipient& r : mail.refused) Check(!HoldsControlCharacter(r.address));
  Check(mail.body.size() == body.size());
  // The subject reads back as the settings give it.
  const std::string subject =
      NoControls("Urgent Alarm : " + s.ExchangeName + " at " + std::string(f[5]));
  if (subject.find(std::string(kHeaderFoldWidth + 1, ' ')) == std::string::npos &&
      subject.size() < 900) {
    std::string expected = subject;
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    Check(ReadHeaderText(FieldValue(fields, "Subject")) == expected);
  }

  // A display name reads back as written, whatever it holds.
  std::string name = NoControls(f[4]);
  const std::size_t first = name.find_first_not_of(' ');
  name = first == std::string::npos ? std::string() : name.substr(first);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (!name.empty() && name.front() != '"' && name.find('<') == std::string::npos) {
    const std::string mailbox = EncodedMailbox(name + " <a@b.test>");
    constexpr std::string_view kAddress = " <a@b.test>";
    Check(mailbox.size() > kAddress.size() &&
          mailbox.substr(mailbox.size() - kAddress.size()) == kAddress);
    const std::string display = mailbox.substr(0, mailbox.size() - kAddress.size());
    if (display.front() == '"') {
      Check(display.size() >= 2 && display.back() == '"');
      std::string text;
      for (std::size_t i = 1; i + 1 < display.size(); ++i) {
        if (display[i] == '\\') ++i;
        Check(display[i] != '"' || display[i - 1] == '\\');
        text += display[i];
      }
      Check(text == name);
    } else {
      Check(ReadHeaderText(display) == name);
    }
    // Folded in a header, it keeps every line within its limits.
    CheckHeaders(HeaderField("From", mailbox));
  }

  // The body's encodings: quoted-printable decodes back to the lines.
  std::vector<std::string> lines;
  for (const std::string& l : mail.body) lines.push_back(l);
  Check(DecodeQuotedPrintable(QuotedPrintable(lines)) == lines);
  const std::string seven = MessageText(mail, false);
  const std::string eight = MessageText(mail, true);
  CheckMessage(seven);
  CheckMessage(eight);
  Check(seven.compare(0, mail.headers.size(), mail.headers) == 0);

  // DATA's dot-stuffing is undone by the server.
  const std::string stuffed = DotStuffed(eight);
  std::string undone;
  for (std::size_t start = 0; start < stuffed.size();) {
    const std::size_t eol = stuffed.find("\r\n", start);
    std::string_view line = std::string_view(stuffed).substr(start, eol - start);
    start = eol + 2;
    if (line == ".") {
      Check(start == stuffed.size());
      break;
    }
    if (!line.empty() && line.front() == '.') line.remove_prefix(1);
    undone.append(line).append("\r\n");
  }
  Check(undone == eight);

  // The transaction, with the mail's envelope and with the raw entries of
  // the lists (what a caller that did not sort them out would give).
  const std::string_view server = f[7];
  Converse(mail.envelopeFrom, mail.rcpt, eight, size % 2 == 0, server);
  std::vector<std::string> raw = Split(f[1] + ";" + f[3], ';');
  Converse(f[0], raw, seven, false, server);
  return 0;
}
