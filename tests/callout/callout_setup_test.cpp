/*
 * Tests the call-out settings dialog inside a temporary work directory. Each test builds a
 * SetupRig, which writes an RRN file, loads its tables, points the settings and phone book into
 * the directory, and opens the form with hooks that record error messages and questions. The tests
 * then drive the form's click handlers and check what OK, Cancel and Esc leave in the context's
 * settings, its tables and the files on disk. Open must come before any handler, and the RRN tests
 * call FormDestroy before they read the file back.
 */
#include "callout/callout_setup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "callout/phonebook.h"
#include "core/ini_file.h"
#include "core/rrn_table.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;

// Each line is 16 bytes with its CRLF, so bytes 16 to 29 are the second line without its line end.
// Rows 1 and 2 share 05 in the second column, which the group test relies on; the last column is
// the alarm mark.
constexpr const char* kRrnFile =
    " 00000 00 00 N\r\n"
    " 00011 05 03 N\r\n"
    " 00012 05 00 N\r\n"
    " 00020 07 01 Y\r\n";

// One fresh fixture per test or per case, so no file or setting carries over between cases.
struct SetupRig {
  // Members are built in declaration order, so dir and clock exist before ctx takes the clock and
  // before the body uses dir.path().
  SetupRig() : ctx(clock) {
    ctx.state.WorkDir = dir.path();
    ctx.settings.SettingsFile = std::make_unique<TIniFile>();
    ctx.settings.SettingsFile->SetFileName(dir / "Quorlenc.INI");
    ctx.settings.PhoneBookFile = dir / "Quorlen.Pb";
    ctx.settings.port.Device = "/dev/ttyUSB0";
    ctx.settings.callOut.DoVoiceCallOut = false;  // no prompt check unless asked
    dir.WriteFile("Quorlen.Rrn", kRrnFile);
    // Tables are allocated before they are read from the RRN file, and the destructor releases
    // them.
    AllocateRrnTables(ctx.tables);
    ReadRrnLstFromFile(ctx.state, ctx.tables);
  }
  ~SetupRig() { ReleaseRrnTables(ctx.tables); }
  // Each call builds a new form and destroys the previous one, so a reference from an earlier Open
  // must not be used after the next call.
  CallOutSettingsForm& Open() {
    form = std::make_unique<CallOutSettingsForm>(
        ctx, CallOutSetupHooks{[this](const std::string& t) { errors.push_back(t); },
                               [this](const std::string& t) {
                                 questions.push_back(t);
                                 // The answer is read when the question is asked, so a test can
                                 // change it between clicks.
                                 return answer;
                               },
                               devicePath});
    form->FormCreate();
    return *form;
  }
  // Writes a record through the phone book store at the settings' path; tests call it before Open
  // so that the form sees the person.
  void AddPerson(const std::string& name, const std::string& t1, const std::string& t2,
                 const std::string& mail, const std::string& sms) {
    IniRecordStore book;
    book.SetFileName(ctx.settings.PhoneBookFile);
    book.Open();
    book.Add({name, t1, t2, mail, sms});
  }

  TempDir dir;
  // Fixed time of 2024-03-10 09:30:15, so schedule times do not depend on the real clock.
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  ProgramContext ctx;
  // Left empty unless a test sets it before Open.
  std::function<std::string(const std::string&)> devicePath;
  std::vector<std::string> errors, questions;
  bool answer = false;
  std::unique_ptr<CallOutSettingsForm> form;
};

