#pragma once
// The modes the program gives the files and folders it creates. Other users
// of the machine may read the store, the logs and the copies but never change
// them, whatever umask the program was started with; secrets (the password
// key, saved reports outside the data folder, the runtime folder) are the
// user's alone. A stricter umask still takes away what it takes away.

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace quorlen {

inline constexpr mode_t kFileMode = 0644;
inline constexpr mode_t kFolderMode = 0755;
inline constexpr mode_t kSecretFileMode = 0600;
inline constexpr mode_t kSecretFolderMode = 0700;

// Makes one folder with mode. 0 when it was made or a folder is already
// there, else the errno (EEXIST when something else has the name).
int MakeFolder(const std::string& path, mode_t mode = kFolderMode);

// Makes path and every missing folder above it; the folders above get
// kFolderMode, path itself mode. 0 or the errno of the level that failed.
int MakeFolderPath(const std::string& path, mode_t mode = kFolderMode);

// The process's file-mode creation mask, read without changing it.
mode_t CurrentUmask();

// Sets the mode of a file that a library created (with 0666 or 0777 less the
// umask) to mode less the umask. A symbolic link is left alone. 0 or the
// errno.
int NarrowCreatedMode(const std::string& path, mode_t mode = kFileMode);

// Creates (or empties) path for writing through stdio, with mode. A link, a
// second name of another file or anything but a regular file of this user
// at path is refused (OpenInPlace). Null with errno set when it cannot.
std::FILE* CreateFileStream(const std::string& path, mode_t mode = kFileMode);

// Takes group and other write access out of the process's umask, so that
// what libraries create on the program's behalf is never writable by others
// either. Returns the umask found.
mode_t ForbidSharedWrites();

}  // namespace quorlen
