#pragma once
// Which serial device a port number names. Shared by the main port, its
// options dialog and the call-out's modem choice.

#include <string>

namespace quorlen {

// The serial device of "COMn": the entry "COMn=<path>" of the file
// "SerialPorts.txt" in the data folder, else /dev/ttyS<n-1>; empty for n < 1.
inline constexpr const char* kSerialPortsFileName = "SerialPorts.txt";
std::string SerialDevicePath(const std::string& WorkDir, int n);

}  // namespace quorlen
