// The call-out windows over their GUI-free classes, offscreen.
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <functional>
#include "callout/alarm_center.h"
#include "callout/callout_subsystem.h"
#include "callout/null_channels.h"
#include "callout/qt/serial_sms.h"
#include "callout/ui/callout_ui.h"
#include "callout/ui/callout_window.h"
#include "callout/ui/tcallout_alarm_list_form.h"
#include "callout/ui/tcallout_setup.h"
#include "callout/ui/tphonebook.h"
#include "callout/ui/tpopup_form.h"
#include "core/store_paths.h"
#include "platform/qt/help_topics.h"
#include "platform/qt/qt_poster.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScreen>
#include <filesystem>
#include "core/ini_file.h"
#include "core/rrn_table.h"
#include "support/qtest_main.h"
#include "support/raw_pty.h"
#include "support/temp_dir.h"

namespace quorlen {

namespace {
// The call-out window over an engine without devices.
struct WindowRig {
  WindowRig() : ctx(clock) {
    // The engine's files, among them the day's log that the other rig reads as
    // CallOut/20240310.log, land in this temporary folder; the fake clock fixes that date.
    ctx.state.WorkDir = dir.path();
    ctx.settings.preferences.AlarmCtrActive = true;
    // Email is off, so a stored alarm never reaches for a mail server while these tests drive the
    // engine by hand.
    ctx.settings.callOut.DoEmails = false;
    // Made once the folder is set: the engine's store takes it at its birth.
    engine = std::make_unique<AlarmCenter>(
        ctx, shared, AlarmCenter::Channels{line, mail, companions, &window, {}, {}, {}, {}});
    // The window now mirrors the engine's list and sends its key presses to it until it is
    // detached.
    window.Attach(engine.get());
  }
  // Runs before any member is destroyed, so the window lets go of the engine while both still
  // exist; the engine, declared last, is then destroyed first.
  ~WindowRig() { window.Attach(nullptr); }
  testing::TempDir dir;
  // Declared before ctx, which keeps a reference to it from its constructor, so the clock must
  // already be built.
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  ProgramContext ctx;
  CallOutState shared;
  NoModemLine line;
  NoMailSender mail;
  NoCompanions companions;
  TAlarmctr1 window;
  // Built in the constructor rather than here so that it sees WorkDir; declared after the channels
  // and the window it is handed, so it is destroyed before them.
  std::unique_ptr<AlarmCenter> engine;
};

// The call-out of the running program: the subsystem with the windows and
// channels the program installs (the mail sender over libcurl, the serial
// modem of the Device setting), driven by its idle pass.
struct InstalledRig {
  // ctx comes before callOut in the member order, so the registry passed here already exists.
  InstalledRig() : ctx(clock), callOut(ctx, ctx.registry) {
    ctx.state.WorkDir = dir.path();
    ctx.settings.preferences.AlarmCtrActive = true;
    CallOutSettings& s = ctx.settings.callOut;
    // Every channel starts off, so a test runs only the one it switches on before Startup.
    s.DoEmails = s.DoVoiceCallOut = s.DoPaging = s.SendToOtherPC = false;
    s.EmailViaDun = false;
    s.ModemSharedEmail = s.ModemSharedVoice = s.ModemSharedPager = s.ModemSharedToOtherPC = false;
    CreateStartupLists(ctx);
    // The installed windows become children of main; Window() finds the call-out window there by
    // its object name.
    InstallCallOutUi(callOut, ctx, poster, &main);
  }
  // Closes the subsystem and frees its windows while main, destroyed first among the members,
  // still holds them.
  ~InstalledRig() { callOut.Close(ClosePhase::FreeWindows); }
  // Null if the install made no child named "Alarmctr1".
  TAlarmctr1* Window() { return main.findChild<TAlarmctr1*>("Alarmctr1"); }
  // One alarm report of three lines, dated and timed like the fake clock, with RRN 11, handed to
  // the engine as the program would file it.
  void Alarm() {
    const std::vector<std::string> lines = {"hdr", "PUMP 4 STOPPED", "end"};
    TDayIndexRecord rec;
    rec.Date = "20240310";
    rec.Time = "093015";
    rec.Rrn = 11;
    callOut.engine()->StoreAlarmRecord(ReportInHand{lines, rec}, "");
  }
  // Idle passes (and events) until the call-out ends or waits; bounded.
  void RunUntil(const std::function<bool()>& done) {
    // A wall-clock guard of 10 s: a call-out that never ends makes the checks after the loop fail
    // instead of hanging the test.
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 10000) {
      // One idle pass: every work registered for the idle period runs in the registry's order, as
      // the program's idle handler would run it.
      for (const PeriodicWork* w : ctx.registry.InOrder(Period::Idle, {})) w->run();
      // Lets Qt deliver socket, timer and paint events between passes, which the mail and modem
      // channels need in order to progress.
      QTest::qWait(5);
    }
  }
  // The log of the fake clock's day, read from the rig's folder.
  std::string Log() const { return dir.ReadFile("CallOut/20240310.log"); }
  QStringList Listed() {
    QStringList out;
    QAbstractItemModel* m = Window()->ListBox1->model();
    // Column 0 of each row of the window's list, or an empty list when the list has no model.
    for (int i = 0; m != nullptr && i < m->rowCount(); ++i) out << m->index(i, 0).data().toString();
    return out;
  }