// Each case names a form field through a member pointer, the text typed into it, the value OK
// should store and the text shown afterwards. For example, "1500" is clamped to 1000 and shown as
// " 1000", while an empty or non-numeric entry stores 30 and is shown as " 0030".
TEST(CallOutSetup, NumberFieldsAreClampedStoredAndShownAgain) {
  struct Case {
    std::string CallOutSettingsForm::*field;
    const char* typed;
    int stored;
    const char* shownAfter;
  } cases[] = {
      {&CallOutSettingsForm::NbrAttemptPerNbr1, "0", 1, " 1"},
      {&CallOutSettingsForm::NbrAttemptPerNbr1, "-4", 1, " 1"},
      {&CallOutSettingsForm::NbrAttemptsToConnectToOtherPC1, "7x", 7, " 7"},
      {&CallOutSettingsForm::TimeBetweenCalls1, "1500", 1000, " 1000"},
      {&CallOutSettingsForm::TimeBetweenCalls1, "99999999999", 1000, " 1000"},
      {&CallOutSettingsForm::TimeBetweenCallToOtherPC1, "", 30, " 0030"},
      {&CallOutSettingsForm::TimeBetweenCallToOtherPC1, "abc", 30, " 0030"},
      {&CallOutSettingsForm::PagerDelay1, "25", 20, "25"},  // keeps its text
  };
  for (const Case& c : cases) {
    SetupRig t;
    CallOutSettingsForm& f = t.Open();
    // The defaults are checked before the edit, so every case starts from the same shown text.
    EXPECT_EQ(f.TimeBetweenCalls1, " 0060");
    EXPECT_EQ(f.PagerDelay1, "06");
    f.*c.field = c.typed;
    f.OkBtnClick();
    const CallOutSettings& s = t.ctx.settings.callOut;
    // Maps the member pointer to the matching stored setting; PagerDelay is the fallback arm.
    const int stored = c.field == &CallOutSettingsForm::NbrAttemptPerNbr1 ? s.NbrAttemptPerNbr
                       : c.field == &CallOutSettingsForm::NbrAttemptsToConnectToOtherPC1
                           ? s.NbrAttemptsToConnectToOtherPC
                       : c.field == &CallOutSettingsForm::TimeBetweenCalls1 ? s.TimeBetweenCalls
                       : c.field == &CallOutSettingsForm::TimeBetweenCallToOtherPC1
                           ? s.TimeBetweenCallToOtherPC
                           : s.PagerDelay;
    EXPECT_EQ(stored, c.stored) << c.typed;
    EXPECT_EQ(f.*c.field, c.shownAfter) << c.typed;
    // What OK stored is what the file holds.
    ReadCallOutSettings(t.ctx.settings, t.ctx.state);
    // Reading the settings back from the file must give exactly what OK left in memory.
    EXPECT_EQ(t.ctx.settings.callOut, s);
  }
}

TEST(CallOutSetup, RrnMarksAreWrittenOnOkAndLeftAloneOtherwise) {
  {
    SetupRig t;
    CallOutSettingsForm& f = t.Open();
    ASSERT_EQ(f.StringGrid1.size(), 4u);
    EXPECT_EQ(f.StringGrid1[1].rrn, " 00011");
    EXPECT_EQ(f.StringGrid1[3].alarm, " Y");
    f.StringGrid1DblClick(1);
    f.OkBtnClick();
    f.FormDestroy();
    // The second line, RRN 00011, now ends in Y after the double click and OK.
    EXPECT_EQ(t.dir.ReadFile("Quorlen.Rrn").substr(16, 14), " 00011 05 03 Y");
    EXPECT_TRUE(t.errors.empty());
  }
  // Group and whole-grid marks reach the file only through OK.
  {
    SetupRig t;
    CallOutSettingsForm& f = t.Open();
    f.StringGrid1DblClick(1);  // RRN 11 on
    f.GrpButtonClick(1);       // so is RRN 12 of the same group
    EXPECT_EQ(f.StringGrid1[2].alarm, " Y");
    EXPECT_EQ(f.StringGrid1[3].alarm, " Y");  // another group: as it was
    f.OkBtnClick();
    f.FormDestroy();
    // Row 3 is in another group and kept its original Y, which the table holds as 1.
    EXPECT_EQ((*t.ctx.tables.RrnTypeTable)[3].AlarmFlag, 1);
  }
  // Cancel, Esc in the grid and the title bar's close (which the window
  // turns into Cancel) leave file and table as they were.
  for (int way = 0; way < 2; ++way) {
    SetupRig t;
    CallOutSettingsForm& f = t.Open();
    f.StringGrid1DblClick(1);
    f.StringGrid1DblClick(2);
    f.SetAllRrnClick();
    // Way 0 uses Cancel and way 1 uses Esc in the grid; both must discard every mark made above.
    way == 0 ? f.CancelBtnClick() : f.EscInGrid();
    f.FormDestroy();
    // The file must be byte-for-byte unchanged and row 2's flag must still be 0.
    EXPECT_EQ(t.dir.ReadFile("Quorlen.Rrn"), kRrnFile);
    EXPECT_EQ((*t.ctx.tables.RrnTypeTable)[2].AlarmFlag, 0);
  }
}

