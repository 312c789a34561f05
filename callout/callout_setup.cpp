/*
 * Holds the logic behind the call-out setup dialog. FormCreate copies the settings, the schedule
 * file, the trigger file and the RRN table into the public control fields, and the click handlers
 * then edit only that copy. OkBtnClick checks the numbers to be dialled, writes the schedule,
 * moves `shown` back into the settings through StoreData, writes the changed settings and the
 * trigger file, and checks the wave files. FormDestroy runs last: it writes the grid's alarm
 * marks, or reloads them from file when the dialog was cancelled. `opened_` is taken at FormCreate
 * so that OK writes only the keys that differ from it.
 */
#include "callout/callout_setup.h"

#include <algorithm>
#include <cstring>

#include "callout/callout_schedule.h"
#include "callout/dial_string.h"
#include "callout/phonebook.h"
#include "core/rrn_table.h"
#include "core/small_routines.h"
#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

// AddBtnClick compares this many leading characters. ScheduleListClick reads the hour at offset 14
// and the minutes at offset 17 of the same stamp: in "yyyy, mm, dd, hh:mm", "hh" sits at 14–15 and
// the minutes at 17–18.
constexpr std::size_t kStampWidth = 19;  // "yyyy, mm, dd, hh:mm"
// A trigger line's text after its one-character T/F flag is cut to this length.
constexpr std::size_t kTriggerItemMax = 300;

// A number field: the digits it starts with (after blanks and a sign), 0
// when it holds none; clamped to [lo, hi].
int ClampedNumber(const std::string& text, int lo, int hi) {
  const NumberScan n = ScanNumber(text);
  long long v = 0;
  // A hex scan counts as 0. A value beyond 32 bits becomes 2^40, so the clamp gives hi for it, or
  // lo when it is negative. For example, "-7" with [1, 9] gives 1.
  if (n.digits > 0 && !n.hex) v = n.above32 ? (1LL << 40) : static_cast<long long>(n.value);
  if (n.negative) v = -v;
  return static_cast<int>(std::clamp<long long>(v, lo, hi));
}

// Used to show the attempt counts with a leading blank. FourDigits pads the times, so 30 is shown
// as " 0030".
std::string OneDigit(int v) {
  return " " + IntToStrPad(static_cast<std::uint16_t>(v), 1, false);
}
std::string FourDigits(int v) {
  return " " + IntToStrPad(static_cast<std::uint16_t>(v), 4, true);
}

}  // namespace

// The comparisons ignore case, so "none" and "tcp/ip" also mean no modem.
bool NoModemDevice(const std::string& Device) {
  return Device.empty() || EqualsNoCase(Device, "TCP/IP") || EqualsNoCase(Device, "None");
}

std::string CallOutModemDevice(const std::string& Device,
                               const std::function<std::string(int)>& serialPath) {
  if (NoModemDevice(Device)) return {};
  // "COM" must be followed by something. "COM3" goes to serialPath(3), while a bare "COM" is
  // returned as a device path.
  if (Device.size() > 3 && EqualsNoCase(Device.substr(0, 3), "COM")) {
    return serialPath(StrToLong(Device.substr(3)));
  }
  return Device;
}

// Any key that is absent, and the whole result when there is no settings file, keep ModemConfig's
// defaults.
ModemConfig ReadModemConfig(Settings& settings) {
  ModemConfig c;
  if (settings.SettingsFile) {
    TIniFile& ini = *settings.SettingsFile;
    ini.SetSection("CallOut");
    c.ModemInit = ini.ReadString("ModemInit", c.ModemInit);
    c.VoiceFormat = ini.ReadString("VoiceFormat", c.VoiceFormat);
  }
  return c;
}

int WriteModemConfig(Settings& settings, const ModemConfig& config) {
  if (!settings.SettingsFile) return ENOENT;
  TIniFile& ini = *settings.SettingsFile;
  ini.BeginUpdate();
  ini.SetSection("CallOut");
  ini.WriteString("ModemInit", config.ModemInit);
  ini.WriteString("VoiceFormat", config.VoiceFormat);
  // The two writes are grouped between BeginUpdate and EndUpdate. EndUpdate's result is the
  // function's result.
  return ini.EndUpdate();
}

