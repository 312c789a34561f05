#pragma once
// The rules of the program's start-up that do not need a window: where the
// data lives, which support files come into a new data directory, the names
// that mark a running copy, the clock and reference-file checks and the
// statistics programs offered on the menu.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace quorlen {

struct DataDirectoryChoice {
  std::string WorkDir;  // ending in '/'
  bool skip = false;    // the first argument is "/skip"
  bool fromArgument = false;
};

// The last argument other than "/skip" (a relative one is taken from the
// current folder); else, when the program's folder cannot be written by the
// user (an installed program), homeDir + "Quorlen/"; else the program's folder.
DataDirectoryChoice ChooseDataDirectory(const std::vector<std::string>& args,
                                        const std::string& programDir, bool programDirWritable,
                                        const std::string& homeDir, const std::string& currentDir);

struct VerifyResult {
  bool ok = true;
  std::string WorkDir;                // normalised, ending in '/'
  std::vector<std::string> messages;  // one error box per level that failed
  std::string reason;                 // why, in the system's words ("<path>: <error>")
};
// 0 when the program may create and write files in folder, else the error
// number (the data folder's check; tests put their own in).
using FolderCheck = std::function<int(const std::string& folder)>;
int FolderWritable(const std::string& folder);
// Creates WorkDir level by level. A level that cannot be created gives
// "Error creating directory! " and the level. A data directory that exists
// but in which no file can be written fails as well: reports could never be
// stored there.
VerifyResult VerifyQuorlenPath(const std::string& WorkDir,
                               const FolderCheck& writable = FolderWritable);
// The error box of a data directory that cannot be used, with the reason on
// a line of its own when there is one.
std::string BadDataDirectoryMessage(const std::string& WorkDir, const std::string& reason = {});

// Copies one file with its date, into a new file renamed over Dest: a
// link, a second name of another file or a FIFO at Dest is refused, never
// written through. A new Dest has the source's permissions (never writable
// by others) less the umask; a Dest replaced keeps its own. Nothing happens
// when Source and Dest are the same text. False when the copy did not
// complete (whatever was at Dest is then as it was).
bool FileCopy1(const std::string& Source, const std::string& Dest);

// Brings the support files that ship with the program from its folder into
// the data directory: the RRN, filter and exchange files when missing, the
// help file every time, the sound file and the statistics programs when
// missing, then the folder "n7" and its missing ".txt" files. A file counts
// as there whatever the case of its name. The settings file is not copied.
// Returns the files copied; a line for each file that could not be copied
// (a link at its name, say) goes into refusals.
std::vector<std::string> BringSupportFiles(const std::string& ProgramDir,
                                           const std::string& WorkDir,
                                           std::vector<std::string>* refusals = nullptr);

// The program window's caption at the end of the start-up: "Quorlen " and the
// name of this copy. Other programs address the copy by it, so the local
// message endpoint keeps this name.
std::string MainCaptionOf(const std::string& QuorlenName);
// The title shown: the caption without the program's name twice (the
// default name is "Quorlen" itself, which would read "Quorlen Quorlen").
std::string WindowTitleOf(const std::string& QuorlenName);

// The start-up stops with this terminal text when the PC's date is before
// 17 January 1999; empty when the clock is fine.
std::string ClockCheckMessage(const DateTime& now);
// The terminal text for the first missing reference file (RRN, filter,
// exchange file, in this order); empty when all three are there. A name
// that holds a folder, FIFO or link counts as there.
std::string ReferenceFilesMessage(const std::string& WorkDir);

// The terminal's clearing at the end of the start-up: 40 lines of 113 blanks,
// then CR LF and cursor home.
std::string TerminalClearText();

}  // namespace quorlen
