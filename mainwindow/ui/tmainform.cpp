#include "mainwindow/ui/tmainform.h"

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

#include "core/error_log.h"
#include "core/menu_items.h"
#include "core/small_routines.h"
#include "mainport/report_import.h"
#include "mainport/ui/tf6_form.h"
#include "mainwindow/palette.h"
#include "mainwindow/rrn_help.h"
#include "mainwindow/ui/main_form_host.h"
#include "mainwindow/ui/settings_dialogs.h"
#include "mainwindow/ui/taboutform.h"
#include "mainwindow/ui/tdefragform.h"
#include "mainwindow/ui/terminal_widget.h"
#include "mainwindow/ui/tselectcolorform.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "platform/qt/latin1_text.h"
#include "platform/qt/local_text.h"
#include "platform/qt/sound_player.h"
#include "platform/qt/status_panel.h"
#include "platform/qt/window_frame.h"
#include "platform/qt/window_front.h"
#include "program/layout.h"
#include "program/startup.h"
#include "program/status_line.h"

namespace quorlen {
namespace {

UrgencyPairs PairsOf(const PreferencesSettings& p) {
  return {ColourPair{p.FontFgColor, p.FontBgColor},
          ColourPair{p.FontFgColorLowUrg, p.FontBgColorLowUrg},
          ColourPair{p.FontFgColorNonUrg, p.FontBgColorNonUrg},
          ColourPair{p.FontFgColorUrg, p.FontBgColorUrg}};
}

void StorePairs(PreferencesSettings& p, const UrgencyPairs& pairs) {
  p.FontFgColor = pairs[0].fg;
  p.FontBgColor = pairs[0].bg;
  p.FontFgColorLowUrg = pairs[1].fg;
  p.FontBgColorLowUrg = pairs[1].bg;
  p.FontFgColorNonUrg = pairs[2].fg;
  p.FontBgColorNonUrg = pairs[2].bg;
  p.FontFgColorUrg = pairs[3].fg;
  p.FontBgColorUrg = pairs[3].bg;
}

}  // namespace

TMainForm::TMainForm(Program& program, ProgramContext& ctx, MainWindowHost& host,
                     HostMessages& messages, QWidget* parent)
    : QMainWindow(parent),
      program_(program),
      ctx_(ctx),
      host_(host),
      messages_(messages),
      terminal_(TerminalModel::kDefaultRows) {
  setObjectName("MainForm");
  SetMainWindowForPlacement(this);  // the other windows open beside this one
  KeepWindowsOnScreen(qApp);
  KeepTitlesWhole(qApp);
  front_ = new AlarmFrontWindow(this);
  program_.services().SetTerminalWriter([this](const std::string& text) { WriteLine(text); });
  BuildWidgets();
  settingsDialogs_ = new SettingsDialogs(*this, program_, ctx_);
  BuildMenus();
  ViewBox->installEventFilter(this);
  // The live view's keys, through the key map.
  connect(Terminal, &TerminalWidget::keyDown, this, &TMainForm::TerminalKeyDown);
  connect(Terminal, &TerminalWidget::keyUp, this, &TMainForm::TerminalKeyUp);

  // The window's own timer repaints; the program's work runs on the
  // runtime's timers, whatever the window does.
  RepaintTimer = new QTimer(this);
  RepaintTimer->setObjectName("RepaintTimer");
  RepaintTimer->setInterval(100);
  connect(RepaintTimer, &QTimer::timeout, this, &TMainForm::Repaint);
  RepaintTimer->start();
  sound_ = new SoundPlayer(QCoreApplication::applicationDirPath() + "/sounds", this);
}

TMainForm::~TMainForm() {
  program_.services().SetTerminalWriter({});
}

// --- widgets and menus -------------------------------------------------------

void TMainForm::BuildWidgets() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Terminal = new TerminalWidget(terminal_, true, central);
  Terminal->setObjectName("Terminal");
  layout->addWidget(Terminal, 1);
  connect(Terminal, &TerminalWidget::textTyped, this, [this](const QByteArray& bytes) {
    program_.services().TerminalKeyPress(bytes.toStdString());
  });
  connect(Terminal, &TerminalWidget::keyDown, this,
          [this](int, Qt::KeyboardModifiers) { AnyKeyPressed(); });

