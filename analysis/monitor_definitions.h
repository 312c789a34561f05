#pragma once
// The report monitor's definitions: what it looks for in stored reports. The
// file "Quorlen.Mon" in the data folder holds one definition a line, 13 fields
// separated by '|' (empty runs between bars are skipped, so a line's leading
// bar opens field 1):
//
//   | BeginLine | EndLine | CommandText | BeginLine2 | EndLine2 | VerifyText |
//     ExtractLineOffs3 | TextStart3 | TextLength3 | ExtractLineOffs4 |
//     TextStart4 | TextLength4 | "+" enabled or "-" disabled
//
// Numbers read as the value of their leading digits after leading blanks;
// texts are trimmed. The reader and the editor's list model live here, free of
// any window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/report_body.h"
#include "platform/clock.h"

namespace quorlen {

class ErrorLog;

inline constexpr std::size_t kMaxMonitorDefinitions = 51;
inline constexpr const char* kMonitorDefinitionsFile = "Quorlen.Mon";

struct MonitorDefinition {
  std::uint8_t BeginLine = 0;
  std::uint8_t EndLine = 0;
  std::string CommandText;
  std::string VerifyText;
  std::uint8_t BeginLine2 = 0;
  std::uint8_t EndLine2 = 0;
  std::uint8_t ExtractLineOffs3 = 0;
  std::uint8_t TextStart3 = 0;
  std::uint8_t TextLength3 = 0;
  std::uint8_t ExtractLineOffs4 = 0;
  std::uint8_t TextStart4 = 0;
  std::uint8_t TextLength4 = 0;

  friend bool operator==(const MonitorDefinition&, const MonitorDefinition&) = default;
};

// The table the matching works from: the enabled definitions with a command
// text, at most 51 (DefinitionCount is entries.size()), and the last line any
// enabled command window reaches, at least 1.
struct MonitorDefinitions {
  std::vector<MonitorDefinition> entries;
  std::uint16_t MaxEndLine = 1;
};

// The '|'-separated fields of a definition line, empty runs skipped; blanks
// belong to their field.
std::vector<std::string_view> DefinitionFields(std::string_view line);

struct DefinitionsParse {
  MonitorDefinitions table;
  // The line whose number field is negative or above 255: the reading stopped
  // there, the entries before it stay.
  std::optional<std::string> badLine;
};

// Reads the definitions from the text of the file.
DefinitionsParse ParseMonitorDefinitions(std::string_view text);

// `ReadTriggerStrings`: loads the file WorkDir + "Quorlen.Mon" into table. A
// missing file leaves table as it is; a line with a bad number stops the
// reading and is logged as "ReadTriggerStrings+ " and the line.
void ReadTriggerStrings(const std::string& WorkDir, MonitorDefinitions& table, ErrorLog& log);

// The twelve edit fields of the definition editor.
struct MonitorEditFields {
  int BeginLine1 = 0;
  int EndLine1 = 0;
  std::string EditLine1;  // the command text
  int BeginLine2 = 0;
  int EndLine2 = 0;
  std::string Verify2;
  int ExtractLineOffs3 = 0;
  int TextStart3 = 0;
  int TextLength3 = 0;
  int ExtractLineOffs4 = 0;
  int TextStart4 = 0;
  int TextLength4 = 0;

  friend bool operator==(const MonitorEditFields&, const MonitorEditFields&) = default;
};

// The number fields' range: the file keeps two digits of each.
inline constexpr int kMonitorNumberMax = 99;
// The longest command or verify text: a stored report line holds no more, so
// a longer text could match a live report but never the same report read
// back from the store when the day is rebuilt.
inline constexpr std::size_t kMonitorTextMax = kMaxStoredLineLength;

// The definition editor `TMonList1` without its window: the list of
// definition lines with their enabled marks, the edit fields and the state of
// the buttons. DefinitionsChangedAt is set from the clock whenever the list
// changes.
class MonitorListModel {
 public:
  struct Item {
    std::string text;  // the line without "|+" / "|-"
    bool checked = true;
  };

  MonitorListModel(const Clock& clock, DateTime& DefinitionsChangedAt)
      : clock_(clock), changedAt_(DefinitionsChangedAt) {}

  // `FormCreate`: the lines of the file's text (every line longer than 10
  // characters), sorted.
  void Load(std::string_view fileText);
  // Loads WorkDir + "Quorlen.Mon" when it exists.
  void LoadFile(const std::string& WorkDir);

  const std::vector<Item>& items() const { return items_; }
  int selected() const { return selected_; }
  const MonitorEditFields& fields() const { return fields_; }

  std::uint16_t EditMode = 1;  // 1 selecting or changing, 2 entering a new definition
  bool LineModified = false;
  bool ChecksChanged = false;
  bool SavedCheck = false;
  bool changeEnabled = false;
  bool deleteEnabled = false;
  bool fieldsEnabled = false;
  std::string newCaption = "New";

  // The user edits a field (or the editor loads them): sets LineModified when
  // anything differs.
  void SetFields(const MonitorEditFields& f);
  // `CheckListBox1Click`.
  void Select(int index);
  // A click on an item's check box.
  void SetChecked(int index, bool checked);
  // `ChangeClick`, `NewClick` ("New" and "Store New"), `Delete1Click`. An
  // empty result: done; otherwise the message why nothing was stored.
  std::string Change();
  std::string New();
  void Delete();

  // `OkBnt1Click`: true when the question "Proceed without storing the last
  // edited line?" is to be asked first.
  bool OkNeedsQuestion() const { return LineModified; }
  // The file's new text: every item + "|+" or "|-", lines ended by CR LF.
  std::string FileText() const;
  // Writes the file and clears the flags. Empty when it was written, else
  // the message naming the file and the error (the flags stay).
  std::string WriteFile(const std::string& WorkDir);

  // `SortCheckListBox`: by the untrimmed field 3 of each item.
  void Sort();

 private:
  // Why the fields cannot be stored, or empty.
  std::string FieldsRefused(bool needCommand) const;
  std::string StoredText(bool changeForm) const;
  void Preset();

  const Clock& clock_;
  DateTime& changedAt_;
  std::vector<Item> items_;
  int selected_ = -1;
  MonitorEditFields fields_;
};

inline constexpr const char* kProceedQuestion = "Proceed without storing the last edited line?";

}  // namespace quorlen
