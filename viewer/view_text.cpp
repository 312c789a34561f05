/*
 * Implements the report view's text helpers. The 1-based substring and search functions give an
 * empty result or 0 rather than failing. A lenient signed counter reader is paired with
 * fixed-width number formatters. ViewLines edits a vector of lines owned by the caller and ignores
 * indexes outside it.
 */
#include "viewer/view_text.h"

#include <algorithm>

#include "core/small_routines.h"

namespace quorlen::viewtext {

std::string CopyFrom(std::string_view s, int index) {
  // An index of 0 or below reads from the first character, and one past the end gives an empty
  // string: CopyFrom("abc", 4) is "".
  if (index < 1) index = 1;
  const auto start = static_cast<std::size_t>(index - 1);
  if (start >= s.size()) return {};
  return std::string(s.substr(start));
}

int Pos(std::string_view sub, std::string_view s) {
  // An empty sub gives 0 here, although find would match it at position 0.
  if (sub.empty()) return 0;
  const std::size_t at = s.find(sub);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::int64_t Counter(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  int digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // 18 digits always fit; more cannot come from a counter column.
    if (digits < 18) value = value * 10 + (s[i] - '0');
    ++digits;
  }
  // A minus sign is kept only when no other character follows the digits: "-12" gives -12, but
  // "-12 x" gives 12.
  return negative && i == s.size() ? -value : value;
}

std::int64_t CounterAt(std::string_view line, int column) {
  return Counter(Copy(line, column, 10));
}

std::string Blanked(std::int64_t value, int width) {
  std::string text = std::to_string(value);
  // Numbers too wide for width keep their last characters: Blanked(12345, 3) is "345", while
  // Blanked(42, 5) is "   42".
  if (static_cast<int>(text.size()) >= width) return text.substr(text.size() - width);
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

std::string Zeroed(std::int64_t value, int width) {
  std::string text = Blanked(value, width);
  // Every padding blank becomes a zero, so Zeroed(42, 5) is "00042".
  std::replace(text.begin(), text.end(), ' ', '0');
  return text;
}

const std::string& ViewLines::Get(int i) const {
  static const std::string kEmpty;
  // The static empty string lets out-of-range reads return a reference without adding a line.
  return i >= 0 && i < Count() ? lines_[static_cast<std::size_t>(i)] : kEmpty;
}

void ViewLines::Set(int i, std::string text) {
  if (i >= 0 && i < Count()) lines_[static_cast<std::size_t>(i)] = std::move(text);
}

void ViewLines::Append(int i, std::string_view text) {
  if (i >= 0 && i < Count()) lines_[static_cast<std::size_t>(i)] += text;
}

void ViewLines::Insert(int i, std::string text) {
  // A negative i inserts at the front, and any i past Count appends.
  i = std::clamp(i, 0, Count());
  lines_.insert(lines_.begin() + i, std::move(text));
}

void ViewLines::Delete(int i) {
  if (i >= 0 && i < Count()) lines_.erase(lines_.begin() + i);
}

int ViewLines::FindFirst(std::string_view text, int from, int to) const {
  // The range is clipped to 0..Count()-1, so a range partly outside the lines searches only its
  // inner part. An empty range gives -1, and an empty text matches the first line in range.
  to = std::min(to, Count() - 1);
  for (int i = std::max(from, 0); i <= to; ++i) {
    if (Contains(Get(i), text)) return i;
  }
  return -1;
}

int ViewLines::FindLast(std::string_view text, int from, int to) const {
  to = std::min(to, Count() - 1);
  for (int i = to; i >= std::max(from, 0); --i) {
    if (Contains(Get(i), text)) return i;
  }
  return -1;
}

}  // namespace quorlen::viewtext
