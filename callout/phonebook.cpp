/*
 * Keeps the phone book as records in memory and writes the whole INI file again after every
 * successful add, replace or delete, and turns the dialog's clicks into calls on that store.
 * IniRecordStore::Open fills records_ from the file, Find and Read match names without regard to
 * case, and Save rebuilds the file from records_. PhonebookController loads the store in
 * FormCreate and keeps the sorted name list items and the index selected in step with it. It fills
 * edits from the selected record, and OkBtnClick or CancelbtnClick empties the store again.
 */
#include "callout/phonebook.h"

#include <algorithm>

#include "callout/callout_schedule.h"
#include "callout/dial_string.h"
#include "core/small_routines.h"
#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

// Widths and keys are indexed alike with PhonebookField: 0 Name, 1 TelNbr1, 2 TelNbr2, 3 Email, 4
// SMSNbr; a field is cut to its width when read from the file or taken from the edits.
constexpr std::size_t kWidths[] = {30, 20, 20, 160, 20};
const char* const kKeys[] = {"Name", "TelNbr1", "TelNbr2", "Email", "SMSNbr"};

// Maps 0 to 4 to the record's field in kKeys order; i must stay in that range, as each caller's
// loop keeps it.
std::string* PhonebookField(PhonebookRecord& r, int i) {
  std::string* f[] = {&r.Name, &r.TelNbr1, &r.TelNbr2, &r.Email, &r.SMSNbr};
  return f[i];
}

// Lowers only ASCII letters, so sorting and the last-name match do not depend on the locale; other
// bytes stay as they are.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

// Open applies the same test to every section it reads, so a name must pass it to be read back.
// '[' or ']' would end the header early, '=' would read as a key, and "Index" and "Defaults" are
// the sections Save writes itself. For example "Smith=J" is refused and "smith j" is accepted.
std::string IniRecordStore::NameProblem(const std::string& name) {
  if (name.empty()) return "You must enter a name";
  const bool control = std::any_of(name.begin(), name.end(), [](char c) {
    // Bytes below 32 and DEL count as control characters; bytes above 127 pass.
    return static_cast<unsigned char>(c) < 32 || c == 127;
  });
  if (control || name.find_first_of("[]=") != std::string::npos || name[0] == ' ' ||
      EqualsNoCase(name, "Index") || EqualsNoCase(name, "Defaults")) {
    return "The name \"" + name +
           "\" cannot be stored in the phone book (no [, ], =, control characters, leading "
           "blank, \"Index\" or \"Defaults\")";
  }
  return {};
}

// Starts from an empty list each time; when ReadWholeFile fails, as for a missing file, the book
// stays empty.
void IniRecordStore::Open() {
  records_.clear();
  std::string bytes;
  if (ReadWholeFile(path_, bytes, kTextFileMaxBytes) != 0) return;
  PhonebookRecord* current = nullptr;
  for (std::string line : SplitFileLines(bytes)) {
    line = Trim(line, TrimRule::SpacesAndTabs);
    // Blank lines and lines starting with ';' are INI comments.
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // A new header ends the previous record; current stays null unless the section is taken, so
      // the keys of a refused section are ignored.
      current = nullptr;
      const std::size_t close = line.find(']');
      if (close == std::string::npos) continue;
      // The text between '[' and the first ']'; "[]" gives an empty name, which NameProblem
      // refuses.
      const std::string section = line.substr(1, close - 1);
      // Bad names, [Defaults], [Index] and sections past the 999th record are passed over here.
      if (!NameProblem(section).empty() || records_.size() >= kMaxRecords) continue;
      if (Find(section) != records_.end()) continue;  // the first section wins
      records_.emplace_back();
      records_.back().Name = section.substr(0, kWidths[0]);
      current = &records_.back();
      continue;
    }
    // Keys before any section, in [Index] or [Defaults], or in a skipped section land nowhere.
    if (current == nullptr) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq), TrimRule::SpacesAndTabs);
    const std::string value = Trim(line.substr(eq + 1), TrimRule::SpacesAndTabs);
    // Starts at 1 because the name comes from the section header; a Name key inside a section is
    // ignored.
    for (int i = 1; i < 5; ++i) {
      if (EqualsNoCase(key, kKeys[i])) *PhonebookField(*current, i) = value.substr(0, kWidths[i]);
    }
  }
}

