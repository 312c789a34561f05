#pragma once
// The main window as the program's host, one small adapter per area the
// program asks about: the window's looks, its menu bar, its questions and
// message boxes. Each holds just the widgets it works on; the program's
// assembly (apps/quorlen) puts them together with the window and its port
// panels into the ProgramHost.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ui/main_window_services.h"
#include "mainwindow/ui/tdefragform.h"
#include "program/program_host.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;

namespace quorlen {

class ServiceRegistry;
class SoundPlayer;
class TerminalWidget;
class TMainForm;

// What the program's start-up, idle pass, timers and close ask of the window
// itself: its status lines, terminal, sounds, frame, layout and close.
class MainFormShell final : public ShellWindow {
 public:
  MainFormShell(TMainForm& form, SoundPlayer& sounds);

  void ShowStatusLines() override;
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

 private:
  TMainForm& form_;
  TerminalWidget& terminal_;
  SoundPlayer& sounds_;
};

// The window's title, fonts, colours and visibility; its layout stays the
// window's own.
class MainFormView final : public HostView {
 public:
  explicit MainFormView(TMainForm& form);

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
  void StoreLayout() override;

 private:
  TMainForm& form_;
  TerminalWidget& terminal_;
  QPlainTextEdit& viewBox_;
  QPlainTextEdit& fontHelp_;
  QLabel& messageLine_;
};

// Every item enabled exactly when the window (own: its own commands) or a
// registered subsystem carries its command; submenus are left alone.
void EnableMenuItems(const std::map<std::string, QAction*>& items, const ServiceRegistry& registry);

// The menu bar's items by name and the statistics programs' items at the end
// of the Search menu.
class MainFormMenu final : public HostMenu {
 public:
  MainFormMenu(const std::map<std::string, QAction*>& items, QMenu& searchMenu,
               ServiceRegistry& registry)
      : items_(items), searchMenu_(searchMenu), registry_(registry) {}

  void SetItemVisible(const std::string& item, bool visible) override;
  void SetItemEnabled(const std::string& item, bool enabled) override;
  void RefreshMenu() override;
  void SetStatisticsItems(const std::vector<StatisticsItem>& items) override;

 private:
  const std::map<std::string, QAction*>& items_;
  QMenu& searchMenu_;
  ServiceRegistry& registry_;
  std::vector<QAction*> statisticsItems_;
};

// The daily compaction's window, over the main window: made when a run
// starts, gone when it ends.
class MainFormCompaction final : public HostCompaction {
 public:
  explicit MainFormCompaction(QWidget& parent) : parent_(parent) {}

  DefragView& ShowCompactionWindow() override;
  void HideCompactionWindow() override;

  // The window while a run shows it (tests look into it).
  TDefragForm* window() const { return window_; }

 private:
  QWidget& parent_;
  QPointer<TDefragForm> window_;
};

// What the other subsystems' windows ask of the main window: the window as
// their parent, its menu items, the status panel under the viewer, the viewer's
// commands and the sounds are held here; the terminal, the status lines, the
// report box's lines, the keys and the import are the window's own.
class MainFormServices final : public MainWindowServices {
 public:
  MainFormServices(TMainForm& form, ReportViewerCommands& viewer, SoundPlayer& sounds);

  QWidget* ParentWidget() override;
  std::string Title() override;
  void WriteTerminalLine(const std::string& text) override;
  void SetStatusLine(int n, const std::string& text) override;
  void SetMenuItemEnabled(const std::string& item, bool enabled) override;
  void SetMenuItemVisible(const std::string& item, bool visible) override;
  void ShowBottomLine(bool shown) override;
  int BottomLineHeight() override;
  void FocusCurrentView() override;
  std::vector<std::string> ShownReportLines() override;
  ReportViewerCommands& Viewer() override;
  void StopSound() override;
  void AnyKeyPressed() override;
  void PassKeyOn(int key, int modifiers) override;
  void ToggleImport(bool withDialog) override;
  void RaiseMainWindow() override;
  void PlayWave(const std::string& path) override;
  void MessageBeep(std::uint32_t kind) override;
  void Status() override;

 private:
  TMainForm& form_;
  const std::map<std::string, QAction*>& items_;
  QFrame& bottomLine_;
  ReportViewerCommands& viewer_;
  SoundPlayer& sounds_;
};

// The close question and the error box, over the main window (or the
// replacements tests give them). Made before the window, whose own commands
// show their errors here too.
class MainFormDialogs final : public HostQuestions, public HostMessages {
 public:
  // The window the boxes stand over.
  void SetParentWindow(QWidget* parent) { parent_ = parent; }

  bool ConfirmClose() override;
  void ErrorBox(const std::string& text) override;

  // Replaces the confirmation question (tests answer it without a box).
  void setConfirmCloseAnswer(std::function<bool()> answer) { confirmAnswer_ = std::move(answer); }
  // Replaces the modal error box (tests record the texts).
  void setErrorBox(std::function<void(const std::string&)> box) { errorBox_ = std::move(box); }

 private:
  QPointer<QWidget> parent_;
  std::function<bool()> confirmAnswer_;
  std::function<void(const std::string&)> errorBox_;
};

}  // namespace quorlen
