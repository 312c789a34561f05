/*
 * Keeps the exchange names, filters, group retention and RRN exclusion list, and moves them
 * between memory and two CR LF text files. ReadSettings reads the files through ReadReferenceFile
 * and parses fixed columns. SaveSettings writes the same column layout back through
 * WriteReferenceFile, so a read followed by a save keeps every field in its columns. Infilter
 * decides for each day-index record whether its report passes the active filter, the exchange
 * filter, the data-file check and the exclusion list, and it sets storageDir to the report's
 * folder.
 */
#include "core/reference_tables.h"

#include <algorithm>

#include "core/reference_files.h"
#include "core/retention.h"
#include "core/shared_state.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

const std::string kAllGroupsMask(kFilterMaskWidth, '1');
const std::string kNoGroupsMask(kFilterMaskWidth, '0');

// Shorter strings are kept whole, because substr stops at the end.
std::string CutCopy(std::string_view s, std::size_t max) {
  return std::string(s.substr(0, max));
}

// A field that holds a number: decimal digits after optional blanks. Anything
// else (letters, a sign, hexadecimal) is not one.
bool StartsWithDigit(std::string_view field) {
  // Only leading blanks are skipped: " 7" counts as a number, while "-1" and "x7" do not.
  std::size_t i = field.find_first_not_of(' ');
  return i != std::string_view::npos && field[i] >= '0' && field[i] <= '9';
}

// The lines the readers below take; every other line is skipped by them.
bool ExchangeLine(std::string_view line) {
  return line.substr(0, 4) == "EXCH";
}

bool FilterLine(std::string_view line) {
  // These are the two prefixes that ReadFilterText acts on; the line check in ReadReferenceFile
  // keeps only matching lines.
  return line.substr(0, 6) == "FILTER" || line.substr(0, 21) == "REPORTGROUPDELETETIME";
}

}  // namespace

void ReadExchangeText(ReferenceTables& t, std::string_view text) {
  for (std::string_view line : SplitLfLines(text)) {
    // Text past kShortStringMax characters is never parsed.
    line = line.substr(0, kShortStringMax);
    // Columns follow the layout of ExchangeFileText: "EXCH", two digits in columns 5 and 6, "=",
    // then the name from column 8.
    if (Copy(line, 1, 4) != "EXCH") continue;
    const unsigned n = StrToWord(Copy(line, 5, 2));
    // Indices at or beyond kExchangeFileLines are skipped instead of being written past the table.
    if (n >= kExchangeFileLines) continue;
    t.ExchangeNames[n] = Copy(line, 8, kExchangeNameMax);
  }
}

void ReadFilterText(SharedState& state, ReferenceTables& t, std::string_view text) {
  std::size_t lineNo = 0;
  for (std::string_view line : SplitLfLines(text)) {
    ++lineNo;
    line = line.substr(0, kShortStringMax);
    if (Copy(line, 1, 6) == "FILTER") {
      const unsigned n = StrToWord(Copy(line, 7, 2));
      // Filter 0 is the built-in no-filter entry (see SetSystemDefaults), so only filters 1 to
      // kLastFileFilter come from the file.
      if (n >= 1 && n <= kLastFileFilter) {
        // Column 10 is where FilterFileText puts the mask: "FILTER" fills 1–6, the digits 7–8 and
        // "=" 9. The 40 mask characters take 10–49 and " : " takes 50–52, which puts the name at
        // column 53.
        t.FilterTable[n].Flags = Copy(line, 10, kFilterMaskWidth);
        t.FilterTable[n].Name = Copy(line, 53, kFileNameColumns);
      }
    }
    if (Copy(line, 1, 21) == "REPORTGROUPDELETETIME") {
      // "REPORTGROUPDELETETIME" fills columns 1–21 and the group number 22–23. After "=" the
      // months are at 25–26, and after ",1," the name starts at 30.
      const unsigned n = StrToWord(Copy(line, 22, 2));
      if (n < kGroupCount) {
        const std::string months = Copy(line, 25, 2);
        if (StartsWithDigit(months)) {
          t.GroupRetention[n] = static_cast<std::uint8_t>(StrToWord(months));
        } else {
          // Reading a typo as 0 months would erase the group's whole store
          // at the next retention sweep.
          state.errorLog.Note(LineNote(kFilterFileName, lineNo,
                                       "retention \"" + months + "\" is not a number; kept at " +
                                           std::to_string(t.GroupRetention[n]) + " months"));
        }
        // The group name is taken even when its retention value was refused.
        t.GroupNames[n] = Copy(line, 30, kFileNameColumns);
      }
    }
  }
}