  testing::TempDir dir;
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  QtPoster poster;
  ProgramContext ctx;
  CallOutSubsystem callOut;
  QWidget main;
};

// Saves a picture of the window as "callout_<name>.png" when
// QUORLEN_SCREENS names a folder: on a display (Xvfb) as the screen shows
// it, offscreen as the widget paints itself.
void Screenshot(QWidget& w, const std::string& name) {
  const QByteArray dir = qgetenv("QUORLEN_SCREENS");
  // Without the variable nothing is shown or saved, so the tests behave the same with or without
  // pictures.
  if (dir.isEmpty()) return;
  w.show();
  w.raise();
  // A failed check here records the failure and returns from this helper only; the calling test
  // goes on.
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // Gives the window time to paint before it is captured.
  QTest::qWait(100);
  const QPixmap shot =
      QGuiApplication::platformName() == "xcb" ? w.screen()->grabWindow(w.winId()) : w.grab();
  QVERIFY(
      shot.save(QString::fromLocal8Bit(dir) + "/callout_" + QString::fromStdString(name) + ".png"));
}
}  // namespace

// Each private slot is one test that QtTest runs in turn; every test builds its own rig, folder
// and clock.
class CallOutWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void keypadPressesTheDialogueKeysAndTheListFollowsTheLog();
  void phoneBookDialogKeepsItsRules();
  void modemDeviceFromTheSetting();
  void alarmListGridShowsTheCompletedList();
  void setupDialogTitleBarCloseIsCancel();
  void popUpListsBlinksAndReloads();
  void testSmsGoesOutThroughTheCallOutWindow();
  void setupEndsWithTheSettingsStoredOrReadBack();
  void setupHelpShowsOnlyWithItsTopic();
  void setupNamesFollowThePhoneBookEvenAfterItsCancel();
  void aFailedEmailShowsWhereTheUserLooks();
  void switchingCallOutOffHidesItsWindow();
  void aModemThatDoesNotOpenIsLogged();
  void numbersTheModemCannotDialAreRefusedInTheDialogs();
};

void CallOutWindowsTest::aFailedEmailShowsWhereTheUserLooks() {
  // A server that refuses the connection, and one that closes it at once.
  for (const bool listening : {false, true}) {
    // A fresh rig for each pass, so the second server starts with no log, window state or engine
    // from the first.
    InstalledRig t;
    QTcpServer server;
    // Port 0 lets the system pick a free port; in the refusing case the port is closed again, so
    // connecting to it is refused.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    if (listening) {
      // Accepts each connection and drops it at once, so the mail client meets a server that hangs
      // up before any reply.
      connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* s = server.nextPendingConnection()) s->abort();
      });
    } else {
      server.close();
    }
    CallOutSettings& s = t.ctx.settings.callOut;
    s.DoEmails = true;
    // The server is named as host:port, aimed at the local test server.
    s.EmailServer = "127.0.0.1:" + std::to_string(port);
    s.OwnEmailAddress = "quorlen@site";
    s.HelpDeskEmailAddress = "desk@site";
    // Reading the settings starts the call-out with email on; the engine exists only after this
    // call.
    t.callOut.Startup(StartupPhase::DataSettingsRead);
    QVERIFY(t.callOut.engine() != nullptr);
    t.Alarm();
    // Idle passes until the call-out is no longer busy, which the failed send must bring about
    // within the guard.
    t.RunUntil([&] { return !t.callOut.state().CallOutBusy; });
    QVERIFY(!t.callOut.state().CallOutBusy);
    const std::string log = t.Log();
    QVERIFY2(log.find(">Email failed: ") != std::string::npos, log.c_str());
    QVERIFY2(log.find(" Report set to Email failed, 20240310 000") != std::string::npos,
             log.c_str());
    // Neither a plain email success line nor the combined success line may appear for a send that
    // failed.
    QVERIFY2(log.find("Email send") == std::string::npos, log.c_str());
    QVERIFY2(log.find("Email+Voice+SendToPc send") == std::string::npos, log.c_str());
    if (!listening)
      QVERIFY(log.find("Email failed: Couldn't connect to server") != std::string::npos);
    // The status line, and the window's list, which the menu opens again
    // after the call-out has ended and hidden it.
    QVERIFY2(t.ctx.state.StatusText.rfind("Call-Out: Email failed", 0) == 0,
             t.ctx.state.StatusText.c_str());
    QVERIFY(!t.Window()->isVisible());
    // The call-out window's menu command must exist after startup and must show the window again.
    QVERIFY(t.ctx.registry.RunMenuCommand(kCallOutWindowItem));
    QVERIFY(t.Window()->isVisible());
    QVERIFY(t.Listed().filter("Email failed").size() >= 1);
    // Each pass saves its own picture, named after how the server failed.
    Screenshot(*t.Window(), listening ? "failed_email_closed" : "failed_email_refused");
  }
}

void CallOutWindowsTest::switchingCallOutOffHidesItsWindow() {
  InstalledRig t;
  t.ctx.settings.callOut.DoVoiceCallOut = true;  // no modem: every dial fails at once
  // A long wait between attempts keeps the engine in the middle of its call-out when the service
  // is switched off.
  t.ctx.settings.callOut.TimeBetweenCalls = 60;
  t.callOut.Startup(StartupPhase::DataSettingsRead);
  t.callOut.engine()->store().NewCallOutRecord.Person1 = {"Ann", "111", "", ""};
  t.Alarm();
  // Idle passes until the engine's state number reaches 7000 or more.
  t.RunUntil([&] { return t.callOut.engine()->CallOutState() >= 7000; });
  QCOMPARE(t.callOut.engine()->CallOutState(), 7300);  // waiting between two attempts
  QVERIFY(t.Window()->isVisible());
  // The preference is cleared first, so the service stays off rather than being brought back by
  // the settings.
  t.ctx.settings.preferences.AlarmCtrActive = false;
  QVERIFY(t.ctx.registry.SwitchService(kCallOutService, false));
  // Switching off destroys the engine, hides its window and removes the window's menu command.
  QVERIFY(t.callOut.engine() == nullptr);
  QVERIFY(!t.Window()->isVisible());
  QVERIFY(!t.ctx.registry.HasMenuCommand(kCallOutWindowItem));
}

