/*
 * Reads the monitor definitions file and models the editor that maintains it. Each line is fields
 * between bars: ten numbers, a command text (field 3), a verify text (field 6) and a flag (field
 * 13), where "-" marks the line as off. ParseMonitorDefinitions turns the lines into the monitor's
 * table. MonitorListModel loads every line as an item text plus a checkbox and lets one item be
 * selected into edit fields. Change and New rebuild an item from those fields, and WriteFile
 * stores the items back, so StoredText must produce text that DefinitionFields reads.
 */
#include "analysis/monitor_definitions.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/error_log.h"
#include "core/report_body.h"
#include "core/small_routines.h"
#include "core/text_file_check.h"
#include "platform/file_io.h"

namespace quorlen {

namespace {

constexpr std::size_t kFieldCount = 13;
// Lines of 10 characters or fewer give no item in the editor.
constexpr std::size_t kShortestItemLine = 11;

// The definitions' fields lose every control character and space at their ends.
constexpr TrimRule kDefinitionBlanks = TrimRule::ControlsAndSpace;

// A number field: leading blanks, an optional sign, the value of the leading
// digits (none reads 0). Nothing when it is negative or above 255.
std::optional<std::uint8_t> NumberField(std::string_view f) {
  // Example: " 12 " reads 12, "-0" reads 0 and "x" reads 0. "300" fails at its third digit, and
  // "-3" fails on its sign.
  std::size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  bool negative = false;
  if (i < f.size() && (f[i] == '-' || f[i] == '+')) negative = f[i++] == '-';
  unsigned value = 0;
  for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) {
    value = value * 10 + static_cast<unsigned>(f[i] - '0');
    if (value > 255) return std::nullopt;
  }
  if (negative && value != 0) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

std::string_view DefinitionField(const std::vector<std::string_view>& fields, std::size_t n) {
  // n counts from 1. A field past the end reads empty, which NumberField takes as 0 and the flag
  // test as checked.
  return n <= fields.size() ? fields[n - 1] : std::string_view();
}

std::string Pad2(int v) {
  return IntToStrPad(static_cast<std::uint16_t>(v), 2, true);
}

}  // namespace

std::vector<std::string_view> DefinitionFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t bar = line.find('|', i);
    const std::size_t end = bar == std::string_view::npos ? line.size() : bar;
    // Empty pieces are dropped, such as the one before a line's leading bar or between two bars in
    // a row. The fields after them then move one place forward.
    if (end > i) fields.push_back(line.substr(i, end - i));
    i = end + 1;
  }
  return fields;
}

DefinitionsParse ParseMonitorDefinitions(std::string_view text) {
  DefinitionsParse out;
  MonitorDefinitions& t = out.table;
  for (const std::string& line : SplitTextLines(text)) {
    // The limit counts kept entries only, and lines past it are not read.
    if (t.entries.size() >= kMaxMonitorDefinitions) break;
    const std::vector<std::string_view> f = DefinitionFields(line);
    // The flag is tested before the numbers, so an unchecked line with a bad number neither stops
    // the parse nor is logged.
    if (DefinitionField(f, kFieldCount) == "-") continue;
    std::uint8_t n[10];
    static constexpr std::size_t kNumberFields[10] = {1, 2, 4, 5, 7, 8, 9, 10, 11, 12};
    for (std::size_t k = 0; k < 10; ++k) {
      const std::optional<std::uint8_t> v = NumberField(DefinitionField(f, kNumberFields[k]));
      if (!v) {
        // The first bad number ends the parse: the entries before it are kept, and every later
        // line is dropped.
        out.badLine = line;
        return out;
      }
      n[k] = *v;
    }
    std::string command = Trim(DefinitionField(f, 3), kDefinitionBlanks);
    std::string verify = Trim(DefinitionField(f, 6), kDefinitionBlanks);
    MonitorDefinition d{
        n[0], n[1], std::move(command), std::move(verify), n[2], n[3], n[4], n[5], n[6], n[7],
        n[8], n[9]};
    // MaxEndLine counts a line even when an empty command keeps it out of the entries.
    if (d.EndLine > t.MaxEndLine) t.MaxEndLine = d.EndLine;
    if (!d.CommandText.empty()) t.entries.push_back(std::move(d));
  }
  return out;
}