bool RrnExclusionList::Add(std::string_view text) {
  std::string rrn = IntToStrPad(StrToWord(text), 5, true);
  if (rrn == "00000") return false;
  // Every entry is normalised to five padded digits, so "42" and "00042" are the same entry.
  // lines_ stays sorted and unique because lower_bound gives both the duplicate check and the
  // insertion point.
  auto at = std::lower_bound(lines_.begin(), lines_.end(), rrn);
  if (at != lines_.end() && *at == rrn) return false;
  lines_.insert(at, std::move(rrn));
  return true;
}

bool RrnExclusionList::RemoveAt(std::size_t index) {
  if (index >= lines_.size()) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool RrnExclusionList::Contains(std::string_view fiveDigits) const {
  // The binary search relies on the sorted order that Add keeps.
  return std::binary_search(lines_.begin(), lines_.end(), fiveDigits,
                            [](std::string_view a, std::string_view b) { return a < b; });
}

// Until files are read, every group passes the active filter and every group has the default
// retention.
ReferenceTables::ReferenceTables() : ActiveFilterMask(kAllGroupsMask) {
  GroupRetention.fill(kDefaultRetentionMonths);
}

void SetSystemDefaults(SharedState& state, ReferenceTables& t) {
  Guarded(state, "SetSystemDefaults", [&] {
    // Exchange 0 is the all-exchanges entry, and only the filters up to kDefaultFilterNo are
    // reset.
    for (int n = 1; n < kExchangeFileLines; ++n) t.ExchangeNames[n].clear();
    t.ExchangeNames[0] = std::string(kAllExchangesName);
    for (int n = 1; n <= kDefaultFilterNo; ++n) {
      t.FilterTable[n].Name.clear();
      t.FilterTable[n].Flags = kAllGroupsMask;
    }
    t.FilterTable[0].Name = std::string(kNoFilterName);
  });
}

void ReadSettings(SharedState& state, ReferenceTables& t) {
  Guarded(state, "ReadSettings", [&] {
    std::string text;
    if (ReadReferenceFile(state, kExchangeFileName, text, ExchangeLine, "no exchange names are")) {
      ReadExchangeText(t, text);
    }
    if (ReadReferenceFile(state, kFilterFileName, text, FilterLine,
                          "the default filters and retention times are")) {
      ReadFilterText(state, t, text);
    } else {
      // Without a usable filter file, the retention of the kGroupCount groups returns to the
      // default.
      std::fill(t.GroupRetention.begin(), t.GroupRetention.begin() + kGroupCount,
                kDefaultRetentionMonths);
    }
  });
}

std::string ExchangeFileText(const ReferenceTables& t) {
  std::string out;
  // Every index gets its line, empty names included, so a later read finds each exchange at its
  // number.
  for (int n = 0; n < kExchangeFileLines; ++n) {
    AppendCrLfLine(out, "EXCH" + IntToStrPad(static_cast<std::uint16_t>(n), 2, true) + "=" +
                            CutCopy(t.ExchangeNames[n], kExchangeNameMax));
  }
  return out;
}

std::string FilterFileText(const ReferenceTables& t) {
  std::string out;
  for (int n = 1; n <= kLastFileFilter; ++n) {
    const TFilterEntry& f = t.FilterTable[n];
    // A mask shorter than 40 characters would shift the name out of its
    // columns, and each read and save would then move more of the line into
    // the mask. Groups beyond a short mask do not pass, so '0' fills it
    // without changing what the filter lets through.
    std::string mask = CutCopy(f.Flags, kFilterMaskWidth);
    mask.resize(kFilterMaskWidth, '0');
    AppendCrLfLine(out, "FILTER" + IntToStrPad(static_cast<std::uint16_t>(n), 2, true) + "=" +
                            mask + " : " + CutCopy(f.Name, kFilterNameMax));
  }
  for (int n = 0; n < kGroupCount; ++n) {
    // The months are written as two digits and followed by a fixed ",1,", which puts the name at
    // column 30 where ReadFilterText reads it.
    AppendCrLfLine(out, "REPORTGROUPDELETETIME" +
                            IntToStrPad(static_cast<std::uint16_t>(n), 2, true) + "=" +
                            IntToStrPad(t.GroupRetention[n], 2, true) + ",1," +
                            CutCopy(t.GroupNames[n], kGroupNameMax));
  }
  return out;
}

int SaveSettings(SharedState& state, const ReferenceTables& t) {
  int result = 0;
  Guarded(state, "SaveSettings", [&] {
    int err = WriteReferenceFile(state, kExchangeFileName, ExchangeFileText(t));
    int err2 = WriteReferenceFile(state, kFilterFileName, FilterFileText(t));
    // Both files are written even when the first fails, and the first error is the one returned.
    result = err != 0 ? err : err2;
  });
  return result;
}

bool MakeDefaultFilter(ReferenceTables& t) {
  TFilterEntry& f = t.FilterTable[kDefaultFilterNo];
  // Only a mask of all '0' characters, a filter that lets no group through, is turned into the
  // default filter.
  if (f.Flags != kNoGroupsMask) return false;
  f.Flags = kAllGroupsMask;
  f.Name = std::string(kDefaultFilterName);
  return true;
}

void SelectFilter(ReferenceTables& t, std::uint8_t filterNo) {
  // An out-of-range number falls back to filter 0, which passes every group.
  t.ActiveFilterNo = filterNo < kFilterCount ? filterNo : 0;
  RefreshActiveFilterMask(t);
}

void RefreshActiveFilterMask(ReferenceTables& t) {
  if (t.ActiveFilterNo == 0 || t.ActiveFilterNo >= kFilterCount) {
    t.ActiveFilterMask = kAllGroupsMask;
  } else {
    // The mask is cut to kActiveFilterMaskMax, and a group past its end fails the test below.
    t.ActiveFilterMask = CutCopy(t.FilterTable[t.ActiveFilterNo].Flags, kActiveFilterMaskMax);
  }
}

bool Infilter(SharedState& state, const ReferenceTables& t, std::string& storageDir,
              const TDayIndexRecord& Rec, bool Include00, std::string_view reader) {
  return Infilter(state, t, storageDir, Rec, Include00, reader,
                  [](const std::string& path) { return FileExists(path); });
}

bool Infilter(SharedState& state, const ReferenceTables& t, std::string& storageDir,
              const TDayIndexRecord& Rec, bool Include00, std::string_view reader,
              const std::function<bool(const std::string&)>& dataFileExists) {
  StoragePathMemo paths;
  return Infilter(state, t, storageDir, Rec, Include00, reader, dataFileExists, paths);
}

bool Infilter(SharedState& state, const ReferenceTables& t, std::string& storageDir,
              const TDayIndexRecord& Rec, bool Include00, std::string_view reader,
              const std::function<bool(const std::string&)>& dataFileExists,
              StoragePathMemo& paths) {
  bool pass = false;
  // A damaged record names no report: none of the selection.
  if (Rec.Damaged()) {
    state.noReports.NoteDamaged(state.errorLog, reader, Rec);
    return false;
  }
  Guarded(state, "Infilter", [&] {
    // The group the RRN table gives now, not the one stored with the report.
    const std::uint16_t group = RrnToType(state, t, Rec.Rrn);
    // With no filter and no exchange filter, p starts true, so every record passes this stage,
    // group 0 included. Exchange filter 0 means any exchange.
    bool p = t.ActiveFilterNo == 0 && t.ExchangeFilter == 0;
    const bool exchangeOk = t.ExchangeFilter == Rec.Exchange || t.ExchangeFilter == 0;
    // Otherwise group 0 passes only with Include00. Group g tests mask character g - 1; for
    // example, group 3 passes when the mask reads "001…" but not when it reads "11".
    if (group == 0) {
      if (Include00 && exchangeOk) p = true;
    } else if (exchangeOk && group <= t.ActiveFilterMask.size() &&
               t.ActiveFilterMask[group - 1] == '1') {
      p = true;
    }
    if (p) {
      // The data file is still found by the group stored with the report.
      storageDir = paths.Dir(state.WorkDir, Rec, t.ExchangeNames);
      // An empty folder means no storage place exists for the record, so the report is left out.
      p = !storageDir.empty();
      if (p) {
        const std::string& dataFile = paths.DataFile(state.WorkDir, Rec, t.ExchangeNames);
        p = dataFileExists(dataFile);
        // Taken by the selection, but its report is gone with its file: said,
        // unless retention erased that file.
        if (!p && !ErasedByRetention(state, t, Rec)) {
          state.noReports.Note(state.errorLog, reader, dataFile, Rec, "its data file is missing");
        }
      }
    }
    if (p && !t.ExclusionList.Empty()) {
      // The RRN is compared in the same five-digit form that Add stores, and RRN 0 is never
      // excluded.
      const std::string rrn = IntToStrPad(Rec.Rrn, 5, true);
      if (rrn != "00000" && t.ExclusionList.Contains(rrn)) p = false;
    }
    pass = p;
  });
  return pass;
}

std::string ExchangeNameRefusal(int row, std::string_view name) {
  // An empty name gives no refusal text.
  if (name.empty() || IsSafePathComponent(name)) return {};
  return "The name \"" + std::string(name) + "\" in row " + std::to_string(row) +
         " cannot be used: an exchange name is also a folder name (no \"/\", \"\\\", "
         "control characters, \".\" or \"..\").";
}

}  // namespace quorlen
