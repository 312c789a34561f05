#include "core/settings.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/shared_state.h"
#include "core/small_routines.h"
#include "core/text_file_check.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

// What the section routines reach: the settings and, for the data folder and
// the error log, the shared state.
struct SettingsIo {
  Settings& settings;
  SharedState& state;
};

constexpr const char* kDefaultHwFlow = "CTS/RTS";

std::string CutText(std::string s, std::size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

std::int16_t Signed16(std::uint16_t w) {
  return static_cast<std::int16_t>(w);
}
std::uint8_t Low8(std::uint16_t w) {
  return static_cast<std::uint8_t>(w & 0xFFu);
}

TIniFile& SettingsFileOf(const SettingsIo& ctx) {
  auto& file = ctx.settings.SettingsFile;
  if (!file) {
    file = std::make_unique<TIniFile>();
    file->SetFileName(FindFileNoCase(ctx.state.WorkDir, kSettingsFileName));
  }
  return *file;
}

PasswordProtector& PasswordBoxOf(Settings& settings) {
  auto& box = settings.PasswordBox;
  if (!box) box = std::make_unique<PasswordProtector>(PasswordProtector::DefaultKeyFile());
  return *box;
}

void NoteUnreadable(SharedState& state, const TIniFile& ini) {
  const int err = ini.LoadError();
  if (err != 0 && err != ENOENT) {
    state.errorLog.Note("Settings file " + ini.GetFileName() + " cannot be read (" +
                        UnreadableReason(ini.GetFileName(), err) +
                        "); the default of every setting is used instead");
  }
}

// Reads a password: a sealed value is unsealed, any other is taken in clear.
// A sealed value that cannot be opened (lost key, altered text) gives an empty
// password; the value itself is never logged.
std::string ReadPassword(const SettingsIo& ctx, TIniFile& ini, std::string_view key,
                         std::size_t width) {
  const std::string stored = ini.ReadLongString(key, "");
  if (!PasswordProtector::IsProtected(stored)) {
    return CutText(CutText(stored, TIniFile::kReadMax), width);
  }
  PasswordProtector& box = PasswordBoxOf(ctx.settings);
  auto plain = box.Unprotect(stored);
  if (!plain) {
    // The sealed value stays in the file (WritePassword keeps it).
    ctx.state.errorLog.Note("Settings: the password " + std::string(key) +
                            " could not be unsealed" +
                            (box.Problem().empty() ? "" : ": " + box.Problem()));
    return {};
  }
  return CutText(std::move(*plain), width);
}

// Writes a password sealed. An empty password is written empty. A sealed value
// already in the file that opens to the same password is kept, so writing an
// unchanged section does not rewrite the file. When no key can be had, the
// password is not written in clear: the value in the file stays as it is.
void WritePassword(const SettingsIo& ctx, TIniFile& ini, std::string_view key,
                   const std::string& password, std::size_t width) {
  const std::string plain = CutText(password, width);
  PasswordProtector& box = PasswordBoxOf(ctx.settings);
  const std::string stored = ini.ReadLongString(key, "");
  const bool sealedStored = PasswordProtector::IsProtected(stored);
  if (plain.empty()) {
    // A sealed password the program could not open (its key refused or
    // lost for this run) read as empty: it is kept, not wiped, so that it
    // opens again once the key is back.
    if (!sealedStored || box.Unprotect(stored)) ini.WriteString(key, "");
    return;
  }
  if (sealedStored && box.Unprotect(stored) == plain) return;
  if (auto sealed = box.Protect(plain)) {
    ini.WriteLongString(key, *sealed);
    return;
  }
  ctx.state.errorLog.Note("Settings: the password " + std::string(key) + " cannot be sealed (" +
                          box.Problem() + "); the settings file keeps the value it had");
  if (!ini.HasKey(key)) ini.WriteString(key, "");
}

// Runs the writes of one section as one rewrite of the file and reports the
// result.
template <class F>
int WriteSection(const SettingsIo& ctx, const char* section, F&& writes) {
  TIniFile& ini = SettingsFileOf(ctx);
  ini.SetSection(section);
  ini.BeginUpdate();
  try {
    writes(ini);
  } catch (...) {
    ini.EndUpdate();
    throw;
  }
  const int err = ini.EndUpdate();
  if (err != 0) {
    ctx.state.errorLog.Note("Settings [" + std::string(section) + "] not written to " +
                            ini.GetFileName() + ": " + OpenErrorText(err));
  }
  return err;
}

// ---- the field tables ----
//
// Each section is one table of fields, in the order a new file gets its keys.
// A field names its key and points at its member, and its kind says how the
// file holds the value; the reader and the writer walk the same table, so a
// key is spelled once. Rules that tie fields together stay as code after the
// walk. The defaults come from a default-made section walked alongside.

struct Bool {
  bool* v;
};
// At most three digits; a longer or bigger value reads as the default.
struct Byte {
  std::uint8_t* v;
};
// A word of which the low 8 bits are kept.
struct LowByte {
  std::uint8_t* v;
};
// A word taken as a signed number.
struct Int16 {
  std::int16_t* v;
};
// A word; with asSigned, values above 32767 are written as negative numbers.
struct Word {
  std::uint16_t* v;
  bool asSigned = false;
};
struct Longint {
  std::int32_t* v;
};
// Cut at width characters, read and written (0: as the file allows). Upper
// texts are stored in capitals.
struct Text {
  std::string* v;
  std::size_t width = 0;
  bool upper = false;
};
// Sealed in the file; see ReadPassword and WritePassword.
struct Password {
  std::string* v;
  std::size_t width;
};
// The index of a word of the "|"-separated list.
struct Enum {
  std::uint8_t* v;
  const char* list;
};
// FontStyle bits as "BOLD,ITALIC,...".
struct Style {
  std::uint8_t* v;
};

struct Field {
  std::string key;
  std::variant<Bool, Byte, LowByte, Int16, Word, Longint, Text, Password, Enum, Style> value;
};
using Fields = std::vector<Field>;

void Append(Fields& to, Fields more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// One table per section type, with the section's name.
template <class S>
struct SectionTable {
  using Section = S;
  const char* name;
  Fields (*fields)(S&);
};

struct FieldIo {
  const SettingsIo& ctx;
  TIniFile& ini;
  const std::string& key;

  void Read(Bool f, Bool d) const { *f.v = ini.ReadBool(key, *d.v); }
  void Write(Bool f) const { ini.WriteBool(key, *f.v); }

  void Read(Byte f, Byte d) const { *f.v = ini.ReadByte(key, *d.v); }
  void Write(Byte f) const { ini.WriteInteger(key, *f.v); }

  void Read(LowByte f, LowByte d) const { *f.v = Low8(ini.ReadWord(key, *d.v)); }
  void Write(LowByte f) const { ini.WriteInteger(key, *f.v); }

  void Read(Int16 f, Int16 d) const { *f.v = Signed16(ini.ReadWord(key, *d.v)); }
  void Write(Int16 f) const { ini.WriteInteger(key, *f.v); }

  void Read(Word f, Word d) const { *f.v = ini.ReadWord(key, static_cast<std::int16_t>(*d.v)); }
  void Write(Word f) const {
    ini.WriteInteger(key, f.asSigned ? static_cast<std::int16_t>(*f.v) : std::int32_t{*f.v});
  }

  void Read(Longint f, Longint d) const { *f.v = ini.ReadLongint(key, *d.v); }
  void Write(Longint f) const { ini.WriteInteger(key, *f.v); }

  void Read(Text f, Text d) const {
    std::string value = f.upper ? ini.ReadUpperString(key, *d.v) : ini.ReadString(key, *d.v);
    *f.v = f.width == 0 ? std::move(value) : CutText(std::move(value), f.width);
  }
  void Write(Text f) const {
    const std::string value = f.width == 0 ? *f.v : CutText(*f.v, f.width);
    if (f.upper) {
      ini.WriteUpperString(key, value);
    } else {
      ini.WriteString(key, value);
    }
  }

  void Read(Password f, Password) const { *f.v = ReadPassword(ctx, ini, key, f.width); }
  void Write(Password f) const { WritePassword(ctx, ini, key, *f.v, f.width); }

  void Read(Enum f, Enum d) const { *f.v = ini.ReadEnum(key, f.list, *d.v); }
  void Write(Enum f) const { ini.WriteEnum(key, f.list, *f.v); }

  void Read(Style f, Style d) const {
    *f.v = FontStyleFromText(ini.ReadString(key, FontStyleToText(*d.v)));
  }
  void Write(Style f) const { ini.WriteString(key, FontStyleToText(*f.v)); }

  // The default's text when the key holds a value that the read could not
  // take (it then gave the default; read with two defaults, the result
  // differs); nothing for a missing or empty value, and for the kinds that
  // take any text.
  std::optional<std::string> Unreadable(Bool, Bool d) const {
    return Gave(ini.ReadBool(key, false) != ini.ReadBool(key, true), kBoolTexts[*d.v ? 1 : 0]);
  }
  std::optional<std::string> Unreadable(Byte, Byte d) const {
    return Gave(ini.ReadByte(key, 0) != ini.ReadByte(key, 1), std::to_string(*d.v));
  }
  std::optional<std::string> Unreadable(LowByte, LowByte d) const {
    return Gave(ini.ReadWord(key, 0) != ini.ReadWord(key, 1), std::to_string(*d.v));
  }
  std::optional<std::string> Unreadable(Int16, Int16 d) const {
    return Gave(ini.ReadWord(key, 0) != ini.ReadWord(key, 1), std::to_string(*d.v));
  }
  std::optional<std::string> Unreadable(Word, Word d) const {
    return Gave(ini.ReadWord(key, 0) != ini.ReadWord(key, 1), std::to_string(*d.v));
  }
  std::optional<std::string> Unreadable(Longint, Longint d) const {
    return Gave(ini.ReadLongint(key, 0) != ini.ReadLongint(key, 1), std::to_string(*d.v));
  }
  std::optional<std::string> Unreadable(Enum f, Enum d) const {
    return Gave(ini.ReadEnum(key, f.list, 0) != ini.ReadEnum(key, f.list, 1),
                GetWord(*d.v + 1, f.list, "|"));
  }
  template <class Any>
  std::optional<std::string> Unreadable(Any, Any) const {
    return std::nullopt;
  }

 private:
  std::optional<std::string> Gave(bool defaultTaken, std::string defaultText) const {
    if (!defaultTaken || ini.ReadString(key, "").empty()) return std::nullopt;
    return defaultText;
  }
};

// What a value the program cannot read looks like in the error log: its
// printable characters, at most 40 of them.
std::string Shown(std::string_view value) {
  std::string out;
  for (char c : value.substr(0, 40)) {
    const auto b = static_cast<unsigned char>(c);
    out += b < 0x20 || b == 0x7F ? '?' : c;
  }
  return out;
}

// Selects the section and reads each field of s, a missing or unreadable
// value giving the default.
template <class S>
void ReadFields(const SettingsIo& ctx, const SectionTable<S>& table, S& s) {
  TIniFile& ini = SettingsFileOf(ctx);
  ini.SetSection(table.name);
  S defaultSection;
  const Fields defaults = table.fields(defaultSection);
  const Fields fields = table.fields(s);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldIo io{ctx, ini, fields[i].key};
    std::visit(
        [&](const auto& f) {
          const auto& d = std::get<std::decay_t<decltype(f)>>(defaults[i].value);
          io.Read(f, d);
          // A value typed by hand that the program cannot take would
          // otherwise be replaced by the default without a word.
          if (const auto used = io.Unreadable(f, d)) {
            ctx.state.errorLog.Note(ini.GetFileName() + ": [" + table.name + "] " + fields[i].key +
                                    "=" + Shown(ini.ReadString(fields[i].key, "")) +
                                    " cannot be read; the default " +
                                    (used->empty() ? "\"\"" : *used) + " is used");
          }
        },
        fields[i].value);
  }
}

// Seals the passwords of one section that the file holds in clear, in one
// rewrite of the file; a section without any is not written. The count
// sealed, or -1 when the file could not be written.
template <class S>
int SealClearPasswords(const SettingsIo& ctx, const SectionTable<S>& table) {
  TIniFile& ini = SettingsFileOf(ctx);
  ini.SetSection(table.name);
  S section;
  std::vector<std::pair<std::string, Password>> clear;
  for (const Field& field : table.fields(section)) {
    const Password* f = std::get_if<Password>(&field.value);
    if (f == nullptr) continue;
    const std::string stored = ini.ReadLongString(field.key, "");
    if (!stored.empty() && !PasswordProtector::IsProtected(stored))
      clear.emplace_back(field.key, *f);
  }
  if (clear.empty()) return 0;
  int sealed = 0;
  const int err = WriteSection(ctx, table.name, [&](TIniFile& file) {
    for (const auto& [key, f] : clear) {
      // The value as the reader takes it, so the program goes on with the
      // password it read.
      const std::string plain = ReadPassword(ctx, file, key, f.width);
      WritePassword(ctx, file, key, plain, f.width);
      if (PasswordProtector::IsProtected(file.ReadLongString(key, ""))) ++sealed;
    }
  });
  return err != 0 ? -1 : sealed;
}

template <class S>
int WriteFields(const SettingsIo& ctx, const SectionTable<S>& table, S& s) {
  return WriteSection(ctx, table.name, [&](TIniFile& ini) {
    for (const Field& field : table.fields(s)) {
      const FieldIo io{ctx, ini, field.key};
      std::visit([&](const auto& f) { io.Write(f); }, field.value);
    }
  });
}

// The fields of s whose values differ from those of before.
template <class S>
Fields ChangedFields(const SectionTable<S>& table, const S& before, S& s) {
  S old = before;
  const Fields was = table.fields(old);
  Fields now = table.fields(s);
  Fields changed;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const bool same = std::visit(
        [&](const auto& f) {
          const auto& b = std::get<std::decay_t<decltype(f)>>(was[i].value);
          return *f.v == *b.v;
        },
        now[i].value);
    if (!same) changed.push_back(std::move(now[i]));
  }
  return changed;
}

