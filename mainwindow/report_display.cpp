#include "mainwindow/report_display.h"

#include <algorithm>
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

SearchHits MarkLines(std::vector<std::string>& lines, const SearchCriteria& search, bool deflated) {
  SearchHits hits;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    const std::string upper = UpCaseStr(line);
    bool hit = false;
    if (!search.String1.empty() && upper.find(search.String1) != std::string::npos) {
      hits.found1 = hit = true;
    }
    if (!search.String2.empty() && upper.find(search.String2) != std::string::npos) {
      hits.found2 = hit = true;
    }
    if (!hit) continue;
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

ReportDisplay BuildReportDisplay(ProgramContext& ctx, const TDayIndexRecord& record,
                                 std::int32_t ViewRecordNo, const SearchCriteria* search,
                                 bool& Compress1567Done) {
  ReportDisplay out;
  out.expandN7 = record.Rrn == 121;
  out.dataFileName = DayDataFileName(record.Date, record.Group);
  const std::string path = DayDataFilePath(ctx.state.WorkDir, record, ctx.tables.ExchangeNames);
  ReportBody body;
  if (!path.empty()) body = ReadReportBody(path, record);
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
  // An underline-on sequence at a line's start is not for the view.
  for (std::string& line : lines) {
    if (line.starts_with("\x1B[4w")) line.replace(0, 4, "    ");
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
