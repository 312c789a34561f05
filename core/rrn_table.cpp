/*
 * Builds and uses the RRN table, which maps a report reference number to its group, sound and
 * alarm flag, and the sound table that names each sound number. ReadRrnText fills entries 2..count
 * behind the sentinel in entry 1, skips or clamps values the table cannot hold, and sorts what it
 * took. ReadSoundText fills the names. SearchRrn depends on that ascending order and LookupRrn
 * wraps it. Every reader and writer first checks that AllocateRrnTables has run and
 * ReleaseRrnTables has not.
 */
#include "core/rrn_table.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "core/reference_files.h"
#include "core/shared_state.h"
#include "core/small_routines.h"

namespace quorlen {
namespace {

// A table that was never allocated, or was already released, throws std::logic_error here instead
// of being dereferenced as null.
void RequireTables(const RrnTables& t) {
  if (!t.RrnTypeTable || !t.SoundTable) {
    throw std::logic_error("RRN tables used outside InitScrollBuffer/ReleaseScrollBuffer");
  }
}

// The fields of one RRN line as the file gives them, before the table's
// limits are applied.
struct RrnLineFields {
  std::int32_t rrn = 0;
  std::uint16_t group = 0;
  std::uint16_t sound = 0;
  std::uint8_t alarm = 0;
};

// For the line " 00123 05 07 Y" this gives RRN 123, group 5, sound 7 and alarm 1. A line shorter
// than 12 characters has no sound column and gets sound 0.
RrnLineFields ParseRrnLine(std::string_view line) {
  RrnLineFields f;
  f.rrn = StrToLong(TrimRightStr(Copy(line, 2, 5)));
  f.group = StrToWord(TrimRightStr(Copy(line, 8, 2)));
  if (Copy(line, 10, 2) == " A") {
    f.sound = kSoundOfLetterA;
  } else if (line.size() < 12) {
    f.sound = 0;
  } else {
    f.sound = StrToWord(Copy(line, 10, 3));
  }
  // Only a capital Y sets the alarm; N, anything else or a line too short clears it.
  f.alarm = line.size() >= 14 && line[13] == 'Y' ? 1 : 0;
  return f;
}

}  // namespace

void ReadRrnText(SharedState& state, RrnTables& t, std::string_view text) {
  RequireTables(t);
  RrnTypeArray& table = *t.RrnTypeTable;
  std::string remembered;  // columns 2-6 of the last line taken
  // Entry 1 is reset to the all-zero sentinel, so a table read a second time loses nothing but
  // gains no leftovers.
  table[1] = TRrnTypeEntry{};
  int count = 1;
  std::size_t lineNo = 0;
  std::size_t overflow = 0;
  for (std::string_view line : SplitLfLines(text)) {
    ++lineNo;
    line = line.substr(0, kRrnLineMax);
    const std::string rrnText = Copy(line, 2, 5);
    // Only a line that repeats the RRN text of the last line taken is dropped. A duplicate that is
    // not next to its twin survives and is kept by the stable sort below.
    if (rrnText == remembered || rrnText == "00000") continue;
    // count is the index of the last entry filled, so entries end at index 2000. Lines after that
    // are counted rather than parsed.
    if (count >= kRrnTableEntries) {
      ++overflow;
      continue;
    }
    RrnLineFields f = ParseRrnLine(line);
    if (f.rrn == 0) {
      // RRN 0 is the sentinel's. A second entry for it (an empty line, blank
      // RRN columns) would sit out of order and answer lookups of RRN 0.
      state.errorLog.Note(LineNote(kRrnFileName, lineNo, "no RRN, skipped"));
      continue;
    }
    if (f.rrn < 0 || f.rrn > kMaxRrn) {
      state.errorLog.Note(
          LineNote(kRrnFileName, lineNo, "RRN " + rrnText + " is not 0 to 32767, skipped"));
      continue;
    }
    remembered = rrnText;
    TRrnTypeEntry e;
    // The range check above keeps this cast within 1..32767.
    e.Rrn = static_cast<std::int16_t>(f.rrn);
    // The group is narrowed before it is checked. A group of 300 would first become 44, but it is
    // then reset to 0 because f.group itself is above 40.
    e.Group = static_cast<std::uint8_t>(f.group);
    if (f.group > kMaxReportGroup) {
      state.errorLog.Note(LineNote(kRrnFileName, lineNo,
                                   "group " + std::to_string(f.group) + " is above 40, read as 0"));
      e.Group = 0;
    }
    e.Sound = static_cast<std::uint8_t>(f.sound);
    if (f.sound > kMaxSoundNumber) {
      state.errorLog.Note(LineNote(kRrnFileName, lineNo,
                                   "sound " + std::to_string(f.sound) + " is above 99, read as 0"));
      e.Sound = 0;
    }
    e.AlarmFlag = f.alarm;
    table[static_cast<std::size_t>(++count)] = e;
  }
  if (overflow > 0) {
    state.errorLog.Note(std::string(kRrnFileName) + ": the table holds 1999 RRNs; " +
                        std::to_string(overflow) + " further line(s) skipped");
  }

  // The lookup needs ascending order. A hand-edited file may break it (an RRN
  // appended at the end): put the entries in order, keeping equal RRNs in
  // file order, rather than lose them.
  auto first = table.begin() + 2;
  // first and last cover entries 2..count, so the sentinel in entry 1 stays first whatever the
  // file held.
  auto last = table.begin() + count + 1;
  auto byRrn = [](const TRrnTypeEntry& a, const TRrnTypeEntry& b) { return a.Rrn < b.Rrn; };
  if (!std::is_sorted(first, last, byRrn)) {
    std::stable_sort(first, last, byRrn);
    state.errorLog.Note(std::string(kRrnFileName) +
                        ": RRNs are not in ascending order; the table was put in order");
  }
  t.RrnCount = static_cast<std::int16_t>(count);
}

void ReadSoundText(RrnTables& t, std::string_view text) {
  RequireTables(t);
  SoundArray& sounds = *t.SoundTable;
  // Entry 0 is left untouched. Every other entry gets its own number and loses its old name, so a
  // number absent from the file ends up with an empty name.
  for (int n = 1; n < kSoundTableEntries; ++n) {
    sounds[static_cast<std::size_t>(n)].Number = static_cast<std::uint8_t>(n);
    sounds[static_cast<std::size_t>(n)].FileName.clear();
  }
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::string_view line : SplitLfLines(text)) {
    // A line is taken only when it starts with " d" or "dd", for example " 7 ..." or "42 ...". If
    // a number appears twice, the later line wins.
    if (line.size() < 2 || !(line[0] == ' ' || isDigit(line[0])) || !isDigit(line[1])) continue;
    const int n = StrToWord(line.substr(0, 2));
    if (n == 0) continue;
    TSoundEntry& entry = sounds[static_cast<std::size_t>(n)];
    // Sounds 1..5 always take the fixed system name, whatever name the line carries.
    if (n <= kSystemSoundCount) {
      entry.FileName = std::string(kSystemSounds[static_cast<std::size_t>(n - 1)].Name);
    } else {
      entry.FileName = Copy(line, 4, kSoundFileNameMax);
    }
  }
}

