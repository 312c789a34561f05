#pragma once
// Every setting of "Quorlenc.INI", held in one struct per section, and the
// routines that read and write each section. The member initializers are the
// defaults: a key missing from the file, or one whose value cannot be read in
// its type, gives the default, never an error. Readers and writers handle
// their keys in a fixed order, which is the order a new file gets.
//
// Passwords (MMCPassword, IpUserpassword, EpgPassword, EpgMonitorPassword) are
// held in clear in memory and sealed in the file
// (platform/password_protector.h); a value found in clear, as older or
// hand-written files hold them, is taken as it stands and sealed at start-up
// (SealClearPasswords).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/ini_file.h"
#include "platform/password_protector.h"

namespace quorlen {

struct SharedState;

inline constexpr const char* kSettingsFileName = "Quorlenc.INI";
inline constexpr const char* kPhoneBookFileName = "Quorlen.Pb";

// Style elements of a font, as a set of bits.
enum FontStyle : std::uint8_t {
  kFontBold = 1,
  kFontItalic = 2,
  kFontUnderline = 4,
  kFontStrikeOut = 8,
};

// A font as the settings describe it; the windows turn it into a real font.
struct FontSpec {
  std::int32_t Color = 0;     // colour value, 0 is black
  std::int16_t Height = -12;  // negative: character height in pixels
  std::int16_t Size = 0;      // size in points (the printer font)
  std::string Name;
  bool FixedPitch = false;
  std::uint8_t Style = 0;  // FontStyle bits

  bool operator==(const FontSpec&) const = default;
};

// [Preferences]
struct PreferencesSettings {
  bool Compress = true;
  bool ZippedReports = false;
  bool Nortel = false;
  bool DoublePaging = false;
  std::string MMCUserid;    // at most 255 characters
  std::string MMCPassword;  // at most 255 characters; sealed in the file
  std::int16_t DeactivateTrigger = 0;
  std::int16_t DoublePagingExecuteVia = 0;
  std::int32_t DeactivateValue = 0;
  std::int32_t ActivateValue = 0;
  bool RepmonActive = false;
  bool ShortDisplayInOnline = false;
  bool Color = true;
  // Palette indexes of the urgency colours.
  std::uint8_t FontFgColor = 0;
  std::uint8_t FontBgColor = 15;
  std::uint8_t FontFgColorLowUrg = 0;
  std::uint8_t FontBgColorLowUrg = 7;
  std::uint8_t FontFgColorNonUrg = 15;
  std::uint8_t FontBgColorNonUrg = 12;
  std::uint8_t FontFgColorUrg = 15;
  std::uint8_t FontBgColorUrg = 9;
  bool WarningSound = true;
  bool DefaultFilter = false;
  bool PopUpFlag = true;
  bool NonUrgentFlag = false;
  bool LowUrgentFlag = false;
  bool InCharUseHeap = true;  // always true once read, whatever the file says
  bool ConfirmClose = true;
  bool UseMulti = false;
  bool CopyWith00 = false;
  bool ShowWith00 = false;
  bool FlatFileFlag = false;
  std::uint8_t FlatFileDoW = 2;     // 1 Sunday .. 7 Saturday
  std::uint8_t FlatFileTOD = 2;     // hour 0..23
  std::string DeFragTime = "0405";  // hhmm, at most 7 characters
  bool DeFragOn = true;
  std::string F6Dir;  // at most 255 characters
  bool NewN7Type = true;
  bool AllowExternal = false;
  bool SupportServer = false;
  bool AlarmCtrActive = false;
  bool ServerFiltered = false;
  bool ServerActive = false;
  bool SecurityActive = false;
  bool CalloutOnAnyReport = false;
  bool Hourlyrep8362GSM = false;
  bool BehaviorValues = false;
  std::uint16_t ServerPort = 23;
  std::string QuorlenName;          // at most 255 characters
  std::string LocalDrives = "CDE";  // at most 20 characters
  std::string Help_RRN_location;
  std::string FirefoxLocation = "C:\\Program Files\\Mozilla Firefox\\firefox.exe";
  std::string IExploreLocation = "C:\\Program Files\\Internet Explorer\\iexplore.exe";

  bool operator==(const PreferencesSettings&) const = default;
};

// [System]: read only.
struct SystemSettings {
  std::string Load1;  // at most 60 characters
  std::string Load2;  // at most 60 characters

