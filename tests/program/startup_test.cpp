#include "program/startup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include "platform/file_names.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

TEST(DataDirectory, ChosenByArgumentsThenByTheProgramsFolder) {
  struct Case {
    std::vector<std::string> args;
    bool writable;
    std::string workDir;
    bool skip;
  } cases[] = {
      {{}, true, "/opt/q/", false},
      {{}, false, "/home/ann/Quorlen/", false},
      {{"/d/a", "/skip", "/e/b"}, true, "/e/b/", false},
      {{"/skip"}, false, "/home/ann/Quorlen/", true},
      {{"/SKIP", "/d/a/"}, true, "/d/a/", true},
      {{"Data"}, true, "/work/Data/", false},  // relative to the current folder
  };
  for (const Case& c : cases) {
    const auto got = ChooseDataDirectory(c.args, "/opt/q/", c.writable, "/home/ann", "/work");
    EXPECT_EQ(got.WorkDir, c.workDir);
    EXPECT_EQ(got.skip, c.skip);
  }
}

// The data folder must exist in the end and take files: missing levels are
// made; a level that cannot be made, or a folder that cannot be written (the
// check is faked: tests may run as root), stops the start-up with the
// system's reason.
TEST(DataDirectory, VerifyMakesTheFolderOrSaysWhyItCannotBeUsed) {
  testing::TempDir dir;
  dir.WriteFile("file", "x");  // a file where a folder should be
  dir.WriteFile("ro/old", "x");
  const FolderCheck readOnly = [&](const std::string& f) {
    return f == dir / "ro" ? EACCES : FolderWritable(f);
  };
  struct Case {
    std::string path;
    bool ok;
    std::vector<std::string> messages;
    std::string reason;
  };
  const Case cases[] = {
      {dir / "A/B/C", true, {}, ""},  // missing: made level by level
      {dir / "file/Data/",
       false,
       {"Error creating directory! " + dir / "file",
        "Error creating directory! " + dir / "file/Data"},
       dir / "file" + ": Not a directory"},
      {dir / "ro/", false, {}, dir / "ro" + ": Permission denied"},
  };
  for (const Case& c : cases) {
    const VerifyResult r = VerifyQuorlenPath(c.path, readOnly);
    EXPECT_EQ(r.ok, c.ok) << c.path;
    EXPECT_EQ(r.messages, c.messages) << c.path;
    EXPECT_EQ(r.reason, c.reason) << c.path;
  }
  EXPECT_EQ(VerifyQuorlenPath(dir / "A/B/C", readOnly).WorkDir, dir / "A/B/C/");
  EXPECT_TRUE(DirectoryExists(dir / "A/B/C"));
  EXPECT_EQ(BadDataDirectoryMessage("/x/"),
            "Bad data storage directory! /x/\n\r Fatal Error, Exit Program!!!!");
  EXPECT_EQ(
      BadDataDirectoryMessage("/x/", "/x: Permission denied"),
      "Bad data storage directory! /x/\n\r Fatal Error, Exit Program!!!!\n/x: Permission denied");
}

// Texts copied from a case-insensitive disk sit in "N7/": that folder is
// filled, and no second "n7/" is made beside it.
TEST(SupportFiles, TheN7TextsGoIntoTheFolderThatExists) {
  testing::TempDir program, data;
  program.WriteFile("N7/ssf.txt", "program ssf");
  program.WriteFile("N7/si.txt", "program si");
  data.WriteFile("N7/SI.TXT", "edited");
  EXPECT_EQ(BringSupportFiles(program.path(), data.path()), std::vector<std::string>{"N7/ssf.txt"});
  EXPECT_EQ(data.ReadFile("N7/ssf.txt"), "program ssf");
  EXPECT_EQ(data.ReadFile("N7/SI.TXT"), "edited");
  EXPECT_FALSE(DirectoryExists(data / "n7"));
}

