#include "n7/parameter_decoders.h"

#include <array>
#include <optional>

#include "core/small_routines.h"
#include "n7/parameter_tables.h"

namespace quorlen {
namespace {

constexpr std::string_view kLengthWarning = "!!!!!!!!!! Unexpected lenght of parameter !!!!!!!!!!";
constexpr int kValueIndent = 14;

std::string Pad4(unsigned value) {
  return IntToStrPad(static_cast<std::uint16_t>(value), 4, true);
}

char HexChar(unsigned v) {
  return "0123456789ABCDEF"[v & 0x0F];
}

std::string NotFoundLine(const N7Expansion& x, std::string_view file) {
  return "!!!!!!!!!!  File " + x.N7Folder + std::string(file) + " not found !!!!!!!!!!!!";
}

// The nature of connection indicators puts an empty line before its warnings;
// an empty line never passes AddOutputLine, so it goes straight to the list.
void Warn(N7Expansion& x, const N7Parameter& param, std::string_view line) {
  if (param.blankBeforeWarnings) x.N7TextList.emplace_back();
  x.AddOutputLine(line);
}

void AddTitle(N7Expansion& x, const N7Parameter& param) {
  x.AddOutputLine(param.title);
  if (param.noDashLine) return;
  const std::size_t dashes = param.title.size() - 2 + static_cast<std::size_t>(param.extraDashes);
  x.AddOutputLine("  " + std::string(dashes, '-'));
}

// One decoder call: the parameter, its length and position.
struct Walk {
  N7Expansion& x;
  const N7Digits& d;
  int n;
  int p;
  const N7Parameter& param;
  bool userService = false;
  // The fields of octets 1 on are read this many octets later (the cause's
  // recommendation octet).
  int shift = 0;

