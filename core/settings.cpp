#include "core/settings.h"

#include <cerrno>
#include <cstring>

#include "core/program_context.h"
#include "core/small_routines.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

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

TIniFile& SettingsFileOf(ProgramContext& ctx) {
  auto& file = ctx.settings.SettingsFile;
  if (!file) {
    file = std::make_unique<TIniFile>();
    file->SetFileName(FindFileNoCase(ctx.state.WorkDir, kSettingsFileName));
  }
  return *file;
}

PasswordProtector& PasswordBoxOf(ProgramContext& ctx) {
  auto& box = ctx.settings.PasswordBox;
  if (!box) box = std::make_unique<PasswordProtector>(PasswordProtector::DefaultKeyFile());
  return *box;
}

void NoteUnreadable(ProgramContext& ctx, const TIniFile& ini) {
  const int err = ini.LoadError();
  if (err != 0 && err != ENOENT) {
    ctx.state.errorLog.Note("Settings file " + ini.GetFileName() +
                            " not readable: " + std::strerror(err));
  }
}

// Reads a password: a sealed value is unsealed, any other is taken in clear.
// A sealed value that cannot be opened (lost key, altered text) gives an empty
// password; the value itself is never logged.
std::string ReadPassword(ProgramContext& ctx, TIniFile& ini, std::string_view key,
                         std::size_t width) {
  const std::string stored = ini.ReadLongString(key, "");
  if (!PasswordProtector::IsProtected(stored)) {
    return CutText(CutText(stored, TIniFile::kReadMax), width);
  }
  auto plain = PasswordBoxOf(ctx).Unprotect(stored);
  if (!plain) {
    ctx.state.errorLog.Note("Settings: the password " + std::string(key) +
                            " could not be unsealed");
    return {};
  }
  return CutText(std::move(*plain), width);
}

// Writes a password sealed. An empty password is written empty. A sealed value
// already in the file that opens to the same password is kept, so writing an
// unchanged section does not rewrite the file. When no key can be had, the
// password is not written in clear: the value in the file stays as it is.
void WritePassword(ProgramContext& ctx, TIniFile& ini, std::string_view key,
                   const std::string& password, std::size_t width) {
  const std::string plain = CutText(password, width);
  if (plain.empty()) {
    ini.WriteString(key, "");
    return;
  }
  PasswordProtector& box = PasswordBoxOf(ctx);
  const std::string stored = ini.ReadLongString(key, "");
  if (PasswordProtector::IsProtected(stored) && box.Unprotect(stored) == plain) return;
  if (auto sealed = box.Protect(plain)) {
    ini.WriteLongString(key, *sealed);
    return;
  }
  ctx.state.errorLog.Note("Settings: the password " + std::string(key) +
                          " was not saved: key file " + box.KeyFile() + ": " +
                          std::strerror(box.LastError()));
  if (!ini.HasKey(key)) ini.WriteString(key, "");
}

// Runs the writes of one section as one rewrite of the file and reports the
// result.
template <class F>
int WriteSection(ProgramContext& ctx, const char* section, F&& writes) {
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
  ctx.state.IoErrorCode = static_cast<std::uint16_t>(err);
  if (err != 0) {
    ctx.state.errorLog.Note("Settings [" + std::string(section) + "] not written to " +
                            ini.GetFileName() + ": " + std::strerror(err));
  }
  return err;
}

void ReadFont(TIniFile& ini, FontSpec& font, const FontSpec& d, const std::string& suffix) {
  font.Color = ini.ReadLongint("Color" + suffix, d.Color);
  font.Height = Signed16(ini.ReadWord("Height" + suffix, d.Height));
  font.Name = ini.ReadString("Name" + suffix, d.Name);
  font.FixedPitch = true;
  font.Style = FontStyleFromText(ini.ReadString("Style" + suffix, ""));
}

void WriteFont(TIniFile& ini, const FontSpec& font, const std::string& suffix) {
  ini.WriteInteger("Color" + suffix, font.Color);
  ini.WriteInteger("Height" + suffix, font.Height);
  ini.WriteString("Name" + suffix, CutText(font.Name, TIniFile::kReadMax));
  ini.WriteString("Style" + suffix, FontStyleToText(font.Style));
}

std::string LinkKey(const char* head, int nn, const char* tail = "") {
  return head + IntToStrPad(static_cast<std::uint16_t>(nn), 2, true) + tail;
}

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

void LoadSettings(ProgramContext& ctx) {
  TIniFile& ini = SettingsFileOf(ctx);
  ini.SetFileName(FindFileNoCase(ctx.state.WorkDir, kSettingsFileName));
  ini.Reload();
  ctx.settings.PhoneBookFile = FindFileNoCase(ctx.state.WorkDir, kPhoneBookFileName);
  ReadSystemSettings(ctx);
  ReadTerminalSettings(ctx);
  ReadPrinterSettings(ctx);
  ReadPortSettings(ctx);
  ReadFlowControlSettings(ctx);
  ReadPreferences(ctx);
  ReadObservationSettings(ctx);
  ReadCallOutSettings(ctx);
  ReadMultiPortSettings(ctx);  // an unreadable file was noted by ReadPreferences
}

