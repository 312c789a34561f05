/*
 * Keeps the settings file in memory as a vector of lines, each split into text, line end and a
 * classification as section header, key or other. Every read and write calls Refresh first.
 * Refresh loads the file when nothing is held yet, or when the file's stat identity has changed
 * while no change is pending. Store edits or inserts lines, marks them dirty and calls Flush
 * unless an update is open. Flush joins text and line ends, writes the file in one piece and
 * records the new identity, so the object's own write is not later taken for a change on disk.
 */
#include "core/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "core/small_routines.h"
#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

// What a read drops around names and values.
constexpr TrimRule kIniBlanks = TrimRule::SpacesTabsAndCr;
// Words of the enum lists are separated by "|" alone, so blanks around a word are part of it.
const CharSet kListDelims("|");

// Returns a view, not a copy; a 300-character key becomes its first 255 characters.
std::string_view Cut(std::string_view s, std::size_t max) {
  return s.size() > max ? s.substr(0, max) : s;
}

// A value as a line can hold it: cut at the first line break (or NUL, which
// would end it for any reader of zero-terminated texts).
std::string_view OneLine(std::string_view s) {
  // The explicit length 3 puts the NUL into the set; the plain literal would end at it.
  auto end = s.find_first_of(std::string_view("\r\n\0", 3));
  return end == std::string_view::npos ? s : s.substr(0, end);
}

bool IsBlank(const std::string& text) {
  return TrimView(text, kIniBlanks).empty();
}

// A read drops blanks around a value and one pair of matching quotes; a value
// that would lose something that way is written inside quotes, so that what
// is written reads back unchanged.
std::string Encode(std::string_view value) {
  // For example " a" is written as "\" a\"" and "'x'" as "\"'x'\"". Classify drops exactly one
  // quote pair, so both read back unchanged.
  const bool edgeBlank = TrimView(value, kIniBlanks).size() != value.size();
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  if (!edgeBlank && !quoted) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

// The width check comes before parsing: ReadByte passes 3, so "1000" gives no number and the
// caller falls back to Default.
std::optional<std::int32_t> ParseNumber(std::string_view s, std::size_t width) {
  if (s.size() > width) return std::nullopt;
  std::int32_t value = 0;
  if (!IniTextToInt(s, value)) return std::nullopt;
  return value;
}

}  // namespace

// Negative hex wraps modulo 2^32, so "-$1" gives -1. Decimal values are negated in 64 bits, so
// "-2147483648" is accepted without overflowing.
bool IniTextToInt(std::string_view s, std::int32_t& out) {
  const NumberScan scan = ScanNumber(s, " \t");
  if (!scan.complete || scan.digits == 0 || scan.above32) return false;
  if (scan.hex) {
    out = static_cast<std::int32_t>(scan.negative ? 0u - scan.value : scan.value);
    return true;
  }
  if (scan.value > (scan.negative ? 2147483648u : 2147483647u)) return false;
  out = static_cast<std::int32_t>(scan.negative ? -static_cast<std::int64_t>(scan.value)
                                                : static_cast<std::int64_t>(scan.value));
  return true;
}

// Two missing files compare equal, so a file that stays absent never triggers a reload.
bool TIniFile::FileIdentity::operator==(const FileIdentity& o) const {
  if (exists != o.exists) return false;
  if (!exists) return true;
  return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
         mtime.tv_nsec == o.mtime.tv_nsec;
}

// Any stat failure, not only ENOENT, reports the file as missing.
TIniFile::FileIdentity TIniFile::Identify(const std::string& path) {
  FileIdentity id;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  return id;
}

// Setting the same name keeps the lines and pending writes. A new name clears everything, and the
// next access loads the file.
void TIniFile::SetFileName(std::string_view S) {
  if (S == fileName_) return;
  fileName_ = std::string(S);
  lines_.clear();
  loaded_ = false;
  dirty_ = false;
  lastError_ = 0;
  loadError_ = 0;
}

void TIniFile::SetSection(std::string_view S) {
  section_ = std::string(Cut(S, kShortTextMax));
}

void TIniFile::RequireSection() const {
  if (section_.empty()) throw ENoIniSection(fileName_);
}

// While changes are pending, a change on disk is ignored, and the next Flush overwrites it.
void TIniFile::Refresh() {
  if (!loaded_) {
    Load();
  } else if (!dirty_ && !(Identify(fileName_) == identity_)) {
    Load();
  }
}

// loaded_ is set even when reading fails, and the identity is taken before the read.
void TIniFile::Load() {
  lines_.clear();
  loaded_ = true;
  dirty_ = false;
  identity_ = Identify(fileName_);
  std::string bytes;
  // An empty file name counts as a missing file.
  loadError_ = fileName_.empty() ? ENOENT : ReadWholeFile(fileName_, bytes, kTextFileMaxBytes);
  if (loadError_ != 0) return;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    Line line;
    if (nl == std::string::npos) {
      line.text = bytes.substr(pos);
      pos = bytes.size();
    } else {
      std::size_t end = nl;
      line.eol = "\n";
      // Each line keeps its own end, so Flush writes LF and CR LF lines back as they came; a last
      // line without an end gets an empty eol.
      if (end > pos && bytes[end - 1] == '\r') {
        --end;
        line.eol = "\r\n";
      }
      line.text = bytes.substr(pos, end - pos);
      pos = nl + 1;
    }
    Classify(line);
    lines_.push_back(std::move(line));
  }
}

