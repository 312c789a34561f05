/*
 * Tests TIniFile, a reader and writer of INI files that works on one file and one current section,
 * chosen by SetFileName and SetSection. Every read or write before a section is chosen throws
 * ENoIniSection. Typed reads parse text through IniTextToInt, cut numbers to their width and fall
 * back to the default on bad input. Writes change only the line they target or append lines,
 * report errno through LastError and keep a failed change pending. BeginUpdate and EndUpdate
 * gather writes into one store, and a file changed on disk is read again.
 */
#include "core/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;

class IniFileTest : public ::testing::Test {
 protected:
  // A file with one section [S] holding the given lines.
  TIniFile& Open(const std::string& body) {
    dir.WriteFile("s.ini", "[S]\r\n" + body);
    ini.SetFileName(dir / "s.ini");
    ini.SetSection("S");
    return ini;
  }
  std::string File() const { return dir.ReadFile("s.ini"); }

  TempDir dir;
  TIniFile ini;
};

// Hex is taken after $, x or 0x up to 32 bits, so 0XFFFFFFFF wraps to -1; decimal must fit the
// signed range, so 2147483648 fails. Leading blanks are skipped, trailing ones refused.
TEST(IniTextToInt, AcceptsDecimalAndHexOnly) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t value;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"+7", true, 7},
      {"-12", true, -12},
      {"  9", true, 9},
      {"$FF", true, 255},
      {"xff", true, 255},
      {"X10", true, 16},
      {"0x7fffffff", true, 2147483647},
      {"0XFFFFFFFF", true, -1},
      {"-$10", true, -16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"12a", false, 0},
      {"1 2", false, 0},
      {"3 ", false, 0},
      {"0x", false, 0},
      {"1.5", false, 0},
  };
  for (const Case& c : cases) {
    // The sentinel shows that a failed parse leaves out untouched.
    std::int32_t out = 12345;
    EXPECT_EQ(IniTextToInt(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.value : 12345) << c.text;
  }
}

TEST_F(IniFileTest, NumbersAreCutToTheirWidthAndBits) {
  Open(
      "b255=255\r\nb256=256\r\nb1000=1000\r\nbneg=-1\r\nb300=300\r\nbhex=$FF\r\nbad=abc\r\n"
      "empty=\r\nw65535=65535\r\nwneg=-12\r\nw6=100000\r\nw7=1000000\r\n"
      "lhex=$FF\r\nl12=-12345678901\r\nl13=1234567890123\r\nlspace= 77 \r\n");
  EXPECT_EQ(ini.ReadByte("b255", 9), 255);
  // Values keep only their low 8 bits: 256 gives 0, 300 gives 300-256 = 44, -1 gives 255. A value
  // over 3 characters, like 1000, gives the default.
  EXPECT_EQ(ini.ReadByte("b256", 9), 0);
  EXPECT_EQ(ini.ReadByte("b1000", 9), 9);  // 4 characters
  EXPECT_EQ(ini.ReadByte("bneg", 9), 255);
  EXPECT_EQ(ini.ReadByte("b300", 9), 44);
  EXPECT_EQ(ini.ReadByte("bhex", 9), 255);
  EXPECT_EQ(ini.ReadByte("bad", 9), 9);
  EXPECT_EQ(ini.ReadByte("empty", 9), 9);
  EXPECT_EQ(ini.ReadByte("absent", 9), 9);

  // The default is cut as well: -12 becomes 65536-12 = 65524.
  EXPECT_EQ(ini.ReadWord("absent", -12), 65524);
  EXPECT_EQ(static_cast<std::int16_t>(ini.ReadWord("absent", -12)), -12);
  EXPECT_EQ(ini.ReadWord("w65535", 1), 65535);
  EXPECT_EQ(ini.ReadWord("wneg", 1), 65524);
  // 100000 keeps its low 16 bits, 34464; a value over 6 characters gives the default.
  EXPECT_EQ(ini.ReadWord("w6", 1), 100000 & 0xFFFF);
  EXPECT_EQ(ini.ReadWord("w7", 1), 1);  // 7 characters
  EXPECT_EQ(ini.ReadWord("empty", -3), 65533);

  EXPECT_EQ(ini.ReadLongint("lhex", 0), 255);
  EXPECT_EQ(ini.ReadLongint("l12", 5), 5);      // 12 characters, but beyond 32 bits
  EXPECT_EQ(ini.ReadLongint("l13", 5), 5);      // 13 characters
  EXPECT_EQ(ini.ReadLongint("lspace", 5), 77);  // blanks around a value are not part of it
}

