/*
 * Tests the preferences dialog model and what happens after OK. PreferencesModel copies Settings
 * into check boxes and applies enabling and tying rules on Click. Store and ApplyPreferences write
 * the boxes back, writing only what changed. PreferenceSteps turns the old and new switches into
 * an ordered list of steps, and RunPreferenceSteps carries them out through a PreferencesHost and
 * a post queue. FillUpTodaysFiles pads the current day's report files when zipped reports are
 * switched off, and is re-posted while the store is busy.
 */
#include "mainwindow/preferences_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "core/program_context.h"
#include "support/post_queue.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

TEST(PreferencesModel, BoxesAreEnabledByTheSwitchesTheyDependOn) {
  struct Case {
    bool popUp, useMulti, server;
    bool nonUrgent, lowUrgent, shortDisplay, serverFiltered;
  };
  const Case cases[] = {
      {true, false, false, true, true, false, false},
      {false, true, false, false, false, true, false},
      {false, false, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    Settings s;
    s.preferences.PopUpFlag = c.popUp;
    s.preferences.UseMulti = c.useMulti;
    s.preferences.ServerActive = c.server;
    s.preferences.InCharUseHeap = false;
    const PreferencesModel m(s);
    EXPECT_EQ(m.Enabled("NonUrgentFlag1"), c.nonUrgent);
    EXPECT_EQ(m.Enabled("LowUrgentFlag1"), c.lowUrgent);
    EXPECT_EQ(m.Enabled("ShortDisplay1"), c.shortDisplay);
    EXPECT_EQ(m.Enabled("ServerFiltered1"), c.serverFiltered);
    // The InCharUseHeap box is disabled and shown checked even though the setting is false.
    EXPECT_FALSE(m.Enabled("InCharUseHeap1"));
    EXPECT_TRUE(m.Checked("InCharUseHeap1"));
  }
}

TEST(PreferencesModel, ClicksCarryTheTiedBoxesAlong) {
  Settings s;
  s.preferences.PopUpFlag = true;
  s.preferences.NonUrgentFlag = true;
  PreferencesModel m(s);
  // Low-urgent is checked first so that unchecking non-urgent has something to clear.
  m.Click("LowUrgentFlag1", true);
  m.Click("NonUrgentFlag1", false);  // takes the low-urgent one with it
  EXPECT_FALSE(m.Checked("LowUrgentFlag1"));
  m.Click("LowUrgentFlag1", true);  // checks the non-urgent one too
  EXPECT_TRUE(m.Checked("NonUrgentFlag1"));
  m.Click("PopUpFlag1", false);  // disables them, keeping their marks
  // PopUp off disables both urgency boxes but leaves their marks alone.
  EXPECT_FALSE(m.Enabled("NonUrgentFlag1"));
  EXPECT_TRUE(m.Checked("NonUrgentFlag1"));
  m.Click("NonUrgentFlag1", false);  // a disabled box takes no click
  EXPECT_TRUE(m.Checked("NonUrgentFlag1"));
}

TEST(PreferencesModel, StoreTakesEveryBoxAndTheMultiLinkModeHasNoPort) {
  Settings s;
  s.port.ComPort1 = "COMB";
  PreferencesModel m(s);
  m.Click("UseMulti1", true);
  m.Click("ShowQuorlen1", false);
  m.Click("CompressBtn", false);
  // These changes to s come after the model was built. Store overwrites them: InCharUseHeap comes
  // back true, and ComPort1 becomes COMB because multi-link mode leaves no main port.
  s.preferences.InCharUseHeap = false;
  s.port.ComPort1 = "COM2";
  m.Store(s);
  EXPECT_TRUE(s.preferences.UseMulti);
  EXPECT_FALSE(s.preferences.Compress);
  EXPECT_FALSE(s.terminal.ShowQuorlen);
  EXPECT_TRUE(s.preferences.InCharUseHeap);
  EXPECT_EQ(s.port.ComPort1, "COMB");
}

TEST(PreferencesModel, ServerSwitchedOnWithoutAnActiveClientListWarns) {
  struct Case {
    bool wasOn, server, security;
    // Columns: whether the server was on, whether it is clicked on, the security switch, the
    // contents of the security file, and the server port. The last two give the expected warning
    // and whether it mentions ports below 1024.
    const char* secFile;  // nullptr: no file
    std::uint16_t port;
    bool warns, privileged;
  };
  const Case cases[] = {
      {false, false, false, nullptr, 23, false, false},
      {false, true, false, "X,10.0.0.1,desk\r\n", 23, true, true},
      {false, true, true, nullptr, 2300, true, false},
      {false, true, true, "0,10.0.0.1,desk\r\n", 23, true, true},
      {false, true, true, "0,10.0.0.2\r\nX,10.0.0.1,desk\r\n", 23, false, false},
      // Already on: the question was answered when it went on.
      {true, true, false, nullptr, 23, false, false},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    if (c.secFile != nullptr) dir.WriteFile("Quorlen.sec", c.secFile);
    Settings s;
    s.preferences.ServerActive = c.wasOn;
    s.preferences.SecurityActive = c.security;
    s.preferences.ServerPort = c.port;
    PreferencesModel m(s);
    m.Click("ServerActive1", c.server);
    // The warning text names the server port and adds the below-1024 remark only for privileged
    // ports such as 23.
    const auto warning = m.ServerWarning(s, dir.path());
    ASSERT_EQ(warning.has_value(), c.warns) << c.port;
    if (!c.warns) continue;
    EXPECT_NE(warning->find("port " + std::to_string(c.port)), std::string::npos) << *warning;
    EXPECT_EQ(warning->find("below 1024") != std::string::npos, c.privileged) << *warning;
  }
}

// OK writes the boxes that changed (and the main port the multi-link mode
// replaces), nothing else.
TEST(PreferencesModel, OkWritesWhatChangedOrNamesTheFileThatFailed) {
  FakeClock clock;
  ProgramContext ctx(clock);
  testing::TempDir dir;
  ctx.state.WorkDir = dir.path();
  PreferencesModel m(ctx.settings);
  m.Click("ShowQuorlen1", false);
  m.Click("UseMulti1", true);
  MainPortState portState;
  // An empty failure list means every write succeeded. The file then holds only the changed keys,
  // grouped by section, plus the COMB main port that multi-link mode writes.
  EXPECT_TRUE(ApplyPreferences(ctx.settings, ctx.state, portState, m).empty());
  EXPECT_EQ(dir.ReadFile(kSettingsFileName),
            "[Preferences]\r\nUseMulti=TRUE\r\n\r\n[TavikTerminal]\r\nShowQuorlen=FALSE\r\n\r\n"
            "[Port]\r\nComPort1=COMB\r\n");

  // With the settings file reset and the work folder missing, the single changed box produces one
  // failure naming the full path of the file that could not be written.
  ctx.settings.SettingsFile.reset();
  ctx.state.WorkDir = dir.path() + "gone/";
  PreferencesModel again(ctx.settings);
  again.Click("ShowQuorlen1", true);
  const std::vector<std::string> failures =
      ApplyPreferences(ctx.settings, ctx.state, portState, again);
  ASSERT_EQ(failures.size(), 1U);
  EXPECT_NE(failures[0].find(dir.path() + "gone/Quorlenc.INI"), std::string::npos) << failures[0];
}

using Step = PreferenceStep;

TEST(PreferenceSteps, FollowTheSwitchesThatChanged) {
  const PreferenceSwitches off;
  PreferenceSwitches zipped = off;
  zipped.ZippedReports = true;
  // Six switches. This sets all but the first, so ZippedReports is off in both off and all.
  PreferenceSwitches all{false, true, true, true, true, true};
  const std::vector<Step> common = {Step::ServerAndFlatFileItems, Step::OtherItems,
                                    Step::DefaultPalette, Step::ClearBehaviorReload,
                                    Step::SizeToFont};
  EXPECT_EQ(PreferenceSteps(off, off), common);
  // Turning ZippedReports on adds no step; only turning it off adds FillUp, placed after
  // DefaultPalette.
  EXPECT_EQ(PreferenceSteps(off, zipped), common);  // switching on adds nothing
  EXPECT_EQ(PreferenceSteps(zipped, off),
            (std::vector<Step>{Step::ServerAndFlatFileItems, Step::OtherItems, Step::DefaultPalette,
                               Step::FillUp, Step::ClearBehaviorReload, Step::SizeToFont}));
  // The order is fixed: the On steps come before ServerAndFlatFileItems, MultiOn sits between it
  // and OtherItems, and the common tail ends with SizeToFont.
  EXPECT_EQ(PreferenceSteps(off, all),
            (std::vector<Step>{Step::BehaviorOn, Step::CallOutOn, Step::MonitorOn, Step::ServerOn,
                               Step::ServerAndFlatFileItems, Step::MultiOn, Step::OtherItems,
                               Step::DefaultPalette, Step::ClearBehaviorReload, Step::SizeToFont}));
  EXPECT_EQ(PreferenceSteps(all, off)[0], Step::BehaviorOff);
}

// Records each host call as a string so tests can compare sequences. throwOnItems makes
// SetItemVisible throw, to test how a failing step is handled.
struct RecordingHost : PreferencesHost {
  std::vector<std::string> calls;
  bool throwOnItems = false;
  void SetItemVisible(const std::string& item, bool visible) override {
    if (throwOnItems) throw std::runtime_error("menu");
    calls.push_back(item + (visible ? "+" : "-"));
  }
  void SetPortMenuCaption(const std::string& caption) override { calls.push_back(caption); }
  void OpenComPort() override { calls.push_back("OpenComPort"); }
  void ChooseMainPort(const PortDialogOpening& opening) override {
    calls.push_back("ChooseMainPort " + opening.port);
  }
  void SetDefaultPalette() override { calls.push_back("Palette"); }
  void SizeToFont() override { calls.push_back("SizeToFont"); }
  void Tell(const std::string& text) override { told.push_back(text); }
  std::vector<std::string> told;
};

TEST(PreferenceSteps, SwitchRegisteredServicesAndSkipTheOthers) {
  FakeClock clock;
  ProgramContext ctx(clock);
  std::vector<std::string> switched;
  // Only the call-out service has a switch registered, so ServerOn has nothing to call and is
  // skipped.
  ctx.registry.AddServiceSwitch(kCallOutService, [&](bool on) {
    switched.push_back(std::string("callout") + (on ? "+" : "-"));
  });
  ctx.settings.preferences.UseMulti = true;
  RecordingHost host;
  MainPortState portState;
  testing::PostQueue posted;
  RunPreferenceSteps(ctx, portState, posted, host,
                     {Step::CallOutOn, Step::ServerOn, Step::MultiOn});
  EXPECT_EQ(switched, std::vector<std::string>{"callout+"});
  // MultiOn sets the port menu caption to the multi-link text, opens the port and makes COMB the
  // main port.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"Multi TCP/IP Port", "OpenComPort"}));
  EXPECT_EQ(ctx.settings.port.ComPort1, "COMB");
}

// Multi-link mode took the main port's place; switched off, the port it
// replaced comes back and is written, or the port dialog is asked for when
// that port is not known.
TEST(PreferenceSteps, MultiLinkOffGivesTheReplacedPortBack) {
  FakeClock clock;
  testing::TempDir dir;
  ProgramContext ctx(clock);
  ctx.state.WorkDir = dir.path();
  ctx.settings.port.ComPort1 = "COMA";
  RecordingHost host;
  MainPortState portState;
  testing::PostQueue posted;
  ctx.settings.preferences.UseMulti = true;
  RunPreferenceSteps(ctx, portState, posted, host, {Step::MultiOn});
  EXPECT_EQ(ctx.settings.port.ComPort1, "COMB");
  ctx.settings.preferences.UseMulti = false;
  host.calls.clear();
  // MultiOff brings back COMA, writes it to the settings file, restores the Parameters caption and
  // reopens the port.
  RunPreferenceSteps(ctx, portState, posted, host, {Step::MultiOff});
  EXPECT_EQ(ctx.settings.port.ComPort1, "COMA");
  EXPECT_NE(dir.ReadFile("Quorlenc.INI").find("ComPort1=COMA"), std::string::npos);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"&Parameters", "OpenComPort"}));

  // Not known: "COMB" stays until the dialog chooses; the dialog shows the
  // network port first when [Port] kept its address.
  for (const auto& [address, shown] :
       {std::pair<std::string, std::string>{"", ""}, {"10.0.0.7|10.0.0.8", "COMA"}}) {
    ctx.settings.port.ComPort1 = "COMB";
    ctx.settings.port.IPAddress = address;
    host.calls.clear();
    RunPreferenceSteps(ctx, portState, posted, host, {Step::MultiOff});
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"&Parameters", "OpenComPort", "ChooseMainPort " + shown}));
    EXPECT_EQ(ctx.settings.port.ComPort1, "COMB");
    // MainPortAfterMulti also reports why no port was restored.
    EXPECT_NE(MainPortAfterMulti(ctx.settings.port).why.find("Multi-link mode is off"),
              std::string::npos);
  }
}

