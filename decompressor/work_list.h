#pragma once
// Vorpak's work list: the files to be decoded, as full paths (bytes, case
// kept), each file at most once however it was named, and the rule of the
// window's OK button.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quorlen {

// The path that names the file: links and "." and ".." resolved when the
// file exists, else the path made absolute and tidied by its text.
std::string CanonicalPath(const std::string& path);

// Every entry of folder that is not a folder (files of any kind, links to
// them), as full paths in byte order. Empty when the folder cannot be read.
std::vector<std::string> ListFolderFiles(const std::string& folder);

class WorkList {
 public:
  const std::vector<std::string>& items() const { return items_; }
  bool empty() const { return items_.empty(); }
  bool Contains(const std::string& path) const;

  // Adds the files that the list does not hold yet (double click, "&Add");
  // the OK button is enabled.
  void Add(const std::vector<std::string>& paths);
  // "Add All": when there are files, the list becomes exactly them.
  void ReplaceAll(const std::vector<std::string>& paths);
  // "&Remove": the items at rows (any order, out-of-range rows ignored) go;
  // the OK button stays enabled only while items remain.
  void Remove(std::vector<int> rows);
  // The Delete key in the list: removes the selected rows and gives the row
  // to make current afterwards (the current row, kept within the list; -1
  // when the list is empty).
  int DeleteKey(const std::vector<int>& selected, int current);
  // The first n items go (those a stopped run handled).
  void RemoveFirst(std::size_t n);
  void Clear();

  bool okEnabled() const { return okEnabled_; }
  void SetOkEnabled(bool enabled) { okEnabled_ = enabled; }

 private:
  std::vector<std::string> items_;
  std::vector<std::string> keys_;  // canonical path of each item
  // The same paths, to find a file among thousands at once.
  std::unordered_set<std::string> held_;
  bool okEnabled_ = false;
};

}  // namespace quorlen