  ViewBox = new QPlainTextEdit(central);
  ViewBox->setObjectName("ViewBox");
  ViewBox->setReadOnly(true);
  ViewBox->setLineWrapMode(QPlainTextEdit::NoWrap);
  ViewBox->hide();
  layout->addWidget(ViewBox, 1);

  FontHelp = new QPlainTextEdit(central);
  FontHelp->setObjectName("FontHelp");
  FontHelp->setReadOnly(true);
  FontHelp->hide();
  layout->addWidget(FontHelp);

  BottomLine = new QFrame(central);
  BottomLine->setObjectName("BottomLine");
  BottomLine->setFrameShape(QFrame::StyledPanel);
  // The mode and the port in one row, the status text and the message line
  // each in a row of its own across the window: at the default width the
  // port's countdown, a filter's and an exchange's names and a network
  // connection's peers show whole. A text longer than its row (a long path,
  // a host name) goes on in a second line of its panel.
  auto* bottom = new QVBoxLayout(BottomLine);
  bottom->setContentsMargins(2, 1, 2, 1);
  bottom->setSpacing(1);
  auto* panels = new QHBoxLayout;
  auto makeLine = [this](const char* name, const char* text) {
    QLabel* l = new StatusPanel(text, BottomLine);
    l->setObjectName(name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAutoFillBackground(true);
    // A long text takes more lines, never a wider window.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
  };
  StatusLine0 = makeLine("StatusLine0", "");
  StatusLine0->setMinimumWidth(110);
  StatusLine0->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  StatusLine1 = makeLine("StatusLine1", "Waiting!");
  StatusLine2 = makeLine("StatusLine2", "");
  StatusLine3 = makeLine("StatusLine3", "");
  panels->addWidget(StatusLine0);
  panels->addWidget(StatusLine1, 1);
  bottom->addLayout(panels);
  bottom->addWidget(StatusLine3);
  bottom->addWidget(StatusLine2);
  layout->addWidget(BottomLine);

  setCentralWidget(central);
  setWindowTitle("Quorlen  ");
  resize(640, 480);
}

void TMainForm::BuildMenus() {
  std::map<std::string, QMenu*> menus;
  for (const MenuItemDef& def : MainMenuItems()) {
    const QString caption = QString::fromLatin1(def.caption);
    QAction* action = nullptr;
    const bool hasChildren = [&] {
      for (const MenuItemDef& other : MainMenuItems()) {
        if (other.parent != nullptr && std::string(other.parent) == def.name) return true;
      }
      return false;
    }();
    if (def.parent == nullptr) {
      if (hasChildren) {
        QMenu* menu = menuBar()->addMenu(caption);
        menu->setObjectName(def.name);
        menus[def.name] = menu;
        action = menu->menuAction();
      } else {
        action = menuBar()->addAction(caption);
      }
    } else {
      QMenu* parentMenu = menus.at(def.parent);
      if (def.separatorBefore) parentMenu->addSeparator();
      if (hasChildren) {
        QMenu* menu = parentMenu->addMenu(caption);
        menu->setObjectName(def.name);
        menus[def.name] = menu;
        action = menu->menuAction();
      } else {
        action = parentMenu->addAction(caption);
      }
    }
    action->setObjectName(def.name);
    action->setVisible(def.visible);
    if (*def.shortcut != '\0' && !hasChildren) {
      action->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut)));
    }
    items_[def.name] = action;
    if (!hasChildren) {
      const std::string name = def.name;
      connect(action, &QAction::triggered, this, [this, name] { RunOwnOrRegistered(name); });
    }
  }
  searchMenu_ = menus.at(menu_item::Search1);
  // Ctrl+F6: the import of a file of reports.
  auto* f6 = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6), this);
  connect(f6, &QShortcut::activated, this, &TMainForm::F6IncludeClick);
  // F10 opens the menu.
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(f10, &QShortcut::activated, this,
          [this] { menuBar()->setActiveAction(items_.at(menu_item::Menu1)); });
  RefreshMenu();
}

