/*
 * Keeps an editable copy of the RRN type table and the sound table for a grid dialog. Row 0 holds
 * the sentinel entry of the stored table and is never checked, sorted or written as a real RRN.
 * The constructor loads rows and sound paths. Add, StepUp, StepDown and FirstSuggestion pick free
 * RRNs, and SoundToGroup and SetWave edit sounds. Check validates the rows before ApplyTo writes
 * them back. SaveRrnTables applies the edits and writes only the files whose text changed.
 */
#include "mainwindow/rrn_table_editor.h"

#include <algorithm>
#include <climits>

#include "core/shared_state.h"
#include "core/small_routines.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

std::string Five(long n) {
  // The value is cast to 16 bits before padding, so a number above 65535 wraps.
  return IntToStrPad(static_cast<std::uint16_t>(n), 5, true);
}

std::string Two(long n) {
  return IntToStrPad(static_cast<std::uint16_t>(n), 2, true);
}

bool PathHasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL count as control characters.
    return u < 0x20 || u == 0x7F;
  });
}

// A grid cell as a number: blanks around digits; an empty cell is 0.
long CellNumber(std::string_view cell) {
  // A blank cell reads as 0; any other cell is read by ReadRrnNumber, so text that is not digits
  // gives -1.
  if (TrimView(cell, TrimRule::Spaces).empty()) return 0;
  return ReadRrnNumber(cell);
}

}  // namespace

// Surrounding blanks are trimmed first; empty text, any non-digit (a sign included) or a value
// above LONG_MAX/2 gives -1. For example, " 123 " gives 123, while "12a" and "-5" give -1.
long ReadRrnNumber(std::string_view text) {
  const std::string_view digits = TrimView(text, TrimRule::Spaces);
  if (digits.empty()) return -1;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return -1;
  }
  const NumberScan scan = ScanNumber(digits);
  if (scan.above32 || scan.value > static_cast<std::uint32_t>(LONG_MAX / 2)) return -1;
  return static_cast<long>(scan.value);
}

RrnTableEditor::RrnTableEditor(const RrnTables& t) {
  // When the type table exists, entries 1 to RrnCount are read, clamped so that at least one row
  // loads. Entry 1 is the sentinel that ApplyTo writes, so it becomes rows[0].
  const int count = t.RrnTypeTable ? std::clamp<int>(t.RrnCount, 1, kRrnTableEntries) : 0;
  for (int i = 1; i <= count; ++i) {
    const TRrnTypeEntry& e = (*t.RrnTypeTable)[static_cast<std::size_t>(i)];
    rows.push_back({Five(e.Rrn), e.Sound == 0 ? std::string("  ") : Two(e.Sound), Two(e.Group),
                    e.AlarmFlag, e.Group});
  }
  // Without a table, one zero row stands in, so row 0 always exists.
  if (rows.empty()) rows.push_back({Five(0), "  ", Two(0), 0, 0});
  if (t.SoundTable) {
    for (int n = 1; n < kSoundTableEntries; ++n) {
      sounds[static_cast<std::size_t>(n)] = (*t.SoundTable)[static_cast<std::size_t>(n)].FileName;
    }
  }
}

// Numbers are compared rather than text, so "00123" and "  123" are the same RRN; the sentinel row
// takes part too.
bool RrnTableEditor::Contains(long rrn) const {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const RrnGridRow& r) { return CellNumber(r.rrn) == rrn; });
}

int RrnTableEditor::FirstSuggestion(int from) const {
  // A start outside 1..kLastAddableRrn restarts at 1; the scan stops at kLastAddableRrn even when
  // that number is taken.
  int n = from > kLastAddableRrn || from < 1 ? 1 : from;
  while (Contains(n) && n != kLastAddableRrn) ++n;
  return n;
}

int RrnTableEditor::StepUp(std::string_view shown) const {
  // Unreadable text (-1) clamps to 0, so the search starts at 1; kLastAddableRrn is returned when
  // no lower number above the typed one is free.
  const long typed = std::clamp<long>(ReadRrnNumber(shown), 0, kLastAddableRrn);
  for (long n = typed + 1; n < kLastAddableRrn; ++n) {
    if (!Contains(n)) return static_cast<int>(n);
  }
  return kLastAddableRrn;
}

int RrnTableEditor::StepDown(std::string_view shown) const {
  // When no lower number is free, the clamped typed value comes back unchanged.
  const long typed = std::clamp<long>(ReadRrnNumber(shown), 1, kLastAddableRrn);
  for (long n = typed - 1; n >= 1; --n) {
    if (!Contains(n)) return static_cast<int>(n);
  }
  return static_cast<int>(typed);
}

RrnTableEditor::AddOutcome RrnTableEditor::Add(std::string_view typed) {
  AddOutcome out;
  const long n = ReadRrnNumber(typed);
  // This rejects both unreadable text (-1) and 0.
  if (n <= 0) {
    out.label = "Wrong input";
    return out;
  }
  out.shown = static_cast<int>(std::min<long>(n, INT_MAX));
  // A duplicate, a number that is too large and a full table all get the same "RRN exists" label.
  if (Contains(n) || n > kLastAddableRrn || !CanAdd()) {
    out.label = "RRN exists";
    return out;
  }
  out.label = "Input Okay";
  out.added = true;
  // In ascending order after the sentinel, before the first larger RRN.
  std::size_t at = 1;
  while (at < rows.size() && CellNumber(rows[at].rrn) < n) ++at;
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), {Five(n), "  ", Two(0), 0, 0});
  out.row = static_cast<int>(at);
  return out;
}