void AllocateRrnTables(RrnTables& t) {
  t.RrnTypeTable = std::make_unique<RrnTypeArray>();
  t.SoundTable = std::make_unique<SoundArray>();
}

void ReleaseRrnTables(RrnTables& t) {
  t.SoundTable.reset();
  t.RrnTypeTable.reset();
  t.RrnCount = 0;
}

void ReadRrnLstFromFile(SharedState& state, RrnTables& t) {
  Guarded(state, "ReadRrnLstFromFile", [&] {
    RequireTables(t);
    std::string text;
    ReadReferenceFile(state, kRrnFileName, text, "an empty RRN table is");
    ReadRrnText(state, t, text);
    // A missing sound file reads as an empty one: every name stays empty.
    ReadReferenceFile(state, kSoundFileName, text, "no sound names are");
    ReadSoundText(t, text);
  });
}

std::string RrnLstText(const RrnTables& t) {
  RequireTables(t);
  std::string out;
  // The clamp keeps a corrupt RrnCount inside the array. The sentinel's line is written too,
  // because i starts at 1.
  const int count = std::clamp<int>(t.RrnCount, 0, kRrnTableEntries);
  for (int i = 1; i <= count; ++i) {
    const TRrnTypeEntry& e = (*t.RrnTypeTable)[static_cast<std::size_t>(i)];
    AppendCrLfLine(out, " " + IntToStrPad(static_cast<std::uint16_t>(e.Rrn), 5, true) + " " +
                            IntToStrPad(e.Group, 2, true) + " " + IntToStrPad(e.Sound, 2, true) +
                            " " + (e.AlarmFlag != 0 ? "Y" : "N"));
  }
  return out;
}

