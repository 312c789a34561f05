#include "callout/mail_mime.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

#include "core/small_routines.h"

namespace quorlen {
namespace {

constexpr std::string_view kWordStart = "=?ISO-8859-1?Q?";
constexpr std::string_view kWordEnd = "?=";
// An encoded word is at most 75 characters.
constexpr std::size_t kWordRoom = 75 - kWordStart.size() - kWordEnd.size();

std::string Hex(unsigned char c) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {'=', kDigits[c >> 4], kDigits[c & 15]};
}

// Text as encoded words joined by separator; inside a word only the
// characters that RFC 2047 allows in a phrase stand for themselves.
std::string EncodedWords(std::string_view text, std::string_view separator) {
  std::string out;
  std::string word;
  auto close = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += separator;
    out += std::string(kWordStart) + word + std::string(kWordEnd);
    word.clear();
  };
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    std::string piece;
    if (c == ' ') {
      piece = "_";
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '!' || c == '*' || c == '+' || c == '-' || c == '/') {
      piece = std::string(1, ch);
    } else {
      piece = Hex(c);
    }
    if (word.size() + piece.size() > kWordRoom) close();
    word += piece;
  }
  close();
  return out;
}

// A word that a reader would take for an encoded word, or that holds bytes
// outside ASCII.
bool NeedsEncoding(std::string_view word) {
  return HasEightBit(word) || word.find("=?") != std::string_view::npos;
}

bool IsAtomText(unsigned char c) {
  static constexpr std::string_view kSpecials = "!#$%&'*+-/=?^_`{|}~";
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         kSpecials.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool HasEightBit(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::string EncodedHeaderText(std::string_view text) {
  // The words from the first to the last that need encoding become encoded
  // words; blanks inside that run are encoded with them, the blanks around
  // it keep the encoded words apart from the plain text.
  std::size_t first = std::string_view::npos;
  std::size_t last = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (NeedsEncoding(text.substr(start, end - start))) {
      if (first == std::string_view::npos) first = start;
      last = end;
    }
    start = end + 1;
  }
  if (first == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, first)) + EncodedWords(text.substr(first, last - first), " ") +
         std::string(text.substr(last));
}

std::string EncodedMailbox(std::string_view mailbox) {
  const std::string_view m = TrimView(mailbox, TrimRule::Spaces);
  const std::size_t lt = m.find('<');
  if (lt == std::string_view::npos || lt == 0) return std::string(m);
  std::string name(TrimRightView(m.substr(0, lt), TrimRule::Spaces));
  const std::string_view address = m.substr(lt);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    // Written as a quoted string already: its text.
    std::string inner;
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
      if (name[i] == '\\' && i + 2 < name.size()) ++i;
      inner += name[i];
    }
    name = inner;
  }
  if (NeedsEncoding(name)) return EncodedWords(name, " ") + " " + std::string(address);
  bool atoms = !name.empty();
  for (const char c : name) {
    if (c != ' ' && !IsAtomText(static_cast<unsigned char>(c))) atoms = false;
  }
  if (atoms) return name + " " + std::string(address);
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\" " + std::string(address);
}

std::string HeaderField(std::string_view name, std::string_view value) {
  std::string text(name);
  text += ": ";
  std::size_t blanks = 0;
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    blanks = c == ' ' ? blanks + 1 : 0;
    if (blanks <= kHeaderFoldWidth) text += c;
  }
  text.resize(TrimRightView(text, TrimRule::Spaces).size());
  // Folding puts CR LF before a blank, which unfolding takes away again; a
  // line must hold more than the blank it starts with. A line holding an
  // encoded word may have 76 characters (RFC 2047).
  const std::size_t width =
      text.find("=?") == std::string::npos ? kHeaderFoldWidth : kEncodedFoldWidth;
  const std::size_t valueStart = name.size() + 2;
  std::string out;
  std::size_t start = 0;
  std::size_t lead = 0;  // 1: the line starts with a blank added by a break
  while (lead + text.size() - start > width) {
    std::size_t within = std::string::npos;
    std::size_t beyond = std::string::npos;
    bool content = start == 0 || lead == 1;
    for (std::size_t i = start + 1; i < text.size() && lead + i - start <= kHeaderLineMax; ++i) {
      if (text[i] != ' ') {
        content = true;
      } else if (content && i > valueStart) {
        if (lead + i - start > width) {
          beyond = i;
          break;
        }
        within = i;
      }
    }
    if (start == 0 && within == std::string::npos && text.size() > valueStart) {
      // The name and the first word are too long for a line, the word
      // alone is not: it goes on the next line.
      const std::size_t end = std::min(text.find(' ', valueStart), text.size());
      if (1 + end - valueStart <= width) within = valueStart - 1;
    }
    const std::size_t fold = within != std::string::npos ? within : beyond;
    if (fold != std::string::npos) {
      out.append(text, start, fold - start).append("\r\n");
      start = fold;
      lead = 0;
    } else if (lead + text.size() - start <= kHeaderLineMax) {
      break;
    } else {
      const std::size_t end = start + kHeaderLineMax - lead;
      out.append(text, start, end - start).append("\r\n ");
      start = end;
      lead = 1;
    }
  }
  return out.append(text, start, std::string::npos).append("\r\n");
}

std::string QuotedPrintable(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      const bool last = i + 1 == line.size();
      std::string piece;
      if (c == ' ' || c == '\t') {
        piece = last ? Hex(c) : std::string(1, line[i]);
      } else if (c >= 33 && c <= 126 && c != '=') {
        piece = std::string(1, line[i]);
      } else {
        piece = Hex(c);
      }
      if (width + piece.size() > 75) {
        out += "=\r\n";  // a soft line break
        width = 0;
      }
      // A line starting with a dot reads as the end of the data to some
      // relays.
      if (width == 0 && piece == ".") piece = Hex(c);
      out += piece;
      width += piece.size();
    }
    out += "\r\n";
  }
  return out;
}

std::string NewMessageId(std::string_view sender) {
  std::string_view domain = sender;
  const std::size_t at = domain.rfind('@');
  domain = at == std::string_view::npos ? std::string_view() : domain.substr(at + 1);
  while (!domain.empty() && (domain.back() == '>' || domain.back() == ' ')) {
    domain.remove_suffix(1);
  }
  bool plain = !domain.empty() && domain.front() != '.' && domain.back() != '.' &&
               domain.find("..") == std::string_view::npos;
  for (const char c : domain) {
    if (!(IsAtomText(static_cast<unsigned char>(c)) || c == '.')) plain = false;
  }
  std::random_device random;
  std::string id = "<";
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<std::uint32_t>(random()));
    id += part;
  }
  return id + "@" + (plain ? std::string(domain) : std::string("localhost")) + ">";
}

}  // namespace quorlen
