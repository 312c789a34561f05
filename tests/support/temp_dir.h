#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test.

#include <string>
#include <string_view>

namespace quorlen::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, ending in '/'.
  const std::string& path() const { return path_; }
  // path() + name.
  std::string operator/(std::string_view name) const { return path_ + std::string(name); }

  // Writes a file below the folder (parent folders are created).
  void WriteFile(std::string_view name, std::string_view bytes) const;
  std::string ReadFile(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace quorlen::testing
