/*
 * Keeps the work list as two parallel vectors, each item as it was given and its canonical path,
 * plus a set of those canonical paths, so a file reached under two names is held only once.
 * CanonicalPath resolves the path through the file system when the file exists, and otherwise
 * makes it absolute and tidies it by its text alone. Add, Remove, RemoveFirst and Clear change all
 * three together, which keeps the set equal to the keys of the items held.
 */
#include "decompressor/work_list.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace quorlen {
namespace {

// "/a/./b//c/../d" -> "/a/b/d", by the text alone.
std::string TidyAbsolute(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  // The bound is <= rather than < so that the text after the last slash is still taken as a part.
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(at, slash - at);
    if (part == "..") {
      // A ".." at the root has nothing to pop and is dropped, so "/../x" gives "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  // When every part cancels out, as in "/a/..", the result is the root.
  return out.empty() ? "/" : out;
}

}  // namespace

std::string CanonicalPath(const std::string& path) {
  struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
  };
  // realpath with a null buffer allocates its result, which FreeDeleter releases; it fails for a
  // file that does not exist.
  if (std::unique_ptr<char, FreeDeleter> real(::realpath(path.c_str(), nullptr)); real) {
    return real.get();
  }
  if (!path.empty() && path.front() == '/') return TidyAbsolute(path);
  char cwd[PATH_MAX];
  // Without a working directory, the relative path is taken from the root.
  if (::getcwd(cwd, sizeof cwd) == nullptr) return TidyAbsolute("/" + path);
  return TidyAbsolute(std::string(cwd) + "/" + path);
}

std::vector<std::string> ListFolderFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return files;
  // The separator is added only when it is missing, so "/d/" and "/d" give the same paths.
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = prefix + name;
    struct stat st {};
    // A link counts as what it points at; a broken one is a file (that
    // cannot be read).
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    files.push_back(path);
  }
  // std::string compares char by char, which gives byte order.
  std::sort(files.begin(), files.end());
  return files;
}

bool WorkList::Contains(const std::string& path) const {
  return held_.contains(CanonicalPath(path));
}

void WorkList::Add(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::string key = CanonicalPath(path);
    // A duplicate is skipped, so the first spelling of a file is the one that stays listed.
    if (!held_.insert(key).second) continue;
    items_.push_back(path);
    keys_.push_back(std::move(key));
  }
  // OK is enabled even when every path was already held.
  okEnabled_ = true;
}

void WorkList::ReplaceAll(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  Clear();
  Add(paths);
}

void WorkList::Remove(std::vector<int> rows) {
  if (rows.empty()) return;
  // Marking rows first lets duplicate rows count once, and the compaction below keeps order in one
  // pass.
  std::vector<bool> gone(items_.size(), false);
  for (const int row : rows) {
    if (row >= 0 && static_cast<std::size_t>(row) < items_.size()) {
      gone[static_cast<std::size_t>(row)] = true;
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (gone[i]) {
      held_.erase(keys_[i]);
      continue;
    }
    if (kept != i) {
      items_[kept] = std::move(items_[i]);
      keys_[kept] = std::move(keys_[i]);
    }
    ++kept;
  }
  items_.resize(kept);
  keys_.resize(kept);
  okEnabled_ = !items_.empty();
}

void WorkList::RemoveFirst(std::size_t n) {
  // A count beyond the list is clamped, so it empties the list.
  n = std::min(n, items_.size());
  for (std::size_t i = 0; i < n; ++i) held_.erase(keys_[i]);
  items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(n));
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(n));
}

int WorkList::DeleteKey(const std::vector<int>& selected, int current) {
  if (items_.empty()) return -1;
  const int last = static_cast<int>(items_.size()) - 1;
  // Clamped before removal: with 5 items and current 7 it becomes 4; if 2 rows then go, min(4, 2)
  // gives 2.
  const int remembered = std::clamp(current, 0, last);
  Remove(selected);
  return items_.empty() ? -1 : std::min(remembered, static_cast<int>(items_.size()) - 1);
}

// The OK state is left as it was.
void WorkList::Clear() {
  items_.clear();
  keys_.clear();
  held_.clear();
}

}  // namespace quorlen