  bool operator==(const SystemSettings&) const = default;
};

// [TavikTerminal]
struct TerminalSettings {
  FontSpec OnlineFont{0, -12, 0, "Terminal", true, 0};
  FontSpec ViewFont{0, -12, 0, "Terminal", true, 0};
  std::int16_t RepMonTop = 0;
  std::int16_t RepMonWidth = 612;
  std::int16_t RepMonLeft = 0;
  std::int16_t RepMonHeight = 212;
  std::int16_t ScreenTop = 0;
  std::int16_t ScreenWidth = 640;
  std::int16_t ScreenLeft = 0;
  std::int16_t ScreenHeight = 480;
  std::int16_t ShortDisplayTop = 0;
  std::int16_t ShortDisplayWidth = 640;
  std::int16_t ShortDisplayLeft = 0;
  std::int16_t ShortDisplayHeight = 480;
  std::int16_t BehaviorScreenTop = 100;
  std::int16_t BehaviorScreenWidth = 200;
  std::int16_t BehaviorScreenLeft = 0;
  std::int16_t BehaviorScreenHeight = 440;
  bool BehaviorBringToFront = true;
  bool PlaySound = true;
  std::int16_t BehaviorAlarmValue = 80;  // a value below 50 reads as 80
  bool BehaviorValLimited = true;
  std::int16_t PopUpScreenTop = 100;
  std::int16_t PopUpScreenWidth = 200;
  std::int16_t PopUpScreenLeft = 0;
  std::int16_t PopUpScreenHeight = 440;
  bool PopUpBringToFront = true;
  bool ShowQuorlen = true;

  bool operator==(const TerminalSettings&) const = default;
};

// [TavikPrinter]. PrinterFont carries the name (PNameN), size (PSizeN) and
// style (PStyle) of the normal printer font.
struct PrinterSettings {
  std::string PrinterName;  // at most 80 characters
  bool DirectPrint = true;
  std::string PNameN = "Courier 10cpi";  // at most 40 characters
  std::string PNameW = "Courier 17cpi";  // at most 40 characters
  std::int16_t LinesPerPage = 72;
  bool CutLongLines = false;
  std::int16_t CharsPerLine = 80;
  FontSpec PrinterFont{0, -12, 12, "Courier 10cpi", false, 0};
  // The device of a directly attached printer.
  std::string DirectPrintDevice = "/dev/lp0";  // at most 255 characters

  bool operator==(const PrinterSettings&) const = default;
};

inline constexpr const char* kParityList = "NONE|ODD|EVEN";

// [Port]
struct PortSettings {
  std::string ComPort1 = "COM1";  // upper case, at most 8 characters
  std::int32_t BaudRate1 = 1200;
  std::uint8_t Parity1 = 0;  // 0 none, 1 odd, 2 even
  std::uint8_t DataBits1 = 8;
  std::uint8_t StopBits1 = 1;
  std::string IPAddress;          // at most 60 characters
  std::string IpPort = "telnet";  // at most 20 characters
  std::string Device;             // at most 255 characters
  std::string DeviceTapi;         // at most 255 characters
  std::uint8_t ModemPort = 0;
  bool NVXReportsViaIp = false;
  std::string IpUsername;            // at most 8 characters
  std::string IpUserpassword;        // at most 8 characters; sealed in the file
  std::string IpUserLDEV = "10010";  // at most 8 characters

  bool operator==(const PortSettings&) const = default;
};

// [Flow control]: read only, held as codes.
struct FlowControlSettings {
  // Hardware flow code: 1 use DTR, 2 use RTS, 4 require DSR, 8 require CTS.
  std::uint8_t HWFlowCtl1 = 10;
  // Software flow option: 0 none, 1 receive, 2 transmit, 3 both.
  std::uint8_t SwFlowOption = 0;
  std::uint8_t XonChar1 = 17;
  std::uint8_t XoffChar1 = 19;

  bool operator==(const FlowControlSettings&) const = default;
};

// [CallOut]
struct CallOutSettings {
  bool DoVoiceCallOut = true;
  bool SendToOtherPC = false;
  bool VoiceCallBoth = false;
  bool DoEmails = true;
  bool DoPaging = false;
  bool CalloutAlarmListActive = false;
  bool HelpDeskAlways = true;
  bool EmailViaDun = true;
  bool ModemSharedEmail = true;
  bool ModemSharedVoice = true;
  bool ModemSharedToOtherPC = false;
  std::string ExchangeName;
  std::string EmailServer;
  std::string OwnEmailAddress;
  std::string HelpDeskEmailAddress;
  std::string AdditionalEmailDests;
  std::string CompressedEMail;
  bool SMSShortFlag = false;
  std::string SMSDeviceName;  // at most 255 characters
  std::uint8_t NbrAttemptPerNbr = 3;
  std::int16_t TimeBetweenCalls = 60;
  std::uint8_t NbrAttemptsToConnectToOtherPC = 3;
  std::int16_t TimeBetweenCallToOtherPC = 60;
  std::string SendToOtherPcNumber;
  bool SendToOtherPCScheduled = false;
  std::uint8_t PagerDelay = 6;
  std::string PagerCallNumber;
  std::string PagerId;
  bool ModemSharedPager = true;

  bool operator==(const CallOutSettings&) const = default;
};

// The settings of one network link.
struct LinkSetting {
  bool Active = false;
  std::string Address;
  std::uint16_t Port = 23;  // stored as a signed 16-bit number
  std::string LogOn;
  bool Epg = false;
  bool MMC = false;