// For example `  Key = "a b" ` gives name "Key" and value "a b". A header without ']' takes the
// rest of the line as its name.
void TIniFile::Classify(Line& line) {
  line.kind = LineKind::Other;
  line.name.clear();
  line.value.clear();
  std::string_view t = TrimView(line.text, kIniBlanks);
  if (t.empty() || t.front() == ';') return;
  if (t.front() == '[') {
    t.remove_prefix(1);
    auto close = t.find(']');
    line.kind = LineKind::Section;
    line.name = Trim(t.substr(0, close), kIniBlanks);
    return;
  }
  // The first '=' splits the line, so values may contain '=' but names cannot.
  auto eq = t.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view name = TrimView(t.substr(0, eq), kIniBlanks);
  if (name.empty()) return;
  std::string_view value = TrimView(t.substr(eq + 1), kIniBlanks);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  // A stray CR or a NUL ends the value, as it ends a value when written.
  auto end = value.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string_view::npos) value = value.substr(0, end);
  line.kind = LineKind::Key;
  line.name = std::string(name);
  line.value = std::string(value);
}

TIniFile::Line TIniFile::NewLine(std::string text) {
  Line line;
  line.text = std::move(text);
  line.eol = "\r\n";
  Classify(line);
  return line;
}

int TIniFile::FindSection(std::string_view name) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == LineKind::Section && EqualsNoCase(lines_[i].name, name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The search stops at the next header of any name, so keys under a repeated header are never
// found.
int TIniFile::FindKey(int header, std::string_view key) const {
  if (header < 0) return -1;
  for (std::size_t i = static_cast<std::size_t>(header) + 1; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.kind == LineKind::Section) break;
    if (line.kind == LineKind::Key && EqualsNoCase(line.name, key)) return static_cast<int>(i);
  }
  return -1;
}

// The pointer into lines_ stays valid only until lines_ next changes.
const TIniFile::Line* TIniFile::FindCurrentKey(std::string_view Key) {
  Refresh();
  int k = FindKey(FindSection(section_), Key);
  return k < 0 ? nullptr : &lines_[static_cast<std::size_t>(k)];
}

void TIniFile::Store(std::string_view Key, std::string_view Value) {
  Refresh();
  const std::string text = std::string(Key) + "=" + std::string(Value);
  int header = FindSection(section_);
  if (header >= 0) {
    int k = FindKey(header, Key);
    if (k >= 0) {
      Line& line = lines_[static_cast<std::size_t>(k)];
      // The stored name keeps the file's spelling of the key. A line written as "Key = v" is
      // rewritten as "Key=v" even when the value is the same.
      std::string replaced = line.name + "=" + std::string(Value);
      if (replaced == line.text) return;  // unchanged: nothing to write
      line.text = std::move(replaced);
      Classify(line);
    } else {
      // After the section's last non-blank line, so a blank line that
      // separates it from the next section stays where it is.
      std::size_t end = static_cast<std::size_t>(header) + 1;
      while (end < lines_.size() && lines_[end].kind != LineKind::Section) ++end;
      while (end > static_cast<std::size_t>(header) + 1 && IsBlank(lines_[end - 1].text)) --end;
      // end is at least header+1, so end-1 is a valid index. Without a line end there, the new
      // line would be joined to the previous one.
      if (lines_[end - 1].eol.empty()) lines_[end - 1].eol = "\r\n";
      lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(end), NewLine(text));
    }
  } else {
    // A new section goes at the end of the file, after one blank separator line.
    if (!lines_.empty()) {
      if (lines_.back().eol.empty()) lines_.back().eol = "\r\n";
      if (!IsBlank(lines_.back().text)) lines_.push_back(NewLine(""));
    }
    lines_.push_back(NewLine("[" + section_ + "]"));
    lines_.push_back(NewLine(text));
  }
  dirty_ = true;
  // Inside BeginUpdate/EndUpdate only the lines in memory change.
  if (updateDepth_ == 0) Flush();
}