template <class S>
void WriteChangedFields(const SettingsIo& ctx, const SectionTable<S>& table, const S& before,
                        S& s) {
  const Fields changed = ChangedFields(table, before, s);
  if (changed.empty()) return;
  TIniFile& ini = SettingsFileOf(ctx);
  ini.SetSection(table.name);
  for (const Field& field : changed) {
    const FieldIo io{ctx, ini, field.key};
    std::visit([&](const auto& f) { io.Write(f); }, field.value);
  }
}

Fields PreferencesFields(PreferencesSettings& p) {
  return {
      {"Compress", Bool{&p.Compress}},
      {"ZippedReports", Bool{&p.ZippedReports}},
      {"Nortel", Bool{&p.Nortel}},
      {"DoublePaging", Bool{&p.DoublePaging}},
      {"MMCUserid", Text{&p.MMCUserid}},
      {"MMCPassword", Password{&p.MMCPassword, 255}},
      {"DeactivateTrigger", Int16{&p.DeactivateTrigger}},
      {"DoublePagingExecuteVia", Int16{&p.DoublePagingExecuteVia}},
      {"DeactivateValue", Longint{&p.DeactivateValue}},
      {"ActivateValue", Longint{&p.ActivateValue}},
      {"RepmonActive", Bool{&p.RepmonActive}},
      {"ShortDisplayInOnline", Bool{&p.ShortDisplayInOnline}},
      {"Color", Bool{&p.Color}},
      {"FontFgColor", LowByte{&p.FontFgColor}},
      {"FontBgColor", LowByte{&p.FontBgColor}},
      {"FontFgColorLowUrg", LowByte{&p.FontFgColorLowUrg}},
      {"FontBgColorLowUrg", LowByte{&p.FontBgColorLowUrg}},
      {"FontFgColorNonUrg", LowByte{&p.FontFgColorNonUrg}},
      {"FontBgColorNonUrg", LowByte{&p.FontBgColorNonUrg}},
      {"FontFgColorUrg", LowByte{&p.FontFgColorUrg}},
      {"FontBgColorUrg", LowByte{&p.FontBgColorUrg}},
      {"WarningSound", Bool{&p.WarningSound}},
      {"DefaultFilter", Bool{&p.DefaultFilter}},
      {"PopUpFlag", Bool{&p.PopUpFlag}},
      {"NonUrgentFlag", Bool{&p.NonUrgentFlag}},
      {"LowUrgentFlag", Bool{&p.LowUrgentFlag}},
      {"InCharUseHeap", Bool{&p.InCharUseHeap}},
      {"ConfirmClose", Bool{&p.ConfirmClose}},
      {"UseMulti", Bool{&p.UseMulti}},
      {"CopyWith00", Bool{&p.CopyWith00}},
      {"ShowWith00", Bool{&p.ShowWith00}},
      {"FlatFileFlag", Bool{&p.FlatFileFlag}},
      {"FlatFileDoW", LowByte{&p.FlatFileDoW}},
      {"FlatFileTOD", LowByte{&p.FlatFileTOD}},
      {"DeFragTime", Text{&p.DeFragTime, 7}},
      {"DeFragOn", Bool{&p.DeFragOn}},
      {"F6Dir", Text{&p.F6Dir}},
      {"NewN7Type", Bool{&p.NewN7Type}},
      {"AllowExternal", Bool{&p.AllowExternal}},
      {"SupportServer", Bool{&p.SupportServer}},
      {"AlarmCtrActive", Bool{&p.AlarmCtrActive}},
      {"ServerFiltered", Bool{&p.ServerFiltered}},
      {"ServerActive", Bool{&p.ServerActive}},
      {"SecurityActive", Bool{&p.SecurityActive}},
      {"CalloutOnAnyReport", Bool{&p.CalloutOnAnyReport}},
      {"Hourlyrep8362GSM", Bool{&p.Hourlyrep8362GSM}},
      {"BehaviorValues", Bool{&p.BehaviorValues}},
      {"ServerPort", Word{&p.ServerPort}},
      {"QuorlenName", Text{&p.QuorlenName}},
      {"LocalDrives", Text{&p.LocalDrives, 20}},
      {"Help_RRN_location", Text{&p.Help_RRN_location}},
      {"FirefoxLocation", Text{&p.FirefoxLocation}},
      {"IExploreLocation", Text{&p.IExploreLocation}},
  };
}
constexpr SectionTable<PreferencesSettings> kPreferencesTable{"Preferences", PreferencesFields};

