/*
 * Turns the text of a statistics report into comma-separated lines and appends them to a day or
 * month file under the work folder. Each Extract function runs its body through Step. Step checks
 * the header line and reads fixed columns through Reader. A line the report lacks raises
 * MissingLine, so a report that is cut short keeps the lines already complete and is marked
 * failed. The header's date and the period's end choose the folder and file name, which carries a
 * kind letter and the exchange number. AppendStatistics writes one output's lines in a single
 * write and uses lastStorageDir so a folder is created once per change of folder.
 */
#include "analysis/statistics_extraction.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/day_navigation.h"
#include "core/folders.h"
#include "core/shared_state.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "platform/file_modes.h"
#include "platform/regular_file.h"

namespace quorlen {

namespace {

// Thrown by Reader when a step reads a line the report does not have; caught
// by the step itself, which keeps the whole lines built before.
struct MissingLine {};

// Addresses every line as h, the header's index, plus an offset. Line throws instead of giving an
// empty text, so no step can build a field from a line that is not there.
class Reader {
 public:
  explicit Reader(const StatisticsReport& r) : r_(r), h(r.header) {}
  bool Has(std::size_t i) const { return i < r_.lines.size(); }
  const std::string& Line(std::size_t i) const {
    if (!Has(i)) throw MissingLine{};
    return r_.lines[i];
  }
  // Columns from 1; fewer characters when the line ends earlier.
  std::string Field(std::size_t i, int col, int width) const { return Copy(Line(i), col, width); }
  std::string ExchangeText() const { return IntToStrPad(r_.exchange, 2, true); }

 private:
  const StatisticsReport& r_;

 public:
  const std::size_t h;
};

// A field of a statistics report loses every control character and space at its ends.
constexpr TrimRule kReportBlanks = TrimRule::ControlsAndSpace;

// Only the first comma becomes a point: "12,5" gives "12.5", while "1,234,5" gives "1.234,5".
std::string DecimalPoint(std::string s) {
  if (const auto p = s.find(','); p != std::string::npos) s[p] = '.';
  return s;
}

// Columns 27 and 40 (indexes 26 and 39) must hold '-' and ':'. The length check also guarantees
// the 32 columns that ReportDate copies. A report failing this gives an empty output that is not
// marked failed.
bool HeaderHolds(const Reader& r) {
  if (!r.Has(r.h)) return false;
  const std::string& l = r.Line(r.h);
  return l.size() >= 40 && l[39] == ':' && l[26] == '-';
}

// yyyymmdd of the header's yyyy-mm-dd in columns 23 to 32.
std::string ReportDate(const Reader& r) {
  const std::string& l = r.Line(r.h);
  return Copy(l, 23, 4) + Copy(l, 28, 2) + Copy(l, 31, 2);
}

// The file date: the day itself, or the day before when End is "2400"; false
// when the text is no calendar date (no path is ever made of it then).
bool FileDate(const std::string& day, const std::string& end, std::string& out) {
  if (!IsStoreDate(day)) return false;
  return ShiftDay(day, end == "2400" ? -1 : 0, out);
}

std::string DayFolderOf(const std::string& date) {
  // Gives "M" + yyyymm + "/Day" + dd + "/", a folder per day inside a folder per month. FileDate
  // has already checked the date, so both substrings exist.
  return "M" + date.substr(0, 6) + "/Day" + date.substr(6, 2) + "/";
}

// Sets folder and file name of a day-folder file; false (and failed) when the
// report's date is no date.
bool DayFile(const Reader& r, const std::string& end, char kind, StatisticsOutput& out) {
  std::string date;
  if (!FileDate(ReportDate(r), end, date)) {
    out.failed = true;
    return false;
  }
  out.folder = DayFolderOf(date);
  // The name is the shifted date, a dot, the kind letter ('H', 'T' or 'B' here) and the exchange
  // number as ExchangeText pads it to two characters.
  out.fileName = date + "." + kind + r.ExchangeText();
  return true;
}

// Runs a step's body; a missing line ends it with the lines built so far.
template <class F>
StatisticsOutput Step(const StatisticsReport& rep, F body) {
  StatisticsOutput out;
  const Reader r(rep);
  if (!HeaderHolds(r)) return out;
  try {
    body(r, out);
  } catch (const MissingLine&) {
    out.failed = true;
  }
  // An output without lines carries no folder, which AppendStatistics takes as nothing to write.
  if (out.lines.empty()) out.folder.clear();
  return out;
}

// Writers of one field each, as the steps differ.

// Untrimmed; the failure text keeps the field's width.
std::string Untrimmed(const std::string& field, const char* failure) {
  // IsStatNumber skips only leading blanks. A right-aligned field passes with its blanks kept,
  // while one with trailing blanks gets the failure text.
  return IsStatNumber(field) ? field : failure;
}
std::string TrimmedNumber(const std::string& field, const char* failure) {
  // Trimming first lets a padded number pass, and the trimmed text, not the field, goes into the
  // line.
  const std::string t = Trim(field, kReportBlanks);
  return IsStatNumber(t) ? t : failure;
}
// Right-aligned in width characters: blanks in front, the last width kept.
std::string RightAligned(const std::string& field, std::size_t width) {
  // Eleven blanks cover any width up to 11, and a field longer than width loses its front.
  // Example: "123" at width 11 gives eight blanks, then "123".
  const std::string padded = std::string(11, ' ') + field;
  return padded.substr(padded.size() - width);
}

constexpr const char* kMinus1W10 = "        -1";
constexpr const char* kMinus1W11 = "         -1";

bool Contains(const std::string& line, std::string_view what) {
  return line.find(what) != std::string::npos;
}

}  // namespace

// Accepts the range of a 32-bit signed integer: leading blanks, an optional sign, an optional '$'
// or 0x/0X hex prefix, then at least one digit and nothing after it. Example: " -$80000000"
// passes, and "2147483648" fails.
bool IsStatNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  std::uint64_t value = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d = -1;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    }
    if (d < 0) return false;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    // Stopping once the value passes 2^31 keeps the 64-bit value from overflowing, however many
    // digits follow.
    if (value > 0x80000000ULL) return false;
  }
  return negative ? value <= 0x80000000ULL : value <= 0x7FFFFFFFULL;
}