int TIniFile::Flush() {
  if (!dirty_) return lastError_ = 0;
  if (fileName_.empty()) return lastError_ = ENOENT;
  // An existing file that could not be read must not be replaced by the few
  // lines this object knows of.
  if (loadError_ != 0 && loadError_ != ENOENT) return lastError_ = loadError_;
  // The permission checks apply only to an existing file; a missing one is created.
  struct stat st {};
  if (::stat(fileName_.c_str(), &st) == 0) {
    // A file without write permission is left alone, even by a user (root)
    // whom the system would let write it.
    if ((st.st_mode & 0222) == 0) return lastError_ = EACCES;
    if (::access(fileName_.c_str(), W_OK) != 0) return lastError_ = errno;
  }
  std::string bytes;
  for (const Line& line : lines_) {
    bytes += line.text;
    bytes += line.eol;
  }
  // On failure dirty_ stays set, so the next Store or EndUpdate tries the whole write again.
  lastError_ = WriteFileAtomic(fileName_, bytes);
  if (lastError_ == 0) {
    dirty_ = false;
    loadError_ = 0;
    // Taking the identity after the write keeps Refresh from reloading the file just written.
    identity_ = Identify(fileName_);
  }
  return lastError_;
}

// Calling EndUpdate without an open update still flushes pending changes.
int TIniFile::EndUpdate() {
  if (updateDepth_ > 0) --updateDepth_;
  return updateDepth_ == 0 ? Flush() : 0;
}

bool TIniFile::HasKey(std::string_view Key) {
  RequireSection();
  return FindCurrentKey(Cut(Key, kShortTextMax)) != nullptr;
}

std::string TIniFile::ReadLongString(std::string_view Key, std::string_view Default) {
  RequireSection();
  const Line* line = FindCurrentKey(Cut(Key, kShortTextMax));
  return line != nullptr ? line->value : std::string(Default);
}

std::string TIniFile::ReadString(std::string_view Key, std::string_view Default) {
  // Default is cut to 254 as well, so a missing key and a stored value obey the same limit.
  return std::string(Cut(ReadLongString(Key, Cut(Default, kReadMax)), kReadMax));
}

std::string TIniFile::ReadUpperString(std::string_view Key, std::string_view Default) {
  return UpCaseStr(ReadString(Key, Default));
}

std::uint8_t TIniFile::ReadByte(std::string_view Key, std::uint8_t Default) {
  // A missing key parses the text of Default. A stored "256" passes the width check and is masked
  // to 0; "-1" gives 255.
  auto n = ParseNumber(ReadString(Key, std::to_string(Default)), 3);
  return n ? static_cast<std::uint8_t>(static_cast<std::uint32_t>(*n) & 0xFFu) : Default;
}

std::uint16_t TIniFile::ReadWord(std::string_view Key, std::int16_t Default) {
  auto n = ParseNumber(ReadString(Key, std::to_string(Default)), 6);
  // A stored "-1" gives 65535; a Default of -12 gives 65524.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(n ? *n : Default) & 0xFFFFu);
}

std::int32_t TIniFile::ReadLongint(std::string_view Key, std::int32_t Default) {
  // Width 12 leaves room for "-2147483648", which has 11 characters.
  return ParseNumber(ReadString(Key, std::to_string(Default)), 12).value_or(Default);
}

bool TIniFile::ReadBool(std::string_view Key, bool Default) {
  const std::string s = ReadUpperString(Key, "");
  // An empty or missing value matches neither list and gives Default.
  if (s == kBoolTexts[0] || s == "NO") return false;
  if (s == kBoolTexts[1] || s == "YES") return true;
  return Default;
}

std::uint8_t TIniFile::ReadEnum(std::string_view Key, std::string_view List, std::uint8_t Default) {
  const std::string s = ReadUpperString(Key, "");
  const int words = CountWords(List, kListDelims);
  // The value is upper-cased but the words of List are not, so only upper-case words can match.
  // The first equal word wins, and indices stop at 255.
  for (int i = 1; i <= words && i <= 256; ++i) {
    if (s == GetWord(i, List, kListDelims)) return static_cast<std::uint8_t>(i - 1);
  }
  return Default;
}

void TIniFile::WriteLongString(std::string_view Key, std::string_view Value) {
  RequireSection();
  // Text after a line break or NUL is dropped before encoding.
  Store(Cut(Key, kShortTextMax), Encode(OneLine(Value)));
}

void TIniFile::WriteString(std::string_view Key, std::string_view Value) {
  // The value is cut to 255 before Encode, so the stored text can reach 257 characters with its
  // quotes.
  WriteLongString(Key, Cut(Value, kShortTextMax));
}

void TIniFile::WriteUpperString(std::string_view Key, std::string_view Value) {
  RequireSection();
  WriteString(Key, UpCaseStr(Cut(Value, kShortTextMax)));
}

void TIniFile::WriteInteger(std::string_view Key, std::int32_t Value) {
  RequireSection();
  WriteString(Key, std::to_string(Value));
}

void TIniFile::WriteBool(std::string_view Key, bool Value) {
  RequireSection();
  WriteString(Key, kBoolTexts[Value ? 1 : 0]);
}

void TIniFile::WriteEnum(std::string_view Key, std::string_view List, std::uint8_t Index) {
  RequireSection();
  // Index is promoted to int, so Index 255 asks for word 256 without wrapping to 0.
  WriteString(Key, GetWord(Index + 1, List, kListDelims));
}

}  // namespace quorlen