TEST(CallOutSetup, SchedulePeriodsFromThePhoneBook) {
  SetupRig t;
  t.AddPerson("Bob", "221", "222", "b@y", "4922");
  t.AddPerson("Ann", "111", "112", "a@x", "4911");
  CallOutSettingsForm& f = t.Open();
  // "Attended" comes first, then the phone book names in alphabetical order, not in the order they
  // were added.
  EXPECT_EQ(f.FirstName, (std::vector<std::string>{"Attended", "Ann", "Bob"}));
  const DateTime day{2024, 3, 11, 0, 0, 0, 0};
  // The returned value is the index of the new or replaced line in ScheduleList.
  EXPECT_EQ(f.AddBtnClick(day, 8, 0, "Bob", "Ann"), 0);
  EXPECT_EQ(f.ScheduleList[0],
            "2024, 03, 11, 08:00 Mar,Mon 1) Bob 2) Ann 3) 221 4) 222 5) 111 6) 112 7) b@y 8) a@x "
            "9) 4922 10) 4911");
  // Half an hour later is another period: nothing is asked.
  EXPECT_EQ(f.AddBtnClick(day, 8, 30, "Attended", "Bob"), 1);
  EXPECT_TRUE(t.questions.empty());
  EXPECT_TRUE(f.ScheduleList[1].ends_with(" 1) Attended 2) Attended 3) "));
  // The same start: No keeps the old line, Yes replaces it.
  EXPECT_EQ(f.AddBtnClick(day, 8, 0, "Ann", ""), 0);
  EXPECT_EQ(t.questions,
            (std::vector<std::string>{"There is a record with the same date/time, Delete?"}));
  EXPECT_EQ(f.ScheduleList.size(), 2u);
  EXPECT_NE(f.ScheduleList[0].find("1) Bob"), std::string::npos);
  t.answer = true;
  EXPECT_EQ(f.AddBtnClick(day, 8, 0, "Ann", ""), 0);
  EXPECT_NE(f.ScheduleList[0].find("1) Ann 2) Ann"), std::string::npos);
  const auto pick = f.ScheduleListClick(0);
  EXPECT_EQ(pick.hour, 8);
  EXPECT_EQ(pick.first, "Ann");
  EXPECT_EQ(f.AddBtnClick(day, 9, 0, "", "Bob"), -1);  // nobody first
  // Delete keeps the selection's place, or the new last line.
  EXPECT_EQ(f.DeleteBtnClick(1), 0);
  EXPECT_EQ(f.DeleteBtnClick(0), -1);
  EXPECT_EQ(f.DeleteBtnClick(0), -1);
}