// Enabling ANDs each of these boxes with ModemBoxesEnabled.
const std::array<const char*, 10> CallOutSettingsForm::kModemBoundBoxes = {
    "EmailViaDun1",   "ModemSharedEmail1",       "SMSShortFlag1",     "DoVoiceCallOut1",
    "SendToOtherPC1", "SendToOtherPCScheduled1", "ModemSharedVoice1", "ModemSharedToOtherPC1",
    "DoPaging1",      "ModemSharedPager1"};

CallOutSettingsForm::CallOutSettingsForm(ProgramContext& ctx, CallOutSetupHooks hooks)
    : ctx_(ctx), hooks_(std::move(hooks)) {}

std::string CallOutSettingsForm::WorkFile(const char* name) const {
  return FindFileNoCase(ctx_.state.WorkDir, name);
}

void CallOutSettingsForm::OpenBook(IniRecordStore& book) const {
  book.SetFileName(ctx_.settings.PhoneBookFile);
  // A book that cannot be opened holds nobody.
  try {
    book.Open();
  } catch (const std::exception&) {
  }
}

void CallOutSettingsForm::LoadNames() {
  IniRecordStore book;
  OpenBook(book);
  // SecondName holds the phone book's names in sorted order. FirstName is the same list with
  // kAttended at its head, because only the first person can be the attended choice.
  SecondName = book.Names();
  std::sort(SecondName.begin(), SecondName.end());
  FirstName = SecondName;
  FirstName.insert(FirstName.begin(), kAttended);
}

void CallOutSettingsForm::FormCreate() {
  Settings& s = ctx_.settings;
  opened_ = s;
  // The combo box keeps the text as stored, even "None" or "TCP/IP", while the live Device is
  // cleared.
  PortComboBox = s.port.Device;
  SMSDeviceName = s.callOut.SMSDeviceName;
  if (NoModemDevice(s.port.Device)) s.port.Device.clear();
  LoadNames();

  ScheduleList.clear();
  std::string bytes;
  // If the file cannot be read, the list stays empty.
  if (ReadWholeFile(WorkFile(kScheduleFileName), bytes, kTextFileMaxBytes) == 0) {
    // Every line, those the engine cannot read too (it names them in the
    // error log): OK writes the list back, and a hand-edited period the
    // user has not mended yet is not to be lost by it.
    for (std::string& l : SplitFileLines(bytes)) {
      if (!l.empty()) ScheduleList.push_back(std::move(l));
    }
    std::sort(ScheduleList.begin(), ScheduleList.end());
  }
  TriggerStringBox.clear();
  bytes.clear();
  if (ReadWholeFile(WorkFile(kTriggerFileName), bytes, kTextFileMaxBytes) == 0) {
    for (const std::string& l : SplitFileLines(bytes)) {
      if (l.empty()) continue;
      // The first character is the check flag: 'T' means checked and anything else means
      // unchecked. The text is the rest of the line, up to 300 characters.
      TriggerStringBox.push_back({l.substr(1, kTriggerItemMax), l[0] == 'T'});
    }
  }
  ctx_.state.DialogCancelled = false;

  StringGrid1.clear();
  if (ctx_.tables.RrnTypeTable) {
    // The table is used from index 1, so grid row i shows entry i + 1.
    for (int i = 1; i <= ctx_.tables.RrnCount; ++i) {
      const TRrnTypeEntry& e = (*ctx_.tables.RrnTypeTable)[static_cast<std::size_t>(i)];
      StringGrid1.push_back({" " + IntToStrPad(static_cast<std::uint16_t>(e.Rrn), 5, true),
                             " " + IntToStrPad(e.Group, 2, true), e.AlarmFlag ? " Y" : "  "});
    }
  }

  // Without a modem nothing that needs one can be on.
  CallOutSettings& c = s.callOut;
  ModemBoxesEnabled = !s.port.Device.empty();
  if (!ModemBoxesEnabled) {
    c.DoVoiceCallOut = c.SendToOtherPC = c.SendToOtherPCScheduled = c.DoPaging = false;
  }
  shown = c;
  NbrAttemptPerNbr1 = OneDigit(c.NbrAttemptPerNbr);
  NbrAttemptsToConnectToOtherPC1 = OneDigit(c.NbrAttemptsToConnectToOtherPC);
  TimeBetweenCalls1 = FourDigits(c.TimeBetweenCalls);
  TimeBetweenCallToOtherPC1 = FourDigits(c.TimeBetweenCallToOtherPC);
  PagerDelay1 = IntToStrPad(c.PagerDelay, 2, true);
}