Fields SystemFields(SystemSettings& s) {
  return {{"Load1", Text{&s.Load1, 60}}, {"Load2", Text{&s.Load2, 60}}};
}
constexpr SectionTable<SystemSettings> kSystemTable{"System", SystemFields};

// The keys of a font are its part's name and the font's suffix.
Fields FontFields(FontSpec& font, const std::string& suffix) {
  return {
      {"Color" + suffix, Longint{&font.Color}},
      {"Height" + suffix, Int16{&font.Height}},
      {"Name" + suffix, Text{&font.Name, TIniFile::kReadMax}},
      {"Style" + suffix, Style{&font.Style}},
  };
}

Fields TerminalFields(TerminalSettings& t) {
  Fields fields = FontFields(t.OnlineFont, "Online");
  Append(fields, FontFields(t.ViewFont, "View"));
  Append(fields, {
                     {"ScreenTop", Int16{&t.ScreenTop}},
                     {"ScreenLeft", Int16{&t.ScreenLeft}},
                     {"ScreenHeight", Int16{&t.ScreenHeight}},
                     {"ScreenWidth", Int16{&t.ScreenWidth}},
                     {"ShortDisplayTop", Int16{&t.ShortDisplayTop}},
                     {"ShortDisplayLeft", Int16{&t.ShortDisplayLeft}},
                     {"ShortDisplayHeight", Int16{&t.ShortDisplayHeight}},
                     {"ShortDisplayWidth", Int16{&t.ShortDisplayWidth}},
                     {"RepMonTop", Int16{&t.RepMonTop}},
                     {"RepMonLeft", Int16{&t.RepMonLeft}},
                     {"RepMonHeight", Int16{&t.RepMonHeight}},
                     {"RepMonWidth", Int16{&t.RepMonWidth}},
                     {"BehaviorScreenTop", Int16{&t.BehaviorScreenTop}},
                     {"BehaviorScreenLeft", Int16{&t.BehaviorScreenLeft}},
                     {"BehaviorScreenHeight", Int16{&t.BehaviorScreenHeight}},
                     {"BehaviorScreenWidth", Int16{&t.BehaviorScreenWidth}},
                     {"BehaviorBringToFront", Bool{&t.BehaviorBringToFront}},
                     {"PlaySound", Bool{&t.PlaySound}},
                     {"BehaviorAlarmValue", Int16{&t.BehaviorAlarmValue}},
                     {"BehaviorValLimited", Bool{&t.BehaviorValLimited}},
                     {"PopUpScreenTop", Int16{&t.PopUpScreenTop}},
                     {"PopUpScreenLeft", Int16{&t.PopUpScreenLeft}},
                     {"PopUpScreenHeight", Int16{&t.PopUpScreenHeight}},
                     {"PopUpScreenWidth", Int16{&t.PopUpScreenWidth}},
                     {"PopUpBringToFront", Bool{&t.PopUpBringToFront}},
                     {"ShowQuorlen", Bool{&t.ShowQuorlen}},
                 });
  return fields;
}
constexpr SectionTable<TerminalSettings> kTerminalTable{"TavikTerminal", TerminalFields};