// ---- [Preferences] ----

void ReadPreferences(ProgramContext& ctx) {
  TIniFile& ini = SettingsFileOf(ctx);  // an existing object keeps its file name
  ini.Reload();
  ini.SetSection("Preferences");
  const PreferencesSettings d;
  PreferencesSettings& p = ctx.settings.preferences;
  p.Compress = ini.ReadBool("Compress", d.Compress);
  p.ZippedReports = ini.ReadBool("ZippedReports", d.ZippedReports);
  p.Nortel = ini.ReadBool("Nortel", d.Nortel);
  p.DoublePaging = ini.ReadBool("DoublePaging", d.DoublePaging);
  p.MMCUserid = ini.ReadString("MMCUserid", d.MMCUserid);
  p.MMCPassword = ReadPassword(ctx, ini, "MMCPassword", 255);
  p.DeactivateTrigger = Signed16(ini.ReadWord("DeactivateTrigger", d.DeactivateTrigger));
  p.DoublePagingExecuteVia =
      Signed16(ini.ReadWord("DoublePagingExecuteVia", d.DoublePagingExecuteVia));
  p.DeactivateValue = ini.ReadLongint("DeactivateValue", d.DeactivateValue);
  p.ActivateValue = ini.ReadLongint("ActivateValue", d.ActivateValue);
  p.RepmonActive = ini.ReadBool("RepmonActive", d.RepmonActive);
  p.ShortDisplayInOnline = ini.ReadBool("ShortDisplayInOnline", d.ShortDisplayInOnline);
  p.Color = ini.ReadBool("Color", d.Color);
  p.FontFgColor = Low8(ini.ReadWord("FontFgColor", d.FontFgColor));
  p.FontBgColor = Low8(ini.ReadWord("FontBgColor", d.FontBgColor));
  if (p.FontFgColor == p.FontBgColor) {
    // Text in its own background colour could not be read: start over.
    p.FontFgColor = d.FontFgColor;
    p.FontBgColor = d.FontBgColor;
    p.FontFgColorLowUrg = d.FontFgColorLowUrg;
    p.FontBgColorLowUrg = d.FontBgColorLowUrg;
    p.FontFgColorNonUrg = d.FontFgColorNonUrg;
    p.FontBgColorNonUrg = d.FontBgColorNonUrg;
    p.FontFgColorUrg = d.FontFgColorUrg;
    p.FontBgColorUrg = d.FontBgColorUrg;
  } else {
    p.FontFgColorLowUrg = Low8(ini.ReadWord("FontFgColorLowUrg", d.FontFgColorLowUrg));
    p.FontBgColorLowUrg = Low8(ini.ReadWord("FontBgColorLowUrg", d.FontBgColorLowUrg));
    p.FontFgColorNonUrg = Low8(ini.ReadWord("FontFgColorNonUrg", d.FontFgColorNonUrg));
    p.FontBgColorNonUrg = Low8(ini.ReadWord("FontBgColorNonUrg", d.FontBgColorNonUrg));
    p.FontFgColorUrg = Low8(ini.ReadWord("FontFgColorUrg", d.FontFgColorUrg));
    p.FontBgColorUrg = Low8(ini.ReadWord("FontBgColorUrg", d.FontBgColorUrg));
  }
  p.WarningSound = ini.ReadBool("WarningSound", d.WarningSound);
  p.DefaultFilter = ini.ReadBool("DefaultFilter", d.DefaultFilter);
  p.PopUpFlag = ini.ReadBool("PopUpFlag", d.PopUpFlag);
  p.NonUrgentFlag = ini.ReadBool("NonUrgentFlag", d.NonUrgentFlag);
  p.LowUrgentFlag = ini.ReadBool("LowUrgentFlag", d.LowUrgentFlag);
  p.InCharUseHeap =
      true;  // the main port always buffers its input in lines, whatever the file says
  p.ConfirmClose = ini.ReadBool("ConfirmClose", d.ConfirmClose);
  p.UseMulti = ini.ReadBool("UseMulti", d.UseMulti);
  p.CopyWith00 = ini.ReadBool("CopyWith00", d.CopyWith00);
  p.ShowWith00 = ini.ReadBool("ShowWith00", d.ShowWith00);
  p.FlatFileFlag = ini.ReadBool("FlatFileFlag", d.FlatFileFlag);
  p.FlatFileDoW = Low8(ini.ReadWord("FlatFileDoW", d.FlatFileDoW));
  p.FlatFileTOD = Low8(ini.ReadWord("FlatFileTOD", d.FlatFileTOD));
  p.DeFragTime = CutText(ini.ReadString("DeFragTime", d.DeFragTime), 7);
  p.DeFragOn = ini.ReadBool("DeFragOn", d.DeFragOn);
  p.F6Dir = ini.ReadString("F6Dir", d.F6Dir);
  p.NewN7Type = ini.ReadBool("NewN7Type", d.NewN7Type);
  p.AllowExternal = ini.ReadBool("AllowExternal", d.AllowExternal);
  p.SupportServer = ini.ReadBool("SupportServer", d.SupportServer);
  p.AlarmCtrActive = ini.ReadBool("AlarmCtrActive", d.AlarmCtrActive);
  p.ServerFiltered = ini.ReadBool("ServerFiltered", d.ServerFiltered);
  p.ServerActive = ini.ReadBool("ServerActive", d.ServerActive);
  p.SecurityActive = ini.ReadBool("SecurityActive", d.SecurityActive);
  p.CalloutOnAnyReport = ini.ReadBool("CalloutOnAnyReport", d.CalloutOnAnyReport);
  p.Hourlyrep8362GSM = ini.ReadBool("Hourlyrep8362GSM", d.Hourlyrep8362GSM);
  p.BehaviorValues = ini.ReadBool("BehaviorValues", d.BehaviorValues);
  p.ServerPort = ini.ReadWord("ServerPort", static_cast<std::int16_t>(d.ServerPort));
  p.QuorlenName = ini.ReadString("QuorlenName", d.QuorlenName);
  p.LocalDrives = CutText(ini.ReadString("LocalDrives", d.LocalDrives), 20);
  p.Help_RRN_location = ini.ReadString("Help_RRN_location", d.Help_RRN_location);
  p.FirefoxLocation = ini.ReadString("FirefoxLocation", d.FirefoxLocation);
  p.IExploreLocation = ini.ReadString("IExploreLocation", d.IExploreLocation);
  NoteUnreadable(ctx, ini);
}