  bool operator==(const LinkSetting&) const = default;
};

inline constexpr int kLinkCount = 32;

// [MultiPort]
struct MultiPortSettings {
  bool AllowAckn = true;
  std::int16_t EPG_Process = 0;
  std::string EpgUserid;           // at most 8 characters
  std::string EpgPassword;         // at most 8 characters; sealed in the file
  std::string EpgMonitorPassword;  // the test monitor's own; at most 8; sealed in the file
  std::string EpgLdev;             // at most 8 characters
  bool CreateDebugWindows = false;
  std::int16_t MultiPortHeight = 412;
  std::string CallOverFlowDir;
  bool ReleaseSLIFConn = false;
  std::array<LinkSetting, kLinkCount> LinkSettings{};

  bool operator==(const MultiPortSettings&) const = default;

  // Link nn, counted from 1 as the keys and the exchange table count them.
  LinkSetting& Link(int nn) { return LinkSettings.at(static_cast<std::size_t>(nn - 1)); }
  const LinkSetting& Link(int nn) const {
    return LinkSettings.at(static_cast<std::size_t>(nn - 1));
  }
};

// The values of every section, without the file: what a dialog finds as it
// opens, to write back only what it changed.
struct SettingsValues {
  PreferencesSettings preferences;
  SystemSettings system;
  TerminalSettings terminal;
  PrinterSettings printer;
  PortSettings port;
  FlowControlSettings flowControl;
  CallOutSettings callOut;
  MultiPortSettings multiPort;
};

struct Settings : SettingsValues {
  // The one settings file object; made by the first reader or writer that
  // needs it, pointed at WorkDir's "Quorlenc.INI".
  std::unique_ptr<TIniFile> SettingsFile;
  std::string PhoneBookFile;  // WorkDir + "Quorlen.Pb", set by LoadSettings
  // Seals the passwords; made with the user's default key file on first use
  // unless set beforehand.
  std::unique_ptr<PasswordProtector> PasswordBox;
};

// Whole-file and section operations. Each selects its own section first. The
// writers return 0 or the errno of a failed write, which they also note in
// the error log; a failed write leaves the file as it was.
void LoadSettings(Settings& settings, SharedState& state);
void ReadPreferences(Settings& settings, SharedState& state);
int WritePreferences(Settings& settings, SharedState& state);
void ReadSystemSettings(Settings& settings, SharedState& state);
void ReadTerminalSettings(Settings& settings, SharedState& state);
int WriteTerminalSettings(Settings& settings, SharedState& state);
void ReadPrinterSettings(Settings& settings, SharedState& state);
int WritePrinterSettings(Settings& settings, SharedState& state);
void ReadPortSettings(Settings& settings, SharedState& state);
int WritePortSettings(Settings& settings, SharedState& state);
void ReadFlowControlSettings(Settings& settings, SharedState& state);
void ReadObservationSettings(Settings& settings, SharedState& state);
void ReadCallOutSettings(Settings& settings, SharedState& state);
int WriteCallOutSettings(Settings& settings, SharedState& state);
void ReadMultiPortSettings(Settings& settings, SharedState& state);
int WriteMultiPortSettings(Settings& settings, SharedState& state);

// Writes, in one rewrite of the file, only the keys whose values differ
// between before and settings; every other line of the file (a value edited
// by hand while the program runs, a section the program never wrote) stays
// as it is. Nothing is written when nothing changed. 0 or the errno of a
// failed write (noted in the error log).
int WriteChangedSettings(const SettingsValues& before, Settings& settings, SharedState& state);

// Seals every password that the settings file holds in clear (written by
// hand, or by an older version) and writes it back at once, whatever the
// mode: the values in memory stay as they were read. Returns how many were
// sealed, or -1 when a section could not be written (noted in the error log).
int SealClearPasswords(Settings& settings, SharedState& state);

// Helpers of the section routines.
// Baud / 10 is one of 120, 240, 480, 960, 1920, 3840, 5760, 11520.
bool IsValidBaud(std::int32_t Baud);
// "COM" and one digit or A, B, C; or "COM" and two digits (00 to 99).
bool IsValidComPort(std::string_view ComPort1);
// 10 for CTS, CTS/RTS, RTS, RTS/CTS; 5 for DTR, DTR/DSR, DSR, DSR/DTR; else 0.
std::uint8_t FlowTextToCode(std::string_view Text);
// BOLD, ITALIC, UNDERLINE; any other word is strike-out.
FontStyle FontStyleIndex(std::string_view Word);
// "BOLD,ITALIC,UNDERLINE,STRIKEOUT" as far as the style holds them.
std::string FontStyleToText(std::uint8_t Style);
// The words of text, split at blanks and commas.
std::uint8_t FontStyleFromText(std::string_view Text);

}  // namespace quorlen