void CallOutWindowsTest::aModemThatDoesNotOpenIsLogged() {
  InstalledRig t;
  // A path inside the temporary folder that is never created, so opening it must fail.
  const std::string device = t.dir / "no-such-modem";
  t.ctx.settings.port.Device = device;
  t.callOut.Startup(StartupPhase::DataSettingsRead);
  // A modem that fails to open still leaves the call-out running.
  QVERIFY(t.callOut.engine() != nullptr);
  const std::string log = t.Log();
  // The log names the device and gives the reason after the colon; only the text before the reason
  // is checked.
  QVERIFY2(log.find(">Modem: " + device + " could not be opened: ") != std::string::npos,
           log.c_str());
  const auto& pending = t.ctx.state.errorLog.Pending();
  QVERIFY(std::any_of(pending.begin(), pending.end(), [&](const std::string& l) {
    // The user-facing error log gets a line of its own, without the reason.
    return l == "Call-Out: the modem " + device + " could not be opened";
  }));
}

void CallOutWindowsTest::setupHelpShowsOnlyWithItsTopic() {
  WindowRig t;
  const QString shipped = QStringLiteral(QUORLEN_DATA_DIR) + "help/index.html";
  const QString other = QString::fromStdString(t.dir / "other.html");
  t.dir.WriteFile("other.html", "<h2 id=\"topic1030\">RRN</h2>");
  // The shipped help page has topic 1090, so its URL ends in that anchor.
  QVERIFY(HelpPageTopicUrl(shipped, 1090).endsWith("index.html#topic1090"));
  struct Case {
    QString page;
    bool shown;
  } cases[] = {{shipped, true}, {other, false}, {other + ".missing", false}};
  for (const Case& c : cases) {
    TCallOutSetup::Environment env;
    // Captures the case by reference; the dialog asks for its URL while being built within the
    // same loop pass, while the case still exists.
    env.helpTopicUrl = [&c](int topic) { return HelpPageTopicUrl(c.page, topic); };
    TCallOutSetup d(t.ctx, env);
    QCOMPARE(!d.HelpBtn->isHidden(), c.shown);
  }
}

void CallOutWindowsTest::setupNamesFollowThePhoneBookEvenAfterItsCancel() {
  WindowRig t;
  t.ctx.settings.PhoneBookFile = t.dir / "Quorlen.Pb";
  std::string last;
  {
    // Writes two entries through the phone book's controller alone, without a window, and saves
    // them with OK.
    PhonebookController book(t.ctx.settings.PhoneBookFile, last);
    book.FormCreate();
    for (const char* name : {"Ann", "Bob"}) {
      // Name and first telephone number set; the other three fields stay empty.
      book.edits = {name, "111", "", "", ""};
      book.InsertBtnClick();
    }
    book.OkBtnClick();
  }
  TCallOutSetup::Environment env;
  // The setup dialog shares the name of the last phone book entry through this string.
  env.lastPhonebookName = &last;
  TCallOutSetup d(t.ctx, env);
  const auto names = [](QComboBox* box) {
    QStringList l;
    for (int i = 0; i < box->count(); ++i) l << box->itemText(i);
    return l;
  };
  // The first name box starts with "Attended"; the second, checked below, has no such entry.
  QCOMPARE(names(d.FirstName), QStringList({"Attended", "Ann", "Bob"}));
  // Ann is deleted in the book, which then closes with Cancel.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* pb = qobject_cast<TPhonebook*>(w); pb != nullptr && pb->isVisible()) {
        pb->controller().ListBox1Click(0);
        pb->controller().DeleteBtnClick([](const std::string&) { return true; });
        pb->reject();
      }
    }
  });
  d.findChild<QPushButton*>("NewCalloutDest")->click();
  // Ann is gone from both boxes even though the book was closed with Cancel.
  QCOMPARE(names(d.FirstName), QStringList({"Attended", "Bob"}));
  QCOMPARE(names(d.SecondName), QStringList({"Bob"}));
}

void CallOutWindowsTest::setupEndsWithTheSettingsStoredOrReadBack() {
  testing::TempDir dir;
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  ProgramContext ctx(clock);
  ctx.state.WorkDir = dir.path();
  // A settings file in the temporary folder, so what the dialog stores can be read back from it.
  ctx.settings.SettingsFile = std::make_unique<TIniFile>();
  ctx.settings.SettingsFile->SetFileName(dir / "Quorlenc.INI");
  ctx.settings.port.Device = "None";
  ctx.settings.callOut.DoVoiceCallOut = true;
  ctx.settings.callOut.EmailViaDun = ctx.settings.callOut.ModemSharedEmail = false;
  ctx.settings.callOut.ModemSharedVoice = false;
  // Voice call-out is stored on, so reading the file back after a cancel brings it back.
  WriteCallOutSettings(ctx.settings, ctx.state);
  WritePortSettings(ctx.settings, ctx.state);
  TCallOutSetup::Environment env;
  env.error = [](const std::string&) {};
  // Schedules the dialog's end for when its modal loop is running: a null button closes it by the
  // title bar, otherwise the named button is clicked.
  const auto endWith = [](const char* button) {
    QTimer::singleShot(0, [button] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<TCallOutSetup*>(w); d != nullptr && d->isVisible()) {
          if (button == nullptr) {
            d->close();
          } else {
            d->findChild<QPushButton*>(button)->click();
          }
        }
      }
    });
  };
  // Without a modem the dialog switches voice call-out off; closed by its
  // title bar, that change is read back from the file.
  endWith(nullptr);
  // A title bar close returns false, and the voice call-out the dialog switched off is read back
  // as on.
  QVERIFY(!SetupCallOutPageControl(ctx, env, nullptr));
  QVERIFY(ctx.settings.callOut.DoVoiceCallOut);
  endWith("OkBtn");
  // OK returns true and keeps voice call-out off, both in memory and, as the reading below shows,
  // in the file.
  QVERIFY(SetupCallOutPageControl(ctx, env, nullptr));
  QVERIFY(!ctx.settings.callOut.DoVoiceCallOut);
  ReadCallOutSettings(ctx.settings, ctx.state);
  QVERIFY(!ctx.settings.callOut.DoVoiceCallOut);
}