// Blanks at positions 0 and 2 become zeros only when both two-character parts gave text: " 9" and
// " 5" give "0905". A part cut short by its line's end leaves the text as it is.
std::string StatTimeText(std::string_view first, std::string_view second) {
  std::string t = std::string(first) + std::string(second);
  if (t.size() > 3) {
    if (t[0] == ' ') t[0] = '0';
    if (t[2] == ' ') t[2] = '0';
  }
  return t;
}

// Period times come from line h+8. The table's order is the order of the output columns, not of
// the report's lines. The last field, from line h+15, is moved one blank right to 11 characters,
// and the line has no trailing comma.
StatisticsOutput ExtractHourlyReport(const StatisticsReport& rep) {
  return Step(rep, [](const Reader& r, StatisticsOutput& out) {
    const std::string& l8 = r.Line(r.h + 8);
    const std::string begin = StatTimeText(Copy(l8, 25, 2), Copy(l8, 30, 2));
    const std::string end = StatTimeText(Copy(l8, 38, 2), Copy(l8, 43, 2));
    if (!DayFile(r, end, 'H', out)) return;
    std::string line = begin + "," + end + "," + r.ExchangeText() + ",";
    static constexpr struct {
      std::size_t line;
      int col;
    } kFields[] = {{27, 8}, {27, 66}, {37, 8}, {37, 66}, {30, 47}, {27, 33}, {32, 47}, {37, 33}};
    for (const auto& f : kFields) {
      line += Untrimmed(r.Field(r.h + f.line, f.col, 10), kMinus1W10) + ",";
    }
    line += Untrimmed(RightAligned(r.Field(r.h + 15, 34, 10), 11), kMinus1W10);
    out.lines.push_back(std::move(line));
  });
}

// Writes one line per code B, G and D, from column 40, 53 or 66 of lines h+16 to h+24. A line is
// pushed only after all nine fields are read, so a report that ends after the B line keeps only
// that line.
StatisticsOutput ExtractGermanHourlyReport(const StatisticsReport& rep) {
  return Step(rep, [](const Reader& r, StatisticsOutput& out) {
    const std::string& l10 = r.Line(r.h + 10);
    const std::string begin = StatTimeText(Copy(l10, 31, 2), Copy(l10, 34, 2));
    const std::string end = StatTimeText(Copy(l10, 50, 2), Copy(l10, 53, 2));
    if (!DayFile(r, end, 'H', out)) return;
    static constexpr struct {
      char code;
      int col;
    } kCodes[] = {{'B', 40}, {'G', 53}, {'D', 66}};
    for (const auto& c : kCodes) {
      std::string line =
          std::string(1, c.code) + "," + begin + "," + end + "," + r.ExchangeText() + ",";
      for (std::size_t i = 16; i <= 24; ++i) {
        line += Untrimmed(r.Field(r.h + i, c.col, 11), kMinus1W11) + ",";
      }
      out.lines.push_back(std::move(line));
    }
  });
}

