#include "mainwindow/ui/tmainform.h"

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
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
#include "core/small_routines.h"
#include "mainwindow/copy_data_messages.h"
#include "mainwindow/idle_handler.h"
#include "mainwindow/layout.h"
#include "mainwindow/startup.h"
#include "mainwindow/status_line.h"
#include "mainwindow/ui/taboutform.h"
#include "mainwindow/ui/tcomselectform.h"
#include "mainwindow/ui/tdefragform.h"
#include "mainwindow/ui/terminal_widget.h"
#include "mainwindow/ui/tf6_form.h"
#include "mainwindow/ui/tselectcolorform.h"
#include "mainwindow/ui/view_font.h"
#include "mainwindow/ui/viewer_pane.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "platform/process.h"
#include "platform/qt/idle_driver.h"
#include "platform/qt/local_messages.h"
#include "platform/qt/single_instance.h"
#include "platform/qt/sound_player.h"

namespace quorlen {
namespace {

QString Latin1(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

std::string Local8(const QString& s) {
  return s.toLocal8Bit().toStdString();
}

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

Geometry ScreenGeometryOf(const TerminalSettings& t) {
  return {t.ScreenTop, t.ScreenLeft, t.ScreenWidth, t.ScreenHeight};
}

Geometry ShortGeometryOf(const TerminalSettings& t) {
  return {t.ShortDisplayTop, t.ShortDisplayLeft, t.ShortDisplayWidth, t.ShortDisplayHeight};
}

void StoreGeometry(TerminalSettings& t, const Geometry& screen, const Geometry& shortDisplay) {
  t.ScreenTop = screen.Top;
  t.ScreenLeft = screen.Left;
  t.ScreenWidth = screen.Width;
  t.ScreenHeight = screen.Height;
  t.ShortDisplayTop = shortDisplay.Top;
  t.ShortDisplayLeft = shortDisplay.Left;
  t.ShortDisplayWidth = shortDisplay.Width;
  t.ShortDisplayHeight = shortDisplay.Height;
}

}  // namespace

TMainForm::TMainForm(ProgramContext& ctx, QWidget* parent)
    : QMainWindow(parent),
      ctx_(ctx),
      storeWriter_(ctx),
      portEngine_(
          ctx, portTransport_, *this,
          [this](TThreadStringList& lines, std::uint8_t flagByte) {
            services_->PutReportInFile(lines, flagByte);
          },
          EngineFlags{mw_.MainStoreDeferred, mw_.ImportStoreDeferred,
                      &mw_.MainStoreDeferredFlags, &mw_.ComFeedBusy}),
      coreServices_(ctx, storeWriter_, portEngine_, mw_),
      defrag_(ctx),
      terminal_(TerminalModel::kDefaultRows) {
  setObjectName("MainForm");
  ctx_.services.mainWindow = this;
  coreServices_.SetTerminalWriter([this](const std::string& text) { WriteLine(text); });
  portTransport_.SetPort(&portEngine_.port());
  storeWriter_.SetOwnReplyCheck(&portEngine_.reception().ownReply());
  BuildWidgets();
  BuildMenus();
  BuildViewer();

  auto makeTimer = [this](const char* name, int ms, void (TMainForm::*tick)()) {
    auto* t = new QTimer(this);
    t->setObjectName(name);
    t->setInterval(ms);
    connect(t, &QTimer::timeout, this, tick);
    return t;
  };
  Timer100Msec = makeTimer("Timer100Msec", 100, &TMainForm::Timer100MsecTimer);
  SendMsgTimer = makeTimer("SendMsgTimer", 100, &TMainForm::SendMsgTimerTimer);
  Timer500msec = makeTimer("Timer500msec", 500, &TMainForm::Timer500msecTimer);
  Timer1Sec = makeTimer("Timer1Sec", 1000, &TMainForm::Timer1SecTimer);
  Timer60Sec = makeTimer("Timer60Sec", 60000, &TMainForm::Timer60SecTimer);
  Timer5Minutes = makeTimer("Timer5Minutes", 300000, &TMainForm::Timer5MinutesTimer);
  CompactionPump = makeTimer("CompactionPump", 55, &TMainForm::StepCompaction);

  idle_ = new IdleDriver([this] { AppIdle(); }, this);
  idle_->setEnabled(false);  // installed by the start-up
  instance_ = new SingleInstanceGuard(this);
  connect(instance_, &SingleInstanceGuard::raiseRequested, this, &TMainForm::OnRaiseRequested);
  copyDataServer_ = new LocalMessageServer(this);
  connect(
      copyDataServer_, &LocalMessageServer::messageReceived, this,
      [this](quint32 message, const QByteArray& data) { WMCopyData(message, data.toStdString()); });
  sound_ = new SoundPlayer(QCoreApplication::applicationDirPath() + "/sounds", this);
  sender_ = [](const std::string& title, std::uint32_t message, const std::string& block) {
    return SendCopyData(title, message, block, 1000);
  };
}

TMainForm::~TMainForm() {
  FormDestroy();
  if (ctx_.services.mainWindow == this) ctx_.services.mainWindow = nullptr;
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
  connect(Terminal, &TerminalWidget::textTyped, this,
          [this](const QByteArray& bytes) { services_->TerminalKeyPress(bytes.toStdString()); });
  connect(Terminal, &TerminalWidget::keyDown, this, [this](int, Qt::KeyboardModifiers) {
    // Any key silences the alarm beeps and a report's sound.
    ctx_.services.analysisState.AlarmBeepCycle = 0;
    sound_->Stop();
  });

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
  auto* bottom = new QHBoxLayout(BottomLine);
  bottom->setContentsMargins(2, 1, 2, 1);
  auto makeLine = [this](const char* name, const char* text) {
    auto* l = new QLabel(text, BottomLine);
    l->setObjectName(name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAutoFillBackground(true);
    return l;
  };
  StatusLine0 = makeLine("StatusLine0", "");
  StatusLine0->setMinimumWidth(110);
  StatusLine1 = makeLine("StatusLine1", "Waiting!");
  StatusLine1->setMinimumWidth(160);
  StatusLine2 = makeLine("StatusLine2", "");
  bottom->addWidget(StatusLine0);
  bottom->addWidget(StatusLine1);
  bottom->addWidget(StatusLine2, 1);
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
  searchMenu_ = menus.at("Search1");
  // Ctrl+F6: the import of a file of reports.
  auto* f6 = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6), this);
  connect(f6, &QShortcut::activated, this, &TMainForm::F6IncludeClick);
  // F10 opens the menu.
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(f10, &QShortcut::activated, this,
          [this] { menuBar()->setActiveAction(items_.at("Menu1")); });
  ApplyMenuVisibility();
}

QAction* TMainForm::menuItem(const std::string& name) const {
  auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

QLabel* TMainForm::statusLine(int n) const {
  return n == 0 ? StatusLine0 : n == 1 ? StatusLine1 : StatusLine2;
}

// Runs the window's own command of an item, else the command another part
// registered for it. True when something ran.
bool TMainForm::RunOwnOrRegistered(const std::string& item) {
  static const std::map<std::string, void (TMainForm::*)()> own = {
      {"About1", &TMainForm::About1Click},
      {"Colors1", &TMainForm::Colors1Click},
      {"Defrag1", &TMainForm::Defrag1Click},
      {"HelponRRN1", &TMainForm::HelponRRN1Click},
      {"HelpSetup1", &TMainForm::HelpSetup1Click},
      {"ExpandN71", &TMainForm::ExpandN71Click},
      {"ReportMonitor1", &TMainForm::ReportMonitor1Click},
      {"ExitF41", &TMainForm::ExitF41Click},
  };
  if (commands_.Run(item)) return true;  // a part may take over any item
  if (auto it = own.find(item); it != own.end()) {
    (this->*(it->second))();
    return true;
  }
  const PreferencesSettings& p = ctx_.settings.preferences;
  if (item == "Server11" && p.ServerActive && services_->Has(OptionalWindow::Server)) {
    services_->Show(OptionalWindow::Server);
  } else if (item == "DoublePaging2" && services_->Has(OptionalWindow::DoublePaging)) {
    services_->Show(OptionalWindow::DoublePaging);
  } else if (item == "CallOut11" && p.AlarmCtrActive) {
    services_->SetupCallOutPageControl();
    services_->ReadCallOutSchedule();
    services_->ReadTriggerStrings();
  } else if (item == "ResetCallout1" && p.AlarmCtrActive) {
    services_->ResetCallFromButton();
  } else if (item == "PopUp1" && services_->Has(OptionalWindow::PopUp)) {
    services_->Show(OptionalWindow::PopUp);
  } else if (item == "Behavior1" && services_->Has(OptionalWindow::Behavior)) {
    services_->Show(OptionalWindow::Behavior);
  } else if (item == "testflag1") {
    mw_.TestFlag = !mw_.TestFlag;
    items_.at("testflag1")->setCheckable(true);
    items_.at("testflag1")->setChecked(mw_.TestFlag);
  } else if (item == "Esc1") {
    ReturnToLiveView();
  } else if (item == "Resort1") {
    // a hidden item that does nothing
  } else {
    return false;
  }
  return true;
}

// Items whose window or dialog is not there are shown disabled.
void TMainForm::ApplyMenuVisibility() {
  static const char* const kOwn[] = {"About1",     "Colors1",   "Defrag1",        "HelponRRN1",
                                     "HelpSetup1", "ExpandN71", "ReportMonitor1", "ExitF41",
                                     "testflag1",  "Esc1",      "Resort1"};
  for (auto& [name, action] : items_) {
    if (action->menu() != nullptr) continue;
    bool enabled = commands_.Has(name);
    for (const char* own : kOwn) enabled |= name == own;
    if (name == "Server11") enabled |= services_->Has(OptionalWindow::Server);
    if (name == "DoublePaging2") enabled |= services_->Has(OptionalWindow::DoublePaging);
    if (name == "CallOut11" || name == "ResetCallout1") {
      enabled |= services_->Has(OptionalWindow::CallOut);
    }
    if (name == "PopUp1") enabled |= services_->Has(OptionalWindow::PopUp);
    if (name == "Behavior1") enabled |= services_->Has(OptionalWindow::Behavior);
    action->setEnabled(enabled);
  }
}

void TMainForm::setServices(ShellServices* services) {
  services_ = services != nullptr ? services : &coreServices_;
  // The viewer's hooks go with every set of services built on the core ones.
  if (auto* core = dynamic_cast<CoreServices*>(services_)) core->SetViewer(viewer_.get());
  ApplyMenuVisibility();
}

// --- start-up ----------------------------------------------------------------

void TMainForm::ShowError(const std::string& text) {
  if (errorBox_) {
    errorBox_(text);
    return;
  }
  std::fprintf(stderr, "Quorlen: %s\n", text.c_str());
  if (QGuiApplication::platformName() == "offscreen") return;  // nobody could answer a box
  QMessageBox::critical(this, "Quorlen", Latin1(text), QMessageBox::Ok);
}

TMainForm::StartupOutcome TMainForm::FormCreate(const StartupArgs& a) {
  SharedState& st = ctx_.state;
  PreferencesSettings& p = ctx_.settings.preferences;
  startupRan_ = true;

  st.OpenFileCount = 0;
  mw_.Timer1SecOn = false;
  Timer1Sec->stop();
  mw_.FlatFileWeekRaised = true;  // holds the weekly export off until the end
  mw_.FlatFileWeeklyDue = mw_.FlatFileExportBusy = mw_.FlatFileDoNow = false;
  setWindowTitle(Latin1("Quorlen  " + p.QuorlenName));
  mw_.N7Expanded = false;
  mw_.OpenPortFirstTime = 0;
  mw_.StartupInitPrinter = false;
  CreateStartupLists(ctx_);
  mw_.LoadMnemTranslator = 6;
  st.ModemTaken = false;
  mw_.ModemTakenSeconds = 0;
  services_->Create(OptionalWindow::PopUp);
  st.SharedListsCreated = false;

  // The preferences of the program's folder decide the first windows.
  mw_.ProgramDir = WithTrailingSlash(a.ProgramDir);
  st.WorkDir = mw_.ProgramDir;
  ReadPreferences(ctx_);
  WritePreferences(ctx_);
  if (p.DoublePaging) {
    services_->Create(OptionalWindow::DoublePaging);
    items_.at("DoublePaging2")->setVisible(true);
    services_->Show(OptionalWindow::DoublePaging);
  }
  if (p.BehaviorValues) services_->Create(OptionalWindow::Behavior);

  const DataDirectoryChoice choice =
      ChooseDataDirectory(a.args, mw_.ProgramDir, a.ProgramDirWritable, a.HomeDir, a.CurrentDir);
  const VerifyResult verified = VerifyQuorlenPath(
      choice.WorkDir, a.DataFolderCheck ? a.DataFolderCheck : FolderCheck(FolderWritable));
  for (const std::string& message : verified.messages) ShowError(message);
  if (!verified.ok) {
    st.WorkDir = choice.WorkDir;
    ShowError(BadDataDirectoryMessage(st.WorkDir, verified.reason));
    // The stop stays in view: the window shows why nothing is received.
    WriteLine("Bad data storage directory! " + st.WorkDir + "\r\n" + verified.reason +
              "\r\n Fatal Error, Exit Program!!!!\r\n");
    ApplyMenuVisibility();
    return StartupOutcome::BadDataDirectory;
  }
  st.WorkDir = verified.WorkDir;
  storeWriter_.RecoverInterruptedReorder();
  BringSupportFiles(mw_.ProgramDir, st.WorkDir);

  st.Closing = false;
  mw_.LayoutReady = false;
  FontHelp->hide();
  mw_.ComFeedBusy = mw_.ImportFeedBusy = true;  // until the shared lists exist
  mw_.MainStoreDeferred = mw_.ImportStoreDeferred = false;
  idle_->setEnabled(true);
  ViewBox->hide();

  LoadSettings(ctx_);
  {
    Geometry screen = ScreenGeometryOf(ctx_.settings.terminal);
    const QRect avail = QGuiApplication::primaryScreen() != nullptr
                            ? QGuiApplication::primaryScreen()->geometry()
                            : QRect(0, 0, 1024, 768);
    ClampSavedPosition(screen, avail.width(), avail.height());
    StoreGeometry(ctx_.settings.terminal, screen, ShortGeometryOf(ctx_.settings.terminal));
  }
  mw_.DataDirName = DataDirNameOf(st.WorkDir);
  if (p.QuorlenName.empty()) p.QuorlenName = "Quorlen";
  QApplication::setApplicationDisplayName(Latin1(p.QuorlenName));

  // One running copy per data directory.
  mw_.InstanceAtomName = InstanceAtomNameOf(mw_.DataDirName, p.QuorlenName);
  switch (instance_->Claim(QString::fromLocal8Bit(st.WorkDir.c_str()), choice.skip)) {
    case SingleInstanceGuard::Outcome::SecondCopy: {
      setWindowTitle("destroy me");
      const bool raised = instance_->SendRaise();
      std::fprintf(stderr, "Quorlen already runs on %s%s\n", st.WorkDir.c_str(),
                   raised ? "; it was brought to the front." : " (it could not be reached).");
      st.Closing = true;
      mw_.InstanceAtomName = "XXXXXXX";
      idle_->setEnabled(false);
      return StartupOutcome::SecondCopy;
    }
    case SingleInstanceGuard::Outcome::Failed:
      st.errorLog.Note(Local8(instance_->errorText()));
      break;
    case SingleInstanceGuard::Outcome::First:
    case SingleInstanceGuard::Outcome::Skipped:
      break;
  }

  if (p.Nortel) setWindowTitle(" Quorlen by B r e n m a r");
  if (p.UseMulti) {
    mw_.MultiPortStartup = 5;
    ctx_.settings.port.ComPort1 = "COMB";
  } else {
    mw_.MultiPortStartup = 0;
  }
  services_->ApplyPopUpGeometry();
  if (p.AlarmCtrActive) {
    services_->Create(OptionalWindow::CallOut);
    services_->ReadCallOutSchedule();
    services_->ReadTriggerStrings();
    if (ctx_.settings.callOut.CalloutAlarmListActive) services_->Create(OptionalWindow::AlarmList);
  }
  items_.at("CallOut11")->setVisible(p.AlarmCtrActive);
  items_.at("ResetCallout1")->setVisible(p.AlarmCtrActive);
  if (p.ServerActive) services_->Create(OptionalWindow::Server);
  items_.at("Server11")->setVisible(p.ServerActive);
  items_.at("FlatFile2")->setVisible(p.FlatFileFlag);
  if (p.RepmonActive) {
    services_->Create(OptionalWindow::ReportMonitor);
    items_.at("ReportMonitor1")->setVisible(true);
    services_->Hide(OptionalWindow::ReportMonitor);
    services_->SetReportMonitorCaption("Report Monitor " + p.QuorlenName);
  }
  StatusLine2->clear();
  ApplyMenuVisibility();

  Timer100Msec->start();
  SendMsgTimer->start();
  Timer500msec->start();
  Timer60Sec->start();
  Timer5Minutes->start();
  if (!timersRunning_) setTimersRunning(false);

  if (const std::string m = ClockCheckMessage(ctx_.clock.Now()); !m.empty()) {
    WriteLine(m);
    return StartupOutcome::ClockWrong;
  }
  if (const std::string m = ReferenceFilesMessage(st.WorkDir); !m.empty()) {
    WriteLine(m);
    return StartupOutcome::ReferenceMissing;
  }

  for (int g = 0; g < kGroupCount; ++g) ctx_.tables.GroupRetention[g] = kDefaultRetentionMonths;
  services_->ResetForStartup();
  st.StoreBusy = st.DiskFull = false;
  mw_.AnswerBackString = AnswerBack();
  InitScrollBuffer(ctx_);
  ReadRrnLstFromFile(ctx_);
  st.ViewingMode = st.PrintToFile = false;
  ctx_.tables.ExchangeFilter = 0;
  services_->ClearCopyQueue();
  // The exchange and filter tables: defaults, the files, and both files
  // written back at once.
  SetSystemDefaults(ctx_);
  ReadSettings(ctx_);
  SaveSettings(ctx_);
  SetDefaultPalette(mw_.palette, p.Color);
  st.ImportRunning = false;
  mw_.ComFeedBusy = mw_.ImportFeedBusy = false;
  mw_.MainStoreDeferred = mw_.ImportStoreDeferred = false;

  Terminal->setTerminalFont(FixedPitchFontOf(ctx_.settings.terminal.OnlineFont, Terminal->font()));
  ViewBox->setFont(FixedPitchFontOf(ctx_.settings.terminal.ViewFont, ViewBox->font()));

  const std::string& load1 = ctx_.settings.system.Load1;
  const bool startHidden = !load1.empty() && FileExists(load1);
  mw_.SizeToFontTimer = startHidden ? 30 : 3;
  startHidden_ = startHidden;
  if (startHidden) {
    hide();
    setWindowState(Qt::WindowMinimized);
  }

  Status("On Line");
  st.StatusChanged = false;
  for (const char* name : {"Print1", "PrintJob1"}) {
    items_.at(name)->setVisible(false);
    items_.at(name)->setEnabled(false);
  }
  items_.at("Printer1")->setEnabled(false);
  mw_.PrinterFound = false;

  AddStatisticsMenuItems();
  LoadCmd7703List();
  StartLoadPrograms();
  ApplyTerminalColours();
  terminal_.Write(TerminalClearText());
  Terminal->refresh();

  mw_.OpenPortFirstTime = 4;
  Terminal->show();
  items_.at("PopUp1")->setVisible(p.PopUpFlag);
  items_.at("Behavior1")->setVisible(p.BehaviorValues);
  mw_.StartupInitPrinter = true;
  if (p.AlarmCtrActive) services_->ResetCallFromButton();
  ApplyDefaultFilter();
  services_->LoadIpAddressList();
  st.CopyTargetName.clear();

  const std::string caption = MainCaptionOf(p.QuorlenName);
  setWindowTitle(Latin1(WindowTitleOf(p.QuorlenName)));
  QApplication::setApplicationDisplayName(Latin1(p.QuorlenName));
  if (!copyDataServer_->ListenAsWindow(caption)) {
    st.errorLog.Note("Local messages to \"" + caption +
                     "\": " + Local8(copyDataServer_->errorText()));
  }

  mw_.Timer1SecOn = true;
  if (timersRunning_) Timer1Sec->start();
  mw_.FlatFileWeekRaised = false;
  AppendErrorLogLine(" : Quorlen Program Opened" + st.ErrorLocation);
  mw_.StartupComplete = true;
  ApplyMenuVisibility();
  return StartupOutcome::Complete;
}

void TMainForm::AppendErrorLogLine(const std::string& textAfterStamp) {
  // "yyyy mm dd hh:nn" and the text; the stamp's own " : " is part of the text.
  std::string prefix = ErrorLogPrefix(ctx_.clock.Now());
  prefix.resize(prefix.size() - 3);
  const int err =
      ErrorLog::AppendText(ctx_.state.WorkDir + kErrorLogFileName, prefix + textAfterStamp + "\r\n");
  ctx_.state.IoErrorCode = static_cast<std::uint16_t>(err);
}

void TMainForm::AddStatisticsMenuItems() {
  for (QAction* item : statisticsItems_) {
    searchMenu_->removeAction(item);
    item->deleteLater();
  }
  statisticsItems_.clear();
  for (const StatisticsProgram& program : StatisticsPrograms()) {
    // Found whatever the case of its name, as the start-up copies it.
    const std::string path = FindFileNoCase(ctx_.state.WorkDir, program.file);
    if (!FileExists(path)) continue;
    QAction* item = searchMenu_->addAction(program.caption);
    item->setObjectName(program.caption);
    connect(item, &QAction::triggered, this, [this, path] {
      const int err = StartDetached(path, {ctx_.state.WorkDir});
      if (err != 0) ctx_.state.IoErrorCode = static_cast<std::uint16_t>(err);
    });
    statisticsItems_.push_back(item);
  }
}

void TMainForm::LoadCmd7703List() {
  bool& active = ctx_.services.links.CallOverFlowActive;
  active = false;
  if (ctx_.settings.multiPort.CallOverFlowDir.empty()) return;
  active = true;
  ctx_.lists.Cmd7703List = std::make_unique<StringList>();
  std::string text;
  if (ReadWholeFile(FindFileNoCase(ctx_.state.WorkDir, "Cmd7703List.txt"), text) != 0) return;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ctx_.lists.Cmd7703List->push_back(std::move(line));
    start = end + 1;
  }
}

void TMainForm::StartLoadPrograms() {
  for (const std::string& program : {ctx_.settings.system.Load1, ctx_.settings.system.Load2}) {
    if (program.empty()) continue;
    const int err = RunProgram(program, 1);
    if (err != 0) ctx_.state.errorLog.Note("Load: " + program + " could not be started");
  }
}

void TMainForm::ApplyTerminalColours() {
  const PreferencesSettings& p = ctx_.settings.preferences;
  const UrgencyPairs pairs = PairsOf(p);
  terminal_.SetUrgencyPairs(pairs);
  terminal_.SetColourSwitch(mw_.palette.TerminalColourSwitch);
  terminal_.SetColours(StartupTerminalColours(p.Color, pairs));
  Terminal->setPalette16(mw_.palette.Palette);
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

void TMainForm::ApplyDefaultFilter() {
  if (MakeDefaultFilter(ctx_.tables)) SaveSettings(ctx_);
  SelectFilter(ctx_.tables, ctx_.settings.preferences.DefaultFilter ? kDefaultFilterNo : 0);
}

// --- status lines and terminal ---------------------------------------------

void TMainForm::Status(const std::string&) {
  SharedState& st = ctx_.state;
  StatusInputs in = services_->StatusInputsNow();
  in.Nortel = ctx_.settings.preferences.Nortel;
  const StatusOutcome out = quorlen::Status(st, in, FreeBytesAt);
  if (!out.ran) return;
  StatusLine0->setText(Latin1(out.StatusLine0));
  QPalette pal = StatusLine2->palette();
  if (out.line2Colour == Line2Colour::Yellow) {
    pal.setColor(QPalette::Window, Qt::yellow);
    StatusLine2->setPalette(pal);
  } else if (out.line2Colour == Line2Colour::ButtonFace) {
    StatusLine2->setPalette(QApplication::palette(StatusLine2));
  }
  BottomLine->setToolTip(Latin1(out.SecondText));
  BottomLine->show();
  if (out.bringBottomLineToFront) BottomLine->raise();
  BottomLine->update();
}

void TMainForm::WriteLine(const std::string& text) {
  terminal_.Write(text);
  Terminal->refresh();
}

void TMainForm::SetStatusLine(int n, const std::string& text) {
  if (QLabel* line = statusLine(n)) line->setText(Latin1(text));
}

void TMainForm::ShowReceived(std::string_view bytes) {
  // The terminal shows the raw stream; the 100-ms timer repaints it.
  terminal_.Write(bytes);
}

void TMainForm::ScheduleArrivalFeed() {
  QTimer::singleShot(0, this, [this] { portEngine_.FeedArrived(); });
}

std::optional<std::string> TMainForm::ChoosePort(const std::vector<std::string>& ports) {
  if (portChooser_) return portChooser_(ports);
  if (QGuiApplication::platformName() == "offscreen") {
    // Nobody could answer the dialog: the port stays closed.
    std::fprintf(stderr, "Quorlen: the port %s cannot be opened.\n",
                 ctx_.settings.port.ComPort1.c_str());
    return std::nullopt;
  }
  TComSelectForm dialog(ports, this);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.chosen();
}

void TMainForm::WritePortSettings() {
  quorlen::WritePortSettings(ctx_);
}

void TMainForm::F6IncludeClick() {
  SharedState& st = ctx_.state;
  if (st.Closing || !st.SharedListsCreated) return;
  if (st.ImportRunning) {
    // Ctrl+F6 during an import stops it as the dialog's Cancel does.
    portEngine_.import().Cancel();
    return;
  }
  if (ctx_.state.ImportEndCountdown > 0) return;  // the last import is still ending
  TF6_Form dialog(ctx_, portEngine_, this);
  // A reformatted file: the viewer opens on the newest report behind the dialog.
  dialog.setAfterReformat([this] { F8prior2Click(); });
  dialog.exec();
}

void TMainForm::MessageBeep(std::uint32_t kind) {
  sound_->MessageBeep(kind);
}

void TMainForm::PlayWave(const std::string& path) {
  sound_->PlayWave(QString::fromLocal8Bit(path.c_str()));
}

void TMainForm::BeginDiskFullStop() {
  ViewBox->hide();
  WriteLine("Quorlen aborted: Disk full!!!!");
  MessageBeep(0);
  // The message stays about 11 seconds, then the close request follows.
  QTimer::singleShot(11000, this, [this] { DiskFullPauseEnded(); });
}

void TMainForm::DiskFullPauseEnded() {
  quorlen::DiskFullPauseEnded(mw_, close());
}

ScreenRect TMainForm::WindowRect() {
  const QRect r = frameGeometry();
  return {r.x(), r.y(), r.width(), r.height()};
}

void TMainForm::ShowLaidOut() {
  mw_.LayoutReady = true;
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  SizeToFont();
  emit laidOut();
}

void TMainForm::FocusTerminal() {
  if (!ctx_.state.ViewingMode && Terminal->isVisible()) Terminal->setFocus();
}

void TMainForm::UpdateTerminal() {
  Terminal->refresh();
}

void TMainForm::ReturnToLiveView() {
  ViewBox->hide();
  Terminal->show();
  Terminal->setFocus();
  StatusLine2->setPalette(QApplication::palette(StatusLine2));
  StatusLine2->clear();
  ctx_.state.ViewingMode = false;
  services_->ResetViewerForLiveView();
  Status("On Line");
  BottomLine->show();
  SizeToFont();
}

void TMainForm::SetPortMenuCaption(const std::string& caption) {
  items_.at("ParametersAltP2")->setText(Latin1(caption));
}

// --- layout -------------------------------------------------------------------

void TMainForm::SizeToFont() {
  if (!mw_.LayoutReady) return;
  Guarded(ctx_.state, "SizeToFont", [&] {
    mw_.LayoutReady = false;
    const TerminalSettings& t = ctx_.settings.terminal;
    const PreferencesSettings& p = ctx_.settings.preferences;
    const Geometry g = UsesShortDisplay(ctx_.state.ViewingMode, p.ShortDisplayInOnline, p.UseMulti)
                           ? ShortGeometryOf(t)
                           : ScreenGeometryOf(t);
    // The saved rectangle is the frame (what the timers and the resize
    // handler read): the client area asked for leaves room for the margins.
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const FrameMargins margins{inner.left() - frame.left(), inner.top() - frame.top(),
                               frame.right() - inner.right(), frame.bottom() - inner.bottom()};
    const ScreenRect client = ClientRectForFrame(g, margins);
    move(client.left, client.top);
    resize(client.width, client.height);
    mw_.LayoutReady = true;
    update();
    // The terminal's colour pair: colour 0 on colour 15.
    terminal_.SetColours(ColourPair{0, 15});
    Terminal->setMarginColours(ColourPair{0, 15});
    Terminal->refresh();
  });
  mw_.LayoutReady = true;
}

void TMainForm::FormResize() {
  if (ctx_.state.Closing || !mw_.LayoutReady) return;
  Guarded(ctx_.state, "FormResize", [&] {
    TerminalSettings& t = ctx_.settings.terminal;
    const PreferencesSettings& p = ctx_.settings.preferences;
    Geometry screen = ScreenGeometryOf(t);
    Geometry shortDisplay = ShortGeometryOf(t);
    if (StoreResizedGeometry(WindowRect(), ctx_.state.ViewingMode, p.ShortDisplayInOnline,
                             p.UseMulti, screen, shortDisplay)) {
      StoreGeometry(t, screen, shortDisplay);
      WriteTerminalSettings(ctx_);
      if (!ctx_.state.ViewingMode) FocusTerminal();
    }
  });
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

// --- idle and timers -------------------------------------------------------

void TMainForm::setTimersRunning(bool on) {
  timersRunning_ = on;
  for (QTimer* t : {Timer100Msec, SendMsgTimer, Timer500msec, Timer60Sec, Timer5Minutes}) {
    if (on) {
      if (startupRan_) t->start();
    } else {
      t->stop();
    }
  }
  if (on && mw_.Timer1SecOn) {
    Timer1Sec->start();
  } else {
    Timer1Sec->stop();
  }
}

void TMainForm::setIdleRunning(bool on) {
  idle_->setEnabled(on);
}

void TMainForm::AppIdle() {
  IdleInputs in;
  in.AlarmCtrActive = ctx_.settings.preferences.AlarmCtrActive;
  in.AlarmStoring = ctx_.services.callOut.AlarmStoring;
  in.CallOutBusy = ctx_.services.callOut.CallOutBusy;
  in.FlatFileFlag = ctx_.settings.preferences.FlatFileFlag;
  in.ReceptionBacklog = portEngine_.reception().Backlog();
  if (quorlen::AppIdle(ctx_, mw_, in, *this, *services_)) {
    // Work is left: come round again as soon as the waiting events are done.
    QTimer::singleShot(0, this, [] {});
  }
}

TimerSettings TMainForm::TimerSettingsNow() const {
  const PreferencesSettings& p = ctx_.settings.preferences;
  TimerSettings s;
  s.UseMulti = p.UseMulti;
  s.ShortDisplayInOnline = p.ShortDisplayInOnline;
  s.AlarmCtrActive = p.AlarmCtrActive;
  s.DeFragOn = p.DeFragOn;
  s.FlatFileDoW = p.FlatFileDoW;
  s.FlatFileTOD = p.FlatFileTOD;
  s.ComPort1 = ctx_.settings.port.ComPort1;
  s.DeFragTime = p.DeFragTime;
  s.Screen = ScreenGeometryOf(ctx_.settings.terminal);
  s.ShortDisplay = ShortGeometryOf(ctx_.settings.terminal);
  return s;
}

void TMainForm::TakeBackTimerSettings(const TimerSettings& s, bool geometryChanged) {
  ctx_.settings.port.ComPort1 = s.ComPort1;
  ctx_.settings.preferences.DeFragTime = s.DeFragTime;
  if (geometryChanged) {
    StoreGeometry(ctx_.settings.terminal, s.Screen, s.ShortDisplay);
    WriteTerminalSettings(ctx_);
  }
}

TimerRig TMainForm::Rig(TimerSettings& s) {
  return TimerRig{ctx_, mw_, s, *this, *services_};
}

void TMainForm::Timer100MsecTimer() {
  TimerSettings s = TimerSettingsNow();
  TimerRig r = Rig(s);
  quorlen::Timer100MsecTimer(r);
  Terminal->refresh();
}

void TMainForm::SendMsgTimerTimer() {
  TimerSettings s = TimerSettingsNow();
  TimerRig r = Rig(s);
  quorlen::SendMsgTimerTimer(r, sender_);
}

void TMainForm::Timer500msecTimer() {
  TimerSettings s = TimerSettingsNow();
  TimerRig r = Rig(s);
  quorlen::Timer500msecTimer(r);
}

void TMainForm::Timer1SecTimer() {
  if (!mw_.Timer1SecOn) return;
  TimerSettings s = TimerSettingsNow();
  TimerRig r = Rig(s);
  const Tick1sResult result = quorlen::Timer1SecTimer(r);
  TakeBackTimerSettings(s, result.geometryChanged);
  if (result.clearExchangeFilter) services_->ClearExchangeFilter();
}

void TMainForm::Timer60SecTimer() {
  TimerSettings s = TimerSettingsNow();
  TimerRig r = Rig(s);
  quorlen::Timer60SecTimer(r, ctx_.services.analysisState.KpiTimers, ctx_.tables.ExchangeNames);
  TakeBackTimerSettings(s, false);
}

void TMainForm::Timer5MinutesTimer() {
  if (defrag_.Timer5MinutesTimer(mw_.FlatFileExportBusy)) StartCompaction();
}

void TMainForm::Defrag1Click() {
  if (defrag_.Defrag1Click()) StartCompaction();
}

void TMainForm::StartCompaction() {
  if (DefragForm == nullptr) DefragForm = new TDefragForm(this);
  DefragForm->show();
  DefragForm->raise();
  defrag_.SetView(DefragForm);
  CompactionPump->start();
}

void TMainForm::StepCompaction() {
  // The run paces itself off the clock; this timer only gives it the chance.
  bool going = false;
  Guarded(ctx_.state, "Timer5MinutesTimer", [&] { going = defrag_.Step(); });
  if (!going) EndCompaction();
}

void TMainForm::EndCompaction() {
  CompactionPump->stop();
  defrag_.SetView(nullptr);
  if (DefragForm != nullptr) {
    DefragForm->hide();
    DefragForm->deleteLater();
    DefragForm = nullptr;
  }
}

// --- local messages ----------------------------------------------------------

void TMainForm::WMCopyData(std::uint32_t message, const std::string& data) {
  quorlen::WMCopyData(ctx_.state, mw_, ctx_.settings.preferences.AlarmCtrActive, *services_,
                      message, data);
}

std::string TMainForm::copyDataEndpoint() const {
  return Local8(copyDataServer_->path());
}

// --- menu commands -----------------------------------------------------------

void TMainForm::About1Click() {
  TAboutForm about(this);
  about.exec();
}

void TMainForm::Colors1Click() {
  TSelectColorForm dialog(PairsOf(ctx_.settings.preferences), this);
  if (dialog.exec() != QDialog::Accepted) return;
  StorePairs(ctx_.settings.preferences, dialog.work().pairs);
  services_->SetViewColours(0);
  WritePreferences(ctx_);
  terminal_.SetUrgencyPairs(dialog.work().pairs);
}

void TMainForm::HelponRRN1Click() {
  std::string& loc = ctx_.settings.preferences.Help_RRN_location;
  if (!FileExists(loc + "RDHELP.HTML")) HelpSetup1Click();
  if (loc.empty()) return;
  const std::string target = RrnHelpTarget(loc, ctx_.state.ViewingMode, services_->DisplayedRrn());
  if (target.empty() || !FileExists(target)) return;
  const PreferencesSettings& p = ctx_.settings.preferences;
  for (const std::string& browser : {p.FirefoxLocation, p.IExploreLocation}) {
    if (FileExists(browser) &&
        QProcess::startDetached(Latin1(browser), {QString::fromLocal8Bit(target.c_str())})) {
      return;
    }
  }
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(target.c_str())))) {
    return;
  }
  ShowError(p.FirefoxLocation + " and\r\n" + p.IExploreLocation + "\r\n not found!");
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
  items_.at("ExpandN71")->setVisible(false);
  ViewBox->setCursor(Qt::WaitCursor);
  std::vector<std::string> lines;
  for (const QString& line : ViewBox->toPlainText().split('\n')) {
    lines.push_back(line.toLatin1().toStdString());
  }
  std::vector<std::string> expanded;
  if (!Guarded(ctx_.state, "ExpandN7Messages",
               [&] { expanded = services_->ExpandN7Messages(lines); })) {
    // The view stays as it was, and the command may be given again.
    items_.at("ExpandN71")->setVisible(true);
    ViewBox->unsetCursor();
    return;
  }
  QStringList text;
  for (const std::string& line : expanded) text << Latin1(line);
  ViewBox->setPlainText(text.join('\n'));
  for (int i = 0; i < 25; ++i) {
    ViewBox->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  }
  mw_.N7Expanded = true;
  ViewBox->unsetCursor();
}

