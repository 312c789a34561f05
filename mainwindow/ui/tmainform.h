#pragma once
// The main window: the live terminal, the report box of the viewer, the three
// status lines and the menu bar. Widgets and wiring only: the Program it
// receives runs the start-up, the idle handler, the timers' ticks and the
// close; the window is that Program's host for everything but the event
// loop's side, which the runtime it is given carries. Its own timer only
// repaints.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/program_context.h"
#include "core/services.h"
#include "core/ui/main_window_services.h"
#include "mainwindow/menu_model.h"
#include "mainwindow/palette.h"
#include "mainwindow/terminal_model.h"
#include "mainwindow/ui/main_port_window.h"
#include "mainwindow/ui/tdefragform.h"
#include "program/layout.h"
#include "program/main_parts.h"
#include "program/main_state.h"
#include "program/program.h"
#include "program/startup.h"
#include "viewer/viewer_controller.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTimer;

namespace quorlen {

class AlarmFrontWindow;
class SettingsDialogs;
class SoundPlayer;
class TerminalWidget;
class TSearchForm;

class TMainForm : public QMainWindow,
                  public ShellWindow,
                  public MainWindowServices,
                  private HostView,
                  private HostMenu,
                  private HostQuestions,
                  private HostMessages,
                  private HostCompaction {
  Q_OBJECT
 public:
  using StartupArgs = quorlen::StartupArgs;
  using StartupOutcome = quorlen::StartupOutcome;

  // ctx is the one the program was given; runtime runs its timers, idle
  // pass, instance marker and local messages.
  TMainForm(Program& program, ProgramContext& ctx, HostRuntime& runtime, QWidget* parent = nullptr);
  ~TMainForm() override;  // the destruction: lists freed, windows closed, marker released

  // The start-up sequence. After SecondCopy the caller ends the program.
  StartupOutcome FormCreate(const StartupArgs& args);
  // The program named by Load1 exists: the window stays hidden until the
  // start-up countdown shows it.
  bool startsHidden() const { return program_.startsHidden(); }
  // SIGTERM and SIGINT: the close request without the confirmation question.
  void CloseWithoutQuestion();
  // The command of the Exit menu item.
  void ExitF41Click();

  Program& program() { return program_; }
  // Replaces the confirmation question (tests answer it without a box).
  void setConfirmCloseAnswer(std::function<bool()> answer) { confirmAnswer_ = std::move(answer); }
  // Replaces the modal error box (tests record the texts).
  void setErrorBox(std::function<void(const std::string&)> box) { errorBox_ = std::move(box); }
  // Stops or starts the repaint timer (tests repaint by hand).
  void setRepaintRunning(bool on);

  // ShellWindow.
  void Status(const std::string& text) override;
  void WriteLine(const std::string& text) override;
  void MessageBeep(std::uint32_t kind) override;
  void BeginDiskFullStop() override;
  bool CloseUnasked() override;
  ScreenRect WindowRect() override;
  void ShowLaidOut() override;
  void FocusTerminal() override;
  void UpdateTerminal() override;
  void ReturnToLiveView() override;
  void SetPortMenuCaption(const std::string& caption) override;

  // What the store writer asks of the window.
  // An alarm's request: the next repaint raises the window, once however
  // many alarms came meanwhile.
  void RaiseMainWindow() override { raiseDue_ = true; }
  void PlayWave(const std::string& path) override;
  void StopSound() override;
  // Any key, here or in a window that passes its keys on: the alarm beeps
  // and a report's sound stop.
  void AnyKeyPressed() override;
  // Every item enabled exactly when its window or a registered subsystem
  // carries its command (also after the Preferences switch a service).
  void RefreshMenu() override;
  // The window's message box (the one tests replace with setErrorBox).
  void ErrorBox(const std::string& text) override;
  // The store writer's refresh after each report: done by the next repaint,
  // once however many reports came meanwhile.
  void Status() override { statusDue_ = true; }

  // StatusLine0, 1, or the message line (2).
  void SetStatusLine(int n, const std::string& text) override;
  MainPortEngine& portEngine() { return program_.portEngine(); }

  // Ctrl+F6: the import dialog; during an import it stops the import.
  void F6IncludeClick();

  // Keys of the live terminal (also handed on by the pop-up and behaviour
  // windows); what each does is the key map's (mainwindow/key_command_map.h).
  void TerminalKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void TerminalKeyUp(int key, Qt::KeyboardModifiers modifiers);
  // Ctrl+V: the clipboard's text as an import.
  void PasteClipboard(const QString& text);
  // Menu commands of the Fonts and Help menus and the Break item.
  void HelpContents();
  void Online1Click();
  void ViewingClick();
  void Break1Click();

  // The repaint timer's step, callable by hand: the raise an alarm asked
  // for, the pop-up after it, the status lines and the terminal.
  void Repaint();
  // A second start asked for the window: it comes up with the keyboard.
  void OnRaiseRequested();

  // Layout.
  void SizeToFont();
  // The default palette again (the colour switch may have changed).
  void RenewPalette();
  // The commands of the settings dialogs.
  SettingsDialogs& settingsDialogs() { return *settingsDialogs_; }
  void FormResize();

  // Menu commands of this window.
  void About1Click();
  void Colors1Click();
  void HelponRRN1Click();
  void HelpSetup1Click();
  void ExpandN71Click();

  // The report viewer: its menu commands and keys (F5, F7, F8, F9, Esc,
  // Alt+F7), the search form's commands, and the one way any window puts a
  // stored report on the screen (the caller has set ViewRecordNo and
  // CurrentDayDir to the record's position first).
  void F8prior2Click();
  void F9Next2Click();
  void F7Search1Click();
  void Esc1Click();
  void DateTime1Click();
  void AskForSearch();
  bool DisplayReport(const TDayIndexRecord& record);
  // A key of the report box (also of the search form); true when it was a
  // viewer command.
  bool ViewBoxKeyDown(int key, Qt::KeyboardModifiers modifiers);
  ViewerController& viewer() { return *viewer_; }
  TSearchForm* searchForm() const { return SearchForm; }
  QPlainTextEdit* viewBox() const { return ViewBox; }

  // MainWindowServices: what the other subsystems' windows ask of this one.
  QWidget* ParentWidget() override { return this; }
  std::string Title() override;
  void WriteTerminalLine(const std::string& text) override { WriteLine(text); }
  void SetMenuItemEnabled(const std::string& item, bool enabled) override;
  void SetMenuItemVisible(const std::string& item, bool visible) override;
  void ShowBottomLine(bool shown) override;
  int BottomLineHeight() override;
  void FocusCurrentView() override;
  std::vector<std::string> ShownReportLines() override;
  ReportViewerCommands& Viewer() override;
  void PassKeyOn(int key, int modifiers) override;
  void ToggleImport(bool withDialog) override;

  // What the tests and the other parts look at.
  ProgramState& state() { return mw_; }
  TerminalModel& terminalModel() { return terminal_; }
  TerminalWidget* terminalWidget() const { return Terminal; }
  QLabel* statusLine(int n) const;
  QFrame* bottomLine() const { return BottomLine; }
  QAction* menuItem(const std::string& name) const;
  QMenu* searchMenu() const { return searchMenu_; }
  TDefragForm* defragForm() const { return DefragForm; }

 signals:
  // The start-up countdown showed the window in its saved layout.
  void laidOut();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // HostView.
  void SetTitle(const std::string& caption) override;
  void SetApplicationTitle(const std::string& title) override;
  ScreenSize Screen() override;
  void HideHelpAndViewer() override;
  void ApplyFonts(const FontSpec& online, const FontSpec& view) override;
  void ApplyTerminalColours() override;
  void ClearStatusLine2() override;
  void ShowMessageLine(const std::string& text) override;
  void StartHidden() override;
  void ShowTerminal() override;
  void StoreLayout() override { FormResize(); }
  // HostMenu.
  void SetItemVisible(const std::string& item, bool visible) override;
  void SetItemEnabled(const std::string& item, bool enabled) override;
  void SetStatisticsItems(const std::vector<StatisticsItem>& items) override;
  // HostQuestions and HostMessages.
  bool ConfirmClose() override;
  // HostCompaction.
  DefragView& ShowCompactionWindow() override;
  void HideCompactionWindow() override;

  void FormDestroy();
  void BuildMenus();
  void BuildWidgets();
  bool RunOwnOrRegistered(const std::string& item);
  // [TavikTerminal] after a font was chosen; a failure is shown.
  void WriteFonts();
  // Carries out what the key map decided; false when there was nothing to do.
  bool RunKeyCommand(int key, Qt::KeyboardModifiers modifiers, bool viewerFace);
  // The viewer's side of the window.
  class ViewerPane;
  void BuildViewer();
  void ApplyViewerScreen();
  // Puts lines of report text into the report box.
  void ShowReportLines(const std::vector<std::string>& lines);
  void SearchFormCommand(bool forward);
  class ViewerCommands;

  Program& program_;
  ProgramContext& ctx_;
  ProgramState& mw_;
  // The main port's panels, terminal and port dialog.
  MainFormPortWindow portWindow_{*this, ctx_.settings.port};
  ProgramHost host_;
  std::function<bool()> confirmAnswer_;
  std::function<void(const std::string&)> errorBox_;

  TerminalModel terminal_;
  // The terminal's palette and colour switch, set anew each time its colours are applied.
  PaletteState palette_;
  TerminalWidget* Terminal = nullptr;
  QPlainTextEdit* ViewBox = nullptr;
  QPlainTextEdit* FontHelp = nullptr;
  QFrame* BottomLine = nullptr;
  QLabel* StatusLine0 = nullptr;
  QLabel* StatusLine1 = nullptr;
  QLabel* StatusLine2 = nullptr;
  // The second status text: the viewer's selection, the hint, a low disk
  // and the free space.
  QLabel* StatusLine3 = nullptr;
  QMenu* searchMenu_ = nullptr;
  std::map<std::string, QAction*> items_;
  std::vector<QAction*> statisticsItems_;

  QTimer* RepaintTimer = nullptr;
  SoundPlayer* sound_ = nullptr;
  QPointer<TDefragForm> DefragForm;

  SettingsDialogs* settingsDialogs_ = nullptr;
  std::unique_ptr<ViewerPane> viewerPane_;
  std::unique_ptr<ViewerController> viewer_;
  std::unique_ptr<ViewerCommands> viewerCommands_;
  TSearchForm* SearchForm = nullptr;
  std::uint64_t shownLinesRevision_ = 0;
  std::vector<std::string> shownLines_;  // the report box's lines as bytes
  std::uint64_t shownStatusRevision_ = 0;
  ViewColours shownColours_{0, 0};

  // The frame's margins the last layout left room for.
  FrameMargins CurrentMargins() const;
  FrameMargins layoutMargins_;
  bool askOnClose_ = true;
  // Asked for by the store writer since the last repaint.
  bool statusDue_ = false;
  bool raiseDue_ = false;
  // An alarm's raise of the window: without the keyboard, once.
  AlarmFrontWindow* front_ = nullptr;
};

}  // namespace quorlen
