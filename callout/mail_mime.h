#pragma once
// What makes the alarm mail a valid message whatever the names in it: header
// text outside ASCII as RFC 2047 encoded words in ISO-8859-1 (the body's
// character set), display names that a mail reader parses as one name,
// the quoted-printable body for a server that takes no 8-bit data, and a
// unique Message-ID. Texts are the program's single-byte (Latin-1) text.

#include <string>
#include <string_view>
#include <vector>

namespace quorlen {

// Whether text holds a byte outside 7-bit ASCII.
bool HasEightBit(std::string_view text);

// An unstructured header value (the subject): the run of words from the
// first to the last one outside ASCII, or that a reader would take for an
// encoded word, becomes encoded words of at most 75 characters, separated
// by blanks; ASCII text stays as it is.
std::string EncodedHeaderText(std::string_view text);

// One mailbox as written in the settings ("Name <address>", "<address>" or
// "address") for a From, Reply-To, To or Cc header: the address stays as
// written; a display name outside ASCII, or one that a reader would take
// for encoded words ("=?ISO-8859-1?Q?x?="), becomes encoded words, one with
// characters that would split it (",", ";", "(" ...) a quoted string.
std::string EncodedMailbox(std::string_view mailbox);

// The header field "name: value" with its CR LF, folded before blanks so
// that its lines keep within 78 characters (76 in a field with encoded
// words) where a blank allows it and never exceed 998. Control characters
// become blanks, blanks at the end go, and a run of blanks longer than a
// line is shortened; a word longer than 998 characters (no setting is) is
// broken where the line must end.
std::string HeaderField(std::string_view name, std::string_view value);
inline constexpr std::size_t kHeaderFoldWidth = 78;
inline constexpr std::size_t kEncodedFoldWidth = 76;
inline constexpr std::size_t kHeaderLineMax = 998;

// Lines (without line ends) as a quoted-printable body: CR LF line ends,
// output lines of at most 76 characters, a blank or tab before a line end
// and a dot at a line's start encoded.
std::string QuotedPrintable(const std::vector<std::string>& lines);

// A new Message-ID ("<random@domain>") for a mail from sender (an address
// as the envelope holds it); the domain is the sender's when it is a plain
// domain name.
std::string NewMessageId(std::string_view sender);

}  // namespace quorlen