namespace {

// Files by the date found on line h+12, not the header's date, into the month folder with no Day
// folder. The period times are copied as five-character texts without StatTimeText.
void MobileHourLayout(const Reader& r, StatisticsOutput& out) {
  const std::size_t h = r.h;
  const std::string& l14 = r.Line(h + 14);
  const std::string begin = Copy(l14, 25, 5);
  const std::string end = Copy(l14, 33, 5);
  const std::string name = Trim(Copy(r.Line(h), 5, 18), kReportBlanks);
  const std::string& l12 = r.Line(h + 12);
  const auto dash = l12.find('-');
  // With a dash on the line, the date starts four columns before it (the dash's index plus one is
  // its column); otherwise it is read from column 25.
  std::string date =
      dash == std::string::npos ? Copy(l12, 25, 10) : Copy(l12, static_cast<int>(dash) + 1 - 4, 10);
  // A one-digit month ("yyyy-m-dd") gets a zero inserted after "yyyy-", so the fixed columns below
  // find month and day.
  if (date.size() >= 7 && date[6] == '-') date = date.substr(0, 5) + "0" + date.substr(5, 5);
  const std::string day = Copy(date, 1, 4) + Copy(date, 6, 2) + Copy(date, 9, 2);
  std::string checked;
  // An empty end never shifts the day, so this call only checks that the text is a calendar date.
  if (!FileDate(day, "", checked)) {
    out.failed = true;
    return;
  }
  out.folder = "M" + day.substr(0, 6) + "/";
  out.fileName = day + ".H" + r.ExchangeText();
  out.headerIfNew = kMobileHourHeader;

  auto column = [&](std::size_t line, int col) {
    return TrimmedNumber(r.Field(h + line, col, 10), kMinus1W10) + ",";
  };
  std::string line = name + "," + date + "," + begin + "," + end + ",";
  line += column(18, 23);
  const std::string behaviour = Trim(r.Field(h + 17, 70, 3), kReportBlanks);
  // A behaviour value that is no number is written as 100.
  line += (IsStatNumber(behaviour) ? behaviour : std::string("100")) + ",";
  static constexpr struct {
    std::size_t line;
    int col;
  } kFields[] = {{21, 43}, {26, 20}, {26, 31}, {26, 42}, {29, 8},  {29, 56}, {33, 8}, {33, 56},
                 {33, 69}, {37, 8},  {37, 56}, {39, 20}, {39, 31}, {39, 42}, {44, 43}};
  for (const auto& f : kFields) line += column(f.line, f.col);
  out.lines.push_back(std::move(line));
}

void HourlyGmhLayout(const Reader& r, StatisticsOutput& out) {
  const std::size_t h = r.h;
  const std::string& l9 = r.Line(h + 9);
  const std::string begin = StatTimeText(Copy(l9, 24, 2), Copy(l9, 28, 2));
  const std::string end = StatTimeText(Copy(l9, 34, 2), Copy(l9, 38, 2));
  if (!DayFile(r, end, 'H', out)) return;
  auto column = [&](std::size_t line, int col) {
    return TrimmedNumber(r.Field(h + line, col, 10), kMinus1W10) + ",";
  };
  std::string line = begin + "," + end + "," + r.ExchangeText() + ",";
  static constexpr struct {
    std::size_t line;
    int col;
  } kFirst[] = {{17, 8}, {17, 62}, {29, 8}, {29, 62}, {19, 44}, {17, 29}, {24, 42}, {29, 30}};
  for (const auto& f : kFirst) line += column(f.line, f.col);
  // RightAligned to 10 leaves a full field unchanged and pads only a field cut short by its line's
  // end, so the field can still be checked untrimmed.
  line += Untrimmed(RightAligned(r.Field(h + 11, 29, 10), 10), kMinus1W10) + ",";
  line += column(18, 62);
  line += column(30, 62);
  line += column(26, 46);
  out.lines.push_back(std::move(line));
}

}  // namespace