std::string SoundTableText(const RrnTables& t) {
  RequireTables(t);
  std::string out;
  for (int n = 1; n < kSoundTableEntries; ++n) {
    const TSoundEntry& e = (*t.SoundTable)[static_cast<std::size_t>(n)];
    AppendCrLfLine(out, IntToStrPad(e.Number, 2, true) + " " + e.FileName);
  }
  return out;
}

int WriteRrnLstToFile(SharedState& state, const RrnTables& t) {
  // When RequireTables throws, the lambda never reaches the assignment, so EINVAL is returned.
  int err = EINVAL;  // stays when the table is missing
  Guarded(state, "WriteRrnLstToFile",
          [&] { err = WriteReferenceFile(state, kRrnFileName, RrnLstText(t)); });
  return err;
}

int WriteSoundTableToFile(SharedState& state, const RrnTables& t) {
  int err = EINVAL;
  Guarded(state, "WriteSoundTableToFile",
          [&] { err = WriteReferenceFile(state, kSoundFileName, SoundTableText(t)); });
  return err;
}

RrnSearchResult SearchRrn(const RrnTypeArray& table, std::int16_t count, std::uint16_t rrn) {
  // Upper middle at every probe: the search reaches entry `count` and needs
  // entry 1 (the sentinel) only for RRN 0.
  const auto wanted = static_cast<std::int16_t>(rrn);
  int low = 1;
  // Example with Rrn values 0, 10, 20, 30 in entries 1..4 and rrn 25: mid 3 probes 20, so low
  // becomes 3. Mid 4 probes 30; that is the last probe, and the result is not found with lastProbe
  // 4.
  int high = std::clamp<int>(count, 1, kRrnTableEntries);
  int mid = (low + high + 1) / 2;
  RrnSearchResult r;
  for (;;) {
    // mid==low or mid==high means the range cannot shrink any further, so this probe ends the
    // loop.
    const bool last = mid == low || mid == high;
    r.lastProbe = mid;
    const std::int16_t probe = table[static_cast<std::size_t>(mid)].Rrn;
    if (probe == wanted) {
      r.found = true;
      return r;
    }
    if (probe < wanted) {
      low = mid;
    } else {
      high = mid;
    }
    mid = (low + high + 1) / 2;
    if (last) return r;
  }
}

RrnInfo LookupRrn(SharedState& state, const RrnTables& t, std::uint16_t RRN) {
  RrnInfo info;
  Guarded(state, "RrnToType", [&] {
    RequireTables(t);
    const RrnSearchResult r = SearchRrn(*t.RrnTypeTable, t.RrnCount, RRN);
    if (!r.found) return;
    // On a match, lastProbe is the index of the entry found.
    const TRrnTypeEntry& e = (*t.RrnTypeTable)[static_cast<std::size_t>(r.lastProbe)];
    info = RrnInfo{e.Group, e.Sound, e.AlarmFlag, true};
  });
  return info;
}

std::uint16_t RrnToType(SharedState& state, const RrnTables& t, std::uint16_t RRN) {
  return LookupRrn(state, t, RRN).group;
}

}  // namespace quorlen
