/*
 * Tests RrnTableEditor, which copies RrnTables into editable string rows, checks them and writes
 * them back. Tables builds the tables from RRN list text through ReadRrnText, and RrnLstText turns
 * them back into that text. Each line holds an RRN, a group, a sound and a Y/N flag. SaveRrnTables
 * writes the list and sound files and returns one message per file it could not write.
 */
#include "mainwindow/rrn_table_editor.h"

#include <gtest/gtest.h>

#include "core/program_context.h"
#include "core/shared_state.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

RrnTables Tables(std::string_view rrnText) {
  RrnTables t;
  AllocateRrnTables(t);
  SharedState st;
  ReadRrnText(st, t, rrnText);
  return t;
}

// Three rows: 00000 first, then RRN 1234 in group 5 with sound 7 and flag Y, then 1500 in group 3
// with sound 00.
constexpr std::string_view kThree = " 00000 00 00 N\r\n 01234 05 07 Y\r\n 01500 03 00 N\r\n";

TEST(RrnTableEditor, OpenedThenAppliedKeepsTheFileText) {
  RrnTables t = Tables(kThree);
  RrnTableEditor e(t);
  ASSERT_EQ(e.rows.size(), 3U);
  EXPECT_EQ(e.rows[1].rrn, "01234");
  EXPECT_EQ(e.rows[1].sound, "07");
  // Sound 00 shows as two blanks in the editor and is written back as 00.
  EXPECT_EQ(e.rows[2].sound, "  ");
  // An empty result from Check means the rows can be saved.
  EXPECT_FALSE(e.Check());
  e.ApplyTo(t);
  EXPECT_EQ(RrnLstText(t), kThree);
}

TEST(RrnTableEditor, AddSuggestsFreeNumbersAndRefusesTakenOnes) {
  RrnTables t = Tables(" 00000 00 00 N\r\n 00001 01 00 N\r\n 00013 01 00 N\r\n 00014 01 00 N\r\n");
  RrnTableEditor e(t);
  // StepUp from 12 and StepDown from 15 both pass over the taken 13 and 14.
  EXPECT_EQ(e.StepUp("00012"), 15);
  EXPECT_EQ(e.StepDown("00015"), 12);
  EXPECT_EQ(e.StepDown("00002"), 2);
  // Both a taken start and an out-of-range one lead to 2, the lowest free number here.
  EXPECT_EQ(e.FirstSuggestion(1), 2);
  EXPECT_EQ(e.FirstSuggestion(25000), 2);
  struct Case {
    const char* typed;
    const char* label;
    bool added;
  };
  // Zero, empty and non-digit text are wrong input. 20000, 65537 and the existing 13 get the RRN
  // exists label. Only 777 is added, padded to 00777.
  const Case cases[] = {{"0", "Wrong input", false},   {"", "Wrong input", false},
                        {"abc", "Wrong input", false}, {"20000", "RRN exists", false},
                        {"13", "RRN exists", false},   {"65537", "RRN exists", false},
                        {"777", "Input Okay", true}};
  for (const Case& c : cases) {
    const auto out = e.Add(c.typed);
    EXPECT_EQ(out.label, c.label) << c.typed;
    EXPECT_EQ(out.added, c.added) << c.typed;
  }
  // "65537" is not RRN 1: it was refused above rather than wrapped.
  EXPECT_EQ(e.rows[4].rrn, "00777");
  EXPECT_EQ(e.rows.size(), 5U);
}

TEST(RrnTableEditor, OkRefusesWhatCannotBeSaved) {
  struct Case {
    int row;
    const char* rrn;
    const char* group;
    const char* message;  // "" passes
  };
  // Group 41 is out of range, a duplicate RRN is reported with both rows, and 65537 is above
  // 32767. RRN 32767 in group 40 passes.
  const Case cases[] = {
      {1, "01234", "41",
       "Group number must be from 1 to 40 only\n\rGroup number out of range for RRN 01234"},
      {1, "01500", "05", "The RRN 01500 in row 2 is already in row 1."},
      {2, "65537", "03", "The RRN \"65537\" in row 2 is not a number from 1 to 32767."},
      {2, "32767", "40", ""},
  };
  for (const Case& c : cases) {
    RrnTables t = Tables(kThree);
    RrnTableEditor e(t);
    e.rows[static_cast<std::size_t>(c.row)].rrn = c.rrn;
    e.rows[static_cast<std::size_t>(c.row)].group = c.group;
    EXPECT_EQ(e.Check().value_or(""), c.message) << c.rrn;
  }
}

