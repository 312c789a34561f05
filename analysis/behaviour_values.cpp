#include "analysis/behaviour_values.h"

#include "core/day_navigation.h"
#include "core/small_routines.h"
#include "core/store_paths.h"

namespace quorlen {

namespace {

std::string Field(std::string_view s, int col, int width) {
  return Copy(s, col, width);
}

// A field of fixed width: blanks behind a text that ends early, so the
// columns of a behaviour line stay where they belong.
std::string Fixed(std::string_view s, int col, int width) {
  // Copy gives at most width characters, so resize only ever adds blanks.
  std::string f = Copy(s, col, width);
  f.resize(static_cast<std::size_t>(width), ' ');
  return f;
}

// Right-aligned in width, the last width characters kept (as LongToStrPad,
// for 64-bit values).
std::string Pad(std::int64_t v, std::size_t width, char fill = ' ') {
  // Example: Pad(7, 3) is "  7", Pad(1234, 3) is "234" and Pad(5, 4, '0') is "0005".
  std::string s = std::to_string(v);
  if (s.size() < width) s.insert(0, width - s.size(), fill);
  return s.substr(s.size() - width);
}

}  // namespace

bool IsCounterLine(std::string_view line) {
  // Field (100, 10) ends in column 109, so a line longer than 108 characters holds the whole
  // value.
  return line.size() > 108;
}
std::int32_t CounterNumber(std::string_view line) {
  return StrToLong(Field(line, 9, 4));
}
std::int32_t CounterValue(std::string_view line) {
  return StrToLong(Field(line, 100, 10));
}

BhiBlock ReadBhiBlock(std::span<const std::string> lines, std::size_t first, std::size_t last,
                      bool limited) {
  BhiBlock b;
  for (std::size_t i = first; i <= last && i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (!IsCounterLine(l)) continue;
    const std::int32_t n = CounterNumber(l);
    for (std::size_t k = 0; k < kBhiCounters.size(); ++k) {
      if (kBhiCounters[k] != n) continue;
      b.values[k] = CounterValue(l);
      // A repeated counter number overwrites its value, yet it counts again here.
      ++b.recognised;
      break;
    }
  }
  std::int64_t good = 0;
  // The counters at indices 31 and 32 enter neither sum.
  for (std::size_t k = 0; k < kGoodCounters; ++k) good += b.values[k];
  for (std::size_t k = kAttemptCountersFrom; k < kBhiCounters.size(); ++k) b.total += b.values[k];
  // Example: a good sum of 950 over 1000 attempts gives 95. With no attempts, the good sum itself
  // stays as the BHI.
  if (b.total > 0) good = good * 100 / b.total;
  b.bhi = limited && good > 100 ? 100 : good;
  return b;
}

SsfRatio ReadSsfRatio(std::span<const std::string> lines, std::size_t from, bool needBoth) {
  bool has734 = false;
  bool has732 = false;
  std::int64_t s734 = 0;
  std::int64_t s732 = 0;
  for (std::size_t i = from; i < lines.size(); ++i) {
    const std::string kind = Field(lines[i], 10, 8);
    if (kind == "734 SSF ") {
      has734 = true;
      s734 += CounterValue(lines[i]);
    } else if (kind == "732 SSF ") {
      has732 = true;
      s732 += CounterValue(lines[i]);
    }
  }
  SsfRatio r;
  if (!has734 || (needBoth && !has732)) return r;
  // Example: S732 200 and S734 10 give 190 * 100 / 200 = 95. A 734 line with no 732 line (needBoth
  // false) gives 1 * 100 / 1 = 100.
  std::int64_t x = s732 - s734;
  if (x < 1) x = 1;
  if (s732 < 1) s732 = 1;
  r.found = true;
  r.x = x * 100 / s732;
  return r;
}

std::string BehaviourLine(std::string_view header, std::int64_t total, std::int64_t bhi,
                          std::string_view ssf, const TPeriodValue& vlr) {
  // The columns of the result are 1-20 from header column 23, 22-39 the exchange name, 40-47 the
  // total, 49-51 the BHI, 52 '%', and the SSF part from 53 on. BehaviourLineRed, WithSsf and
  // BehaviourRecord read these fixed positions.
  std::string line =
      Fixed(header, 23, 20) + " " + Fixed(header, 5, 18) + Pad(total, 8) + " " + Pad(bhi, 3) + "%";
  line += ssf;
  line += vlr.Value + " " + Copy(vlr.Time, 1, 2) + ":" + Copy(vlr.Time, 3, 2) + " " +
          Copy(vlr.Date, 1, 4) + "-" + Copy(vlr.Date, 5, 2) + "-" + Copy(vlr.Date, 7, 2);
  return line;
}

bool BehaviourLineRed(std::string_view line, int threshold) {
  const int bhi = StrToWord(Copy(line, 49, 3));
  if (bhi < threshold) return true;
  // Three blanks mean no ratio has arrived yet, so only the BHI decides.
  const std::string ssf = Copy(line, 53, 3);
  return ssf != "   " && StrToWord(ssf) < threshold;
}

std::string WithSsf(std::string_view line, std::int64_t x) {
  std::string head(line.substr(0, std::min<std::size_t>(52, line.size())));
  head.resize(52, ' ');
  return head + Pad(x, 3) + (line.size() > 55 ? std::string(line.substr(55)) : std::string());
}

std::string BehaviourRecord(std::string_view line) {
  // No field covers columns 53-56, so the SSF part never reaches the record. Columns 49-52 take
  // the BHI together with its '%'.
  static constexpr struct {
    int col, width;
  } kFields[] = {{1, 10}, {13, 8}, {22, 19}, {42, 6}, {49, 4}, {57, 8}, {65, 5}, {71, 10}};
  std::string record;
  for (const auto& f : kFields) {
    if (!record.empty()) record += " ; ";
    record += Copy(line, f.col, f.width);
  }
  return record;
}

std::string BehaviourDay(std::string_view line) {
  // The line starts with yyyy-mm-dd. The zero-day shift is asked for only its success; its output
  // is not used.
  const std::string day = Copy(line, 1, 4) + Copy(line, 6, 2) + Copy(line, 9, 2);
  std::string checked;
  if (!IsStoreDate(day) || !ShiftDay(day, 0, checked)) return {};
  return day;
}

std::string FormatPercent(std::int64_t value, std::int64_t total) {
  // q is the share in hundredths of a percent: 250 of 1000 gives 2500, printed "25.00". 5 of 1000
  // gives "00.50", and a zero total gives "00.00".
  const std::int64_t q = total != 0 ? value * 10000 / total : 0;
  const std::string four = Pad(q, 4, '0');
  return Pad(value, 8) + " ;" + four.substr(0, 2) + "." + four.substr(2, 2) + "% ;";
}

std::string OverviewHeader() {
  std::string h = " Date      ; Time     ;  Exchange Name      ;  Total ;   %  ;";
  h += "     C883 ;    %  ;";
  for (std::size_t k = 1; k < kBhiCounters.size(); ++k) {
    h += "   C" + Pad(kBhiCounters[k], 4) + " ;    %  ;";
  }
  return h;
}

std::string OverviewLine(std::string_view line, const BhiBlock& block) {
  const std::string record = BehaviourRecord(line);
  // The first five fields, each followed by " ; ".
  std::string out;
  std::size_t at = 0;
  // BehaviourRecord joins eight fields with seven separators, so each of these five searches finds
  // one.
  for (int f = 0; f < 5; ++f) {
    const std::size_t end = record.find(" ; ", at);
    out += record.substr(at, end - at) + " ; ";
    at = end + 3;
  }
  for (std::size_t k = 0; k < kBhiCounters.size(); ++k) {
    out += FormatPercent(block.values[k], block.total);
  }
  return out;
}

void ApplySsfRatio(SsfTarget& t, std::string_view header, std::string_view hm, std::int64_t x) {
  TPeriodValue& pending = t.pending;
  auto matches = [&](const std::string& item, std::string_view time) {
    if (!t.anyExchange && Trim(Copy(item, 22, 18), TrimRule::ControlsAndSpace) != t.exchangeName)
      return false;
    return Copy(item, 1, 10) == pending.Date && Copy(item, 13, 4) == time;
  };
  auto patchLast = [&](BehaviourList* list, std::string_view time) {
    if (list == nullptr) return false;
    for (std::size_t i = list->Count(); i-- > 0;) {
      if (matches(list->Line(i), time)) {
        list->Replace(i, WithSsf(list->Line(i), x));
        return true;
      }
    }
    return false;
  };
  bool patched = false;
  if (pending.Value == "???%") {
    patched = patchLast(t.box, hm);
    patchLast(t.zoom, pending.Time);
  }
  // Only a hit in the main list clears the entry. Otherwise the ratio waits under the header's
  // period key and date, replacing anything pending.
  if (patched) {
    pending = TPeriodValue{};
  } else {
    pending = TPeriodValue{Copy(header, 35, 4), Copy(header, 23, 10), Pad(x, 3)};
  }
}

std::string TakeSsfFor(TPeriodValue& pending, std::string_view header) {
  const std::string key = Copy(header, 35, 4);
  const std::string date = Copy(header, 23, 10);
  // The period key repeats every day: a ratio of another day is not this
  // line's.
  if (pending.Time == key && pending.Date == date) {
    // A waiting ratio such as " 95" becomes " 95%". A marker from an earlier line of this period
    // gives "   %". Both cases empty the entry.
    std::string ssf = pending.Value != "???%" ? pending.Value + "%" : std::string("   %");
    pending = TPeriodValue{};
    return ssf;
  }
  // The marker lets a later ApplySsfRatio patch this line.
  pending = TPeriodValue{key, date, "???%"};
  return "   %";
}

VlrReading ReadVlr(std::span<const std::string> lines, std::size_t first, std::size_t last) {
  VlrReading r;
  std::size_t total = 0;
  for (std::size_t i = first; i <= last && i < lines.size(); ++i) {
    if (Field(lines[i], 8, 16) == "TOTAL NUMBER SUB") {
      total = i;
      r.found = true;
    }
  }
  // The date and time sit on the line above the total, so a total on the first line gives nothing.
  if (!r.found || total == 0) return VlrReading{};
  const std::string& d = lines[total - 1];
  r.entry.Time = Field(d, 41, 2) + Field(d, 44, 2);
  r.entry.Date = Field(d, 29, 4) + Field(d, 34, 2) + Field(d, 37, 2);
  r.entry.Value = Field(lines[total], 32, 7);
  return r;
}

}  // namespace quorlen
