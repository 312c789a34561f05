#pragma once
// Copying in the running program's windows: the copying windows over the main
// window, the menu commands "Copy" and "Flat File", and the server of copy
// orders from other programs on the local message layer, listening from the
// end of the start-up to the close. (Alt+F11, the weekly export now, is the
// key map's "FlatFileNow", which the copying subsystem carries.)

#include <memory>
#include <string>

#include "copying/ui/copy_windows.h"
#include "core/service_registry.h"

namespace quorlen {

class CopySubsystem;
class LocalDde;
class MainWindowServices;
struct ProgramContext;
class ServiceRegistry;
struct SharedState;

class CopyingUi : public Subsystem {
 public:
  // ctx: the one the subsystem was made with; service: the name the copy
  // orders are sent to (the program's base name).
  CopyingUi(MainWindowServices& main, CopySubsystem& copying, ProgramContext& ctx,
            std::string service);
  ~CopyingUi() override;
  CopyingUi(const CopyingUi&) = delete;
  CopyingUi& operator=(const CopyingUi&) = delete;

  CopyWindows& windows() { return *windows_; }
  LocalDde& dde() { return *dde_; }
  // Why the server could not listen (empty while it listens or before the
  // start-up's end).
  const std::string& listenError() const { return listenError_; }

  // Subsystem: the copy-order server listens from the start-up's end,
  // stops with Closing, and goes with the windows.
  void Startup(StartupPhase phase) override;
  void Close(ClosePhase phase) override;

 private:
  void Listen();
  void Detach();

  MainWindowServices& main_;
  CopySubsystem& copying_;
  ServiceRegistry& registry_;
  SharedState& shared_;  // its error log notes a server that cannot listen
  std::string service_;
  std::string listenError_;
  std::unique_ptr<CopyWindows> windows_;
  std::unique_ptr<LocalDde> dde_;
  bool attached_ = false;
};

}  // namespace quorlen