void TMainForm::ReportMonitor1Click() {
  if (mw_.StartupComplete) {
    services_->Show(OptionalWindow::ReportMonitor);
    mw_.StartupComplete = false;
  } else {
    services_->Hide(OptionalWindow::ReportMonitor);
    mw_.StartupComplete = true;
  }
}

// --- shutdown ----------------------------------------------------------------

void TMainForm::ExitF41Click() {
  ctx_.state.ViewingMode = false;
  QMetaObject::invokeMethod(
      this, [this] { close(); }, Qt::QueuedConnection);
}

void TMainForm::CloseWithoutQuestion() {
  ctx_.state.ViewingMode = false;
  askOnClose_ = false;
  close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  const bool canClose = FormCloseQuery(askOnClose_);
  askOnClose_ = true;
  if (!canClose) {
    event->ignore();
    return;
  }
  event->accept();
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool TMainForm::FormCloseQuery(bool ask) {
  SharedState& st = ctx_.state;
  if (st.ViewingMode) {
    if (!commands_.Run("Esc1")) ReturnToLiveView();
    return false;
  }
  if (st.Closing || !startupRan_) return true;
  bool canClose = true;
  Guarded(st, "FormCloseQuery", [&] {
    if (ask && ctx_.settings.preferences.ConfirmClose) {
      canClose = confirmAnswer_ ? confirmAnswer_()
                                : QMessageBox::warning(
                                      this, "Quorlen",
                                      "Do you really want to exit Quorlen and loose all next NVX "
                                      "reports!!!",
                                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    if (!canClose) return;
    // A signal may have closed the program while the question was open.
    if (st.Closing) return;
    services_->CloseComPort();
    // Reports received in full, and so acknowledged to the exchange, may still
    // wait for the feed's next tick: they are filed before reception stops.
    if (!mw_.ComFeedBusy) services_->EmptyComList();
    storeWriter_.FinishTimeOrder(true);
    if (mw_.LayoutReady) {
      services_->StorePopUpGeometry();
      FormResize();
    }
    WritePreferences(ctx_);
    mw_.LayoutReady = false;
    st.Closing = true;
    PreferencesSettings& p = ctx_.settings.preferences;
    if (p.ServerActive) {
      services_->Free(OptionalWindow::Server);
      p.ServerActive = false;  // in memory only: the file keeps the setting
    }
    if (p.UseMulti) {
      services_->Free(OptionalWindow::MultiPort);
      p.UseMulti = false;
    }
    ctx_.lists.Cmd7703List.reset();
    ctx_.settings.SettingsFile.reset();
    SaveSettings(ctx_);  // "Quorlen.Exc" and "Quorlen.Fil"
    std::string out;
    const DateTime now = ctx_.clock.Now();
    std::string location = std::move(st.ErrorLocation);
    st.ErrorLocation.clear();
    std::string none;
    st.errorLog.Flush(st.WorkDir + kErrorLogFileName, now, none);
    if (!location.empty()) out += location + "\r\n";
    std::string stamp = ErrorLogPrefix(now);
    stamp.resize(stamp.size() - 3);
    out += stamp + " : Quorlen Program closed\r\n";
    st.IoErrorCode = static_cast<std::uint16_t>(ErrorLog::AppendText(st.WorkDir + kErrorLogFileName, out));
  });
  return canClose;
}

void TMainForm::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  SharedState& st = ctx_.state;
  idle_->setEnabled(false);
  for (QTimer* t : {Timer100Msec, SendMsgTimer, Timer500msec, Timer1Sec, Timer60Sec, Timer5Minutes,
                    CompactionPump}) {
    t->stop();
  }
  st.Closing = true;
  Guarded(st, "FormDestroy", [&] {
    if (ctx_.settings.preferences.AlarmCtrActive) services_->CloseTapiWithWait();
    services_->CloseComPort();
    services_->CloseCopyTarget();
    if (st.PrintToFile) services_->ClosePrintToFile();
    defrag_.SetView(nullptr);
    ReleaseScrollBuffer(ctx_);
    for (OptionalWindow w :
         {OptionalWindow::PopUp, OptionalWindow::ServerFilter, OptionalWindow::CallOut,
          OptionalWindow::Server, OptionalWindow::AlarmList, OptionalWindow::ReportMonitor,
          OptionalWindow::DoublePaging, OptionalWindow::Behavior, OptionalWindow::MultiPort}) {
      if (services_->Has(w)) services_->Free(w);
    }
    copyDataServer_->Close();
    instance_->Release();
  });
}

}  // namespace quorlen
