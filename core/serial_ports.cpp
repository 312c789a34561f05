#include "core/serial_ports.h"

#include <algorithm>
#include <string_view>

#include "core/reference_files.h"
#include "core/small_routines.h"
#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {

std::string SerialDevicePath(const std::string& WorkDir, int n) {
  if (n < 1) return {};
  const std::string name = "COM" + std::to_string(n);
  if (!WorkDir.empty()) {
    const std::string path = FindFileNoCase(WorkDir, kSerialPortsFileName);
    std::string text;
    if (!path.empty() && ReadWholeFile(path, text, kTextFileMaxBytes) == 0) {
      for (std::string_view line : SplitLfLines(text)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string key = UpCaseStr(line.substr(0, eq));
        key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
        if (key != name) continue;
        // Only spaces come off before the path; after it any blank or
        // control character does, as the file has always been read.
        const std::string_view device = TrimRightView(
            TrimView(line.substr(eq + 1), TrimRule::Spaces), TrimRule::ControlsAndSpace);
        if (!device.empty()) return std::string(device);
      }
    }
  }
  return "/dev/ttyS" + std::to_string(n - 1);
}

}  // namespace quorlen