StatisticsOutput ExtractHourlyReportGMH(const StatisticsReport& rep) {
  return Step(rep, [](const Reader& r, StatisticsOutput& out) {
    // Columns 8 to 30 of line h+5 choose the mobile hour layout or the ordinary GMH layout.
    if (Copy(r.Line(r.h + 5), 8, 23) == "ACTIVATE-MOBILE-HOURREP") {
      MobileHourLayout(r, out);
    } else {
      HourlyGmhLayout(r, out);
    }
  });
}

// Entries take two lines each, from h+16, or from h+17 when line h+9 names JOBNBR; that layout
// also has its own columns. The scan ends at a line with dashes in columns 9 to 16, or at the
// report's end.
StatisticsOutput ExtractSwissTKGReport(const StatisticsReport& rep) {
  return Step(rep, [](const Reader& r, StatisticsOutput& out) {
    const std::size_t h = r.h;
    const std::string& l10 = r.Line(h + 10);
    const std::string begin = StatTimeText(Copy(l10, 38, 2), Copy(l10, 41, 2));
    const std::string end = StatTimeText(Copy(l10, 57, 2), Copy(l10, 60, 2));
    if (!DayFile(r, end, 'T', out)) return;
    const bool jobnbr = Contains(r.Line(h + 9), "JOBNBR");
    struct Columns {
      int id2Col, id2Width;
      int col[3], width[3];
    };
    static constexpr Columns kJob{21, 6, {30, 45, 58}, {14, 12, 19}};
    static constexpr Columns kPlain{20, 7, {31, 46, 59}, {14, 12, 18}};
    const Columns& c = jobnbr ? kJob : kPlain;
    for (std::size_t i = h + (jobnbr ? 17 : 16); r.Has(i) && Copy(r.Line(i), 9, 8) != "--------";
         i += 2) {
      std::string first = r.Line(i);
      // First lines of 70 characters or fewer skip their entry. This length also guarantees the
      // substr at 27 below.
      if (first.size() <= 70) continue;
      if (jobnbr && Copy(first, 21, 5) == "BW OG") {
        // One blank after column 27 puts the columns of this line where the
        // others have them; the whole rest of the line is kept.
        first = first.substr(0, 27) + " " + first.substr(27);
        // The corrected line goes back with its index in corrections, and the fields below read
        // the corrected text.
        out.corrections.emplace_back(i, first);
      }
      // A missing second line throws, which ends the report with the entries already pushed.
      const std::string& second = r.Line(i + 1);
      std::string line = begin + "," + end + "," + r.ExchangeText() + "," + Copy(first, 11, 4) +
                         "," + Copy(first, c.id2Col, c.id2Width) + ",";
      for (int k = 0; k < 3; ++k) {
        line += Trim(Copy(first, c.col[k], c.width[k]), kReportBlanks) + ",";
        line += Trim(Copy(second, c.col[k], c.width[k]), kReportBlanks);
        if (k < 2) line += ",";
      }
      out.lines.push_back(std::move(line));
    }
  });
}

