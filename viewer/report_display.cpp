#include "viewer/report_display.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/line_code.h"
#include "core/reference_tables.h"
#include "core/report_body.h"
#include "core/rrn_table.h"
#include "core/settings.h"
#include "core/shared_state.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "viewer/report_addons.h"
#include "viewer/view_text.h"

namespace quorlen {

using viewtext::Blanked;
using viewtext::CopyFrom;
using viewtext::Counter;
using viewtext::Zeroed;

namespace {

constexpr std::size_t kMaxShortLine = 255;
// The line of an RRN 8362 report that carries the call attempts (0-based).
constexpr std::size_t kAttemptsLine = 17;

std::string ErrorLine(const ReportBody& body, const TDayIndexRecord& record,
                      const std::string& path, const std::string& fileName) {
  const BodyForm form = BodyFormOf(record.Flags);
  switch (body.error) {
    case BodyError::kNone:
      return {};
    case BodyError::kNoReportAt:
      return " Error, no report found at record- " + Blanked(record.DataPos, 10) + " of File " +
             fileName;
    case BodyError::kTruncated:
      if (form != BodyForm::kDeflated) {
        // The block the reader looked for: the first one past the file's end.
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        const std::int64_t blocks = ec ? body.where : static_cast<std::int64_t>(size / kBlockSize);
        return std::string(form == BodyForm::kPlain ? " Error, no report found at record+ "
                                                    : " Error, no report found at record ") +
               Blanked(blocks, 10) + " of File " + fileName;
      }
      [[fallthrough]];
    default:
      return " Error, " + body.message;
  }
}

// The search marks: "->" over the first two characters of every line that
// holds a search text. Returns where the "->>>" line goes (0: nowhere) and
// which texts were found.
struct SearchHits {
  bool found1 = false;
  bool found2 = false;
  std::size_t marker = 0;
};

// The view's start of a line: an underline-on sequence is not for the view.
constexpr std::string_view kUnderlineOn = "\x1B[4w";

// Appends a line as the view compares it with a search text: its first 255
// characters, a lower-case letter (a to z) as its capital (sixteen bytes at
// a time), an underline-on sequence as blanks.
void AppendAsCompared(std::string& out, std::string_view line) {
  const bool underline = line.starts_with(kUnderlineOn);
  line = line.substr(0, kMaxShortLine);
  const std::size_t at = out.size();
  out.resize(at + line.size());
  auto* to = reinterpret_cast<unsigned char*>(out.data() + at);
  const auto* in = reinterpret_cast<const unsigned char*>(line.data());
  std::size_t i = 0;
  using Bytes16 = unsigned char __attribute__((vector_size(16)));
  for (; i + 16 <= line.size(); i += 16) {
    Bytes16 c;
    std::memcpy(&c, in + i, 16);
    const Bytes16 lower = (Bytes16)((c - 'a') < 26);
    c -= lower & 32;
    std::memcpy(to + i, &c, 16);
  }
  for (; i < line.size(); ++i) {
    const unsigned char c = in[i];
    to[i] = static_cast<unsigned char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0));
  }
  if (underline) out.replace(at, kUnderlineOn.size(), "    ");
}

// Which search texts a line holds, compared as the view does. upper is
// scratch space.
void FindInLine(std::string_view line, const SearchCriteria& search, std::string& upper,
                bool& found1, bool& found2) {
  upper.clear();
  AppendAsCompared(upper, line);
  found1 = !search.String1.empty() && upper.find(search.String1) != std::string::npos;
  found2 = !search.String2.empty() && upper.find(search.String2) != std::string::npos;
}

SearchHits MarkLines(std::vector<std::string>& lines, const SearchCriteria& search, bool deflated) {
  SearchHits hits;
  std::string upper;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    bool in1 = false, in2 = false;
    FindInLine(line, search, upper, in1, in2);
    hits.found1 |= in1;
    hits.found2 |= in2;
    if (!in1 && !in2) continue;
    if (deflated) {
      line = "->" + CopyFrom(line, 3);
      // The marker goes right below the first marked line, never for line 0.
      if (hits.marker == 0 && i != 0) hits.marker = i + 1;
    } else if (line.size() > 1) {
      line.replace(0, 2, "->");
      // Counted in stored pieces (the STX piece first), the marker lands two
      // lines below the first marked line.
      if (hits.marker == 0) hits.marker = i + 3;
    }
  }
  return hits;
}

