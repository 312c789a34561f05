/*
 * Holds the Preferences dialog's rules apart from the window. kBoxes ties each box to one bool
 * setting through a member pointer. PreferencesModel loads its checked_ flags from those settings,
 * keeps the dependent boxes in line on Click, and writes them back in Store. ApplyPreferences
 * stores the boxes and writes only the changed keys. PreferenceSteps compares the switches before
 * and after and builds an ordered step list, which RunPreferenceSteps carries out through the
 * host. The fill-up pads today's data files with 0xAA to a 64-byte boundary from the event loop,
 * and tries again while the store writer holds them.
 */
#include "mainwindow/preferences_model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "core/menu_items.h"
#include "core/program_context.h"
#include "core/reference_files.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "mainport/main_port.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

using P = PreferencesSettings;
using T = TerminalSettings;

// The order is panel order: the first twelve entries have rightPanel false and the last twelve
// true. Only ShowQuorlen1 points into TerminalSettings; every other entry points into
// PreferencesSettings. The indented entries are the four whose Enabled depends on another box.
constexpr std::array<PreferenceBox, kPreferenceBoxCount> kBoxes = {{
    {"CompressBtn", "Compress (old style)", &P::Compress, nullptr, false, false},
    {"ZippedReports1", "Zip compressed", &P::ZippedReports, nullptr, false, false},
    {"ColorEnabled", "Alarm color On", &P::Color, nullptr, false, false},
    {"WarningSound1", "Warning sound", &P::WarningSound, nullptr, false, false},
    {"PopUpFlag1", "Urgent alarm Pop-up", &P::PopUpFlag, nullptr, false, false},
    {"NonUrgentFlag1", "Include non-urgent alarms", &P::NonUrgentFlag, nullptr, false, true},
    {"LowUrgentFlag1", "Include low-urgent alarms", &P::LowUrgentFlag, nullptr, false, true},
    {"DefaultFilter1", "Default filter(60) on", &P::DefaultFilter, nullptr, false, false},
    {"ShowQuorlen1", "Show Quorlen with each alarm ", nullptr, &T::ShowQuorlen, false, false},
    {"InCharUseHeap1", "Memory buffered char input", &P::InCharUseHeap, nullptr, false, false},
    {"ShowWith001", "Show reports with group 00(not in copy)", &P::ShowWith00, nullptr, false,
     false},
    {"FlatFile1", "Generate weekly Flat Files", &P::FlatFileFlag, nullptr, false, false},
    {"AlarmCtrBox", "Call-Out active", &P::AlarmCtrActive, nullptr, true, false},
    {"UseMulti1", "Use multiple Tcp/Ip ports", &P::UseMulti, nullptr, true, false},
    {"ShortDisplay1", "Short display in on-line ", &P::ShortDisplayInOnline, nullptr, true, true},
    {"NewN7Type1", "N7 Observation data has new format", &P::NewN7Type, nullptr, true, false},
    {"ServerActive1", "Server active", &P::ServerActive, nullptr, true, false},
    {"ServerFiltered1", "Server filtered", &P::ServerFiltered, nullptr, true, true},
    {"CalloutOnAnyReport1", "Allow callout on any report", &P::CalloutOnAnyReport, nullptr, true,
     false},
    {"Hourlyrep8362GSM1", "Do hourly report extraction for RRN 8362", &P::Hourlyrep8362GSM, nullptr,
     true, false},
    {"BehaviorBox1", "Show behavior screen", &P::BehaviorValues, nullptr, true, false},
    {"ConfirmCloseBox", "Confirm closing", &P::ConfirmClose, nullptr, true, false},
    {"Repmon1", "Report Monitor active", &P::RepmonActive, nullptr, true, false},
    {"NorTelCheckBox", "Quorlen for NorTel", &P::Nortel, nullptr, true, false},
}};

// Ports below this number need the administrator's rights on this system.
constexpr std::uint16_t kFirstFreePort = 1024;