int WritePreferences(ProgramContext& ctx) {
  const PreferencesSettings& p = ctx.settings.preferences;
  return WriteSection(ctx, "Preferences", [&](TIniFile& ini) {
    ini.WriteBool("Compress", p.Compress);
    ini.WriteBool("ZippedReports", p.ZippedReports);
    ini.WriteBool("Nortel", p.Nortel);
    ini.WriteBool("DoublePaging", p.DoublePaging);
    ini.WriteString("MMCUserid", p.MMCUserid);
    WritePassword(ctx, ini, "MMCPassword", p.MMCPassword, 255);
    ini.WriteInteger("DeactivateTrigger", p.DeactivateTrigger);
    ini.WriteInteger("DoublePagingExecuteVia", p.DoublePagingExecuteVia);
    ini.WriteInteger("DeactivateValue", p.DeactivateValue);
    ini.WriteInteger("ActivateValue", p.ActivateValue);
    ini.WriteBool("RepmonActive", p.RepmonActive);
    ini.WriteBool("ShortDisplayInOnline", p.ShortDisplayInOnline);
    ini.WriteBool("Color", p.Color);
    ini.WriteInteger("FontFgColor", p.FontFgColor);
    ini.WriteInteger("FontBgColor", p.FontBgColor);
    ini.WriteInteger("FontFgColorLowUrg", p.FontFgColorLowUrg);
    ini.WriteInteger("FontBgColorLowUrg", p.FontBgColorLowUrg);
    ini.WriteInteger("FontFgColorNonUrg", p.FontFgColorNonUrg);
    ini.WriteInteger("FontBgColorNonUrg", p.FontBgColorNonUrg);
    ini.WriteInteger("FontFgColorUrg", p.FontFgColorUrg);
    ini.WriteInteger("FontBgColorUrg", p.FontBgColorUrg);
    ini.WriteBool("WarningSound", p.WarningSound);
    ini.WriteBool("DefaultFilter", p.DefaultFilter);
    ini.WriteBool("PopUpFlag", p.PopUpFlag);
    ini.WriteBool("NonUrgentFlag", p.NonUrgentFlag);
    ini.WriteBool("LowUrgentFlag", p.LowUrgentFlag);
    ini.WriteBool("InCharUseHeap", p.InCharUseHeap);
    ini.WriteBool("ConfirmClose", p.ConfirmClose);
    ini.WriteBool("UseMulti", p.UseMulti);
    ini.WriteBool("CopyWith00", p.CopyWith00);
    ini.WriteBool("ShowWith00", p.ShowWith00);
    ini.WriteBool("FlatFileFlag", p.FlatFileFlag);
    ini.WriteInteger("FlatFileDoW", p.FlatFileDoW);
    ini.WriteInteger("FlatFileTOD", p.FlatFileTOD);
    ini.WriteString("DeFragTime", CutText(p.DeFragTime, 7));
    ini.WriteBool("DeFragOn", p.DeFragOn);
    ini.WriteString("F6Dir", p.F6Dir);
    ini.WriteBool("NewN7Type", p.NewN7Type);
    ini.WriteBool("AllowExternal", p.AllowExternal);
    ini.WriteBool("SupportServer", p.SupportServer);
    ini.WriteBool("AlarmCtrActive", p.AlarmCtrActive);
    ini.WriteBool("ServerFiltered", p.ServerFiltered);
    ini.WriteBool("ServerActive", p.ServerActive);
    ini.WriteBool("SecurityActive", p.SecurityActive);
    ini.WriteBool("CalloutOnAnyReport", p.CalloutOnAnyReport);
    ini.WriteBool("Hourlyrep8362GSM", p.Hourlyrep8362GSM);
    ini.WriteBool("BehaviorValues", p.BehaviorValues);
    ini.WriteInteger("ServerPort", p.ServerPort);
    ini.WriteString("QuorlenName", p.QuorlenName);
    ini.WriteString("LocalDrives", CutText(p.LocalDrives, 20));
    ini.WriteString("Help_RRN_location", p.Help_RRN_location);
    ini.WriteString("FirefoxLocation", p.FirefoxLocation);
    ini.WriteString("IExploreLocation", p.IExploreLocation);
  });
}