TEST_F(IniFileTest, BooleansAndEnumerations) {
  Open(
      "t=TRUE\r\ny=yes\r\nn=No\r\nf=false\r\none=1\r\nblank=\r\n"
      "p1=even\r\np2=Even\r\np3=mark\r\n");
  EXPECT_TRUE(ini.ReadBool("t", false));
  EXPECT_TRUE(ini.ReadBool("y", false));
  EXPECT_FALSE(ini.ReadBool("n", true));
  EXPECT_FALSE(ini.ReadBool("f", true));
  // "1" is not taken as a boolean, so the default comes back either way.
  EXPECT_TRUE(ini.ReadBool("one", true));
  EXPECT_FALSE(ini.ReadBool("one", false));
  EXPECT_TRUE(ini.ReadBool("blank", true));
  EXPECT_TRUE(ini.ReadBool("absent", true));

  // ReadEnum returns the position of the value among the |-separated names, ignoring case. An
  // unknown or blank value gives the default.
  EXPECT_EQ(ini.ReadEnum("p1", "NONE|ODD|EVEN", 0), 2);
  EXPECT_EQ(ini.ReadEnum("p2", "NONE|ODD|EVEN", 0), 2);
  EXPECT_EQ(ini.ReadEnum("p3", "NONE|ODD|EVEN", 0), 0);
  EXPECT_EQ(ini.ReadEnum("blank", "NONE|ODD|EVEN", 1), 1);

  ini.WriteBool("wt", true);
  ini.WriteBool("wf", false);
  ini.WriteEnum("e2", "NONE|ODD|EVEN", 2);
  // Index 3 is past the three names, so an empty value is written, as the check below shows.
  ini.WriteEnum("e3", "NONE|ODD|EVEN", 3);
  ini.WriteUpperString("up", "com3");
  EXPECT_TRUE(ini.ReadBool("wt", false));
  const std::string file = File();
  for (const char* line :
       {"wt=TRUE\r\n", "wf=FALSE\r\n", "e2=EVEN\r\n", "e3=\r\n", "up=COM3\r\n"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line;
  }
}

TEST_F(IniFileTest, TextsAreCutAndEmptyValuesKept) {
  Open("long=" + std::string(300, 'a') + "\r\nempty=\r\nquoted=\"  x  \"\r\n");
  // ReadString cuts values to 254 characters, defaults included, while ReadLongString keeps all
  // 300.
  EXPECT_EQ(ini.ReadString("long", ""), std::string(254, 'a'));
  EXPECT_EQ(ini.ReadString("absent", std::string(300, 'd')), std::string(254, 'd'));
  // An empty value is returned as empty, not replaced by the default.
  EXPECT_EQ(ini.ReadString("empty", "default"), "");
  EXPECT_EQ(ini.ReadString("quoted", ""), "  x  ");
  EXPECT_EQ(ini.ReadLongString("long", "").size(), 300u);
  EXPECT_EQ(ini.ReadUpperString("absent", "abc"), "ABC");

  // What is written reads back as it was, blanks and quotes at its ends included.
  for (const char* value : {" x ", "\"q\"", "'s'", "\"", "a\"b\"", "\t"}) {
    ini.WriteString("w", value);
    EXPECT_EQ(ini.ReadString("w", ""), value);
  }
  EXPECT_NE(File().find("w=\"\t\"\r\n"), std::string::npos);
  // WriteString stores at most 255 characters; WriteLongString keeps all 400.
  ini.WriteString("w", std::string(300, 'b'));
  EXPECT_EQ(ini.ReadLongString("w", ""), std::string(255, 'b'));
  ini.WriteLongString("w", std::string(400, 'c'));
  EXPECT_EQ(ini.ReadLongString("w", ""), std::string(400, 'c'));
}

// With no section chosen, reads and writes throw ENoIniSection carrying the file name, and the
// file stays as it was. Setting an empty section afterwards unchoses S.
TEST_F(IniFileTest, NoSectionRaisesWithTheFileName) {
  dir.WriteFile("s.ini", "[S]\r\nk=1\r\n");
  ini.SetFileName(dir / "s.ini");
  try {
    ini.ReadString("k", "");
    FAIL() << "no exception";
  } catch (const ENoIniSection& e) {
    EXPECT_EQ(std::string(e.what()), dir / "s.ini");
  }
  EXPECT_THROW(ini.ReadBool("k", false), ENoIniSection);
  EXPECT_THROW(ini.ReadByte("k", 0), ENoIniSection);
  EXPECT_THROW(ini.ReadEnum("k", "A|B", 0), ENoIniSection);
  EXPECT_THROW(ini.WriteString("k", "2"), ENoIniSection);
  EXPECT_THROW(ini.WriteInteger("k", 2), ENoIniSection);
  EXPECT_THROW(ini.WriteBool("k", true), ENoIniSection);
  EXPECT_THROW(ini.WriteEnum("k", "A|B", 0), ENoIniSection);
  EXPECT_EQ(File(), "[S]\r\nk=1\r\n");
  ini.SetSection("S");
  ini.SetSection("");
  EXPECT_THROW(ini.ReadString("k", ""), ENoIniSection);
}

// Section and key names are matched trimmed and ignoring case, and the first match wins. A
// repeated section is not merged, so Extra is not found. Lines before any section, comment lines,
// lines without '=' and nameless keys are never matched.
TEST_F(IniFileTest, MatchingIgnoresCaseAndTheFirstMatchWins) {
  dir.WriteFile("s.ini",
                "orphan=1\r\n"
                "; comment=1\r\n"
                "  [ Port ]  \r\n"
                "  ComPort1 = com3  \r\n"
                "comport1=COM4\r\n"
                "no equals sign\r\n"
                "=nameless\r\n"
                "[port]\r\n"
                "ComPort1=COM5\r\n"
                "Extra=only in the repeated section\r\n");
  ini.SetFileName(dir / "s.ini");
  ini.SetSection("PORT");
  EXPECT_EQ(ini.ReadString("COMPORT1", ""), "com3");
  EXPECT_EQ(ini.ReadString("Extra", "default"), "default");
  EXPECT_EQ(ini.ReadString("no equals sign", "default"), "default");
  EXPECT_EQ(ini.ReadString("", "default"), "default");
  ini.SetSection("S");
  EXPECT_EQ(ini.ReadString("orphan", "default"), "default");
}

TEST_F(IniFileTest, WritesLeaveEveryOtherLineAlone) {
  const std::string before =
      "; settings\r\n"
      "[Preferences]\r\n"
      "Compress=TRUE\r\n"
      "unknown key = kept   \r\n"
      "\r\n"
      "[Other]\n"
      "a=1\n"
      "\n"
      "[Last]\r\n"
      "z=9";  // no line end at the very end
  dir.WriteFile("s.ini", before);
  ini.SetFileName(dir / "s.ini");
  ini.SetSection("preferences");
  ini.WriteBool("COMPRESS", false);  // replaced in place, the file's spelling kept
  ini.WriteString("Added", "new");   // after the section's last line, before the blank line
  ini.SetSection("Other");
  ini.WriteString("b", "2");
  ini.SetSection("Last");
  ini.WriteString("y", "8");
  ini.SetSection("New Section");
  ini.WriteString("k", "v");
  // A replaced value keeps the file's spelling of the key. New keys follow the section's last
  // non-blank line and always end in CRLF, even in an LF file. A last line with no end gets CRLF
  // first, and a new section follows a blank line.
  EXPECT_EQ(File(),
            "; settings\r\n"
            "[Preferences]\r\n"
            "Compress=FALSE\r\n"
            "unknown key = kept   \r\n"
            "Added=new\r\n"
            "\r\n"
            "[Other]\n"
            "a=1\n"
            "b=2\r\n"
            "\n"
            "[Last]\r\n"
            "z=9\r\n"
            "y=8\r\n"
            "\r\n"
            "[New Section]\r\n"
            "k=v\r\n");
  EXPECT_EQ(ini.LastError(), 0);
}

// Without a file, reads give defaults and LoadError reports ENOENT; the first write creates the
// file with its section.
TEST_F(IniFileTest, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt) {
  ini.SetFileName(dir / "new.ini");
  ini.SetSection("S");
  EXPECT_EQ(ini.ReadString("k", "d"), "d");
  EXPECT_EQ(ini.ReadLongint("n", 7), 7);
  EXPECT_EQ(ini.LoadError(), ENOENT);
  ini.WriteInteger("n", -5);
  EXPECT_EQ(ini.LastError(), 0);
  EXPECT_EQ(dir.ReadFile("new.ini"), "[S]\r\nn=-5\r\n");
}

TEST_F(IniFileTest, ValuesCannotBreakOutOfTheirLine) {
  Open("k=1\r\n");
  // Only the text before the first line break is stored, so no extra section or key can be
  // written.
  ini.WriteString("k", "2\r\n[Port]\r\nComPort1=COM9");
  EXPECT_EQ(File(), "[S]\r\nk=2\r\n");
}

TEST_F(IniFileTest, UpdateWritesOnceAtTheEnd) {
  Open("k=1\r\n");
  ini.BeginUpdate();
  ini.WriteString("k", "2");
  ini.WriteString("j", "3");
  // Until EndUpdate, changes stay in memory; EndUpdate stores them once and returns the error
  // code.
  EXPECT_EQ(File(), "[S]\r\nk=1\r\n");
  EXPECT_EQ(ini.ReadString("k", ""), "2");  // reads see the pending change
  EXPECT_EQ(ini.EndUpdate(), 0);
  EXPECT_EQ(File(), "[S]\r\nk=2\r\nj=3\r\n");
}

TEST_F(IniFileTest, ChangesMadeOnDiskAreSeen) {
  Open("k=1\r\n");
  EXPECT_EQ(ini.ReadString("k", ""), "1");
  dir.WriteFile("s.ini", "[S]\r\nk=changed by hand\r\n");
  // The file is read again when it changes on disk, so the hand edit shows.
  EXPECT_EQ(ini.ReadString("k", ""), "changed by hand");
}

TEST_F(IniFileTest, ReadOnlyFileIsNotChanged) {
  Open("k=1\r\n");
  ASSERT_EQ(::chmod((dir / "s.ini").c_str(), 0444), 0);
  ini.WriteString("k", "2");
  // A write refused by the file system leaves the file untouched; the change is kept and stored
  // with the next write that succeeds.
  EXPECT_EQ(ini.LastError(), EACCES);
  EXPECT_EQ(File(), "[S]\r\nk=1\r\n");
  // The change stays pending and is stored once the file may be written.
  ASSERT_EQ(::chmod((dir / "s.ini").c_str(), 0644), 0);
  ini.WriteString("j", "3");
  EXPECT_EQ(ini.LastError(), 0);
  EXPECT_EQ(File(), "[S]\r\nk=2\r\nj=3\r\n");
}

TEST_F(IniFileTest, WriteIntoAMissingFolderFailsCleanly) {
  ini.SetFileName(dir / "no/such/folder/s.ini");
  ini.SetSection("S");
  ini.WriteString("k", "1");
  // The write fails with ENOENT, but the value still reads back from memory.
  EXPECT_EQ(ini.LastError(), ENOENT);
  EXPECT_EQ(ini.ReadString("k", ""), "1");
}

TEST_F(IniFileTest, UnreadableFileIsNeverReplaced) {
  ::mkdir((dir / "folder.ini").c_str(), 0755);  // a folder where the file should be
  ini.SetFileName(dir / "folder.ini");
  ini.SetSection("S");
  EXPECT_EQ(ini.ReadString("k", "d"), "d");
  EXPECT_NE(ini.LoadError(), 0);
  // When the path cannot be read as a file, writes fail rather than replace what is there.
  ini.WriteString("k", "1");
  EXPECT_NE(ini.LastError(), 0);
}

TEST_F(IniFileTest, GarbageGivesDefaultsAndSurvivesWrites) {
  using namespace std::string_literals;
  std::string garbage = "\x00\xff\xfe junk\r\n[S]\r\n=\r\n\x01k\x00=v\r\n"s;
  garbage += std::string(100000, 'x') + "=" + std::string(100000, 'y') + "\n";
  garbage += "big=" + std::string(100000, 'y') + "\n";
  garbage += "k=1\x00hidden\r\n"s;
  dir.WriteFile("g.ini", garbage);
  ini.SetFileName(dir / "g.ini");
  ini.SetSection("S");
  // A NUL ends a value, so only "1" is read.
  EXPECT_EQ(ini.ReadString("k", "d"), "1");  // the text before the NUL
  EXPECT_EQ(ini.ReadString("big", "d"), std::string(254, 'y'));
  // The 100000-character value is too long for a byte, so the default comes back.
  EXPECT_EQ(ini.ReadByte("big", 4), 4);
  EXPECT_EQ(ini.ReadLongint("x", 3), 3);
  ini.SetSection("T");
  ini.WriteString("new", "1");
  EXPECT_EQ(ini.LastError(), 0);
  const std::string after = dir.ReadFile("g.ini");
  // A write into a new section keeps every original byte and appends a blank line, the header and
  // the key after them.
  EXPECT_EQ(after.substr(0, garbage.size()), garbage);
  EXPECT_EQ(after.substr(garbage.size()), "\r\n[T]\r\nnew=1\r\n");
}

}  // namespace
}  // namespace quorlen
