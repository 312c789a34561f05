/*
 * Rebuilds a stored day's behaviour lines in slices. Start resets the reload's VLR table and both
 * reload lists, opens the day index and raises BehaviorReloadRunning. Each Step reads index
 * records, keeps those of the filtered exchange with RRN 35, 6080 or 4791, and reads their bodies;
 * it hands RRN 35 reports to ReloadBehaviour and the others to ReloadVlr. VLR readings kept per
 * exchange feed the later behaviour lines of that exchange. Finish closes the index and, after a
 * complete all-exchange reload of today, makes ReloadBox the live BehaviorBox.
 */
#include "analysis/behaviour_reload.h"

#include <sys/stat.h>

#include "core/day_navigation.h"
#include "core/report_body.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "platform/file_io.h"
#include "platform/file_modes.h"
#include "platform/file_names.h"

namespace quorlen {

namespace {

// An index past the body gives an empty line, so short reports compare as blanks.
std::string Line(std::span<const std::string> VB, std::size_t i) {
  return i < VB.size() ? VB[i] : std::string();
}

}  // namespace

bool BehaviourReload::Start(const std::string& Day, int exchangeFilter, bool overview) {
  std::string checked;
  // Shifting by 0 days only checks that Day is a calendar date.
  if (!IsStoreDate(Day) || !ShiftDay(Day, 0, checked)) return false;
  day_ = Day;
  filter_ = exchangeFilter;
  overview_ = overview;
  for (TPeriodValue& v : state_.ReloadVlrTable) v = TPeriodValue{};
  // The old overview file goes so that the first BHI report writes it anew with its header.
  if (overview_) std::remove((shared_.WorkDir + "BHI/Overview.TXT").c_str());
  lists_.ReloadBox.Clear();
  lists_.ReloadBox1.Clear();
  lists_.ZoomMode = 2;
  next_ = 0;
  total_ = 0;
  cancel_ = false;
  running_ = true;
  state_.BehaviorReloadRunning = true;
  index_.Close();
  // With the index not open, Finish leaves the live list alone, yet Start still returns true.
  if (index_.Open(DayIndexPath(shared_.WorkDir, Day), DayIndexFile::Mode::kRead) != 0) {
    Finish();  // a day without an index gives an empty list
  }
  return true;
}

bool BehaviourReload::Step(std::size_t records) {
  if (!running_) return false;
  if (cancel_) {
    Finish();
    return false;
  }
  total_ = index_.RecordCount();
  for (std::size_t k = 0; k < records && next_ < total_; ++k, ++next_) {
    TDayIndexRecord rec;
    if (index_.Read(next_, rec) != 0) continue;  // a cut-off record is passed over
    if (filter_ != 0 && rec.Exchange != filter_) continue;
    if (rec.Rrn != 35 && rec.Rrn != 6080 && rec.Rrn != 4791) continue;
    const ReportBody body = ReadStoredReport(shared_.WorkDir, rec, tables_.ExchangeNames);
    if (DamagedRecord(body.error)) {
      shared_.noReports.Note(shared_.errorLog, "Behaviour reload",
                             DayDataFilePath(shared_.WorkDir, rec, tables_.ExchangeNames), rec,
                             body.message);
      continue;
    }
    if (!body.ok()) {
      shared_.errorLog.Note("Behaviour reload: " + body.message);
      continue;
    }
    if (rec.Rrn == 35) {
      ReloadBehaviour(body.lines, rec);
    } else {
      ReloadVlr(body.lines, rec);
    }
  }
  // The reload ends once every record counted this slice is read; records appended after that are
  // not taken.
  if (next_ >= total_) {
    Finish();
    return false;
  }
  return true;
}

void BehaviourReload::RecordsRenumbered(const std::string& Date, std::int32_t first) {
  // The reload restarts only when records from first on were already read. With next_ 120 and
  // first 100 it starts over; with first 130 the moved records still lie ahead and are read in
  // their new places.
  if (running_ && !cancel_ && Date == day_ && first < next_) Start(day_, filter_, overview_);
}

std::string BehaviourReload::ProgressText() const {
  return std::to_string(next_) + " / " + std::to_string(total_);
}

void BehaviourReload::Finish() {
  const bool whole = !cancel_ && index_.IsOpen();
  index_.Close();
  running_ = false;
  state_.BehaviorReloadRunning = false;
  // Today's reload of all exchanges is the live list from now on.
  if (whole && day_ == TodayStr(clock_) && filter_ == 0) {
    lists_.BehaviorBox.Assign(lists_.ReloadBox.Lines());
    lists_.BehaviorBox.SelectLast();
  }
}

void BehaviourReload::ReloadBehaviour(std::span<const std::string> VB,
                                      const TDayIndexRecord& record) {
  if (record.Rrn != 35 || record.LineCount <= 17) return;
  const std::uint8_t ex = record.Exchange;
  if (ex >= kExchangeSlots) return;
  TPeriodValue& pending = state_.ReloadSsfPendingTable[ex];

  int r = -1;
  if (Copy(Line(VB, 9), 8, 21) == "RESULTS OF GEN - STAT") r = 0;
  if (Copy(Line(VB, 10), 8, 21) == "RESULTS OF GEN - STAT") r = 1;
  if (r >= 0) {
    if (const SsfRatio ssf = ReadSsfRatio(VB, 16, true); ssf.found) {
      const std::string& head = Line(VB, 0);
      const std::string hm = Copy(head, 37, 1) == ":" ? Copy(head, 35, 4) : std::string();
      SsfTarget target{pending, &lists_.ReloadBox, &lists_.ReloadBox1,
                       Trim(tables_.ExchangeNames[ex], TrimRule::ControlsAndSpace), ex == 0};
      ApplySsfRatio(target, Line(VB, static_cast<std::size_t>(r)), hm, ssf.x);
    }
  }

  // b picks header row 0 or 1 by where the MSC line lies; 2 means no such line and ends the
  // routine below.
  std::size_t b = 2;
  if (Copy(Line(VB, 17), 10, 16) == "883 CS MORTR MSC")
    b = 0;
  else if (Copy(Line(VB, 18), 10, 16) == "883 CS MORTR MSC")
    b = 1;
  if (b > 1 || record.LineCount < 3) return;
  const BhiBlock block =
      ReadBhiBlock(VB, 16 + b, record.LineCount - 3u + b, settings_.terminal.BehaviorValLimited);
  if (!block.enough()) return;
  const std::string header = Line(VB, b);
  const std::string ssfText = TakeSsfFor(pending, header);
  const std::string line =
      BehaviourLine(header, block.total, block.bhi, ssfText, state_.ReloadVlrTable[ex]);
  lists_.ReloadBox.Add(line);
  lists_.ReloadBox.SelectLast();
  if (!overview_) return;
  // The file is made with its header by every BHI report; only one with
  // call attempts adds a data line.
  const std::string folder = shared_.WorkDir + "BHI";
  if (!DirectoryExists(folder)) MakeFolder(folder);
  const std::string path = FindFileNoCase(folder + "/", "Overview.TXT");
  std::string out;
  // The header goes in only when the file does not exist yet, and nothing is written when there is
  // neither header nor data.
  if (!FileExists(path)) out = OverviewHeader() + "\r\n";
  if (block.total > 0) out += OverviewLine(line, block) + "\r\n";
  if (out.empty()) return;
  AppendToFile(path, out);
}

bool ReloadDayButtons::Step(const std::string& typed, int direction, const std::string& today) {
  std::string checked;
  if (!IsStoreDate(typed) || !ShiftDay(typed, 0, checked)) return false;
  std::string moved = checked;
  // Forward only from a day that has begun: today becomes tomorrow, and
  // tomorrow stays.
  if (direction < 0 || checked <= today) ShiftDay(checked, direction < 0 ? -1 : 1, moved);
  ReloadDate = moved;
  return true;
}

void BehaviourReload::ReloadVlr(std::span<const std::string> VB, const TDayIndexRecord& record) {
  const VlrReading vlr = ReadVlr(VB, 12, 14);
  if (!vlr.found || record.Exchange >= kExchangeSlots) return;
  state_.ReloadVlrTable[record.Exchange] = vlr.entry;
}

}  // namespace quorlen