namespace {

struct TkgFlags {
  bool outgoing = false;
  bool spaced = false;
};

// Outgoing entries span two lines and incoming ones three. The scan stops at short lines, at
// REPORT, or when fewer than three lines remain, for outgoing too. Columns 26 to 70 take a field
// from every line of the entry, columns 81 to 125 only from the first two lines.
void TkgResults(const Reader& r, const std::string& head, bool outgoing, StatisticsOutput& out) {
  const std::size_t step = outgoing ? 2 : 3;
  for (std::size_t i = r.h + (outgoing ? 16 : 17);
       r.Has(i + 2) && r.Line(i).size() > 133 && r.Line(i + 1).size() > 133 &&
       (outgoing || r.Line(i + 2).size() > 78) && !Contains(r.Line(i), "REPORT");
       i += step) {
    auto field = [&](std::size_t line, int col, int width) {
      return DecimalPoint(Trim(r.Field(line, col, width), kReportBlanks)) + ",";
    };
    std::string line = head + (outgoing ? "O,+" : "I,+");
    line += field(i, 9, 16);
    for (int col : {26, 37, 48, 59, 70}) {
      for (std::size_t k = 0; k < step; ++k) line += field(i + k, col, 10);
    }
    for (int col : {81, 92, 103, 114, 125}) {
      line += field(i, col, 10);
      line += field(i + 1, col, 10);
    }
    out.lines.push_back(std::move(line));
  }
}

// One line per entry from h+25 until '=' fills columns 10 to 17, REPORT appears, or the lines end.
// Lines of 59 characters or fewer are skipped. Incoming entries give five numbers and outgoing
// ones ten, each "-1" when it is not a number.
void TkgActivation(const Reader& r, const std::string& head, bool outgoing, StatisticsOutput& out) {
  for (std::size_t i = r.h + 25;
       r.Has(i) && Copy(r.Line(i), 10, 8) != "========" && !Contains(r.Line(i), "REPORT"); ++i) {
    const std::string& l = r.Line(i);
    if (l.size() <= 59) continue;
    std::string line = head + (outgoing ? "O," : "I,");
    line += Trim(Copy(l, 9, 10), kReportBlanks) + ",";
    for (int col : {26, 37, 48, 59, 70}) line += TrimmedNumber(Copy(l, col, 10), "-1") + ",";
    if (outgoing) {
      for (int col : {81, 92, 103, 114, 125}) line += TrimmedNumber(Copy(l, col, 10), "-1") + ",";
    }
    out.lines.push_back(std::move(line));
  }
}

// p picks index 0 of each position pair for a spaced title and index 1 otherwise. Outgoing lines
// take all ten fields, incoming lines the first six, with no trailing comma.
void TkgPlain(const Reader& r, const std::string& head, const TkgFlags& f, StatisticsOutput& out) {
  enum Kind { kText, kNumber, kDot };
  struct PlainField {
    int col[2];  // spaced title, no spaced title
    int width[2];
    Kind kind;
  };
  static constexpr PlainField kFields[] = {
      {{10, 3}, {4, 17}, kText},      {{27, 21}, {5, 6}, kNumber},   {{34, 28}, {10, 11}, kNumber},
      {{46, 40}, {10, 11}, kNumber},  {{58, 52}, {8, 9}, kDot},      {{68, 62}, {8, 9}, kDot},
      {{78, 72}, {10, 11}, kNumber},  {{90, 84}, {10, 11}, kNumber}, {{102, 96}, {10, 11}, kNumber},
      {{114, 108}, {10, 11}, kNumber}};
  const int p = f.spaced ? 0 : 1;
  for (std::size_t i = r.h + 15;
       r.Has(i) && Copy(r.Line(i), 10, 8) != "--------" && !Contains(r.Line(i), "REPORT"); ++i) {
    const std::string& l = r.Line(i);
    if (l.size() <= 59) continue;
    std::string line = head + (f.outgoing ? "O," : "I,");
    const std::size_t count = f.outgoing ? 10 : 6;
    for (std::size_t k = 0; k < count; ++k) {
      const PlainField& pf = kFields[k];
      std::string text = Copy(l, pf.col[p], pf.width[p]);
      // In a dot field longer than six characters, the sixth character becomes a point before
      // trimming.
      if (pf.kind == kDot && text.size() > 6) text[5] = '.';
      text = pf.kind == kNumber ? TrimmedNumber(text, "-1") : Trim(text, kReportBlanks);
      line += text;
      if (k + 1 < count) line += ",";
    }
    out.lines.push_back(std::move(line));
  }
}

}  // namespace

// The activation and results markers choose one of four places for the period times and one of
// three row writers. Example: a plain report without a spaced title reads begin from columns 20
// and 24 of line h+9, and end from columns 32 and 36.
StatisticsOutput ExtractTKG7403Report(const StatisticsReport& rep) {
  return Step(rep, [](const Reader& r, StatisticsOutput& out) {
    const std::size_t h = r.h;
    const bool activation = Contains(r.Line(h + 5), "ACTIVATE-TKG-REPORT");
    const bool results = Contains(r.Line(h + 8), "- R E S U L T S -");
    TkgFlags f;
    f.spaced = Contains(r.Line(h + 10), "T R A F F I C");
    struct Times {
      std::size_t line;
      int b1, b2, e1, e2;
    };
    Times t{};
    if (activation && results) {
      // The results form names its direction in plain letters on line h+13. The other forms spell
      // it spaced on line h+10.
      f.outgoing = Contains(r.Line(h + 13), "OUTGOING");
      t = {11, 24, 27, 32, 35};
    } else {
      f.outgoing = Contains(r.Line(h + 10), "O U T G O I N G");
      if (activation) {
        t = {16, 25, 28, 33, 36};
      } else if (f.spaced) {
        t = {9, 24, 28, 35, 39};
      } else {
        t = {9, 20, 24, 32, 36};
      }
    }
    const std::string& tl = r.Line(h + t.line);
    const std::string begin = StatTimeText(Copy(tl, t.b1, 2), Copy(tl, t.b2, 2));
    const std::string end = StatTimeText(Copy(tl, t.e1, 2), Copy(tl, t.e2, 2));
    if (!DayFile(r, end, 'T', out)) return;
    const std::string head = begin + "," + end + "," + r.ExchangeText() + ",";
    if (activation && results) {
      TkgResults(r, head, f.outgoing, out);
    } else if (activation) {
      TkgActivation(r, head, f.outgoing, out);
    } else {
      TkgPlain(r, head, f, out);
    }
  });
}

