#pragma once
// Writing a file the user names (a copy target, an export, a decoded file, a
// default copied into place). The bytes go into a new file made beside the
// name (O_CREAT|O_EXCL|O_NOFOLLOW: nothing can stand in its place), which is
// filled, synced and renamed over the name. So a symbolic link, a FIFO or a
// second name of another file (a hard link into the data folder, say) at
// the name is never written through, a reader never sees half a file, and
// a write that fails leaves the old file as it was.
//
// A file that grows while the program runs (printing into a file, an
// appended copy) cannot wait for a rename: it is written in place, and only
// when the name is the file's only name (OpenInPlace).
//
// What a name may hold is checked, and refused with these errno values:
//   ELOOP   a symbolic link (also a dangling one)
//   EISDIR  a folder
//   ENODEV  not a regular file (a FIFO, a device, a socket)
//   EPERM   a file of another user
//   EACCES  a file its owner may not write
//   EMLINK  (in place only) one of several names of a file

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/file_modes.h"

namespace quorlen {

// Why a name was refused, for the user and the error log: "a symbolic
// link", "a second name of another file", ... or the system's text.
std::string NamedFileErrorText(int err);

class NamedFile {
 public:
  struct Options {
    // The mode of a file that is new at the name, less the umask. A file
    // that replaces one keeps that one's mode.
    mode_t newMode = kFileMode;
    // The program's own files (settings, tables): whatever is at the name
    // other than a folder is replaced, never written through.
    bool replaceAnything = false;
    // A file that others pick up by its name (a copy for a companion
    // program): only a name that is free is taken, and it stays free until
    // the file is complete. Begin and Commit give EEXIST for a name in use.
    bool onlyNewName = false;
  };

  NamedFile() = default;
  ~NamedFile();  // what was not committed goes
  NamedFile(const NamedFile&) = delete;
  NamedFile& operator=(const NamedFile&) = delete;

  // Checks what is at path and makes the new file beside it. 0 or an errno
  // (above, or that of making the new file: EACCES for a folder that cannot
  // be written). A file begun before and not committed goes.
  int Begin(const std::string& path, const Options& options);
  int Begin(const std::string& path) { return Begin(path, Options{}); }
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // A file was at the name when Begin looked.
  bool Existed() const { return existed_; }
  const std::string& Path() const { return path_; }

  // Writes all of bytes at the end of the new file. 0 or the errno.
  int Write(std::string_view bytes);
  // Syncs the new file and renames it over the name. 0 or the errno of the
  // step that failed; the new file is then gone and the name keeps what it
  // had.
  int Commit();
  // The new file goes; the name keeps what it had.
  void Abandon();

 private:
  int fd_ = -1;
  bool existed_ = false;
  bool onlyNewName_ = false;
  mode_t keepMode_ = 0;
  std::string path_;
  std::string temp_;
};

// The whole of bytes as the file at path, through a NamedFile.
int WriteNamedFile(const std::string& path, std::string_view bytes,
                   const NamedFile::Options& options = {});

// Opens path for writing in place (flags: O_APPEND to add at its end, or 0
// to write from its start), making it with mode (less the umask) when
// missing; created tells whether this opening made it. Refuses what Begin
// refuses and, since its bytes change in place, a file with more than one
// name (EMLINK). The descriptor, or -1 with the errno in err.
int OpenInPlace(const std::string& path, int flags, bool& created, int& err,
                mode_t mode = kFileMode);

// Makes path as a new empty file, for a library that writes it by its name
// afterwards: a name that anything (a dangling link too) holds is left
// alone. 0, EEXIST for a name in use, or another errno.
int MakeNewFile(const std::string& path, mode_t mode = kFileMode);

// Adds bytes at the end of the file at path (made when missing), in place.
int AppendToNamedFile(const std::string& path, std::string_view bytes);

}  // namespace quorlen