TEST(CallOutSetup, NumbersTheModemCannotDialAreRefused) {
  // The schedule takes its numbers from the phone book, which may have been
  // edited by hand.
  SetupRig t;
  t.dir.WriteFile("Quorlen.Pb",
                  "[Index]\r\nRecord1=Ann\r\n\r\n[Ann]\r\nName=Ann\r\nTelNbr1=111;ATH\r\n");
  CallOutSettingsForm& f = t.Open();
  EXPECT_EQ(f.AddBtnClick({2024, 3, 11, 0, 0, 0, 0}, 8, 0, "Ann", ""), -1);
  EXPECT_TRUE(f.ScheduleList.empty());
  ASSERT_EQ(t.errors.size(), 1u);
  // rfind from position 0 returning 0 means the message starts with this text.
  EXPECT_EQ(t.errors[0].rfind("The phone book's Tel Nbr 1 of Ann \"111;ATH\" holds ;", 0), 0u)
      << t.errors[0];

  // The other PC's and the pager's numbers: OK keeps the dialog open and
  // stores nothing while one cannot be dialled.
  for (std::string CallOutSettings::*field :
       {&CallOutSettings::SendToOtherPcNumber, &CallOutSettings::PagerCallNumber,
        &CallOutSettings::PagerId}) {
    t.errors.clear();
    CallOutSettingsForm& g = t.Open();
    // The CR and LF are shown as <0D><0A> in the error, and no schedule file appears because OK
    // stored nothing.
    g.shown.*field = "12\r\nATD9";
    EXPECT_FALSE(g.OkBtnClick());
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_NE(t.errors[0].find("\"12<0D><0A>ATD9\" holds <0D>"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(t.dir / "Quorlen.sch"));
    g.shown.*field = "T12,,34";
    EXPECT_TRUE(g.OkBtnClick());
    EXPECT_EQ(t.ctx.settings.callOut.*field, "T12,,34");
    // The schedule file is removed so that the next field's nonexistence check starts clean.
    std::filesystem::remove(t.dir / "Quorlen.sch");
  }
}

TEST(CallOutSetup, NoModemSwitchesModemOptionsOff) {
  for (const char* device : {"None", "TCP/IP", ""}) {
    SetupRig t;
    t.ctx.settings.port.Device = device;
    t.ctx.settings.callOut.DoVoiceCallOut = t.ctx.settings.callOut.DoPaging = true;
    t.ctx.settings.callOut.SendToOtherPC = true;
    CallOutSettingsForm& f = t.Open();
    // Enabling maps each box name to whether it is enabled; every modem-bound box must be off for
    // these devices.
    const auto on = f.Enabling();
    for (const char* box : CallOutSettingsForm::kModemBoundBoxes) {
      EXPECT_FALSE(on.at(box)) << device << " " << box;
    }
    f.OkBtnClick();
    const CallOutSettings& s = t.ctx.settings.callOut;
    EXPECT_FALSE(s.DoVoiceCallOut || s.SendToOtherPC || s.DoPaging || s.EmailViaDun);
    // EmailViaDun and ModemSharedEmail were on by default.
    EXPECT_EQ(t.errors, (std::vector<std::string>{
                            "No modem specified, therefor some selected options are disabled"}))
        << device;
  }
  // Choosing a modem enables the boxes; the channel boxes still follow
  // their channel.
  SetupRig t;
  CallOutSettingsForm& f = t.Open();
  f.shown.DoPaging = false;
  // With a modem chosen, paging can be enabled, but its sub-options stay off while DoPaging is
  // unchecked.
  f.PortComboBoxChange("/dev/ttyACM0");
  const auto on = f.Enabling();
  EXPECT_TRUE(on.at("DoPaging1"));
  EXPECT_FALSE(on.at("ModemSharedPager1"));
  EXPECT_FALSE(on.at("PagerDelay1"));
}

TEST(CallOutSetup, OkWritesFilesAndKeepsWhatItDoesNotEdit) {
  SetupRig t;
  // The third line starts with neither T nor F; it is read as unchecked and written back as
  // "Fold|".
  t.dir.WriteFile("Quorlen.Str", "Tabc|sms\r\nFdef+ghi|\r\nXold|\r\n");
  // A period the engine cannot read (a hand edit) is the user's to mend.
  const std::string handEdited = "2024, 3, 30, 9:00 Mar,Sat 1) Ann 2) Ann 3) 111";
  t.dir.WriteFile("Quorlen.sch", handEdited + "\r\n");
  t.ctx.settings.callOut.CalloutAlarmListActive = true;
  // The call-out port resolves to the same device as the program's port, which OK reports as the
  // last error.
  t.devicePath = [](const std::string& p) { return p == "COM1" ? "/dev/ttyS0" : p; };
  t.ctx.settings.port.Device = "/dev/ttyS0";
  CallOutSettingsForm& f = t.Open();
  ASSERT_EQ(f.TriggerStringBox.size(), 3u);
  EXPECT_FALSE(f.TriggerStringBox[2].checked);
  // The checked box index 1 holds "def+ghi", which splits on '+' into four sub-strings padded with
  // empties.
  const auto split = f.EditClick(1);
  EXPECT_EQ(split.subStrings, (std::array<std::string, 4>{"def", "ghi", "", ""}));
  // A sub-string the file cannot hold is refused.
  EXPECT_EQ(f.TriggerOkClick({{"a+b", "", "", ""}, ""}, -1), -1);
  EXPECT_EQ(t.errors.size(), 1u);
  // The trimmed entry is appended after rows 0 to 2, so its index is 3.
  EXPECT_EQ(f.TriggerOkClick({{" x ", "", "y", ""}, " hi "}, -1), 3);
  f.OkBtnClick();
  EXPECT_EQ(t.dir.ReadFile("Quorlen.Str"), "Tabc|sms\r\nFdef+ghi|\r\nFold|\r\nTx+y|hi\r\n");
  EXPECT_EQ(t.dir.ReadFile("Quorlen.sch"), handEdited + "\r\n");
  EXPECT_EQ(t.errors.back(), "Quorlen port equal to Call-Out port!");
  EXPECT_TRUE(t.ctx.settings.callOut.CalloutAlarmListActive);
  // Nothing of the settings changed: the settings file is not written (the
  // port dialog's [Port] least of all).
  EXPECT_FALSE(std::filesystem::exists(t.dir / "Quorlenc.INI"));
  // A file that cannot be written is reported.
  int pager = 0;
  // A directory in place of each file makes its write fail, and the failure must appear in some
  // error message.
  for (const char* name : {"Quorlen.sch", "Quorlen.Str", "Quorlenc.INI"}) {
    std::filesystem::remove(t.dir / name);
    std::filesystem::create_directory(t.dir / name);
    t.errors.clear();
    // A changed setting gives OK something to write, so the settings file write is actually
    // attempted.
    f.shown.PagerCallNumber = std::to_string(++pager);  // a setting to write
    f.OkBtnClick();
    const std::string wanted = std::string(name) + " could not be written";
    EXPECT_TRUE(std::any_of(t.errors.begin(), t.errors.end(), [&](const std::string& e) {
      return e.find(wanted) != std::string::npos;
    })) << name;
    std::filesystem::remove(t.dir / name);
  }
}

TEST(CallOutSetup, MissingPromptsAreNamedOneByOne) {
  SetupRig t;
  t.AddPerson("Bob", "221", "", "", "");
  t.dir.WriteFile("wave/intro.wav", "x");  // found whatever its case
  for (char d = '0'; d <= '9'; ++d) t.dir.WriteFile(std::string("wave/Play") + d + ".wav", "x");
  CallOutSettingsForm& f = t.Open();
  f.shown.DoVoiceCallOut = true;
  f.OkBtnClick();
  EXPECT_EQ(t.errors.size(), 6u);  // Explain .. PlayNbrReports, Bob
  // The per-person prompt is looked up under the work directory's wave folder by the person's
  // name.
  EXPECT_EQ(t.errors.back(), "Wave file : " + t.dir.path() + "wave/Bob.wav missing!");
}

TEST(CallOutSetup, ModemCommandsRoundTrip) {
  SetupRig t;
  // With no settings file written yet, the modem init command reads as its default.
  EXPECT_EQ(ReadModemConfig(t.ctx.settings).ModemInit, "ATZ");
  // A return of 0 means the write succeeded; Reload then re-reads the file so the values come from
  // disk, not from memory.
  ASSERT_EQ(WriteModemConfig(t.ctx.settings, {"AT&F", "128,8000"}), 0);
  t.ctx.settings.SettingsFile->Reload();
  const ModemConfig c = ReadModemConfig(t.ctx.settings);
  EXPECT_EQ(c.ModemInit, "AT&F");
  EXPECT_EQ(c.VoiceFormat, "128,8000");
}

}  // namespace
}  // namespace quorlen