// Each channel's master box enables its dependent controls. The modem-bound boxes then also need a
// modem. For example, EmailViaDun1 with DoEmails off is false, and DoVoiceCallOut1, which no
// channel sets, follows ModemBoxesEnabled alone.
std::map<std::string, bool> CallOutSettingsForm::Enabling() const {
  std::map<std::string, bool> on;
  const auto set = [&on](std::initializer_list<const char*> names, bool enabled) {
    for (const char* n : names) on[n] = enabled;
  };
  set({"HelpDeskAlways1", "EmailViaDun1", "ModemSharedEmail1", "ExchangeName1", "EmailServer1",
       "OwnEmailAddr1", "HelpDeskAddr1", "AdditionEmail1", "CompressedEMail1", "SMSShortFlag1"},
      shown.DoEmails);
  set({"ModemSharedVoice1", "NbrAttemptPerNbr1", "TimeBetweenCalls1"}, shown.DoVoiceCallOut);
  set({"ModemSharedToOtherPC1", "SendToOtherPCScheduled1", "NbrAttemptsToConnectToOtherPC1",
       "TimeBetweenCallToOtherPC1", "SendToOtherPcNumber1"},
      shown.SendToOtherPC);
  set({"ModemSharedPager1", "PagerDelay1", "PagerCallNumber1", "PagerId1"}, shown.DoPaging);
  for (const char* n : kModemBoundBoxes) {
    auto it = on.find(n);
    on[n] = ModemBoxesEnabled && (it == on.end() || it->second);
  }
  return on;
}

// Only the view changes here. The settings and `shown` take the device at OK.
void CallOutSettingsForm::PortComboBoxChange(const std::string& name) {
  PortComboBox = name;
  ModemBoxesEnabled = !NoModemDevice(name);
}

int CallOutSettingsForm::AddBtnClick(const DateTime& date, int hour, int minutes,
                                     const std::string& first, const std::string& second) {
  if (first.empty()) return -1;
  // An empty second name schedules the first person twice.
  const std::string other = second.empty() ? first : second;
  DateTime t = date;
  t.hour = std::clamp(hour, 0, 23);
  t.minute = std::clamp(minutes, 0, 59);
  t.second = 0;
  DutyPerson p1, p2;
  const bool attended = first == kAttended;
  // An attended period has no phone book lookup, and both persons stay default. A name missing
  // from the book keeps only its name, with empty numbers.
  if (!attended) {
    IniRecordStore book;
    OpenBook(book);
    PhonebookRecord r;
    p1.Name = first;
    if (book.Read(first, r)) p1 = {first, r.TelNbr1, r.TelNbr2, r.Email, r.SMSNbr};
    p2.Name = other;
    if (book.Read(other, r)) p2 = {other, r.TelNbr1, r.TelNbr2, r.Email, r.SMSNbr};
    // A book edited by hand may hold a number the modem cannot take.
    for (const DutyPerson* p : {&p1, &p2}) {
      for (const auto& [number, field] :
           {std::pair{&p->TelNbr1, "Tel Nbr 1"}, std::pair{&p->TelNbr2, "Tel Nbr 2"}}) {
        if (const std::string problem = DialStringProblem(*number); !problem.empty()) {
          if (hooks_.error) {
            hooks_.error("The phone book's " + std::string(field) + " of " + p->Name + " " +
                         problem);
          }
          return -1;
        }
      }
    }
  }
  const std::string line = ScheduleLine(t, attended, p1, p2);
  // The schedule reader tells periods apart to the minute, so the same
  // start is the same first 19 characters.
  int same = -1;
  // There is no break in this loop, so when several lines share the stamp, the last one is taken.
  for (int i = 0; i < static_cast<int>(ScheduleList.size()); ++i) {
    if (ScheduleList[static_cast<std::size_t>(i)].compare(0, kStampWidth, line, 0, kStampWidth) ==
        0) {
      same = i;
    }
  }
  if (same >= 0) {
    // Without a confirm hook the answer counts as No, and the index of the existing line is
    // returned.
    if (!hooks_.confirm || !hooks_.confirm("There is a record with the same date/time, Delete?")) {
      return same;
    }
    ScheduleList.erase(ScheduleList.begin() + same);
  }
  // Inserting at upper_bound keeps ScheduleList sorted, as FormCreate left it.
  const auto at = std::upper_bound(ScheduleList.begin(), ScheduleList.end(), line);
  const auto inserted = ScheduleList.insert(at, line);
  return static_cast<int>(inserted - ScheduleList.begin());
}