Fields PrinterFields(PrinterSettings& p) {
  return {
      {"PrinterName", Text{&p.PrinterName, 80}},
      {"DirectPrint", Bool{&p.DirectPrint}},
      {"PNameN", Text{&p.PNameN, 40}},
      {"PNameW", Text{&p.PNameW, 40}},
      {"PSizeN", Int16{&p.PrinterFont.Size}},
      {"LinesPerPage", Int16{&p.LinesPerPage}},
      {"PStyle", Style{&p.PrinterFont.Style}},
      {"CutLongLines", Bool{&p.CutLongLines}},
      {"CharsPerLine", Int16{&p.CharsPerLine}},
      {"DirectPrintDevice", Text{&p.DirectPrintDevice, 255}},
  };
}
constexpr SectionTable<PrinterSettings> kPrinterTable{"TavikPrinter", PrinterFields};

Fields PortFields(PortSettings& p) {
  return {
      {"ComPort1", Text{&p.ComPort1, 8, true}},
      {"BaudRate1", Longint{&p.BaudRate1}},
      {"Parity1", Enum{&p.Parity1, kParityList}},
      {"DataBits1", Byte{&p.DataBits1}},
      {"StopBits1", Byte{&p.StopBits1}},
      {"IPAddress", Text{&p.IPAddress, 60}},
      {"IpPort", Text{&p.IpPort, 20}},
      {"Device", Text{&p.Device}},
      {"DeviceTapi", Text{&p.DeviceTapi}},
      {"ModemPort", Byte{&p.ModemPort}},
      {"NVXReportsViaIp", Bool{&p.NVXReportsViaIp}},
      {"IpUsername", Text{&p.IpUsername, 8}},
      {"IpUserpassword", Password{&p.IpUserpassword, 8}},
      {"IpUserLDEV", Text{&p.IpUserLDEV, 8}},
  };
}
constexpr SectionTable<PortSettings> kPortTable{"Port", PortFields};