// ---- [System] ----

void ReadSystemSettings(ProgramContext& ctx) {
  TIniFile& ini = SettingsFileOf(ctx);
  ini.SetSection("System");
  SystemSettings& s = ctx.settings.system;
  s.Load1 = CutText(ini.ReadString("Load1", ""), 60);
  s.Load2 = CutText(ini.ReadString("Load2", ""), 60);
}

// ---- [TavikTerminal] ----

void ReadTerminalSettings(ProgramContext& ctx) {
  TIniFile& ini = SettingsFileOf(ctx);
  ini.SetSection("TavikTerminal");
  const TerminalSettings d;
  TerminalSettings& t = ctx.settings.terminal;
  ReadFont(ini, t.OnlineFont, d.OnlineFont, "Online");
  ReadFont(ini, t.ViewFont, d.ViewFont, "View");
  auto i16 = [&](const char* key, std::int16_t def) { return Signed16(ini.ReadWord(key, def)); };
  t.RepMonTop = i16("RepMonTop", d.RepMonTop);
  t.RepMonWidth = i16("RepMonWidth", d.RepMonWidth);
  t.RepMonLeft = i16("RepMonLeft", d.RepMonLeft);
  t.RepMonHeight = i16("RepMonHeight", d.RepMonHeight);
  t.ScreenTop = i16("ScreenTop", d.ScreenTop);
  t.ScreenWidth = i16("ScreenWidth", d.ScreenWidth);
  t.ScreenLeft = i16("ScreenLeft", d.ScreenLeft);
  t.ScreenHeight = i16("ScreenHeight", d.ScreenHeight);
  t.ShortDisplayTop = i16("ShortDisplayTop", d.ShortDisplayTop);
  t.ShortDisplayWidth = i16("ShortDisplayWidth", d.ShortDisplayWidth);
  t.ShortDisplayLeft = i16("ShortDisplayLeft", d.ShortDisplayLeft);
  t.ShortDisplayHeight = i16("ShortDisplayHeight", d.ShortDisplayHeight);
  t.BehaviorScreenTop = i16("BehaviorScreenTop", d.BehaviorScreenTop);
  t.BehaviorScreenWidth = i16("BehaviorScreenWidth", d.BehaviorScreenWidth);
  t.BehaviorScreenLeft = i16("BehaviorScreenLeft", d.BehaviorScreenLeft);
  t.BehaviorScreenHeight = i16("BehaviorScreenHeight", d.BehaviorScreenHeight);
  t.BehaviorBringToFront = ini.ReadBool("BehaviorBringToFront", d.BehaviorBringToFront);
  t.PlaySound = ini.ReadBool("PlaySound", d.PlaySound);
  t.BehaviorAlarmValue = i16("BehaviorAlarmValue", d.BehaviorAlarmValue);
  t.BehaviorValLimited = ini.ReadBool("BehaviorValLimited", d.BehaviorValLimited);
  if (t.BehaviorAlarmValue < 50) t.BehaviorAlarmValue = d.BehaviorAlarmValue;
  t.PopUpScreenTop = i16("PopUpScreenTop", d.PopUpScreenTop);
  t.PopUpScreenWidth = i16("PopUpScreenWidth", d.PopUpScreenWidth);
  t.PopUpScreenLeft = i16("PopUpScreenLeft", d.PopUpScreenLeft);
  t.PopUpScreenHeight = i16("PopUpScreenHeight", d.PopUpScreenHeight);
  t.PopUpBringToFront = ini.ReadBool("PopUpBringToFront", d.PopUpBringToFront);
  t.ShowQuorlen = ini.ReadBool("ShowQuorlen", d.ShowQuorlen);
}

