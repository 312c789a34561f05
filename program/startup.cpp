#include "program/startup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/small_routines.h"
#include "n7/n7_folder.h"
#include "platform/file_modes.h"
#include "platform/file_names.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// 0 or the error number of the failed creation.
int MakeLevel(const std::string& path) {
  if (DirectoryExists(path)) return 0;
  if (::mkdir(path.c_str(), kFolderMode) == 0) return 0;
  const int err = errno;
  if (err == EEXIST) return DirectoryExists(path) ? 0 : ENOTDIR;
  return err;
}

std::string Reason(const std::string& path, int err) {
  return path + ": " + std::strerror(err);
}

bool CopyIfMissing(const std::string& ProgramDir, const std::string& WorkDir,
                   const std::string& name, std::vector<std::string>& copied) {
  const std::string source = FindFileNoCase(ProgramDir, name);
  if (!FileExists(source)) return false;
  // Whatever already has the name (a folder or FIFO too) is left alone: the
  // reading names what cannot be used.
  if (KindOfPath(FindFileNoCase(WorkDir, name)) != PathKind::kMissing) return false;
  if (!FileCopy1(source, WorkDir + name)) return false;
  copied.push_back(name);
  return true;
}

}  // namespace

DataDirectoryChoice ChooseDataDirectory(const std::vector<std::string>& args,
                                        const std::string& programDir, bool programDirWritable,
                                        const std::string& homeDir, const std::string& currentDir) {
  DataDirectoryChoice c;
  c.skip = !args.empty() && Lower(args.front()) == "/skip";
  for (const std::string& a : args) {
    if (Lower(a) == "/skip" || a.empty()) continue;
    c.WorkDir = a.front() == '/' ? a : WithTrailingSlash(currentDir) + a;
    c.fromArgument = true;
  }
  if (!c.fromArgument) {
    c.WorkDir = programDirWritable ? programDir : WithTrailingSlash(homeDir) + "Quorlen";
  }
  c.WorkDir = WithTrailingSlash(c.WorkDir);
  return c;
}

int FolderWritable(const std::string& folder) {
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

VerifyResult VerifyQuorlenPath(const std::string& WorkDir, const FolderCheck& writable) {
  VerifyResult r;
  std::string path = WorkDir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto make = [&r](const std::string& level) {
    if (const int err = MakeLevel(level); err != 0) {
      r.ok = false;
      r.messages.push_back("Error creating directory! " + level);
      if (r.reason.empty()) r.reason = Reason(level, err);
    }
  };
  for (std::size_t pos = path.find('/', 1); pos != std::string::npos;
       pos = path.find('/', pos + 1)) {
    make(path.substr(0, pos));
  }
  if (!path.empty()) make(path);
  if (r.ok && !path.empty() && writable) {
    if (const int err = writable(path); err != 0) {
      r.ok = false;
      r.reason = Reason(path, err);
    }
  }
  r.WorkDir = WithTrailingSlash(path);
  return r;
}

std::string BadDataDirectoryMessage(const std::string& WorkDir, const std::string& reason) {
  std::string text =
      "Bad data storage directory! " + WorkDir + "\n\r Fatal Error, Exit Program!!!!";
  if (!reason.empty()) text += "\n" + reason;
  return text;
}

bool FileCopy1(const std::string& Source, const std::string& Dest) {
  if (Source == Dest) return false;
  // A FIFO or device in the source's place is refused, never waited on.
  const int in = ::open(Source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  const int out = ::open(Dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  if (ok) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    // The shipped file's mode (a program stays executable), but never
    // writable by others.
    ::fchmod(out, st.st_mode & 0755);
  }
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(Dest.c_str());
  return ok;
}

std::vector<std::string> BringSupportFiles(const std::string& ProgramDir,
                                           const std::string& WorkDir) {
  std::vector<std::string> copied;
  if (ProgramDir == WorkDir) return copied;
  for (const char* name : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc"}) {
    CopyIfMissing(ProgramDir, WorkDir, name, copied);
  }
  const std::string help = FindFileNoCase(ProgramDir, "Quorlen.Hlp");
  if (FileExists(help)) {
    const std::string existing = FindFileNoCase(WorkDir, "Quorlen.Hlp");
    const PathKind there = KindOfPath(existing);
    if (there != PathKind::kOther &&
        FileCopy1(help, there == PathKind::kRegular ? existing : WorkDir + "Quorlen.Hlp")) {
      copied.push_back("Quorlen.Hlp");
    }
  }
  // Only what ships with the program: the program's folder also holds the
  // settings file of its own preferences (and, when it served as a data
  // directory, that data's settings), which a new data directory must not
  // inherit.
  // The statistics programs under both spellings: with ".exe" as they
  // shipped elsewhere, without it as built here.
  for (const char* name : {"Quorlen.Snd", "Vemra.exe", "VemraG.exe", "Vemra_CH.exe", "Vemratkg.exe",
                           "VemraGMH.exe", "Vemra", "VemraG", "Vemra_CH", "Vemratkg", "VemraGMH"}) {
    CopyIfMissing(ProgramDir, WorkDir, name, copied);
  }
  // Texts the operator already has (in "N7/" from a copied disk, say) are
  // the ones filled up and read, never a second folder beside them.
  const std::string n7Source = N7FolderOf(ProgramDir);
  const std::string n7Dest = N7FolderOf(WorkDir);
  MakeFolder(n7Dest);  // an error shows when the files cannot be copied
  if (DIR* dir = ::opendir(n7Source.c_str())) {
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".txt") &&
          FileExists(n7Source + name)) {
        names.push_back(name);
      }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (KindOfPath(FindFileNoCase(n7Dest, name)) != PathKind::kMissing) continue;
      if (FileCopy1(n7Source + name, n7Dest + name)) {
        copied.push_back(n7Dest.substr(WorkDir.size()) + name);
      }
    }
  }
  return copied;
}

std::string MainCaptionOf(const std::string& QuorlenName) {
  return "Quorlen " + QuorlenName;
}

std::string WindowTitleOf(const std::string& QuorlenName) {
  const std::string name = Trim(QuorlenName, TrimRule::Spaces);
  if (name.empty()) return "Quorlen";
  const std::string head = name.substr(0, 7);
  if (EqualsNoCase(head, "Quorlen") && (name.size() == 7 || name[7] == ' ')) return name;
  return MainCaptionOf(name);
}

std::string ClockCheckMessage(const DateTime& now) {
  if (DateStr(now) < "19990117") return "Set first Date and Time, then restart program!!!!!!";
  return {};
}

std::string ReferenceFilesMessage(const std::string& WorkDir) {
  struct {
    const char* file;
    const char* text;
  } const files[] = {{"Quorlen.rrn", " Quorlen.rrn not found !!"},
                     {"Quorlen.Fil", " Quorlen.fil not found !!"},
                     {"Quorlen.Exc", " Quorlen.Exc not found !!"}};
  // A name that holds something else than a readable file is not missing:
  // the tables' reading names it and what is used instead.
  for (const auto& f : files) {
    if (KindOfPath(FindFileNoCase(WorkDir, f.file)) == PathKind::kMissing) {
      return "File " + WorkDir + f.text;
    }
  }
  return {};
}

std::string TerminalClearText() {
  std::string out;
  for (int i = 0; i < 40; ++i) out += std::string(113, ' ') + "\r\n";
  out += "\r\n\x1b[H";
  return out;
}

}  // namespace quorlen
