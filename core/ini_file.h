#pragma once
// The settings file: a private-profile ("INI") text file of [Section] lines
// and Key=Value lines. TIniFile keeps the file's lines in memory and works on
// them the way the private-profile functions do:
// - sections and keys match without regard to (ASCII) case; the first match
//   wins, so a repeated section or key further down is never looked at;
// - a read gives the stored value cut at 254 characters, the default when the
//   file, the section or the key is missing, and "" for a key present with an
//   empty value; blanks around keys and values, and one pair of matching
//   quotes around a value, are not part of it;
// - a write replaces the value in place, adds a missing key at the end of its
//   section or a missing section at the end of the file, and leaves every
//   other line (comments, unknown keys, other sections, line ends) as it is.
// New lines end in CR LF. The file is rewritten whole through a temporary file
// and a rename, so a failed write leaves the old file as it was; the failure
// comes back as an errno value. The file is read again when it changed on
// disk since it was last read or written.
//
// Nothing throws out of this class except ENoIniSection, raised by every read
// and write made while no section is selected.

#include <sys/types.h>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen {

class ENoIniSection : public std::runtime_error {
 public:
  // The message is the file name of the object that raised it.
  explicit ENoIniSection(const std::string& fileName) : std::runtime_error(fileName) {}
};

// The text forms of Booleans: index 0 "FALSE", index 1 "TRUE".
inline constexpr const char* kBoolTexts[2] = {"FALSE", "TRUE"};

// Converts a stored number: leading blanks, an optional sign, then decimal
// digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X", and nothing
// after them. A decimal number must fit 32 signed bits, a hexadecimal one 32
// bits. Returns false (out untouched) for anything else, an empty text
// included.
bool IniTextToInt(std::string_view s, std::int32_t& out);

class TIniFile {
 public:
  static constexpr std::size_t kReadMax = 254;       // a value read is cut here
  static constexpr std::size_t kShortTextMax = 255;  // section, key and value written

  TIniFile() = default;  // file name and section empty
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  // Changing the file name forgets the lines held for the old file, writes
  // still waiting in an update included.
  void SetFileName(std::string_view S);
  const std::string& GetFileName() const { return fileName_; }
  // Selects the section (cut at 255 characters) for the following calls; an
  // empty text means no section.
  void SetSection(std::string_view S);

  void WriteString(std::string_view Key, std::string_view Value);
  void WriteUpperString(std::string_view Key, std::string_view Value);
  void WriteInteger(std::string_view Key, std::int32_t Value);
  void WriteBool(std::string_view Key, bool Value);
  // Word Index + 1 of the "|"-separated List, or an empty value when List has
  // fewer words.
  void WriteEnum(std::string_view Key, std::string_view List, std::uint8_t Index);

  std::string ReadString(std::string_view Key, std::string_view Default);
  std::string ReadUpperString(std::string_view Key, std::string_view Default);
  // The typed reads give Default for a missing or empty value, a value longer
  // than 3 (byte), 6 (word) or 12 (longint) characters, or one that is not a
  // number; else the number's low 8, 16 or 32 bits. ReadWord takes Default as
  // a signed 16-bit number: a default of -12 gives 65524.
  std::uint8_t ReadByte(std::string_view Key, std::uint8_t Default);
  std::uint16_t ReadWord(std::string_view Key, std::int16_t Default);
  std::int32_t ReadLongint(std::string_view Key, std::int32_t Default);
  // "TRUE"/"YES" and "FALSE"/"NO" in any case; anything else gives Default.
  bool ReadBool(std::string_view Key, bool Default);
  // Index (from 0) of the word of List equal to the upper-cased value, else
  // Default.
  std::uint8_t ReadEnum(std::string_view Key, std::string_view List, std::uint8_t Default);

  // ReadString and WriteString without the length limits, for values whose
  // stored form is longer than what they stand for (sealed passwords).
  std::string ReadLongString(std::string_view Key, std::string_view Default);
  void WriteLongString(std::string_view Key, std::string_view Value);
  // Whether the key is present in the current section.
  bool HasKey(std::string_view Key);

  // Reads the file afresh at the next call, dropping changes not yet stored.
  // The check for changes on disk cannot see a rewrite of the same size
  // within the file system's time resolution; whole-file reads start here.
  void Reload() {
    loaded_ = false;
    dirty_ = false;
  }

  // Between BeginUpdate and EndUpdate the writes change only the lines in
  // memory; EndUpdate (of the outermost pair) writes the file once and
  // returns its result. Outside an update every write goes to disk at once.
  void BeginUpdate() { ++updateDepth_; }
  int EndUpdate();

  // errno of the last attempt to write the file (0 = written). A failed write
  // keeps the changes in memory; the next write tries to store them again.
  int LastError() const { return lastError_; }
  // errno of the last attempt to read the file (0 = read, ENOENT = missing).
  // An existing file that could not be read is never overwritten.
  int LoadError() const { return loadError_; }

 private:
  enum class LineKind { Other, Section, Key };
  struct Line {
    std::string text;  // without its line end
    std::string eol;   // "\r\n", "\n" or "" (last line without an end)
    LineKind kind = LineKind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed and unquoted
  };
  struct FileIdentity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::timespec mtime{};
    bool operator==(const FileIdentity& o) const;
  };

  void RequireSection() const;
  void Refresh();
  void Load();
  static void Classify(Line& line);
  static Line NewLine(std::string text);  // a line written by us, ending in CR LF
  // Index of the section's header line, or -1.
  int FindSection(std::string_view name) const;
  // Index of the key's line within the section starting at header, or -1.
  int FindKey(int header, std::string_view key) const;
  const Line* FindCurrentKey(std::string_view Key);
  void Store(std::string_view Key, std::string_view Value);
  int Flush();
  static FileIdentity Identify(const std::string& path);

  std::string fileName_;
  std::string section_;
  std::vector<Line> lines_;
  bool loaded_ = false;
  bool dirty_ = false;
  int updateDepth_ = 0;
  int lastError_ = 0;
  int loadError_ = 0;
  FileIdentity identity_;
};

}  // namespace quorlen