int WriteTerminalSettings(ProgramContext& ctx) {
  const TerminalSettings& t = ctx.settings.terminal;
  return WriteSection(ctx, "TavikTerminal", [&](TIniFile& ini) {
    WriteFont(ini, t.OnlineFont, "Online");
    WriteFont(ini, t.ViewFont, "View");
    ini.WriteInteger("ScreenTop", t.ScreenTop);
    ini.WriteInteger("ScreenLeft", t.ScreenLeft);
    ini.WriteInteger("ScreenHeight", t.ScreenHeight);
    ini.WriteInteger("ScreenWidth", t.ScreenWidth);
    ini.WriteInteger("ShortDisplayTop", t.ShortDisplayTop);
    ini.WriteInteger("ShortDisplayLeft", t.ShortDisplayLeft);
    ini.WriteInteger("ShortDisplayHeight", t.ShortDisplayHeight);
    ini.WriteInteger("ShortDisplayWidth", t.ShortDisplayWidth);
    ini.WriteInteger("RepMonTop", t.RepMonTop);
    ini.WriteInteger("RepMonLeft", t.RepMonLeft);
    ini.WriteInteger("RepMonHeight", t.RepMonHeight);
    ini.WriteInteger("RepMonWidth", t.RepMonWidth);
    ini.WriteInteger("BehaviorScreenTop", t.BehaviorScreenTop);
    ini.WriteInteger("BehaviorScreenLeft", t.BehaviorScreenLeft);
    ini.WriteInteger("BehaviorScreenHeight", t.BehaviorScreenHeight);
    ini.WriteInteger("BehaviorScreenWidth", t.BehaviorScreenWidth);
    ini.WriteBool("BehaviorBringToFront", t.BehaviorBringToFront);
    ini.WriteBool("PlaySound", t.PlaySound);
    ini.WriteInteger("BehaviorAlarmValue", t.BehaviorAlarmValue);
    ini.WriteBool("BehaviorValLimited", t.BehaviorValLimited);
    ini.WriteInteger("PopUpScreenTop", t.PopUpScreenTop);
    ini.WriteInteger("PopUpScreenLeft", t.PopUpScreenLeft);
    ini.WriteInteger("PopUpScreenHeight", t.PopUpScreenHeight);
    ini.WriteInteger("PopUpScreenWidth", t.PopUpScreenWidth);
    ini.WriteBool("PopUpBringToFront", t.PopUpBringToFront);
    ini.WriteBool("ShowQuorlen", t.ShowQuorlen);
  });
}

// ---- [TavikPrinter] ----

void ReadPrinterSettings(ProgramContext& ctx) {
  TIniFile& ini = SettingsFileOf(ctx);
  ini.SetSection("TavikPrinter");
  const PrinterSettings d;
  PrinterSettings& p = ctx.settings.printer;
  p.PrinterName = CutText(ini.ReadString("PrinterName", d.PrinterName), 80);
  p.DirectPrint = ini.ReadBool("DirectPrint", d.DirectPrint);
  p.PNameN = CutText(ini.ReadString("PNameN", d.PNameN), 40);
  p.PrinterFont.Name = p.PNameN;
  p.PNameW = CutText(ini.ReadString("PNameW", d.PNameW), 40);
  p.PrinterFont.Size = Signed16(ini.ReadWord("PSizeN", d.PrinterFont.Size));
  p.LinesPerPage = Signed16(ini.ReadWord("LinesPerPage", d.LinesPerPage));
  p.CutLongLines = ini.ReadBool("CutLongLines", d.CutLongLines);
  p.CharsPerLine = Signed16(ini.ReadWord("CharsPerLine", d.CharsPerLine));
  p.PrinterFont.Style = FontStyleFromText(ini.ReadString("PStyle", ""));
}

int WritePrinterSettings(ProgramContext& ctx) {
  const PrinterSettings& p = ctx.settings.printer;
  return WriteSection(ctx, "TavikPrinter", [&](TIniFile& ini) {
    ini.WriteString("PrinterName", CutText(p.PrinterName, 80));
    ini.WriteBool("DirectPrint", p.DirectPrint);
    ini.WriteString("PNameN", CutText(p.PNameN, 40));
    ini.WriteString("PNameW", CutText(p.PNameW, 40));
    ini.WriteInteger("PSizeN", p.PrinterFont.Size);
    ini.WriteInteger("LinesPerPage", p.LinesPerPage);
    ini.WriteString("PStyle", FontStyleToText(p.PrinterFont.Style));
    ini.WriteBool("CutLongLines", p.CutLongLines);
    ini.WriteInteger("CharsPerLine", p.CharsPerLine);
  });
}