QAction* TMainForm::menuItem(const std::string& name) const {
  auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

void TMainForm::FocusCurrentView() {
  if (ctx_.viewer.ViewingMode && ViewBox != nullptr) {
    ViewBox->setFocus();
  } else {
    FocusTerminal();
  }
}

void TMainForm::ShowReportLines(const std::vector<std::string>& lines) {
  // The box shows control characters as symbols; the bytes are kept for
  // what reads the view back (the N7 expansion, printing the view).
  shownLines_ = lines;
  QStringList text;
  for (const std::string& line : lines) text << ShownText(line);
  ViewBox->setPlainText(text.join('\n'));
}

QLabel* TMainForm::statusLine(int n) const {
  return n == 0 ? StatusLine0 : n == 1 ? StatusLine1 : n == 2 ? StatusLine2 : StatusLine3;
}

// Runs the window's own command of an item, else the command a subsystem
// registered for it. True when something ran.
bool TMainForm::RunOwnOrRegistered(const std::string& item) {
  static const std::map<std::string, void (TMainForm::*)()> own = {
      {menu_item::About1, &TMainForm::About1Click},
      {menu_item::Colors1, &TMainForm::Colors1Click},
      {menu_item::HelponRRN1, &TMainForm::HelponRRN1Click},
      {menu_item::HelpSetup1, &TMainForm::HelpSetup1Click},
      {menu_item::ExpandN71, &TMainForm::ExpandN71Click},
      {menu_item::ExitF41, &TMainForm::ExitF41Click},
      {menu_item::Help1, &TMainForm::HelpContents},
      {menu_item::Online1, &TMainForm::Online1Click},
      {menu_item::Viewing, &TMainForm::ViewingClick},
      {menu_item::Break1, &TMainForm::Break1Click},
  };
  if (ctx_.registry.RunMenuCommand(item)) return true;  // a subsystem may take over any item
  if (auto it = own.find(item); it != own.end()) {
    (this->*(it->second))();
    return true;
  }
  if (item == menu_item::testflag1) {
    program_.state().TestFlag = !program_.state().TestFlag;
    items_.at(menu_item::testflag1)->setCheckable(true);
    items_.at(menu_item::testflag1)->setChecked(program_.state().TestFlag);
  } else if (item == menu_item::Esc1) {
    ReturnToLiveView();
  } else if (item == menu_item::Resort1) {
    // a hidden item that does nothing
  } else {
    return false;
  }
  return true;
}

void TMainForm::RefreshMenu() {
  EnableMenuItems(items_, ctx_.registry);
}

// --- palette and raise ---------------------------------------------------------

void TMainForm::RenewPalette() {
  const PreferencesSettings& p = ctx_.settings.preferences;
  PaletteState palette;
  SetDefaultPalette(palette, p.Color);
  const UrgencyPairs pairs = PairsOf(p);
  terminal_.SetUrgencyPairs(pairs);
  terminal_.SetColourSwitch(palette.TerminalColourSwitch);
  terminal_.SetColours(StartupTerminalColours(p.Color, pairs));
  Terminal->setPalette16(palette.Palette);
  Terminal->setMarginColours(StartupTerminalColours(p.Color, pairs));
  Terminal->refresh();
}

void TMainForm::OnRaiseRequested() {
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
}

// --- status lines and terminal ---------------------------------------------

void TMainForm::ShowStatusLines() {
  SharedState& st = ctx_.state;
  StatusInputs in = program_.services().StatusInputsNow();
  in.Nortel = ctx_.settings.preferences.Nortel;
  const StatusOutcome out = quorlen::Status(st, in, FreeBytesAt);
  if (!out.ran) return;
  StatusLine0->setText(FromLatin1(out.StatusLine0));
  QPalette pal = StatusLine2->palette();
  if (out.line2Colour == Line2Colour::Yellow) {
    pal.setColor(QPalette::Window, Qt::yellow);
    StatusLine2->setPalette(pal);
  } else if (out.line2Colour == Line2Colour::ButtonFace) {
    StatusLine2->setPalette(QApplication::palette(StatusLine2));
  }
  // The selection, the hint, a low disk and the free space in view (a
  // filter that hides every report must not look like a blank panel).
  StatusLine3->setText(FromLatin1(PanelText(out.SecondText)));
  StatusLine3->setToolTip(FromLatin1(out.SecondText));
  // Yellow with the message line while a selection is in force.
  QPalette pal3 = QApplication::palette(StatusLine3);
  pal3.setColor(QPalette::Window, StatusLine2->palette().color(QPalette::Window));
  if (out.lowDisk) pal3.setColor(QPalette::WindowText, Qt::red);
  StatusLine3->setPalette(pal3);
  BottomLine->setToolTip(FromLatin1(out.SecondText));
  BottomLine->show();
  if (out.bringBottomLineToFront) BottomLine->raise();
  BottomLine->update();
}

void TMainForm::WriteLine(const std::string& text) {
  terminal_.Write(text);
  Terminal->refresh();
}

void TMainForm::SetStatusLine(int n, const std::string& text) {
  // The message line shows what its rules let through.
  if (n == 2) {
    program_.messageLine().Note(text);
    return;
  }
  if (QLabel* line = statusLine(n)) line->setText(FromLatin1(text));
}

void TMainForm::F6IncludeClick() {
  ToggleImport(true);
}

void TMainForm::ToggleImport(bool withDialog) {
  SharedState& st = ctx_.state;
  if (st.Closing || !st.SharedListsCreated) return;
  ReportImport& import = program_.portEngine().import();
  if (ctx_.mainPort.ImportRunning) {
    // Ctrl+F6 during an import stops it as the dialog's Cancel does.
    import.Cancel();
    return;
  }
  if (const std::string busy = import.BusyText(); !busy.empty()) {
    messages_.ErrorBox(busy);
    return;
  }
  if (!withDialog) {
    import.Start();
    return;
  }
  TF6_Form dialog(ctx_, program_.portEngine(), this);
  // A reformatted file: the viewer opens on the newest report behind the dialog.
  dialog.setAfterReformat([this] { F8prior2Click(); });
  dialog.exec();
}

void TMainForm::MessageBeep(std::uint32_t kind) {
  sound_->MessageBeep(kind);
}

void TMainForm::StopSound() {
  sound_->Stop();
}

void TMainForm::AnyKeyPressed() {
  ctx_.registry.AnyKeyPressed();
  sound_->Stop();
}

void TMainForm::BeginDiskFullStop() {
  ViewBox->hide();
  WriteLine("Quorlen aborted: Disk full!!!!");
  MessageBeep(0);
}

bool TMainForm::CloseUnasked() {
  askOnClose_ = false;
  const bool closed = close();
  askOnClose_ = true;
  return closed;
}

ScreenRect TMainForm::FrameRect() const {
  // The window manager's frame, not Qt's idea of it, which for a moment
  // after a move can be a 1-pixel rectangle.
  const quorlen::WindowRect r = FrameRectOf(this);
  return {r.left, r.top, r.width, r.height};
}

void TMainForm::ShowLaidOut() {
  program_.state().LayoutReady = true;
  setWindowState(windowState() & ~Qt::WindowMinimized);
  // Placed before it is shown: a window manager places a window shown
  // without a position where it likes (and once a window is up, often keeps
  // it there).
  SizeToFont();
  // The resize the showing delivers is the layout's, not the user's.
  program_.state().LayoutReady = false;
  show();
  program_.state().LayoutReady = true;
  SizeToFont();
  emit laidOut();
}

void TMainForm::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // The window manager framed the window after it was laid out: the client
  // size asked for left no room for the frame, so it is laid out again.
  if (program_.state().LayoutReady && isVisible() && !ctx_.state.Closing &&
      CurrentMargins() != layoutMargins_) {
    SizeToFont();
  }
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // At its saved place from its first frame, while the start-up counts down
  // to the layout: shown without a place, the window manager would put it
  // where it likes until then.
  if (!event->spontaneous()) PutAtSavedFrame();
}

