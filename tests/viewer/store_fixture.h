#pragma once
// A small report store in a temporary folder for the viewer's tests: reports
// are filed straight into day data files and day indexes (in the order they
// are added, which the tests keep in time order), in any body form.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/day_index.h"
#include "core/folders.h"
#include "core/program_context.h"
#include "core/reference_tables.h"
#include "core/report_body.h"
#include "core/rrn_table.h"
#include "core/store_paths.h"
#include "support/temp_dir.h"

namespace quorlen::testing {

struct FixtureReport {
  std::string date = "20240110";
  std::string time = "120000";
  std::uint16_t rrn = 100;
  std::uint8_t group = 5;
  std::vector<std::string> lines = {"HEADER", "BODY"};
  BodyForm form = BodyForm::kCoded;
  std::uint8_t stars = 0;
  std::uint8_t exchange = 0;
  std::uint8_t flags = 0;  // extra Flags bits (substitution)
};

// RRN table of the fixtures: 100 in group 5, 200 in group 7, and the
// add-on RRNs in group 9.
inline constexpr const char* kFixtureRrnTable =
    " 00000 00 00 N\r\n 00035 09 00 N\r\n 00100 05 00 N\r\n 00121 09 00 N\r\n"
    " 00200 07 00 N\r\n 01567 09 00 N\r\n 01661 09 00 N\r\n 07403 09 00 N\r\n"
    " 08361 09 00 N\r\n 08362 09 00 N\r\n";

// Files the report below WorkDir: its body at the end of its data file, its
// record at the end of its day index. Returns the record; number receives its
// record number.
inline TDayIndexRecord FileFixtureReport(const std::string& WorkDir,
                                         std::span<const std::string> ExchangeNames,
                                         const FixtureReport& r, std::int32_t* number = nullptr) {
  TDayIndexRecord rec;
  rec.Date = r.date;
  rec.Time = r.time;
  rec.Rrn = r.rrn;
  rec.Group = r.group;
  rec.Exchange = r.exchange;
  rec.Stars = r.stars;
  rec.Flags = r.flags;
  const std::string folder = StorageDir(WorkDir, rec, ExchangeNames);
  CreateQuorlenPath(folder);
  const std::string data = folder + DayDataFileName(rec.Date, rec.Group);
  const StoreStatus st = StoreReportBody(data, r.lines, r.form, rec);
  if (!st.ok()) throw std::runtime_error(st.message);
  DayIndexFile index;
  if (index.Open(DayIndexPath(WorkDir, rec.Date), DayIndexFile::Mode::kCreate) != 0) {
    throw std::runtime_error("cannot open the day index");
  }
  std::int32_t n = 0;
  index.Append(rec, n);
  if (number != nullptr) *number = n;
  return rec;
}

class FixtureStore {
 public:
  explicit FixtureStore(ProgramContext& ctx) : ctx_(ctx) {
    ctx_.state.WorkDir = dir_.path();
    InitScrollBuffer(ctx_);
    dir_.WriteFile(kRrnFileName, kFixtureRrnTable);
    ReadRrnLstFromFile(ctx_.state, ctx_.tables);
    SetSystemDefaults(ctx_.state, ctx_.tables);
    RefreshActiveFilterMask(ctx_.tables);
  }
  ~FixtureStore() { ReleaseScrollBuffer(ctx_); }

  // Files the report; returns its record and sets number to its record number.
  TDayIndexRecord Add(const FixtureReport& r, std::int32_t* number = nullptr) {
    return FileFixtureReport(dir_.path(), ctx_.tables.ExchangeNames, r, number);
  }

  // Adds count reports of one day at times 00:00:01 on, one second apart.
  void AddMany(const std::string& date, int count, std::uint16_t rrn,
               BodyForm form = BodyForm::kDeflated) {
    for (int k = 0; k < count; ++k) {
      FixtureReport r;
      r.date = date;
      const int s = k + 1;
      char t[8];
      std::snprintf(t, sizeof t, "%02d%02d%02d", s / 3600 % 24, s / 60 % 60, s % 60);
      r.time = t;
      r.rrn = rrn;
      r.group = rrn == 200 ? 7 : 5;
      r.form = form;
      r.lines = {"REPORT " + date + " " + r.time, "LINE " + std::to_string(k)};
      Add(r);
    }
  }

  const TempDir& dir() const { return dir_; }
  std::string DataPath(const TDayIndexRecord& rec) const {
    return DayDataFilePath(dir_.path(), rec, ctx_.tables.ExchangeNames);
  }

 private:
  TempDir dir_;
  ProgramContext& ctx_;
};

}  // namespace quorlen::testing
