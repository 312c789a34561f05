/*
 * Tests how the settings code reads Quorlenc.INI from the work folder into Settings and writes
 * each section back. The fixture points a ProgramContext at a temporary data folder and keeps the
 * password key under a second temporary folder; each test writes the file text, calls LoadSettings
 * or one Read function, then a Write function, and inspects both the fields and the raw file. The
 * key tables list each written section's keys in the order a fresh write produces, with the values
 * an empty file yields. OtherValues builds non-default values to prove a read-then-write round
 * trip keeps every value. Further tests cover clamps, cut texts, code conversions, lines the
 * writers do not own, file-name case, failed writes and sealed passwords.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "core/program_context.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;

// One key line of a section; ExpectSection joins the two as key=value with no spaces.
struct KeyValue {
  std::string key;
  std::string value;
};
using KeyTable = std::vector<KeyValue>;

// Every key of each written section, in the order a new file gets them, with
// the value an empty file gives it.
const KeyTable kPreferences = {
    {"Compress", "TRUE"},
    {"ZippedReports", "FALSE"},
    {"Nortel", "FALSE"},
    {"DoublePaging", "FALSE"},
    {"MMCUserid", ""},
    {"MMCPassword", ""},
    {"DeactivateTrigger", "0"},
    {"DoublePagingExecuteVia", "0"},
    {"DeactivateValue", "0"},
    {"ActivateValue", "0"},
    {"RepmonActive", "FALSE"},
    {"ShortDisplayInOnline", "FALSE"},
    {"Color", "TRUE"},
    {"FontFgColor", "0"},
    {"FontBgColor", "15"},
    {"FontFgColorLowUrg", "0"},
    {"FontBgColorLowUrg", "7"},
    {"FontFgColorNonUrg", "15"},
    {"FontBgColorNonUrg", "12"},
    {"FontFgColorUrg", "15"},
    {"FontBgColorUrg", "9"},
    {"WarningSound", "TRUE"},
    {"DefaultFilter", "FALSE"},
    {"PopUpFlag", "TRUE"},
    {"NonUrgentFlag", "FALSE"},
    {"LowUrgentFlag", "FALSE"},
    {"InCharUseHeap", "TRUE"},
    {"ConfirmClose", "TRUE"},
    {"UseMulti", "FALSE"},
    {"CopyWith00", "FALSE"},
    {"ShowWith00", "FALSE"},
    {"FlatFileFlag", "FALSE"},
    {"FlatFileDoW", "2"},
    {"FlatFileTOD", "2"},
    {"DeFragTime", "0405"},
    {"DeFragOn", "TRUE"},
    {"F6Dir", ""},
    {"NewN7Type", "TRUE"},
    {"AllowExternal", "FALSE"},
    {"SupportServer", "FALSE"},
    {"AlarmCtrActive", "FALSE"},
    {"ServerFiltered", "FALSE"},
    {"ServerActive", "FALSE"},
    {"SecurityActive", "FALSE"},
    {"CalloutOnAnyReport", "FALSE"},
    {"Hourlyrep8362GSM", "FALSE"},
    {"BehaviorValues", "FALSE"},
    {"ServerPort", "23"},
    {"QuorlenName", ""},
    {"LocalDrives", "CDE"},
    {"Help_RRN_location", ""},
    {"FirefoxLocation", "C:\\Program Files\\Mozilla Firefox\\firefox.exe"},
    {"IExploreLocation", "C:\\Program Files\\Internet Explorer\\iexplore.exe"},
};

// TavikTerminal keys; the Online and View fonts each come as Color, Height, Name and Style keys
// that fill one FontSpec.
const KeyTable kTerminal = {
    {"ColorOnline", "0"},
    {"HeightOnline", "-12"},
    {"NameOnline", "Terminal"},
    {"StyleOnline", ""},
    {"ColorView", "0"},
    {"HeightView", "-12"},
    {"NameView", "Terminal"},
    {"StyleView", ""},
    {"ScreenTop", "0"},
    {"ScreenLeft", "0"},
    {"ScreenHeight", "480"},
    {"ScreenWidth", "640"},
    {"ShortDisplayTop", "0"},
    {"ShortDisplayLeft", "0"},
    {"ShortDisplayHeight", "480"},
    {"ShortDisplayWidth", "640"},
    {"RepMonTop", "0"},
    {"RepMonLeft", "0"},
    {"RepMonHeight", "212"},
    {"RepMonWidth", "612"},
    {"BehaviorScreenTop", "100"},
    {"BehaviorScreenLeft", "0"},
    {"BehaviorScreenHeight", "440"},
    {"BehaviorScreenWidth", "200"},
    {"BehaviorBringToFront", "TRUE"},
    {"PlaySound", "TRUE"},
    {"BehaviorAlarmValue", "80"},
    {"BehaviorValLimited", "TRUE"},
    {"PopUpScreenTop", "100"},
    {"PopUpScreenLeft", "0"},
    {"PopUpScreenHeight", "440"},
    {"PopUpScreenWidth", "200"},
    {"PopUpBringToFront", "TRUE"},
    {"ShowQuorlen", "TRUE"},
};

// TavikPrinter keys; PNameN, PSizeN and PStyle also fill PrinterFont, as
// SystemAndPrinterTextsAreCut shows.
const KeyTable kPrinter = {
    {"PrinterName", ""},
    {"DirectPrint", "TRUE"},
    {"PNameN", "Courier 10cpi"},
    {"PNameW", "Courier 17cpi"},
    {"PSizeN", "12"},
    {"LinesPerPage", "72"},
    {"PStyle", ""},
    {"CutLongLines", "FALSE"},
    {"CharsPerLine", "80"},
    {"DirectPrintDevice", "/dev/lp0"},
};

// Port keys; ComPort1, BaudRate1, DataBits1 and StopBits1 fall back to these defaults when a read
// value fails its check.
const KeyTable kPort = {
    {"ComPort1", "COM1"},         {"BaudRate1", "1200"},
    {"Parity1", "NONE"},          {"DataBits1", "8"},
    {"StopBits1", "1"},           {"IPAddress", ""},
    {"IpPort", "telnet"},         {"Device", ""},
    {"DeviceTapi", ""},           {"ModemPort", "0"},
    {"NVXReportsViaIp", "FALSE"}, {"IpUsername", ""},
    {"IpUserpassword", ""},       {"IpUserLDEV", "10010"},
};

// CallOut keys; NbrAttemptPerNbr falls back to 3 when a read value is refused, as
// CallOutAndMultiPortValues shows.
const KeyTable kCallOut = {
    {"DoVoiceCallOut", "TRUE"},
    {"SendToOtherPC", "FALSE"},
    {"VoiceCallBoth", "FALSE"},
    {"DoEmails", "TRUE"},
    {"DoPaging", "FALSE"},
    {"CalloutAlarmListActive", "FALSE"},
    {"HelpDeskAlways", "TRUE"},
    {"EmailViaDun", "TRUE"},
    {"ModemSharedEmail", "TRUE"},
    {"ModemSharedVoice", "TRUE"},
    {"ModemSharedToOtherPC", "FALSE"},
    {"ExchangeName", ""},
    {"EmailServer", ""},
    {"OwnEmailAddress", ""},
    {"HelpDeskEmailAddress", ""},
    {"AdditionalEmailDests", ""},
    {"CompressedEMail", ""},
    {"SMSShortFlag", "FALSE"},
    {"SMSDeviceName", ""},
    {"NbrAttemptPerNbr", "3"},
    {"TimeBetweenCalls", "60"},
    {"NbrAttemptsToConnectToOtherPC", "3"},
    {"TimeBetweenCallToOtherPC", "60"},
    {"SendToOtherPcNumber", ""},
    {"SendToOtherPCScheduled", "FALSE"},
    {"PagerDelay", "6"},
    {"PagerCallNumber", ""},
    {"PagerId", ""},
    {"ModemSharedPager", "TRUE"},
};

// The nine shared keys, then six keys for each link 01 to 32.
KeyTable MultiPortTable() {
  // The ten keys below plus six per link; with links 01 to 32 this makes 10 + 192 = 202 entries,
  // the count MultiPortKeysDefaultsAndOrder asserts.
  KeyTable table = {
      {"AllowAckn", "TRUE"},
      {"EPG_Process", "0"},
      {"EpgUserid", ""},
      {"EpgPassword", ""},
      {"EpgMonitorPassword", ""},
      {"EpgLdev", ""},
      {"CreateDebugWindows", "FALSE"},
      {"MultiPortHeight", "412"},
      {"CallOverFlowDir", ""},
      {"ReleaseSLIFConn", "FALSE"},
  };
  for (int nn = 1; nn <= kLinkCount; ++nn) {
    // Pads the link number to two digits: 7 gives "07" and 12 gives "12", as in Socket07Port.
    const std::string n = (nn < 10 ? "0" : "") + std::to_string(nn);
    table.insert(table.end(), {{"Socket" + n + "Active", "FALSE"},
                               {"Socket" + n + "Address", ""},
                               {"Socket" + n + "Port", "23"},
                               {"LogOn" + n, ""},
                               {"Epg_" + n, "FALSE"},
                               {"MMC_" + n, "FALSE"}});
  }
  return table;
}

// A value for each key of a table that its default is not, of the kind the
// key holds: a number or a text different for every key, and for a Boolean
// bit `bit` of the key's position, so that over eight passes no two Booleans
// go alike. The keys whose values are checked or coded as they are read get
// a value that passes the check.
KeyTable OtherValues(const KeyTable& table, int bit) {
  // Keys whose reads check or convert the value get a fixed value known to pass. InCharUseHeap
  // reads as TRUE whatever the file holds. The password keys stay empty because a non-empty
  // password is written sealed as ENC1:, which would not match the line read, while an empty one
  // is written back empty.
  static const std::map<std::string, std::string> kChosen = {
      {"ComPort1", "COM2"},       {"BaudRate1", "9600"},  {"Parity1", "EVEN"},
      {"DataBits1", "7"},         {"StopBits1", "2"},     {"InCharUseHeap", "TRUE"},
      {"StyleOnline", "ITALIC"},  {"StyleView", "BOLD"},  {"PStyle", "BOLD,UNDERLINE"},
      {"MMCPassword", ""},        {"IpUserpassword", ""}, {"EpgPassword", ""},
      {"EpgMonitorPassword", ""},
  };
  KeyTable values;
  for (std::size_t n = 0; n < table.size(); ++n) {
    const auto& [key, value] = table[n];
    std::string other;
    if (const auto chosen = kChosen.find(key); chosen != kChosen.end()) {
      other = chosen->second;
    } else if (value == "TRUE" || value == "FALSE") {
      // Bit `bit` of position n picks the Boolean: position 5 (binary 101) gives TRUE on pass 0,
      // FALSE on pass 1 and TRUE on pass 2.
      other = ((n >> bit) & 1) != 0 ? "TRUE" : "FALSE";
    } else if (!value.empty() && value.find_first_not_of("-0123456789") == std::string::npos) {
      // Position n gives 50 + n, so position 3 gives 53, and the 202-key MultiPort table tops out
      // at 251, below 256.
      other = std::to_string(50 + n);  // a byte, and at least the alarm value's 50
    } else {
      // Any other default becomes text plus the position, such as text4 for the fifth key, so no
      // two keys of a table share a text.
      other = "text" + std::to_string(n);
    }
    values.push_back({key, other});
  }
  return values;
}

// Gives each test a fresh data folder, a config folder for the password key, a fake clock and a
// context whose work folder is the data folder.
class SettingsTest : public ::testing::Test {
 protected:
  // ctx is built from clock, and members are built in declaration order, so clock is declared
  // before ctx below.
  SettingsTest() : ctx(clock) {
    ctx.state.WorkDir = data.path();
    // The key lives under config, apart from the data folder, so a later context can be given the
    // same key path or a different one.
    ctx.settings.PasswordBox = std::make_unique<PasswordProtector>(config / "password.key");
  }

  void WriteIni(const std::string& text) { data.WriteFile("Quorlenc.INI", text); }
  std::string Ini() const { return data.ReadFile("Quorlenc.INI"); }

  // The key lines of a section as the file holds them.
  std::vector<std::string> SectionLines(const std::string& section) const {
    std::vector<std::string> lines;
    const std::string file = Ini();
    // A section is found only by a CRLF-ended header, so this helper reads files with Windows line
    // ends.
    const std::string head = "[" + section + "]\r\n";
    auto pos = file.find(head);
    if (pos == std::string::npos) return lines;
    pos += head.size();
    // Stops at a line starting with '[', the next section header; an empty line gives end == pos
    // and is skipped, not returned.
    while (pos < file.size() && file[pos] != '[') {
      auto end = file.find("\r\n", pos);
      if (end == std::string::npos) end = file.size();
      if (end > pos) lines.push_back(file.substr(pos, end - pos));
      // Steps past the CRLF; on the last line pos becomes size + 2, which ends the loop.
      pos = end + 2;
    }
    return lines;
  }

  void ExpectSection(const std::string& section, const KeyTable& table) const {
    std::vector<std::string> expected;
    for (const KeyValue& kv : table) expected.push_back(kv.key + "=" + kv.value);
    const std::vector<std::string> actual = SectionLines(section);
    // ASSERT ends the check before the index loop could read past a shorter actual list.
    ASSERT_EQ(actual.size(), expected.size()) << section;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(actual[i], expected[i]) << section << " key " << i + 1;
    }
    // Checks the whole file, not just this section: every LF must follow a CR.
    const std::string file = Ini();
    for (std::size_t i = 0; i < file.size(); ++i) {
      if (file[i] == '\n') {
        ASSERT_TRUE(i > 0 && file[i - 1] == '\r') << "bare LF at " << i;
      }
    }
  }

  // Reads an empty file and writes one section back.
  void ReadEmptyAndWrite(int (*writer)(Settings&, SharedState&)) {
    // An empty file makes every key take its default, so the written section lists the defaults in
    // the writer's order.
    WriteIni("");
    LoadSettings(ctx.settings, ctx.state);
    // Writers return 0 on success and an errno value such as EACCES on failure, as
    // FailedWriteIsReportedAndLeavesTheFileAlone checks.
    ASSERT_EQ(writer(ctx.settings, ctx.state), 0);
  }

  TempDir data;
  TempDir config;
  FakeClock clock;
  ProgramContext ctx;
};

// ---- every key, its default and its order ----

TEST_F(SettingsTest, PreferencesKeysDefaultsAndOrder) {
  // Each of the six tests below writes one section from defaults and compares it line by line with
  // its table.
  ReadEmptyAndWrite(WritePreferences);
  ExpectSection("Preferences", kPreferences);
}

TEST_F(SettingsTest, TerminalKeysDefaultsAndOrder) {
  ReadEmptyAndWrite(WriteTerminalSettings);
  ExpectSection("TavikTerminal", kTerminal);
}

TEST_F(SettingsTest, PrinterKeysDefaultsAndOrder) {
  ReadEmptyAndWrite(WritePrinterSettings);
  ExpectSection("TavikPrinter", kPrinter);
}

TEST_F(SettingsTest, PortKeysDefaultsAndOrder) {
  ReadEmptyAndWrite(WritePortSettings);
  ExpectSection("Port", kPort);
}

TEST_F(SettingsTest, CallOutKeysDefaultsAndOrder) {
  ReadEmptyAndWrite(WriteCallOutSettings);
  ExpectSection("CallOut", kCallOut);
}

TEST_F(SettingsTest, MultiPortKeysDefaultsAndOrder) {
  ReadEmptyAndWrite(WriteMultiPortSettings);
  const KeyTable table = MultiPortTable();
  ASSERT_EQ(table.size(), 202u);
  ExpectSection("MultiPort", table);
  // Links stop at 32, so no key for a 33rd link appears.
  EXPECT_EQ(Ini().find("Socket33"), std::string::npos);
}

TEST_F(SettingsTest, ReadOnlySectionsGiveTheirDefaultsAndAreNeverWritten) {
  ReadEmptyAndWrite(WritePreferences);
  for (auto writer : {WriteTerminalSettings, WritePrinterSettings, WritePortSettings,
                      WriteCallOutSettings, WriteMultiPortSettings}) {
    ASSERT_EQ(writer(ctx.settings, ctx.state), 0);
  }
  const std::string file = Ini();
  // System, Flow control and Observation are only read: the writers add none of their headers.
  EXPECT_EQ(file.find("[System]"), std::string::npos);
  EXPECT_EQ(file.find("[Flow control]"), std::string::npos);
  EXPECT_EQ(file.find("[Observation]"), std::string::npos);
  // Absent System keys read as empty texts.
  EXPECT_EQ(ctx.settings.system.Load1, "");
  EXPECT_EQ(ctx.settings.system.Load2, "");
  const FlowControlSettings& f = ctx.settings.flowControl;
  EXPECT_EQ(f.HWFlowCtl1, 10);  // "CTS/RTS"
  EXPECT_EQ(f.SwFlowOption, 0);
  EXPECT_EQ(f.XonChar1, 17);
  EXPECT_EQ(f.XoffChar1, 19);
  // PhoneBookFile defaults to Quorlen.Pb inside the work folder.
  EXPECT_EQ(ctx.settings.PhoneBookFile, data / "Quorlen.Pb");
}

TEST_F(SettingsTest, EveryValueReadIsWrittenBackUnchanged) {
  // Each entry pairs a section header with its key table and writer, so one loop covers all six
  // sections.
  const struct {
    std::string name;
    KeyTable table;
    int (*writer)(Settings&, SharedState&);
  } sections[] = {{"Preferences", kPreferences, WritePreferences},
                  {"TavikTerminal", kTerminal, WriteTerminalSettings},
                  {"TavikPrinter", kPrinter, WritePrinterSettings},
                  {"Port", kPort, WritePortSettings},
                  {"CallOut", kCallOut, WriteCallOutSettings},
                  {"MultiPort", MultiPortTable(), WriteMultiPortSettings}};
  for (const auto& section : sections) {
    // Key positions are all below 256, so any two differ in at least one of the low eight bits;
    // over the eight passes two swapped Boolean keys would therefore show.
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE(section.name + " pass " + std::to_string(bit));
      const KeyTable values = OtherValues(section.table, bit);
      // The file is built in table order, so ExpectSection also confirms the writer keeps that
      // order.
      std::string text = "[" + section.name + "]\r\n";
      for (const auto& [key, value] : values) text += key + "=" + value + "\r\n";
      WriteIni(text);
      // Only this section is in the file, so the others take their defaults on this load.
      LoadSettings(ctx.settings, ctx.state);
      ASSERT_EQ(section.writer(ctx.settings, ctx.state), 0);
      ExpectSection(section.name, values);
    }
  }
}

// ---- clamps and conversions ----

TEST_F(SettingsTest, PreferencesConversions) {
  WriteIni(
      "[Preferences]\r\n"
      "InCharUseHeap=FALSE\r\n"
      "FlatFileDoW=258\r\n"
      "ServerPort=65535\r\n"
      "DeactivateTrigger=65535\r\n"
      "DeFragTime=12345678901\r\n"
      "LocalDrives=" +
      std::string(30, 'Z') +
      "\r\n"
      "ZippedReports=yes\r\n"
      "Compress=1\r\n");
  ReadPreferences(ctx.settings, ctx.state);
  const PreferencesSettings& p = ctx.settings.preferences;
  EXPECT_TRUE(p.InCharUseHeap);
  // FlatFileDoW=258 reads as 2, which is also its default.
  EXPECT_EQ(p.FlatFileDoW, 2);
  EXPECT_EQ(p.ServerPort, 65535);
  // 65535 comes back as -1, the same 16 bits read as signed, and -1 is what gets written.
  EXPECT_EQ(p.DeactivateTrigger, -1);
  // DeFragTime keeps the first 7 of its 11 digits, and LocalDrives the first 20 of its 30 letters.
  EXPECT_EQ(p.DeFragTime, "1234567");
  EXPECT_EQ(p.LocalDrives, std::string(20, 'Z'));
  // ZippedReports=yes is taken as true.
  EXPECT_TRUE(p.ZippedReports);
  EXPECT_TRUE(p.Compress);  // "1" is no Boolean word: the default
  ASSERT_EQ(WritePreferences(ctx.settings, ctx.state), 0);
  const std::string file = Ini();
  // The write turns each read value into the file's forms: TRUE or FALSE words and signed numbers.
  for (const char* line :
       {"InCharUseHeap=TRUE\r\n", "ServerPort=65535\r\n", "DeactivateTrigger=-1\r\n",
        "FlatFileDoW=2\r\n", "ZippedReports=TRUE\r\n", "Compress=TRUE\r\n"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line;
  }
}

TEST_F(SettingsTest, ColoursStartOverWhenTextAndBackgroundAgree) {
  const std::string colours =
      "FontFgColorLowUrg=1\r\nFontBgColorLowUrg=2\r\nFontFgColorNonUrg=3\r\n"
      "FontBgColorNonUrg=4\r\nFontFgColorUrg=5\r\nFontBgColorUrg=6\r\n";
  // Equal foreground and background, both 4, send all eight colours back to their defaults, not
  // just that pair.
  WriteIni("[Preferences]\r\nFontFgColor=4\r\nFontBgColor=4\r\n" + colours);
  ReadPreferences(ctx.settings, ctx.state);
  const PreferencesSettings& p = ctx.settings.preferences;
  const std::uint8_t got[] = {p.FontFgColor,       p.FontBgColor,       p.FontFgColorLowUrg,
                              p.FontBgColorLowUrg, p.FontFgColorNonUrg, p.FontBgColorNonUrg,
                              p.FontFgColorUrg,    p.FontBgColorUrg};
  // The same values as the colour entries of kPreferences.
  const std::uint8_t defaults[] = {0, 15, 0, 7, 15, 12, 15, 9};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], defaults[i]) << i;

  // With 4 on 5 the pair differs, so all eight file values are kept.
  WriteIni("[Preferences]\r\nFontFgColor=4\r\nFontBgColor=5\r\n" + colours);
  ReadPreferences(ctx.settings, ctx.state);
  EXPECT_EQ(p.FontFgColor, 4);
  EXPECT_EQ(p.FontBgColor, 5);
  EXPECT_EQ(p.FontFgColorLowUrg, 1);
  EXPECT_EQ(p.FontBgColorUrg, 6);
}

TEST_F(SettingsTest, TerminalFontsAndWindowValues) {
  WriteIni(
      "[TavikTerminal]\r\n"
      "ColorOnline=255\r\n"
      "HeightOnline=65524\r\n"
      "NameOnline=Courier New\r\n"
      "StyleOnline=bold\r\n"
      "StyleView=BOLD,ITALIC\r\n"
      "BehaviorAlarmValue=49\r\n"
      "ScreenWidth=-5\r\n");
  LoadSettings(ctx.settings, ctx.state);
  const TerminalSettings& t = ctx.settings.terminal;
  // HeightOnline=65524 reads as -12, which is also 65524 taken as a signed 16-bit number.
  EXPECT_EQ(t.OnlineFont, (FontSpec{255, -12, 0, "Courier New", true, kFontStrikeOut}));
  // StyleView=BOLD,ITALIC gives the two flags ORed together.
  EXPECT_EQ(t.ViewFont, (FontSpec{0, -12, 0, "Terminal", true, kFontBold | kFontItalic}));
  // 49 is refused and falls back to 80, while 50 below is kept, so 50 is the lowest value taken.
  EXPECT_EQ(t.BehaviorAlarmValue, 80);
  // ScreenWidth takes -5 as it is.
  EXPECT_EQ(t.ScreenWidth, -5);

  // An empty StyleView means no style flags.
  WriteIni("[TavikTerminal]\r\nBehaviorAlarmValue=50\r\nStyleView=\r\n");
  LoadSettings(ctx.settings, ctx.state);
  EXPECT_EQ(t.BehaviorAlarmValue, 50);
  EXPECT_EQ(t.ViewFont.Style, 0);
  EXPECT_EQ(t.OnlineFont.Height, -12);  // absent

  // Flags are written upper-case in the writer's own order, not the order they were ORed: BOLD
  // before UNDERLINE and ITALIC before STRIKEOUT.
  ctx.settings.terminal.OnlineFont.Style = kFontUnderline | kFontBold;
  ctx.settings.terminal.ViewFont.Style = kFontStrikeOut | kFontItalic;
  ASSERT_EQ(WriteTerminalSettings(ctx.settings, ctx.state), 0);
  EXPECT_NE(Ini().find("StyleOnline=BOLD,UNDERLINE\r\n"), std::string::npos);
  EXPECT_NE(Ini().find("StyleView=ITALIC,STRIKEOUT\r\n"), std::string::npos);
  // Reading back gives the same flags, closing the round trip.
  LoadSettings(ctx.settings, ctx.state);
  EXPECT_EQ(t.OnlineFont.Style, kFontUnderline | kFontBold);
}

TEST_F(SettingsTest, SystemAndPrinterTextsAreCut) {
  WriteIni("[System]\r\nLoad1=" + std::string(70, 'L') +
           "\r\nLoad2=prog\r\n"
           "[TavikPrinter]\r\nPrinterName=" +
           std::string(90, 'P') + "\r\nPNameN=" + std::string(50, 'N') +
           "\r\nPSizeN=9\r\nPStyle=ITALIC\r\n");
  LoadSettings(ctx.settings, ctx.state);
  // Load1 is cut to 60 characters, PrinterName to 80 and PNameN to 40.
  EXPECT_EQ(ctx.settings.system.Load1, std::string(60, 'L'));
  EXPECT_EQ(ctx.settings.system.Load2, "prog");
  const PrinterSettings& p = ctx.settings.printer;
  EXPECT_EQ(p.PrinterName, std::string(80, 'P'));
  EXPECT_EQ(p.PNameN, std::string(40, 'N'));
  // The printer font takes its name, size and style from PNameN, PSizeN and PStyle.
  EXPECT_EQ(p.PrinterFont.Name, p.PNameN);
  EXPECT_EQ(p.PrinterFont.Size, 9);
  EXPECT_EQ(p.PrinterFont.Style, kFontItalic);
}

TEST_F(SettingsTest, PortValuesAreCheckedAsRead) {
  struct Case {
    const char* value;
    const char* comPort;
  } comPorts[] = {{"com3", "COM3"},   {"COMD", "COM1"},   {"COM", "COM1"},  {"COM123", "COM1"},
                  {"COM1X", "COM1"},  {"COM07", "COM07"}, {"comb", "COMB"}, {"COM+1", "COM1"},
                  {"COM99", "COM99"}, {"LPT1", "COM1"}};
  // Each case gives the file value and what ComPort1 becomes: a refused name falls back to COM1,
  // an accepted one is upper-cased.
  for (const Case& c : comPorts) {
    WriteIni(std::string("[Port]\r\nComPort1=") + c.value + "\r\n");
    LoadSettings(ctx.settings, ctx.state);
    EXPECT_EQ(ctx.settings.port.ComPort1, c.comPort) << c.value;
  }
  // A negative or non-numeric rate falls back to the default 1200.
  const std::pair<const char*, std::int32_t> bauds[] = {
      {"9600", 9600},     {"9605", 9605},  {"14400", 1200}, {"38400", 38400},
      {"115200", 115200}, {"-9600", 1200}, {"fast", 1200}};
  for (const auto& [value, baud] : bauds) {
    WriteIni(std::string("[Port]\r\nBaudRate1=") + value + "\r\n");
    LoadSettings(ctx.settings, ctx.state);
    EXPECT_EQ(ctx.settings.port.BaudRate1, baud) << value;
  }
  // Parity words ignore case; DataBits 5 and StopBits 0 are refused and take their defaults 8 and
  // 1.
  WriteIni("[Port]\r\nParity1=Even\r\nDataBits1=5\r\nStopBits1=0\r\n");
  LoadSettings(ctx.settings, ctx.state);
  EXPECT_EQ(ctx.settings.port.Parity1, 2);
  EXPECT_EQ(ctx.settings.port.DataBits1, 8);
  EXPECT_EQ(ctx.settings.port.StopBits1, 1);
  // IPAddress is cut to 60 characters.
  WriteIni("[Port]\r\nParity1=SPACE\r\nDataBits1=7\r\nStopBits1=2\r\nIPAddress=" +
           std::string(70, '1') + "\r\n");
  LoadSettings(ctx.settings, ctx.state);
  EXPECT_EQ(ctx.settings.port.Parity1, 0);
  EXPECT_EQ(ctx.settings.port.DataBits1, 7);
  EXPECT_EQ(ctx.settings.port.StopBits1, 2);
  EXPECT_EQ(ctx.settings.port.IPAddress.size(), 60u);

  // The writer upper-cases ComPort1 and turns the Parity1 code back into a word: code 1 is written
  // ODD.
  ctx.settings.port.ComPort1 = "coma";
  ctx.settings.port.Parity1 = 1;
  ASSERT_EQ(WritePortSettings(ctx.settings, ctx.state), 0);
  EXPECT_NE(Ini().find("ComPort1=COMA\r\n"), std::string::npos);
  EXPECT_NE(Ini().find("Parity1=ODD\r\n"), std::string::npos);
}

TEST_F(SettingsTest, FlowControlCodes) {
  // dsr and DTR/DSR both give 5, and XON gives 0. Receive and transmit software flow add 1 and 2
  // to SwFlowOption, so both give 3; without HWFlowCtl1 the default 10 holds.
  struct Case {
    const char* lines;
    std::uint8_t hw;
    std::uint8_t sw;
  } cases[] = {
      {"HWFlowCtl1=dsr\r\n", 5, 0},
      {"HWFlowCtl1=DTR/DSR\r\n", 5, 0},
      {"HWFlowCtl1=rts\r\n", 10, 0},
      {"HWFlowCtl1=XON\r\n", 0, 0},
      {"ReceiveSwFlowCtl1=TRUE\r\n", 10, 1},
      {"TransmitSwFlowCtl1=TRUE\r\n", 10, 2},
      {"ReceiveSwFlowCtl1=TRUE\r\nTransmitSwFlowCtl1=TRUE\r\n", 10, 3},
  };
  // Each case replaces the whole file, so keys absent from it take their defaults on that load.
  for (const Case& c : cases) {
    WriteIni(std::string("[Flow control]\r\n") + c.lines);
    LoadSettings(ctx.settings, ctx.state);
    EXPECT_EQ(ctx.settings.flowControl.HWFlowCtl1, c.hw) << c.lines;
    EXPECT_EQ(ctx.settings.flowControl.SwFlowOption, c.sw) << c.lines;
  }
  // XonChar1=1 is kept, while 1000 is refused and XoffChar1 keeps its default 19.
  WriteIni("[Flow control]\r\nXonChar1=1\r\nXoffChar1=1000\r\n");
  LoadSettings(ctx.settings, ctx.state);
  EXPECT_EQ(ctx.settings.flowControl.XonChar1, 1);
  EXPECT_EQ(ctx.settings.flowControl.XoffChar1, 19);
}

TEST_F(SettingsTest, CallOutAndMultiPortValues) {
  WriteIni(
      "[CallOut]\r\nNbrAttemptPerNbr=1000\r\nPagerDelay=-1\r\nTimeBetweenCalls=-30\r\n"
      "[MultiPort]\r\nSocket07Port=50000\r\nEpgUserid=ABCDEFGHIJKL\r\nEpgLdev=123456789\r\n"
      "Socket32Active=TRUE\r\nSocket32Address=10.0.0.1\r\nLogOn32=^M\r\nMMC_32=yes\r\n");
  LoadSettings(ctx.settings, ctx.state);
  // NbrAttemptPerNbr=1000 is refused for its default 3; PagerDelay=-1 becomes 255, the same bits
  // as -1 in one byte; TimeBetweenCalls keeps -30.
  EXPECT_EQ(ctx.settings.callOut.NbrAttemptPerNbr, 3);
  EXPECT_EQ(ctx.settings.callOut.PagerDelay, 255);
  EXPECT_EQ(ctx.settings.callOut.TimeBetweenCalls, -30);
  MultiPortSettings& m = ctx.settings.multiPort;
  // 50000 is above the signed 16-bit limit but fits the unsigned port.
  EXPECT_EQ(m.Link(7).Port, 50000);
  // EpgUserid and EpgLdev are cut to 8 characters.
  EXPECT_EQ(m.EpgUserid, "ABCDEFGH");
  EXPECT_EQ(m.EpgLdev, "12345678");
  // Link 32 in key order: active, the address, the default port 23, the logon text, Epg false and
  // MMC true from "yes".
  EXPECT_EQ(m.Link(32), (LinkSetting{true, "10.0.0.1", 23, "^M", false, true}));
  // Links absent from the file equal a default LinkSetting.
  EXPECT_EQ(m.Link(1), LinkSetting{});
  EXPECT_TRUE(m.AllowAckn);
  EXPECT_EQ(m.MultiPortHeight, 412);

  ASSERT_EQ(WriteMultiPortSettings(ctx.settings, ctx.state), 0);
  // 50000 is written as 50000 - 65536 = -15536, its signed 16-bit form.
  EXPECT_NE(Ini().find("Socket07Port=-15536\r\n"), std::string::npos);
  EXPECT_NE(Ini().find("EpgUserid=ABCDEFGH\r\n"), std::string::npos);
  // Zeroing the field and reloading shows -15536 in the file reads back as 50000.
  m.Link(7).Port = 0;
  LoadSettings(ctx.settings, ctx.state);
  EXPECT_EQ(m.Link(7).Port, 50000);

  // The file keeps a port as a signed 16-bit number; every port reads back.
  for (const int port : {1, 23, 32767, 32768, 36943, 65535}) {
    // Covers both sides of the signed limit: 32767 is written as it is, 32768 as -32768 and 65535
    // as -1.
    m.Link(1).Port = static_cast<std::uint16_t>(port);
    ASSERT_EQ(WriteMultiPortSettings(ctx.settings, ctx.state), 0);
    m.Link(1).Port = 0;
    LoadSettings(ctx.settings, ctx.state);
    EXPECT_EQ(m.Link(1).Port, port);
  }
  // The loop's last port, 65535, is on file as -1.
  EXPECT_NE(Ini().find("Socket01Port=-1\r\n"), std::string::npos);
}

// ---- what the file holds besides our keys ----

TEST_F(SettingsTest, LinesWeDoNotOwnSurviveEveryWriter) {
  // Hand-written text: a comment line, the three read-only sections, an unknown key inside a
  // written section, and a section with bare LF line ends.
  const std::string foreign =
      "; written by hand\r\n"
      "[System]\r\nLoad1=/usr/bin/true\r\n\r\n"
      "[Flow control]\r\nHWFlowCtl1=DSR\r\n\r\n"
      "[Observation]\r\nAnything=kept\r\n\r\n"
      "[Preferences]\r\nMyOwnKey=stays\r\nCompress=FALSE\r\n\r\n"
      "[Unknown]\nlf only=1\n";
  WriteIni(foreign);
  LoadSettings(ctx.settings, ctx.state);
  // Compress=FALSE is read even with an unknown key before it.
  EXPECT_FALSE(ctx.settings.preferences.Compress);
  for (auto writer : {WritePreferences, WriteTerminalSettings, WritePrinterSettings,
                      WritePortSettings, WriteCallOutSettings, WriteMultiPortSettings}) {
    ASSERT_EQ(writer(ctx.settings, ctx.state), 0);
  }
  const std::string file = Ini();
  // Foreign lines keep their place and line ends; missing Preferences keys follow the existing
  // Compress up to IExploreLocation before the empty line; a new section goes at the end after an
  // added CRLF.
  for (const char* part :
       {"; written by hand\r\n[System]\r\nLoad1=/usr/bin/true\r\n\r\n",
        "[Flow control]\r\nHWFlowCtl1=DSR\r\n\r\n", "[Observation]\r\nAnything=kept\r\n\r\n",
        "[Preferences]\r\nMyOwnKey=stays\r\nCompress=FALSE\r\nZippedReports=FALSE\r\n",
        "IExploreLocation=C:\\Program Files\\Internet Explorer\\iexplore.exe\r\n\r\n"
        "[Unknown]\nlf only=1\n\r\n[TavikTerminal]\r\n"}) {
    EXPECT_NE(file.find(part), std::string::npos) << part;
  }
  // Writing the same values again leaves the file as it is.
  ASSERT_EQ(WritePreferences(ctx.settings, ctx.state), 0);
  EXPECT_EQ(Ini(), file);
}

TEST_F(SettingsTest, FileIsFoundWhateverTheCaseOfItsName) {
  // Only a file named in other letter case exists, and the reader finds it.
  data.WriteFile("QUORLENC.ini", "[Preferences]\r\nCompress=FALSE\r\n");
  LoadSettings(ctx.settings, ctx.state);
  EXPECT_FALSE(ctx.settings.preferences.Compress);
  // The writer updates that same file rather than making Quorlenc.INI beside it.
  ASSERT_EQ(WritePreferences(ctx.settings, ctx.state), 0);
  EXPECT_NE(data.ReadFile("QUORLENC.ini").find("Compress=FALSE\r\nZippedReports"),
            std::string::npos);
  EXPECT_EQ(data.ReadFile("Quorlenc.INI"), "");  // no second file
}

TEST_F(SettingsTest, PreferencesAtStartUpComeFromTheProgramFolder) {
  TempDir program;
  // The two folders hold different LocalDrives, so the value read tells which file was used.
  program.WriteFile("Quorlenc.INI", "[Preferences]\r\nLocalDrives=XYZ\r\n");
  WriteIni("[Preferences]\r\nLocalDrives=DATA\r\n");
  // With WorkDir on the program folder, ReadPreferences takes that file and the write goes back to
  // it.
  ctx.state.WorkDir = program.path();
  ReadPreferences(ctx.settings, ctx.state);
  ASSERT_EQ(WritePreferences(ctx.settings, ctx.state), 0);
  EXPECT_EQ(ctx.settings.preferences.LocalDrives, "XYZ");
  EXPECT_NE(program.ReadFile("Quorlenc.INI").find("Compress=TRUE"), std::string::npos);

  ctx.state.WorkDir = data.path();
  ReadPreferences(ctx.settings, ctx.state);  // keeps the file it has
  EXPECT_EQ(ctx.settings.preferences.LocalDrives, "XYZ");
  LoadSettings(ctx.settings, ctx.state);  // moves to the data folder
  EXPECT_EQ(ctx.settings.preferences.LocalDrives, "DATA");
}

TEST_F(SettingsTest, FailedWriteIsReportedAndLeavesTheFileAlone) {
  WriteIni("[Preferences]\r\nCompress=TRUE\r\n");
  // Mode 0444 removes write permission, so WritePreferences has to fail.
  ASSERT_EQ(::chmod((data / "Quorlenc.INI").c_str(), 0444), 0);
  LoadSettings(ctx.settings, ctx.state);
  ctx.settings.preferences.Compress = false;
  EXPECT_EQ(WritePreferences(ctx.settings, ctx.state), EACCES);
  EXPECT_EQ(Ini(), "[Preferences]\r\nCompress=TRUE\r\n");
  // The failure is logged with the section header named.
  ASSERT_FALSE(ctx.state.errorLog.Pending().empty());
  EXPECT_NE(ctx.state.errorLog.Pending().back().find("[Preferences]"), std::string::npos);
}

// ---- passwords ----

TEST_F(SettingsTest, PasswordsAreSealedInTheFile) {
  WriteIni("");
  LoadSettings(ctx.settings, ctx.state);
  // A 255-character MMC password is kept whole, unlike IpUserpassword.
  ctx.settings.preferences.MMCPassword = std::string(255, 'm');
  ctx.settings.port.IpUserpassword = "ip-pass-too-long";  // kept to 8 characters
  ctx.settings.multiPort.EpgPassword = "epg=pw;";
  ASSERT_EQ(WritePreferences(ctx.settings, ctx.state), 0);
  ASSERT_EQ(WritePortSettings(ctx.settings, ctx.state), 0);
  ASSERT_EQ(WriteMultiPortSettings(ctx.settings, ctx.state), 0);
  const std::string file = Ini();
  // None of the plain texts appear, not even an 8-character run of the MMC password.
  for (const char* plain : {"mmmmmmmm", "ip-pass", "epg=pw;"}) {
    EXPECT_EQ(file.find(plain), std::string::npos) << plain;
  }
  // Each sealed value carries the ENC1: prefix.
  for (const char* key : {"MMCPassword=ENC1:", "IpUserpassword=ENC1:", "EpgPassword=ENC1:"}) {
    EXPECT_NE(file.find(key), std::string::npos) << key;
  }

  // A later run with the same key reads them back.
  ProgramContext later(clock);
  later.state.WorkDir = data.path();
  later.settings.PasswordBox = std::make_unique<PasswordProtector>(config / "password.key");
  LoadSettings(later.settings, later.state);
  EXPECT_EQ(later.settings.preferences.MMCPassword, std::string(255, 'm'));
  // IpUserpassword comes back as its first 8 characters.
  EXPECT_EQ(later.settings.port.IpUserpassword, "ip-pass-");
  EXPECT_EQ(later.settings.multiPort.EpgPassword, "epg=pw;");

  // Writing unchanged passwords keeps the sealed values as they are.
  ASSERT_EQ(WritePreferences(later.settings, later.state), 0);
  ASSERT_EQ(WritePortSettings(later.settings, later.state), 0);
  // Comparing the whole file catches any change in the sealed texts.
  EXPECT_EQ(Ini(), file);
}

TEST_F(SettingsTest, PlainPasswordsFromOlderFilesAreAccepted) {
  // Values without the ENC1: prefix are taken as plain text.
  WriteIni(
      "[Preferences]\r\nMMCPassword=plain1\r\n"
      "[Port]\r\nIpUserpassword=plainpassword\r\n"
      "[MultiPort]\r\nEpgPassword=secret\r\n");
  LoadSettings(ctx.settings, ctx.state);
  EXPECT_EQ(ctx.settings.preferences.MMCPassword, "plain1");
  // The 8-character cut applies to a plain IpUserpassword too.
  EXPECT_EQ(ctx.settings.port.IpUserpassword, "plainpas");
  EXPECT_EQ(ctx.settings.multiPort.EpgPassword, "secret");
  ASSERT_EQ(WritePreferences(ctx.settings, ctx.state), 0);
  EXPECT_EQ(Ini().find("plain1"), std::string::npos);  // sealed once written back
}

TEST_F(SettingsTest, PasswordSealedUnderAnotherKeyReadsEmptyWithoutLeaking) {
  // The password is set before any file exists and written with the fixture's key.
  ctx.settings.preferences.MMCPassword = "topsecret";
  WriteIni("");
  ASSERT_EQ(WritePreferences(ctx.settings, ctx.state), 0);

  TempDir otherConfig;
  ProgramContext other(clock);
  other.state.WorkDir = data.path();
  // A key under a different folder cannot unseal the value.
  other.settings.PasswordBox = std::make_unique<PasswordProtector>(otherConfig / "k");
  LoadSettings(other.settings, other.state);
  // A value that cannot be unsealed reads as empty and is logged, with neither the sealed text nor
  // the plain one in any log line.
  EXPECT_EQ(other.settings.preferences.MMCPassword, "");
  ASSERT_FALSE(other.state.errorLog.Pending().empty());
  for (const std::string& line : other.state.errorLog.Pending()) {
    EXPECT_EQ(line.find("ENC1:"), std::string::npos);
    EXPECT_EQ(line.find("topsecret"), std::string::npos);
  }
}

TEST_F(SettingsTest, PasswordIsNeverWrittenInClearWhenNoKeyCanBeMade) {
  // A plain file named blocker sits where the key's folder would be, so no key can be made under
  // config/blocker.
  config.WriteFile("blocker", "a file where the key folder should be");
  ctx.settings.PasswordBox = std::make_unique<PasswordProtector>(config / "blocker/k");
  WriteIni("[Port]\r\nIpUserpassword=oldpw\r\n");
  LoadSettings(ctx.settings, ctx.state);
  ctx.settings.port.IpUserpassword = "newpw";
  ctx.settings.multiPort.EpgPassword = "epgpw";
  ASSERT_EQ(WritePortSettings(ctx.settings, ctx.state), 0);
  ASSERT_EQ(WriteMultiPortSettings(ctx.settings, ctx.state), 0);
  const std::string file = Ini();
  // With no key the new passwords are not written: IpUserpassword keeps its old line, EpgPassword
  // is written empty, and an error is logged.
  EXPECT_EQ(file.find("newpw"), std::string::npos);
  EXPECT_EQ(file.find("epgpw"), std::string::npos);
  EXPECT_NE(file.find("IpUserpassword=oldpw\r\n"), std::string::npos);  // left as it was
  EXPECT_NE(file.find("EpgPassword=\r\n"), std::string::npos);
  EXPECT_FALSE(ctx.state.errorLog.Pending().empty());
}

}  // namespace
}  // namespace quorlen
