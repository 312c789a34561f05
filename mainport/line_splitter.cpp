/*
 * Cuts a byte stream into lines held in one buffer with a read offset at_: Add appends pieces,
 * Next hands out lines and moves at_, and ReadSplitLine feeds a file's blocks until Next has a
 * line.
 */
#include "mainport/line_splitter.h"

namespace quorlen {
namespace {

constexpr std::size_t kReadBlock = 1 << 16;

}  // namespace

void LineSplitter::Add(std::string_view piece) {
  // Handed-out bytes are dropped only once they are at least half the buffer, so each erase moves
  // no more bytes than it frees.
  if (at_ > 0 && at_ >= buffer_.size() / 2) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
  buffer_.append(piece);
}

void LineSplitter::Clear() {
  buffer_.clear();
  at_ = 0;
  crPending_ = false;
}

bool LineSplitter::Next(std::string& line, bool ended) {
  if (crPending_) {
    // A CR ended the last piece and nothing follows yet: wait to see whether an LF comes.
    if (at_ == buffer_.size() && !ended) return false;  // the LF may come next
    if (at_ < buffer_.size() && buffer_[at_] == '\n') ++at_;
    crPending_ = false;
  }
  const std::string_view rest = std::string_view(buffer_).substr(at_);
  if (rest.empty()) return false;
  // A line end right after a line of the bound's length still ends that line.
  const std::size_t look = rest.size() > maxLine_ ? maxLine_ + 1 : rest.size();
  const std::size_t end = rest.substr(0, look).find_first_of("\r\n");
  if (end == std::string_view::npos) {
    if (rest.size() > maxLine_) {
      line.assign(rest.substr(0, maxLine_));
      at_ += maxLine_;
      return true;
    }
    if (!ended) return false;
    line.assign(rest);
    at_ = buffer_.size();
    return true;
  }
  line.assign(rest.substr(0, end));
  at_ += end + 1;
  if (rest[end] == '\r') {
    if (end + 1 < rest.size()) {
      if (rest[end + 1] == '\n') ++at_;
    } else {
      // The CR was the last byte seen; crPending_ lets the next call skip an LF at the start of
      // the next piece.
      crPending_ = true;
    }
  }
  return true;
}

bool ReadSplitLine(std::FILE* f, LineSplitter& splitter, std::string& line) {
  char block[kReadBlock];
  for (;;) {
    // Tested before Next, so a last line without an end is handed out once the file has ended or
    // failed.
    const bool ended = std::feof(f) != 0 || std::ferror(f) != 0;
    if (splitter.Next(line, ended)) return true;
    if (ended) return false;
    const std::size_t got = std::fread(block, 1, sizeof block, f);
    splitter.Add(std::string_view(block, got));
  }
}

}  // namespace quorlen