// Builds the text for one failed settings write from the folder, the settings file name and the
// error text of err.
std::string WriteFailure(const std::string& WorkDir, int err) {
  return "The settings file " + WorkDir + kSettingsFileName +
         " could not be written: " + OpenErrorText(err);
}

}  // namespace

// A view over kBoxes: the window lays out and names its boxes from this table in the same order
// the model indexes checked_.
std::span<const PreferenceBox> PreferenceBoxes() {
  return kBoxes;
}

// checked_ is sized to the table, so index i of checked_ always matches kBoxes[i]. Each box reads
// through whichever of its two member pointers is set.
PreferencesModel::PreferencesModel(const Settings& settings) : checked_(kBoxes.size()) {
  for (std::size_t i = 0; i < kBoxes.size(); ++i) {
    const PreferenceBox& b = kBoxes[i];
    checked_[i] = b.pref != nullptr ? settings.preferences.*b.pref : settings.terminal.*b.term;
  }
  // Whatever the file holds, this box starts checked. The name is in kBoxes, so IndexOf never
  // returns -1 here.
  checked_[static_cast<std::size_t>(IndexOf("InCharUseHeap1"))] = true;
}

// A linear scan with an exact, case-sensitive match. Callers that cast the result to size_t rely
// on the name being in the table.
int PreferencesModel::IndexOf(const std::string& name) const {
  for (std::size_t i = 0; i < kBoxes.size(); ++i) {
    if (name == kBoxes[i].name) return static_cast<int>(i);
  }
  return -1;
}

// at() throws std::out_of_range for a box outside the table, including the -1 that Enabled(name)
// passes for an unknown name. A dependent box is enabled only while the box it hangs on is
// checked.
bool PreferencesModel::Enabled(int box) const {
  const std::string name = kBoxes.at(static_cast<std::size_t>(box)).name;
  if (name == "InCharUseHeap1") return false;
  if (name == "NonUrgentFlag1" || name == "LowUrgentFlag1") return Checked("PopUpFlag1");
  if (name == "ShortDisplay1") return Checked("UseMulti1");
  if (name == "ServerFiltered1") return Checked("ServerActive1");
  return true;
}

// Unknown or disabled boxes are ignored. The two urgency boxes keep low-urgent implying
// non-urgent. Clearing PopUpFlag1 does not clear them: they keep their values and are only
// disabled.
void PreferencesModel::Click(const std::string& name, bool checked) {
  const int box = IndexOf(name);
  if (box < 0 || !Enabled(box)) return;
  checked_[static_cast<std::size_t>(box)] = checked;
  if (name == "NonUrgentFlag1" && !checked) {
    checked_[static_cast<std::size_t>(IndexOf("LowUrgentFlag1"))] = false;
  }
  if (name == "LowUrgentFlag1" && checked) {
    checked_[static_cast<std::size_t>(IndexOf("NonUrgentFlag1"))] = true;
  }
}