// The flow codes are read as code; these are the plain fields.
Fields FlowControlFields(FlowControlSettings& f) {
  return {{"XonChar1", Byte{&f.XonChar1}}, {"XoffChar1", Byte{&f.XoffChar1}}};
}
constexpr SectionTable<FlowControlSettings> kFlowControlTable{"Flow control", FlowControlFields};

Fields CallOutFields(CallOutSettings& c) {
  return {
      {"DoVoiceCallOut", Bool{&c.DoVoiceCallOut}},
      {"SendToOtherPC", Bool{&c.SendToOtherPC}},
      {"VoiceCallBoth", Bool{&c.VoiceCallBoth}},
      {"DoEmails", Bool{&c.DoEmails}},
      {"DoPaging", Bool{&c.DoPaging}},
      {"CalloutAlarmListActive", Bool{&c.CalloutAlarmListActive}},
      {"HelpDeskAlways", Bool{&c.HelpDeskAlways}},
      {"EmailViaDun", Bool{&c.EmailViaDun}},
      {"ModemSharedEmail", Bool{&c.ModemSharedEmail}},
      {"ModemSharedVoice", Bool{&c.ModemSharedVoice}},
      {"ModemSharedToOtherPC", Bool{&c.ModemSharedToOtherPC}},
      {"ExchangeName", Text{&c.ExchangeName}},
      {"EmailServer", Text{&c.EmailServer}},
      {"OwnEmailAddress", Text{&c.OwnEmailAddress}},
      {"HelpDeskEmailAddress", Text{&c.HelpDeskEmailAddress}},
      {"AdditionalEmailDests", Text{&c.AdditionalEmailDests}},
      {"CompressedEMail", Text{&c.CompressedEMail}},
      {"SMSShortFlag", Bool{&c.SMSShortFlag}},
      {"SMSDeviceName", Text{&c.SMSDeviceName}},
      {"NbrAttemptPerNbr", Byte{&c.NbrAttemptPerNbr}},
      {"TimeBetweenCalls", Int16{&c.TimeBetweenCalls}},
      {"NbrAttemptsToConnectToOtherPC", Byte{&c.NbrAttemptsToConnectToOtherPC}},
      {"TimeBetweenCallToOtherPC", Int16{&c.TimeBetweenCallToOtherPC}},
      {"SendToOtherPcNumber", Text{&c.SendToOtherPcNumber}},
      {"SendToOtherPCScheduled", Bool{&c.SendToOtherPCScheduled}},
      {"PagerDelay", Byte{&c.PagerDelay}},
      {"PagerCallNumber", Text{&c.PagerCallNumber}},
      {"PagerId", Text{&c.PagerId}},
      {"ModemSharedPager", Bool{&c.ModemSharedPager}},
  };
}
constexpr SectionTable<CallOutSettings> kCallOutTable{"CallOut", CallOutFields};

