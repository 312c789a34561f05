#pragma once
// The decoder's text files, each read from disk at most once per expansion and
// then walked in memory by a cursor. Operator-edited files may be anything:
// only the first kMaxN7FileBytes of a regular file are read; a missing,
// unreadable or special file counts as absent.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorlen {

inline constexpr std::size_t kMaxN7FileBytes = 1 << 20;

class N7TextFiles {
 public:
  // folder ends in '/'; files are found in it without regard to case.
  explicit N7TextFiles(std::string folder);

  const std::string& Folder() const { return folder_; }
  // The bytes of the file, or nullptr when it cannot be opened.
  const std::string* Load(std::string_view name);
  // Gives a file's bytes without touching the disk (benchmarks, fuzzing).
  void Preload(std::string_view name, std::string bytes);

 private:
  std::string folder_;
  std::map<std::string, std::optional<std::string>, std::less<>> files_;
};

// Reads a file of single characters. Lines end with LF; a CR is dropped from
// labels and texts, so files with LF-only line ends read the same.
class N7Cursor {
 public:
  explicit N7Cursor(std::string_view bytes) : bytes_(bytes) {}

  bool AtEnd() const { return pos_ >= bytes_.size(); }
  // The next character; false at the end of the file.
  bool Next(char& c) {
    if (AtEnd()) return false;
    c = bytes_[pos_++];
    return true;
  }
  // Steps back over the character Next gave last.
  void Back() {
    if (pos_ > 0) --pos_;
  }
  // The characters up to the end of the line, which is consumed; CRs dropped.
  std::string RestOfLine();
  // Consumes everything up to and including the end of the line.
  void SkipLine();

 private:
  std::size_t LineEnd() const;  // the position of the next LF, or the end

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Each line of a key file in turn, without its CR LF.
class N7Lines {
 public:
  explicit N7Lines(std::string_view bytes) : bytes_(bytes) {}
  bool Next(std::string_view& line);

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace quorlen