void CallOutWindowsTest::testSmsGoesOutThroughTheCallOutWindow() {
  using Script = std::vector<std::pair<std::string, std::string>>;
  // Each pair holds text that must appear in what the pty hears, then the reply written back once
  // it has been seen.
  const Script full = {{"AT\r\r", "OK\r\n"},
                       {"AT&K3E1\r\r", "OK\r\n"},
                       {"AT E1 H0 Q0 V1 S0=0 +FCLASS=1\r\r", "OK\r\n"},
                       {"AT+CMGS=015\r\r", "> "},
                       {"0011000791214365F70000AA0361F118\x1A\r", "+CMGS: 5\r\n"}};
  struct Case {
    const char* name;
    // The modem answers the first this many commands of the script and then stays silent.
    std::size_t answered;  // commands of the script the modem answers
    const char* result;
  } cases[] = {{"the modem sends it", 5, "SMS sent!"},
               {"a silent modem", 0, "Failed at 02"},
               {"no prompt for the message", 3, "Failed at 06"}};
  for (const Case& c : cases) {
    WindowRig t;
    // The engine's SMS channel, its lines to the engine's log and list as
    // the program connects them.
    SerialSms sms;
    // Sends the SMS channel's progress lines to the engine's log and list.
    sms.SetLines(SmsLinesTo(*t.engine));
    sms.SetTickMs(1);     // the sequencer counts ticks, so the test need not wait seconds
    testing::RawPty pty;  // a GSM modem that answers each command in turn
    QVERIFY(pty.ok());
    TCallOutSetup::Environment env;
    env.sms = &sms;
    env.callOutWindow = &t.window;
    // Device names are used as they are, so the pty's path reaches the port unchanged.
    env.devicePath = [](const std::string& d) { return d; };
    TCallOutSetup dialog(t.ctx, env);
    // The device box takes the pty's path, so the test message goes to the fake modem.
    dialog.ComboBox1->setCurrentText(QString::fromStdString(pty.name()));
    dialog.SMSDestNbr1->setText("1234567");
    dialog.SMStext2->setText("abc");
    dialog.findChild<QPushButton*>("TestSMS1")->click();
    // The click only starts the sequence; it runs on while the loop below plays the modem.
    QVERIFY(sms.Busy());

    std::string heard;
    std::size_t step = 0, from = 0;
    QElapsedTimer limit;
    limit.start();
    // Each pass reads what the pty has heard and, if the current step's command appears after the
    // last match, sends its reply and moves to the next step.
    while (sms.Busy() && limit.elapsed() < 20000) {  // a bound, not a wait
      heard += pty.Read();
      if (step < c.answered) {
        const std::size_t at = heard.find(full[step].first, from);
        if (at != std::string::npos) {
          // Searching from past the last match keeps a command that is heard again from answering
          // a later step twice.
          from = at + full[step].first.size();
          QVERIFY(pty.Send(full[step].second));
          ++step;
        }
      }
      QTest::qWait(1);
    }
    // The modem answered exactly its share of the script, no more and no less.
    QCOMPARE(step, c.answered);
    QVERIFY(!sms.Busy());
    // The sequence's outcome is the last line of the engine's list.
    QCOMPARE(t.engine->store().ListBox1.Lines().back(), std::string(c.result));
    if (c.answered == full.size()) {
      // The rest of the confirmation line may come in a later read.
      QTRY_VERIFY(t.dir.ReadFile("CallOut/20240310.log").find("+CMGS: 5") != std::string::npos);
    }
    // Closed here, before the pty, which is declared later in the loop body and so is destroyed
    // first.
    sms.ClosePort();
  }
}

namespace {
// A host that only records what the pop-up asks of it, for the checks below.
struct FakeHost : PopUpHost {
  void OpenViewer() override {}
  void DisplayReport(const TDayIndexRecord& r) override { shown.push_back(r.Rrn); }
  void StopSound() override { ++stopped; }
  void ToggleImport() override { ++imports; }
  void OtherKey(int key, int) override { keys.push_back(key); }
  std::vector<int> keys;
  std::vector<int> shown;
  int stopped = 0, imports = 0;
};
}  // namespace

