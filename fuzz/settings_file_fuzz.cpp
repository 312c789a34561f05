// Any bytes as a settings file: every section reads without an error, and
// writing every section back and reading again gives the same settings
// (a file that cannot be read is put aside and the defaults are read).

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/program_context.h"
#include "platform/file_io.h"

namespace {

// A private folder for the run, removed at exit. Held by a pointer that is
// never freed, so it outlives the static destructors that run before the exit
// handler.
const std::string& WorkFolder() {
  static const std::string* folder = [] {
    std::string tmpl = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    tmpl += "/quorlen-ini-fuzz-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(WorkFolder(), ec);
    });
    return new std::string(tmpl + "/");
  }();
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorlen;
  const std::string dir = WorkFolder();
  if (WriteFileAtomic(dir + kSettingsFileName,
                      std::string_view(reinterpret_cast<const char*>(data), size)) != 0) {
    std::abort();
  }
  FakeClock clock;
  ProgramContext ctx(clock);
  ctx.state.WorkDir = dir;
  ctx.settings.PasswordBox = std::make_unique<PasswordProtector>(dir + "password.key");
  LoadSettings(ctx.settings, ctx.state);
  // The copy an unreadable file leaves goes, so every input starts alike.
  std::error_code ec;
  std::filesystem::remove(dir + kSettingsFileName + ".unreadable", ec);
  const Settings& s = ctx.settings;
  const auto before = std::make_tuple(s.preferences, s.system, s.terminal, s.printer, s.port,
                                      s.flowControl, s.callOut, s.multiPort);
  for (auto writer : {WritePreferences, WriteTerminalSettings, WritePrinterSettings,
                      WritePortSettings, WriteCallOutSettings, WriteMultiPortSettings}) {
    if (writer(ctx.settings, ctx.state) != 0) std::abort();
  }
  LoadSettings(ctx.settings, ctx.state);
  const auto after = std::make_tuple(s.preferences, s.system, s.terminal, s.printer, s.port,
                                     s.flowControl, s.callOut, s.multiPort);
  if (!(before == after)) std::abort();
  return 0;
}
