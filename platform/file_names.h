#pragma once
// Paths and file names. Paths use '/', folders end in '/'. Reference, queue and
// settings files are created under one fixed spelling but found whatever the
// case of the name on disk, so data copied from a case-insensitive disk opens.

#include <string>
#include <string_view>

namespace quorlen {

// dir with a '/' at its end (an empty dir stays empty).
std::string WithTrailingSlash(std::string dir);
// dir + '/' + name, with exactly one '/' between them.
std::string JoinPath(std::string_view dir, std::string_view name);

bool FileExists(const std::string& path);       // a regular file (or a link to one)
bool DirectoryExists(const std::string& path);  // a folder (or a link to one)
// A folder itself, not a link that could lead elsewhere (a '/' at the end of
// path changes nothing).
bool IsRealFolder(std::string path);

// The path of the file `name` inside `dir`: the exact spelling when it exists,
// else the first entry of dir whose name matches without regard to ASCII case,
// else dir + name (the spelling a new file is created under).
std::string FindFileNoCase(std::string_view dir, std::string_view name);

// ASCII-only case-insensitive comparison (report text is single-byte).
bool EqualsNoCase(std::string_view a, std::string_view b);

// A name that may be used as one folder of the store: not empty, not "." or
// "..", and free of '/', '\' and control characters.
bool IsSafePathComponent(std::string_view name);

}  // namespace quorlen