void CallOutWindowsTest::popUpListsBlinksAndReloads() {
  using Box = PopUpService::Box;
  testing::TempDir dir;
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  ProgramContext ctx(clock);
  ctx.state.WorkDir = dir.path();
  PreferencesSettings& p = ctx.settings.preferences;
  // Pop-ups are on, with the non-urgent flag cleared and the low-urgent one set.
  p.PopUpFlag = true;
  p.NonUrgentFlag = false;
  p.LowUrgentFlag = true;
  CallOutSubsystem callOut(ctx, ctx.registry);
  FakeHost host;
  QtPoster poster;
  TPopUpForm form(ctx.clock, ctx.settings, ctx.state, ctx.viewer, callOut.state(), poster, &host);
  // Joins the form to the subsystem, so each filed report reaches it; the form is detached again
  // at the end of the test.
  callOut.SetPopUp(&form);
  int beeps = 0;
  // Counts the form's beeps instead of sounding them.
  form.model().beep = [&beeps] { ++beeps; };

  // The day's index: record 0 a one-star report, the rest three-star ones.
  std::vector<TDayIndexRecord> records(42);
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].Time = "093015";
    records[i].Date = "20240310";
    // RRNs 100 to 141, so a line that is opened can be matched to its index record.
    records[i].Rrn = static_cast<std::uint16_t>(100 + i);
    records[i].Group = 5;
    records[i].Stars = i == 0 ? 1 : 3;
  }
  const std::string folder = DayFolder(dir.path(), "20240310");
  std::filesystem::create_directories(folder);
  {
    DayIndexFile f;
    // The day's index is created in the day's folder; zero is the success result checked here.
    QCOMPARE(f.Open(folder + "20240310.IDX", DayIndexFile::Mode::kCreate), 0);
    for (const TDayIndexRecord& r : records) {
      std::int32_t n = 0;
      f.Append(r, n);
    }
  }
  std::vector<std::string> none;
  TDayIndexRecord live = records[1];
  live.Rrn = 11;
  // Filed as record 42, one past the last index record (0 to 41), to test opening a line whose
  // record is missing.
  callOut.Filed(ReportInHand{none, live}, 42, false);
  callOut.Filed(ReportInHand{none, records[0]}, 0, false);  // one star: not live
  live.Rrn = 12;
  callOut.Filed(ReportInHand{none, live}, 3, false);
  live.Rrn = 13;
  callOut.Filed(ReportInHand{none, live}, 4, false);
  // The three three-star reports, RRNs 11, 12 and 13, are listed; the one-star report is not.
  QCOMPARE(form.LineCount(Box::Alarm), 3);
  // Time, date, RRN, then the group 05 and the record number 42 of the first report filed.
  QCOMPARE(form.Line(Box::Alarm, 0), std::string("#09:30:15 2024:03:10 00011      (05 0000042)"));

  // The blink: white, then the colour of the highest class seen, under the
  // lines. The list keeps its palette: a new one for each blink gave its
  // scroll bars new drawings in Qt's pixmap cache, which it kept for hours.
  form.show();
  // Kept so the check after the blinks can show that the list's palette is the same one.
  const qint64 paletteKey = form.AlarmBox->verticalScrollBar()->palette().cacheKey();
  const auto shownColour = [&] {
    const QImage shown = form.AlarmBox->viewport()->grab().toImage();
    // A pixel at the bottom centre of the list, below its lines, with the alpha byte masked off.
    return shown.pixel(shown.width() / 2, shown.height() - 2) & 0xFFFFFFu;
  };
  QCOMPARE(shownColour(), 0xFFFFFFu);
  std::vector<std::uint32_t> seen;
  std::vector<std::uint32_t> shown;
  const char* names[] = {"", "grey", "blue", "red"};
  // Each class colour is set, one step shows it and the next turns the list white again.
  for (int colour : {1, 2, 3}) {
    callOut.state().PopUpBlinkColour = static_cast<std::uint8_t>(colour);
    callOut.BlinkStep();
    seen.push_back(form.AlarmBoxColour());
    shown.push_back(shownColour());
    Screenshot(form, std::string("popup_blink_") + names[colour]);
    callOut.BlinkStep();
    QCOMPARE(shownColour(), 0xFFFFFFu);
    if (colour == 1) Screenshot(form, "popup_blink_white");
  }
  // Classes 1, 2 and 3 give grey, blue and red, and the painted pixel matches each.
  QCOMPARE(seen, (std::vector<std::uint32_t>{0x808080, 0x0000FF, 0xFF0000}));
  QCOMPARE(shown, seen);
  QCOMPARE(form.AlarmBox->verticalScrollBar()->palette().cacheKey(), paletteKey);

  // Enter opens the focused list's own line; record 42 is past the index.
  form.AlarmBox->setCurrentIndex(form.AlarmBox->model()->index(1, 0));
  QTest::keyClick(form.AlarmBox, Qt::Key_Return);
  QCOMPARE(host.shown, (std::vector<int>{103}));
  form.AlarmBox->setCurrentIndex(form.AlarmBox->model()->index(0, 0));
  // Row 0 refers to record 42, which is not in the index: nothing is shown, and the viewer's
  // record number is left at 41, the last of the index's 42 records.
  QTest::keyClick(form.AlarmBox, Qt::Key_Return);
  QCOMPARE(int(host.shown.size()), 1);
  QCOMPARE(ctx.viewer.ViewRecordNo, 41);

  // Reload: the one-star report is listed here.
  form.PageCntl->setCurrentIndex(1);
  // 30 February is not a date, so Reload beeps once and loads nothing.
  form.DateInput->setText("20240230");
  form.ReloadBtn->click();
  QCOMPARE(beeps, 1);
  form.DateInput->setText("20240310");
  form.ReloadBtn->click();
  // The reload runs on after the click; the check waits until it has finished.
  QTRY_VERIFY(!form.model().Reloading());
  QCOMPARE(form.LineCount(Box::Reload), 42);
  // The first index record is the one-star report, marked with "~".
  QCOMPARE(form.Line(Box::Reload, 0).substr(0, 1), std::string("~"));
  Screenshot(form, "popup_reload");
  form.ReloadBox->setCurrentIndex(form.ReloadBox->model()->index(2, 0));
  QTest::keyClick(form.ReloadBox, Qt::Key_Return);
  // Row 2 of the reload list is index record 2, RRN 102.
  QCOMPARE(host.shown.back(), 102);
  // Delete removes only the focused reload line; the alarm list keeps its three.
  QTest::keyClick(form.ReloadBox, Qt::Key_Delete);  // on the reload list, not AlarmBox
  QCOMPARE(form.LineCount(Box::Reload), 41);
  QCOMPARE(form.LineCount(Box::Alarm), 3);
  // Ctrl+F6 asks the host to switch importing.
  QTest::keyClick(form.HideBtn, Qt::Key_F6, Qt::ControlModifier);
  QCOMPARE(host.imports, 1);
  QTest::keyClick(form.ReloadBox, Qt::Key_Down);  // the list's own
  QTest::keyClick(form.ReloadBox, Qt::Key_F5);    // the main window's
  // Down is used by the list itself; F5 goes on to the host and is its only key.
  QCOMPARE(host.keys, std::vector<int>{Qt::Key_F5});

  // Clear acknowledges and leaves the sound; Hide stops it.
  callOut.state().PopUpBlink = true;
  form.ClearBtn->click();
  QCOMPARE(form.LineCount(Box::Alarm), 0);
  QVERIFY(!callOut.state().PopUpBlink);
  QCOMPARE(form.AlarmBoxColour(), 0xFFFFFFu);
  // Clear empties the list, stops the blink and turns the list white, but leaves the sound
  // playing.
  QCOMPARE(host.stopped, 0);
  form.HideBtn->click();
  QCOMPARE(host.stopped, 1);
  QVERIFY(!form.isVisible());
  // Detached before the form, declared later, is destroyed.
  callOut.SetPopUp(nullptr);
}

