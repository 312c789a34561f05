#pragma once
// The rules of the Preferences dialog and its command, without the window:
// the 24 on/off boxes with the setting each one shows, which boxes are
// enabled, what OK stores and writes, and the ordered steps the command takes
// afterwards for the switches that changed. The fill-up of today's data
// files, when the deflated storage form is switched off, is here too.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/service_registry.h"
#include "core/settings.h"
#include "mainport/port_state.h"
#include "mainwindow/port_options_model.h"
#include "platform/post.h"

namespace quorlen {

class Clock;
struct ProgramContext;
struct ReferenceTables;
class ServiceRegistry;
struct SharedState;

// One box of the dialog. Exactly one of pref and term names its setting.
struct PreferenceBox {
  const char* name;
  const char* caption;
  bool PreferencesSettings::*pref;
  bool TerminalSettings::*term;
  bool rightPanel;
  bool indented;
};
inline constexpr int kPreferenceBoxCount = 24;
// In panel order: the first twelve in the left panel, the others in the right.
std::span<const PreferenceBox> PreferenceBoxes();

class PreferencesModel {
 public:
  // The boxes take their settings' values; InCharUseHeap is always checked.
  explicit PreferencesModel(const Settings& settings);

  int IndexOf(const std::string& name) const;  // -1 for an unknown name
  bool Checked(int box) const { return checked_.at(static_cast<std::size_t>(box)); }
  bool Checked(const std::string& name) const { return Checked(IndexOf(name)); }
  bool Enabled(int box) const;
  bool Enabled(const std::string& name) const { return Enabled(IndexOf(name)); }
  // The operator sets a box; the boxes tied to it follow.
  void Click(const std::string& name, bool checked);

  // The question OK asks first, or nothing: a report server being switched
  // on (it is off in `settings`) with no active client list serves every
  // report to whoever connects.
  std::optional<std::string> ServerWarning(const Settings& settings,
                                           const std::string& workDir) const;

  // OK: every setting takes its box; InCharUseHeap stays on; the multi-link
  // mode has no main port.
  void Store(Settings& settings) const;

 private:
  std::vector<bool> checked_;
};

// Whether "Quorlen.sec" in workDir holds an active entry (first field "X").
bool HasActiveAccessEntry(const std::string& workDir);

// OK of the dialog: stores the boxes, then writes the keys whose values that
// changed (of [Preferences] and [TavikTerminal], and ComPort1 of [Port] when
// the multi-link mode replaces the main port); a main port that multi-link
// mode now replaces is kept in portState. Returns one text per failed
// write, naming the file and the error (empty when all went well).
std::vector<std::string> ApplyPreferences(Settings& settings, SharedState& state,
                                          MainPortState& portState, const PreferencesModel& model);

// The port dialog after multi-link mode went off with the port it had
// replaced unknown: the network port, whose address and port [Port] kept,
// shown first when an address is kept; and why the dialog opened.
PortDialogOpening MainPortAfterMulti(const PortSettings& port);

// The main port as a message names it: "TCP/IP 192.168.100.201:23" (the
// first of its addresses, the one tried first), "COM1 9600 8N1", "Service",
// "None".
std::string MainPortName(const PortSettings& port);
// What the message line says when multi-link mode went on, closing the main
// port `replaced` ("" or "COMB": there was none), or off: where the reports
// come in now.
std::string MultiLinkOnMessage(const PortSettings& port, const std::string& replaced);
std::string MultiLinkOffMessage(const PortSettings& port);

// The six switches the command compares before and after the dialog.
struct PreferenceSwitches {
  bool ZippedReports = false;
  bool AlarmCtrActive = false;
  bool ServerActive = false;
  bool RepmonActive = false;
  bool UseMulti = false;
  bool BehaviorValues = false;
  static PreferenceSwitches Of(const PreferencesSettings& p);
};

enum class PreferenceStep {
  BehaviorOn,
  BehaviorOff,
  CallOutOn,
  CallOutOff,
  MonitorOn,
  MonitorOff,
  ServerOn,
  ServerOff,
  ServerAndFlatFileItems,  // Server11 and FlatFile2 follow their settings
  MultiOn,                 // the links window; "Multi TCP/IP Port"; COMB; the port reopens
  MultiOff,                // "&Parameters"
  OtherItems,              // CallOut11, ResetCallout1, CallOutWindow1, PopUp1, Behavior1
  DefaultPalette,
  FillUp,  // the deflated form was switched off
  ClearBehaviorReload,
  SizeToFont,
};

// The command's steps, in order, for the switches before and after.
std::vector<PreferenceStep> PreferenceSteps(const PreferenceSwitches& before,
                                            const PreferenceSwitches& after);

// What the command asks of the main window.
class PreferencesHost {
 public:
  virtual ~PreferencesHost() = default;
  virtual void SetItemVisible(const std::string& item, bool visible) = 0;
  virtual void SetPortMenuCaption(const std::string& caption) = 0;
  virtual void OpenComPort() = 0;
  // The port dialog, for a main port to take the place of the links.
  virtual void ChooseMainPort(const PortDialogOpening& opening) = 0;
  virtual void SetDefaultPalette() = 0;
  virtual void SizeToFont() = 0;
  // A message on the message line, held there long enough to be read.
  virtual void Tell(const std::string& text) = 0;
};

// Runs the steps; multi-link mode on and off keeps and gives back the main
// port it replaces in portState. The fill-up is posted to poster (PostFillUp).
// A throw in any step ends the command ("PreferencesClick" in
// ErrorLocation), but a fill-up that was due is still posted: the files must
// reach a block boundary once the deflated form is off.
void RunPreferenceSteps(ProgramContext& ctx, MainPortState& portState, Poster& poster,
                        PreferencesHost& host, const std::vector<PreferenceStep>& steps);

// The data files of today a fill-up visits: groups 00..40 in today's day
// folder and, in multi-link mode, in each exchange's sub-folder as the store
// writer names it; each path once.
std::vector<std::string> TodaysDataFiles(const Clock& clock, const SharedState& state,
                                         const Settings& settings, const ReferenceTables& tables);

// The filler bytes a data file of `size` bytes gets: to the next 64-byte
// boundary, a whole block more when fewer than 5 bytes are missing.
std::size_t FillUpBytes(std::int64_t size);

// The fill-up after the deflated form was switched off. Returns false, doing
// nothing, while StoreBusy is set (the caller tries again from the event
// loop). Otherwise pads every file of TodaysDataFiles with 0xAA (a first pass
// while ZippedReports is still on, then ZippedReports off and a second pass
// for a file that is not on a boundary) and returns true. A file that cannot
// be opened is skipped; no link is followed.
bool FillUpTodaysFiles(const Clock& clock, SharedState& state, Settings& settings,
                       const ReferenceTables& tables);

// Runs FillUpTodaysFiles from the event loop, and from there again while the
// store writer holds the files.
void PostFillUp(const Clock& clock, SharedState& state, Settings& settings,
                const ReferenceTables& tables, Poster& poster);

}  // namespace quorlen
