/*
 * Ties the port, reception and import parts together around one shared port state, ps_. The
 * constructor gives the port three callbacks. Received characters go to reception, the port can
 * ask reception for its backlog, and reception is told when the connection ends. The engine is
 * also the host for reception and import. It passes finished reports to the injected store, and
 * import progress to the window and, when one is set, the import view.
 */
#include "mainwindow/main_port_engine.h"

namespace quorlen {

MainPortEngine::MainPortEngine(ProgramContext& ctx, PortTransport& transport, MainPortHost& window,
                               StoreReport store, EngineFlags flags)
    : window_(window),
      store_(std::move(store)),
      port_(ctx, ps_, transport, window),
      reception_(ctx, ps_, static_cast<ReceptionHost&>(*this), flags.MainStoreDeferred),
      import_(ctx, ps_, static_cast<ImportHost&>(*this), flags.ImportStoreDeferred) {
  port_.SetReceiver([this](std::string_view chars) { reception_.ComPort1TriggerAvail1(chars); },
                    [this] { return reception_.Backlog(); },
                    [this] { reception_.ConnectionEnded(); });
}

void MainPortEngine::ReceptionTimeouts() {
  reception_.SilenceTimeout();
  port_.InputBufferTick();
  reception_.NortelTimeout();
}

void MainPortEngine::PutReportInFile(TThreadStringList& lines, std::uint8_t flagByte) {
  // With no store function given, a finished report is dropped.
  if (store_) store_(lines, flagByte);
}

void MainPortEngine::ImportFileEnded() {
  if (importView_) importView_->ImportFileEnded();
}

void MainPortEngine::ShowImportCount(const std::string& statusText, const std::string& dialogText) {
  window_.SetStatusLine(1, statusText);
  if (importView_) importView_->ShowImportCount(statusText, dialogText);
}

}  // namespace quorlen
