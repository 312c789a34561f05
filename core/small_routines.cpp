/*
 * Implements the small byte-string helpers: 255-character short strings, 1-based substrings, words
 * split by a delimiter set, trimming by rule, fixed-width number text and tolerant number parsing.
 * GetWord builds on FindWordStart and ShortStr. The trim routines share one character test.
 * DateStr and TimeStr pad their fields with LongToStrPad. StrToLong and StrToWord both rest on
 * ScanNumber.
 */
#include "core/small_routines.h"

#include <cstdio>

#include "platform/process.h"

namespace quorlen {

std::string ShortStr(std::string_view s) {
  return std::string(s.substr(0, kShortStringMax));
}

// Index is clamped before the start is computed, so Copy("abcdef", 0, 2) gives "ab"; substr stops
// at the end, so Copy("abc", 2, 10) gives "bc".
std::string Copy(std::string_view S, int Index, int Count) {
  if (Index < 1) Index = 1;
  const auto start = static_cast<std::size_t>(Index - 1);
  if (Count < 1 || start >= S.size()) return {};
  return std::string(S.substr(start, static_cast<std::size_t>(Count)));
}

CharSet::CharSet(std::string_view chars) {
  for (char c : chars) Add(c);
}

// Each pass skips a delimiter run, counts a word if text remains, then skips that word: "  a,,b "
// with delimiters " ," gives 2, and an all-delimiter text gives 0.
int CountWords(std::string_view S, const CharSet& Delims) {
  int count = 0;
  std::size_t i = 0;
  const std::size_t n = S.size();
  while (i < n) {
    while (i < n && Delims.Contains(S[i])) ++i;
    if (i < n) ++count;
    while (i < n && !Delims.Contains(S[i])) ++i;
  }
  return count;
}

int FindWordStart(int N, std::string_view S, const CharSet& Delims) {
  if (N <= 0) return 0;
  int count = 0;
  std::size_t i = 0;
  const std::size_t n = S.size();
  while (i < n) {
    while (i < n && Delims.Contains(S[i])) ++i;
    // The position returned is 1-based, so 0 can mean no word: in " ab cd" with a space delimiter,
    // word 2 is at index 4 and 5 is returned.
    if (i < n && ++count == N) return static_cast<int>(i) + 1;
    while (i < n && !Delims.Contains(S[i])) ++i;
  }
  return 0;
}

std::string GetWord(int N, std::string_view S, const CharSet& Delims) {
  int start = FindWordStart(N, S, Delims);
  if (start == 0) return {};
  std::size_t i = static_cast<std::size_t>(start - 1);
  std::size_t end = i;
  while (end < S.size() && !Delims.Contains(S[end])) ++end;
  return ShortStr(S.substr(i, end - i));
}

std::string WordToHex(std::uint16_t W) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "$%04X", static_cast<unsigned>(W));
  return buf;
}

std::string RepeatStr(std::string_view S, int N) {
  std::string out;
  // N is capped and the loop stops at 255 characters, so a large N costs no more than that; an
  // empty S gives "".
  if (N > static_cast<int>(kShortStringMax)) N = kShortStringMax;
  for (int i = 0; i < N && out.size() < kShortStringMax; ++i) out.append(S);
  return ShortStr(out);
}

std::string QuotedText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Only printable ASCII other than the quote and backslash passes, so the text cannot close its
    // quotes early or break the log line: a tab becomes \x09.
    if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out + "\"";
}