void ReadTriggerStrings(const std::string& WorkDir, MonitorDefinitions& table, ErrorLog& log) {
  std::string text;
  // The editor's OK would write over one too large to be read: it is moved
  // aside.
  if (ReadSmallTextFile(log, WorkDir + kMonitorDefinitionsFile, kMonitorDefinitionsFile, text,
                        "no definitions are", TooLarge::kMoveAside) != SmallTextFile::kRead) {
    return;
  }
  // A definition is fields between bars; garbage would otherwise read as
  // definitions of numbers 0 and commands no report holds.
  const auto definitionLine = [](std::string_view line) {
    return line.find('|') != std::string_view::npos;
  };
  if (KeepUnreadableText(log, WorkDir, kMonitorDefinitionsFile, text, definitionLine,
                         "no definitions are", KeepCopy::kNotWhole)
          .state != TextFileCheck::State::kWhole) {
    // When the check finds the file not whole, only the lines holding a bar are kept.
    text = FittingLines(text, definitionLine);
  }
  DefinitionsParse p = ParseMonitorDefinitions(text);
  // The table is still replaced by the entries read before the bad line.
  if (p.badLine) log.Note("ReadTriggerStrings+ " + ShortStr(*p.badLine));
  table = std::move(p.table);
}

// --- the editor's model ---

void MonitorListModel::Load(std::string_view fileText) {
  EditMode = 1;
  changeEnabled = deleteEnabled = fieldsEnabled = false;
  items_.clear();
  selected_ = -1;
  // Every line is loaded: a list cut short here would lose the rest at OK.
  for (const std::string& line : SplitTextLines(fileText)) {
    // A short line gives no item, so FileText does not write it back.
    if (line.size() < kShortestItemLine) continue;
    const std::vector<std::string_view> f = DefinitionFields(line);
    // The item text is rebuilt as "| f1 | f2 | ... | f12" from trimmed fields. Field 13 becomes
    // the checkbox, checked unless it is "-".
    std::string text = "| " + Trim(DefinitionField(f, 1), kDefinitionBlanks);
    for (std::size_t k = 2; k <= 12; ++k)
      text += " | " + Trim(DefinitionField(f, k), kDefinitionBlanks);
    items_.push_back({std::move(text), DefinitionField(f, kFieldCount) != "-"});
  }
  Sort();
  LineModified = false;
  ChecksChanged = false;
}

void MonitorListModel::LoadFile(const std::string& WorkDir) {
  std::string text;
  if (ReadWholeFile(WorkDir + kMonitorDefinitionsFile, text, kTextFileMaxBytes) != 0) text.clear();
  Load(text);
}

void MonitorListModel::SetFields(const MonitorEditFields& f) {
  if (!(f == fields_)) LineModified = true;
  fields_ = f;
}

void MonitorListModel::Select(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  selected_ = index;
  const std::vector<std::string_view> f = DefinitionFields(items_[index].text);
  auto num = [&](std::size_t n) {
    // A number field that does not read shows as 0.
    return static_cast<int>(NumberField(DefinitionField(f, n)).value_or(0));
  };
  // SetFields sets LineModified when these fields differ from the ones shown before.
  SetFields({num(1), num(2), Trim(DefinitionField(f, 3), kDefinitionBlanks), num(4), num(5),
             Trim(DefinitionField(f, 6), kDefinitionBlanks), num(7), num(8), num(9), num(10),
             num(11), num(12)});
  fieldsEnabled = true;
  EditMode = 1;
  SavedCheck = items_[index].checked;
  newCaption = "New";
  deleteEnabled = changeEnabled = true;
}

void MonitorListModel::SetChecked(int index, bool checked) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  items_[index].checked = checked;
  ChecksChanged = true;
}

std::string MonitorListModel::FieldsRefused(bool needCommand) const {
  const MonitorEditFields& f = fields_;
  // The checks run in this order: ranges, bars, lengths, then an empty command. The first
  // refusal's message is returned, and an empty string means accepted.
  for (int v : {f.BeginLine1, f.EndLine1, f.BeginLine2, f.EndLine2, f.ExtractLineOffs3,
                f.TextStart3, f.TextLength3, f.ExtractLineOffs4, f.TextStart4, f.TextLength4}) {
    if (v < 0 || v > kMonitorNumberMax) {
      return "The line numbers and positions must lie between 0 and " +
             std::to_string(kMonitorNumberMax) + ".";
    }
  }
  // A bar would split the field when the file is read back.
  if (f.EditLine1.find('|') != std::string::npos || f.Verify2.find('|') != std::string::npos) {
    return "The command and verify texts must not contain \"|\".";
  }
  if (TrimView(f.EditLine1, kDefinitionBlanks).size() > kMonitorTextMax ||
      TrimView(f.Verify2, kDefinitionBlanks).size() > kMonitorTextMax) {
    return "The command and verify texts can hold at most " + std::to_string(kMonitorTextMax) +
           " characters: a stored report line holds no more, so a longer text would never match "
           "once the day is rebuilt.";
  }
  if (needCommand && TrimView(f.EditLine1, kDefinitionBlanks).empty())
    return "The command text must not be empty.";
  return {};
}