// Two-line blocks are read from h+22 until '=' fills columns 9 to 16, skipping those whose first
// line is 70 characters or shorter. After that line, one SUMM block may follow, named from column
// 10.
StatisticsOutput ExtractBSC8361Report(const StatisticsReport& rep) {
  return Step(rep, [](const Reader& r, StatisticsOutput& out) {
    const std::size_t h = r.h;
    const std::string& l14 = r.Line(h + 14);
    const std::string begin = StatTimeText(Copy(l14, 25, 2), Copy(l14, 28, 2));
    const std::string end = StatTimeText(Copy(l14, 33, 2), Copy(l14, 36, 2));
    if (!DayFile(r, end, 'B', out)) return;
    auto block = [&](std::size_t i, int nameCol) {
      const std::string& first = r.Line(i);
      const std::string& second = r.Line(i + 1);
      auto field = [](const std::string& l, int col, int width) {
        return DecimalPoint(Trim(Copy(l, col, width), kReportBlanks));
      };
      std::string line = begin + "," + end + "," + r.ExchangeText() + "," +
                         Copy(first, nameCol, 4) + "," + field(first, 26, 10);
      static constexpr struct { int col, width; } kPairs[] = {{37, 11}, {50, 11}, {63, 9}, {74, 9}};
      for (const auto& p : kPairs) {
        line += "," + field(first, p.col, p.width) + "," + field(second, p.col, p.width);
      }
      out.lines.push_back(std::move(line));
    };
    std::size_t i = h + 22;
    for (; r.Has(i) && Copy(r.Line(i), 9, 8) != "========"; i += 2) {
      if (r.Line(i).size() > 70) block(i, 9);
    }
    // Steps past the '=' line. When the loop ran out of lines, i is past the end and Has turns the
    // SUMM check off.
    ++i;
    if (r.Has(i) && r.Line(i).size() > 70 && Copy(r.Line(i), 10, 4) == "SUMM") block(i, 10);
  });
}

namespace {

// created is taken before the open, so it is true when the file was missing just before this call
// opened it.
int OpenAppend(const std::string& path, bool& created, int& err) {
  created = KindOfPath(path) == PathKind::kMissing;
  return OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, err, kFileMode);
}

// Resumes after a partial write and retries a write interrupted by a signal. It returns 0, or the
// errno of the failure with the text partly written.
int WriteText(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// A failed creation is only noted; the open that follows reports the failure.
void MakeStatisticsFolder(SharedState& state, const std::string& folder) {
  const FolderResult made = CreateQuorlenPath(folder);
  if (!made.ok) state.errorLog.Note(made.message);
}

}  // namespace

// Returns 0 when there is nothing to write or all succeeded, otherwise an errno value.
// lastStorageDir is the last folder made, so creation runs again only on a new folder or after a
// failed open.
int AppendStatistics(SharedState& state, const StatisticsOutput& out, std::string& lastStorageDir) {
  if (out.folder.empty() || out.lines.empty()) return 0;
  const std::string folder = state.WorkDir + out.folder;
  if (folder != lastStorageDir) {
    lastStorageDir = folder;
    MakeStatisticsFolder(state, folder);
  }
  const std::string path = folder + out.fileName;
  bool created = false;
  int err = 0;
  int fd = OpenAppend(path, created, err);
  // The folder may have gone since it was made; making it again and opening once more covers that.
  if (fd < 0) {
    lastStorageDir = folder;
    MakeStatisticsFolder(state, folder);
    fd = OpenAppend(path, created, err);
  }
  // An open that failed with err 0 still returns non-zero, as EIO.
  if (fd < 0) return err != 0 ? err : EIO;
  // One write per report: the lines land together or the failure is known.
  std::string text;
  if (created && !out.headerIfNew.empty()) text += out.headerIfNew + "\r\n";
  for (const std::string& line : out.lines) text += line + "\r\n";
  err = WriteText(fd, text);
  // A close error is returned only when the write itself succeeded.
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace quorlen