// A file that cannot be read, or is not found, counts as no active entry.
bool HasActiveAccessEntry(const std::string& workDir) {
  std::string text;
  if (ReadWholeFile(FindFileNoCase(workDir, "Quorlen.sec"), text, kTextFileMaxBytes) != 0) {
    return false;
  }
  for (std::string_view line : SplitLfLines(text)) {
    // The fields are the runs between commas; empty runs do not count.
    std::size_t at = line.find_first_not_of(',');
    // A line of only commas, or an empty one, has no fields.
    if (at == std::string_view::npos) continue;
    const std::size_t end = line.find(',', at);
    // With end at npos the substr length is npos, so the field runs to the line end. Trailing
    // blanks and controls are trimmed. For example, ",X ,alice" gives at=1, end=3 and first "X".
    const std::string_view first =
        TrimRightView(line.substr(at, end == std::string_view::npos ? end : end - at),
                      TrimRule::ControlsAndSpace);
    // The "X" must be followed by another non-blank field: ",X ,alice" counts, while "X," and "X,
    // \t" do not.
    if (first == "X" && end != std::string_view::npos &&
        line.find_first_not_of(", \t", end) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> PreferencesModel::ServerWarning(const Settings& settings,
                                                           const std::string& workDir) const {
  // Asked when the server is being switched on, not on every OK while it
  // runs: the operator answered when it went on.
  if (!Checked("ServerActive1") || settings.preferences.ServerActive) return std::nullopt;
  // With security on and at least one active client entry, the server is already limited, so no
  // question is asked.
  if (settings.preferences.SecurityActive && HasActiveAccessEntry(workDir)) return std::nullopt;
  const std::uint16_t port = settings.preferences.ServerPort;
  std::string text = "The report server will accept every client on port " + std::to_string(port) +
                     " and send it every report: no active client list (Quorlen.sec with "
                     "security active) limits it.";
  // The note about administrator rights is added only for ports 0 to 1023.
  if (port < kFirstFreePort) {
    text += " Port " + std::to_string(port) +
            " is below 1024 and can only be opened with administrator rights.";
  }
  // The question is separated from the warning by CR LF.
  text += "\r\nSwitch the server on all the same?";
  return text;
}

// The inverse of the constructor: each box writes through the member pointer it was read from.
void PreferencesModel::Store(Settings& settings) const {
  for (std::size_t i = 0; i < kBoxes.size(); ++i) {
    const PreferenceBox& b = kBoxes[i];
    if (b.pref != nullptr) {
      settings.preferences.*b.pref = checked_[i];
    } else {
      settings.terminal.*b.term = checked_[i];
    }
  }
  // Even if checked_ were cleared for it, the setting is forced on, as in the constructor.
  settings.preferences.InCharUseHeap = true;
  // In multi-link mode the main port becomes "COMB" in the settings. ApplyPreferences saves the
  // port it replaces before that happens.
  if (settings.preferences.UseMulti) settings.port.ComPort1 = "COMB";
}

std::vector<std::string> ApplyPreferences(Settings& settings, SharedState& state,
                                          MainPortState& portState, const PreferencesModel& model) {
  // Read before Store, because Store can overwrite ComPort1 with "COMB".
  const std::string port = settings.port.ComPort1;
  const SettingsValues before = settings;
  model.Store(settings);
  // A port that is already "COMB" is not saved, so applying again while multi-link mode stays on
  // keeps the real port that was replaced.
  if (settings.preferences.UseMulti && port != "COMB") portState.PortBeforeMulti = port;
  // Only the boxes that changed (and the main port the multi-link mode
  // replaces) are written: the other keys stay as the file holds them.
  std::vector<std::string> failures;
  // Compares every value with the copy taken before Store and writes only the differences. At most
  // one failure text comes back.
  if (const int err = WriteChangedSettings(before, settings, state); err != 0) {
    failures.push_back(WriteFailure(state.WorkDir, err));
  }
  return failures;
}

// Copies the six switches that PreferenceSteps compares, in field order.
PreferenceSwitches PreferenceSwitches::Of(const PreferencesSettings& p) {
  return {p.ZippedReports, p.AlarmCtrActive, p.ServerActive,
          p.RepmonActive,  p.UseMulti,       p.BehaviorValues};
}

// With no address kept, port stays empty, and the dialog shows the port in use.
PortDialogOpening MainPortAfterMulti(const PortSettings& port) {
  PortDialogOpening opening;
  // The links used the network; a single exchange most likely sits at the
  // address the program reached before the links took over.
  if (!port.IPAddress.empty()) opening.port = "COMA";
  opening.why =
      "Multi-link mode is off, so the reports need a main port again: choose the port the "
      "exchange is reached on.";
  return opening;
}

// Entry(..., 1) takes the first entry of the '|'-separated list, the one the port tries first.
std::string MainPortName(const PortSettings& port) {
  switch (KindOf(port.ComPort1)) {
    case PortKind::Telnet: {
      // As the port opens it: an empty address is this machine, an empty
      // service telnet.
      std::string address = Entry(port.IPAddress, 1);
      std::string service = Entry(port.IpPort, 1);
      if (address.empty()) address = "127.0.0.1";
      if (service.empty()) service = "Telnet";
      return "TCP/IP " + address + ":" + service;
    }
    case PortKind::Service:
      return "Service";
    case PortKind::NoPort:
      return "None";
    case PortKind::Serial:
      break;
  }
  // Serial ports are named by SerialStatusText, which formats the line from [Port].
  return SerialStatusText(port);
}

// A ComPort1 that is empty or of the NoPort kind gets the sentence saying there is no main port.
std::string MultiLinkOnMessage(const PortSettings& port, const std::string& replaced) {
  if (replaced.empty() || KindOf(replaced) == PortKind::NoPort) {
    return "Multi-link mode is on: the reports come in over the links; there is no main port.";
  }
  // The message names the port that was replaced, so a copy of the settings with that port in
  // ComPort1 is formatted.
  PortSettings before = port;
  before.ComPort1 = replaced;
  return "Multi-link mode is on: the reports come in over the links, and the main port " +
         MainPortName(before) + " is closed.";
}

std::string MultiLinkOffMessage(const PortSettings& port) {
  if (KindOf(port.ComPort1) == PortKind::NoPort) {
    return "Multi-link mode is off and no main port is chosen: no reports come in (Menu, "
           "Parameters chooses one).";
  }
  return "Multi-link mode is off: the reports come in over the main port " + MainPortName(port) +
         ".";
}

// The order is fixed. The four toggled services appear only when their switch changed, while the
// menu, palette and size steps always appear. FillUp appears only on a ZippedReports change from
// on to off. For example, if only UseMulti went from off to on: ServerAndFlatFileItems, MultiOn,
// OtherItems, DefaultPalette, ClearBehaviorReload, SizeToFont.
std::vector<PreferenceStep> PreferenceSteps(const PreferenceSwitches& before,
                                            const PreferenceSwitches& after) {
  using S = PreferenceStep;
  std::vector<S> steps;
  auto change = [&](bool was, bool is, S on, S off) {
    if (was != is) steps.push_back(is ? on : off);
  };
  change(before.BehaviorValues, after.BehaviorValues, S::BehaviorOn, S::BehaviorOff);
  change(before.AlarmCtrActive, after.AlarmCtrActive, S::CallOutOn, S::CallOutOff);
  change(before.RepmonActive, after.RepmonActive, S::MonitorOn, S::MonitorOff);
  change(before.ServerActive, after.ServerActive, S::ServerOn, S::ServerOff);
  steps.push_back(S::ServerAndFlatFileItems);
  change(before.UseMulti, after.UseMulti, S::MultiOn, S::MultiOff);
  steps.push_back(S::OtherItems);
  steps.push_back(S::DefaultPalette);
  if (before.ZippedReports && !after.ZippedReports) steps.push_back(S::FillUp);
  steps.push_back(S::ClearBehaviorReload);
  steps.push_back(S::SizeToFont);
  return steps;
}

void RunPreferenceSteps(ProgramContext& ctx, MainPortState& portState, Poster& poster,
                        PreferencesHost& host, const std::vector<PreferenceStep>& steps) {
  // A reference to the live settings, so the visibility steps read the values Store has already
  // written.
  const PreferencesSettings& p = ctx.settings.preferences;
  const ServiceRegistry& services = ctx.registry;
  // Worked out before the loop, so a throw inside Guarded that skips the FillUp step still leaves
  // this flag set for the post after it.
  const bool fillUpDue =
      std::find(steps.begin(), steps.end(), PreferenceStep::FillUp) != steps.end();
  bool fillUpScheduled = false;
  // A throw in any step ends the rest of the loop.
  Guarded(ctx.state, "PreferencesClick", [&] {
    for (PreferenceStep step : steps) {
      switch (step) {
        case PreferenceStep::BehaviorOn:
        case PreferenceStep::BehaviorOff:
          services.SwitchService(kBehaviorService, step == PreferenceStep::BehaviorOn);
          break;
        case PreferenceStep::CallOutOn:
        case PreferenceStep::CallOutOff:
          services.SwitchService(kCallOutService, step == PreferenceStep::CallOutOn);
          break;
        case PreferenceStep::MonitorOn:
          services.SwitchService(kMonitorService, true);
          host.SetItemVisible(menu_item::ReportMonitor1, true);
          break;
        case PreferenceStep::MonitorOff:
          services.SwitchService(kMonitorService, false);
          host.SetItemVisible(menu_item::ReportMonitor1, false);
          break;
        case PreferenceStep::ServerOn:
        case PreferenceStep::ServerOff:
          services.SwitchService(kServerService, step == PreferenceStep::ServerOn);
          break;
        case PreferenceStep::ServerAndFlatFileItems:
          host.SetItemVisible(menu_item::Server11, p.ServerActive);
          host.SetItemVisible(menu_item::FlatFile2, p.FlatFileFlag);
          break;
        case PreferenceStep::MultiOn:
          services.SwitchService(kMultiLinkService, true);
          host.SetPortMenuCaption("Multi TCP/IP Port");
          // The port being replaced is kept only if it is not already the multi port.
          if (ctx.settings.port.ComPort1 != "COMB") {
            portState.PortBeforeMulti = ctx.settings.port.ComPort1;
          }
          ctx.settings.port.ComPort1 = "COMB";
          host.OpenComPort();
          host.Tell(MultiLinkOnMessage(ctx.settings.port, portState.PortBeforeMulti));
          break;
        case PreferenceStep::MultiOff: {
          services.SwitchService(kMultiLinkService, false);
          host.SetPortMenuCaption("&Parameters");
          // The links are gone: the main port they had replaced comes back,
          // or, when it is not known, the port dialog asks for one.
          PortSettings& port = ctx.settings.port;
          // If ComPort1 was already set to something other than "COMB", it is simply reopened.
          if (port.ComPort1 != "COMB") {
            host.OpenComPort();
          } else if (!portState.PortBeforeMulti.empty()) {
            // The restored port is written back with only the changed keys. PortBeforeMulti is
            // cleared so the port is not given back a second time.
            const SettingsValues before = ctx.settings;
            port.ComPort1 = portState.PortBeforeMulti;
            portState.PortBeforeMulti.clear();
            WriteChangedSettings(before, ctx.settings, ctx.state);
            host.OpenComPort();
          } else {
            host.OpenComPort();  // "No Port" rather than "Multi Port"
            host.ChooseMainPort(MainPortAfterMulti(port));
          }
          host.Tell(MultiLinkOffMessage(port));
          break;
        }
        case PreferenceStep::OtherItems:
          host.SetItemVisible(menu_item::CallOut11, p.AlarmCtrActive);
          host.SetItemVisible(menu_item::ResetCallout1, p.AlarmCtrActive);
          host.SetItemVisible(menu_item::CallOutWindow1, p.AlarmCtrActive);
          host.SetItemVisible(menu_item::PopUp1, p.PopUpFlag);
          host.SetItemVisible(menu_item::Behavior1, p.BehaviorValues);
          break;
        case PreferenceStep::DefaultPalette:
          host.SetDefaultPalette();
          break;
        case PreferenceStep::FillUp:
          // Marks the post as done, so the fallback after Guarded does not post a second fill-up.
          fillUpScheduled = true;
          PostFillUp(ctx.clock, ctx.state, ctx.settings, ctx.tables, poster);
          break;
        case PreferenceStep::ClearBehaviorReload:
          ctx.registry.ReleaseViewer();
          break;
        case PreferenceStep::SizeToFont:
          host.SizeToFont();
          break;
      }
    }
  });
  // Once the deflated form is off, the files must reach a block boundary
  // whatever else failed.
  if (fillUpDue && !fillUpScheduled)
    PostFillUp(ctx.clock, ctx.state, ctx.settings, ctx.tables, poster);
}

// An empty day folder yields no files at all.
std::vector<std::string> TodaysDataFiles(const Clock& clock, const SharedState& state,
                                         const Settings& settings, const ReferenceTables& tables) {
  const std::string today = TodayStr(clock);
  const std::string day = DayFolder(state.WorkDir, today);
  if (day.empty()) return {};
  std::vector<std::string> folders{day};
  if (settings.preferences.UseMulti) {
    const auto& names = tables.ExchangeNames;
    for (int x = 0; x < kExchangeCount; ++x) {
      const auto exchange = static_cast<std::uint8_t>(x);
      const std::string sub =
          StorageSubDir(exchange, StorageFolderFlags(true, exchange, names), names);
      // The sub-folder name comes from the same flags the store writer uses. Two exchanges with
      // equal names produce the same path and are added only once.
      const std::string folder = day + sub;
      // Exchanges of equal names share one folder: each file is padded once.
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(folder);
      }
    }
  }
  std::vector<std::string> files;
  // One path for each group in each folder: folders times kGroupCount entries.
  for (const std::string& folder : folders) {
    for (int g = 0; g < kGroupCount; ++g) {
      files.push_back(folder + DayDataFileName(today, static_cast<std::uint8_t>(g)));
    }
  }
  return files;
}

// r is the remainder in the current 64-byte block. Below 60 the file is padded to the next
// boundary, and from 60 on one whole block is added too. Sizes 100, 125 and 128 give 28, 67 and 64
// bytes, reaching 128, 192 and 192. The result is always between 1 and 68.
std::size_t FillUpBytes(std::int64_t size) {
  const auto r = static_cast<std::size_t>(size % 64);
  return r < 60 ? 64 - r : 128 - r;
}

namespace {

// One file of a pass: appends the filler, or in the second pass only when
// the file is off a boundary.
void PadFile(SharedState& st, const std::string& path, bool secondPass) {
  // A missing file is not created: O_CREAT is not passed.
  if (KindOfPath(path) == PathKind::kMissing) return;
  int err = 0;
  const int fd = OpenRegularFile(path, O_WRONLY | O_APPEND, err);
  if (fd < 0) return;
  // OpenFileCount and StoreBusy bracket the write, so FillUpTodaysFiles run again from a post sees
  // the files as held.
  ++st.OpenFileCount;
  st.StoreBusy = true;
  struct stat info {};
  // The first pass always appends, even to a file already on a boundary, which gets a full 64
  // bytes. The second pass skips any file whose size is a multiple of 64. If fstat fails, nothing
  // is written.
  if (::fstat(fd, &info) == 0 && !(secondPass && info.st_size % 64 == 0)) {
    // 128 bytes, more than the 68 FillUpBytes can ask for, so the substr always fits.
    static const std::string kFiller(128, '\xAA');
    WriteAll(fd, std::string_view(kFiller).substr(0, FillUpBytes(info.st_size)));
  }
  ::close(fd);
  --st.OpenFileCount;
  st.StoreBusy = false;
}

}  // namespace

bool FillUpTodaysFiles(const Clock& clock, SharedState& state, Settings& settings,
                       const ReferenceTables& tables) {
  // Nothing is touched while the store writer holds the files. PostFillUp tries again.
  if (state.StoreBusy) return false;
  const std::vector<std::string> files = TodaysDataFiles(clock, state, settings, tables);
  // A report stored meanwhile would still be stored deflated.
  settings.preferences.ZippedReports = true;
  for (const std::string& path : files) PadFile(state, path, false);
  settings.preferences.ZippedReports = false;
  // After the switch-off, the second pass pads only the files that a store left off a boundary
  // since the first pass.
  for (const std::string& path : files) PadFile(state, path, true);
  return true;
}

void PostFillUp(const Clock& clock, SharedState& state, Settings& settings,
                const ReferenceTables& tables, Poster& poster) {
  // The task captures everything by reference, so the clock, state, settings, tables and poster
  // must outlive every repost.
  poster.Post([&clock, &state, &settings, &tables, &poster] {
    // Starts true, so a throw caught by Guarded ends the retries rather than reposting.
    bool done = true;
    Guarded(state, "PreferencesClick",
            [&] { done = FillUpTodaysFiles(clock, state, settings, tables); });
    // Only a StoreBusy refusal reposts, and each retry is a new trip through the event loop.
    if (!done) PostFillUp(clock, state, settings, tables, poster);
  });
}

}  // namespace quorlen
