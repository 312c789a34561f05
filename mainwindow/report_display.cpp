#include "mainwindow/report_display.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/program_context.h"
#include "core/report_body.h"
#include "core/rrn_table.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "mainwindow/report_addons.h"
#include "mainwindow/view_text.h"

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

// Which search texts a line holds, compared as the view does: upper case
// (a to z), its first 255 characters. upper is scratch space.
void FindInLine(std::string_view line, const SearchCriteria& search, std::string& upper,
                bool& found1, bool& found2) {
  const bool underline = line.starts_with(kUnderlineOn);
  line = line.substr(0, kMaxShortLine);
  upper.assign(line);
  if (underline) upper.replace(0, std::min(upper.size(), kUnderlineOn.size()), "    ");
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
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

std::string HeaderSuffix(ProgramContext& ctx, const TDayIndexRecord& record,
                         std::int32_t ViewRecordNo) {
  if (ctx.settings.preferences.Nortel) return " " + Blanked(ViewRecordNo, 5);
  return " Report Group:" + Zeroed(RrnToType(ctx, record.Rrn), 2) +
         " RRN:" + Zeroed(record.Rrn, 5) + " " + Blanked(ViewRecordNo, 5);
}

std::string RecordDateTimeText(const TDayIndexRecord& record) {
  const std::string& d = record.Date;
  const std::string& t = record.Time;
  return Copy(d, 1, 4) + "-" + Copy(d, 5, 2) + "-" + Copy(d, 7, 2) + " " + Copy(t, 1, 2) + ":" +
         Copy(t, 3, 2) + ":" + Copy(t, 5, 2);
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

bool BodyLacksSearch(ProgramContext& ctx, const TDayIndexRecord& record,
                     const SearchCriteria& search, DataFileReader& reader, std::string& text) {
  const std::string path = DayDataFilePath(ctx.state.WorkDir, record, ctx.tables.ExchangeNames);
  if (path.empty()) return false;
  if (path != reader.path() || !reader.IsOpen()) reader.Open(path);
  // The lines as the view compares them, one after another; a search text
  // (which holds no line end) found in them is found in one line.
  text.clear();
  const bool whole = reader.ReadsWhole(record, [&](std::string_view line) {
    const bool underline = line.starts_with(kUnderlineOn);
    line = line.substr(0, kMaxShortLine);
    const std::size_t at = text.size();
    text.resize(at + line.size() + 1);
    auto* out = reinterpret_cast<unsigned char*>(text.data() + at);
    const auto* in = reinterpret_cast<const unsigned char*>(line.data());
    for (std::size_t i = 0; i < line.size(); ++i) {
      const unsigned char c = in[i];
      out[i] = static_cast<unsigned char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0));
    }
    if (underline) text.replace(at, kUnderlineOn.size(), "    ");
    out[line.size()] = '\n';
  });
  if (!whole) return false;
  const auto holds = [&](const std::string& s) {
    return !s.empty() && s.find('\n') == std::string::npos &&
           ::memmem(text.data(), text.size(), s.data(), s.size()) != nullptr;
  };
  return !Satisfies(search, SearchHits{holds(search.String1), holds(search.String2), 0});
}

ReportDisplay BuildReportDisplay(ProgramContext& ctx, const TDayIndexRecord& record,
                                 std::int32_t ViewRecordNo, const SearchCriteria* search,
                                 bool& Compress1567Done, DataFileReader* reader) {
  ReportDisplay out;
  out.expandN7 = record.Rrn == 121;
  out.dataFileName = DayDataFileName(record.Date, record.Group);
  const std::string path = DayDataFilePath(ctx.state.WorkDir, record, ctx.tables.ExchangeNames);
  ReportBody body;
  if (!path.empty() && reader != nullptr) {
    if (path != reader->path() || !reader->IsOpen()) reader->Open(path);
    body = reader->Read(record);
  } else if (!path.empty()) {
    body = ReadReportBody(path, record);
  }
  if (path.empty() || body.error == BodyError::kNoDataFile) {
    out.dataFileMissing = true;
    out.stillSearching = search != nullptr;
    return out;
  }
  out.errorLine = ErrorLine(body, record, path, out.dataFileName);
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
    lines[0] += HeaderSuffix(ctx, record, ViewRecordNo);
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
  RunAddOns(lines, record.Rrn, record.LineCount, ctx.settings.terminal.BehaviorValLimited);
  if (record.Rrn == 1567) {
    Compress1567Done = false;
    Compress1567(lines, record.Rrn, Compress1567Done);
  }
  out.lines = std::move(lines);
  out.shown = true;
  return out;
}

}  // namespace quorlen
