#pragma once
// The lines of an imported text, whatever its line ends: CR LF, LF and CR
// alone each end a line, as they do for the reports the main port receives.
// The text comes in pieces (blocks of a file, slices of a pasted text); a
// CR LF split between two pieces is still one line end. A line longer than
// the bound is handed out in pieces of the bound, so no text can exhaust
// memory; a line exactly as long as the bound is one line.
//
// Used by the report import's reading and reformatting of "rep.lll" and by
// the paste, so that a file and a paste of the same text give the same lines.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace quorlen {

// An imported line longer than this is filed in pieces, each a line of its
// own.
inline constexpr std::size_t kMaxImportLine = 65536;

class LineSplitter {
 public:
  explicit LineSplitter(std::size_t maxLine) : maxLine_(maxLine) {}

  // More of the text, after what came before.
  void Add(std::string_view piece);
  // The next line, without its end: true when one is complete. With ended
  // (no more pieces come), the rest after the last line end is the last line.
  bool Next(std::string& line, bool ended);
  // Forgets everything: a new text follows.
  void Clear();
  // Bytes added and not yet handed out in a line.
  std::size_t Waiting() const { return buffer_.size() - at_; }

 private:
  std::size_t maxLine_;
  std::string buffer_;
  std::size_t at_ = 0;
  // The last line ended in a CR at the end of a piece: an LF that opens the
  // next piece belongs to it.
  bool crPending_ = false;
};

// The next line of a file read through splitter, in blocks: false at the
// end of the file (or when it cannot be read: std::ferror tells).
bool ReadSplitLine(std::FILE* f, LineSplitter& splitter, std::string& line);

}  // namespace quorlen