// The keys of link nn carry its number in two digits.
Fields LinkFields(LinkSetting& l, int nn) {
  const std::string n = IntToStrPad(static_cast<std::uint16_t>(nn), 2, true);
  return {
      {"Socket" + n + "Active", Bool{&l.Active}},
      {"Socket" + n + "Address", Text{&l.Address}},
      {"Socket" + n + "Port", Word{&l.Port, true}},
      {"LogOn" + n, Text{&l.LogOn}},
      {"Epg_" + n, Bool{&l.Epg}},
      {"MMC_" + n, Bool{&l.MMC}},
  };
}

Fields MultiPortFields(MultiPortSettings& m) {
  Fields fields = {
      {"AllowAckn", Bool{&m.AllowAckn}},
      {"EPG_Process", Int16{&m.EPG_Process}},
      {"EpgUserid", Text{&m.EpgUserid, 8}},
      {"EpgPassword", Password{&m.EpgPassword, 8}},
      {"EpgMonitorPassword", Password{&m.EpgMonitorPassword, 8}},
      {"EpgLdev", Text{&m.EpgLdev, 8}},
      {"CreateDebugWindows", Bool{&m.CreateDebugWindows}},
      {"MultiPortHeight", Int16{&m.MultiPortHeight}},
      {"CallOverFlowDir", Text{&m.CallOverFlowDir}},
      {"ReleaseSLIFConn", Bool{&m.ReleaseSLIFConn}},
  };
  for (int nn = 1; nn <= kLinkCount; ++nn) Append(fields, LinkFields(m.Link(nn), nn));
  return fields;
}
constexpr SectionTable<MultiPortSettings> kMultiPortTable{"MultiPort", MultiPortFields};

}  // namespace

bool IsValidBaud(std::int32_t Baud) {
  switch (Baud / 10) {
    case 120:
    case 240:
    case 480:
    case 960:
    case 1920:
    case 3840:
    case 5760:
    case 11520:
      return true;
    default:
      return false;
  }
}

bool IsValidComPort(std::string_view ComPort1) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!ComPort1.starts_with("COM")) return false;
  if (ComPort1.size() == 4) {
    const char c = ComPort1[3];
    return digit(c) || c == 'A' || c == 'B' || c == 'C';
  }
  return ComPort1.size() == 5 && digit(ComPort1[3]) && digit(ComPort1[4]);
}

std::uint8_t FlowTextToCode(std::string_view Text) {
  if (Text == "CTS" || Text == "CTS/RTS" || Text == "RTS" || Text == "RTS/CTS") return 10;
  if (Text == "DTR" || Text == "DTR/DSR" || Text == "DSR" || Text == "DSR/DTR") return 5;
  return 0;
}

FontStyle FontStyleIndex(std::string_view Word) {
  if (Word == "BOLD") return kFontBold;
  if (Word == "ITALIC") return kFontItalic;
  if (Word == "UNDERLINE") return kFontUnderline;
  return kFontStrikeOut;
}

std::string FontStyleToText(std::uint8_t Style) {
  static constexpr std::pair<FontStyle, const char*> kNames[] = {{kFontBold, "BOLD"},
                                                                 {kFontItalic, "ITALIC"},
                                                                 {kFontUnderline, "UNDERLINE"},
                                                                 {kFontStrikeOut, "STRIKEOUT"}};
  std::string text;
  for (const auto& [bit, name] : kNames) {
    if ((Style & bit) == 0) continue;
    if (!text.empty()) text += ',';
    text += name;
  }
  return text;
}

std::uint8_t FontStyleFromText(std::string_view Text) {
  const CharSet delims(" ,");
  std::uint8_t style = 0;
  const int words = CountWords(Text, delims);
  for (int i = 1; i <= words; ++i) style |= FontStyleIndex(GetWord(i, Text, delims));
  return style;
}