int CallOutSettingsForm::DeleteBtnClick(int selected) {
  if (selected < 0 || selected >= static_cast<int>(ScheduleList.size())) return -1;
  ScheduleList.erase(ScheduleList.begin() + selected);
  // The selection stays at the same index, which now holds the next line, or moves to the new last
  // line. Deleting index 2 of 3 lines gives min(2, 1) = 1. Deleting the only line gives -1.
  return std::min(selected, static_cast<int>(ScheduleList.size()) - 1);
}

CallOutSettingsForm::ScheduleSelection CallOutSettingsForm::ScheduleListClick(int index) const {
  ScheduleSelection s;
  // An index out of range gives 0:00 and empty names.
  if (index < 0 || index >= static_cast<int>(ScheduleList.size())) return s;
  const std::string& l = ScheduleList[static_cast<std::size_t>(index)];
  if (l.size() >= 19) {
    s.hour = StrToLong(l.substr(14, 2));
    s.minutes = StrToLong(l.substr(17, 2));
  }
  const std::array<std::string, 10> f = ScheduleFields(l);
  s.first = f[0];
  s.second = f[1];
  return s;
}

void CallOutSettingsForm::StringGrid1DblClick(int row) {
  if (row < 0 || row >= static_cast<int>(StringGrid1.size()) || !ctx_.tables.RrnTypeTable) return;
  // The table entry itself is toggled at once. FormDestroy reloads the table from file after a
  // cancel, which undoes this.
  TRrnTypeEntry& e = (*ctx_.tables.RrnTypeTable)[static_cast<std::size_t>(row + 1)];
  e.AlarmFlag = e.AlarmFlag ? 0 : 1;
  StringGrid1[static_cast<std::size_t>(row)].alarm = e.AlarmFlag ? " Y" : "  ";
}

void CallOutSettingsForm::GrpButtonClick(int row) {
  if (row < 0 || row >= static_cast<int>(StringGrid1.size()) || !ctx_.tables.RrnTypeTable) return;
  const RrnTypeArray& t = *ctx_.tables.RrnTypeTable;
  // Only the grid's marks change. Every row whose table entry has the same group gets this row's
  // mark, and FormDestroy copies the marks into the table.
  const std::uint8_t group = t[static_cast<std::size_t>(row + 1)].Group;
  const std::string mark = StringGrid1[static_cast<std::size_t>(row)].alarm;
  for (std::size_t i = 0; i < StringGrid1.size(); ++i) {
    if (t[i + 1].Group == group) StringGrid1[i].alarm = mark;
  }
}

void CallOutSettingsForm::SetAllRrnClick() {
  for (RrnRow& r : StringGrid1) r.alarm = " Y";
}

void CallOutSettingsForm::ResetAllRrnClick() {
  for (RrnRow& r : StringGrid1) r.alarm = "  ";
}

CallOutSettingsForm::TriggerFields CallOutSettingsForm::EditClick(int selected) const {
  TriggerFields f;
  if (selected < 0 || selected >= static_cast<int>(TriggerStringBox.size())) return f;
  const std::string& item = TriggerStringBox[static_cast<std::size_t>(selected)].text;
  // An item has the form "sub+sub+...|sms". When there is no '|', substr(0, npos) takes the whole
  // item as sub-strings and smsText stays empty. The SMS text is cut to 400 characters.
  const std::size_t bar = item.find('|');
  if (bar != std::string::npos) f.smsText = item.substr(bar + 1, 400);
  const std::string subs = item.substr(0, bar);
  const CharSet plus("+");
  for (int w = 1; w <= 4; ++w)
    f.subStrings[static_cast<std::size_t>(w - 1)] = GetWord(w, subs, plus);
  return f;
}

