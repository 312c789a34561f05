/*
 * Feeds each report line to ExpandLine, which first copies the line to N7TextList and then
 * advances the line machine in N7LineState, so decoded text lands right after the line that
 * completed a dump. Header keywords turn decoding on and request the header, and REPORT or BSSAP
 * turn it off. States 1-3 follow old-layout dumps and states 10-12 follow new-layout ones,
 * collecting into N7HexBuffer until a short line calls DecodeN7Message. Keyword tests after the
 * switch pick the state for the next line.
 */
#include "n7/expansion.h"

#include <algorithm>
#include <array>

#include "n7/message_decoder.h"

namespace quorlen {
namespace {

bool Contains(std::string_view line, std::string_view word) {
  return line.find(word) != std::string_view::npos;
}

// The mnemonics of the new layout whose dumps are decoded.
constexpr std::array<std::string_view, 16> kDecodedMnemonics = {
    "ACM", "ANM", "CON", "INR", "INF", "IDR", "IRS", "IAM",
    "SAM", "REL", "RLC", "RES", "SUS", "CFN", "NRM", "SGM"};

bool IsDecodedMnemonic(std::string_view m) {
  return std::find(kDecodedMnemonics.begin(), kDecodedMnemonics.end(), m) !=
         kDecodedMnemonics.end();
}

// substr would throw for a start past the end; this gives an empty view instead, and count is
// clamped to what remains.
std::string_view From(std::string_view s, std::size_t start, std::size_t count) {
  return start < s.size() ? s.substr(start, count) : std::string_view();
}

}  // namespace

void N7Expansion::AddOutputLine(std::string_view line) {
  if (line.find_first_not_of(' ') == std::string_view::npos) return;
  N7TextList.emplace_back(line);
  N7OutputLine.clear();
}

void N7Expansion::FlushOutputLine() {
  if (!N7OutputLine.empty()) AddOutputLine(std::string(N7OutputLine));
}

void N7Expansion::SayDumpCutShort(std::string_view missing) {
  FlushOutputLine();
  if (N7HexBufferCut) {
    AddOutputLine("!!!!!!!!!! Dump longer than 255 characters: " + std::string(missing) +
                  " not decoded !!!!!!!!!!");
  } else {
    AddOutputLine("!!!!!!!!!! Dump cut short: " + std::string(missing) + " missing !!!!!!!!!!");
  }
  MessageCutShort = true;
}

void N7Expansion::SetHexBuffer(std::string_view text) {
  N7HexBuffer.clear();
  N7HexBufferCut = false;
  AppendHexBuffer(text);
}

void N7Expansion::AppendHexBuffer(std::string_view text) {
  const std::size_t room = kN7HexBufferSize - N7HexBuffer.size();
  N7HexBuffer.append(text.substr(0, room));
  // Only non-blank dropped text marks a cut: with 250 characters kept, "AB CD   " keeps "AB CD"
  // and is not cut.
  if (text.size() > room && text.find_first_not_of(' ', room) != std::string_view::npos) {
    N7HexBufferCut = true;
  }
}

void N7Expansion::ExpandLine(const std::string& L) {
  N7TextList.push_back(L);
  // Returning here skips the line machine and the keyword tests for this line.
  if (Contains(L, "START OF RECORDING") || Contains(L, "N7-SIGNALLING") ||
      Contains(L, "ISUP-NAT")) {
    HeaderPending = true;
    DecodingEnabled = true;
    N7LineState = 0;
    return;
  }
  // No return here: decoding is now off, so the check below ends the call.
  if (Contains(L, "REPORT") || Contains(L, "BSSAP")) {
    DecodingEnabled = false;
    N7LineState = 0;
  }
  if (!DecodingEnabled) return;

  const std::size_t len = L.size();
  switch (N7LineState) {
    case 0:
      break;
    case 1:
      if (len < 5) N7LineState = 2;
      break;
    case 2:
      if (len > 5) {
        SetHexBuffer(L);
        N7LineState = 3;
      } else {
        N7LineState = 0;
      }
      break;
    case 3:
      if (len > 5) {
        AppendHexBuffer(L);
      } else {
        DecodeN7Message(*this);
      }
      break;
    case 10:
      if (len > 5 && Contains(L, "TIME =")) {
        const std::size_t msg = L.find("MSG =");
        // Without "MSG =" the mnemonic is read from column 5, and up to 50 characters are kept, so
        // trailing text makes it match no entry of kDecodedMnemonics.
        MessageMnemonic = From(L, msg == std::string::npos ? 5 : msg + 6, 50);
        N7LineState = 11;
      }
      break;
    case 11:
      if (len > 5 && Contains(L, "DETAIL =")) {
        SetHexBuffer(From(L, 16, 200));
        // Other mnemonics go back to idle and their dump is not decoded.
        N7LineState = IsDecodedMnemonic(MessageMnemonic) ? 12 : 0;
      }
      break;
    case 12:
      // Unlike state 3, a line of exactly five characters is appended here rather than taken as
      // the end.
      if (len < 5) {
        DecodeN7Message(*this);
      } else {
        AppendHexBuffer(L);
      }
      break;
    default:
      N7LineState = 0;
      break;
  }
  // These tests run on every enabled line, dump lines included, and override the state set above,
  // including the 0 left by DecodeN7Message.
  if (Contains(L, "N7 MESSAGE")) {
    N7LineState = 10;
  } else if (Contains(L, "RECEIVED") || Contains(L, "SENT")) {
    N7LineState = 1;
  }
}

std::vector<std::string> ExpandN7Messages(const std::vector<std::string>& lines, std::uint16_t rrn,
                                          N7TextFiles& texts, bool NewN7Type) {
  if (rrn != kN7TraceRrn) return lines;
  N7Expansion x(texts, NewN7Type);
  x.N7TextList.reserve(lines.size() * 2);
  for (const std::string& line : lines) {
    // This is tested before "->", which it also starts with; a "->" prefix becomes two blanks so
    // that columns stay put.
    if (line.starts_with("->>>")) continue;
    if (line.starts_with("->")) {
      x.ExpandLine("  " + std::string(From(line, 2, 200)));
    } else {
      x.ExpandLine(line);
    }
  }
  return std::move(x.N7TextList);
}

std::vector<std::string> ExpandN7Messages(const std::vector<std::string>& lines, std::uint16_t rrn,
                                          const std::string& textsFolder, bool NewN7Type) {
  // Checked here too, so that no N7TextFiles is built for other reports.
  if (rrn != kN7TraceRrn) return lines;
  N7TextFiles texts(textsFolder);
  return ExpandN7Messages(lines, rrn, texts, NewN7Type);
}

}  // namespace quorlen