bool Satisfies(const SearchCriteria& search, const SearchHits& hits) {
  if (search.AndOr == 0) return hits.found1 && (hits.found2 || search.String2.empty());
  return hits.found1 || hits.found2;
}

}  // namespace

std::string HeaderSuffix(const Settings& settings, SharedState& shared,
                         const ReferenceTables& tables, const TDayIndexRecord& record,
                         std::int32_t ViewRecordNo) {
  if (settings.preferences.Nortel) return " " + Blanked(ViewRecordNo, 5);
  return " Report Group:" + Zeroed(RrnToType(shared, tables, record.Rrn), 2) +
         " RRN:" + Zeroed(record.Rrn, 5) + " " + Blanked(ViewRecordNo, 5);
}

std::string RecordDateTimeText(const TDayIndexRecord& record) {
  std::string out;
  RecordDateTimeText(record, out);
  return out;
}

void RecordDateTimeText(const TDayIndexRecord& record, std::string& out) {
  // Built in place: a search says it for every report it passes.
  const auto part = [](const std::string& s, std::size_t from, std::size_t n) {
    return std::string_view(s).substr(std::min(from, s.size()), n);
  };
  const std::string& d = record.Date;
  const std::string& t = record.Time;
  out.clear();
  out += part(d, 0, 4);
  out += '-';
  out += part(d, 4, 2);
  out += '-';
  out += part(d, 6, 2);
  out += ' ';
  out += part(t, 0, 2);
  out += ':';
  out += part(t, 2, 2);
  out += ':';
  out += part(t, 4, 2);
}

std::optional<ViewColours> ViewColoursFor(const PreferencesSettings& p, int Stars) {
  if (Stars < 0 || Stars > 3) return std::nullopt;
  if (!p.Color) return ViewColours{0, 15};
  switch (Stars) {
    case 0:
      return ViewColours{p.FontFgColor, p.FontBgColor};
    case 1:
      return ViewColours{p.FontFgColorLowUrg, p.FontBgColorLowUrg};
    case 2:
      return ViewColours{p.FontFgColorNonUrg, p.FontBgColorNonUrg};
    default:
      return ViewColours{p.FontFgColorUrg, p.FontBgColorUrg};
  }
}

namespace {

// Letters by how often text holds them, the commonest first.
constexpr std::string_view kCommonFirst = "ETAOINSRHLDCUMFPGWYBVKXJQZ";

// A character of a search text that a stored piece of a block form holds
// only as one byte of its own (a blank or a rule character may be part of a
// run code).
bool StandsAlone(char c) {
  return c > ' ' && c < 0x7f && !IsRuleChar(c);
}

// The stored bytes a line needs side by side to hold a search text: the
// text's rarest pair of characters that stand alone, each as the stored
// forms of the characters the view shows as it (a lower-case letter shows as
// its capital). None when the text has no such pair.
class StoredPair {
 public:
  StoredPair(std::string_view text, bool substituted) {
    int best = -1;
    std::string first, second;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      if (!StandsAlone(text[i]) || !StandsAlone(text[i + 1])) continue;
      const int rarity = Rarity(text[i]) + Rarity(text[i + 1]);
      if (rarity <= best) continue;
      best = rarity;
      first = Forms(text[i], substituted);
      second = Forms(text[i + 1], substituted);
    }
    found_ = best >= 0;
    if (!found_) return;
    // Each of at most two forms; one form stands for both when there is one.
    for (int k = 0; k < 16; ++k) {
      first0_[k] = static_cast<unsigned char>(first.front());
      first1_[k] = static_cast<unsigned char>(first.back());
      second0_[k] = static_cast<unsigned char>(second.front());
      second1_[k] = static_cast<unsigned char>(second.back());
    }
    for (const char c : first) isFirst_[static_cast<unsigned char>(c)] = true;
    for (const char c : second) isSecond_[static_cast<unsigned char>(c)] = true;
  }
  bool found() const { return found_; }
  // False when piece cannot hold the pair: no byte of a first form is
  // followed by a byte of a second form. Sixteen places at a time, the rest
  // one by one.
  bool MayBeIn(std::string_view piece) const {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    if (n < 17) {
      for (std::size_t i = 0; i + 1 < n; ++i) {
        if (isFirst_[p[i]] && isSecond_[p[i + 1]]) return true;
      }
      return false;
    }
    // The last sixteen places are looked at again where they overlap.
    for (std::size_t i = 0;; i += 16) {
      if (i + 17 > n) i = n - 17;
      if (HitAt(p + i)) return true;
      if (i + 17 == n) return false;
    }
  }