FrameMargins TMainForm::CurrentMargins() const {
  const QRect frame = frameGeometry();
  const QRect inner = geometry();
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

void TMainForm::FocusTerminal() {
  if (!ctx_.viewer.ViewingMode && Terminal->isVisible()) Terminal->setFocus();
}

void TMainForm::ReturnToLiveView() {
  ViewBox->hide();
  Terminal->show();
  Terminal->setFocus();
  StatusLine2->setPalette(QApplication::palette(StatusLine2));
  StatusLine2->clear();
  ctx_.viewer.ViewingMode = false;
  program_.services().ResetViewerForLiveView();
  ShowStatusLines();
  BottomLine->show();
  SizeToFont();
}

void TMainForm::SetPortMenuCaption(const std::string& caption) {
  items_.at(menu_item::ParametersAltP2)->setText(FromLatin1(caption));
}

// --- layout -------------------------------------------------------------------

void TMainForm::SizeToFont() {
  if (!program_.state().LayoutReady) return;
  Guarded(ctx_.state, "SizeToFont", [&] {
    program_.state().LayoutReady = false;
    PutAtSavedFrame();
    program_.state().LayoutReady = true;
    update();
    // The terminal's colour pair: colour 0 on colour 15.
    terminal_.SetColours(ColourPair{0, 15});
    Terminal->setMarginColours(ColourPair{0, 15});
    Terminal->refresh();
  });
  program_.state().LayoutReady = true;
}

void TMainForm::PutAtSavedFrame() {
  const TerminalSettings& t = ctx_.settings.terminal;
  const PreferencesSettings& p = ctx_.settings.preferences;
  Geometry g = UsesShortDisplay(ctx_.viewer.ViewingMode, p.ShortDisplayInOnline, p.UseMulti)
                   ? ShortGeometryOf(t)
                   : ScreenGeometryOf(t);
  // All of the frame on the screen (a saved rectangle of a larger screen
  // would hide the title bar or the status lines).
  if (const QScreen* screen = this->screen()) {
    const QRect a = screen->availableGeometry();
    const quorlen::WindowRect fits =
        ClampToArea({g.Left, g.Top, g.Width, g.Height}, {a.x(), a.y(), a.width(), a.height()});
    g = Geometry{static_cast<std::int16_t>(fits.top), static_cast<std::int16_t>(fits.left),
                 static_cast<std::int16_t>(fits.width), static_cast<std::int16_t>(fits.height)};
  }
  // The saved rectangle is the frame (what the timers and the resize
  // handler read): the client area asked for leaves room for the margins.
  const FrameMargins margins = CurrentMargins();
  layoutMargins_ = margins;
  const ScreenRect client = ClientRectForFrame(g, margins);
  ApplyFrameRect(this, {client.left, client.top, client.width + margins.left + margins.right,
                        client.height + margins.top + margins.bottom});
}

void TMainForm::FormResize() {
  if (ctx_.state.Closing || !program_.state().LayoutReady) return;
  Guarded(ctx_.state, "FormResize", [&] {
    TerminalSettings& t = ctx_.settings.terminal;
    const PreferencesSettings& p = ctx_.settings.preferences;
    Geometry screen = ScreenGeometryOf(t);
    Geometry shortDisplay = ShortGeometryOf(t);
    if (StoreResizedGeometry(FrameRect(), ctx_.viewer.ViewingMode, p.ShortDisplayInOnline,
                             p.UseMulti, screen, shortDisplay)) {
      StoreGeometry(t, screen, shortDisplay);
      WriteTerminalSettings(ctx_.settings, ctx_.state);
      if (!ctx_.viewer.ViewingMode) FocusTerminal();
    }
  });
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

// --- the repaint ------------------------------------------------------------

void TMainForm::setRepaintRunning(bool on) {
  on ? RepaintTimer->start() : RepaintTimer->stop();
}

void TMainForm::Repaint() {
  // An alarm brings the window up, but the keyboard stays where the user
  // works (a second start's raise takes it: the user asked for the window).
  if (raiseDue_) {
    raiseDue_ = false;
    front_->Ask();
  }
  front_->Step();
  // The pop-up after the main window: an alarm raised both, the pop-up last.
  program_.callOut().FrontStep();
  if (statusDue_) {
    statusDue_ = false;
    ShowStatusLines();
  }
  Terminal->refresh();
}

// --- menu commands -----------------------------------------------------------

void TMainForm::About1Click() {
  TAboutForm about(this);
  about.exec();
}

void TMainForm::Colors1Click() {
  TSelectColorForm dialog(PairsOf(ctx_.settings.preferences), this);
  if (dialog.exec() != QDialog::Accepted) return;
  const SettingsValues before = ctx_.settings;
  StorePairs(ctx_.settings.preferences, dialog.work().pairs);
  program_.services().SetViewColours(0);
  WriteChangedSettings(before, ctx_.settings, ctx_.state);
  terminal_.SetUrgencyPairs(dialog.work().pairs);
}

void TMainForm::HelponRRN1Click() {
  std::string& loc = ctx_.settings.preferences.Help_RRN_location;
  if (!FileExists(loc + "RDHELP.HTML")) HelpSetup1Click();
  if (loc.empty()) return;
  const std::string target =
      RrnHelpTarget(loc, ctx_.viewer.ViewingMode, program_.services().DisplayedRrn());
  if (target.empty() || !FileExists(target)) return;
  const PreferencesSettings& p = ctx_.settings.preferences;
  for (const std::string& browser : {p.FirefoxLocation, p.IExploreLocation}) {
    if (FileExists(browser) && QProcess::startDetached(FromLocal8(browser), {FromLocal8(target)})) {
      return;
    }
  }
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(target.c_str())))) {
    return;
  }
  messages_.ErrorBox(p.FirefoxLocation + " and\r\n" + p.IExploreLocation + "\r\n not found!");
}