void CallOutWindowsTest::setupDialogTitleBarCloseIsCancel() {
  testing::TempDir dir;
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  ProgramContext ctx(clock);
  ctx.state.WorkDir = dir.path();
  ctx.settings.SettingsFile = std::make_unique<TIniFile>();
  ctx.settings.SettingsFile->SetFileName(dir / "Quorlenc.INI");
  ctx.settings.PhoneBookFile = dir / "Quorlen.Pb";
  ctx.settings.port.Device = "/dev/ttyS4";
  ctx.settings.callOut.DoVoiceCallOut = false;
  // Three RRN lines of 16 characters each, including the CR LF, all marked N.
  const std::string rrn = " 00000 00 00 N\r\n 00011 05 03 N\r\n 00012 06 00 N\r\n";
  dir.WriteFile("Quorlen.Rrn", rrn);
  dir.WriteFile("Quorlen.Str", "Tabc+def|text\r\n");
  const std::string sch =
      "2024, 03, 11, 08:00 Mar,Mon 1) Bob 2) Ann 3) 221 4) 222 5) 111 6) 112 7) b@y 8) a@x 9) "
      "4922 10) 4911\r\n";
  // One schedule line, which must come back unchanged after OK.
  dir.WriteFile("Quorlen.sch", sch);
  AllocateRrnTables(ctx.tables);
  ReadRrnLstFromFile(ctx.state, ctx.tables);
  std::vector<std::string> errors;
  TCallOutSetup::Environment env;
  // The device box offers these two paths, the first matching the Device setting.
  env.devices = {"/dev/ttyS4", "/dev/ttyUSB0"};
  env.helpTopicUrl = [](int topic) {
    return HelpPageTopicUrl(QStringLiteral(QUORLEN_DATA_DIR) + "help/index.html", topic);
  };
  env.error = [&errors](const std::string& t) { errors.push_back(t); };
  {
    TCallOutSetup d(ctx, env);
    // One grid row for each RRN line and one schedule entry.
    QCOMPARE(d.StringGrid1->rowCount(), 3);
    QCOMPARE(d.ScheduleList->count(), 1);
    // Double-clicking a row's first column switches its mark from N to Y.
    emit d.StringGrid1->cellDoubleClicked(1, 0);
    QCOMPARE(d.StringGrid1->item(1, 2)->text(), QString(" Y"));
    d.show();
    const char* pages[] = {"modem",   "scheduler", "rrn",     "email",
                           "callout", "pager",     "trigger", "sms"};
    for (int i = 0; i < d.PageControl1->count(); ++i) {
      d.PageControl1->setCurrentIndex(i);
      Screenshot(d, std::string("setup_") + pages[i]);
    }
    d.close();  // the title bar's close box
    // Closing by the title bar counts as Cancel, so the RRN file is left as it was.
    QCOMPARE(d.result(), int(QDialog::Rejected));
  }
  QCOMPARE(dir.ReadFile("Quorlen.Rrn"), rrn);
  {
    TCallOutSetup d(ctx, env);
    // Out of range values: zero attempts and 1500 between calls.
    d.findChild<QLineEdit*>("NbrAttemptPerNbr1")->setText("0");
    d.findChild<QLineEdit*>("TimeBetweenCalls1")->setText("1500");
    emit d.StringGrid1->cellDoubleClicked(2, 0);
    d.TriggerStringBox->item(0)->setCheckState(Qt::Unchecked);
    d.OkBtn->click();
    // OK stores them clamped: attempts become 1, and the time field shows " 1000".
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.findChild<QLineEdit*>("TimeBetweenCalls1")->text(), QString(" 1000"));
  }
  QCOMPARE(int(ctx.settings.callOut.NbrAttemptPerNbr), 1);
  // Row 2 is the third line, so with 16 characters per line it starts at offset 32; its 14
  // characters without the CR LF now end in Y.
  QCOMPARE(dir.ReadFile("Quorlen.Rrn").substr(32, 14), std::string(" 00012 06 00 Y"));
  // The unchecked trigger string is stored with F instead of T.
  QCOMPARE(dir.ReadFile("Quorlen.Str"), std::string("Fabc+def|text\r\n"));
  QCOMPARE(dir.ReadFile("Quorlen.sch"), sch);
  QVERIFY(errors.empty());
  ReleaseRrnTables(ctx.tables);
}