// The messages of the switch name the main port as it opens: the first of
// its addresses, this machine and telnet for empty ones, a serial port with
// its line settings.
TEST(PreferenceSteps, MultiLinkMessagesNameTheMainPort) {
  struct Case {
    const char* port;
    const char* address;
    const char* service;
    const char* name;
  };
  // A network port is named by its first address and first service, and empty ones give the local
  // machine and Telnet. COMC is Service, and COMB is None whatever address it keeps. A serial port
  // shows speed, data bits, parity 2 as E, and stop bits.
  const Case cases[] = {
      {"COMA", "192.168.100.201", "23", "TCP/IP 192.168.100.201:23"},
      {"COMA", "10.0.0.7|10.0.0.8", "2323|23", "TCP/IP 10.0.0.7:2323"},
      {"COMA", "", "", "TCP/IP 127.0.0.1:Telnet"},
      {"COMC", "", "", "Service"},
      {"COMB", "10.0.0.7", "23", "None"},
      {"COM2", "", "", "COM2 9600 7E1"},
  };
  for (const Case& c : cases) {
    PortSettings port;
    port.ComPort1 = c.port;
    port.IPAddress = c.address;
    port.IpPort = c.service;
    port.BaudRate1 = 9600;
    port.DataBits1 = 7;
    port.Parity1 = 2;
    port.StopBits1 = 1;
    EXPECT_EQ(MainPortName(port), c.name) << c.port << " " << c.address;
  }
  PortSettings port;
  port.ComPort1 = "COMB";
  port.IPAddress = "192.168.100.201";
  port.IpPort = "23";
  // The second argument is the port before multi-link mode. COMA names the network port now
  // closed, while an empty name or COMB means there was no main port.
  EXPECT_EQ(MultiLinkOnMessage(port, "COMA"),
            "Multi-link mode is on: the reports come in over the links, and the main port TCP/IP "
            "192.168.100.201:23 is closed.");
  for (const char* none : {"", "COMB"}) {
    EXPECT_EQ(MultiLinkOnMessage(port, none),
              "Multi-link mode is on: the reports come in over the links; there is no main port.");
  }
  // COMB as the main port means none is chosen, so the off message points to the Parameters menu.
  EXPECT_EQ(MultiLinkOffMessage(port),
            "Multi-link mode is off and no main port is chosen: no reports come in (Menu, "
            "Parameters chooses one).");
  port.ComPort1 = "COMA";
  EXPECT_EQ(MultiLinkOffMessage(port),
            "Multi-link mode is off: the reports come in over the main port TCP/IP "
            "192.168.100.201:23.");
}

