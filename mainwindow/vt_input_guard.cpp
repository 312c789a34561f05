#include "mainwindow/vt_input_guard.h"

#include <algorithm>
#include <cstring>

namespace quorlen {

void VtInputGuard::Admit(std::string& bytes, std::size_t from, int width) {
  char* const p = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t kept = from;
  for (std::size_t at = from; at < size;) {
    if (state_ == State::Normal) {
      // A run of printable ASCII, the bulk of a report, in one step.
      std::size_t end = at;
      while (end < size && static_cast<unsigned char>(p[end]) >= 0x20 &&
             static_cast<unsigned char>(p[end]) < 0x7F) {
        ++end;
      }
      if (end > at) {
        const std::size_t room =
            lineChars_ < width ? static_cast<std::size_t>(width - lineChars_) : 0;
        const std::size_t take = std::min(room, end - at);
        if (kept != at) std::memmove(p + kept, p + at, take);
        kept += take;
        lineChars_ += static_cast<int>(take);
        lastDropped_ = take < end - at;
        at = end;
        continue;
      }
    }
    const char c = p[at++];
    if (Take(static_cast<unsigned char>(c), width)) p[kept++] = c;
  }
  bytes.resize(kept);
}

bool VtInputGuard::Take(unsigned char c, int width) {
  // The parser's first tests, made in every state.
  if (c == 0x00 || c == 0x7F) return true;  // ignored
  if (c == 0x18 || c == 0x1A) {             // CAN, SUB: the sequence is off
    state_ = State::Normal;
    lastDropped_ = false;
    return true;
  }
  if (c == 0x1B) {
    state_ = state_ == State::String ? State::StringEscape : State::Escape;
    escIntermediates_ = 0;
    lastDropped_ = false;
    return true;
  }
  if (c == 0x07 && state_ == State::String) {
    state_ = State::Normal;
    return true;
  }
  if (c < 0x20) {
    // Other control characters act at once, inside a sequence too.
    if (c == '\r' || c == '\n' || c == '\v' || c == '\f') lineChars_ = 0;
    if (c == 0x0E || c == 0x0F) modesChanged_ = true;  // another character set
    lastDropped_ = false;
    return true;
  }
  const bool text = state_ == State::Normal;
  if (!text) lastDropped_ = false;
  switch (state_) {
    case State::StringEscape:
      if (c == '\\') {
        state_ = State::Normal;
        return true;
      }
      state_ = State::Escape;
      [[fallthrough]];
    case State::Escape:
      if (c == 'P' || c == ']') {
        state_ = State::String;
      } else if (c == '[') {
        state_ = State::CsiLeader;
        csiMarked_ = false;
      } else if (c >= 0x20 && c <= 0x2F) {
        ++escIntermediates_;
        modesChanged_ = true;  // a character set designation, or the like
      } else if (escIntermediates_ == 0 && c >= 0x40 && c <= 0x5F) {
        if (c == 'H') modesChanged_ = true;  // a tab stop set
        Dispatched(false);
      } else if (c >= 0x30 && c <= 0x7E) {
        Dispatched(false);
      }
      // Anything else the parser passes over, still after its ESC.
      return true;
    case State::CsiLeader:
      if (c >= 0x3C && c <= 0x3F) {
        csiMarked_ = true;
        return true;
      }
      state_ = State::CsiArgs;
      separators_ = 0;
      value_ = 0;
      parametersFull_ = false;
      [[fallthrough]];
    case State::CsiArgs:
      if (c >= '0' && c <= '9') {
        const long next = value_ * 10 + (c - '0');
        if (parametersFull_ || next > kMaxParameterValue) return false;
        value_ = next;
        return true;
      }
      if (c == ';' || c == ':') {
        if (parametersFull_ || separators_ + 1 >= kMaxParameters) {
          parametersFull_ = true;
          return false;
        }
        ++separators_;
        value_ = 0;
        return true;
      }
      state_ = State::CsiIntermediate;
      [[fallthrough]];
    case State::CsiIntermediate:
      if (c >= 0x20 && c <= 0x2F) {
        csiMarked_ = true;
        return true;
      }
      if (c >= 0x40 && c <= 0x7E) {
        // Modes and the scroll region change how line feeds scroll, the tab
        // stops where a tab goes.
        if (csiMarked_ || c == 'r' || c == 'h' || c == 'l' || c == 'g' || c == 'W') {
          modesChanged_ = true;
        }
        Dispatched(c == 'm' && !csiMarked_);
        return true;
      }
      state_ = State::Normal;  // not a sequence: the parser drops it
      return true;
    case State::String:
      return true;
    case State::Normal:
      break;
  }
  // Text. A continuation byte of UTF-8 belongs to the character before it.
  if (c >= 0x80 && c < 0xC0) return !lastDropped_;
  lastDropped_ = lineChars_ >= width;
  if (lastDropped_) return false;
  ++lineChars_;
  return true;
}

}  // namespace quorlen