void CallOutWindowsTest::alarmListGridShowsTheCompletedList() {
  TCalloutAlarmListForm form;
  const std::vector<std::string> lines = {
      "    EXCHANGE-A",
      "",
      "    SEQ=0042.",
      "x",
      "x",
      "x",
      "       SBL ALARMS",
      "       CAT X",
      "       AB12   PCM 1 FAULT      MAJ      0012  10:15              ACK   NOTE TEXT",
      "       AB13   PCM 2 FAULT      MIN      0013  10:16              ACK   SECOND"};
  // The collection is the program's; the window shows what it is handed.
  AlarmListSupervision collection;
  // The report is only collected here; nothing reaches the grid until Second hands it over.
  collection.StoreNewAlarmReport(lines, 3);
  QCOMPARE(form.StringGrid1->rowCount(), 0);  // drawn at the program's next second
  collection.Second(&form);
  // The two alarm lines of the report each become one grid row.
  QCOMPARE(form.StringGrid1->rowCount(), 2);
  // Column 3 keeps the text's padding from its fixed-width field.
  QCOMPARE(form.StringGrid1->item(0, 3)->text(), QString("PCM 1 FAULT     "));
  QCOMPARE(form.StringGrid1->item(1, 8)->text(), QString("SECOND"));
  // A column with no text gives an empty cell.
  QCOMPARE(form.StringGrid1->item(0, 9)->text(), QString());
  form.show();
  Screenshot(form, "alarm_list_grid");
}

void CallOutWindowsTest::keypadPressesTheDialogueKeysAndTheListFollowsTheLog() {
  WindowRig t;
  AlarmCenter& engine = *t.engine;
  TAlarmctr1& window = t.window;
  // A person with a number, so the call-out has someone to call.
  engine.store().NewCallOutRecord.Person1 = {"Ann", "111", "", ""};
  std::vector<std::string> lines{"L1", "L2"};
  TDayIndexRecord rec;
  rec.Date = "20240310";
  engine.StoreAlarmRecord(ReportInHand{lines, rec}, "");
  engine.HandleAlarmCenter();                 // state 0: a record is current from here on
  engine.SetState(CallOutStage::ReportSaid);  // a dialogue waits for a key
  window.findChild<QPushButton*>("Btn8")->click();
  // Key 8 moves the waiting dialogue on to state 510.
  QCOMPARE(engine.CallOutState(), 510);
  window.findChild<QPushButton*>("BtnHash")->click();
  // Hash leaves the state unchanged at 510.
  QCOMPARE(engine.CallOutState(), 510);
  const int before = window.ListBox1->model()->rowCount();  // the start's own lines
  for (int i = 0; i < 5; ++i) engine.store().WriteLog("line " + std::to_string(i));
  QCOMPARE(window.ListBox1->model()->rowCount(), before + 5);
  // Each log line reaches the list with a "Ptr=  0:" prefix.
  QCOMPARE(window.ListBox1->model()->index(before + 4, 0).data().toString(),
           QString("Ptr=  0:line 4"));
  QCOMPARE(window.findChild<QLabel*>("Label8")->text(), QString("7 : End call (X2)"));
  window.show();
  Screenshot(window, "window");
  // A row in per line and the oldest out past 250, never the whole list again.
  QSignalSpy resets(window.ListBox1->model(), &QAbstractItemModel::modelReset);
  QSignalSpy inserted(window.ListBox1->model(), &QAbstractItemModel::rowsInserted);
  for (int i = 5; i < 255; ++i) engine.store().WriteLog("line " + std::to_string(i));
  QCOMPARE(window.ListBox1->model()->rowCount(), 250);
  QCOMPARE(window.ListBox1->model()->index(0, 0).data().toString(), QString("Ptr=  0:line 5"));
  QCOMPARE(inserted.count(), 250);
  QCOMPARE(resets.count(), 0);
  window.findChild<QPushButton*>("BtnClear")->click();
  // The window's Clear button empties the list.
  QCOMPARE(window.ListBox1->model()->rowCount(), 0);
}

void CallOutWindowsTest::phoneBookDialogKeepsItsRules() {
  testing::TempDir dir;
  std::string last;
  {
    TPhonebook pb(dir / "Quorlen.Pb", last);
    pb.Name1->setText("Duty Team 1");
    pb.TelNbr11->setText("111");
    // Insert adds the name as written in the fields; the newest entry becomes the current one.
    pb.findChild<QPushButton*>("InsertBtn")->click();
    pb.Name1->setText("Duty Team 2");
    pb.Email1->setText("a@x;b@y");
    pb.findChild<QPushButton*>("InsertBtn")->click();
    QCOMPARE(pb.ListBox1->count(), 2);
    QCOMPARE(pb.ListBox1->currentItem()->text(), QString("Duty Team 2"));
    pb.show();
    Screenshot(pb, "phonebook");
    // Enter in a field works as OK and accepts the dialog.
    QTest::keyClick(pb.SMSNbr1, Qt::Key_Return);  // Enter is OK
    QCOMPARE(pb.result(), int(QDialog::Accepted));
  }
  // After OK the shared string holds the current entry's name.
  QCOMPARE(last, std::string("Duty Team 2"));
  TPhonebook again(dir / "Quorlen.Pb", last);
  // A new dialog on the same file selects the last name again and shows its fields.
  QCOMPARE(again.ListBox1->currentRow(), 1);
  QCOMPARE(again.Email1->text(), QString("a@x;b@y"));
}

