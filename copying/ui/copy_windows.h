#pragma once
// The copying windows as the main window uses them: the CopyHost of the copy
// engine, the copy dialog and the flat-file export (progress dialog, target
// change, questions), and the menu commands "Copy" (CopyFunction1) and "Flat
// File" (FlatFile2).

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <string>

#include "copying/copy_host.h"
#include "copying/flat_file_state.h"

namespace quorlen {

class CopyEngine;
class DdeServer;
class MainWindowServices;
class TQLAskDlg;
struct ProgramContext;

class CopyWindows : public QObject, public CopyHost {
  Q_OBJECT
 public:
  CopyWindows(ProgramContext& ctx, FlatFileState& flat, MainWindowServices& main);
  ~CopyWindows() override;

  // The engine the windows answer, and the server that acknowledges copies
  // ordered by other programs (null: none).
  void Attach(CopyEngine* engine, DdeServer* dde) {
    engine_ = engine;
    dde_ = dde;
  }

  // Menu commands.
  void CopyFunction1Click();
  void FlatFile2Click();

  // CopyHost
  void WriteLine(const std::string& text) override;
  void MessageBeep(std::uint32_t kind) override;
  std::int64_t MeasureFreeKB() override;
  void ShowChangeDisk(const std::string& prompt, bool answerWanted) override;
  void ShowProgressDialog() override;
  void FreeProgressDialog() override;
  void EnableCopyFunction(bool enabled) override;
  void SendAcknowledge(bool aborted) override;
  bool AskDeleteExisting() override;
  void ShowNoReports() override;
  void ShowTargetProblem(const std::string& text) override;
  void ShowCopyEnded(const std::string& text) override;
  void ShowExportOutcome(const std::string& text, bool ordered) override;

 private:
  ProgramContext& ctx_;
  FlatFileState& flat_;
  MainWindowServices& main_;
  CopyEngine* engine_ = nullptr;
  DdeServer* dde_ = nullptr;
  QPointer<TQLAskDlg> progress_;
  std::string selDirPath_;  // the folder last accepted in "Select Directory"
};

}  // namespace quorlen
