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
#include "platform/named_file.h"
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

int CopyFileInto(const std::string& Source, const std::string& Dest) {
  if (Source == Dest) return EINVAL;
  const int in = ::open(Source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return ENODEV;
  }
  // A new copy has the shipped file's mode (a program stays executable),
  // never writable by others, less the umask; a file replaced keeps its own.
  NamedFile::Options options;
  options.newMode = st.st_mode & 0755;
  NamedFile out;
  int err = out.Begin(Dest, options);
  char buf[65536];
  while (err == 0) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    err = out.Write(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  ::close(in);
  if (err != 0) return err;  // the new file goes, whatever was at the name stays
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.Fd(), times);
  return out.Commit();
}

// What is at path in the place of a file, for a log line.
std::string ThereInstead(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return NamedFileErrorText(ELOOP);
  if (S_ISDIR(st.st_mode)) return NamedFileErrorText(EISDIR);
  return NamedFileErrorText(ENODEV);
}

// Where the support files go, and what became of them.
struct SupportCopy {
  const std::string& WorkDir;
  std::vector<std::string>& copied;
  std::vector<std::string>* refusals;

  // Copies source to dest; shown is dest's name below the data folder.
  void Copy(const std::string& source, const std::string& dest) {
    const std::string shown = dest.substr(WorkDir.size());
    if (const int err = CopyFileInto(source, dest); err == 0) {
      copied.push_back(shown);
    } else if (refusals != nullptr) {
      refusals->push_back("Default " + shown + " not copied: " + NamedFileErrorText(err));
    }
  }
  void CopyIfMissing(const std::string& ProgramDir, const std::string& name) {
    const std::string source = FindFileNoCase(ProgramDir, name);
    if (!FileExists(source)) return;
    const std::string existing = FindFileNoCase(WorkDir, name);
    switch (KindOfPath(existing)) {
      case PathKind::kMissing:
        Copy(source, WorkDir + name);
        return;
      case PathKind::kRegular:
        return;
      case PathKind::kOther:
        // Whatever else has the name (a link, a folder, a FIFO) is left
        // alone, never written through; the reading names what it cannot use.
        if (refusals != nullptr) {
          refusals->push_back("Default " + name + " not copied: " + ThereInstead(existing));
        }
        return;
    }
  }
};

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
  return CopyFileInto(Source, Dest) == 0;
}

std::vector<std::string> BringSupportFiles(const std::string& ProgramDir,
                                           const std::string& WorkDir,
                                           std::vector<std::string>* refusals) {
  std::vector<std::string> copied;
  if (ProgramDir == WorkDir) return copied;
  SupportCopy copy{WorkDir, copied, refusals};
  for (const char* name : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc"}) {
    copy.CopyIfMissing(ProgramDir, name);
  }
  const std::string help = FindFileNoCase(ProgramDir, "Quorlen.Hlp");
  if (FileExists(help)) {
    const std::string existing = FindFileNoCase(WorkDir, "Quorlen.Hlp");
    if (KindOfPath(existing) != PathKind::kOther) {
      copy.Copy(help, FileExists(existing) ? existing : WorkDir + "Quorlen.Hlp");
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
    copy.CopyIfMissing(ProgramDir, name);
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
      copy.Copy(n7Source + name, n7Dest + name);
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