 private:
  using Bytes16 = unsigned char __attribute__((vector_size(16)));

  // Whether one of the sixteen places from p holds the pair (p[16] is read).
  bool HitAt(const unsigned char* p) const {
    Bytes16 a, b;
    std::memcpy(&a, p, 16);
    std::memcpy(&b, p + 1, 16);
    const auto hit = ((a == first0_) | (a == first1_)) & ((b == second0_) | (b == second1_));
    std::uint64_t w[2];
    static_assert(sizeof hit == sizeof w);
    std::memcpy(w, &hit, sizeof w);
    return (w[0] | w[1]) != 0;
  }

  static int Rarity(char c) {
    const std::size_t rank = kCommonFirst.find(c);
    return rank == std::string_view::npos ? 13 : static_cast<int>(rank);
  }
  static std::string Forms(char c, bool substituted) {
    std::string forms(1, c);
    if (c >= 'A' && c <= 'Z') forms += static_cast<char>(c + 32);
    if (substituted) {
      for (char& f : forms) f = SubstituteChar(f);
    }
    return forms;
  }

  Bytes16 first0_{}, first1_{}, second0_{}, second1_{};
  std::array<bool, 256> isFirst_{}, isSecond_{};
  bool found_ = false;
};

}  // namespace

// The stored pairs of a search's texts, for one state of the substitution
// flag.
struct BodySearchScratch::Pairs {
  std::string string1, string2;
  bool substituted = false;
  std::optional<StoredPair> pair[2];
  bool everyLine = false;
};

BodySearchScratch::BodySearchScratch() = default;
BodySearchScratch::~BodySearchScratch() = default;

bool BodyLacksSearch(std::string_view WorkDir, std::span<const std::string> ExchangeNames,
                     const TDayIndexRecord& record, const SearchCriteria& search,
                     DataFileReader& reader, BodySearchScratch& scratch) {
  const std::string& path = scratch.paths.DataFile(WorkDir, record, ExchangeNames);
  if (path.empty()) return false;
  if (path != reader.path() || !reader.IsOpen()) reader.Open(path);
  // A stored line that holds the rarest pair of no search text cannot hold
  // a text: it is not decoded (a text with no such pair keeps every line);
  // nor are the lines of an inflated text that holds none.
  const auto searchable = [](const std::string& s) {
    return !s.empty() && s.find('\n') == std::string::npos;
  };
  // A deflated body holds its lines as the view shows them; the stored
  // pieces of the block forms may hold substituted characters, as their
  // header line tells.
  const bool substituted = (reader.JudgedFlags(record) & kSubstitutionFlag) != 0 &&
                           BodyFormOf(record.Flags) != BodyForm::kDeflated;
  // The pairs are made again only when the texts or the flag differ from
  // the report before.
  std::unique_ptr<BodySearchScratch::Pairs>& pairs = scratch.pairs;
  if (!pairs || pairs->string1 != search.String1 || pairs->string2 != search.String2 ||
      pairs->substituted != substituted) {
    pairs = std::make_unique<BodySearchScratch::Pairs>();
    pairs->string1 = search.String1;
    pairs->string2 = search.String2;
    pairs->substituted = substituted;
    for (int i = 0; i < 2; ++i) {
      const std::string& s = i == 0 ? search.String1 : search.String2;
      if (!searchable(s)) continue;
      pairs->pair[i].emplace(s, substituted);
      pairs->everyLine |= !pairs->pair[i]->found();
    }
  }
  const std::function<bool(std::string_view)> skip = [p = pairs.get()](std::string_view piece) {
    if (p->everyLine) return false;
    for (const std::optional<StoredPair>& pair : p->pair) {
      if (pair && pair->MayBeIn(piece)) return false;
    }
    return true;
  };
  // The lines as the view compares them, one after another; a search text
  // (which holds no line end) found in them is found in one line.
  std::string& text = scratch.text;
  text.clear();
  const bool whole = reader.ReadsWhole(
      record,
      [&text](std::string_view line) {
        AppendAsCompared(text, line);
        text += '\n';
      },
      skip);
  if (!whole) return false;
  const auto holds = [&](const std::string& s) {
    return searchable(s) && ::memmem(text.data(), text.size(), s.data(), s.size()) != nullptr;
  };
  return !Satisfies(search, SearchHits{holds(search.String1), holds(search.String2), 0});
}

