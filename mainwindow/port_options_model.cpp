/*
 * Backs the port options dialog and the command that opens it. PortListEntries lists the serial
 * devices found, then three fixed entries. PortOptionsModel maps a chosen entry to a stored port
 * name, chooses which boxes show, checks the text boxes and writes them back. The names are COMn
 * for serial ports and COMA, COMB, COMC or COM0 for the others. PortCommand parks the reconnect
 * and open-delay counters while the dialog is open. Start must come before Ok or Cancel; Cancel
 * restores the counters, and Ok writes the settings and reopens the port.
 */
#include "mainwindow/port_options_model.h"

#include <algorithm>
#include <filesystem>

#include "core/program_context.h"
#include "core/serial_ports.h"
#include "mainport/main_port.h"
#include "platform/regular_file.h"
#include "program/main_state.h"

namespace quorlen {
namespace {

constexpr const char* kNetworkEntry = "TCP/IP";
constexpr const char* kServiceEntry = "Service";
constexpr const char* kNoPortEntry = "None";
constexpr int kLastSerialPort = 99;
constexpr int kCountdownSeconds = 5;
constexpr const char* kShownPassword = "********";

// Keeps the first max characters; shorter text stays whole.
std::string Cut(const std::string& s, int max) {
  return s.substr(0, static_cast<std::size_t>(max));
}

// Bytes below 0x20 and DEL count as control characters; bytes from 0x80 up pass.
bool HasControl(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

}  // namespace

std::vector<std::string> PortListEntries(const std::string& workDir) {
  std::vector<std::string> entries;
  // Probes COM1 to COM99 through SerialDevicePath, leaving out any whose check fails with an
  // error. TCP/IP, Service and None always follow the serial entries, in that order.
  for (int n = 1; n <= kLastSerialPort; ++n) {
    std::error_code ec;
    if (std::filesystem::exists(SerialDevicePath(workDir, n), ec)) {
      entries.push_back("COM" + std::to_string(n));
    }
  }
  entries.insert(entries.end(), {kNetworkEntry, kServiceEntry, kNoPortEntry});
  return entries;
}

// Checks only the COM prefix, a length over three and the four reserved names: COM12 is true,
// while COM and COMB are false.
bool IsSerialPortName(const std::string& name) {
  return name.size() > 3 && name.starts_with("COM") && name != "COM0" && name != "COMA" &&
         name != "COMB" && name != "COMC";
}

PortOptionsModel::PortOptionsModel(const PortSettings& port, std::vector<std::string> entries,
                                   const std::string& shownPort)
    : entries_(std::move(entries)) {
  // The name is cut to ten characters. The rate is divided by ten before the lookup, so 9600 is
  // looked up as 960, and a rate not in kBaudTable leaves baudItem as it was.
  selectedPortName_ = (shownPort.empty() ? port.ComPort1 : shownPort).substr(0, 10);
  for (std::size_t i = 0; i < kBaudTable.size(); ++i) {
    if (kBaudTable[i] == port.BaudRate1 / 10) {
      baudItem = static_cast<int>(i);
      break;
    }
  }
  // Parities above 2 show as the third item; seven data bits choose the second data-bit item, and
  // any other count the first.
  parityItem = std::min<int>(port.Parity1, 2);
  dataBitsItem = port.DataBits1 == 7 ? 1 : 0;
  address = port.IPAddress;
  ipPort = port.IpPort.empty() ? "Telnet" : port.IpPort;
  nvxReportsViaIp = port.NVXReportsViaIp;
  user = port.IpUsername;
  // The box shows asterisks rather than the stored password, and only when a user name is stored;
  // Store writes the password back only if passwordEdited is set.
  password = port.IpUsername.empty() ? "" : kShownPassword;
  ldev = port.IpUserLDEV;
  // The device of a pseudo port as the dialog opens; a port of another kind
  // ("COM0") keeps the device stored before.
  deviceTapi_ = selectedPortName_ == "COM0" ? port.DeviceTapi : std::string();
  if (selectedPortName_ == "COMA") deviceTapi_ = kNetworkEntry;
  if (selectedPortName_ == "COMB") deviceTapi_ = kNoPortEntry;
  if (selectedPortName_ == "COMC") deviceTapi_ = kServiceEntry;
  deviceName_ = deviceTapi_;
  selectedDevice_ = deviceName_;
  // TapiType and ToggleEnabling set the same boxes, so whichever runs last decides them; FormShow
  // then runs TapiType again and picks the list entry for the port.
  TapiType(selectedPortName_ == "COMA");
  ToggleEnabling();
  FormShow();
}

void PortOptionsModel::FormShow() {
  std::string wanted;
  if (IsSerialPortName(selectedPortName_)) {
    // A serial name is looked up as COM plus at most two characters after it, so COM123 would look
    // for COM12.
    wanted = "COM" + selectedPortName_.substr(3, 2);
    TapiType(false);
  } else {
    wanted = deviceName_;
    TapiType(true);
  }
  selected_ = -1;
  // The last matching entry wins. With no match, selected_ stays -1, and Store then leaves the
  // stored port unchanged.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!wanted.empty() && entries_[i] == wanted) selected_ = static_cast<int>(i);
  }
}

void PortOptionsModel::Select(int entry) {
  if (entry < 0 || entry >= static_cast<int>(entries_.size())) return;
  selected_ = entry;
  selectedDevice_ = entries_[static_cast<std::size_t>(entry)];
  // Any entry containing COM is taken as a serial port, named COM plus the text after its first
  // three characters.
  if (selectedDevice_.find("COM") != std::string::npos) {
    selectedPortName_ = "COM" + selectedDevice_.substr(3);
    deviceName_.clear();
    TapiType(false);
  } else {
    // Service, TCP/IP and None map to COMC, COMA and COMB; any other text is a device and maps to
    // COM0, its text kept in deviceName_.
    selectedPortName_ = selectedDevice_ == kServiceEntry   ? "COMC"
                        : selectedDevice_ == kNetworkEntry ? "COMA"
                        : selectedDevice_ == kNoPortEntry  ? "COMB"
                                                           : "COM0";
    deviceName_ = selectedDevice_;
    TapiType(true);
  }
  ToggleEnabling();
}

void PortOptionsModel::TapiType(bool tapi) {
  visible_.Bauds = !tapi;
  visible_.Paritys = !tapi;
  // TCP/IP shows the address and data-bit boxes even though baud and parity are hidden.
  if (selectedDevice_ == kNetworkEntry) {
    visible_.IPAddressBox = true;
    visible_.Databits = true;
  } else {
    visible_.IPAddressBox = false;
    visible_.Databits = !tapi;
  }
}

void PortOptionsModel::ToggleEnabling() {
  // Only the fourth character is checked, so any name with A there counts as the network port;
  // data bits always show here.
  const bool network = selectedPortName_.size() > 3 && selectedPortName_[3] == 'A';
  visible_.Bauds = !network;
  visible_.Paritys = !network;
  visible_.Buttons8N1 = !network;
  visible_.Databits = true;
  visible_.IPAddressBox = network;
  visible_.IpRepsBox = network;
}

// Sets the dialog items and the settings at once, so the choice applies even without Store.
void PortOptionsModel::Set8N1(PortSettings& port) {
  parityItem = 0;
  dataBitsItem = 0;
  port.Parity1 = 0;
  port.DataBits1 = 8;
}

void PortOptionsModel::Set7E1(PortSettings& port) {
  parityItem = 2;
  dataBitsItem = 1;
  port.Parity1 = 2;
  port.DataBits1 = 7;
}

std::optional<std::string> PortOptionsModel::Check() const {
  // The first box with a control character is reported, in this order, before any port entry is
  // checked; no result means every check passed.
  const std::pair<const char*, const std::string*> boxes[] = {
      {"Address", &address},    {"Port", &ipPort},
      {"MMC User Name", &user}, {"MMC User password", &password},
      {"MMC LDEV nbr.", &ldev},
  };
  for (const auto& [label, text] : boxes) {
    if (HasControl(*text)) {
      return std::string("The box \"") + label + "\" holds a control character.";
    }
  }
  // Each of the alternate ports must be one the network can be asked for:
  // a number from 1 to 65535 or a known service name ("Telnet"). An empty
  // box stands for Telnet.
  for (int n = 1; n <= EntryCount(ipPort); ++n) {
    const std::string entry = Entry(ipPort, n);
    if (!entry.empty() && ServicePortNumber(entry) == 0) {
      return "The port \"" + entry +
             "\" is not a network port: give a number from 1 to 65535 or a service name "
             "such as Telnet.";
    }
  }
  return std::nullopt;
}

void PortOptionsModel::Store(PortSettings& port) const {
  port.IPAddress = Cut(address, kIpAddressMax);
  port.IpPort = Cut(ipPort, kIpPortMax);
  // DeviceTapi stays as stored: for a pseudo port it only repeats the port,
  // and a device ("COM0") is kept as the dialog found it.
  // With no entry chosen (a port name the list does not hold) the port stays
  // as it was rather than becoming a port without a number.
  if (selected_ >= 0) {
    // Select runs on a copy, so the const Store can derive the port name of the chosen entry
    // without changing the dialog's state.
    PortOptionsModel chosen = *this;
    chosen.Select(selected_);
    port.ComPort1 = chosen.selectedPortName_;
  }
  // Items are clamped. Parity stays within 0 to 2, item 0 stores 8 data bits and item 1 stores 7,
  // and the baud index stays within 0 to 7. Item 3, for example, stores kBaudTable[3] times ten.
  port.Parity1 = static_cast<std::uint8_t>(std::clamp(parityItem, 0, 2));
  port.DataBits1 = static_cast<std::uint8_t>(8 - std::clamp(dataBitsItem, 0, 1));
  port.BaudRate1 = kBaudTable.at(static_cast<std::size_t>(std::clamp(baudItem, 0, 7))) * 10;
  port.NVXReportsViaIp = nvxReportsViaIp;
  // With NVX reports over IP, eight data bits are stored whatever the data-bit item says.
  if (nvxReportsViaIp) port.DataBits1 = 8;
  port.IpUsername = Cut(user, kIpLoginMax);
  if (passwordEdited) port.IpUserpassword = Cut(password, kIpLoginMax);
  port.IpUserLDEV = Cut(ldev, kIpLoginMax);
}

PortCommand::PortCommand(Settings& settings, SharedState& state, ProgramState& programState,
                         MainPortState& ps, MainPort& port)
    : settings_(settings), state_(state), programState_(programState), ps_(ps), port_(port) {}

PortCommand::Begin PortCommand::Start() {
  // Nothing opens while the first port opening or a timed reopen is still pending.
  if (programState_.OpenPortFirstTime != 0 || port_.ReopenCountingDown()) return Begin::Nothing;
  if (settings_.preferences.UseMulti) return Begin::ShowMultiWindow;
  const PortSettings& p = settings_.port;
  if (ps_.SocketOpenFailed) {
    // The retries stop while the operator chooses; the dialog opens on the
    // network port that failed, its address and port shown for correcting.
    ps_.ReconnectCountdown = 0;
    port_.CloseComPort();
    ps_.SocketOpenFailed = false;
  }
  // The counters are parked and zeroed, so no reconnect or delayed open fires while the dialog is
  // open; only Cancel restores them.
  parkedReconnect_ = ps_.ReconnectCountdown;
  parkedDelay_ = ps_.OpenPortDelay;
  ps_.ReconnectCountdown = 0;
  ps_.OpenPortDelay = 0;
  wasNetwork_ = p.ComPort1 == "COMA";
  // The settings as the dialog opened; Ok hands them, with the current settings, to
  // WriteChangedSettings.
  opened_ = settings_;
  return Begin::OpenDialog;
}

bool PortCommand::Ok(std::string& writeFailure) {
  writeFailure.clear();
  // A failed write is reported through writeFailure, but the port is still closed and reopened.
  if (const int err = WriteChangedSettings(opened_, settings_, state_); err != 0) {
    writeFailure = "The settings file " + state_.WorkDir + kSettingsFileName +
                   " could not be written: " + OpenErrorText(err);
  }
  port_.CloseComPort();
  const std::string& now = settings_.port.ComPort1;
  // Going from the network port to the network or service port reopens after kCountdownSeconds,
  // and Ok returns false because the port is not open yet. Any other change reopens at once
  // through Finish. The parked counters are not restored on Ok.
  if (wasNetwork_ && (now == "COMA" || now == "COMC")) {
    port_.ReopenAfter(kCountdownSeconds);
    return false;
  }
  Finish();
  return true;
}

void PortCommand::Finish() {
  port_.OpenComPort();
  port_.SendModemGreeting();
}

void PortCommand::Cancel() {
  ps_.ReconnectCountdown = parkedReconnect_;
  ps_.OpenPortDelay = parkedDelay_;
  // The port is not reopened here; only the counters and the modem greeting follow a cancel.
  port_.SendModemGreeting();
}

}  // namespace quorlen