// ---- [Port] ----

void ReadPortSettings(ProgramContext& ctx) {
  TIniFile& ini = SettingsFileOf(ctx);
  ini.SetSection("Port");
  const PortSettings d;
  PortSettings& p = ctx.settings.port;
  p.ComPort1 = CutText(ini.ReadUpperString("ComPort1", d.ComPort1), 8);
  if (!IsValidComPort(p.ComPort1)) p.ComPort1 = d.ComPort1;
  p.BaudRate1 = ini.ReadLongint("BaudRate1", d.BaudRate1);
  if (!IsValidBaud(p.BaudRate1)) p.BaudRate1 = d.BaudRate1;
  p.Parity1 = ini.ReadEnum("Parity1", kParityList, d.Parity1);
  p.DataBits1 = ini.ReadByte("DataBits1", d.DataBits1);
  if (p.DataBits1 != 7 && p.DataBits1 != 8) p.DataBits1 = 8;
  p.StopBits1 = ini.ReadByte("StopBits1", d.StopBits1);
  if (p.StopBits1 != 1 && p.StopBits1 != 2) p.StopBits1 = 1;
  p.IPAddress = CutText(ini.ReadString("IPAddress", d.IPAddress), 60);
  p.IpPort = CutText(ini.ReadString("IpPort", d.IpPort), 20);
  p.Device = ini.ReadString("Device", d.Device);
  p.DeviceTapi = ini.ReadString("DeviceTapi", d.DeviceTapi);
  p.ModemPort = ini.ReadByte("ModemPort", d.ModemPort);
  p.NVXReportsViaIp = ini.ReadBool("NVXReportsViaIp", d.NVXReportsViaIp);
  p.IpUsername = CutText(ini.ReadString("IpUsername", d.IpUsername), 8);
  p.IpUserpassword = ReadPassword(ctx, ini, "IpUserpassword", 8);
  p.IpUserLDEV = CutText(ini.ReadString("IpUserLDEV", d.IpUserLDEV), 8);
}

int WritePortSettings(ProgramContext& ctx) {
  const PortSettings& p = ctx.settings.port;
  return WriteSection(ctx, "Port", [&](TIniFile& ini) {
    ini.WriteUpperString("ComPort1", CutText(p.ComPort1, 8));
    ini.WriteInteger("BaudRate1", p.BaudRate1);
    ini.WriteEnum("Parity1", kParityList, p.Parity1);
    ini.WriteInteger("DataBits1", p.DataBits1);
    ini.WriteInteger("StopBits1", p.StopBits1);
    ini.WriteString("IPAddress", CutText(p.IPAddress, 60));
    ini.WriteString("IpPort", CutText(p.IpPort, 20));
    ini.WriteString("Device", p.Device);
    ini.WriteString("DeviceTapi", p.DeviceTapi);
    ini.WriteInteger("ModemPort", p.ModemPort);
    ini.WriteBool("NVXReportsViaIp", p.NVXReportsViaIp);
    ini.WriteString("IpUsername", CutText(p.IpUsername, 8));
    WritePassword(ctx, ini, "IpUserpassword", p.IpUserpassword, 8);
    ini.WriteString("IpUserLDEV", CutText(p.IpUserLDEV, 8));
  });
}

// ---- [Flow control] and [Observation] ----

void ReadFlowControlSettings(ProgramContext& ctx) {
  TIniFile& ini = SettingsFileOf(ctx);
  ini.SetSection("Flow control");
  const FlowControlSettings d;
  FlowControlSettings& f = ctx.settings.flowControl;
  f.HWFlowCtl1 = FlowTextToCode(ini.ReadUpperString("HWFlowCtl1", kDefaultHwFlow));
  f.SwFlowOption = 0;
  if (ini.ReadBool("ReceiveSwFlowCtl1", false)) f.SwFlowOption = 1;
  if (ini.ReadBool("TransmitSwFlowCtl1", false)) f.SwFlowOption = f.SwFlowOption == 1 ? 3 : 2;
  f.XonChar1 = ini.ReadByte("XonChar1", d.XonChar1);
  f.XoffChar1 = ini.ReadByte("XoffChar1", d.XoffChar1);
}

void ReadObservationSettings(ProgramContext& ctx) {
  SettingsFileOf(ctx).SetSection("Observation");
}

// ---- [CallOut] ----

