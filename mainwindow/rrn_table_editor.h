#pragma once
// The rules of the RRN dialogs, without the windows: the grid of RRNs with
// their groups, sounds and alarm marks and the sound table, edited on a copy
// of the tables; the add dialog's suggestions and checks; what OK accepts
// and how the tables are saved.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/rrn_table.h"

namespace quorlen {

struct SharedState;

// A number typed into an RRN box at its full value (never wrapped to 16
// bits); -1 for a text that is not a number, or a number beyond 32 bits.
long ReadRrnNumber(std::string_view text);

// The largest RRN the add dialog suggests or accepts.
inline constexpr int kLastAddableRrn = 19999;

struct RrnGridRow {
  std::string rrn;    // five digits
  std::string sound;  // two digits, blank for none
  std::string group;  // two digits
  std::uint8_t alarm = 0;
  std::uint8_t loadedGroup = 0;  // the group as the table held it
};

class RrnTableEditor {
 public:
  explicit RrnTableEditor(const RrnTables& tables);

  // Row 0 is the sentinel's, which the window shows read-only.
  std::vector<RrnGridRow> rows;
  // The file names of sounds 1..99 (element 0 unused).
  std::array<std::string, kSoundTableEntries> sounds;

  // The table has room for one more RRN.
  bool CanAdd() const { return rows.size() < static_cast<std::size_t>(kRrnTableEntries); }

  // The add dialog. The first suggestion from `from` on, the next free RRN
  // above or below the one shown.
  int FirstSuggestion(int from) const;
  int StepUp(std::string_view shown) const;
  int StepDown(std::string_view shown) const;
  struct AddOutcome {
    std::string label;  // "Wrong input", "RRN exists", "Input Okay"
    bool added = false;
    int shown = 0;  // the RRN the box shows afterwards
    int row = -1;   // the new row
  };
  AddOutcome Add(std::string_view typed);

  // "Sound/Group": every row whose loaded group is the one of `row` takes
  // its sound cell.
  void SoundToGroup(int row);
  // A wave file for sound row n (6..99); the refusal's text, or nothing when
  // it was taken. A path with a control character would add lines to
  // Quorlen.Snd; a file that does not exist is not taken (no text).
  std::optional<std::string> SetWave(int n, const std::string& path);

  // OK: the first cell that cannot be saved, as the message to show;
  // nothing when all rows pass.
  std::optional<std::string> Check() const;
  // The rows into the tables, in ascending order of RRN (each keeping its
  // group, sound and alarm mark), and the sound names.
  void ApplyTo(RrnTables& tables) const;

 private:
  bool Contains(long rrn) const;
};

// OK of the RRN dialog: the rows into the tables, and the file of each table
// the rows changed written (an OK that changed nothing writes nothing).
// Returns one text per failed write, naming the file and the error.
std::vector<std::string> SaveRrnTables(SharedState& shared, RrnTables& tables,
                                       const RrnTableEditor& editor);

}  // namespace quorlen
