/*
 * Adapters that let the program's core reach the main window: each class holds references to the
 * form, its widgets or the sound player, and most methods only forward one call. MainFormShell and
 * MainFormServices pass status, lines, keys and sounds on to the form; MainFormView sets titles,
 * fonts and the message line. The menu code enables items from the service registry, and the
 * compaction window is made on first show and destroyed on hide. The error and close questions
 * take test hooks before any message box.
 */
#include "mainwindow/ui/main_form_host.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <cstdio>

#include "core/menu_items.h"
#include "core/service_registry.h"
#include "mainwindow/ui/terminal_widget.h"
#include "mainwindow/ui/tmainform.h"
#include "mainwindow/ui/view_font.h"
#include "platform/qt/latin1_text.h"
#include "platform/qt/sound_player.h"

namespace quorlen {

// --- the window itself -----------------------------------------------------------

MainFormShell::MainFormShell(TMainForm& form, SoundPlayer& sounds)
    : form_(form), terminal_(*form.terminalWidget()), sounds_(sounds) {}

void MainFormShell::ShowStatusLines() {
  form_.ShowStatusLines();
}

void MainFormShell::WriteLine(const std::string& text) {
  form_.WriteLine(text);
}

void MainFormShell::MessageBeep(std::uint32_t kind) {
  sounds_.MessageBeep(kind);
}

void MainFormShell::BeginDiskFullStop() {
  form_.BeginDiskFullStop();
}

bool MainFormShell::CloseUnasked() {
  return form_.CloseUnasked();
}

ScreenRect MainFormShell::WindowRect() {
  return form_.FrameRect();
}

void MainFormShell::ShowLaidOut() {
  form_.ShowLaidOut();
}

void MainFormShell::FocusTerminal() {
  form_.FocusTerminal();
}

void MainFormShell::UpdateTerminal() {
  // Repaints from what the terminal widget already holds; it does not change the terminal's
  // content.
  terminal_.refresh();
}

void MainFormShell::ReturnToLiveView() {
  form_.ReturnToLiveView();
}

void MainFormShell::SetPortMenuCaption(const std::string& caption) {
  form_.SetPortMenuCaption(caption);
}

// --- the window's looks --------------------------------------------------------

MainFormView::MainFormView(TMainForm& form)
    : form_(form),
      terminal_(*form.terminalWidget()),
      viewBox_(*form.viewBox()),
      fontHelp_(*form.fontHelp()),
      messageLine_(*form.statusLine(2)) {}

void MainFormView::SetTitle(const std::string& caption) {
  // The caption is single-byte text, so it goes through the Latin-1 conversion like every other
  // string shown here.
  form_.setWindowTitle(FromLatin1(caption));
}

void MainFormView::SetApplicationTitle(const std::string& title) {
  QApplication::setApplicationDisplayName(FromLatin1(title));
}

ScreenSize MainFormView::Screen() {
  // With no primary screen, as can happen on some headless platforms, the answer is an empty size
  // rather than a dereference of null.
  if (QGuiApplication::primaryScreen() == nullptr) return {};
  // geometry() is the whole screen, including any area a desktop panel covers.
  const QRect avail = QGuiApplication::primaryScreen()->geometry();
  return {avail.width(), avail.height()};
}

void MainFormView::HideHelpAndViewer() {
  fontHelp_.hide();
  viewBox_.hide();
}

void MainFormView::ApplyFonts(const FontSpec& online, const FontSpec& view) {
  // Each font spec is applied over the widget's current font, so what the spec leaves open keeps
  // its present value.
  terminal_.setTerminalFont(FixedPitchFontOf(online, terminal_.font()));
  viewBox_.setFont(FixedPitchFontOf(view, viewBox_.font()));
}

void MainFormView::ApplyTerminalColours() {
  form_.RenewPalette();
}

void MainFormView::ClearStatusLine2() {
  messageLine_.clear();
}

void MainFormView::ShowMessageLine(const std::string& text) {
  messageLine_.setText(FromLatin1(text));
  messageLine_.setToolTip(messageLine_.text());  // whole, where the panel cuts it
}

void MainFormView::StartHidden() {
  // Hidden first, then marked minimized, so the window starts out of sight.
  form_.hide();
  form_.setWindowState(Qt::WindowMinimized);
}

void MainFormView::ShowTerminal() {
  terminal_.show();
}

void MainFormView::StoreLayout() {
  form_.FormResize();
}

// --- the menu bar -------------------------------------------------------------

void EnableMenuItems(const std::map<std::string, QAction*>& items,
                     const ServiceRegistry& registry) {
  // Items whose window or dialog is not there are shown disabled.
  static const char* const kOwn[] = {
      menu_item::About1,  menu_item::Colors1,   menu_item::HelponRRN1, menu_item::HelpSetup1,
      menu_item::ExitF41, menu_item::testflag1, menu_item::Esc1,       menu_item::Resort1,
      menu_item::Help1,   menu_item::Online1,   menu_item::Viewing,    menu_item::Break1};
  // Decides every item on each call, so RefreshMenu can run as often as the registry changes.
  for (const auto& [name, action] : items) {
    // Items that open a submenu are skipped and keep their current state.
    if (action->menu() != nullptr) continue;
    bool enabled = registry.MenuItemEnabled(name);
    // Comparing a std::string with a C string compares the texts, so an item on the own list is
    // enabled whatever the registry says.
    for (const char* own : kOwn) enabled |= name == own;
    // The expand item also depends on whether a report expander is registered.
    if (name == menu_item::ExpandN71) enabled |= registry.HasReportExpander();
    action->setEnabled(enabled);
  }
}

void MainFormMenu::SetItemVisible(const std::string& item, bool visible) {
  // at() throws std::out_of_range for an unknown item name, unlike the services' setters, which
  // ignore one.
  items_.at(item)->setVisible(visible);
}

void MainFormMenu::SetItemEnabled(const std::string& item, bool enabled) {
  items_.at(item)->setEnabled(enabled);
}

void MainFormMenu::RefreshMenu() {
  EnableMenuItems(items_, registry_);
}

void MainFormMenu::SetStatisticsItems(const std::vector<StatisticsItem>& items) {
  for (QAction* item : statisticsItems_) {
    searchMenu_.removeAction(item);
    // deleteLater defers deletion to the event loop, so the action is not destroyed during a call
    // that is still using it.
    item->deleteLater();
  }
  statisticsItems_.clear();
  for (const StatisticsItem& program : items) {
    QAction* item = searchMenu_.addAction(FromLatin1(program.caption));
    item->setObjectName(FromLatin1(program.caption));
    // The caption is copied into the lambda, so the command still has its name when the
    // StatisticsItem vector is gone.
    const std::string caption = program.caption;
    // The menu is the connection's context: once it is destroyed, the connection goes with it.
    QObject::connect(item, &QAction::triggered, &searchMenu_,
                     [this, caption] { registry_.RunMenuCommand(caption); });
    statisticsItems_.push_back(item);
  }
}

// --- the compaction window -----------------------------------------------------

DefragView& MainFormCompaction::ShowCompactionWindow() {
  // Made on first show and parented to the form; later calls reuse the same window and only show
  // and raise it.
  if (window_ == nullptr) window_ = new TDefragForm(&parent_);
  window_->show();
  window_->raise();
  return *window_;
}

void MainFormCompaction::HideCompactionWindow() {
  if (window_ != nullptr) {
    window_->hide();
    // The window is deleted and the pointer cleared, so the next ShowCompactionWindow makes a new
    // one; references it handed out must not be used after this.
    window_->deleteLater();
    window_ = nullptr;
  }
}

// --- what the other windows ask ---------------------------------------------------

MainFormServices::MainFormServices(TMainForm& form, ReportViewerCommands& viewer,
                                   SoundPlayer& sounds)
    : form_(form),
      items_(form.menuItems()),
      bottomLine_(*form.bottomLine()),
      viewer_(viewer),
      sounds_(sounds) {}

QWidget* MainFormServices::ParentWidget() {
  return &form_;
}

std::string MainFormServices::Title() {
  // Characters outside Latin-1 cannot be represented in the returned bytes.
  return form_.windowTitle().toLatin1().toStdString();
}

void MainFormServices::WriteTerminalLine(const std::string& text) {
  form_.WriteLine(text);
}

void MainFormServices::SetStatusLine(int n, const std::string& text) {
  form_.SetStatusLine(n, text);
}

void MainFormServices::SetMenuItemEnabled(const std::string& item, bool enabled) {
  // An unknown item name is ignored.
  if (auto it = items_.find(item); it != items_.end()) it->second->setEnabled(enabled);
}

void MainFormServices::SetMenuItemVisible(const std::string& item, bool visible) {
  if (auto it = items_.find(item); it != items_.end()) it->second->setVisible(visible);
}

void MainFormServices::ShowBottomLine(bool shown) {
  bottomLine_.setVisible(shown);
  // Raised only when shown, so it sits above the sibling widgets it overlaps.
  if (shown) bottomLine_.raise();
}

int MainFormServices::BottomLineHeight() {
  // A hidden line takes no height, so layouts can subtract this in either case.
  return bottomLine_.isVisible() ? bottomLine_.height() : 0;
}

void MainFormServices::FocusCurrentView() {
  form_.FocusCurrentView();
}

std::vector<std::string> MainFormServices::ShownReportLines() {
  return form_.shownReportLines();
}

ReportViewerCommands& MainFormServices::Viewer() {
  return viewer_;
}

void MainFormServices::StopSound() {
  sounds_.Stop();
}

void MainFormServices::AnyKeyPressed() {
  form_.AnyKeyPressed();
}

void MainFormServices::PassKeyOn(int key, int modifiers) {
  // The plain int from the caller is converted back to Qt's modifier flags.
  form_.TerminalKeyDown(key, Qt::KeyboardModifiers(modifiers));
}

void MainFormServices::ToggleImport(bool withDialog) {
  form_.ToggleImport(withDialog);
}

void MainFormServices::RaiseMainWindow() {
  form_.RaiseMainWindow();
}

void MainFormServices::PlayWave(const std::string& path) {
  // The path is taken to be in the local 8-bit encoding.
  sounds_.PlayWave(QString::fromLocal8Bit(path.c_str()));
}

void MainFormServices::MessageBeep(std::uint32_t kind) {
  sounds_.MessageBeep(kind);
}

void MainFormServices::Status() {
  form_.Status();
}

// --- questions and messages ---------------------------------------------------

void MainFormDialogs::ErrorBox(const std::string& text) {
  // A hook installed instead of the box takes the text, and nothing is printed.
  if (errorBox_) {
    errorBox_(text);
    return;
  }
  // Printed before any box, so the text also reaches stderr when no box is shown.
  std::fprintf(stderr, "Quorlen: %s\n", text.c_str());
  if (QGuiApplication::platformName() == "offscreen") return;  // nobody could answer a box
  QMessageBox::critical(parent_, "Quorlen", FromLatin1(text), QMessageBox::Ok);
}

bool MainFormDialogs::ConfirmClose() {
  // A hook answers instead of the box; otherwise only Yes confirms the close, and No or closing
  // the box keeps the program running.
  if (confirmAnswer_) return confirmAnswer_();
  return QMessageBox::warning(parent_, "Quorlen",
                              "Do you really want to exit Quorlen and loose all next NVX "
                              "reports!!!",
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace quorlen