std::string UpCaseStr(std::string_view S) {
  std::string out = ShortStr(S);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string TrimRightStr(std::string_view S) {
  return ShortStr(TrimRightView(S, TrimRule::ControlsAndSpace));
}

namespace {

bool TrimmedOff(char c, TrimRule rule) {
  switch (rule) {
    case TrimRule::Spaces:
      return c == ' ';
    case TrimRule::SpacesAndTabs:
      return c == ' ' || c == '\t';
    case TrimRule::SpacesTabsAndCr:
      return c == ' ' || c == '\t' || c == '\r';
    case TrimRule::ControlsAndSpace:
      // The test is on the unsigned byte, so bytes 0x80..0xFF, negative as a signed char, are not
      // taken for controls.
      return static_cast<unsigned char>(c) <= ' ';
  }
  return false;
}

}  // namespace

std::string_view TrimRightView(std::string_view s, TrimRule rule) {
  while (!s.empty() && TrimmedOff(s.back(), rule)) s.remove_suffix(1);
  return s;
}

std::string_view TrimView(std::string_view s, TrimRule rule) {
  while (!s.empty() && TrimmedOff(s.front(), rule)) s.remove_prefix(1);
  return TrimRightView(s, rule);
}

std::string Trim(std::string_view s, TrimRule rule) {
  return std::string(TrimView(s, rule));
}

std::string LongToStrPad(std::int32_t Value, std::uint16_t Width, bool ZeroFill) {
  // The 20-character field, right-aligned; written by hand because this runs
  // for every file name and stamp the store builds.
  constexpr std::size_t kField = 20;
  char field[kField];
  std::size_t pos = kField;
  // Negating in unsigned arithmetic gives a magnitude even for INT32_MIN, whose 2147483648 has no
  // int32 form.
  std::uint32_t magnitude =
      Value < 0 ? 0u - static_cast<std::uint32_t>(Value) : static_cast<std::uint32_t>(Value);
  // Digits fill from the right; do-while makes 0 give "0", and ten digits plus a sign always fit
  // the field.
  do {
    field[--pos] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (Value < 0) field[--pos] = '-';
  while (pos > 0) field[--pos] = ' ';
  // For example, 1234 with Width 2 gives "34".
  const std::size_t w = Width > kField ? kField : Width;
  std::string out(field + kField - w, w);
  if (ZeroFill) {
    for (char& c : out) {
      if (c == ' ') c = '0';
    }
  }
  return out;
}

std::string IntToStrPad(std::uint16_t Value, std::uint16_t Width, bool ZeroFill) {
  return LongToStrPad(Value, Width, ZeroFill);
}

NumberScan ScanNumber(std::string_view S, std::string_view blanks) {
  NumberScan scan;
  std::size_t i = 0;
  const std::size_t n = S.size();
  while (i < n && blanks.find(S[i]) != std::string_view::npos) ++i;
  // A hex mark may follow the sign, so "-$1F" reads as negative 31; "0x" counts only when both
  // characters are there, so "0" alone is a decimal digit.
  if (i < n && (S[i] == '+' || S[i] == '-')) {
    scan.negative = S[i] == '-';
    ++i;
  }
  if (i < n && (S[i] == '$' || S[i] == 'x' || S[i] == 'X')) {
    scan.hex = true;
    ++i;
  } else if (i + 1 < n && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    scan.hex = true;
    i += 2;
  }
  const unsigned base = scan.hex ? 16u : 10u;
  for (; i < n; ++i) {
    const char c = S[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (scan.hex && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (scan.hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return scan;
    }
    // The value is computed in 64 bits so that overflow is seen, and only its low 32 bits are
    // kept: "4294967296" gives 0 with above32 set.
    const std::uint64_t next = std::uint64_t{scan.value} * base + digit;
    if (next > 0xFFFFFFFFull) scan.above32 = true;
    scan.value = static_cast<std::uint32_t>(next);
    ++scan.digits;
  }
  scan.complete = true;
  return scan;
}

std::int32_t StrToLong(std::string_view S) {
  const NumberScan scan = ScanNumber(S);
  // At a bad character the digits so far count and a minus sign is dropped;
  // the value wraps like the 32-bit register it stands for.
  std::uint32_t value = scan.value;
  // For example, "-12" gives -12, "-12a" gives 12, and "4294967295" wraps to -1.
  if (scan.complete && scan.negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::uint16_t StrToWord(std::string_view S) {
  // For example, "70000" gives 70000 & 0xFFFF = 4464.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(StrToLong(S)) & 0xFFFFu);
}

std::string DateStr(const DateTime& t) {
  return LongToStrPad(t.year, 4, true) + LongToStrPad(t.month, 2, true) +
         LongToStrPad(t.day, 2, true);
}

std::string TimeStr(const DateTime& t) {
  return LongToStrPad(t.hour, 2, true) + LongToStrPad(t.minute, 2, true) +
         LongToStrPad(t.second, 2, true);
}

std::string TodayStr(const Clock& clock) {
  return DateStr(clock.Now());
}
std::string NowTimeStr(const Clock& clock) {
  return TimeStr(clock.Now());
}

int RunProgram(const std::string& CommandLine, std::uint16_t /*ShowCmd*/) {
  return StartDetached(CommandLine);
}

bool AnyLineButLastContains(std::span<const std::string> lines, std::string_view what) {
  // The last line is never searched, so fewer than two lines can never match; an empty what would
  // match any line and is ruled out.
  if (what.empty() || lines.size() < 2) return false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].find(what) != std::string::npos) return true;
  }
  return false;
}

bool LineContains(std::span<const std::string> lines, std::size_t number, std::string_view what) {
  // number counts from 1: 0 and numbers past the count give false without indexing.
  return number >= 1 && number <= lines.size() && lines[number - 1].find(what) != std::string::npos;
}

}  // namespace quorlen