TEST(PreferenceSteps, AFailingStepStillLeavesTheFillUpScheduled) {
  FakeClock clock;
  ProgramContext ctx(clock);
  RecordingHost host;
  MainPortState portState;
  testing::PostQueue posted;
  host.throwOnItems = true;
  // {true} turns ZippedReports off, which adds FillUp. The host throws on the first menu step, yet
  // the fill-up is still posted, and the error location records where the steps stopped.
  RunPreferenceSteps(ctx, portState, posted, host, PreferenceSteps({true}, {}));
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(posted.waiting(), 1U);  // the fill-up
  EXPECT_EQ(ctx.state.ErrorLocation, "PreferencesClick+ ");
}

class FillUpTest : public ::testing::Test {
 protected:
  // The fake clock fixes the current day, which selects the M202403/Day05 folder. Zipped reports
  // start on so that the fill-up has work to do.
  FillUpTest() : clock({2024, 3, 5, 10, 0, 0, 0}), ctx(clock) {
    ctx.state.WorkDir = dir.path();
    ctx.settings.preferences.ZippedReports = true;
  }
  std::uintmax_t Size(const std::string& name) { return std::filesystem::file_size(dir / name); }

  testing::TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
};

TEST_F(FillUpTest, PadsTodaysFilesToABlockBoundary) {
  struct Case {
    const char* name;
    std::size_t size, after;
  };
  const Case cases[] = {
      {"M202403/Day05/20240305.05", 1000, 1024},
      {"M202403/Day05/20240305.06", 1022, 1088},
      {"M202403/Day05/20240305.40", 1024, 1088},
      {"M202403/Day04/20240304.05", 1000, 1000},  // yesterday's
  };
  for (const Case& c : cases) dir.WriteFile(c.name, std::string(c.size, 'r'));
  // Returns true once it has run. The zipped switch is then cleared, and the open-file count and
  // busy flag come back to rest.
  ASSERT_TRUE(FillUpTodaysFiles(ctx.clock, ctx.state, ctx.settings, ctx.tables));
  for (const Case& c : cases) EXPECT_EQ(Size(c.name), c.after) << c.name;
  // The padding bytes all have one fixed value and follow the original contents.
  EXPECT_EQ(dir.ReadFile(cases[0].name).substr(1000), std::string(24, '\xAA'));
  EXPECT_FALSE(ctx.settings.preferences.ZippedReports);
  EXPECT_EQ(ctx.state.OpenFileCount, 0);
  EXPECT_FALSE(ctx.state.StoreBusy);
}

