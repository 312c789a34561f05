/*
 * Writes and reads the file of unfiled reports and works out where it may be kept.
 * EncodeUnfiledReport writes a head line with a report's flags, line count and hex record, then
 * its lines. ReadUnfiledReports walks the text with NextLine, checks each head line and reads
 * exactly the counted lines. Meanwhile wholeEnd tracks where the last complete report ended, so a
 * file cut short can still be used up to there. UserFolderPaths lists the data folder first, then
 * hashed names in the state and runtime folders.
 */
#include "core/unfiled_reports.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/file_names.h"

namespace quorlen {
namespace {

constexpr std::string_view kFirstLine = "Quorlen unfiled reports 1";
constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string Hex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // High half first, in upper case: the byte 0x3C becomes "3C".
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unhex(std::string_view hex, std::string& out) {
  // An odd length or any character that is not a hex digit fails; lower-case digits are accepted
  // here even though Hex writes upper case.
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexValue(hex[i]);
    const int lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// The next line of text from pos (without its CR LF, or LF alone); false at
// the end, and for a last line without its end (a file cut short).
bool NextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
  if (pos >= text.size()) return false;
  const std::size_t end = text.find('\n', pos);
  // A last line without its LF gives false and leaves pos before it, which ReadUnfiledReports
  // reads as a file cut short.
  if (end == std::string_view::npos) return false;
  line = text.substr(pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = end + 1;
  return true;
}

// Hash of a folder name for a file name of its own (FNV-1a, 64 bits).
std::string NameOf(const std::string& WorkDir) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : WorkDir) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace

std::string UnfiledReportsHead() {
  return std::string(kFirstLine) + "\r\n";
}

std::string EncodeUnfiledReports(std::span<const UnfiledReport> reports) {
  std::string out = UnfiledReportsHead();
  for (const UnfiledReport& r : reports) out += EncodeUnfiledReport(r);
  return out;
}

std::string EncodeUnfiledReport(const UnfiledReport& r) {
  std::string out = "R ";
  out += r.prepared ? '1' : '0';
  out += ' ';
  out += r.popUpMark ? '1' : '0';
  out += ' ' + std::to_string(r.lines.size()) + ' ';
  out += Hex(EncodeDayIndexRecord(r.record));
  out += "\r\n";
  // line is a copy, so the report is not changed; a CR or LF left inside it would split it into
  // more lines than its count says.
  for (std::string line : r.lines) {
    for (char& c : line) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    out += line + "\r\n";
  }
  return out;
}

bool DecodeUnfiledReports(std::string_view text, std::vector<UnfiledReport>& reports,
                          std::string& why) {
  UnfiledReportsRead read = ReadUnfiledReports(text);
  reports = std::move(read.reports);
  why = std::move(read.why);
  return read.state == UnfiledReportsRead::State::kWhole;
}

UnfiledReportsRead ReadUnfiledReports(std::string_view text) {
  UnfiledReportsRead read;
  std::vector<UnfiledReport>& reports = read.reports;
  std::string& why = read.why;
  using State = UnfiledReportsRead::State;
  // Damaged is the default, so every early return that sets no state of its own reports damage.
  read.state = State::kDamaged;
  std::size_t pos = 0;
  std::string_view line;
  if (!NextLine(text, pos, line) || line != kFirstLine) {
    why = "not a file of unfiled reports";
    return read;
  }
  // wholeEnd first marks the end of the head line, so a file cut inside its first report is whole
  // up to that point.
  read.wholeEnd = pos;
  while (NextLine(text, pos, line)) {
    // "R p m n hex"
    UnfiledReport r;
    // The count starts at column 6, after "R p m ", and the next blank ends it: "R 1 0 12 <hex>"
    // gives the count "12".
    const std::size_t countEnd = line.size() >= 6 ? line.find(' ', 6) : std::string_view::npos;
    std::string record;
    if (line.size() < 8 || line[0] != 'R' || line[1] != ' ' || line[3] != ' ' || line[5] != ' ' ||
        countEnd == std::string_view::npos || !Unhex(line.substr(countEnd + 1), record) ||
        record.size() != kDayIndexRecordSize) {
      why = "a report's head line is damaged";
      return read;
    }
    r.prepared = line[2] == '1';
    r.popUpMark = line[4] == '1';
    const std::string_view count = line.substr(6, countEnd - 6);
    // At most six digits keeps n below a million, so strtol cannot overflow.
    if (count.empty() || count.size() > 6 || count.find_first_not_of("0123456789") != count.npos) {
      why = "a report's line count is damaged";
      return read;
    }
    const long n = std::strtol(std::string(count).c_str(), nullptr, 10);
    r.record = DecodeDayIndexRecord(record);
    for (long i = 0; i < n; ++i) {
      if (!NextLine(text, pos, line)) {
        why = "the file ends inside a report";
        // Running out inside a report counts as cut short: the partial report is dropped, and
        // wholeEnd still points after the last complete one.
        read.state = State::kCutShort;
        return read;
      }
      r.lines.emplace_back(line);
    }
    reports.push_back(std::move(r));
    read.wholeEnd = pos;
  }
  // Bytes left after the last full line are a final line that lacks its LF.
  if (pos < text.size()) {
    why = "the file ends inside a line";
    read.state = State::kCutShort;
    return read;
  }
  read.state = State::kWhole;
  return read;
}

UserFolders UserFoldersFromEnvironment() {
  UserFolders f;
  // Only absolute paths are taken; a relative or empty XDG_STATE_HOME falls back to HOME, and when
  // neither is usable stateHome stays empty.
  if (const char* s = std::getenv("XDG_STATE_HOME"); s != nullptr && *s == '/') {
    f.stateHome = s;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    f.stateHome = std::string(home) + "/.local/state";
  }
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r != nullptr && *r == '/') {
    f.runtimeDir = r;
  }
  return f;
}

std::vector<std::string> UnfiledReportsPaths(const std::string& WorkDir,
                                             const UserFolders& folders) {
  return UserFolderPaths(WorkDir, folders, kUnfiledReportsFileName);
}

std::vector<std::string> UserFolderPaths(const std::string& WorkDir, const UserFolders& folders,
                                         const std::string& name) {
  std::vector<std::string> paths{WorkDir + name};
  const std::string own = "quorlen/" + NameOf(WorkDir) + "." + name;
  for (const std::string& folder : {folders.stateHome, folders.runtimeDir}) {
    // An empty folder is skipped, so the list holds one to three paths.
    if (!folder.empty()) paths.push_back(WithTrailingSlash(folder) + own);
  }
  return paths;
}

}  // namespace quorlen
