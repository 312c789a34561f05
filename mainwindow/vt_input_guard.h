#pragma once
// The boundary between what an exchange sends and the terminal emulation
// (libvterm 0.1.4): every byte the emulation is to read passes here first,
// in the order it will read them. The guard follows the emulation's parser
// state by state and keeps only what the parser can take safely:
//
// - a control sequence keeps its first kMaxParameters parameters: the
//   parser stores them in an array of that many without looking at the
//   index, so one more parameter writes past it;
// - a parameter stops growing at kMaxParameterValue: the parser multiplies
//   it up in a long without a bound, and the emulation adds counts to
//   positions in an int;
// - a line keeps at most as many characters as the screen is wide, the rest
//   cut at the screen's edge (up to the next line end, or the next sequence
//   that places the cursor), so no line of an exchange can run to rows
//   without end.
//
// Bytes are the emulation's input: text in UTF-8 (a character's
// continuation bytes go with it), sequences in 7 bits.

#include <cstddef>
#include <string>

namespace quorlen {

class VtInputGuard {
 public:
  static constexpr int kMaxParameters = 16;
  static constexpr long kMaxParameterValue = 99999;

  // Keeps, in place, what the emulation may read of bytes from position
  // from on, for a screen width characters wide.
  void Admit(std::string& bytes, std::size_t from, int width);

  // The parser stands inside a sequence (or a string).
  bool InSequence() const { return state_ != State::Normal; }
  // A sequence since the last ScreenReset changed a mode, the scroll
  // region, the tab stops or the character set: what line feeds do is no
  // longer known without the emulation.
  bool ModesChanged() const { return modesChanged_; }
  // The screen was reset (the parser's own state stays): its modes are the
  // defaults again and the cursor stands at the start of a line.
  void ScreenReset() {
    modesChanged_ = false;
    lineChars_ = 0;
  }

 private:
  enum class State { Normal, Escape, CsiLeader, CsiArgs, CsiIntermediate, String, StringEscape };
  // One byte through the parser; false when it is to be dropped.
  bool Take(unsigned char c, int width);
  // A sequence ended with its final byte: a sequence that is not a pen
  // (SGR) may have placed the cursor.
  void Dispatched(bool pen) {
    state_ = State::Normal;
    if (!pen) lineChars_ = 0;
  }

  State state_ = State::Normal;
  int escIntermediates_ = 0;
  bool csiMarked_ = false;  // a private leader or an intermediate byte
  int separators_ = 0;
  long value_ = 0;
  bool parametersFull_ = false;
  int lineChars_ = 0;
  bool lastDropped_ = false;  // the character whose continuation bytes follow
  bool modesChanged_ = false;
};

}  // namespace quorlen