TEST_F(FillUpTest, WaitsWhileTheStoreIsBusy) {
  dir.WriteFile("M202403/Day05/20240305.05", std::string(1000, 'r'));
  ctx.state.StoreBusy = true;
  // A busy store makes it return false and leave the files and the switch untouched.
  EXPECT_FALSE(FillUpTodaysFiles(ctx.clock, ctx.state, ctx.settings, ctx.tables));
  EXPECT_EQ(Size("M202403/Day05/20240305.05"), 1000U);
  EXPECT_TRUE(ctx.settings.preferences.ZippedReports);

  // Posted, it comes round again from the event loop until the store is free.
  testing::PostQueue posted;
  PostFillUp(ctx.clock, ctx.state, ctx.settings, ctx.tables, posted);
  // A run while the store is busy re-posts the fill-up, so one task is still waiting.
  EXPECT_EQ(posted.RunWaiting(), 1);
  EXPECT_EQ(posted.waiting(), 1U);
  EXPECT_EQ(Size("M202403/Day05/20240305.05"), 1000U);
  ctx.state.StoreBusy = false;
  // Once the store is free, draining runs the fill-up, which pads the file and clears the switch.
  EXPECT_EQ(posted.Drain(), 1);
  EXPECT_EQ(Size("M202403/Day05/20240305.05"), 1024U);
  EXPECT_FALSE(ctx.settings.preferences.ZippedReports);
}

