#pragma once
// The main window: the live terminal, the report box of the viewer, the three
// status lines and the menu bar. Widgets, layout, keys and events only: it
// shows the program and asks its host. The program's host (apps/quorlen)
// makes the window, its adapters to the Program (mainwindow/ui/
// main_form_host.h), its port panels and its viewer, and runs the program's
// start-up, close and destruction; the program's runtime (program/qt) runs
// the timers and the idle pass. The window's own timer only repaints.

#include <QMainWindow>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/program_context.h"
#include "core/services.h"
#include "mainwindow/menu_model.h"
#include "mainwindow/terminal_model.h"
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

// What the main window asks of the program's host.
class MainWindowHost {
 public:
  virtual ~MainWindowHost() = default;
  // The window is asked to close (ask: with the confirmation question, when
  // the settings want it): the program's close runs. False when the program
  // goes on (a shown viewer only went back to the live view, or the answer
  // was No).
  virtual bool CloseRequested(bool ask) = 0;
};

// The window is made before the start-up, which its host runs (the start-up
// is not the window's FormCreate here); the window's close asks the host, and
// the host destroys the program before the window goes.
class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  // ctx is the one the program was given; messages shows the errors of the
  // window's own commands.
  TMainForm(Program& program, ProgramContext& ctx, MainWindowHost& host, HostMessages& messages,
            QWidget* parent = nullptr);
  ~TMainForm() override;

  // SIGTERM and SIGINT: the close request without the confirmation question.
  void CloseWithoutQuestion();
  // The command of the Exit menu item.
  void ExitF41Click();

  Program& program() { return program_; }
  // Stops or starts the repaint timer (tests repaint by hand).
  void setRepaintRunning(bool on);

  // What the program asks of its shell window (the host's adapter,
  // MainFormShell, hands these on).
  // The status lines from the mode flags.
  void ShowStatusLines();
  // A text into the live terminal, as if received.
  void WriteLine(const std::string& text);
  void MessageBeep(std::uint32_t kind);
  // The disk-full stop: viewer hidden, the message on the terminal, a beep.
  void BeginDiskFullStop();
  // The close without the confirmation question; false when the program
  // goes on (a shown viewer only went back to the live view).
  bool CloseUnasked();
  // The window with its frame, on the screen.
  ScreenRect FrameRect() const;
  // The end of the start-up countdown: the window shown and laid out.
  void ShowLaidOut();
  void FocusTerminal();
  // Back from the viewer to the live view.
  void ReturnToLiveView();
  void SetPortMenuCaption(const std::string& caption);

  // What the store writer asks of the window.
  // An alarm's request: the next repaint raises the window, once however
  // many alarms came meanwhile.
  void RaiseMainWindow() { raiseDue_ = true; }
  void StopSound();
  // Any key, here or in a window that passes its keys on: the alarm beeps
  // and a report's sound stop.
  void AnyKeyPressed();
  // Every item enabled exactly when its window or a registered subsystem
  // carries its command (also after the Preferences switch a service).
  void RefreshMenu();
  // The store writer's refresh after each report: done by the next repaint,
  // once however many reports came meanwhile.
  void Status() { statusDue_ = true; }

  // StatusLine0, 1, or the message line (2).
  void SetStatusLine(int n, const std::string& text);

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
  // The terminal in the colours of the settings and the default palette
  // (again after the colour switch changed).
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

  // The viewer, its commands as the other windows see them and its search
  // form: made by the program's assembly, wired to the window's keys, menu
  // items and report box here.
  void AttachViewer(ViewerController& viewer, TSearchForm& search);
  // The viewer's screen into the report box, the menu and the search form.
  void ApplyViewerScreen();
  // The report viewer: its menu commands and keys (F5, F7, F8, F9, Esc,
  // Alt+F7) and the search form's commands.
  void F8prior2Click();
  void F9Next2Click();
  void F7Search1Click();
  void Esc1Click();
  void DateTime1Click();
  // A key of the report box (also of the search form); true when it was a
  // viewer command.
  bool ViewBoxKeyDown(int key, Qt::KeyboardModifiers modifiers);
  ViewerController& viewer() { return *viewer_; }
  TSearchForm* searchForm() const { return SearchForm; }
  QPlainTextEdit* viewBox() const { return ViewBox; }

  // The focus back to the report box (viewing mode) or the terminal.
  void FocusCurrentView();
  // The report import starts, or stops while it runs; withDialog: through
  // the import dialog.
  void ToggleImport(bool withDialog);
  // The lines of the report box as shown (empty without one).
  const std::vector<std::string>& shownReportLines() const { return shownLines_; }
  // The wave and beep player (the adapters for the other windows play on it).
  SoundPlayer& sounds() { return *sound_; }

  // What the adapters, the tests and the other parts look at.
  TerminalModel& terminalModel() { return terminal_; }
  TerminalWidget* terminalWidget() const { return Terminal; }
  QPlainTextEdit* fontHelp() const { return FontHelp; }
  QLabel* statusLine(int n) const;
  QFrame* bottomLine() const { return BottomLine; }
  QAction* menuItem(const std::string& name) const;
  const std::map<std::string, QAction*>& menuItems() const { return items_; }
  QMenu* searchMenu() const { return searchMenu_; }

 signals:
  // The start-up countdown showed the window in its saved layout.
  void laidOut();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildWidgets();
  bool RunOwnOrRegistered(const std::string& item);
  // The font just chosen (what changed since before); a failure is shown.
  void WriteFonts(const SettingsValues& before);
  // A break key whose break the port refused.
  void BreakRefused();
  // Carries out what the key map decided; false when there was nothing to do.
  bool RunKeyCommand(int key, Qt::KeyboardModifiers modifiers, bool viewerFace);
  // Puts lines of report text into the report box.
  void ShowReportLines(const std::vector<std::string>& lines);
  void SearchFormCommand(bool forward);

  Program& program_;
  ProgramContext& ctx_;
  MainWindowHost& host_;
  HostMessages& messages_;

  TerminalModel terminal_;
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

  QTimer* RepaintTimer = nullptr;
  SoundPlayer* sound_ = nullptr;

  SettingsDialogs* settingsDialogs_ = nullptr;
  ViewerController* viewer_ = nullptr;
  TSearchForm* SearchForm = nullptr;
  std::uint64_t shownLinesRevision_ = 0;
  std::vector<std::string> shownLines_;  // the report box's lines as bytes
  std::uint64_t shownStatusRevision_ = 0;
  ViewColours shownColours_{0, 0};

  // The frame's margins the last layout left room for.
  FrameMargins CurrentMargins() const;
  // Puts the window at the frame its layout saved (SizeToFont's place).
  void PutAtSavedFrame();
  FrameMargins layoutMargins_;
  bool askOnClose_ = true;
  // Asked for by the store writer since the last repaint.
  bool statusDue_ = false;
  bool raiseDue_ = false;
  // An alarm's raise of the window: without the keyboard, once.
  AlarmFrontWindow* front_ = nullptr;
};

}  // namespace quorlen