ReportDisplay BuildReportDisplay(const Settings& settings, SharedState& shared,
                                 const ReferenceTables& tables, const TDayIndexRecord& record,
                                 std::int32_t ViewRecordNo, const SearchCriteria* search,
                                 bool& Compress1567Done, DataFileReader* reader) {
  ReportDisplay out;
  out.dataFileName = DayDataFileName(record.Date, record.Group);
  const std::string path = DayDataFilePath(shared.WorkDir, record, tables.ExchangeNames);
  ReportBody body;
  if (!path.empty() && reader != nullptr && !record.Damaged()) {
    if (path != reader->path() || !reader->IsOpen()) reader->Open(path);
    body = reader->Read(record);
  } else if (!path.empty() || record.Damaged()) {
    body = ReadReportBody(path, record);  // a damaged record says so without a file
  }
  if (!record.Damaged() && (path.empty() || body.error == BodyError::kNoDataFile)) {
    out.dataFileMissing = true;
    out.stillSearching = search != nullptr;
    return out;
  }
  out.errorLine = ErrorLine(body, record, path, out.dataFileName);
  if (DamagedRecord(body.error)) {
    // No report of its own: nothing of it is shown, and a search passes
    // over it.
    shared.noReports.Note(shared.errorLog, "viewer", path, record, body.message);
    body.lines.clear();
    if (search != nullptr) {
      out.errorLine.clear();  // passed over as the stepper passes over it
      out.stillSearching = true;
      out.searchProgress = RecordDateTimeText(record);
      return out;
    }
  }
  std::vector<std::string>& lines = body.lines;
  const bool deflated = BodyFormOf(record.Flags) == BodyForm::kDeflated;

  // RRN 8362: the call attempts and the factor of the throughput line.
  std::int64_t attempts = 0, factor = 0;
  if (record.Rrn == 8362 && lines.size() > (deflated ? 21 : kAttemptsLine) &&
      Copy(lines[kAttemptsLine], 8, 13) == "CALL ATTEMPTS") {
    attempts = Counter(Copy(lines[kAttemptsLine], 23, 10));
    factor = Counter(Copy(lines[kAttemptsLine], 71, 2));
  }
  for (std::string& line : lines) {
    if (line.starts_with(kUnderlineOn)) line.replace(0, kUnderlineOn.size(), "    ");
  }

  SearchHits hits;
  if (search != nullptr) {
    hits = MarkLines(lines, *search, deflated);
    out.stillSearching = !Satisfies(*search, hits);
  }
  if (out.stillSearching) {
    out.searchProgress = RecordDateTimeText(record);
    return out;
  }

  // A one-line compressed report keeps its line as it is.
  if (!lines.empty() && (!deflated || lines.size() >= 2)) {
    lines[0] += HeaderSuffix(settings, shared, tables, record, ViewRecordNo);
    if (!deflated && lines[0].size() > kMaxShortLine) lines[0].resize(kMaxShortLine);
  }
  if (factor >= 1) {
    const std::size_t at = kAttemptsLine + 1;
    if (at < lines.size()) {
      lines[at] = ThroughputLine(attempts, factor);
    } else {
      lines.push_back(ThroughputLine(attempts, factor));
    }
  }
  if (lines.empty() && !out.errorLine.empty()) lines.push_back(out.errorLine);
  // A match in the last lines still gets its marker: at the end of the view.
  if (hits.marker > 0) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(std::min(hits.marker, lines.size())),
                 kSearchMarker);
  }
  RunAddOns(lines, record.Rrn, record.LineCount, settings.terminal.BehaviorValLimited);
  if (record.Rrn == 1567) {
    Compress1567Done = false;
    Compress1567(lines, record.Rrn, Compress1567Done);
  }
  out.lines = std::move(lines);
  out.shown = true;
  out.cutShort = (record.Flags & IndexFlags::kUnfinished) != 0;
  return out;
}

std::string ReportMessageLine(const ReportDisplay& d) {
  if (!d.shown || !d.cutShort) return d.errorLine;
  return d.errorLine.empty() ? std::string(kCutShortNote) : d.errorLine + " - " + kCutShortNote;
}

}  // namespace quorlen
