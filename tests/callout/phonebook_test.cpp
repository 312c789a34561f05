/*
 * Tests the phonebook dialog controller against a phonebook file in a temporary directory. Each
 * test builds a BookRig, calls FormCreate to load the file, drives the controller through its
 * button and list handlers, and checks the list, selection, edit fields and returned messages.
 * Some tests also read the stored file back directly. The rig's `last` string is handed to the
 * controller; OkBtnClick writes the chosen name into it, and a later controller given it
 * preselects that record.
 */
#include "callout/phonebook.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;

struct BookRig {
  // dir and last are declared before pb, so both already exist when pb is built from them.
  BookRig() : pb(dir / "Quorlen.Pb", last) {}
  // Adds a person through the dialog's Insert.
  void Insert(const std::string& name, const std::string& tel = "1") {
    // Only the name and first number are set; the other three fields stay empty. A failing ASSERT
    // here returns from this helper only, not from the calling test.
    pb.edits = {name, tel, "", "", ""};
    ASSERT_EQ(pb.InsertBtnClick().kind, PhonebookMessage::None) << name;
  }
  // Opens a fresh store on the file, so this shows what was written rather than the controller's
  // in-memory list.
  std::vector<std::string> StoredNames() const {
    IniRecordStore s;
    s.SetFileName(dir / "Quorlen.Pb");
    s.Open();
    return s.Names();
  }
  TempDir dir;
  std::string last;
  PhonebookController pb;
};

TEST(Phonebook, MissingFileOpensEmpty) {
  BookRig t;
  t.pb.FormCreate();
  EXPECT_TRUE(t.pb.items.empty());
  EXPECT_EQ(t.pb.selected, -1);
  EXPECT_EQ(t.pb.edits, PhonebookRecord{});
}

TEST(Phonebook, InsertSelectsTheNewRecordAndOkPreselectsItNextTime) {
  BookRig t;
  t.pb.FormCreate();
  t.Insert("Duty Team 1", "111");
  t.Insert("Duty Team 2", "222");
  EXPECT_EQ(t.pb.items[static_cast<std::size_t>(t.pb.selected)], "Duty Team 2");
  EXPECT_EQ(t.pb.edits.TelNbr1, "222");
  // Names are compared without regard to case, so this lower-case copy counts as a duplicate.
  t.pb.edits = {"duty team 1", "", "", "", ""};
  EXPECT_EQ(t.pb.InsertBtnClick().text, "A record with that name already exists");
  t.pb.edits = {"Duty Team 2", "222", "", "", ""};
  t.pb.OkBtnClick();
  EXPECT_EQ(t.last, "Duty Team 2");

  // A second controller on the same file and name: FormCreate selects entry 1 and loads its
  // numbers into the edits.
  PhonebookController again(t.dir / "Quorlen.Pb", t.last);
  again.FormCreate();
  EXPECT_EQ(again.items, (std::vector<std::string>{"Duty Team 1", "Duty Team 2"}));
  EXPECT_EQ(again.selected, 1);
  EXPECT_EQ(again.edits.TelNbr1, "222");
}

TEST(Phonebook, DeleteMovesTheSelectionAsTheListShrinks) {
  BookRig t;
  t.pb.FormCreate();
  for (const char* n : {"A", "B", "C"}) t.Insert(n);
  const auto yes = [](const std::string& q) {
    // Only the first 36 characters are checked, since the question may go on after the name.
    EXPECT_EQ(q.substr(0, 36), "Are you sure you want to delete \"C\"?");
    return true;
  };
  // Trace: deleting C at index 2 moves the selection to 1 (B). Deleting A at 0 leaves {B} with 0
  // selected. Deleting B leaves -1 and cleared edits. A fourth delete has nothing selected and
  // beeps.
  t.pb.ListBox1Click(2);
  t.pb.DeleteBtnClick(yes);
  EXPECT_EQ(t.pb.selected, 1);
  EXPECT_EQ(t.pb.edits.Name, "B");
  t.pb.ListBox1Click(0);
  t.pb.DeleteBtnClick([](const std::string&) { return true; });
  EXPECT_EQ(t.pb.items, std::vector<std::string>{"B"});
  EXPECT_EQ(t.pb.selected, 0);
  t.pb.DeleteBtnClick([](const std::string&) { return true; });
  EXPECT_EQ(t.pb.selected, -1);
  EXPECT_EQ(t.pb.edits, PhonebookRecord{});
  EXPECT_EQ(t.pb.DeleteBtnClick([](const std::string&) { return true; }).kind,
            PhonebookMessage::Beep);
  EXPECT_TRUE(t.StoredNames().empty());
}