void TMainForm::HelpSetup1Click() {
  std::string& loc = ctx_.settings.preferences.Help_RRN_location;
  if (!FileExists(loc + "RDHELP.HTML")) loc.clear();
  const QString chosen =
      QFileDialog::getExistingDirectory(this, "Select Rnn Help Directory (where RDHELP.HTML is)",
                                        QString::fromLocal8Bit(loc.c_str()));
  if (!chosen.isEmpty()) loc = HelpFolderFromChoice(Local8(chosen));
}

void TMainForm::ExpandN71Click() {
  items_.at(menu_item::ExpandN71)->setVisible(false);
  ViewBox->setCursor(Qt::WaitCursor);
  const std::vector<std::string> lines = shownLines_;
  std::vector<std::string> expanded;
  if (!Guarded(ctx_.state, "ExpandN7Messages", [&] {
        expanded = ctx_.registry.ExpandReport(lines, program_.services().DisplayedRrn());
      })) {
    // The view stays as it was, and the command may be given again.
    items_.at(menu_item::ExpandN71)->setVisible(true);
    ViewBox->unsetCursor();
    return;
  }
  ShowReportLines(expanded);
  for (int i = 0; i < 25; ++i) {
    ViewBox->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  }
  program_.state().N7Expanded = true;
  ViewBox->unsetCursor();
}

// --- shutdown ----------------------------------------------------------------

void TMainForm::ExitF41Click() {
  ctx_.viewer.ViewingMode = false;
  QMetaObject::invokeMethod(
      this, [this] { close(); }, Qt::QueuedConnection);
}

void TMainForm::CloseWithoutQuestion() {
  ctx_.viewer.ViewingMode = false;
  askOnClose_ = false;
  close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  const bool canClose = host_.CloseRequested(askOnClose_);
  askOnClose_ = true;
  if (canClose) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace quorlen
