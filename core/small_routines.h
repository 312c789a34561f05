#pragma once
// The small text, number and date routines used all over the program. Texts
// are byte strings; "short" results hold at most 255 characters.

#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace quorlen {

inline constexpr std::size_t kShortStringMax = 255;

// A text cut to a short string's 255 characters.
std::string ShortStr(std::string_view s);

// A set of delimiter characters for the word routines.
class CharSet {
 public:
  CharSet() = default;
  // Every character of chars is in the set.
  CharSet(std::string_view chars);  // NOLINT: implicit from a literal reads well at call sites
  CharSet(const char* chars) : CharSet(std::string_view(chars)) {}
  bool Contains(char c) const { return bits_.test(static_cast<unsigned char>(c)); }
  CharSet& Add(char c) {
    bits_.set(static_cast<unsigned char>(c));
    return *this;
  }

 private:
  std::bitset<256> bits_;
};

// Characters Index .. Index + Count - 1 of S, counted from 1: an Index below 1
// counts as 1, a Count reaching past the end stops at the end, and an Index
// past the end or a Count below 1 gives "".
std::string Copy(std::string_view S, int Index, int Count);

// Words are maximal runs of characters not in Delims; delimiters only separate.
int CountWords(std::string_view S, const CharSet& Delims);
// 1-based position of word N, 0 when there is none.
int FindWordStart(int N, std::string_view S, const CharSet& Delims);
// Word N (at most 255 characters), empty when there is none.
std::string GetWord(int N, std::string_view S, const CharSet& Delims);

// "$" and four upper-case hexadecimal digits.
std::string WordToHex(std::uint16_t W);
// S written N times, cut at 255 characters; N <= 0 gives "".
std::string RepeatStr(std::string_view S, int N);
// a..z to upper case; every other byte is left as it is.
std::string UpCaseStr(std::string_view S);
// Removes trailing characters with a code of 32 or below.
std::string TrimRightStr(std::string_view S);
// text in double quotes for a line of the error log, a byte that is no
// printable character (and '"' and '\\') as \xNN.
std::string QuotedText(std::string_view text);

// Which characters Trim takes off both ends of a text. Each kind of text
// keeps the rule it has always been read with: a file whose fields may hold a
// tab or a control character at an end keeps it. Bytes 0x7F..0xFF are never
// taken off.
enum class TrimRule {
  Spaces,            // ' '
  SpacesAndTabs,     // ' ' and '\t'
  SpacesTabsAndCr,   // ' ', '\t' and '\r': the settings files' blanks
  ControlsAndSpace,  // every code from 0 to 32
};
// The part of s between the characters rule takes off; a view into s.
std::string_view TrimView(std::string_view s, TrimRule rule);
std::string Trim(std::string_view s, TrimRule rule);
// s without the characters rule takes off its end; a view into s.
std::string_view TrimRightView(std::string_view s, TrimRule rule);

// Value right-aligned in a 20-character field; the result is the LAST Width
// characters of it (leading digits are lost when Width is too small). With
// ZeroFill every blank of the result becomes '0' (-5, 4 gives "00-5").
std::string LongToStrPad(std::int32_t Value, std::uint16_t Width, bool ZeroFill);
std::string IntToStrPad(std::uint16_t Value, std::uint16_t Width, bool ZeroFill);

// How a number text reads: blanks (and the extra characters in `blanks`)
// first, an optional sign, "$", "x" or "0x" for hexadecimal, then digits up to
// the end or the first character that is not a digit of the base.
struct NumberScan {
  bool negative = false;
  bool hex = false;
  std::size_t digits = 0;
  std::uint32_t value = 0;  // the digits read, modulo 2^32
  bool above32 = false;     // the digits read do not fit 32 bits
  bool complete = false;    // the scan reached the end of the text
};
NumberScan ScanNumber(std::string_view S, std::string_view blanks = " ");

// Tolerant text to number: leading blanks, a sign, "$", "x" or "0x" for hex.
// At a bad character the digits so far count and a minus sign is dropped.
std::int32_t StrToLong(std::string_view S);
// The low 16 bits of StrToLong.
std::uint16_t StrToWord(std::string_view S);

// "yyyymmdd" and "hhnnss" of the clock's local time.
std::string TodayStr(const Clock& clock);
std::string NowTimeStr(const Clock& clock);
std::string DateStr(const DateTime& t);  // "yyyymmdd"
std::string TimeStr(const DateTime& t);  // "hhnnss"

// Starts the program file CommandLine (no arguments, no search path, no shell)
// and returns at once: 0, or the system error code (2 = file not found).
// ShowCmd is accepted for the callers' sake; windows place themselves here.
int RunProgram(const std::string& CommandLine, std::uint16_t ShowCmd);

// A report's lines: whether any line but the last holds what (never for an
// empty what or a report of fewer than two lines), and whether line number
// (from 1) holds it.
bool AnyLineButLastContains(std::span<const std::string> lines, std::string_view what);
bool LineContains(std::span<const std::string> lines, std::size_t number, std::string_view what);

}  // namespace quorlen