int CallOutSettingsForm::TriggerOkClick(const TriggerFields& fields, int selected) {
  std::string error;
  const std::string line = TriggerLine(true, fields.subStrings, fields.smsText, &error);
  if (line.empty()) {
    if (hooks_.error) hooks_.error(error);
    return -1;
  }
  // TriggerLine's first character is the T/F flag. Items store the text without it, and new or
  // edited items are always checked.
  const std::string item = line.substr(1);
  // Any index outside the list, not only a negative one, appends.
  if (selected >= 0 && selected < static_cast<int>(TriggerStringBox.size())) {
    TriggerStringBox[static_cast<std::size_t>(selected)] = {item, true};
    return selected;
  }
  TriggerStringBox.push_back({item, true});
  return static_cast<int>(TriggerStringBox.size()) - 1;
}

void CallOutSettingsForm::WriteLines(const char* name, const std::vector<std::string>& lines) {
  std::string bytes;
  // Every line, the last one included, ends with CR LF.
  for (const std::string& l : lines) bytes += l + "\r\n";
  const std::string path = WorkFile(name);
  const int e = WriteFileAtomic(path, bytes);
  WriteFailed(path, e);
}

void CallOutSettingsForm::WriteFailed(const std::string& path, int e) const {
  if (e != 0 && hooks_.error) hooks_.error(path + " could not be written: " + std::strerror(e));
}

void CallOutSettingsForm::StoreData() {
  CallOutSettings& c = ctx_.settings.callOut;
  // The alarm-list supervision is not edited here: OK keeps it as it is.
  const bool alarmList = c.CalloutAlarmListActive;
  const std::string smsDevice = c.SMSDeviceName;
  // The two saved values survive the copy of `shown`. OkBtnClick then sets SMSDeviceName from its
  // field.
  c = shown;
  c.CalloutAlarmListActive = alarmList;
  c.SMSDeviceName = smsDevice;
  // The ranges are 1–9 attempts, 30–1000 for the times and 2–20 for the pager delay. A time typed
  // as " 12" is stored as 30 and shown again as " 0030".
  c.NbrAttemptPerNbr = static_cast<std::uint8_t>(ClampedNumber(NbrAttemptPerNbr1, 1, 9));
  c.NbrAttemptsToConnectToOtherPC =
      static_cast<std::uint8_t>(ClampedNumber(NbrAttemptsToConnectToOtherPC1, 1, 9));
  c.TimeBetweenCalls = static_cast<std::int16_t>(ClampedNumber(TimeBetweenCalls1, 30, 1000));
  c.TimeBetweenCallToOtherPC =
      static_cast<std::int16_t>(ClampedNumber(TimeBetweenCallToOtherPC1, 30, 1000));
  c.PagerDelay = static_cast<std::uint8_t>(ClampedNumber(PagerDelay1, 2, 20));
  NbrAttemptPerNbr1 = OneDigit(c.NbrAttemptPerNbr);
  NbrAttemptsToConnectToOtherPC1 = OneDigit(c.NbrAttemptsToConnectToOtherPC);
  TimeBetweenCalls1 = FourDigits(c.TimeBetweenCalls);
  TimeBetweenCallToOtherPC1 = FourDigits(c.TimeBetweenCallToOtherPC);

  // The message appears only if a listed option was on. The options are switched off in `shown` as
  // well as in the settings, so the dialog shows them off.
  if (NoModemDevice(ctx_.settings.port.Device)) {
    if ((c.EmailViaDun || c.ModemSharedEmail || c.DoVoiceCallOut || c.ModemSharedVoice ||
         c.DoPaging) &&
        hooks_.error) {
      hooks_.error("No modem specified, therefor some selected options are disabled");
    }
    const auto modemOff = [](CallOutSettings& o) {
      o.EmailViaDun = o.ModemSharedEmail = o.DoVoiceCallOut = o.ModemSharedVoice = o.DoPaging =
          o.ModemSharedPager = false;
    };
    modemOff(c);
    modemOff(shown);
  }
}

