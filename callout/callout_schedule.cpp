/*
 * Reads and writes the schedule and trigger files: raw bytes are split into lines, only schedule
 * lines that start with a period stamp are kept, and the current and next periods for a moment are
 * found by comparing stamps as text. A schedule line is cut into its ten numbered fields.
 * ScheduleLine and TriggerLine build the lines that these readers take apart, so the marker layout
 * and the "+"/"|" separators must stay the same on both sides.
 */
#include "callout/callout_schedule.h"

#include <algorithm>

#include "core/reference_files.h"
#include "core/small_routines.h"

namespace quorlen {
namespace {

std::string Pad(int v, int w) {
  return IntToStrPad(static_cast<std::uint16_t>(v), w, true);
}

constexpr std::size_t kSubStringMax = 254;
constexpr std::size_t kSmsTextMax = 400;

}  // namespace

std::vector<std::string> SplitFileLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    // A bare CR ends a line too: kept inside one, it would reach a dial
    // string or a mail header as a line of its own.
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
    // A CR directly followed by an LF counts as one line end. A final line end adds no empty line,
    // because the loop stops once start reaches the end: "a\r\n\nb\n" gives "a", "" and "b".
    if (end < bytes.size() && bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') {
      ++start;
    }
  }
  return lines;
}

std::string ScheduleStamp(const DateTime& t) {
  return Pad(t.year, 4) + ", " + Pad(t.month, 2) + ", " + Pad(t.day, 2) + ", " + Pad(t.hour, 2) +
         ":" + Pad(t.minute, 2);
}

