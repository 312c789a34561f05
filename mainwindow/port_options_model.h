#pragma once
// The rules of the port dialog and its command, without the window: the port
// list, how the boxes are filled from [Port] and stored back, which groups
// are visible for the chosen entry, and the command around the dialog (its
// guards, the reconnect counters parked while it is open, the delayed
// reopening of a network port with its countdown on the status line).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"

namespace quorlen {

class MainPort;
struct MainPortState;
struct ProgramState;
struct SharedState;

// The speeds of the "Baud rates" items divided by 10, in item order.
inline constexpr std::array<std::int32_t, 8> kBaudTable = {120,  240,  480,  960,
                                                           1920, 3840, 5760, 11520};
inline constexpr int kDefaultBaudItem = 3;  // 9600

// The input limits of the dialog's text boxes.
inline constexpr int kIpAddressMax = 60;
inline constexpr int kIpPortMax = 20;
inline constexpr int kIpLoginMax = 8;  // user name, password, LDEV number

// The entries of the port list: "COMn" for each n in 1..99 whose device
// exists, then "TCP/IP", "Service" and "None".
std::vector<std::string> PortListEntries(const std::string& workDir);

// Which groups of the dialog show.
struct PortBoxesVisible {
  bool Bauds = true;
  bool Paritys = true;
  bool Databits = true;
  bool IPAddressBox = false;
  bool IpRepsBox = false;
  bool Buttons8N1 = true;  // the "8N1" and "7E1" buttons
  bool operator==(const PortBoxesVisible&) const = default;
};

// The dialog opened by the program rather than by the operator: the port it
// shows first (empty: the one in use) and the sentence saying why it opened.
struct PortDialogOpening {
  std::string port;
  std::string why;
};

class PortOptionsModel {
 public:
  // Fills the boxes from the settings, the port list showing shownPort when
  // one is given (else ComPort1). An entry that the list does not hold (a
  // hand-edited ComPort1) selects nothing.
  PortOptionsModel(const PortSettings& port, std::vector<std::string> entries,
                   const std::string& shownPort = {});

  const std::vector<std::string>& entries() const { return entries_; }
  int selected() const { return selected_; }  // -1: none
  // The operator picks an entry.
  void Select(int entry);
  const PortBoxesVisible& visible() const { return visible_; }

  // The "8N1" and "7E1" buttons: the boxes and, at once, the settings.
  void Set8N1(PortSettings& port);
  void Set7E1(PortSettings& port);

  // The boxes; the window writes into them as the operator edits.
  int baudItem = kDefaultBaudItem;
  int parityItem = 0;
  int dataBitsItem = 0;  // 0: 8 bits, 1: 7 bits
  std::string address;
  std::string ipPort;
  bool nvxReportsViaIp = false;
  std::string user;
  std::string password;  // eight asterisks stand for the stored one
  bool passwordEdited = false;
  std::string ldev;

  // A text box whose content cannot be stored (a control character would
  // break the settings file; characters beyond Latin-1 have no byte), or a
  // port the network cannot be asked for (a number outside 1 to 65535, an
  // unknown service name), named in the returned text; nothing when all can
  // be stored.
  std::optional<std::string> Check() const;
  // OK: the settings take the boxes; DeviceTapi stays as stored.
  void Store(PortSettings& port) const;

 private:
  void TapiType(bool tapi);
  void ToggleEnabling();
  void FormShow();

  std::vector<std::string> entries_;
  int selected_ = -1;
  std::string selectedPortName_;
  std::string selectedDevice_;
  std::string deviceName_;
  std::string deviceTapi_;  // DeviceTapi as the dialog opened
  PortBoxesVisible visible_;
};

// "COMn" serial names 1..99 and the three pseudo ports.
bool IsSerialPortName(const std::string& name);

// The "Parameters" menu command around the dialog.
class PortCommand {
 public:
  // settings: the port's section, written at OK; state names the folder.
  PortCommand(Settings& settings, SharedState& state, ProgramState& programState, MainPortState& ps,
              MainPort& port);

  enum class Begin { Nothing, ShowMultiWindow, OpenDialog };
  // Steps before the dialog: the start-up countdown of the first opening
  // still running does nothing; the multi-link mode shows its window; a
  // failed network opening stops its retries (the port stays the network
  // port); the reconnect counters are parked.
  Begin Start();
  // After OK: what the dialog changed in [Port] since Start written (the
  // failure text, naming the file, comes back), the port closed; then either the port opens at once
  // (true) or, from one network port to another, the port's reopening countdown runs first on the
  // program's second (false; MainPort::ReopenAfter).
  bool Ok(std::string& writeFailure);
  // Cancel: the counters get their values back; "AT" for a modem.
  void Cancel();

 private:
  void Finish();

  Settings& settings_;
  SharedState& state_;
  ProgramState& programState_;
  MainPortState& ps_;
  MainPort& port_;
  std::int16_t parkedReconnect_ = 0;
  std::int16_t parkedDelay_ = 0;
  bool wasNetwork_ = false;
  SettingsValues opened_;  // the settings as the dialog opened
};

}  // namespace quorlen