std::vector<std::string> IniRecordStore::Names() const {
  std::vector<std::string> names;
  for (const PhonebookRecord& r : records_) names.push_back(r.Name);
  return names;
}

// A linear search that returns the first record whose name matches without regard to case.
std::vector<PhonebookRecord>::iterator IniRecordStore::Find(const std::string& name) {
  return std::find_if(records_.begin(), records_.end(),
                      [&](const PhonebookRecord& r) { return EqualsNoCase(r.Name, name); });
}

bool IniRecordStore::Read(const std::string& name, PhonebookRecord& out) const {
  for (const PhonebookRecord& r : records_) {
    if (EqualsNoCase(r.Name, name)) {
      out = r;
      return true;
    }
  }
  return false;
}

void IniRecordStore::Add(const PhonebookRecord& r) {
  // All checks come before any change, so a refused record leaves records_ and the file as they
  // were.
  if (const std::string p = NameProblem(r.Name); !p.empty()) throw EPhonebook(p);
  if (Find(r.Name) != records_.end()) throw ERecordExists();
  if (records_.size() >= kMaxRecords) throw EPhonebook("The phone book is full (999 records)");
  records_.push_back(r);
  Save();
}

// name is the record's present name and r may rename it; the clash test at other skips the record
// itself, so a rename that changes only the case is allowed.
void IniRecordStore::Replace(const std::string& name, const PhonebookRecord& r) {
  if (const std::string p = NameProblem(r.Name); !p.empty()) throw EPhonebook(p);
  auto it = Find(name);
  if (it == records_.end()) throw EPhonebook("Record \"" + name + "\" not found");
  auto other = Find(r.Name);
  if (other != records_.end() && other != it) throw ERecordExists();
  *it = r;
  Save();
}

void IniRecordStore::Delete(const std::string& name) {
  auto it = Find(name);
  if (it == records_.end()) throw EPhonebook("Record \"" + name + "\" not found");
  records_.erase(it);
  Save();
}

