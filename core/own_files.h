#pragma once
// The files the program keeps in its data folder, which no file written for
// the user may take the place of: a copy, a print file, a saved list or a
// decoded file named like one of them would be renamed over it (or written
// into it) and the reports, tables or settings it held would be gone.
//
// They are, below the data folder (names compared without regard to ASCII
// case, as the program finds them):
//   - the report store: below a month folder "M<yyyymm>", the day files
//     "<yyyymmdd>.IDX" (day index), ".IDM" (report monitor), ".<gg>" (data
//     file of a report group) and ".H<nn>", ".T<nn>", ".B<nn>" (statistics);
//   - the call-out store: "CallOut/<yyyymmdd>.IDX", ".Alm", ".log";
//   - the behaviour records: "BHI/<yyyymmdd>.TXT", "BHI/Kpi_<yyyymmdd>.TXT";
//   - at the top, the settings, reference, queue and log files
//     ("Quorlenc.INI", "Quorlen.Exc", "QLPrtQue.IDX", "Errorlog.txt" ...).
// Any other file there (one of the user's own, a copy in "FlatFiles/", a
// decoded file beside its data file) may be written.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorlen {

// The names of the files at the top of the data folder that are the
// program's own, as the program creates them.
std::span<const std::string_view> OwnTopFileNames();
// Why the path relative to the data folder (its parts separated by '/',
// "Quorlen.Exc", "M202612/Day17/20261217.00") names one of the program's
// own files; empty when it does not.
std::string OwnFileNameRefusal(std::string_view relative);

// Where path lies in the data folder WorkDir: its path below it ("" for the
// folder itself), or nothing when it lies elsewhere. Symbolic links on the
// way and other ways into the folder (a bind mount) count: the folders the
// path goes through are compared with the data folder by device and inode.
std::optional<std::string> PathInDataFolder(const std::string& path, const std::string& WorkDir);

// Why path may not take a file written for the user: it is one of the
// program's own files of WorkDir, under any spelling or way in, or a file
// that is another name of one of the files at the data folder's top (a hard
// link). Empty when it may, and when WorkDir is empty.
std::string OwnFileRefusal(const std::string& path, const std::string& WorkDir);

// The data folder that path lies in, as its folders show it, for a program
// that is not told where the data folder is (Vorpak): the folder holding the
// month folder "M<yyyymm>" that path lies below, else path's own folder when
// it holds the settings file "Quorlenc.INI"; empty when neither.
std::string DataFolderAround(const std::string& path);

}  // namespace quorlen