namespace {

// The lines a settings file is made of: comments (";" first), section
// headers ("[" and a "]" after it) and key=value lines with a key before
// the "="; blank lines as well (CheckTextFile). Any other line, and any line
// holding a control character other than a tab, cannot be read.
bool SettingsLine(std::string_view line) {
  const std::string_view t = TrimView(line, TrimRule::SpacesAndTabs);
  if (t.front() == ';') return true;
  if (t.front() == '[') return t.find(']') != std::string_view::npos;
  const std::size_t eq = t.find('=');
  return eq != std::string_view::npos &&
         !TrimView(t.substr(0, eq), TrimRule::SpacesAndTabs).empty();
}

// Whether key names a password of any section (without regard to case).
bool IsPasswordKey(std::string_view key) {
  bool found = false;
  const auto look = [&](const auto& table) {
    typename std::remove_cvref_t<decltype(table)>::Section section;
    for (const Field& field : table.fields(section)) {
      if (std::holds_alternative<Password>(field.value) && EqualsNoCase(field.key, key)) {
        found = true;
      }
    }
  };
  look(kPreferencesTable);
  look(kSystemTable);
  look(kTerminalTable);
  look(kPrinterTable);
  look(kPortTable);
  look(kFlowControlTable);
  look(kCallOutTable);
  look(kMultiPortTable);
  return found;
}

// The settings file's bytes with the value of every password held in clear
// left out ("IpUserpassword=" stays); a sealed value stays as it is. Every
// other byte is kept, line ends included.
std::string WithoutClearPasswords(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos &&
        IsPasswordKey(TrimView(line.substr(0, eq), TrimRule::SpacesAndTabs))) {
      const std::string_view value = TrimView(line.substr(eq + 1), TrimRule::ControlsAndSpace);
      if (!PasswordProtector::IsProtected(value)) {
        out.append(line.substr(0, eq + 1));
        if (line.ends_with("\r\n")) {
          out.append("\r\n");
        } else if (line.ends_with('\n')) {
          out.append("\n");
        }
        continue;
      }
    }
    out.append(line);
  }
  return out;
}

// A settings file with a line that cannot be read is kept as it is, as
// "<name>.unreadable", before the program writes to it. Once the copy is
// kept, the file is cleaned: one of which not one line can be read is put
// aside, so the program writes its sections into a clean file rather than
// after the garbage; of any other only the lines that can be read stay, so
// the next start finds it whole and keeps no second copy. A file the user
// made read-only is not cleaned (the program does not write it either).
void PutAsideUnreadableSettings(SharedState& state) {
  const std::string path = FindFileNoCase(state.WorkDir, kSettingsFileName);
  std::string bytes;
  if (!FileExists(path)) return;
  if (const int err = ReadWholeFile(path, bytes, kTextFileMaxBytes); err != 0) {
    // One too large to be read is moved aside unread, so the program writes
    // a clean file in its place; the reading names any other failure.
    if (err == EFBIG) {
      ReadSmallTextFile(state.errorLog, path, path.substr(path.rfind('/') + 1), bytes,
                        "the default of every setting is", TooLarge::kMoveAside);
    }
    return;
  }
  const TextFileCheck check = KeepUnreadableText(
      state.errorLog, state.WorkDir, path.substr(path.rfind('/') + 1), bytes, SettingsLine,
      "the default of every setting is", KeepCopy::kNotWhole, WithoutClearPasswords);
  if (check.state == TextFileCheck::State::kWhole || check.keptAs.empty()) return;
  if (check.state == TextFileCheck::State::kUnreadable) {
    ::unlink(path.c_str());
    return;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 0222) == 0 ||
      ::access(path.c_str(), W_OK) != 0) {
    return;
  }
  if (const int err = WriteFileAtomic(path, FittingLines(bytes, SettingsLine)); err != 0) {
    state.errorLog.Note("Settings file " + path + " not cleaned: " + std::strerror(err));
  }
}

}  // namespace

void LoadSettings(Settings& settings, SharedState& state) {
  PutAsideUnreadableSettings(state);
  const SettingsIo ctx{settings, state};
  TIniFile& ini = SettingsFileOf(ctx);
  ini.SetFileName(FindFileNoCase(ctx.state.WorkDir, kSettingsFileName));
  ini.Reload();
  ctx.settings.PhoneBookFile = FindFileNoCase(ctx.state.WorkDir, kPhoneBookFileName);
  ReadSystemSettings(settings, state);
  ReadTerminalSettings(settings, state);
  ReadPrinterSettings(settings, state);
  ReadPortSettings(settings, state);
  ReadFlowControlSettings(settings, state);
  ReadPreferences(settings, state);
  ReadObservationSettings(settings, state);
  ReadCallOutSettings(settings, state);
  ReadMultiPortSettings(settings, state);  // an unreadable file was noted by ReadPreferences
}

int WriteChangedSettings(const SettingsValues& before, Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  TIniFile& ini = SettingsFileOf(ctx);
  ini.BeginUpdate();
  try {
    WriteChangedFields(ctx, kPreferencesTable, before.preferences, settings.preferences);
    WriteChangedFields(ctx, kSystemTable, before.system, settings.system);
    WriteChangedFields(ctx, kTerminalTable, before.terminal, settings.terminal);
    WriteChangedFields(ctx, kPrinterTable, before.printer, settings.printer);
    WriteChangedFields(ctx, kPortTable, before.port, settings.port);
    WriteChangedFields(ctx, kFlowControlTable, before.flowControl, settings.flowControl);
    WriteChangedFields(ctx, kCallOutTable, before.callOut, settings.callOut);
    WriteChangedFields(ctx, kMultiPortTable, before.multiPort, settings.multiPort);
  } catch (...) {
    ini.EndUpdate();
    throw;
  }
  const int err = ini.EndUpdate();
  if (err != 0) {
    state.errorLog.Note("Settings not written to " + ini.GetFileName() + ": " + std::strerror(err));
  }
  return err;
}

