/*
 * Reads, checks and rewrites the report server's access file. LoadIpAddressList and AccessAllowed
 * make the check used at run time: the loader keeps the second field of each line flagged exactly
 * "X", and the check compares a client's address with those texts one by one. AccessListModel
 * holds the edit dialog's grid: the constructor fills it from the same file, Open records which
 * panel is open, PanelOk applies that panel's texts, and Save writes every row back and stores
 * SecurityActive. Lines split at LF with one trailing CR dropped, so the CR LF lines Save writes
 * read back the same.
 */
#include "links/access_list.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>

#include "core/small_routines.h"
#include "core/text_file_check.h"
#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {

// inet_ntoa returns a static buffer, which the return statement copies into the result string at
// once.
std::string NormalizedAddress(std::string_view text) {
  const std::string first(text.substr(0, 15));
  in_addr a{};
  a.s_addr = ::inet_addr(first.c_str());
  return ::inet_ntoa(a);
}

std::string PeerAddress(std::string_view text) {
  constexpr std::string_view kMapped = "::ffff:";
  if (text.size() > kMapped.size()) {
    std::string lower(text.substr(0, kMapped.size()));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == kMapped && text.find('.') != std::string_view::npos) {
      return std::string(text.substr(kMapped.size()));
    }
  }
  return std::string(text);
}

std::vector<std::string> AccessFields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t comma = line.find(',', at);
    if (comma == std::string_view::npos) comma = line.size();
    if (comma > at) fields.emplace_back(line.substr(at, comma - at));
    at = comma + 1;
  }
  return fields;
}

namespace {

// A final LF adds no empty line, but an empty line inside the text becomes an empty entry.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

}  // namespace

// With security off the file is not read at all. The addresses are kept as written, not
// normalized, so only a client address that matches one exactly is admitted.
void LoadIpAddressList(const Settings& settings, SharedState& state, StringList& list) {
  list.clear();
  if (!settings.preferences.SecurityActive) return;
  std::string text;
  ReadSmallTextFile(state.errorLog, FindFileNoCase(state.WorkDir, kAccessFileName), kAccessFileName,
                    text, "an empty access list (no client is admitted) is");
  for (const std::string& line : LinesOf(text)) {
    const std::vector<std::string> f = AccessFields(line);
    if (f.size() >= 2 && f[0] == "X") list.push_back(f[1]);
  }
}

bool AccessAllowed(const Settings& settings, const StringList& AccessList,
                   const std::string& address) {
  if (!settings.preferences.SecurityActive) return true;
  for (const std::string& a : AccessList) {
    if (a == address) return true;
  }
  return false;
}

// A file that cannot be read leaves the grid with its one empty row and writes nothing to the
// error log. Every line becomes a row: only the flag "0" shows inactive, and any other flag, or
// none, shows active.
AccessListModel::AccessListModel(Settings& settings, SharedState& state)
    : settings_(settings), state_(state) {
  securityActive = settings.preferences.SecurityActive;
  std::string text;
  if (ReadWholeFile(FindFileNoCase(state.WorkDir, kAccessFileName), text, kTextFileMaxBytes) != 0) {
    text.clear();
  }
  for (const std::string& line : LinesOf(text)) {
    const std::vector<std::string> f = AccessFields(line);
    AccessRow r;
    r.active = (!f.empty() && f[0] == "0") ? kInactiveCell : kActiveCell;
    r.address = NormalizedAddress(f.size() > 1 ? f[1] : std::string());
    r.description = f.size() > 2 ? f[2] : std::string();
    rows_.push_back(std::move(r));
  }
  if (rows_.empty()) rows_.emplace_back();
}

// The empty flag of the placeholder row is not the active text, so the first toggle makes it
// active.
void AccessListModel::Toggle() {
  if (current < 0 || current >= static_cast<int>(rows_.size())) return;
  std::string& a = rows_[static_cast<std::size_t>(current)].active;
  a = a == kActiveCell ? kInactiveCell : kActiveCell;
}

// New always starts with empty edits; Edit and Delete show the current row when it is in range.
void AccessListModel::Open(Mode mode, std::string& address, std::string& description) {
  mode_ = mode;
  address.clear();
  description.clear();
  if (mode != Mode::New && current >= 0 && current < static_cast<int>(rows_.size())) {
    address = rows_[static_cast<std::size_t>(current)].address;
    description = rows_[static_cast<std::size_t>(current)].description;
  }
}

void AccessListModel::PanelOk(const std::string& addressText, const std::string& descriptionText) {
  const std::string address = NormalizedAddress(addressText);
  // The file splits at commas: a comma of the description would cut it.
  std::string description = descriptionText;
  for (char& c : description) {
    if (c == ',') c = ' ';
  }
  // The mode is cleared before the change is applied, so a second OK without a new Open changes
  // nothing.
  Mode mode = mode_;
  mode_ = Mode::None;
  if (mode == Mode::New && (rows_.empty() || rows_[0].address.empty())) {
    // The first entry fills the empty first row (and a list whose last row
    // was deleted gets a row again).
    if (rows_.empty()) rows_.emplace_back();
    current = 0;
    mode = Mode::Edit;
  }
  switch (mode) {
    case Mode::New:
      rows_.push_back(AccessRow{std::string(kActiveCell), address, description});
      break;
    case Mode::Edit:
      if (current >= 0 && current < static_cast<int>(rows_.size())) {
        rows_[static_cast<std::size_t>(current)].address = address;
        rows_[static_cast<std::size_t>(current)].description = description;
      }
      break;
    case Mode::Delete:
      // Current stays on a row: deleting row 2 of three leaves current at 1; deleting the only row
      // leaves no rows and current 0, and the next New refills the list through the branch above.
      if (current >= 0 && current < static_cast<int>(rows_.size())) {
        rows_.erase(rows_.begin() + current);
        if (current >= static_cast<int>(rows_.size())) current = static_cast<int>(rows_.size()) - 1;
        if (current < 0) current = 0;
      }
      break;
    case Mode::None:
      break;
  }
}

// The placeholder row's empty flag is written as "0,". The file and the preference are both
// written before the warning is returned, so the warning never stops the save.
std::string AccessListModel::Save() {
  std::string text;
  bool anyActive = false;
  for (const AccessRow& r : rows_) {
    const bool active = r.active == kActiveCell;
    anyActive = anyActive || active;
    text += active ? "X," : "0,";
    text += NormalizedAddress(r.address) + "," + r.description + "\r\n";
  }
  WriteFileAtomic(FindFileNoCase(state_.WorkDir, kAccessFileName), text);
  settings_.preferences.SecurityActive = securityActive;
  WritePreferences(settings_, state_);
  if (securityActive && !anyActive) {
    return "The security list is active but holds no active entry: every client will be refused.";
  }
  return {};
}

}  // namespace quorlen