TEST(RrnTableEditor, UnsortedEditsSaveSortedWithTheirFlags) {
  RrnTables t = Tables(kThree);
  RrnTableEditor e(t);
  e.rows[1].rrn = "02000";  // the alarmed RRN moves past 01500
  ASSERT_FALSE(e.Check());
  e.ApplyTo(t);
  // ApplyTo writes the rows sorted by RRN, and the group, sound and Y flag move with their row.
  EXPECT_EQ(RrnLstText(t), " 00000 00 00 N\r\n 01500 03 00 N\r\n 02000 05 07 Y\r\n");
}

TEST(RrnTableEditor, SoundToGroupUsesTheLoadedGroups) {
  RrnTables t = Tables(" 00000 00 00 N\r\n 00010 07 00 N\r\n 00011 07 00 N\r\n 00012 03 00 N\r\n");
  RrnTableEditor e(t);
  e.rows[2].group = "03";  // an unsaved edit does not move the row out of group 7
  e.rows[1].sound = "12";
  // Row 1's sound goes to the rows of its group as loaded. Row 2 takes 12 despite its edit, while
  // row 3 in group 3 keeps blanks.
  e.SoundToGroup(1);
  EXPECT_EQ(e.rows[2].sound, "12");
  EXPECT_EQ(e.rows[3].sound, "  ");
}

TEST(RrnTableEditor, WaveFiles) {
  testing::TempDir dir;
  dir.WriteFile("Alarm.WAV", "RIFF");
  RrnTables t = Tables(kThree);
  RrnTableEditor e(t);
  // Sound 3 is refused with a message; slot 6 can be set.
  EXPECT_EQ(e.SetWave(3, dir / "Alarm.WAV").value_or(""),
            "The first five sound are fixed,\r see help on sound");
  // A missing file gives no message and leaves the slot empty.
  EXPECT_FALSE(e.SetWave(6, dir / "missing.wav"));
  EXPECT_EQ(e.sounds[6], "");
  // A name holding a line break is refused with a message.
  EXPECT_TRUE(e.SetWave(6, dir.path() + "a\r\n07 b.wav"));
  EXPECT_FALSE(e.SetWave(6, dir / "Alarm.WAV"));
  EXPECT_EQ(e.sounds[6], dir / "Alarm.WAV");  // the case is kept
}

TEST(RrnTableEditor, FullTableCannotAdd) {
  std::string text = " 00000 00 00 N\r\n";
  // Rows 0 to 1999 make 2000 rows, which fills the table.
  for (int i = 1; i <= 1999; ++i) {
    text +=
        " " + std::string(5 - std::to_string(i).size(), '0') + std::to_string(i) + " 01 00 N\r\n";
  }
  RrnTables t = Tables(text);
  RrnTableEditor e(t);
  EXPECT_FALSE(e.CanAdd());
  // With the table full, Add refuses even a free number, using the same label as for a taken one.
  EXPECT_EQ(e.Add("5000").label, "RRN exists");
}

TEST(SaveRrnTables, NamesTheFileThatFailed) {
  FakeClock clock;
  ProgramContext ctx(clock);
  testing::TempDir dir;
  AllocateRrnTables(ctx.tables);
  // The work folder does not exist, so both writes fail and each message names its path.
  ctx.state.WorkDir = dir.path() + "gone/";
  const RrnTableEditor e(ctx.tables);
  const std::vector<std::string> failures = SaveRrnTables(ctx.state, ctx.tables, e);
  ASSERT_EQ(failures.size(), 2U);
  EXPECT_NE(failures[0].find("gone/Quorlen.Rrn"), std::string::npos) << failures[0];
  EXPECT_NE(failures[1].find("gone/Quorlen.Snd"), std::string::npos) << failures[1];
}

}  // namespace
}  // namespace quorlen