void ReadCallOutSettings(ProgramContext& ctx) {
  TIniFile& ini = SettingsFileOf(ctx);
  ini.SetSection("CallOut");
  const CallOutSettings d;
  CallOutSettings& c = ctx.settings.callOut;
  c.DoVoiceCallOut = ini.ReadBool("DoVoiceCallOut", d.DoVoiceCallOut);
  c.SendToOtherPC = ini.ReadBool("SendToOtherPC", d.SendToOtherPC);
  c.VoiceCallBoth = ini.ReadBool("VoiceCallBoth", d.VoiceCallBoth);
  c.DoEmails = ini.ReadBool("DoEmails", d.DoEmails);
  c.DoPaging = ini.ReadBool("DoPaging", d.DoPaging);
  c.CalloutAlarmListActive = ini.ReadBool("CalloutAlarmListActive", d.CalloutAlarmListActive);
  c.HelpDeskAlways = ini.ReadBool("HelpDeskAlways", d.HelpDeskAlways);
  c.EmailViaDun = ini.ReadBool("EmailViaDun", d.EmailViaDun);
  c.ModemSharedEmail = ini.ReadBool("ModemSharedEmail", d.ModemSharedEmail);
  c.ModemSharedVoice = ini.ReadBool("ModemSharedVoice", d.ModemSharedVoice);
  c.ModemSharedToOtherPC = ini.ReadBool("ModemSharedToOtherPC", d.ModemSharedToOtherPC);
  c.ExchangeName = ini.ReadString("ExchangeName", d.ExchangeName);
  c.EmailServer = ini.ReadString("EmailServer", d.EmailServer);
  c.OwnEmailAddress = ini.ReadString("OwnEmailAddress", d.OwnEmailAddress);
  c.HelpDeskEmailAddress = ini.ReadString("HelpDeskEmailAddress", d.HelpDeskEmailAddress);
  c.AdditionalEmailDests = ini.ReadString("AdditionalEmailDests", d.AdditionalEmailDests);
  c.CompressedEMail = ini.ReadString("CompressedEMail", d.CompressedEMail);
  c.SMSShortFlag = ini.ReadBool("SMSShortFlag", d.SMSShortFlag);
  c.SMSDeviceName = ini.ReadString("SMSDeviceName", d.SMSDeviceName);
  c.NbrAttemptPerNbr = ini.ReadByte("NbrAttemptPerNbr", d.NbrAttemptPerNbr);
  c.TimeBetweenCalls = Signed16(ini.ReadWord("TimeBetweenCalls", d.TimeBetweenCalls));
  c.NbrAttemptsToConnectToOtherPC =
      ini.ReadByte("NbrAttemptsToConnectToOtherPC", d.NbrAttemptsToConnectToOtherPC);
  c.TimeBetweenCallToOtherPC =
      Signed16(ini.ReadWord("TimeBetweenCallToOtherPC", d.TimeBetweenCallToOtherPC));
  c.SendToOtherPcNumber = ini.ReadString("SendToOtherPcNumber", d.SendToOtherPcNumber);
  c.SendToOtherPCScheduled = ini.ReadBool("SendToOtherPCScheduled", d.SendToOtherPCScheduled);
  c.PagerDelay = ini.ReadByte("PagerDelay", d.PagerDelay);
  c.PagerCallNumber = ini.ReadString("PagerCallNumber", d.PagerCallNumber);
  c.PagerId = ini.ReadString("PagerId", d.PagerId);
  c.ModemSharedPager = ini.ReadBool("ModemSharedPager", d.ModemSharedPager);
}

int WriteCallOutSettings(ProgramContext& ctx) {
  const CallOutSettings& c = ctx.settings.callOut;
  return WriteSection(ctx, "CallOut", [&](TIniFile& ini) {
    ini.WriteBool("DoVoiceCallOut", c.DoVoiceCallOut);
    ini.WriteBool("SendToOtherPC", c.SendToOtherPC);
    ini.WriteBool("VoiceCallBoth", c.VoiceCallBoth);
    ini.WriteBool("DoEmails", c.DoEmails);
    ini.WriteBool("DoPaging", c.DoPaging);
    ini.WriteBool("CalloutAlarmListActive", c.CalloutAlarmListActive);
    ini.WriteBool("HelpDeskAlways", c.HelpDeskAlways);
    ini.WriteBool("EmailViaDun", c.EmailViaDun);
    ini.WriteBool("ModemSharedEmail", c.ModemSharedEmail);
    ini.WriteBool("ModemSharedVoice", c.ModemSharedVoice);
    ini.WriteBool("ModemSharedToOtherPC", c.ModemSharedToOtherPC);
    ini.WriteString("ExchangeName", c.ExchangeName);
    ini.WriteString("EmailServer", c.EmailServer);
    ini.WriteString("OwnEmailAddress", c.OwnEmailAddress);
    ini.WriteString("HelpDeskEmailAddress", c.HelpDeskEmailAddress);
    ini.WriteString("AdditionalEmailDests", c.AdditionalEmailDests);
    ini.WriteString("CompressedEMail", c.CompressedEMail);
    ini.WriteBool("SMSShortFlag", c.SMSShortFlag);
    ini.WriteString("SMSDeviceName", c.SMSDeviceName);
    ini.WriteInteger("NbrAttemptPerNbr", c.NbrAttemptPerNbr);
    ini.WriteInteger("TimeBetweenCalls", c.TimeBetweenCalls);
    ini.WriteInteger("NbrAttemptsToConnectToOtherPC", c.NbrAttemptsToConnectToOtherPC);
    ini.WriteInteger("TimeBetweenCallToOtherPC", c.TimeBetweenCallToOtherPC);
    ini.WriteString("SendToOtherPcNumber", c.SendToOtherPcNumber);
    ini.WriteBool("SendToOtherPCScheduled", c.SendToOtherPCScheduled);
    ini.WriteInteger("PagerDelay", c.PagerDelay);
    ini.WriteString("PagerCallNumber", c.PagerCallNumber);
    ini.WriteString("PagerId", c.PagerId);
    ini.WriteBool("ModemSharedPager", c.ModemSharedPager);
  });
}

