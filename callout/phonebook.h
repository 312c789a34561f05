#pragma once
// The phone book "Quorlen.Pb": the persons who can be put on call-out duty,
// kept as an INI text file with one section per person (keys "Name",
// "TelNbr1", "TelNbr2", "Email", "SMSNbr"), an "[Index]" section listing the
// names and "[Defaults]" with "_Entries", the count. PhonebookController
// holds the rules of the phone-book dialog; the window only shows its state
// and passes the user's actions on.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorlen {

struct PhonebookRecord {
  std::string Name;     // 30, the key
  std::string TelNbr1;  // 20
  std::string TelNbr2;  // 20
  std::string Email;    // 160
  std::string SMSNbr;   // 20
  bool operator==(const PhonebookRecord&) const = default;
};

class ERecordExists : public std::runtime_error {
 public:
  ERecordExists() : std::runtime_error("A record with that name already exists") {}
};

// Any other failure of the store (a full book, an unwritable file, a name
// that is gone); the message is for the user.
class EPhonebook : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IniRecordStore {
 public:
  static constexpr std::size_t kMaxRecords = 999;

  void SetFileName(std::string path) { path_ = std::move(path); }
  // Reads the file; a missing file is an empty book. Fields longer than their
  // width are cut, sections without a usable name are passed over.
  void Open();
  void Close() { records_.clear(); }

  std::vector<std::string> Names() const;
  // Names are compared without regard to case, as the file's sections are.
  bool Read(const std::string& name, PhonebookRecord& out) const;
  void Add(const PhonebookRecord& r);  // ERecordExists, EPhonebook
  void Replace(const std::string& name, const PhonebookRecord& r);
  void Delete(const std::string& name);

  // Why a name cannot be a section of the file; empty when it can.
  static std::string NameProblem(const std::string& name);

 private:
  std::vector<PhonebookRecord>::iterator Find(const std::string& name);
  void Save();  // EPhonebook on a failed write
  std::string path_;
  std::vector<PhonebookRecord> records_;
};

// Messages of the phone-book dialog, shown by the window.
struct PhonebookMessage {
  enum Kind { None, Error, Beep } kind = None;
  std::string text;
  bool focusName = false;
};

class PhonebookController {
 public:
  // lastName: the program-wide LastPhonebookName, kept by the caller.
  PhonebookController(std::string path, std::string& lastName);

  // The dialog opens: the list, the preselection and its record.
  PhonebookMessage FormCreate();
  PhonebookMessage ListBox1Click(int index);
  PhonebookMessage InsertBtnClick();
  PhonebookMessage ModifyBtnClick();
  // ask: the Yes/No question; true for Yes.
  PhonebookMessage DeleteBtnClick(const std::function<bool(const std::string&)>& ask);
  void ClearBtnClick() { edits = {}; }
  // The dialog ends with OK in every case.
  PhonebookMessage OkBtnClick();
  void CancelbtnClick() { store_.Close(); }

  // The five edits, as the window shows and changes them.
  PhonebookRecord edits;
  std::vector<std::string> items;  // the list, sorted when loaded
  int selected = -1;
  std::string CurrentPhonebookName;

 private:
  PhonebookMessage GetPhonebookRecord(PhonebookRecord& r) const;
  void ShowPhonebookRecord();

  IniRecordStore store_;
  std::string& lastName_;
};

}  // namespace quorlen