TEST(Phonebook, ModifyRenamesInPlaceLeavingOnlyTheNewSection) {
  BookRig t;
  t.pb.FormCreate();
  t.Insert("Ann");
  t.Insert("Bob");
  t.pb.ListBox1Click(0);
  t.pb.edits.Name = "Zed";
  t.pb.edits.Email = "z@q";
  EXPECT_EQ(t.pb.ModifyBtnClick().kind, PhonebookMessage::None);
  EXPECT_EQ(t.pb.items, (std::vector<std::string>{"Zed", "Bob"}));
  // The old section is gone, and the renamed record is written with CR LF line ends.
  const std::string file = t.dir.ReadFile("Quorlen.Pb");
  EXPECT_EQ(file.find("[Ann]"), std::string::npos);
  EXPECT_NE(file.find("[Zed]\r\nName=Zed\r\nTelNbr1=1\r\nTelNbr2=\r\nEmail=z@q\r\n"),
            std::string::npos);
  EXPECT_NE(file.find("_Entries=2"), std::string::npos);
}

TEST(Phonebook, NamesThatWouldBreakTheFileAreRefused) {
  BookRig t;
  t.pb.FormCreate();
  // Refused names include those matching the file's own sections in any case, brackets, '=', a
  // tab, a leading blank and the empty name.
  for (const char* name : {"Index", "defaults", "a[b", "a]", "x=y", "tab\there", " lead", ""}) {
    t.pb.edits = {name, "", "", "", ""};
    const PhonebookMessage m = t.pb.InsertBtnClick();
    EXPECT_EQ(m.kind, PhonebookMessage::Error) << name;
    EXPECT_TRUE(m.focusName) << name;
  }
  t.pb.edits = {"   ", "", "", "", ""};
  EXPECT_EQ(t.pb.InsertBtnClick().text, "You must enter a name");
  EXPECT_TRUE(t.StoredNames().empty());
}

TEST(Phonebook, NumbersTheModemCannotDialAreRefused) {
  BookRig t;
  t.pb.FormCreate();
  t.pb.edits = {"Ann", "111\rATS0=1", "", "", ""};
  PhonebookMessage m = t.pb.InsertBtnClick();
  EXPECT_EQ(m.kind, PhonebookMessage::Error);
  // A control byte is shown as <0D> in a message naming the field, the person and the quoted
  // number.
  EXPECT_EQ(m.text.rfind("Tel Nbr 1 of Ann: \"111<0D>ATS0=1\" holds <0D>", 0), 0u) << m.text;
  t.pb.edits = {"Ann", "111", "222;", "", ""};
  EXPECT_EQ(t.pb.InsertBtnClick().text.rfind("Tel Nbr 2 of Ann", 0), 0u);
  EXPECT_TRUE(t.StoredNames().empty());
  // Plus, blanks, commas, W, T, '*' and '#' are accepted; a hyphen is not.
  t.pb.edits = {"Ann", "+49 89 1234,,W5", "T*31#", "", ""};
  EXPECT_EQ(t.pb.InsertBtnClick().kind, PhonebookMessage::None);
  t.pb.edits.TelNbr2 = "12-34";  // a modify is checked the same way
  EXPECT_EQ(t.pb.ModifyBtnClick().kind, PhonebookMessage::Error);
}

TEST(Phonebook, HandEditedFileIsReadAsFarAsItMakesSense) {
  BookRig t;
  t.dir.WriteFile("Quorlen.Pb",
                  "[Defaults]\n_Entries=77\n[Index]\nRecord1=Ghost\n"
                  "[Ann]\nTelNbr1=" +
                      std::string(50, '1') +
                      "\nEmail=a@x\n"
                      "[ann]\nTelNbr1=dup\n"
                      "[broken\nTelNbr1=9\n"
                      "[Bob]\nno equals sign\nSMSNbr=4922\n");
  // Only Ann and Bob are listed: the Defaults and Index sections, the case-duplicate [ann] and the
  // unclosed header are not. Ann's 50-digit number is cut to 20.
  t.pb.FormCreate();
  EXPECT_EQ(t.pb.items, (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(t.pb.edits.TelNbr1, std::string(20, '1'));
  t.pb.ListBox1Click(1);
  EXPECT_EQ(t.pb.edits.SMSNbr, "4922");
}

}  // namespace
}  // namespace quorlen