// ---- [MultiPort] ----

void ReadMultiPortSettings(ProgramContext& ctx) {
  TIniFile& ini = SettingsFileOf(ctx);
  ini.SetSection("MultiPort");
  const MultiPortSettings d;
  MultiPortSettings& m = ctx.settings.multiPort;
  m.AllowAckn = ini.ReadBool("AllowAckn", d.AllowAckn);
  m.EPG_Process = Signed16(ini.ReadWord("EPG_Process", d.EPG_Process));
  m.EpgUserid = CutText(ini.ReadString("EpgUserid", d.EpgUserid), 8);
  m.EpgPassword = ReadPassword(ctx, ini, "EpgPassword", 8);
  m.EpgLdev = CutText(ini.ReadString("EpgLdev", d.EpgLdev), 8);
  m.CreateDebugWindows = ini.ReadBool("CreateDebugWindows", d.CreateDebugWindows);
  m.MultiPortHeight = Signed16(ini.ReadWord("MultiPortHeight", d.MultiPortHeight));
  m.CallOverFlowDir = ini.ReadString("CallOverFlowDir", d.CallOverFlowDir);
  m.ReleaseSLIFConn = ini.ReadBool("ReleaseSLIFConn", d.ReleaseSLIFConn);
  const LinkSetting dl;
  for (int nn = 1; nn <= kLinkCount; ++nn) {
    LinkSetting& l = m.Link(nn);
    l.Active = ini.ReadBool(LinkKey("Socket", nn, "Active"), dl.Active);
    l.Address = ini.ReadString(LinkKey("Socket", nn, "Address"), dl.Address);
    l.Port = ini.ReadWord(LinkKey("Socket", nn, "Port"), static_cast<std::int16_t>(dl.Port));
    l.LogOn = ini.ReadString(LinkKey("LogOn", nn), dl.LogOn);
    l.Epg = ini.ReadBool(LinkKey("Epg_", nn), dl.Epg);
    l.MMC = ini.ReadBool(LinkKey("MMC_", nn), dl.MMC);
  }
}

int WriteMultiPortSettings(ProgramContext& ctx) {
  const MultiPortSettings& m = ctx.settings.multiPort;
  return WriteSection(ctx, "MultiPort", [&](TIniFile& ini) {
    ini.WriteBool("AllowAckn", m.AllowAckn);
    ini.WriteInteger("EPG_Process", m.EPG_Process);
    ini.WriteString("EpgUserid", CutText(m.EpgUserid, 8));
    WritePassword(ctx, ini, "EpgPassword", m.EpgPassword, 8);
    ini.WriteString("EpgLdev", CutText(m.EpgLdev, 8));
    ini.WriteBool("CreateDebugWindows", m.CreateDebugWindows);
    ini.WriteInteger("MultiPortHeight", m.MultiPortHeight);
    ini.WriteString("CallOverFlowDir", m.CallOverFlowDir);
    ini.WriteBool("ReleaseSLIFConn", m.ReleaseSLIFConn);
    for (int nn = 1; nn <= kLinkCount; ++nn) {
      const LinkSetting& l = m.Link(nn);
      ini.WriteBool(LinkKey("Socket", nn, "Active"), l.Active);
      ini.WriteString(LinkKey("Socket", nn, "Address"), l.Address);
      // Ports above 32767 stand in the file as negative numbers.
      ini.WriteInteger(LinkKey("Socket", nn, "Port"), static_cast<std::int16_t>(l.Port));
      ini.WriteString(LinkKey("LogOn", nn), l.LogOn);
      ini.WriteBool(LinkKey("Epg_", nn), l.Epg);
      ini.WriteBool(LinkKey("MMC_", nn), l.MMC);
    }
  });
}

}  // namespace quorlen