  // The octets of the parameter that the dump holds.
  int Sent() const { return d.OctetsFrom(p); }
  // Octet k of the parameter when the dump holds it; otherwise the message's
  // decoding ends with the line that says what the dump lacks.
  bool Octet(int k, std::uint8_t& octet) const {
    if (k < Sent()) {
      octet = ReadParameterOctets(d, k, p);
      return true;
    }
    x.SayDumpCutShort(MissingOctets(Sent(), std::max(n, k + 1), N7ParameterName(param)));
    return false;
  }
  // The octet a field's mask applies to, from base.
  int FieldOctet(const N7Field& f, int base) const {
    return base + f.octet + (f.octet > 0 ? shift : 0);
  }
};

enum class WalkEnd { LastField, EndOfFile, Finished, CutShort };

void AppendSignals(const Walk& w) {
  const N7SignalTable& t = *w.param.signals;
  std::uint8_t header = 0;
  if (!w.Octet(t.oddEvenOctet, header)) return;
  std::string& line = w.x.N7OutputLine;
  line += t.lead;
  const bool odd = header & 0x80;
  for (int k = t.firstSignalOctet; k < w.n; ++k) {
    // Cut short: the signals sent, then what is missing.
    std::uint8_t octet = 0;
    if (!w.Octet(k, octet)) return;
    line += t.first[octet & 0x0F];
    const unsigned second = octet >> 4;
    if (k == w.n - 1 && odd && (t.omitFillerAlways || second <= 9)) continue;
    line += t.second[second];
  }
  w.x.AddOutputLine(line);
}

// What the first character of a field's block does for fields that compute
// their line instead of looking it up. False when the dump ends before an
// octet it needs.
bool ComputedLine(const Walk& w, N7Rule rule, int base) {
  std::array<std::uint8_t, 4> o{};
  const auto sent = [&](int first, int last) {
    for (int k = first; k <= last; ++k) {
      if (!w.Octet(base + k, o[static_cast<std::size_t>(k)])) return false;
    }
    return true;
  };
  std::string line(kValueIndent, ' ');
  switch (rule) {
    case N7Rule::CugPair:
      if (!sent(0, 1)) return false;
      line += HexChar(o[0]);
      line += HexChar(o[1] >> 4);
      break;
    case N7Rule::CugDigit:
      if (!sent(1, 1)) return false;
      line += HexChar(o[1]);
      break;
    case N7Rule::CugBinary: {
      if (!sent(2, 3)) return false;
      const unsigned code = 256u * o[2] + o[3];
      for (int shift = 12; shift >= 0; shift -= 4) {
        line += HexChar(code >> shift);
        line += ' ';
      }
      break;
    }
    default:
      return true;
  }
  w.x.N7OutputLine = line;
  return true;
}

// Walks the labels and blocks of fields from the cursor; base is the octet
// index the fields' octets count from. Stops once the last field is shown, at
// the end of the file, when the address signals end the decoder, or at a
// field whose octet the dump lacks.
WalkEnd WalkFields(const Walk& w, N7Cursor& cur, std::span<const N7Field> fields, int base) {
  N7Expansion& x = w.x;
  if (fields.empty()) return WalkEnd::LastField;
  std::size_t shown = 0;   // label lines read
  bool blockDue = false;   // the current field's block is still to come
  std::uint8_t octet = 0;  // the current field's octet
  char c;
  while (cur.Next(c)) {
    if (c == '@') {
      if (shown == fields.size()) return WalkEnd::LastField;
      const N7Field& f = fields[shown++];
      if (!w.Octet(w.FieldOctet(f, base), octet)) return WalkEnd::CutShort;
      const std::string label = cur.RestOfLine();
      x.FlushOutputLine();
      x.N7OutputLine.clear();
      switch (f.label) {
        case N7Label::Picture:
          BitPicture(x.N7OutputLine, f.mask, octet);
          AppendBlanks(x.N7OutputLine, 3);
          break;
        case N7Label::Plain:
          AppendBlanks(x.N7OutputLine, 3);
          break;
        case N7Label::Aligned:
          AppendBlanks(x.N7OutputLine, 11 + 3);
          break;
      }
      x.N7OutputLine += label;
      blockDue = f.lines != kNoTexts || f.rule != N7Rule::None;
      // The number's label waits for its signals on the same line.
      if (f.rule == N7Rule::Signals) continue;
      x.AddOutputLine(x.N7OutputLine);
      if (!blockDue && shown == fields.size()) return WalkEnd::LastField;
      continue;
    }
    if (!blockDue) continue;  // text outside a block is ignored
    blockDue = false;
    const N7Field& f = fields[shown - 1];
    if (f.rule == N7Rule::Signals) {
      AppendSignals(w);
      return WalkEnd::Finished;
    }
    if (f.lines == kNoTexts) {
      if (!ComputedLine(w, f.rule, base)) return WalkEnd::CutShort;
    } else {
      bool suppress = false;
      const unsigned value = N7FieldValue(f, octet, suppress);
      if (f.rule == N7Rule::MediumSpare && value >= 11) {
        x.N7OutputLine = Pad4(value) + " spare";
        x.AddOutputLine(x.N7OutputLine);
      }
      cur.Back();
      LookupValueText(x, cur, f.lines, value, suppress, w.userService);
    }
    x.FlushOutputLine();
    if (shown == fields.size()) return WalkEnd::LastField;
  }
  return WalkEnd::EndOfFile;
}

// The range label, then the range and, but for a group reset, the status
// bits, each started by the next character of the file.
void RangeAndStatus(const Walk& w, N7Cursor& cur, std::string_view type) {
  struct Legend {
    std::string_view type;
    std::array<std::string_view, 2> lines;
  };
  static constexpr Legend kLegends[] = {
      {"18", {"0 - no indication   1 - blocking"}},
      {"1A", {"0 - no indication   1 - blocking acknowledge"}},
      {"19", {"0 - no indication   1 - unblocking"}},
      {"1B", {"0 - no indication   1 - unblocking acknowledge"}},
      {"29", {"0 - not blocked for maintenance reasons", "1 - blocked for maintenance reasons"}},
  };
  N7Expansion& x = w.x;
  char c;
  do {
    if (!cur.Next(c)) return;
  } while (c != '@');
  const std::string label = cur.RestOfLine();
  x.FlushOutputLine();
  x.AddOutputLine("   " + label);
  std::uint8_t range = 0;
  if (!cur.Next(c) || !w.Octet(0, range)) return;
  x.AddOutputLine(Pad4(range));
  if (type == "17" || !cur.Next(c)) return;
  for (int k = 1; k < w.n; ++k) {
    std::uint8_t octet = 0;
    if (!w.Octet(k, octet)) return;  // no legend under a status cut short
    std::string bits;
    for (int bit = 7; bit >= 0; --bit) {
      bits += (octet >> bit) & 1 ? '1' : '0';
      if (bit > 0) bits += "    ";
    }
    x.AddOutputLine(bits);
  }
  for (const Legend& l : kLegends) {
    if (l.type != type) continue;
    for (std::string_view line : l.lines) x.AddOutputLine(line);
  }
}

// Groups of fields, one octet each, over three files; bit 8 of an octet
// chooses the next group.
void UserService(Walk w, N7Cursor& main) {
  w.userService = true;
  const auto groups = N7UsiGroups();
  std::array<std::optional<N7Cursor>, 3> cursors;
  cursors[0].emplace(main);
  int group = 0;
  int i = 0;
  while (group >= 0) {
    const N7UsiGroup& g = groups[static_cast<std::size_t>(group)];
    std::optional<N7Cursor>& cur = cursors[static_cast<std::size_t>(g.file)];
    if (!cur) {
      const std::string* file = w.x.files.Load(N7UsiFileName(g.file));
      if (!file) {
        w.x.AddOutputLine(NotFoundLine(w.x, N7UsiFileName(g.file)));
        return;
      }
      cur.emplace(*file);
    }
    if (WalkFields(w, *cur, g.fields, i) != WalkEnd::LastField) return;
    std::uint8_t octet = 0;
    if (!w.Octet(i, octet)) return;
    const bool extension = octet & 0x80;
    ++i;
    // A length below the groups already shown also ends the walk.
    if (g.stopAtLength && i >= w.n) return;
    group = extension ? g.ifExtension : g.ifNoExtension;
  }
}

void Subaddress(const Walk& w) {
  for (int k = 1; k < w.n; ++k) {
    std::uint8_t octet = 0;
    if (!w.Octet(k, octet)) return;
    w.x.AddOutputLine(Pad4(octet & 0xF0) + " " + Pad4(octet & 0x0F));
  }
}

// The common frame: the file, the length rule, the title, then the fields.
void DecodeFromFile(N7Expansion& x, const N7Digits& d, const N7Parameter& param, int n, int p,
                    std::string_view type) {
  const std::string* file = x.files.Load(param.file);
  if (!file) {
    Warn(x, param, NotFoundLine(x, param.file));
    return;
  }
  if (n < param.minLength || n > param.maxLength) {
    Warn(x, param, kLengthWarning);
    return;
  }
  AddTitle(x, param);
  N7Cursor cur(*file);
  Walk w{x, d, n, p, param};
  if (param.recommendationOctet) {
    std::uint8_t first = 0;
    if (!w.Octet(0, first)) return;
    if (!(first & 0x80)) w.shift = 1;
  }
  switch (param.decoder) {
    case N7Decoder::RangeAndStatus:
      RangeAndStatus(w, cur, type);
      break;
    case N7Decoder::UserService:
      UserService(w, cur);
      break;
    case N7Decoder::HighLayer: {
      // Four fields for the first octet, two for each further one.
      const std::size_t shown = n <= 0 ? 0 : std::min<std::size_t>(8, 4 + 2 * (n - 1));
      WalkFields(w, cur, param.fields.first(shown), 0);
      break;
    }
    case N7Decoder::Subaddress:
      if (WalkFields(w, cur, param.fields, 0) == WalkEnd::LastField) Subaddress(w);
      break;
    default:
      WalkFields(w, cur, param.fields, 0);
      break;
  }
}

void UserToUserInfo(N7Expansion& x, const N7Digits& d, const N7Parameter& param, int n, int p) {
  AddTitle(x, param);
  x.AddOutputLine("   This field can contain up to 129 octets with any coding");
  const Walk w{x, d, n, p, param};
  // The digits build up in the output line, so that a dump cut short shows
  // those sent before it says what is missing.
  std::string& line = x.N7OutputLine;
  line.clear();
  for (int k = 0; k < n; ++k) {
    std::uint8_t octet = 0;
    if (!w.Octet(k, octet)) return;
    line += d.Pair(p + 2 * k);
    if (line.size() == 16) x.AddOutputLine(line);
  }
  x.FlushOutputLine();
}

void UserToUserIndicators(N7Expansion& x, const N7Digits& d, const N7Parameter& param, int n,
                          int p) {
  AddTitle(x, param);
  if (n != 1) {
    x.AddOutputLine(kLengthWarning);
    return;
  }
  std::uint8_t octet = 0;
  if (!Walk{x, d, n, p, param}.Octet(0, octet)) return;
  const bool response = octet & 0x01;
  x.AddOutputLine("   Type (A)" + Pad4(response) + " " + (response ? "response" : "request"));
  const std::string_view name = response ? kN7UuResponseFile : kN7UuRequestFile;
  const std::string* file = x.files.Load(name);
  if (!file) {
    x.AddOutputLine(NotFoundLine(x, name));
    return;
  }
  N7Cursor cur(*file);
  const Walk w{x, d, n, p, param};
  if (WalkFields(w, cur, N7UuIndicatorFields(response), 0) == WalkEnd::LastField && !response) {
    x.AddOutputLine("Spare");
  }
}

}  // namespace

void BitPicture(std::string& line, std::uint8_t mask, std::uint8_t octet) {
  AppendBlanks(line, 3);
  for (int bit = 7; bit >= 0; --bit) {
    line += (mask >> bit) & 1 ? ((octet >> bit) & 1 ? '1' : '0') : '-';
  }
}

void AppendBlanks(std::string& line, int count) {
  if (count > 0) line.append(static_cast<std::size_t>(count), ' ');
}

std::string ValuePrefix(unsigned value) {
  // The value's hexadecimal digits after a "$", blank-filled to five places;
  // one digit has no "$".
  const int digits = value < 16 ? 1 : value < 256 ? 2 : value < 4096 ? 3 : 4;
  std::string prefix(5, ' ');
  for (int i = 0; i < digits; ++i)
    prefix[4 - static_cast<std::size_t>(i)] = HexChar(value >> (4 * i));
  if (digits > 1) prefix[4 - static_cast<std::size_t>(digits)] = '$';
  return prefix;
}

void LookupValueText(N7Expansion& x, N7Cursor& cur, int count, unsigned FieldValue,
                     bool SuppressValuePrefix, bool userService) {
  std::optional<std::string> match;
  int line = 0;
  for (; line < count && !cur.AtEnd(); ++line) {
    // The number: the characters before the first blank, three at most.
    std::string number;
    bool lineEnded = false;
    char c;
    while (true) {
      if (!cur.Next(c) || c == '\n') {
        lineEnded = true;
        break;
      }
      if (c == ' ') break;
      if (c != '\r' && number.size() < 3) number.push_back(c);
    }
    const bool decimal =
        !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
    if (decimal && static_cast<unsigned>(std::stoi(number)) == FieldValue) {
      match = lineEnded ? std::string() : cur.RestOfLine();
      ++line;
      break;
    }
    if (!lineEnded) cur.SkipLine();
  }
  // The rest of the block and the line after it.
  for (; line <= count && !cur.AtEnd(); ++line) cur.SkipLine();

  x.FlushOutputLine();
  if (match) {
    x.N7OutputLine.assign(kValueIndent, ' ');
    if (userService || !SuppressValuePrefix) x.N7OutputLine += ValuePrefix(FieldValue) + " : ";
    x.N7OutputLine += *match;
  } else if (userService) {
    x.N7OutputLine = Pad4(FieldValue) + " UNKNOWN VALUE";
  } else if (SuppressValuePrefix) {
    x.N7OutputLine = "Unknown Value";
  } else {
    x.N7OutputLine = std::string(kValueIndent + 1, ' ') + Pad4(FieldValue) + "T : Unknown Value";
  }
}

std::string MissingOctets(int sent, int needed, std::string_view name) {
  const int first = sent + 1;
  const int last = std::max(first, needed);
  std::string text = first == last
                         ? "octet " + std::to_string(first)
                         : "octets " + std::to_string(first) + " to " + std::to_string(last);
  return text + " of " + std::string(name);
}

void DecodeParameter(N7Expansion& x, const N7Digits& d, std::string_view code, int n, int p,
                     std::string_view type) {
  const N7Parameter* param = FindN7Parameter(code);
  if (!param) return;
  // A parameter the dump holds nothing of is named whole.
  const auto noneSent = [&](const N7Parameter& which, int length, int at) {
    if (length == 0 || d.OctetsFrom(at) > 0) return false;
    x.SayDumpCutShort(N7ParameterName(which));
    return true;
  };
  if (noneSent(*param, n, p)) return;
  switch (param->decoder) {
    case N7Decoder::AccessTransport: {
      // Only the first information element.
      const Walk w{x, d, n, p, *param};
      std::uint8_t length = 0;
      if (!w.Octet(1, length)) return;
      const std::string identifier = d.Pair(p);
      if (const N7Parameter* element = FindN7AccessElement(identifier)) {
        if (noneSent(*element, length, p + 4)) return;
        DecodeFromFile(x, d, *element, length, p + 4, type);
      }
      break;
    }
    case N7Decoder::UserToUserInfo:
      UserToUserInfo(x, d, *param, n, p);
      break;
    case N7Decoder::UserToUserIndicators:
      UserToUserIndicators(x, d, *param, n, p);
      break;
    default:
      DecodeFromFile(x, d, *param, n, p, type);
      break;
  }
  // A parameter that goes on past the dump says so, also when every field
  // it shows was there.
  if (!x.MessageCutShort && d.OctetsFrom(p) < n) {
    x.SayDumpCutShort(MissingOctets(d.OctetsFrom(p), n, N7ParameterName(*param)));
  }
}

}  // namespace quorlen