void CallOutWindowsTest::modemDeviceFromTheSetting() {
  // No device, "TCP/IP" and "none" in lower case all mean no modem, given as an empty path.
  QCOMPARE(CallOutModemDevice("/w/", ""), std::string());
  QCOMPARE(CallOutModemDevice("/w/", "TCP/IP"), std::string());
  QCOMPARE(CallOutModemDevice("/w/", "none"), std::string());
  // "COM2" gives /dev/ttyS1, here with a folder that does not exist.
  QCOMPARE(CallOutModemDevice("/nonexistent/", "COM2"), std::string("/dev/ttyS1"));
  // A device path is kept as it is.
  QCOMPARE(CallOutModemDevice("/w/", "/dev/ttyACM0"), std::string("/dev/ttyACM0"));
}

void CallOutWindowsTest::numbersTheModemCannotDialAreRefusedInTheDialogs() {
  testing::TempDir dir;
  // Typed into the phone book: what a modem would not dial is not taken.
  {
    std::string last;
    TPhonebook pb(dir / "Quorlen.Pb", last);
    pb.Name1->setText("Ann");
    QTest::keyClicks(pb.TelNbr11, "111;ATS0=1");
    // Typing drops ";", "A", "S" and "=" but keeps "T": "111;ATS0=1" becomes "111T01".
    QCOMPARE(pb.TelNbr11->text(), QString("111T01"));
    QTest::keyClicks(pb.TelNbr21, "+49 (30) 1234");
    // The brackets are dropped and the spaces kept.
    QCOMPARE(pb.TelNbr21->text(), QString("+49 30 1234"));
    pb.show();
    Screenshot(pb, "phonebook_typed_number");
  }

  // The setup dialog: a number kept from a hand-edited settings file keeps
  // OK from storing anything and says which field; typing is filtered.
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  ProgramContext ctx(clock);
  ctx.state.WorkDir = dir.path();
  ctx.settings.SettingsFile = std::make_unique<TIniFile>();
  ctx.settings.SettingsFile->SetFileName(dir / "Quorlenc.INI");
  ctx.settings.PhoneBookFile = dir / "Quorlen.Pb";
  ctx.settings.port.Device = "/dev/ttyS4";
  ctx.settings.callOut.SendToOtherPC = true;
  ctx.settings.callOut.DoPaging = true;
  // Set directly, as a hand-edited file would hold it, so it skips the typing filter.
  ctx.settings.callOut.SendToOtherPcNumber = "555;ATS0=1";
  dir.WriteFile("Quorlen.Rrn", " 00000 00 00 N\r\n");
  AllocateRrnTables(ctx.tables);
  ReadRrnLstFromFile(ctx.state, ctx.tables);
  TCallOutSetup::Environment env;
  env.devices = {"/dev/ttyS4"};
  {
    // With no error hook the dialog reports through a message box, which the timer below answers.
    TCallOutSetup d(ctx, env);  // no error hook: the message box the user sees
    auto* pc = d.findChild<QLineEdit*>("SendToOtherPcNumber1");
    auto* pager = d.findChild<QLineEdit*>("PagerCallNumber1");
    QVERIFY(pc != nullptr && pager != nullptr);
    for (int i = 0; i < d.PageControl1->count(); ++i) {
      // Shows the page holding the other PC's number, so the pictures show the field in question.
      if (d.PageControl1->widget(i)->isAncestorOf(pc)) d.PageControl1->setCurrentIndex(i);
    }
    d.show();
    // Each message box is seen, the first one pictured, and answered.
    QStringList boxes;
    QTimer answer;
    // Polls the active modal widget every 50 ms while OK's message box runs its own loop, records
    // its text and accepts it.
    QObject::connect(&answer, &QTimer::timeout, &d, [&boxes] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      boxes << box->text();
      if (boxes.size() == 1) Screenshot(*box, "setup_refused_number");
      box->accept();
    });
    answer.start(50);
    d.OkBtn->click();
    // One box, naming the field and quoting its number.
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith("Telephone Number of Modem of other PC: \"555;ATS0=1\" holds ;"),
             qPrintable(boxes[0]));
    QCOMPARE(d.result(), int(QDialog::Rejected));  // still open
    QVERIFY(d.isVisible());
    // OK stored nothing: the number is unchanged and no schedule file was written.
    QCOMPARE(ctx.settings.callOut.SendToOtherPcNumber, std::string("555;ATS0=1"));
    QVERIFY(!std::filesystem::exists(dir / "Quorlen.sch"));
    pc->clear();
    QTest::keyClicks(pc, "555;ATS0=1");
    // Typed into the setup dialog, the same number is filtered as it is in the phone book.
    QCOMPARE(pc->text(), QString("555T01"));
    Screenshot(d, "setup_typed_number");
    QTest::keyClicks(pager, "5551234;");
    // A trailing ";" typed into the pager field is dropped.
    QCOMPARE(pager->text(), QString("5551234"));
    pc->setText("555");
    d.OkBtn->click();
    // With a number the filter would let through, OK closes the dialog and stores it.
    QCOMPARE(d.result(), int(QDialog::Accepted));
  }
  QCOMPARE(ctx.settings.callOut.SendToOtherPcNumber, std::string("555"));
  ReleaseRrnTables(ctx.tables);
}

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::CallOutWindowsTest)
#include "callout_windows_qtest.moc"