// The match uses the group loaded from the table, not the group cell as edited now. The sound is
// copied out first because the loop also overwrites this row.
void RrnTableEditor::SoundToGroup(int row) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  const std::uint8_t group = rows[static_cast<std::size_t>(row)].loadedGroup;
  const std::string sound = rows[static_cast<std::size_t>(row)].sound;
  for (RrnGridRow& r : rows) {
    if (r.loadedGroup == group) r.sound = sound;
  }
}

std::optional<std::string> RrnTableEditor::SetWave(int n, const std::string& path) {
  // The fixed system sounds are refused with a message. Out-of-range numbers and paths that are
  // not regular files return nullopt without storing, just as a successful store does.
  if (n >= 1 && n <= kSystemSoundCount) {
    return std::string("The first five sound are fixed,\r see help on sound");
  }
  if (n < 1 || n > kMaxSoundNumber) return std::nullopt;
  if (PathHasControl(path) || path.size() > kSoundFileNameMax) {
    return "The path \"" + path + "\" cannot be stored in " + kSoundFileName + ".";
  }
  if (KindOfPath(path) != PathKind::kRegular) return std::nullopt;
  sounds[static_cast<std::size_t>(n)] = path;
  return std::nullopt;
}

std::optional<std::string> RrnTableEditor::Check() const {
  std::vector<std::pair<long, std::size_t>> seen;
  // Within each row, the group is checked first, then the RRN, then the sound, and the first
  // failure ends the check. A blank group reads as 0 and passes.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const RrnGridRow& r = rows[i];
    const long group = CellNumber(r.group);
    if (group < 0 || group > kMaxReportGroup) {
      return "Group number must be from 1 to 40 only\n\rGroup number out of range for RRN " + r.rrn;
    }
    const long rrn = CellNumber(r.rrn);
    if (rrn < 1 || rrn > kMaxRrn) {
      return "The RRN \"" + r.rrn + "\" in row " + std::to_string(i) +
             " is not a number from 1 to 32767.";
    }
    const long sound = CellNumber(r.sound);
    if (sound < 0) {
      return "The sound \"" + r.sound + "\" in row " + std::to_string(i) + " is not a number.";
    }
    // Every earlier row is rescanned, so the message names both rows of the first repeat found.
    for (const auto& [other, row] : seen) {
      if (other == rrn) {
        return "The RRN " + Five(rrn) + " in row " + std::to_string(i) + " is already in row " +
               std::to_string(row) + ".";
      }
    }
    seen.emplace_back(rrn, i);
  }
  return std::nullopt;
}

void RrnTableEditor::ApplyTo(RrnTables& t) const {
  if (!t.RrnTypeTable || !t.SoundTable) AllocateRrnTables(t);
  std::vector<TRrnTypeEntry> entries;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const RrnGridRow& r = rows[i];
    const long sound = CellNumber(r.sound);
    entries.push_back(
        {static_cast<std::int16_t>(CellNumber(r.rrn)),
         static_cast<std::uint8_t>(CellNumber(r.group)),
         static_cast<std::uint8_t>(sound >= 0 && sound <= kMaxSoundNumber ? sound : 0), r.alarm});
  }
  // The stable sort keeps equal RRNs in grid order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TRrnTypeEntry& a, const TRrnTypeEntry& b) { return a.Rrn < b.Rrn; });
  RrnTypeArray& table = *t.RrnTypeTable;
  table[1] = TRrnTypeEntry{};  // the sentinel
  for (std::size_t i = 0; i < entries.size(); ++i) table[i + 2] = entries[i];
  // The count includes the sentinel: three rows give RrnCount 4, covering indices 1 to 4, which is
  // what the constructor reads back.
  t.RrnCount = static_cast<std::int16_t>(entries.size() + 1);
  // Every sound slot from 1 up is rewritten, and its Number is set to its index.
  for (int n = 1; n < kSoundTableEntries; ++n) {
    TSoundEntry& s = (*t.SoundTable)[static_cast<std::size_t>(n)];
    s.Number = static_cast<std::uint8_t>(n);
    s.FileName = sounds[static_cast<std::size_t>(n)];
  }
}

std::vector<std::string> SaveRrnTables(SharedState& shared, RrnTables& tables,
                                       const RrnTableEditor& editor) {
  // Text snapshots taken before applying show afterwards which files the edits actually changed.
  const std::string rrnBefore = RrnLstText(tables);
  const std::string soundsBefore = SoundTableText(tables);
  editor.ApplyTo(tables);
  std::vector<std::string> failures;
  // Only a table the dialog changed is written.
  const struct {
    const char* name;
    bool changed;
    int (*write)(SharedState&, const RrnTables&);
  } files[] = {{kRrnFileName, RrnLstText(tables) != rrnBefore, &WriteRrnLstToFile},
               {kSoundFileName, SoundTableText(tables) != soundsBefore, &WriteSoundTableToFile}};
  // A failed write does not stop the other file's write; an empty result means every changed file
  // was written, or nothing changed.
  for (const auto& [name, changed, write] : files) {
    if (!changed) continue;
    if (const int err = write(shared, tables); err != 0) {
      failures.push_back("The file " + shared.WorkDir + name +
                         " could not be written: " + OpenErrorText(err));
    }
  }
  return failures;
}

}  // namespace quorlen