// Writes every line with CRLF: _Entries holds the count, [Index] lists Record1 to RecordN in list
// order, then each record gets a section with all five keys. For two records the index reads
// Record1=... and Record2=.... A nonzero error from WriteFileAtomic becomes an EPhonebook carrying
// its number.
void IniRecordStore::Save() {
  std::string out = "[Defaults]\r\n_Entries=" + std::to_string(records_.size()) + "\r\n\r\n";
  out += "[Index]\r\n";
  for (std::size_t i = 0; i < records_.size(); ++i) {
    out += "Record" + std::to_string(i + 1) + "=" + records_[i].Name + "\r\n";
  }
  // r is a copy, so replacing line breaks changes only the text written, not records_.
  for (PhonebookRecord r : records_) {
    out += "\r\n[" + r.Name + "]\r\n";
    for (int i = 0; i < 5; ++i) {
      std::string v = *PhonebookField(r, i);
      // A value is one line of the file.
      std::replace_if(
          v.begin(), v.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
      out += std::string(kKeys[i]) + "=" + v + "\r\n";
    }
  }
  if (const int e = WriteFileAtomic(path_, out); e != 0) {
    throw EPhonebook("The phone book \"" + path_ + "\" could not be written (error " +
                     std::to_string(e) + ")");
  }
}

// --- the dialog's rules ---

PhonebookController::PhonebookController(std::string path, std::string& lastName)
    : lastName_(lastName) {
  store_.SetFileName(std::move(path));
}

// Sorts the names ignoring case and preselects the last name used, compared on its first 32
// characters. With no match the first name is chosen, and with an empty book nothing (-1). When
// several names match, the last in sorted order wins.
PhonebookMessage PhonebookController::FormCreate() {
  store_.Open();
  items = store_.Names();
  std::sort(items.begin(), items.end(),
            [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  int index = 0;
  const std::string last = Lower(lastName_.substr(0, 32));
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (Lower(items[i].substr(0, 32)) == last) index = static_cast<int>(i);
  }
  selected = items.empty() ? -1 : index;
  ShowPhonebookRecord();
  return {};
}

PhonebookMessage PhonebookController::ListBox1Click(int index) {
  // An index outside the list, such as -1 for no selection, clears the selection.
  selected = (index >= 0 && index < static_cast<int>(items.size())) ? index : -1;
  ShowPhonebookRecord();
  return {};
}

void PhonebookController::ShowPhonebookRecord() {
  // edits is emptied first, so with no selection, or a name the store lacks, the fields stay blank
  // and CurrentPhonebookName becomes empty.
  edits = {};
  if (selected >= 0) store_.Read(items[static_cast<std::size_t>(selected)], edits);
  CurrentPhonebookName = edits.Name;
}

// Works on a copy of edits: each field is right-trimmed and cut to its width before the checks. A
// bad name asks the window to focus the name field; a bad telephone number does not.
PhonebookMessage PhonebookController::GetPhonebookRecord(PhonebookRecord& r) const {
  r = edits;
  for (int i = 0; i < 5; ++i) {
    std::string* f = PhonebookField(r, i);
    *f = TrimRightStr(*f).substr(0, kWidths[i]);
  }
  if (const std::string p = IniRecordStore::NameProblem(r.Name); !p.empty()) {
    return {PhonebookMessage::Error, p, true};
  }
  // The numbers reach the modem's command line when the person is called.
  for (const auto& [number, field] :
       {std::pair{&r.TelNbr1, "Tel Nbr 1"}, std::pair{&r.TelNbr2, "Tel Nbr 2"}}) {
    if (const std::string p = DialStringProblem(*number); !p.empty()) {
      return {PhonebookMessage::Error, std::string(field) + " of " + r.Name + ": " + p, false};
    }
  }
  return {};
}

PhonebookMessage PhonebookController::InsertBtnClick() {
  PhonebookRecord r;
  if (PhonebookMessage m = GetPhonebookRecord(r); m.kind != PhonebookMessage::None) return m;
  try {
    store_.Add(r);
  } catch (const ERecordExists& e) {
    return {PhonebookMessage::Error, e.what(), false};
  } catch (const EPhonebook& e) {
    return {PhonebookMessage::Error, e.what(), false};
  }
  // The new name is appended to items, and the loop then points selected at it by a case-blind
  // match.
  items.push_back(r.Name);
  selected = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (EqualsNoCase(items[i], r.Name)) selected = static_cast<int>(i);
  }
  ShowPhonebookRecord();
  CurrentPhonebookName = r.Name;
  return {};
}

// Replaces the record stored under the selected list name, so the name in edits may be a new one;
// ERecordExists and EPhonebook both derive from std::runtime_error and are caught together here.
PhonebookMessage PhonebookController::ModifyBtnClick() {
  if (selected < 0) return {PhonebookMessage::Beep, {}, false};
  PhonebookRecord r;
  if (PhonebookMessage m = GetPhonebookRecord(r); m.kind != PhonebookMessage::None) return m;
  try {
    store_.Replace(items[static_cast<std::size_t>(selected)], r);
  } catch (const std::runtime_error& e) {
    return {PhonebookMessage::Error, e.what(), false};
  }
  items[static_cast<std::size_t>(selected)] = r.Name;
  CurrentPhonebookName = r.Name;
  return {};
}

PhonebookMessage PhonebookController::DeleteBtnClick(
    const std::function<bool(const std::string&)>& ask) {
  if (selected < 0) return {PhonebookMessage::Beep, {}, false};
  const std::string name = items[static_cast<std::size_t>(selected)];
  PhonebookRecord r;
  // The question shows the name as the store spells it.
  store_.Read(name, r);
  if (!ask("Are you sure you want to delete \"" + r.Name + "\"?")) return {};
  try {
    store_.Delete(name);
  } catch (const EPhonebook& e) {
    return {PhonebookMessage::Error, e.what(), false};
  }
  // Trace: with 3 items and the last one (2) deleted, selected becomes 1; deleting item 0 keeps 0,
  // now the former second name; deleting the only item leaves -1.
  const int last = static_cast<int>(items.size()) - 1;
  items.erase(items.begin() + selected);
  if (selected == last) --selected;  // none when it was the only one
  ShowPhonebookRecord();
  return {};
}

// Saves the edits only when a name is entered. A name equal to CurrentPhonebookName, case
// included, modifies the shown record; any other name inserts a new one. lastName_ takes
// CurrentPhonebookName, which a failed save leaves unchanged. The store is closed in every case,
// and the message is returned for the window to show.
PhonebookMessage PhonebookController::OkBtnClick() {
  PhonebookMessage m;
  if (!edits.Name.empty()) {
    m = CurrentPhonebookName == edits.Name ? ModifyBtnClick() : InsertBtnClick();
    lastName_ = CurrentPhonebookName;
  }
  store_.Close();
  return m;
}

}  // namespace quorlen
