#pragma once
// The real main window on a temporary program folder and data folder, for
// the Qt tests of the program's windows, whatever subsystem they belong to:
// Start() runs the start-up with the timers (and unless asked the idle pass)
// left to the test, Stop() closes it.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

  // Whether the event loop runs the idle pass from the start.
  enum class Idle { kHeld, kRuns };

  // Before each test: fresh folders, the reference files in the program's.
  void Init(Idle idle = Idle::kHeld) {
    program_ = std::make_unique<QTemporaryDir>();
    base_ = std::make_unique<QTemporaryDir>();
    programDir_ = program_->path().toStdString() + "/";
    for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Snd"}) {
      WriteProgramFile(f, "");
    }
    WriteProgramFile("Quorlen.Exc", "EXCH01=NORTH\r\n");
    clock.Set({2024, 3, 10, 12, 0, 0, 0});
    data = base() + "/data/";
    ini = data + "Quorlenc.INI";
    idleRuns = idle == Idle::kRuns;
  }

  // The start-up's arguments: args as on the command line, the rig's
  // program folder, the test's temporary folder as home and current folder.
  StartupArgs Args(std::vector<std::string> args) const {
    StartupArgs a;
    a.args = std::move(args);
    a.ProgramDir = programDir_;
    a.HomeDir = base();
    a.CurrentDir = base();
    return a;
  }

  // A program on the rig's clock and options that has not started yet, its
  // timers held (and its idle pass unless idleRuns): a second copy beside
  // the rig's own.
  std::unique_ptr<QtProgram> MakeProgram() {
    auto program = std::make_unique<QtProgram>(clock, options);
    SetTimersRunning(*program, false);
    program->runtime().setIdleRunning(idleRuns);
    return program;
  }

  // The rig's program, new (the one before closed): a test may set the
  // window's hooks before Launch() starts it.
  TMainForm& Open() {
    if (form) Stop();  // a test that failed half-way left its window
    app = MakeProgram();
    form = &app->form();
    started_ = false;
    return *form;
  }

  // The start-up on args, of the program Open() made or else of a new one.
  StartupOutcome Launch(const StartupArgs& a) {
    if (form == nullptr || started_) Open();
    started_ = true;
    return app->Start(a);
  }

  // The start-up on the data folder as the test left it.
  bool Start() { return Launch(Args({data})) == StartupOutcome::Complete; }

  // The data folder's settings file holds iniText; the window starts.
  bool Start(const std::string& iniText) {
    WriteFile(ini, iniText);
    return Start();
  }

  // The start-up, then the window shown as the active one, for a test that
  // types into it.
  bool StartShown() {
    if (!Start()) return false;
    form->show();
    QApplication::setActiveWindow(form);
    return true;
  }

  // Closes the window without the close question, whatever it shows.
  void Stop() {
    if (!form) return;
    form->CloseWithoutQuestion();
    form = nullptr;
    app.reset();
  }

  // Seconds pass on the test's clock, each ending in the program's 1-s
  // tick (the start-up countdowns run on it).
  void Seconds(int n) {
    for (int i = 0; i < n; ++i) {
      clock.AdvanceSeconds(1);
      runtime().Timer1SecTimer();
    }
  }

  ProgramContext& ctx() { return app->context(); }
  // The timers and the idle pass the test calls by hand.
  QtRuntime& runtime() { return app->runtime(); }
  // The settings file of the program's folder (its preferences decide the
  // first windows).
  void WriteProgramIni(const std::string& text) { WriteProgramFile("Quorlenc.INI", text); }
  // A file shipped beside the program; name may hold folders.
  void WriteProgramFile(const std::string& name, const std::string& text) {
    WriteFile(programDir_ + name, text);
  }
  const std::string& programDir() const { return programDir_; }
  // The test's own temporary folder, without a '/' at the end.
  std::string base() const { return base_->path().toStdString(); }

  // What the program is started with (a test of the copying or printing
  // windows asks for them here).
  QtProgramOptions options = WindowTestOptions();
  FakeClock clock;
  std::string data;
  std::string ini;
  // Whether the event loop runs the idle pass from the start (as Init()
  // was told; a test may change it before the start).
  bool idleRuns = false;
  std::unique_ptr<QtProgram> app;
  TMainForm* form = nullptr;

 private:
  // A short name: a local endpoint's socket path inside it may have at most
  // 107 bytes, and the temporary folder may lie deep in a build tree.
  QTemporaryDir runtime_{QDir::tempPath() + "/rt-XXXXXX"};
  std::unique_ptr<QTemporaryDir> program_;
  std::unique_ptr<QTemporaryDir> base_;
  std::string programDir_;
  bool started_ = false;
};

// A settings file without a main port and without the close question.
inline constexpr const char* kNoPortIni =
    "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n";

}  // namespace quorlen::testing