TEST(SupportFiles, MissingOnesAreCopiedTheHelpFileAlways) {
  testing::TempDir program, data;
  for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc", "Quorlen.Hlp", "Quorlenc.INI",
                        "Quorlen.Snd", "Vemra.exe", "n7/ssf.txt", "n7/si.txt", "n7/readme.doc"}) {
    program.WriteFile(f, std::string("program ") + f);
  }
  ::chmod((program / "Vemra.exe").c_str(), 0755);
  data.WriteFile("QUORLEN.FIL", "mine");  // found whatever its case
  data.WriteFile("Quorlen.SND", "mine");
  data.WriteFile("Quorlen.Hlp", "old help");
  data.WriteFile("n7/si.txt", "mine");
  const auto copied = BringSupportFiles(program.path(), data.path());
  EXPECT_EQ(copied, (std::vector<std::string>{"Quorlen.Rrn", "Quorlen.Exc", "Quorlen.Hlp",
                                              "Vemra.exe", "n7/ssf.txt"}));
  EXPECT_EQ(data.ReadFile("QUORLEN.FIL"), "mine");
  EXPECT_FALSE(FileExists(data / "Quorlen.Fil"));
  EXPECT_FALSE(FileExists(data / "Quorlen.Snd"));
  // The program folder's own settings are no default for a new data directory.
  EXPECT_FALSE(FileExists(FindFileNoCase(data.path(), "Quorlenc.INI")));
  EXPECT_EQ(data.ReadFile("Quorlen.Hlp"), "program Quorlen.Hlp");
  EXPECT_EQ(data.ReadFile("n7/si.txt"), "mine");
  EXPECT_FALSE(FileExists(data / "n7/readme.doc"));
  struct stat a {
  }, b{};
  ::stat((program / "Vemra.exe").c_str(), &a);
  ::stat((data / "Vemra.exe").c_str(), &b);
  EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);  // date and mode kept
  EXPECT_EQ(b.st_mode & 0777, 0755u);
  // Running in the program's own folder copies nothing.
  EXPECT_TRUE(BringSupportFiles(program.path(), program.path()).empty());
  EXPECT_FALSE(FileCopy1(program / "Quorlen.Rrn", program / "Quorlen.Rrn"));
  EXPECT_FALSE(FileCopy1(program / "missing", data / "x"));
  EXPECT_FALSE(FileExists(data / "x"));
}

TEST(StartupChecks, ClockAndReferenceFiles) {
  EXPECT_EQ(ClockCheckMessage({1999, 1, 16, 23, 59, 0, 0}),
            "Set first Date and Time, then restart program!!!!!!");
  EXPECT_EQ(ClockCheckMessage({1999, 1, 17, 0, 0, 0, 0}), "");
  testing::TempDir data;
  EXPECT_EQ(ReferenceFilesMessage(data.path()),
            "File " + data.path() + " Quorlen.rrn not found !!");
  data.WriteFile("QUORLEN.RRN", "");
  EXPECT_EQ(ReferenceFilesMessage(data.path()),
            "File " + data.path() + " Quorlen.fil not found !!");
  data.WriteFile("Quorlen.Fil", "");
  EXPECT_EQ(ReferenceFilesMessage(data.path()),
            "File " + data.path() + " Quorlen.Exc not found !!");
  data.WriteFile("Quorlen.Exc", "");
  EXPECT_EQ(ReferenceFilesMessage(data.path()), "");
}

TEST(StartupChecks, TheTitleNamesTheProgramOnce) {
  struct Case {
    const char* name;
    const char* title;
  };
  const Case cases[] = {
      {"Quorlen", "Quorlen"},
      {"", "Quorlen"},
      {"quorlen", "quorlen"},
      {"Quorlen Oslo", "Quorlen Oslo"},
      {"Oslo North", "Quorlen Oslo North"},
      {"Quorlenx", "Quorlen Quorlenx"},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowTitleOf(c.name), c.title) << c.name;
  // Other programs find this copy under the full caption.
  EXPECT_EQ(MainCaptionOf("Quorlen"), "Quorlen Quorlen");
}

TEST(StartupChecks, TerminalClearTextBlanksTheScreenAndHomesTheCursor) {
  const std::string clear = TerminalClearText();
  EXPECT_EQ(clear.size(), 40u * 115u + 5u);
  EXPECT_EQ(clear.substr(clear.size() - 5), "\r\n\x1b[H");
}

}  // namespace
}  // namespace quorlen
