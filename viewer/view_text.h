#pragma once
// Text helpers for the report view: 1-based column access that never reads
// past a line, the 64-bit counter reading and the fixed-width numbers of the
// add-ons, and the view's lines with the forgiving bounds the add-ons need
// (a line past the end reads empty and cannot be written).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen::viewtext {

// Characters index (1-based) to the end of s.
std::string CopyFrom(std::string_view s, int index);
// 1-based position of the first occurrence of sub in s, 0 when none.
int Pos(std::string_view sub, std::string_view s);
inline bool Contains(std::string_view s, std::string_view sub) {
  return s.find(sub) != std::string_view::npos;
}

// A counter of a statistics report: leading blanks, an optional sign, then
// decimal digits up to the first other character. As the program's tolerant
// number reading, a minus sign counts only when the digits reach the end of
// the text. 64-bit, so ten-digit counters and their products never wrap.
std::int64_t Counter(std::string_view s);
// The counter in the ten characters from column (1-based) of line.
std::int64_t CounterAt(std::string_view line, int column);

// value right-aligned in blanks; the last width characters of it.
std::string Blanked(std::int64_t value, int width);
// value with leading zeros; the last width characters of it.
std::string Zeroed(std::int64_t value, int width);

class ViewLines {
 public:
  explicit ViewLines(std::vector<std::string>& lines) : lines_(lines) {}
  int Count() const { return static_cast<int>(lines_.size()); }
  // Line i, empty when there is none.
  const std::string& Get(int i) const;
  // Replaces line i; nothing when there is none.
  void Set(int i, std::string text);
  // Appends to line i; nothing when there is none.
  void Append(int i, std::string_view text);
  // Inserts before line i; at the end when i is past it.
  void Insert(int i, std::string text);
  // Deletes line i; nothing when there is none.
  void Delete(int i);
  void Add(std::string text) { lines_.push_back(std::move(text)); }
  // Index of the first (or last) line from..to (both included) holding text;
  // -1 when none.
  int FindFirst(std::string_view text, int from, int to) const;
  int FindLast(std::string_view text, int from, int to) const;

 private:
  std::vector<std::string>& lines_;
};

}  // namespace quorlen::viewtext
