#pragma once
// Copying in the running program: the state and engines of the copy, the
// flat-file exports and the copy orders of other programs, and the steps the
// program drives: the copy batch and the export start of the idle pass, the
// weekly trigger of the 1-second timer, and the parts of the start-up and
// the close. The windows (CopyHost) and the transport of acknowledges
// (DdeClient) are attached once they exist; until then a copy still runs
// and whatever would need a window is skipped.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "copying/copy_engine.h"
#include "copying/copy_host.h"
#include "copying/dde_server.h"
#include "copying/flat_file_state.h"
#include "core/service_registry.h"
#include "platform/dde_frames.h"

namespace quorlen {

struct ProgramContext;

// Engine steps per idle pass; a pass never waits inside.
inline constexpr int kCopyStepsPerPass = 1000;
// Alt+F11 while the weekly flat files are off.
inline constexpr const char* kFlatFileExportOff =
    "No flat-file export: the weekly flat files are off (Preferences, \"Generate weekly Flat "
    "Files\")";

class CopySubsystem : public Subsystem {
 public:
  // Without a registry nothing is registered (the steps are called by hand).
  explicit CopySubsystem(ProgramContext& ctx, ServiceRegistry* registry = nullptr);
  ~CopySubsystem() override;
  CopySubsystem(const CopySubsystem&) = delete;
  CopySubsystem& operator=(const CopySubsystem&) = delete;

  // The windows and the acknowledge transport; null detaches them.
  void Attach(CopyHost* host, DdeClient* client);
  // The main window's message line, which also says how a copy or an
  // export ended.
  void SetMessageLine(std::function<void(const std::string&)> messageLine);

  // The program's state the copying windows work on.
  CopyEngine& engine() { return engine_; }
  DdeServer& ddeServer() { return dde_; }
  FlatFileState& flat() { return flat_; }

  // Idle: up to kCopyStepsPerPass engine steps while a copy runs. True when
  // the copy goes on (the next pass should follow at once).
  bool CopyBatch();
  // Idle: the next exchange of a due flat-file export, when one may start.
  void FlatFileStep();
  // 1 s: the weekly trigger. True when the viewer's exchange choice is to go
  // off.
  bool WeeklyTick();
  // Alt+F11 ("FlatFileNow"): the weekly export now, as if its hour had come;
  // while the exports are off, only the message line says so.
  void RaiseWeeklyNow();
  // Whether "Copy" may be enabled: not while an export is due or runs.
  bool CopyFunctionEnabled() const;

  // Subsystem: the start-up holds the weekly trigger off until its end;
  // the close closes the copy target with what it still holds.
  void Startup(StartupPhase phase) override;
  void Close(ClosePhase phase) override;

 private:
  void StartupBegins();
  class HostProxy;
  class ClientProxy;

  ProgramContext& ctx_;
  FlatFileState flat_;
  DdeState ddeState_;
  std::unique_ptr<HostProxy> host_;
  std::unique_ptr<ClientProxy> client_;
  CopyEngine engine_;
  DdeServer dde_;
  bool batchBusy_ = false;
};

}  // namespace quorlen