void CallOutSettingsForm::CheckIfAllWaveFileExist() {
  // Nothing is checked when voice call-out is off or there is no hook to report through.
  if (!ctx_.settings.callOut.DoVoiceCallOut || !hooks_.error) return;
  const std::string waveDir = ctx_.state.WorkDir + "wave/";
  std::vector<std::string> names;
  for (char d = '0'; d <= '9'; ++d) names.push_back(std::string("Play") + d);
  for (const char* n :
       {"Intro", "Explain", "ErrorReceived", "NoPrevReport", "NoNextReport", "PlayNbrReports"}) {
    names.emplace_back(n);
  }
  // Every phone book name needs its own spoken wave file.
  names.insert(names.end(), SecondName.begin(), SecondName.end());
  for (const std::string& n : names) {
    // Each missing file gives its own message. The lookup in the wave folder ignores case.
    if (!FileExists(FindFileNoCase(waveDir, n + ".wav"))) {
      hooks_.error("Wave file : " + waveDir + n + ".wav missing!");
    }
  }
}

std::string CallOutSettingsForm::NumberProblem() const {
  // The fields are checked in this order, and the first problem found is the one returned.
  for (const auto& [number, field] :
       {std::pair{&shown.SendToOtherPcNumber, "Telephone Number of Modem of other PC"},
        std::pair{&shown.PagerCallNumber, "Pager call number"},
        std::pair{&shown.PagerId, "Own identity number"}}) {
    if (const std::string p = DialStringProblem(*number); !p.empty()) {
      return std::string(field) + ": " + p;
    }
  }
  return {};
}

bool CallOutSettingsForm::OkBtnClick() {
  // Nothing is stored while a number the modem would dial cannot be.
  if (const std::string p = NumberProblem(); !p.empty()) {
    if (hooks_.error) hooks_.error(p);
    return false;
  }
  Settings& s = ctx_.settings;
  s.port.Device = PortComboBox;
  if (!NoModemDevice(s.port.Device) && hooks_.devicePath) {
    const std::string mine = hooks_.devicePath(s.port.Device);
    // Sharing the main port is only reported. OK goes on.
    if (!mine.empty() && mine == hooks_.devicePath(s.port.ComPort1) && hooks_.error) {
      hooks_.error("Quorlen port equal to Call-Out port!");
    }
  }
  // The settings file exists once a write has made it: it is named after.
  const auto settingsWritten = [this](int e) {
    WriteFailed(ctx_.settings.SettingsFile->GetFileName(), e);
  };
  // The schedule is written before StoreData. A failed write is reported, but OK still returns
  // true.
  WriteLines(kScheduleFileName, ScheduleList);
  // This makes FormDestroy write the grid's marks instead of reloading them.
  ctx_.state.DialogCancelled = false;
  StoreData();
  s.callOut.SMSDeviceName = SMSDeviceName;
  // Only what the dialog changed is written (the call-out device is a key of
  // [Port]; the other keys of that section are the port dialog's).
  settingsWritten(WriteChangedSettings(opened_, ctx_.settings, ctx_.state));
  // This runs after StoreData, because it reads DoVoiceCallOut from the stored settings.
  CheckIfAllWaveFileExist();
  std::vector<std::string> triggers;
  for (const TriggerItem& t : TriggerStringBox)
    triggers.push_back((t.checked ? "T" : "F") + t.text);
  WriteLines(kTriggerFileName, triggers);
  return true;
}

void CallOutSettingsForm::FormDestroy() {
  // On a cancel, or with no table, the marks come from the file, which drops StringGrid1DblClick's
  // toggles.
  if (ctx_.state.DialogCancelled || !ctx_.tables.RrnTypeTable) {
    ReadRrnLstFromFile(ctx_.state, ctx_.tables);
    return;
  }
  RrnTypeArray& t = *ctx_.tables.RrnTypeTable;
  for (std::size_t i = 0; i < StringGrid1.size(); ++i) {
    // A mark is copied only when the row's RRN text still matches the entry. On a mismatch, that
    // entry keeps its flag and the error is reported.
    if (StrToLong(StringGrid1[i].rrn) == t[i + 1].Rrn) {
      t[i + 1].AlarmFlag = StringGrid1[i].alarm == " Y" ? 1 : 0;
    } else if (hooks_.error) {
      hooks_.error("Error in procedure CallOutSetup.OkBtnClick !");
    }
  }
  const int e = WriteRrnLstToFile(ctx_.state, ctx_.tables);
  if (e != 0 && hooks_.error) {
    hooks_.error(ctx_.state.WorkDir + kRrnFileName + " could not be written: " + std::strerror(e));
  }
}

}  // namespace quorlen
