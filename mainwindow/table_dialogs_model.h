#pragma once
// The rules of the five table dialogs, without the windows: Filter Setup
// (user filters, group names and which groups a filter lets through), Select
// Filter and Select Exchange (a number typed or picked), Exchange List (names
// that may become folders) and Delete Time (retention in months).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/reference_tables.h"

namespace quorlen {

struct SharedState;

// The longest name a name box takes: what Quorlen.Fil keeps of a name.
inline constexpr int kNameBoxMax = static_cast<int>(kFileNameColumns);

// A control character (a CR or LF would add lines to the reference files).
// Characters beyond Latin-1 are refused by the windows before they get here.
bool HasControlCharacter(std::string_view name);

// "nn : name" with the number in two digits.
std::string NumberedLine(int number, std::string_view name);

class FilterSetupModel {
 public:
  enum class Mode { SelectGroups = 1, FilterNames = 2, GroupNames = 3 };
  // Works on the tables in memory; the command saves or reloads them.
  explicit FilterSetupModel(ReferenceTables& tables);

  Mode mode() const { return mode_; }
  int filter() const { return filter_; }            // 41..60
  std::vector<std::string> FilterBoxItems() const;  // filters 41..60
  std::vector<std::string> AvailableItems() const;  // groups 1..40
  std::vector<std::string> SelectedItems() const;   // groups the filter passes
  void ChooseFilter(int filterNo);
  // A click on group g (1..40) in the available list.
  void AddGroup(int group);
  // A click on a line of the selected list ("nn : name").
  void RemoveGroup(const std::string& line);

  void EditFilterNames();  // mode 2
  void EditGroupNames();   // mode 3
  // The rows of the name grid in mode 2 or 3: number and name.
  std::vector<std::pair<int, std::string>> GridRows() const;

  // OK. names: the grid's names in row order (modes 2 and 3). Returns true
  // when the dialog closes; a refused name leaves the mode as it is and
  // fills `refusal` naming its row.
  bool Ok(const std::vector<std::string>& names, std::string& refusal);
  // Cancel: true when the dialog closes (mode 1); else back to mode 1.
  bool Cancel();

 private:
  std::string& Flags(int filterNo);

  ReferenceTables& t_;
  Mode mode_ = Mode::SelectGroups;
  int filter_ = kFirstUserFilter;
};

// Select Filter (max 60) and Select Exchange (max 64): the number typed, or
// the list item picked, and whether the dialog closes.
class SelectionNumberRule {
 public:
  SelectionNumberRule(int max, int atOpen) : max_(max), atOpen_(atOpen), value_(atOpen) {}
  int value() const { return value_; }
  bool cancelled() const { return cancelled_; }
  // OK with the number box's text and the list's selected item. True: close.
  bool Ok(const std::string& typed, int listItem);
  // Enter in the number box. True: close. zeroBeyondMax: a number beyond
  // the list makes the choice 0 (the filter); else it is not taken.
  bool Enter(const std::string& typed, bool zeroBeyondMax);
  // Esc and Cancel: the choice at opening is back.
  void Cancel();

 private:
  // The typed number at its full value (never wrapped to 8 or 16 bits).
  static long Read(const std::string& typed);

  int max_;
  int atOpen_;
  int value_;
  bool cancelled_ = true;
};

// The names of the Exchange List: trailing and leading blanks off, upper
// case. A non-empty name that cannot serve as one folder is refused.
struct ExchangeNameRule {
  static std::string Normalise(std::string_view cell);
  // Empty when the name can be taken; else why not, naming the row.
  static std::string Refusal(int row, std::string_view normalised);
};

// The months of the Delete Time grid: digits only, 0..99.
struct RetentionRule {
  static std::optional<std::uint8_t> Read(std::string_view cell);
  static std::string Refusal(int group, std::string_view cell);
};

// Writes Quorlen.Exc and then Quorlen.Fil. Empty, or the text naming the
// file that failed and why.
std::string SaveReferenceTables(const ReferenceTables& tables, SharedState& state);

}  // namespace quorlen