namespace {

// Whether line starts with "dddd, dd, dd, dd:dd".
bool StartsWithPeriod(std::string_view line) {
  static constexpr std::string_view kForm = "dddd, dd, dd, dd:dd";
  if (line.size() < kForm.size()) return false;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kForm[i] == 'd' ? !digit : line[i] != kForm[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ScheduleFileLines(std::string_view bytes,
                                           std::vector<std::string>* problems) {
  const auto note = [&](std::size_t lineNo, const std::string& what) {
    if (problems != nullptr) problems->push_back(LineNote(kScheduleFileName, lineNo, what));
  };
  const auto isControl = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // Tab is not counted as a control character and stays in the line; DEL is counted.
    return (b < 0x20 && b != '\t') || b == 0x7F;
  };
  std::vector<std::string> lines;
  std::size_t lineNo = 0;
  for (const std::string_view fileLine : SplitLfLines(bytes)) {
    ++lineNo;
    // A bare CR before a period's start ends a line (a file of CR line
    // ends); any other control character (a CR a hand edit left inside a
    // line, a NUL) is dropped, so the fields around it read as written.
    std::size_t pieceStart = 0;
    std::size_t controls = 0;
    std::size_t firstControl = 0;
    // The loop runs one step past the last character so that the final piece is handled by the
    // same code as the others.
    for (std::size_t i = 0; i <= fileLine.size(); ++i) {
      // A CR splits the line only at its end or when a period stamp follows it. "2024, 05, 01,
      // 08:00 x\r2024, 05, 02, 08:00 y" becomes two lines, but "Ann\rX" becomes "AnnX".
      const bool end = i == fileLine.size() ||
                       (fileLine[i] == '\r' &&
                        (i + 1 == fileLine.size() || StartsWithPeriod(fileLine.substr(i + 1))));
      if (!end) continue;
      std::string piece;
      for (std::size_t k = pieceStart; k < i; ++k) {
        if (!isControl(fileLine[k])) {
          piece += fileLine[k];
        } else if (controls++ == 0) {
          firstControl = k;
        }
      }
      pieceStart = i + 1;
      // Pieces that hold only blanks or tabs are skipped without a note.
      if (piece.find_first_not_of(" \t") == std::string::npos) continue;
      if (StartsWithPeriod(piece)) {
        lines.push_back(std::move(piece));
      } else {
        note(lineNo, "no period's start \"yyyy, mm, dd, hh:mm\" at the beginning of \"" +
                         piece.substr(0, 20) + "\": left out");
      }
    }
    if (controls > 0) {
      static const char kHex[] = "0123456789ABCDEF";
      const auto b = static_cast<unsigned char>(fileLine[firstControl]);
      // The first dropped byte is shown as two hex digits, with a 1-based column.
      note(lineNo, std::to_string(controls) + " control character(s) (the first <" + kHex[b >> 4] +
                       kHex[b & 0x0F] + "> at column " + std::to_string(firstControl + 1) +
                       ") read as nothing");
    }
  }
  return lines;
}

std::array<std::string, 10> ScheduleFields(std::string_view line) {
  std::array<std::size_t, 11> at{};
  for (int k = 1; k <= 10; ++k) at[k] = line.find(std::to_string(k) + ")");
  std::array<std::string, 10> fields;
  for (int k = 1; k <= 9; ++k) {
    if (at[k] == std::string_view::npos || at[k + 1] == std::string_view::npos) continue;
    // Field k starts three characters after its marker ("k) ") and ends one before the next
    // marker, which drops the blank. In "1) Ann 2) Bob", from is 3 and at[2] is 7, so field 1 is
    // "Ann". Field 10 starts four characters after "10)", because that marker is one character
    // longer.
    const std::size_t from = at[k] + 3;
    if (at[k + 1] < from + 1) continue;  // no room between "k) " and the blank
    fields[k - 1] = std::string(line.substr(from, at[k + 1] - 1 - from));
  }
  if (at[10] != std::string_view::npos && at[10] + 4 <= line.size()) {
    fields[9] = std::string(line.substr(at[10] + 4));
  }
  return fields;
}

ScheduleReading ReadSchedule(const std::vector<std::string>& lines, const DateTime& now) {
  const std::string stamp = ScheduleStamp(now);
  ScheduleReading r;
  const std::string* current = nullptr;
  for (const std::string& line : lines) {
    const std::string start = line.substr(0, 19);
    // The stamps are zero-padded and fixed-width, so string order is time order. The last line not
    // later than now becomes the current one, and the first later line gives the next key. With
    // now at 2024, 05, 01, 08:00 and lines at 07:00 and 09:00, the key is "202405010900", made
    // from the 1-based columns of year, month, day, hour and minute.
    if (start <= stamp) {
      current = &line;
    } else if (r.NextScheduleKey.empty()) {
      r.NextSchedulePeriod = line.substr(0, 20);
      r.NextScheduleKey = Copy(line, 1, 4) + Copy(line, 7, 2) + Copy(line, 11, 2) +
                          Copy(line, 15, 2) + Copy(line, 18, 2);
    }
  }
  if (current != nullptr) {
    r.Period = current->substr(0, 20);
    r.Field = ScheduleFields(*current);
  }
  return r;
}

std::string ScheduleLine(const DateTime& t, bool attended, const DutyPerson& p1,
                         const DutyPerson& p2) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // A month outside 1-12 takes January's name instead of indexing outside the table.
  const int month = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
  std::string line =
      ScheduleStamp(t) + " " + kMonths[month] + "," + kDays[DayOfWeek(t.year, t.month, t.day)];
  // The trailing "3) " gives field 2 an end marker, so ScheduleFields reads fields 1 and 2 as
  // "Attended" and the others as empty.
  if (attended) return line + " 1) Attended 2) Attended 3) ";
  // This order sets what ScheduleFields returns: fields 1-2 are the names, 3-4 the first person's
  // phones, 5-6 the second person's phones, 7-8 the e-mails and 9-10 the SMS numbers.
  const std::string* fields[] = {&p1.Name,    &p2.Name,  &p1.TelNbr1, &p1.TelNbr2, &p2.TelNbr1,
                                 &p2.TelNbr2, &p1.Email, &p2.Email,   &p1.SMSNbr,  &p2.SMSNbr};
  for (int k = 0; k < 10; ++k) line += " " + std::to_string(k + 1) + ") " + *fields[k];
  return line;
}

std::vector<std::string> ParseTriggerStrings(const std::vector<std::string>& lines) {
  std::vector<std::string> list;
  for (const std::string& full : lines) {
    // Lines that do not start with "T" add nothing, so the list grows by five entries for each
    // enabled trigger.
    if (full.empty() || full[0] != 'T') continue;
    std::string_view line = full;
    std::string sms;
    if (const std::size_t bar = line.find('|'); bar != std::string_view::npos) {
      // The SMS text is everything after the first "|", up to 400 characters, and the sub-strings
      // are read only from the part before it.
      sms = std::string(line.substr(bar + 1, kSmsTextMax));
      line = line.substr(0, bar);
    }
    const CharSet plus("+");
    std::string first = GetWord(1, line, plus);
    // Drops the leading "T" from the first sub-string and keeps at most 254 characters.
    first = first.empty() ? "" : first.substr(1, kSubStringMax);
    list.push_back(first);
    const int words = CountWords(line, plus);
    // Missing sub-strings 2-4 and an empty SMS text are each stored as "F".
    for (int w = 2; w <= 4; ++w) list.push_back(words >= w ? GetWord(w, line, plus) : "F");
    list.push_back(sms.empty() ? "F" : sms);
  }
  return list;
}

std::string TriggerLine(bool enabled, const std::array<std::string, 4>& subStrings,
                        const std::string& smsText, std::string* error) {
  std::string line = enabled ? "T" : "F";
  for (std::size_t i = 0; i < subStrings.size(); ++i) {
    const std::string s = Trim(subStrings[i], TrimRule::Spaces);
    if (s.find_first_of("+|") != std::string::npos) {
      if (error != nullptr) *error = "A sub-string may not contain \"+\" or \"|\"";
      return {};
    }
    // Only the first sub-string is kept when empty. For example, enabled with {"ab", "", "cd", ""}
    // and SMS text "hi" gives "Tab+cd|hi".
    if (i > 0 && s.empty()) continue;
    if (i > 0) line += "+";
    line += s;
  }
  return line + "|" + Trim(smsText, TrimRule::Spaces);
}

}  // namespace quorlen
