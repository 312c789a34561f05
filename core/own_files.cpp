#include "core/own_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/file_names.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;

// Spelt as the program creates them; found in any case.
constexpr std::array<std::string_view, 25> kOwnTopFiles = {
    "Quorlenc.INI",    "Quorlen.Exc",     "Quorlen.Fil",   "Quorlen.Rrn",   "Quorlen.Snd",
    "Quorlen.Mnm",     "Quorlen.Pb",      "Quorlen.sec",   "Quorlen.sch",   "Quorlen.Str",
    "Quorlen.Mon",     "Quorlen.Hlp",     "QLPrtQue.IDX",  "QLCopQue.IDX",  "QLSweep.DAT",
    "QLOrder.JNL",     "QLOrder.LST",     "QLUnfiled.TXT", "Errorlog.txt",  "DefragLog.txt",
    "SerialPorts.txt", "Cmd7703List.txt", "rep.lll",       ".Quorlen.lock", "LinkPartsFiled.txt",
};

bool Digits(std::string_view s, std::size_t n) {
  if (s.size() != n) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "M<yyyymm>", the folder of a month of the store.
bool IsMonthFolder(std::string_view name) {
  return name.size() == 7 && (name[0] == 'M' || name[0] == 'm') && Digits(name.substr(1), 6);
}

// "<yyyymmdd>." and an extension that exts accepts.
template <typename Accept>
bool IsDayFile(std::string_view name, Accept exts) {
  return name.size() > 9 && Digits(name.substr(0, 8), 8) && name[8] == '.' && exts(name.substr(9));
}

bool IsStoreDayFile(std::string_view name) {
  return IsDayFile(name, [](std::string_view ext) {
    if (EqualsNoCase(ext, "IDX") || EqualsNoCase(ext, "IDM") || Digits(ext, 2)) return true;
    // Statistics of an exchange: kind H, T or B and the exchange's number.
    return ext.size() == 3 && std::string_view("HhTtBb").find(ext[0]) != std::string_view::npos &&
           Digits(ext.substr(1), 2);
  });
}

std::vector<std::string_view> Parts(std::string_view relative) {
  std::vector<std::string_view> parts;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string_view part = relative.substr(0, slash);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  return parts;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path as the system reaches it: links followed as far as it exists.
fs::path Resolved(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(path), ec);
  if (ec) p = fs::path(path).lexically_normal();
  if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();  // a trailing '/'
  return p;
}

}  // namespace

std::span<const std::string_view> OwnTopFileNames() {
  return kOwnTopFiles;
}

std::string OwnFileNameRefusal(std::string_view relative) {
  const std::vector<std::string_view> parts = Parts(relative);
  if (parts.empty()) return {};
  const std::string_view name = parts.back();
  if (parts.size() == 1) {
    for (std::string_view own : kOwnTopFiles) {
      if (EqualsNoCase(name, own)) return "the program's own file " + std::string(own);
    }
    return {};
  }
  if (IsMonthFolder(parts.front())) {
    return IsStoreDayFile(name) ? "a file of the report store" : std::string();
  }
  if (parts.size() != 2) return {};
  if (EqualsNoCase(parts.front(), "CallOut") && IsDayFile(name, [](std::string_view ext) {
        return EqualsNoCase(ext, "IDX") || EqualsNoCase(ext, "Alm") || EqualsNoCase(ext, "log");
      })) {
    return "a file of the call-out store";
  }
  if (EqualsNoCase(parts.front(), "BHI")) {
    const auto txt = [](std::string_view ext) { return EqualsNoCase(ext, "TXT"); };
    const bool kpi = name.size() > 4 && EqualsNoCase(name.substr(0, 4), "Kpi_");
    if (IsDayFile(kpi ? name.substr(4) : name, txt)) return "a file of the behaviour records";
  }
  return {};
}

std::optional<std::string> PathInDataFolder(const std::string& path, const std::string& WorkDir) {
  if (path.empty() || WorkDir.empty()) return std::nullopt;
  const fs::path p = Resolved(path);
  struct stat work {};
  if (::stat(WorkDir.c_str(), &work) != 0 || !S_ISDIR(work.st_mode)) {
    // No folder to compare with: the names alone tell.
    const std::string below = p.lexically_relative(Resolved(WorkDir)).generic_string();
    if (below.empty() || below == ".." || below.rfind("../", 0) == 0) return std::nullopt;
    return below == "." ? std::string() : below;
  }
  for (fs::path folder = p;; folder = folder.parent_path()) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && SameFile(st, work)) {
      const std::string below = p.lexically_relative(folder).generic_string();
      return below == "." ? std::string() : below;
    }
    if (!folder.has_relative_path()) break;  // the root was looked at
  }
  return std::nullopt;
}

std::string OwnFileRefusal(const std::string& path, const std::string& WorkDir) {
  if (WorkDir.empty()) return {};
  if (const std::optional<std::string> below = PathInDataFolder(path, WorkDir)) {
    if (std::string why = OwnFileNameRefusal(*below); !why.empty()) return why;
  }
  // A hard link elsewhere to a file at the top. (A second name of a day file
  // of the store cannot be found without reading the whole store; a copy
  // replaces such a name instead of writing through it, and a file written in
  // place is refused when it has more than one name.)
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return {};
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(WorkDir.c_str()), ::closedir);
  if (!dir) return {};
  while (const dirent* e = ::readdir(dir.get())) {
    for (std::string_view own : kOwnTopFiles) {
      if (!EqualsNoCase(e->d_name, own)) continue;
      struct stat st {};
      if (::stat(JoinPath(WorkDir, e->d_name).c_str(), &st) == 0 && SameFile(st, target)) {
        return "a second name of the program's own file " + std::string(own);
      }
    }
  }
  return {};
}

std::string DataFolderAround(const std::string& path) {
  const fs::path p = Resolved(path);
  for (fs::path folder = p.parent_path(); folder.has_relative_path();
       folder = folder.parent_path()) {
    if (IsMonthFolder(folder.filename().native())) {
      return WithTrailingSlash(folder.parent_path().native());
    }
  }
  const std::string own = WithTrailingSlash(p.parent_path().native());
  return FileExists(FindFileNoCase(own, "Quorlenc.INI")) ? own : std::string();
}

}  // namespace quorlen
