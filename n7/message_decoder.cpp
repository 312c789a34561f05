/*
 * DecodeN7Message strips blanks and hands the digits to DecodeDigits, which shows the header only
 * while HeaderPending, then the message type, and for Decoded types calls DecodeMessageParameters.
 * That function walks the row of kLayouts for the type: fixed parameters, one mandatory variable
 * parameter reached by a pointer, then the optional part. Positions are digit positions from 1,
 * and an octet takes two digits. A dump that ends early calls SayDumpCutShort, which sets
 * MessageCutShort, and later steps stop on that flag.
 */
#include "n7/message_decoder.h"

#include <algorithm>
#include <array>

#include "core/small_routines.h"
#include "n7/parameter_decoders.h"
#include "n7/parameter_tables.h"

namespace quorlen {
namespace {

constexpr std::string_view kOptionalNotStarted =
    "!!!!!!!! Optional part is not correct started !!!!!!!!!!";

// --- message classes ---

struct ClassRow {
  MessageClass cls;
  std::array<std::string_view, 19> types;  // empty entries end a row
};
// ClassifyMessageType skips empty entries, so an empty type matches no row and is Other.
constexpr ClassRow kClasses[] = {
    {MessageClass::NotUsed,
     {"1D", "1C", "1E", "2A", "2B", "31", "2F", "27", "20", "21", "1F", "24", "30", "28", "2E",
      "2D"}},
    {MessageClass::NoParameters, {"11", "12", "13", "14", "15", "16"}},
    {MessageClass::Decoded,
     {"06", "09", "2C", "18", "1A", "17", "29", "1B", "19", "07", "05", "04", "03", "01", "0C",
      "10", "0E", "02", "0D"}},
};

// --- message layouts ---

// A parameter at a fixed place of the mandatory part.
struct FixedParameter {
  std::string_view code;  // empty: no parameter
  // pos is the digit position of the parameter's first octet; octets is the length passed to
  // DecodeParameter.
  int pos = 0;
  int octets = 0;
};

enum class OptionalPart : std::uint8_t {
  None,
  General,     // the walk starts where the pointer points
  FixedStart,  // pointer 1 starts the walk at walkStart, 0 means none
  ZeroOctet,   // the octet after the fixed part must be 00
};

// One row covers a group of types that share a layout; unused type slots stay empty, and a
// variablePointer of 0 means there is no mandatory variable parameter.
struct MessageLayout {
  std::array<std::string_view, 4> types{};
  std::array<FixedParameter, 4> fixed{};
  int variablePointer = 0;  // position of the pointer to the mandatory variable parameter
  std::string_view variableCode{};
  OptionalPart optional = OptionalPart::None;
  int optionalPointer = 0;
  int walkStart = 0;
};

// In the row for type 01, the two-octet parameter at 19 fills digits 19-22, so the next one is at
// 23. Every type in the Decoded class has a row here.
constexpr MessageLayout kLayouts[] = {
    {{"01"},
     {{{"06", 17, 1}, {"07", 19, 2}, {"09", 23, 1}, {"3E", 25, 1}}},
     27,
     "04",
     OptionalPart::General,
     29},
    {{"02"}, {}, 17, "05"},
    {{"03"}, {{{"0E", 17, 2}}}, 0, {}, OptionalPart::FixedStart, 21, 23},
    {{"04"}, {{{"0F", 17, 2}}}, 0, {}, OptionalPart::FixedStart, 21, 23},
    {{"05"}, {{{"10", 17, 1}}}},
    {{"06", "07"}, {{{"11", 17, 2}}}, 0, {}, OptionalPart::FixedStart, 21, 23},
    {{"09"}, {}, 0, {}, OptionalPart::FixedStart, 17, 19},
    {{"0C"}, {}, 17, "12", OptionalPart::General, 19},
    {{"0D", "0E"}, {{{"22", 17, 1}}}, 0, {}, OptionalPart::ZeroOctet, 19},
    {{"10"}, {}, 0, {}, OptionalPart::FixedStart, 17, 19},
    {{"18", "19", "1A", "1B"}, {{{"15", 17, 1}}}, 19, "16"},
    {{"17", "29"}, {}, 17, "16"},
    {{"2C"}, {{{"24", 17, 1}}}, 0, {}, OptionalPart::FixedStart, 19, 21},
};

const MessageLayout* LayoutOf(std::string_view type) {
  for (const MessageLayout& l : kLayouts) {
    if (std::find(l.types.begin(), l.types.end(), type) != l.types.end()) return &l;
  }
  return nullptr;
}

// The parameters an optional part decodes; others are shown undecoded.
constexpr std::string_view kOptionalParameters[] = {"37", "29", "12", "2A", "20", "0A", "08", "03",
                                                    "27", "11", "21", "1D", "1A", "C0", "15"};

// The optional part from pos: code, length, value octets, until code 00.
// A dump that ends before that code says what it lacks.
void WalkOptionalPart(N7Expansion& x, const N7Digits& d, int pos) {
  for (bool first = true;; first = false) {
    if (!d.HasOctet(pos)) {
      x.SayDumpCutShort(first ? "optional part" : "end of the optional part");
      return;
    }
    const std::string code = d.Pair(pos);
    if (code == "00") return;
    if (!d.HasOctet(pos + 2)) {
      x.SayDumpCutShort(N7ParameterName(code));
      return;
    }
    const int n = d.Octet(pos + 2);
    DecodeOptionalParameter(x, d, code, n, pos + 4);
    if (x.MessageCutShort) return;
    // This skips the code, the length and the value: code 0A at 40 with length 3 has its values at
    // 44-49 and the next code at 50.
    pos += 2 * n + 4;
  }
}

std::string PaddedDecimal(unsigned value, int width) {
  return IntToStrPad(static_cast<std::uint16_t>(value), static_cast<std::uint16_t>(width), true);
}

// The header lines (while HeaderPending), the message type and the
// parameters; a dump that ends before a part that is shown ends the message
// with a line naming that part.
void DecodeDigits(N7Expansion& x, const N7Digits& d) {
  // Taken first, because the CIC step clears HeaderPending while this call still needs the old
  // value.
  const bool header = x.HeaderPending;
  if (!d.HasOctet(1)) {
    return x.SayDumpCutShort(header ? "service information octet" : "message type");
  }
  const std::string sio = d.Pair(1);
  std::string text;

  // The SIO and SI lines are built for every message but added only while HeaderPending; a missing
  // ssf.txt or si.txt still adds its warning each time.
  LookupServiceText(x, text, sio[0], true);
  x.MessageLine = "  SIO         : " + sio + " - SSF: " + sio[0] + " - " + text;
  if (x.HeaderPending) x.AddOutputLine(x.MessageLine);
  LookupServiceText(x, text, sio[1], false);
  x.MessageLine = std::string("                     SI : ") + sio[1] + " - " + text;
  if (x.HeaderPending) x.AddOutputLine(x.MessageLine);

  // Exactly ten digits neither show the label nor end the message; fewer end it only while the
  // header is due.
  if (d.Count() > 10) {
    const N7RoutingLabel r = DecodeRoutingLabel(d);
    if (header) {
      x.AddOutputLine("  DPC         : " + PaddedDecimal(r.dpc, 5) + " DEC " + WordToHex(r.dpc) +
                      " HEX");
      x.AddOutputLine("  OPC         : " + PaddedDecimal(r.opc, 5) + " DEC " + WordToHex(r.opc) +
                      " HEX");
      x.AddOutputLine("  SLS         : " + PaddedDecimal(r.sls, 4));
    }
  } else if (header && d.Count() < 10) {
    // Ten digits hold the label, but only more than ten are decoded.
    return x.SayDumpCutShort("routing label");
  }
  if (header) {
    // Digit 13 is not part of the code; digit 14 gives its top four bits.
    if (d.Count() < 14) return x.SayDumpCutShort("circuit identification code");
    const char high = d.Digit(14);
    // With Octet(11) = 42 and digit 14 giving 1, the CIC is 42 + 256 = 298, shown as PCM ID 9 and
    // channel 10.
    const unsigned cic =
        d.Octet(11) + 256u * ((static_cast<unsigned char>(high) - HexDigitOffset(high)) & 0x0F);
    x.AddOutputLine("  CIC         : " + PaddedDecimal(cic, 4));
    x.AddOutputLine("  PCM ID      : " + PaddedDecimal(cic / 32, 4));
    x.AddOutputLine("  Channel     : " + PaddedDecimal(cic % 32, 4));
    // Later messages skip the header until a header keyword in ExpandLine sets HeaderPending
    // again.
    x.HeaderPending = false;
  }

  if (!d.HasOctet(15)) return x.SayDumpCutShort("message type");
  const std::string type = d.Pair(15);
  x.MessageLine = "Message Type: " + type;
  if (LookupMessageTypeText(x, text, type)) {
    x.MessageLine += " - " + text;
  } else {
    x.MessageLine += " - UNKNOWN (Check the Quorlen Preference Observation setting !!)";
  }
  x.AddOutputLine("  " + x.MessageLine);
  x.AddOutputLine("  " + RepeatStr("=", static_cast<int>(x.MessageLine.size())));

  switch (ClassifyMessageType(type)) {
    case MessageClass::NotUsed:
      x.AddOutputLine(" - NOT USED");
      break;
    case MessageClass::Decoded:
      DecodeMessageParameters(x, d, type);
      break;
    default:
      break;
  }
}

}  // namespace

// The first line whose first character is the digit wins; a matching line of one or two characters
// gives empty text but still returns true.
bool LookupServiceText(N7Expansion& x, std::string& text, char digit, bool subService) {
  text.clear();
  const std::string_view name = subService ? "ssf.txt" : "si.txt";
  const std::string* file = x.files.Load(name);
  if (!file) {
    x.AddOutputLine("     !!!!!!!!!! File " + x.N7Folder + std::string(name) +
                    " not exist !!!!!!!!!!");
    return false;
  }
  N7Lines lines(*file);
  std::string_view line;
  while (lines.Next(line)) {
    if (!line.empty() && line[0] == digit) {
      text = line.size() > 2 ? line.substr(2) : std::string_view();
      return true;
    }
  }
  return false;
}

// Returns false with empty text when the file is missing or no line starts with type, and
// DecodeDigits then shows UNKNOWN.
bool LookupMessageTypeText(N7Expansion& x, std::string& text, std::string_view type) {
  text.clear();
  const std::string* file = x.files.Load("msg_type.txt");
  if (!file) {
    x.AddOutputLine("     !!!!!!!!!! File " + x.N7Folder + "msg_type.txt not exist !!!!!!!!!!");
    return false;
  }
  N7Lines lines(*file);
  std::string_view line;
  while (lines.Next(line)) {
    if (line.substr(0, 2) == type) {
      text = line.size() > 3 ? line.substr(3) : std::string_view();
      return true;
    }
  }
  return false;
}

// Octets 3, 5, 7 and 9 = 05, C0, 02, 10 give w1 = C005h and w2 = 1002h. So DPC = 5, OPC = (2 << 2)
// | 3 = 11 with w1's top two bits as OPC's low bits, and SLS = 1.
N7RoutingLabel DecodeRoutingLabel(const N7Digits& d) {
  const unsigned w1 = d.Octet(3) + 256u * d.Octet(5);
  const unsigned w2 = d.Octet(7) + 256u * d.Octet(9);
  N7RoutingLabel r;
  r.dpc = static_cast<std::uint16_t>(w1 & 0x3FFF);
  r.opc = static_cast<std::uint16_t>(((w2 & 0x0FFF) << 2) | (w1 >> 14));
  r.sls = static_cast<std::uint16_t>(w2 >> 12);
  return r;
}

MessageClass ClassifyMessageType(std::string_view type) {
  for (const ClassRow& row : kClasses) {
    for (std::string_view t : row.types) {
      if (!t.empty() && t == type) return row.cls;
    }
  }
  return MessageClass::Other;
}

void DecodeOptionalParameter(N7Expansion& x, const N7Digits& d, std::string_view code, int n,
                             int p) {
  // Codes in kOptionalParameters go to DecodeParameter with no message type; the others are shown
  // as raw octets.
  if (std::find(std::begin(kOptionalParameters), std::end(kOptionalParameters), code) !=
      std::end(kOptionalParameters)) {
    DecodeParameter(x, d, code, n, p, {});
    return;
  }
  x.AddOutputLine("  Undecoded Optional Parameter");
  x.AddOutputLine("  ----------------------------");
  // The code and the length, then the value octets the dump holds.
  std::string line = " ";
  for (int pos : {p - 4, p - 2}) {
    line += ' ';
    line += d.Pair(pos);
  }
  // With n = 5 and three octets in the dump, three values are shown, then "octets 4 to 5" of the
  // parameter.
  const int sent = std::min(n, d.OctetsFrom(p));
  for (int k = 0; k < sent; ++k) {
    line += ' ';
    line += d.Pair(p + 2 * k);
  }
  x.AddOutputLine(line);
  if (sent < n) x.SayDumpCutShort(MissingOctets(sent, n, N7ParameterName(code)));
}

void DecodeMessageParameters(N7Expansion& x, const N7Digits& d, std::string_view type) {
  const MessageLayout* layout = LayoutOf(type);
  if (!layout) return;
  // Each part is decoded only when the one before it was whole: a dump that
  // ends in one part lacks every later one.
  for (const FixedParameter& f : layout->fixed) {
    if (f.code.empty()) continue;
    DecodeParameter(x, d, f.code, f.octets, f.pos, type);
    if (x.MessageCutShort) return;
  }
  // For type 02, a pointer at 17 holding 2 puts the length octet at 21 and the value from 23 on.
  if (const int at = layout->variablePointer) {
    const std::string name = N7ParameterName(layout->variableCode);
    if (!d.HasOctet(at)) return x.SayDumpCutShort("pointer to " + name);
    const int target = at + 2 * d.PointerOctet(at);
    if (!d.HasOctet(target)) return x.SayDumpCutShort(name);
    DecodeParameter(x, d, layout->variableCode, d.PointerOctet(target), target + 2, type);
    if (x.MessageCutShort) return;
  }
  // A layout with an optional part needs this octet; for ZeroOctet it is the octet that must be
  // 00.
  const int ptr = layout->optionalPointer;
  if (layout->optional != OptionalPart::None && !d.HasOctet(ptr)) {
    return x.SayDumpCutShort("pointer to the optional part");
  }
  switch (layout->optional) {
    case OptionalPart::None:
      break;
    case OptionalPart::General:
      // Zero means no optional part; for type 01, a 2 at 29 starts the walk at 33.
      if (const int v = d.PointerOctet(ptr)) WalkOptionalPart(x, d, ptr + 2 * v);
      break;
    case OptionalPart::FixedStart:
      // Only 1 leads to a walk, since the optional part then follows the pointer directly at
      // walkStart; 0 means none, and any other value is reported without a walk.
      if (const int v = d.PointerOctet(ptr); v == 1) {
        WalkOptionalPart(x, d, layout->walkStart);
      } else if (v != 0) {
        x.AddOutputLine(kOptionalNotStarted);
      }
      break;
    case OptionalPart::ZeroOctet:
      if (d.Pair(ptr) != "00") {
        x.AddOutputLine("!!!!!!!!! Unexpected parameter value !!!!!!!!!!!");
        x.AddOutputLine("!!!!!!!!! Value 00 expected !!!!!!!!!!!!!!!!!!!!");
      }
      break;
  }
}

void DecodeN7Message(N7Expansion& x) {
  std::string digits;
  digits.reserve(x.N7HexBuffer.size() + 14);
  for (char c : x.N7HexBuffer) {
    if (c != ' ') digits.push_back(c);
  }
  // Old-layout dumps without the service information octet start at the message type, so fourteen
  // zeros move it to digit 15 and the header is skipped. This test must come before N7LineState is
  // reset below.
  if (!x.NewN7Type && x.N7LineState == 3) {
    digits.insert(0, 14, '0');
    // The padding can push the digits past the buffer limit; the cut is then reported like any
    // overlong dump.
    if (digits.size() > kN7HexBufferSize) {
      digits.resize(kN7HexBufferSize);
      x.N7HexBufferCut = true;
    }
    x.HeaderPending = false;
  }
  x.MessageCutShort = false;
  DecodeDigits(x, N7Digits(digits));
  x.N7HexBuffer.clear();
  x.N7HexBufferCut = false;
  x.N7LineState = 0;
}

}  // namespace quorlen
