#pragma once
// The rules every receiver of exchange output applies to a line, whatever it
// arrives over (the main port, a link, an import): the control characters of
// the exchange's protocol, the escape prefixes some exchanges put before a
// line, the header filter after a report mark, the terminal identification
// request and its answer, and the texts of the log-in dialogue. Pure
// functions on bytes; nothing here allocates per byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorlen {

// Control characters of the exchange's protocol.
inline constexpr char kNul = '\x00';
inline constexpr char kStxChar = '\x02';
inline constexpr char kEtxChar = '\x03';
inline constexpr char kEotChar = '\x04';
inline constexpr char kEnqChar = '\x05';
inline constexpr char kAckChar = '\x06';
inline constexpr char kLfChar = '\x0A';
inline constexpr char kCrChar = '\x0D';
inline constexpr char kSoChar = '\x0E';
inline constexpr char kEtbChar = '\x17';
inline constexpr char kCanChar = '\x18';
inline constexpr char kEscChar = '\x1B';

// The terminal identification sent when the exchange asks with ESC ENQ: STX,
// "AIVT", two grave accents, three blanks, CR, EOT.
inline constexpr std::string_view kAnswerBackString{
    "\x02"
    "AIVT``   \r\x04",
    12};

// A line of the port, a link or an import file is cut into pieces of this
// many characters when no line end comes: 16 stored lines of 255 characters,
// so the store files the same lines as it would without the cut.
inline constexpr std::size_t kMaxLineLength = 16 * 255;
// A report is handed over as one cut short before it grows beyond this many
// stored lines (of at most 255 characters): no report can eat all memory, and
// the store can always count its lines.
inline constexpr std::size_t kMaxReportStoredLines = 16000;
// The lines a receiver collected make a report from this many on; fewer are
// dropped at the report's mark (an import counts its leading STX item).
inline constexpr std::size_t kReportMinLines = 4;
inline bool IsShortReport(std::size_t lines) {
  return lines < kReportMinLines;
}
// Stored lines of 255 characters a received line becomes (at least one).
std::size_t StoredPieces(std::size_t length);

// After a report mark, lines shorter than this are dropped until a longer one.
inline constexpr std::size_t kHeaderMinLength = 16;
// What the main port and an import keep of a line after an escape prefix.
inline constexpr std::size_t kAfterPrefixKept = 200;
// No limit on what follows an escape prefix (the links keep it all).
inline constexpr std::size_t kKeepAll = static_cast<std::size_t>(-1);

// The terminal control sequences some exchanges put before a line (ESC "[s",
// ESC "[1w", ESC "P" DC2), tested once each in that order: each one found is
// cut off and at most keep characters of the rest stay. Returns false when a
// cut left the line empty: such a line is not kept.
bool StripEscapePrefixes(std::string& line, std::size_t keep);

// The header filter after a report mark: while pending, a line shorter than
// 16 characters is not kept and a longer one ends the filter.
inline bool PassesHeaderFilter(std::size_t length, bool& pending) {
  if (!pending) return true;
  if (length < kHeaderMinLength) return false;
  pending = false;
  return true;
}

// The exchange asks for the terminal's identification: the line being
// collected ends in ESC ENQ.
inline bool EndsWithEscEnq(std::string_view line) {
  return line.size() >= 2 && line[line.size() - 2] == kEscChar && line.back() == kEnqChar;
}

// A link's piece of text that is the exchange's own complaint about a
// terminal that is not connected: dropped whole.
bool IsNotConnectedNotice(std::string_view text);

// The fields of the exchange's log-in banner that the report-output
// assignment command names: columns 17-20, 22-25 and 27-30 of a line with '/'
// in columns 21 and 26 (fewer characters where the line ends earlier).
struct BannerFields {
  std::string f17, f22, f27;
};
bool ParseBanner(std::string_view line, BannerFields& fields);

// The sequence number of a "    SEQ=" line (the 4 characters after "="),
// when the line holds one.
bool FindSequenceNumber(std::string_view line, std::int16_t& seq);

// The report-output assignment command sent after ETB once ESC was sent:
// command 397 for the logical device ldev and the banner's fields.
std::string AssignmentCommand(std::string_view ldev, const BannerFields& banner);

}  // namespace quorlen
