#pragma once
// The real main window on a temporary program folder and data folder, for
// the Qt tests of the program's windows, whatever subsystem they belong to:
// Start() runs the start-up with the timers and the idle pass left to the
// test, Stop() closes it.

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "apps/quorlen/qt_program.h"
#include "mainwindow/ui/tmainform.h"
#include "support/program_rig.h"
#include "support/user_folders.h"

namespace quorlen::testing {

class FormRig {
 public:
  // Once per test program: the per-user folders inside a temporary one.
  void InitTestCase() {
    QVERIFY(runtime_.isValid());
    testing::UseUserFoldersIn(runtime_);
  }

  // Before each test: fresh folders, the reference files in the program's.
  void Init() {
    program_ = std::make_unique<QTemporaryDir>();
    base_ = std::make_unique<QTemporaryDir>();
    programDir_ = program_->path().toStdString() + "/";
    for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Snd"}) {
      WriteFile(programDir_ + f, "");
    }
    WriteFile(programDir_ + "Quorlen.Exc", "EXCH01=NORTH\r\n");
    clock.Set({2024, 3, 10, 12, 0, 0, 0});
    data = base_->path().toStdString() + "/data/";
    ini = data + "Quorlenc.INI";
  }

  // The data folder's settings file holds iniText; the window starts.
  bool Start(const std::string& iniText) {
    WriteFile(ini, iniText);
    if (form) Stop();  // a test that failed half-way left its window
    app = std::make_unique<QtProgram>(clock, options);
    form = &app->form();
    SetTimersRunning(*app, false);
    app->runtime().setIdleRunning(false);
    TMainForm::StartupArgs a;
    a.args = {data};
    a.ProgramDir = programDir_;
    a.HomeDir = base_->path().toStdString();
    a.CurrentDir = base_->path().toStdString();
    return form->FormCreate(a) == TMainForm::StartupOutcome::Complete;
  }

  void Stop() {
    if (!form) return;
    form->close();
    form = nullptr;
    app.reset();
  }

  ProgramContext& ctx() { return app->context(); }
  // The timers and the idle pass the test calls by hand.
  QtRuntime& runtime() { return app->runtime(); }
  // The settings file of the program's folder (its preferences decide the
  // first windows).
  void WriteProgramIni(const std::string& text) { WriteFile(programDir_ + "Quorlenc.INI", text); }

  // What the program is started with (a test of the copying or printing
  // windows asks for them here).
  QtProgramOptions options = WindowTestOptions();
  FakeClock clock;
  std::string data;
  std::string ini;
  std::unique_ptr<QtProgram> app;
  TMainForm* form = nullptr;

 private:
  // A short name: a local endpoint's socket path inside it may have at most
  // 107 bytes, and the temporary folder may lie deep in a build tree.
  QTemporaryDir runtime_{QDir::tempPath() + "/rt-XXXXXX"};
  std::unique_ptr<QTemporaryDir> program_;
  std::unique_ptr<QTemporaryDir> base_;
  std::string programDir_;
};

// A settings file without a main port and without the close question.
inline constexpr const char* kNoPortIni =
    "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n";

}  // namespace quorlen::testing