TEST_F(FillUpTest, EqualExchangeNamesShareOneFolderPaddedOnce) {
  ctx.settings.preferences.UseMulti = true;
  ctx.tables.ExchangeNames[1] = "NORTH";
  // Names are compared after trimming, so both exchanges share the NORTH folder. Its file gains 24
  // bytes once rather than being padded twice.
  ctx.tables.ExchangeNames[2] = " NORTH ";
  dir.WriteFile("M202403/Day05/NORTH/20240305.05", std::string(1000, 'r'));
  ASSERT_TRUE(FillUpTodaysFiles(ctx.clock, ctx.state, ctx.settings, ctx.tables));
  EXPECT_EQ(Size("M202403/Day05/NORTH/20240305.05"), 1024U);
}

TEST_F(FillUpTest, ALinkIsNotFollowedAndTheOthersGoOn) {
  dir.WriteFile("elsewhere", std::string(1000, 'x'));
  dir.WriteFile("M202403/Day05/20240305.07", std::string(1000, 'r'));
  // The report name is a symbolic link to a file outside the day folder.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "M202403/Day05/20240305.05");
  ASSERT_TRUE(FillUpTodaysFiles(ctx.clock, ctx.state, ctx.settings, ctx.tables));
  // The link's target keeps its size, while the real report next to it is still padded.
  EXPECT_EQ(Size("elsewhere"), 1000U);
  EXPECT_EQ(Size("M202403/Day05/20240305.07"), 1024U);
}

}  // namespace
}  // namespace quorlen