int SealClearPasswords(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  int sealed = 0;
  bool failed = false;
  const auto add = [&](int n) {
    if (n < 0) {
      failed = true;
    } else {
      sealed += n;
    }
  };
  add(SealClearPasswords(ctx, kPreferencesTable));
  add(SealClearPasswords(ctx, kSystemTable));
  add(SealClearPasswords(ctx, kTerminalTable));
  add(SealClearPasswords(ctx, kPrinterTable));
  add(SealClearPasswords(ctx, kPortTable));
  add(SealClearPasswords(ctx, kFlowControlTable));
  add(SealClearPasswords(ctx, kCallOutTable));
  add(SealClearPasswords(ctx, kMultiPortTable));
  return failed ? -1 : sealed;
}

// ---- the sections ----

void ReadPreferences(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  TIniFile& ini = SettingsFileOf(ctx);  // an existing object keeps its file name
  ini.Reload();
  PreferencesSettings& p = ctx.settings.preferences;
  ReadFields(ctx, kPreferencesTable, p);
  // The main port always buffers its input in lines, whatever the file says.
  p.InCharUseHeap = true;
  if (p.FontFgColor == p.FontBgColor) {
    // Text in its own background colour could not be read: start over.
    const PreferencesSettings d;
    p.FontFgColor = d.FontFgColor;
    p.FontBgColor = d.FontBgColor;
    p.FontFgColorLowUrg = d.FontFgColorLowUrg;
    p.FontBgColorLowUrg = d.FontBgColorLowUrg;
    p.FontFgColorNonUrg = d.FontFgColorNonUrg;
    p.FontBgColorNonUrg = d.FontBgColorNonUrg;
    p.FontFgColorUrg = d.FontFgColorUrg;
    p.FontBgColorUrg = d.FontBgColorUrg;
  }
  NoteUnreadable(ctx.state, ini);
}

int WritePreferences(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  return WriteFields(ctx, kPreferencesTable, ctx.settings.preferences);
}

void ReadSystemSettings(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  ReadFields(ctx, kSystemTable, ctx.settings.system);
}

void ReadTerminalSettings(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  TerminalSettings& t = ctx.settings.terminal;
  ReadFields(ctx, kTerminalTable, t);
  t.OnlineFont.FixedPitch = true;
  t.ViewFont.FixedPitch = true;
  if (t.BehaviorAlarmValue < 50) t.BehaviorAlarmValue = TerminalSettings{}.BehaviorAlarmValue;
}

int WriteTerminalSettings(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  return WriteFields(ctx, kTerminalTable, ctx.settings.terminal);
}

void ReadPrinterSettings(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  PrinterSettings& p = ctx.settings.printer;
  ReadFields(ctx, kPrinterTable, p);
  p.PrinterFont.Name = p.PNameN;
}

int WritePrinterSettings(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  return WriteFields(ctx, kPrinterTable, ctx.settings.printer);
}

void ReadPortSettings(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  PortSettings& p = ctx.settings.port;
  ReadFields(ctx, kPortTable, p);
  const PortSettings d;
  if (!IsValidComPort(p.ComPort1)) p.ComPort1 = d.ComPort1;
  if (!IsValidBaud(p.BaudRate1)) p.BaudRate1 = d.BaudRate1;
  if (p.DataBits1 != 7 && p.DataBits1 != 8) p.DataBits1 = 8;
  if (p.StopBits1 != 1 && p.StopBits1 != 2) p.StopBits1 = 1;
}

int WritePortSettings(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  return WriteFields(ctx, kPortTable, ctx.settings.port);
}

void ReadFlowControlSettings(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  FlowControlSettings& f = ctx.settings.flowControl;
  ReadFields(ctx, kFlowControlTable, f);
  TIniFile& ini = SettingsFileOf(ctx);
  f.HWFlowCtl1 = FlowTextToCode(ini.ReadUpperString("HWFlowCtl1", kDefaultHwFlow));
  f.SwFlowOption = 0;
  if (ini.ReadBool("ReceiveSwFlowCtl1", false)) f.SwFlowOption = 1;
  if (ini.ReadBool("TransmitSwFlowCtl1", false)) f.SwFlowOption = f.SwFlowOption == 1 ? 3 : 2;
}

void ReadObservationSettings(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  SettingsFileOf(ctx).SetSection("Observation");
}

void ReadCallOutSettings(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  ReadFields(ctx, kCallOutTable, ctx.settings.callOut);
}

int WriteCallOutSettings(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  return WriteFields(ctx, kCallOutTable, ctx.settings.callOut);
}

void ReadMultiPortSettings(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  ReadFields(ctx, kMultiPortTable, ctx.settings.multiPort);
}

int WriteMultiPortSettings(Settings& settings, SharedState& state) {
  const SettingsIo ctx{settings, state};
  return WriteFields(ctx, kMultiPortTable, ctx.settings.multiPort);
}

}  // namespace quorlen
