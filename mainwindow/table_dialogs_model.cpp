/*
 * Holds the rules of the table dialogs, working on the ReferenceTables in memory. FilterSetupModel
 * switches between choosing a filter's groups and editing filter or group names; its group choice
 * lives in each filter's Flags string, one '0' or '1' per group. SelectionNumberRule keeps the
 * choice at opening so Cancel can restore it. ExchangeNameRule and RetentionRule check grid cells,
 * and SaveReferenceTables writes the two reference files once the tables are final.
 */
#include "mainwindow/table_dialogs_model.h"

#include <algorithm>
#include <climits>

#include "core/reference_files.h"
#include "core/shared_state.h"
#include "core/small_routines.h"
#include "platform/file_names.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

// Inclusive upper bounds: the user filters end at 60, the groups run 1..40 and the retention
// months 0..99.
constexpr int kLastUserFilter = 60;
constexpr int kLastGroup = 40;
constexpr int kRetentionMax = 99;

}  // namespace

// The cast to unsigned char lets bytes from 0x80 up pass; as a signed char they would be negative
// and count as below 0x20.
bool HasControlCharacter(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// The number goes through a 16-bit cast, so it must lie in 0..65535; for example, 7 and "North"
// give "07 : North".
std::string NumberedLine(int number, std::string_view name) {
  return IntToStrPad(static_cast<std::uint16_t>(number), 2, true) + " : " + std::string(name);
}

// --- Filter Setup ------------------------------------------------------------

FilterSetupModel::FilterSetupModel(ReferenceTables& tables) : t_(tables) {}

// Short flag strings are padded with '0' before a write, so the flag of group g (index g-1) can be
// set in place; at() throws for a filter number outside the table.
std::string& FilterSetupModel::Flags(int filterNo) {
  std::string& flags = t_.FilterTable.at(static_cast<std::size_t>(filterNo)).Flags;
  if (flags.size() < kFilterMaskWidth) flags.resize(kFilterMaskWidth, '0');
  return flags;
}

std::vector<std::string> FilterSetupModel::FilterBoxItems() const {
  std::vector<std::string> items;
  for (int f = kFirstUserFilter; f <= kLastUserFilter; ++f) {
    items.push_back(NumberedLine(f, t_.FilterTable[static_cast<std::size_t>(f)].Name));
  }
  return items;
}

std::vector<std::string> FilterSetupModel::AvailableItems() const {
  std::vector<std::string> items;
  for (int g = 1; g <= kLastGroup; ++g) {
    items.push_back(NumberedLine(g, t_.GroupNames[static_cast<std::size_t>(g)]));
  }
  return items;
}

// This const reader does not pad, so a flag position past the string's end counts as not selected.
std::vector<std::string> FilterSetupModel::SelectedItems() const {
  const std::string& flags = t_.FilterTable[static_cast<std::size_t>(filter_)].Flags;
  std::vector<std::string> items;
  for (int g = 1; g <= kLastGroup; ++g) {
    const auto at = static_cast<std::size_t>(g - 1);
    if (at < flags.size() && flags[at] == '1') {
      items.push_back(NumberedLine(g, t_.GroupNames[static_cast<std::size_t>(g)]));
    }
  }
  return items;
}

void FilterSetupModel::ChooseFilter(int filterNo) {
  // A number outside the user filters is ignored and the current filter stays.
  if (filterNo >= kFirstUserFilter && filterNo <= kLastUserFilter) filter_ = filterNo;
}

void FilterSetupModel::AddGroup(int group) {
  if (group < 1 || group > kLastGroup) return;
  Flags(filter_)[static_cast<std::size_t>(group - 1)] = '1';
}

// The group number comes from the line's first two characters, as NumberedLine wrote them: "07 :
// North" clears index 6. A number outside 1..40 changes nothing.
void FilterSetupModel::RemoveGroup(const std::string& line) {
  const long group = StrToLong(line.substr(0, 2));
  if (group < 1 || group > kLastGroup) return;
  Flags(filter_)[static_cast<std::size_t>(group - 1)] = '0';
}

void FilterSetupModel::EditFilterNames() {
  mode_ = Mode::FilterNames;
}

void FilterSetupModel::EditGroupNames() {
  mode_ = Mode::GroupNames;
}

std::vector<std::pair<int, std::string>> FilterSetupModel::GridRows() const {
  std::vector<std::pair<int, std::string>> rows;
  if (mode_ == Mode::FilterNames) {
    for (int f = kFirstUserFilter; f <= kLastUserFilter; ++f) {
      rows.emplace_back(f, t_.FilterTable[static_cast<std::size_t>(f)].Name);
    }
  } else if (mode_ == Mode::GroupNames) {
    for (int g = 1; g <= kLastGroup; ++g) {
      rows.emplace_back(g, t_.GroupNames[static_cast<std::size_t>(g)]);
    }
  }
  return rows;
}

// In the name modes every name is checked before any is stored, so a refusal leaves the tables
// untouched. After storing, the model goes back to group selection and returns false, so the
// dialog stays open; rows without a matching name keep their old names.
bool FilterSetupModel::Ok(const std::vector<std::string>& names, std::string& refusal) {
  refusal.clear();
  if (mode_ == Mode::SelectGroups) {
    // The filters of single groups carry their groups' names.
    for (int g = 1; g <= kLastGroup; ++g) {
      t_.FilterTable[static_cast<std::size_t>(g)].Name = t_.GroupNames[static_cast<std::size_t>(g)];
    }
    return true;
  }
  const std::vector<std::pair<int, std::string>> rows = GridRows();
  for (std::size_t i = 0; i < rows.size() && i < names.size(); ++i) {
    if (HasControlCharacter(names[i]) || names[i].size() > kFileNameColumns) {
      refusal = "The name in row " + std::to_string(i + 1) + " (number " +
                std::to_string(rows[i].first) +
                ") holds a control character or is too long; please correct it.";
      return false;
    }
  }
  for (std::size_t i = 0; i < rows.size() && i < names.size(); ++i) {
    const auto n = static_cast<std::size_t>(rows[i].first);
    (mode_ == Mode::FilterNames ? t_.FilterTable[n].Name : t_.GroupNames[n]) = names[i];
  }
  mode_ = Mode::SelectGroups;
  return false;
}

bool FilterSetupModel::Cancel() {
  if (mode_ == Mode::SelectGroups) return true;
  mode_ = Mode::SelectGroups;
  return false;
}

// --- Select Filter and Select Exchange ----------------------------------------

long SelectionNumberRule::Read(const std::string& typed) {
  const NumberScan scan = ScanNumber(typed);
  // A number beyond 32 bits becomes LONG_MAX so that it fails every maximum.
  if (scan.above32) return LONG_MAX;
  const long v = static_cast<long>(scan.value);
  // "-0" gives 0; any other negative number stays negative and fails the v < 0 check.
  return scan.negative && v != 0 ? -v : v;
}

bool SelectionNumberRule::Ok(const std::string& typed, int listItem) {
  cancelled_ = false;
  long v = Read(typed);
  // An empty box falls back to a picked list item: "" with item 12 gives 12.
  if (listItem > 0 && typed.empty()) v = listItem;
  if (v < 0 || v > max_) {
    value_ = 0;
    return false;
  }
  value_ = static_cast<int>(v);
  return true;
}

bool SelectionNumberRule::Enter(const std::string& typed, bool zeroBeyondMax) {
  cancelled_ = false;
  const long v = Read(typed);
  // Out of range, the earlier choice is kept unless zeroBeyondMax asks for 0.
  if (v < 0 || v > max_) {
    if (zeroBeyondMax) value_ = 0;
    return false;
  }
  value_ = static_cast<int>(v);
  return true;
}

void SelectionNumberRule::Cancel() {
  cancelled_ = true;
  value_ = atOpen_;
}

// --- Exchange List and Delete Time ---------------------------------------------

std::string ExchangeNameRule::Normalise(std::string_view cell) {
  // Trimmed and upper-cased before the cut to kExchangeNameMax, so the blanks do not count against
  // the length.
  return UpCaseStr(TrimView(cell, TrimRule::Spaces)).substr(0, kExchangeNameMax);
}

std::string ExchangeNameRule::Refusal(int row, std::string_view normalised) {
  return ExchangeNameRefusal(row, normalised);
}

std::optional<std::uint8_t> RetentionRule::Read(std::string_view cell) {
  const std::string t = Trim(cell, TrimRule::Spaces);
  // One or two digits after trimming: "7" gives 7, while "100", "-1" and "" give nothing.
  // std::stoi therefore always sees a plain short number.
  if (t.empty() || t.size() > 2 ||
      !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int v = std::stoi(t);
  if (v > kRetentionMax) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

std::string RetentionRule::Refusal(int group, std::string_view cell) {
  return "The delete time \"" + std::string(cell) + "\" of group " +
         IntToStrPad(static_cast<std::uint16_t>(group), 2, true) +
         " is not a number of months from 0 to 99.";
}

std::string SaveReferenceTables(const ReferenceTables& tables, SharedState& state) {
  // The exchange file is written before the filter file.
  const std::pair<const char*, std::string> files[] = {
      {kExchangeFileName, ExchangeFileText(tables)},
      {kFilterFileName, FilterFileText(tables)},
  };
  for (const auto& [name, text] : files) {
    // The first failed write stops the loop, so when the exchange file fails, the filter file is
    // not written.
    if (const int err = WriteReferenceFile(state, name, text); err != 0) {
      return "The file " + state.WorkDir + name + " could not be written: " + OpenErrorText(err);
    }
  }
  return {};
}

}  // namespace quorlen
