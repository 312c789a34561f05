/*
 * Adds percentage columns and summary lines to the text of a few statistics reports, chosen by
 * RRN, and condenses the layout of RRN 1567 reports. RunAddOns passes the lines to at most one
 * AddOn entry, because each branch tests a different Rrn. Each entry wraps the vector in a
 * ViewLines, finds its table heading within a small range of line indices, reads counters at the
 * columns where the heading's labels start, and rewrites or inserts lines down to a closing rule.
 * Several of them then write a formula legend below the table and call Note on a line above it.
 * Compress1567 runs separately, and its Done flag lets it act only once per flag reset.
 */
#include "viewer/report_addons.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/small_routines.h"
#include "viewer/view_text.h"

namespace quorlen {

using viewtext::Blanked;
using viewtext::Contains;
using viewtext::CopyFrom;
using viewtext::Counter;
using viewtext::CounterAt;
using viewtext::Pos;
using viewtext::ViewLines;
using viewtext::Zeroed;

namespace {

constexpr std::string_view kDashes18 = "------------------";
constexpr std::string_view kDashes14 = "--------------";
constexpr std::string_view kTableEnd = "=============:";
constexpr std::string_view kEquals17 = "=================";

// The note goes once onto the line it is meant for.
void Note(ViewLines& l, int i) {
  // kAddOnNote itself contains "Quorlen", so a second call finds it on the line and does not
  // append the note again.
  if (!Contains(l.Get(i), "Quorlen")) l.Append(i, kAddOnNote);
}

// A percentage of the 1661 table: two digits with a leading zero up to 99,
// the whole number from 100 on, in the field's width as long as it fits.
std::string Percent1661(std::int64_t part, std::int64_t whole, std::string_view tail) {
  // A whole below 1 gives zero rather than dividing. For example, part 37 and whole 50 give " %74"
  // plus the tail, and part 150 and whole 100 give " %150", padded to 4+3=7 characters as " %150
  // " without the tail.
  if (whole < 1) return " %00" + std::string(tail);
  const std::int64_t q = part * 100 / whole;
  if (q >= 0 && q < 100) return " %" + Zeroed(q, 2) + std::string(tail);
  std::string text = " %" + std::to_string(q);
  const std::size_t width = 4 + tail.size();
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The column (1-based) of each heading in the heading line, 0 when missing.
template <std::size_t N>
std::array<int, N> Columns(const std::string& heading, const std::array<const char*, N>& names) {
  std::array<int, N> columns{};
  // Each column is where the label text begins in the heading line, so a counter is read at the
  // same character position on every data row.
  for (std::size_t k = 0; k < N; ++k) columns[k] = Pos(names[k], heading);
  return columns;
}

std::int64_t ValueAt(const std::string& line, int column) {
  // A missing heading counts as zero, so optional counters drop out of sums instead of being read
  // at column 0.
  return column == 0 ? 0 : CounterAt(line, column);
}

void Bsc8361(ViewLines& l, int S, int LineCount) {
  // Both columns come from the heading line before S moves to the first data row three lines down.
  const int cs = Pos("MORTR-SEIZ :", l.Get(S));
  const int ca = Pos("MORTR-ANSW :", l.Get(S));
  S += 3;
  if (cs == 0 || ca == 0) return;
  const int end = l.FindFirst(kTableEnd, S, LineCount);
  if (end < 0) return;
  const int E = end + 2;
  int i = S;
  // The do-while handles at least one MOC/MTC pair even when the table ends early. After each row,
  // a table-end rule is stepped over, so pairs continue across separators up to E.
  do {
    for (const char* tag : {"MOC", "MTC"}) {
      const std::string line = l.Get(i);
      const std::int64_t seiz = CounterAt(line, cs);
      const std::int64_t answ = CounterAt(line, ca);
      // A row with no seizures keeps its text. CopyFrom keeps the line from character 8, so the
      // tag, percentage and sign take the place of its first seven characters.
      if (seiz > 0) l.Set(i, tag + Blanked(answ * 100 / seiz, 3) + "%" + CopyFrom(line, 8));
      ++i;
      if (Contains(l.Get(i), kTableEnd)) ++i;
    }
  } while (i < E);
  l.Set(E + 2, "ANSW*100/SEIZ");
  Note(l, S - 5);
}

void Bschg8361(ViewLines& l, int S, int LineCount) {
  enum { k3772, k3770, k3777, k3773, k3771, k3765, k3776 };
  const auto c = Columns<7>(l.Get(S), {"      3772:", "      3770:", "      3777:", "      3773:",
                                       "      3771:", "      3765:", "      3776:"});
  S += 2;
  int E = -1;
  // The end is searched for once and cached as the line three past the table-end rule, and both
  // passes share it.
  const auto findEnd = [&] {
    if (E < 0) {
      const int end = l.FindFirst(kTableEnd, S, LineCount);
      if (end >= 0) E = end + 3;
    }
    return E >= 0;
  };
  const auto nextRow = [&](int& i) {
    // Rows come in MOC/MTC pairs, two lines apart; an equals rule between groups is stepped over.
    i += 2;
    if (Contains(l.Get(i), kEquals17)) ++i;
  };
  if (c[k3772] && c[k3770] && c[k3777] && c[k3773] && findEnd()) {
    for (int i = S; i < E; nextRow(i)) {
      // The row just before E is never rewritten, but the for-step still advances past it.
      if (i == E - 1) continue;
      const std::string line = l.Get(i);
      const std::int64_t v3772 = CounterAt(line, c[k3772]);
      const std::int64_t v3777 = CounterAt(line, c[k3777]);
      if (v3772 > 0) {
        l.Set(i, "MOC" + Blanked(CounterAt(line, c[k3770]) * 100 / v3772, 3) + "%" +
                     CopyFrom(line, 8));
      }
      if (v3777 > 0) {
        // The MTC rate is written on the second line of the pair, but its counters are read from
        // the first line.
        l.Set(i + 1, "MTC" + Blanked(CounterAt(line, c[k3773]) * 100 / v3777, 3) + "%" +
                         CopyFrom(l.Get(i + 1), 8));
      }
    }
    l.Set(E, "MOC=C_3770*100/C_3772");
    l.Set(E + 1, "MTC=C_3773*100/C_3777");
  }
  if (c[k3765] && c[k3771] && c[k3776] && findEnd()) {
    for (int i = S; i < E; nextRow(i)) {
      if (i == E - 1) continue;
      const std::string line = l.Get(i);
      const std::int64_t v3765 = CounterAt(line, c[k3765]);
      if (v3765 > 0) {
        const std::int64_t q =
            (CounterAt(line, c[k3771]) + CounterAt(line, c[k3776])) * 100 / v3765;
        // Keeps only the first 25 characters of the second line, including any MTC prefix from the
        // first pass, and puts the occupancy after them.
        l.Set(i + 1, Copy(l.Get(i + 1), 1, 25) + " Occupancy:       " + Blanked(q, 3) + "%");
      }
    }
    // Appended rather than set, so when both passes ran these follow the MOC/MTC legend on the
    // same lines.
    l.Append(E, "   : Occupancy :((C_3771+C_3776)*100)/C_3765");
    l.Append(E + 1, "   : Occupancy higher than 85% causes BSC congestion!");
    Note(l, S - 5);
  }
}

void Trunkgroup7403(ViewLines& l, int S, int LineCount) {
  enum { kAnsw, kSeiz, kOffd, kBusy, kNoAnsw };
  const auto c = Columns<5>(
      l.Get(S), {"      ANSW:", "      SEIZ:", "      OFFD:", "      BUSY:", "   NO-ANSW:"});
  S += 2;
  if (c[kAnsw] == 0 || c[kSeiz] == 0) return;
  const int dashes = l.FindFirst(kDashes14, S, LineCount);
  if (dashes < 0) return;
  const int E = dashes + 1;
  for (int i = S; i <= E; ++i) {
    const std::string line = l.Get(i);
    if (Contains(line, kDashes14)) continue;
    const std::int64_t seiz = ValueAt(line, c[kSeiz]);
    if (seiz < 1) continue;
    const std::int64_t done =
        ValueAt(line, c[kAnsw]) + ValueAt(line, c[kNoAnsw]) + ValueAt(line, c[kBusy]);
    const std::int64_t offd = ValueAt(line, c[kOffd]);
    std::string text = "  " + Blanked(done * 100 / seiz, 4) + "%" + Copy(line, 8, 13);
    if (c[kOffd] != 0 && offd >= 1) {
      text += Blanked(seiz * 100 / offd, 3) + "%" + CopyFrom(line, 25);
    } else {
      text += CopyFrom(line, 21);
    }
    l.Set(i, text);
  }
  l.Set(E + 2, c[kOffd] != 0 ? "(ANSW+BUSY+NO-ANSW)*100/SEIZ : SEIZ*100/OFFD" : "ANSW*100/SEIZ");
  Note(l, S - 5);
}

void ResultsFor7403(ViewLines& l, int S, int LineCount) {
  enum { k59, k30, k170, k137, k116, k140, k1131, k358, k158, k142, k355, k46, k32 };
  const auto c = Columns<13>(
      l.Get(S), {"        59:", "        30:", "       170:", "       137:", "       116:",
                 "       140:", "      1131:", "       358:", "       158:", "       142:",
                 "       355:", "        46:", "        32:"});
  S += 2;
  const auto found = [&](int k) { return c[k] != 0; };
  int E = -1;
  const auto findEnd = [&] {
    if (E < 0) E = l.FindFirst(kTableEnd, S, LineCount);
    return E >= 0;
  };
  const auto nextRow = [&](int& i) {
    i += 2;
    if (Contains(l.Get(i), kTableEnd)) ++i;
  };
  if (((found(k30) && found(k59)) || (found(k137) && found(k170))) && findEnd()) {
    // Every row gets a line inserted below it, so the table grows. The limit doubles the original
    // span: S=20 and an end rule at 25 give 32.
    const int end = S + 2 * (E - S + 1);
    for (int i = S; i < end; nextRow(i)) {
      const std::string line = l.Get(i);
      const auto L = [&](int k) { return ValueAt(line, c[k]); };
      std::int64_t base = 0, succeeded = 0, answered = 0, attempts = 0;
      if (found(k59)) {
        base = L(k59);
        // In the C_59 form, succeeded and answered are the same counter.
        succeeded = answered = L(k30);
      } else {
        base = L(k170);
        succeeded = L(k116) + L(k140) + L(k1131);
        answered = L(k116);
        attempts = L(k137);
      }
      std::string X, Y;
      if (base < 1) {
        X = "                        :  0% ";
        Y = "     :   0%";
      } else {
        X = "                        :" + Blanked(succeeded * 100 / base, 3) + "% ";
        Y = "     :" + Blanked(answered * 100 / base, 3) + "% ";
      }
      if (!found(k59)) {
        // Only the C_170 form gets the seizures-per-attempt column; no attempts gives 0%.
        X += attempts >= 1 ? "     :" + Blanked(base * 100 / attempts, 4) + "%" : "     :   0%";
      }
      // The answered column is left out when C_355 is present, matching the shorter heading
      // inserted below.
      if (!found(k355)) X += Y;
      // Percentages go on a new line under the row, which nextRow's step of two then passes over.
      l.Insert(i + 1, X);
    }
    l.Set(end + 2, found(k59) ? "       Succ. Calls = C_30*100/C_59"
                              : "       Succ. Calls = (C_116+C_1131+C_140)*100/C_170\xA6"
                                " Seizures/Call Attempts = C_170*100/C_137\xA6"
                                " Call Att/Answered Calls = C_116*100/C_170");
  }
  if (((found(k358) && found(k158) && found(k142)) || (found(k355) && found(k46) && found(k32))) &&
      findEnd()) {
    const int end = S + 2 * (E - S + 1);
    for (int i = S; i < end; nextRow(i)) {
      const std::string line = l.Get(i);
      const auto L = [&](int k) { return ValueAt(line, c[k]); };
      std::int64_t total = 0, t = 0, conv = 0;
      if (found(k358)) {
        total = L(k358);
        t = L(k158);
        conv = L(k142);
      }
      if (found(k355)) {  // the later heading wins
        total = L(k355);
        t = L(k46);
        conv = L(k32);
      }
      // When the first pass ran, i+1 is the line it inserted, so the occupancies continue that
      // line.
      l.Append(i + 1, total < 1 ? "     :  0%      :  0%"
                                : "     :" + Blanked(t * 100 / total, 3) +
                                      "%      :" + Blanked(conv * 100 / total, 3) + "%");
    }
    l.Set(end + 3, found(k358) ? "       Total Occ.  = (C_158*100)/C_358\xA6"
                                 "        Conversation Occ.      = (C_142*100)/C_358"
                               : "       Total Occ.  = (C_46*100)/C_355\xA6"
                                 "        Conversation Occ.      = (C_32*100)/C_355");
    // Inserted after both loops so their indices stay valid. It pushes the table down by one line,
    // and the note above S stays in place.
    l.Insert(
        S,
        found(k355)
            ? "                        :Succ.Calls:Total Occ :Conv. Occ :"
            : "                        :Succ.Calls:Call Att. :Call Answ.:Total Occ :Conv. Occ :");
    l.Add(
        "Warning : the occupancy counters from both Incoming and outgoing must be added together");
    Note(l, S - 5);
  }
}

// F of the 1567 table: characters 37-46 of a line, grouped by three with
// points, always eleven characters.
std::string Grouped1567(const std::string& line) {
  // Pads to ten characters so indices 3 and 6 exist. "  12345678" becomes " 12.345678" and then "
  // 12.345.678"; "      4321" skips the first step and becomes "      4.321".
  std::string s = Copy(line, 37, 10);
  s.resize(10, ' ');
  if (s[3] != ' ') s = Copy(s, 2, 3) + "." + Copy(s, 5, 6);
  if (s[6] != ' ') return Copy(s, 1, 7) + "." + Copy(s, 8, 3);
  return " " + s;
}

}  // namespace

std::string ThroughputLine(std::int64_t A, std::int64_t P) {
  // Divides before multiplying, so the last two digits of A are dropped: A=12345 and P=7 give
  // 123*7=861.
  return "-->    Call Throughput  =" + Blanked(A / 100 * P, 10);
}

void AddOn1661(std::vector<std::string>& lines, int LineCount) {
  ViewLines l(lines);
  const int heading = l.FindLast("OBJECT               OCC", 13, 21);
  if (heading < 0) return;
  const int S = heading + 1;
  // With no closing rule, E is 0 and no line is rewritten.
  const int E = std::max(l.FindLast(kDashes18, S, LineCount), 0);
  for (int i = S; i < E; ++i) {
    const std::string old = l.Get(i);
    // Lines of 30 characters or fewer, rules and repeated headings are left as they are.
    if (old.size() <= 30 || Contains(old, kDashes18) || Contains(old, "TRAFFIC VALUE") ||
        Contains(old, "OBJECT               OCC")) {
      continue;
    }
    // The first percentage divides characters 25-31 by 33-37. Its three-blank tail keeps the
    // second half, taken only from lines longer than 50 characters, in line.
    std::string text =
        Copy(old, 1, 37) + Percent1661(Counter(Copy(old, 25, 7)), Counter(Copy(old, 33, 5)), "   ");
    if (old.size() > 50) {
      text +=
          Copy(old, 45, 30) + Percent1661(Counter(Copy(old, 62, 7)), Counter(Copy(old, 70, 5)), "");
    }
    l.Set(i, std::move(text));
  }
}

void AddOn8361(std::vector<std::string>& lines, int LineCount) {
  ViewLines l(lines);
  // Both headings are looked for; the plain BSC form is looked for last and
  // wins when both are there.
  const int hg = l.FindLast("BSCHG-REPORT", 7, 13);
  const int bsc = l.FindLast("BSC-REPORT", 7, 13);
  if (bsc >= 0) {
    Bsc8361(l, bsc + 11, LineCount);
  } else if (hg >= 0) {
    Bschg8361(l, hg + 13, LineCount);
  }
}

void AddOn7403(std::vector<std::string>& lines, int LineCount) {
  ViewLines l(lines);
  const int trunk = l.FindLast("TRUNKGROUP REPORT RESULT", 7, 13);
  if (trunk >= 0) {
    Trunkgroup7403(l, trunk + 9, LineCount);
    return;
  }
  const int results = l.FindLast("RESULTS FOR  ", 9, 13);
  if (results >= 0) ResultsFor7403(l, results + 13, LineCount);
}

void AddOn35(std::vector<std::string>& lines, int LineCount, bool BehaviorValLimited) {
  // There are 31 throughput codes, 9 attempt codes and 2 codes that only count toward the minimum
  // of 40 matches.
  static constexpr int kThroughput[] = {690,  691,  704,  705,  883,  1011, 1015, 1028,
                                        1120, 1170, 1176, 1182, 2220, 2221, 2222, 2329,
                                        3650, 3651, 3652, 3653, 3656, 3657, 3660, 3662,
                                        3663, 3664, 3665, 3666, 3667, 3668, 3669};
  static constexpr int kAttempts[] = {56, 205, 645, 3670, 3671, 3672, 3673, 3674, 3675};
  static constexpr int kCountedOnly[] = {3626, 3627};
  struct Slot {
    int code;
    std::int64_t value;
    bool throughput;
    bool attempt;
  };
  std::vector<Slot> slots;
  for (int code : kThroughput) slots.push_back({code, 0, true, false});
  for (int code : kAttempts) slots.push_back({code, 0, false, true});
  for (int code : kCountedOnly) slots.push_back({code, 0, false, false});

  ViewLines l(lines);
  int counted = 0;
  for (int i = 17; i <= LineCount - 3 && i < l.Count(); ++i) {
    const std::string& line = l.Get(i);
    // The value field ends at character 109, so shorter lines cannot hold it.
    if (line.size() < 109) continue;
    const std::int64_t code = Counter(Copy(line, 9, 4));
    for (Slot& s : slots) {
      if (s.code != code) continue;
      // A code seen twice keeps the later value but counts twice toward the minimum.
      s.value = Counter(Copy(line, 100, 10));
      ++counted;
      break;
    }
  }
  if (counted <= 39) return;
  std::int64_t T = 0, C = 0;
  for (const Slot& s : slots) {
    if (s.throughput) T += s.value;
    if (s.attempt) C += s.value;
  }
  // With no attempts the indicator is T itself. T=450 and C=500 give 90.
  std::int64_t BI = C > 0 ? T * 100 / C : T;
  if (BehaviorValLimited && BI > 100) BI = 100;
  l.Set(14, "       Call Attempts =" + Blanked(C, 12) + "               Behaviour Indicator =" +
                Blanked(BI, 3) + "%" + "               Throughput =" + Blanked(T, 12));
}

bool Compress1567(std::vector<std::string>& lines, std::uint16_t Rrn, bool& Done) {
  ViewLines l(lines);
  if (Rrn != 1567 || Copy(l.Get(2), 25, 5) != "01567" || l.Count() < 28 || Done) return false;
  // Set before any change, so a second call returns false even if this one stops early.
  Done = true;
  // The search marks go: the marker line entirely, the line marks back to blanks.
  for (int i = l.Count() - 1; i >= 0; --i) {
    const std::string& line = l.Get(i);
    if (line.starts_with("->>>")) {
      l.Delete(i);
    } else if (line.starts_with("->")) {
      l.Set(i, Copy("  " + CopyFrom(line, 3), 1, 202));
    }
  }
  // Each Delete moves later lines up, so every index below refers to the view as left by the steps
  // before it; reordering them merges the wrong lines.
  l.Delete(4);
  l.Set(4, Copy(l.Get(4), 1, 26) + std::string(16, ' ') + Copy(l.Get(4), 66, 15) +
               Copy(l.Get(5), 60, 21));
  l.Delete(5);
  l.Delete(7);
  l.Set(7, Copy(l.Get(7), 1, 25) + " OUTPUT" + Copy(l.Get(8), 23, 14) + " RECORD" +
               Copy(l.Get(9), 23, 14));
  for (int k = 0; k < 3; ++k) l.Delete(8);
  l.Delete(9);
  l.Delete(10);
  {
    const std::string a = l.Get(11), b = l.Get(12);
    l.Set(11, Copy(a, 1, 26) + Copy(a, 40, 10) + Copy(b, 40, 10) + Copy(a, 53, 11) +
                  Copy(a, 68, 10) + Copy(b, 68, 10));
  }
  l.Delete(12);
  l.Delete(12);
  int i = 13;
  // Runs while the line two below has "LOW" at characters 12-14, or the current line is a NO
  // RESULT line, which is removed together with the line after it.
  while (Copy(l.Get(i + 2), 12, 3) == "LOW" || Contains(l.Get(i), "NO RESULT,")) {
    if (Contains(l.Get(i), "NO RESULT,")) {
      l.Delete(i);
      l.Delete(i);
      continue;
    }
    const std::string a = l.Get(i), b = l.Get(i + 1);
    std::string R = Copy(a, 1, 23) + Grouped1567(a) + Grouped1567(b) + "  " + Copy(a, 53, 10) +
                    Copy(a, 67, 10) + Copy(b, 67, 10);
    const std::int64_t X = Counter(Copy(R, 57, 10));
    const std::int64_t Y = Counter(Copy(R, 67, 10));
    if (X >= 1 && Y >= 1) {
      const std::int64_t Q = X * 100 / Y;
      // The ratio is flagged outside 30-200%: X=25 and Y=100 give " 25% ***", while X=150 and
      // Y=100 give "150%".
      R += "  " + Blanked(Q, 4) + (Q < 30 || Q > 200 ? "% ***" : "%");
    }
    l.Set(i, std::move(R));
    // Each result group is six lines, folded into the one rewritten line.
    for (int k = 0; k < 5; ++k) l.Delete(i + 1);
    ++i;
  }
  l.Insert(12, "                          Send      Receive              Send      Receive");
  l.Set(13, "       :--------------:------------:----------:----------:---------:---------:");
  return true;
}

void RunAddOns(std::vector<std::string>& lines, std::uint16_t Rrn, int LineCount,
               bool BehaviorValLimited) {
  // LineCount is the record's count, not the size of lines, and each RRN has its own minimum.
  if (Rrn == 1661 && LineCount >= 20) AddOn1661(lines, LineCount);
  if (Rrn == 8361 && LineCount >= 18) AddOn8361(lines, LineCount);
  if (Rrn == 7403 && LineCount >= 18) AddOn7403(lines, LineCount);
  if (Rrn == 35 && LineCount >= 57) AddOn35(lines, LineCount, BehaviorValLimited);
}

}  // namespace quorlen