std::string MonitorListModel::StoredText(bool changeForm) const {
  const MonitorEditFields& f = fields_;
  // Trimmed before the upper case, which keeps a short string's 255
  // characters: blanks around a text of full length do not cut it.
  const std::string cmd = UpCaseStr(Trim(f.EditLine1, kDefinitionBlanks));
  const std::string ver = UpCaseStr(Trim(f.Verify2, kDefinitionBlanks));
  // The result holds fields 1-12, and FileText adds field 13. changeForm only drops the blank
  // before the command, which the trim on reading removes again.
  return "| " + Pad2(f.BeginLine1) + " | " + Pad2(f.EndLine1) + (changeForm ? " |" : " | ") + cmd +
         "| " + Pad2(f.BeginLine2) + " | " + Pad2(f.EndLine2) + " | " + ver + "| " +
         Pad2(f.ExtractLineOffs3) + " | " + Pad2(f.TextStart3) + " | " + Pad2(f.TextLength3) +
         "| " + Pad2(f.ExtractLineOffs4) + " | " + Pad2(f.TextStart4) + " | " + Pad2(f.TextLength4);
}

std::string MonitorListModel::Change() {
  if (selected_ < 0) return {};
  // An empty command would leave two bars in a row: every later field would
  // be read one place early.
  if (std::string why = FieldsRefused(true); !why.empty()) return why;
  changedAt_ = clock_.Now();
  items_[selected_].text = StoredText(true);
  // The item gets back the checkbox state Select saved, whatever SetChecked did to it meanwhile.
  items_[selected_].checked = SavedCheck;
  selected_ = -1;
  changeEnabled = deleteEnabled = fieldsEnabled = false;
  LineModified = false;
  return {};
}

void MonitorListModel::Preset() {
  MonitorEditFields f;
  f.BeginLine1 = 1;
  f.EndLine1 = 5;
  SetFields(f);
}

std::string MonitorListModel::New() {
  if (EditMode == 1) {
    Preset();
    EditMode = 2;
    changeEnabled = false;
    selected_ = -1;
    fieldsEnabled = true;
    newCaption = "Store New";
    deleteEnabled = false;
    return {};
  }
  std::string refused;
  if (!TrimView(fields_.EditLine1, kDefinitionBlanks).empty()) {
    refused = FieldsRefused(true);
    if (refused.empty() && items_.size() >= kMaxMonitorDefinitions) {
      refused = "The list holds " + std::to_string(kMaxMonitorDefinitions) +
                " definitions already; the monitor reads no more.";
    }
    if (!refused.empty()) return refused;  // the entry stays open for a correction
    changedAt_ = clock_.Now();
    // The stored form of the command is written back into the fields, which stay in the model
    // after the entry closes.
    fields_.EditLine1 = UpCaseStr(Trim(fields_.EditLine1, kDefinitionBlanks));
    // A new item starts checked, so the monitor reads it as on once the file is written.
    items_.push_back({StoredText(false), true});
    Sort();
  }
  selected_ = -1;
  changeEnabled = true;
  deleteEnabled = false;
  EditMode = 1;
  newCaption = "New";
  fieldsEnabled = false;
  LineModified = false;
  return {};
}

void MonitorListModel::Delete() {
  changedAt_ = clock_.Now();
  if (selected_ >= 0 && selected_ < static_cast<int>(items_.size())) {
    items_.erase(items_.begin() + selected_);
  }
  selected_ = -1;
  MonitorEditFields f = fields_;
  f.BeginLine1 = 1;
  f.EndLine1 = 5;
  f.EditLine1.clear();
  SetFields(f);
  fieldsEnabled = false;
}

std::string MonitorListModel::FileText() const {
  std::string out;
  // Each item gets field 13, "+" when checked and "-" otherwise, followed by a CRLF.
  for (const Item& i : items_) out += i.text + (i.checked ? "|+" : "|-") + "\r\n";
  return out;
}

std::string MonitorListModel::WriteFile(const std::string& WorkDir) {
  const std::string path = WorkDir + kMonitorDefinitionsFile;
  if (const int err = WriteFileAtomic(path, FileText()); err != 0) {
    return "The monitor definitions were not stored: " + path + ": " + std::strerror(err);
  }
  // A failed write returns before this point, so the change flags stay set and a later successful
  // write still moves changedAt_.
  if (LineModified || ChecksChanged) changedAt_ = clock_.Now();
  LineModified = ChecksChanged = false;
  return {};
}

void MonitorListModel::Sort() {
  // Neighbours swapped while the first is greater: a stable sort by the key.
  std::vector<std::pair<std::string, Item>> keyed;
  keyed.reserve(items_.size());
  for (Item& i : items_) {
    // The key is the raw text of field 3, blanks included, compared as plain strings.
    std::string key(DefinitionField(DefinitionFields(i.text), 3));
    keyed.emplace_back(std::move(key), std::move(i));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t k = 0; k < keyed.size(); ++k) items_[k] = std::move(keyed[k].second);
}

}  // namespace quorlen
