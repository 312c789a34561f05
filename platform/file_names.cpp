/*
 * Path helpers built on POSIX stat, lstat and readdir: joining with one '/', telling files from
 * folders, and finding a name in a folder whatever its ASCII case. FindFileNoCase tries the exact
 * spelling before it scans the folder.
 */
#include "platform/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace quorlen {

std::string WithTrailingSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  return dir;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  while (!name.empty() && name.front() == '/' && !out.empty()) name.remove_prefix(1);
  out.append(name);
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsRealFolder(std::string path) {
  // A trailing '/' would make lstat follow a link.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Only a to z is folded, by subtracting 32 to reach A to Z; bytes above 127 must match
    // exactly.
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string FindFileNoCase(std::string_view dir, std::string_view name) {
  std::string exact = JoinPath(dir, name);
  struct stat st {};
  // Any entry with the exact spelling wins, even a folder, and no scan is made.
  if (::stat(exact.c_str(), &st) == 0) return exact;
  std::string folder = dir.empty() ? std::string(".") : std::string(dir);
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.c_str()), ::closedir);
  if (!d) return exact;
  while (dirent* e = ::readdir(d.get())) {
    // The first match in readdir order is taken, and that order is not sorted, so of two names
    // that differ only in case either may come back.
    if (EqualsNoCase(e->d_name, name)) return JoinPath(dir, e->d_name);
  }
  return exact;
}

bool IsSafePathComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 32 || u == 127) return false;
  }
  return true;
}

}  // namespace quorlen
