// Where the optional windows open: on the first start (nothing saved) beside
// the main window, not over its reports, and always inside the screen; a
// saved rectangle is the window's frame and comes back as it was saved.
// On a display of the test's own with a window manager, which frames the
// windows and may do so after the program placed them.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "callout/ui/tpopup_form.h"
#include "core/menu_items.h"
#include "mainport/port_rig.h"
#include "mainwindow/palette.h"
#include "mainwindow/ui/settings_dialogs.h"
#include "mainwindow/ui/terminal_widget.h"
#include "mainwindow/ui/tmainform.h"
#include "mainwindow/ui/tpreferencesdlg.h"
#include "mainwindow/ui/tselectcolorform.h"
#include "mainwindow/ui/tselectdlgs.h"
#include "platform/qt/help_topics.h"
#include "platform/qt/status_panel.h"
#include "platform/qt/window_frame.h"
#include "support/form_rig.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"
#include "support/x_session.h"
#include "viewer/ui/tsearchform.h"

namespace quorlen {
namespace {

// Every optional window switched on; the report server on a port the system
// chooses.
constexpr const char* kAllWindowsIni =
    "[Preferences]\r\nConfirmClose=FALSE\r\nRepmonActive=TRUE\r\nPopUpFlag=TRUE\r\n"
    "UseMulti=TRUE\r\nBehaviorValues=TRUE\r\nAlarmCtrActive=TRUE\r\nServerActive=TRUE\r\n"
    "ServerPort=0\r\nDoublePaging=TRUE\r\nSupportServer=TRUE\r\n"
    "[CallOut]\r\nCalloutAlarmListActive=TRUE\r\n[Port]\r\nComPort1=COMB\r\n";

// How the three windows that keep a place are opened on the first start:
// each once the one before is placed, all at once, or each while the window
// manager is still framing the ones before (none of the frames they open
// beside known yet).
enum Opening { OneByOne, AllAtOnce, WhileFraming };

// The windows that keep a place of their own, and the menu items that show
// them.
struct KeptPlace {
  const char* item;
  const char* window;
};
constexpr KeptPlace kKeptPlaces[] = {
    {"PopUp1", "TPopUpForm"},
    {"Behavior1", "TBehaviorForm"},
    {"ReportMonitor1", "TOverView1"},
};
constexpr const char* kKeptPlacesIni =
    "[Preferences]\r\nConfirmClose=FALSE\r\nRepmonActive=TRUE\r\nPopUpFlag=TRUE\r\n"
    "BehaviorValues=TRUE\r\n[Port]\r\nComPort1=COMB\r\n";

QRect ToQRect(const WindowRect& r) {
  return {r.left, r.top, r.width, r.height};
}

QWidget* TopLevel(const char* className) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (QString(w->metaObject()->className()).section("::", -1) == className) return w;
  }
  return nullptr;
}

// Where the window is on the screen, the window manager's frame round it:
// Qt's idea of the frame may lag behind.
QRect Frame(const QWidget* w) {
  return testing::ScreenFrameOf(w).value_or(QRect());
}

QRect Frame(const char* className) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const QString name = QString(w->metaObject()->className()).section("::", -1);
    if (w->isVisible() && name == className) return Frame(w);
  }
  return {};
}

}  // namespace

class WindowPlacesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { rig_.InitTestCase(); }
  void init() { rig_.Init(); }
  void cleanup() { rig_.Stop(); }

  void onTheFirstStartTheWindowsOpenBesideTheMainWindow_data() {
    QTest::addColumn<int>("opening");
    QTest::newRow("one by one") << int{Opening::OneByOne};
    QTest::newRow("all at once") << int{Opening::AllAtOnce};
    QTest::newRow("while the others are framed") << int{Opening::WhileFraming};
  }

  void onTheFirstStartTheWindowsOpenBesideTheMainWindow() {
    QFETCH(int, opening);
    // Nothing saved of any window: the main window at its default place.
    QVERIFY(rig_.Start(kKeptPlacesIni));
    LayOut();
    const QRect area = rig_.form->screen()->availableGeometry();
    const QRect main = MainFrame();
    QVERIFY2(area.contains(main), qPrintable(Where("the main window", main)));
    for (const KeptPlace& k : kKeptPlaces) {
      QVERIFY2(rig_.ctx().registry.RunMenuCommand(k.item), k.item);
      if (opening == Opening::OneByOne) {
        CheckOnScreen(TopLevel(k.window), Opens::Beside, k.window);
        if (QTest::currentTestFailed()) return;
      } else if (opening == Opening::WhileFraming) {
        // What the window manager did meanwhile, and no more.
        QCoreApplication::processEvents();
      }
    }
    for (const KeptPlace& k : kKeptPlaces) {
      CheckOnScreen(TopLevel(k.window), Opens::Beside, k.window);
      if (QTest::currentTestFailed()) return;
    }
    testing::ScreenShot(rig_.form, "windows_first_start");
    // Nor over each other.
    for (const KeptPlace& k : kKeptPlaces) {
      for (const KeptPlace& l : kKeptPlaces) {
        if (&k == &l) break;
        QVERIFY2(!Frame(k.window).intersects(Frame(l.window)),
                 qPrintable(Where(k.window, Frame(k.window)) + " over " +
                            Where(l.window, Frame(l.window))));
      }
    }
    // The pop-up, opened first, is right of the main window, level with it.
    QCOMPARE(Frame("TPopUpForm").topLeft(), QPoint(main.right() + 1, main.top()));

    // Where they are now is what the close saves: the next start puts them
    // there again, frame for frame (the main window too).
    std::map<std::string, QRect> frames;
    for (const KeptPlace& k : kKeptPlaces) frames[k.window] = Frame(k.window);
    rig_.form->close();
    const std::string ini = testing::ReadFile(rig_.ini);
    QVERIFY2(ini.find("PopUpScreenLeft=" + std::to_string(frames["TPopUpForm"].left()) + "\r\n") !=
                 std::string::npos,
             ini.c_str());
    rig_.Stop();
    QVERIFY(rig_.Start(ini));
    LayOut();
    QCOMPARE(MainFrame(), main);
    for (const KeptPlace& k : kKeptPlaces) {
      rig_.ctx().registry.RunMenuCommand(k.item);
      QVERIFY(testing::WaitPlaced(TopLevel(k.window)));
      QCOMPARE(Frame(k.window), frames[k.window]);
    }
  }

  // A window that keeps its place, put by its user where no window opens
  // by itself (and made larger), comes back there at the next start, frame
  // for frame.
  void aWindowPutByItsUserComesBackThere_data() {
    QTest::addColumn<int>("which");
    for (int i = 0; i < int{std::size(kKeptPlaces)}; ++i) {
      QTest::newRow(kKeptPlaces[i].window) << i;
    }
  }

  void aWindowPutByItsUserComesBackThere() {
    QFETCH(int, which);
    const KeptPlace& k = kKeptPlaces[which];
    QVERIFY(rig_.Start(kKeptPlacesIni));
    LayOut();
    QVERIFY(rig_.ctx().registry.RunMenuCommand(k.item));
    QWidget* window = TopLevel(k.window);
    QVERIFY(testing::WaitPlaced(window));
    const QRect opened = Frame(window);
    const QRect main = MainFrame();
    // Neither beside the main window (its right edge, its bottom edge) nor
    // where it opened.
    const QRect area = rig_.form->screen()->availableGeometry();
    const QSize size(opened.width() + 20, opened.height() + 30);
    const QRect wanted(
        QPoint(std::min(main.right() + 91, area.right() - size.width() - 13), main.bottom() + 37),
        size);
    QVERIFY(area.contains(wanted));
    QVERIFY(!wanted.intersects(opened));
    testing::MoveByWindowManager(window, wanted);
    QVERIFY2(QTest::qWaitFor([&] { return Frame(window) == wanted; }, 20000),
             qPrintable(Where(k.window, Frame(window))));
    const QRect put = Frame(window);
    // The program has seen the move.
    QVERIFY2(QTest::qWaitFor([&] { return ToQRect(FrameRectOf(window)) == put; }, 20000),
             qPrintable(Where(k.window, ToQRect(FrameRectOf(window))) + ", put " + Where("", put)));
    testing::ScreenShot(window, QString("put_by_user_") + k.window);
    rig_.form->close();
    const std::string ini = testing::ReadFile(rig_.ini);
    rig_.Stop();

    QVERIFY(rig_.Start(ini));
    LayOut();
    QVERIFY(rig_.ctx().registry.RunMenuCommand(k.item));
    window = TopLevel(k.window);
    QVERIFY(testing::WaitPlaced(window));
    QCOMPARE(Frame(window), put);
  }

  // The three windows that keep a place, never placed by their user, shown
  // together beside a main window wherever its user left it (low on the
  // screen too, where the room is above it): each all on the screen, clear
  // of the main window and of each other. Where the screen has no room for
  // them all (a main window in the middle leaves strips too narrow), they
  // cover each other, but none is stacked right over another, nor over the
  // main window's title bar.
  void windowsNeverMovedOpenClearOfEachOtherWhereverTheMainWindowIs_data() {
    QTest::addColumn<QRect>("main");
    QTest::addColumn<bool>("room");
    QTest::newRow("low, left") << QRect(0, 544, 640, 480) << true;
    QTest::newRow("low, right") << QRect(640, 544, 640, 480) << true;
    QTest::newRow("top, left") << QRect(0, 0, 640, 480) << true;
    QTest::newRow("top, right") << QRect(640, 0, 640, 480) << true;
    QTest::newRow("low, in the middle") << QRect(320, 544, 640, 480) << false;
    QTest::newRow("in the middle") << QRect(320, 272, 640, 480) << false;
  }

  void windowsNeverMovedOpenClearOfEachOtherWhereverTheMainWindowIs() {
    QFETCH(QRect, main);
    QFETCH(bool, room);
    QVERIFY(rig_.Start(std::string(kKeptPlacesIni) + "[TavikTerminal]\r\nScreenLeft=" +
                       std::to_string(main.left()) + "\r\nScreenTop=" + std::to_string(main.top()) +
                       "\r\nScreenWidth=" + std::to_string(main.width()) +
                       "\r\nScreenHeight=" + std::to_string(main.height()) + "\r\n"));
    LayOut();
    QCOMPARE(MainFrame(), main);
    for (const KeptPlace& k : kKeptPlaces) {
      QVERIFY2(rig_.ctx().registry.RunMenuCommand(k.item), k.item);
    }
    const QRect area = rig_.form->screen()->availableGeometry();
    const QRect mainTitle(main.topLeft(), QSize(main.width(), kCascadeStep));
    for (const KeptPlace& k : kKeptPlaces) {
      QVERIFY2(testing::WaitPlaced(TopLevel(k.window)), k.window);
      const QRect frame = Frame(k.window);
      QVERIFY2(area.contains(frame) && !frame.intersects(room ? main : mainTitle),
               qPrintable(Where(k.window, frame) + " not on the screen beside " +
                          Where("the main window", main)));
      for (const KeptPlace& l : kKeptPlaces) {
        if (&k == &l) break;
        const QRect other = Frame(l.window);
        const QPoint apart = frame.topLeft() - other.topLeft();
        QVERIFY2(room ? !frame.intersects(other)
                      : std::max(std::abs(apart.x()), std::abs(apart.y())) >= kCascadeStep,
                 qPrintable(Where(k.window, frame) + " over " + Where(l.window, other)));
      }
    }
    testing::ScreenShot(rig_.form,
                        QString("windows_beside_main_at_%1_%2").arg(main.left()).arg(main.top()));
  }

  // The Report Monitor opened at once after the start shows at its saved
  // frame from its first frame on, and stays there while its timer runs:
  // its place comes with the window, not at its first tick.
  void theReportMonitorShowsAtItsSavedFrameFromItsFirstFrame() {
    const QRect saved(700, 560, 500, 300);
    testing::FrameWatch watch;
    QVERIFY(rig_.Start(
        "[Preferences]\r\nConfirmClose=FALSE\r\nRepmonActive=TRUE\r\n[TavikTerminal]\r\n"
        "RepMonLeft=" +
        std::to_string(saved.left()) + "\r\nRepMonTop=" + std::to_string(saved.top()) +
        "\r\nRepMonWidth=" + std::to_string(saved.width()) +
        "\r\nRepMonHeight=" + std::to_string(saved.height()) + "\r\n[Port]\r\nComPort1=COMB\r\n"));
    rig_.app->ShowMainWindow();
    QVERIFY(rig_.ctx().registry.RunMenuCommand("ReportMonitor1"));
    QWidget* monitor = TopLevel("TOverView1");
    QVERIFY(monitor != nullptr && monitor->isVisible());
    xcb_window_t frame = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
          frame = testing::FrameWindowOf(monitor);
          return frame != 0 && !watch.SinceMapped(frame).empty();
        },
        20000));
    // Its timer's first ticks, and the start-up's countdown.
    for (int i = 0; i < 10; ++i) testing::Tick100ms(*rig_.app);
    LayOut();
    QVERIFY(testing::WaitPlaced(monitor));
    testing::ScreenShot(monitor, "report_monitor_first_frame");
    const std::vector<QRect> seen = watch.SinceMapped(frame);
    for (const QRect& r : seen) QVERIFY2(r == saved, qPrintable(Where("the monitor", r)));
  }

  // The main window shows at the frame its layout saved from its first
  // frame on (it is not shown elsewhere until the start-up's countdown lays
  // it out), and its menu answers a click as soon as it is seen there.
  void theMainWindowShowsAtItsSavedFrameFromItsFirstFrame() {
    const QRect saved(300, 200, 700, 500);
    testing::FrameWatch watch;
    QVERIFY(rig_.Start(
        "[Preferences]\r\nConfirmClose=FALSE\r\n[TavikTerminal]\r\nScreenLeft=" +
        std::to_string(saved.left()) + "\r\nScreenTop=" + std::to_string(saved.top()) +
        "\r\nScreenWidth=" + std::to_string(saved.width()) +
        "\r\nScreenHeight=" + std::to_string(saved.height()) + "\r\n[Port]\r\nComPort1=COMB\r\n"));
    TMainForm& form = *rig_.form;
    rig_.app->ShowMainWindow();
    xcb_window_t frame = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
          frame = testing::FrameWindowOf(&form);
          return frame != 0 && !watch.SinceMapped(frame).empty();
        },
        20000));
    QCOMPARE(watch.SinceMapped(frame).front(), saved);

    // A click on the menu where the window is seen.
    const std::optional<QRect> client = testing::ScreenClientOf(&form);
    QVERIFY(client);
    QAction* menu = form.menuItem(menu_item::Menu1);
    const QPoint at = client->topLeft() +
                      form.menuBar()->mapTo(&form, form.menuBar()->actionGeometry(menu).center());
    QProcess::execute(
        "xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    QVERIFY2(
        QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu->menu(); }, 20000),
        "the menu did not open");
    menu->menu()->close();

    // The start-up's countdown lays the window out where it is.
    rig_.Seconds(3);
    QVERIFY(form.program().state().LayoutReady);
    QVERIFY(testing::WaitPlaced(&form));
    testing::ScreenShot(&form, "main_window_first_frame");
    for (const QRect& r : watch.SinceMapped(frame)) QCOMPARE(r, saved);
  }

  // At the default size every status panel shows its text whole in each
  // state the program puts it in: the port counting down to its next try, a
  // network connection's peers, the viewer with the longest exchange and
  // filter names chosen, a search, a print to a file's long path, multi-link
  // mode with a link that fails and the report server that cannot listen.
  void theStatusPanelsShowTheirTextsWholeAtTheDefaultSize() {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const std::string refused = std::to_string(probe.serverPort());
    probe.close();  // nobody answers there
    // An exchange name of its 18 characters, a filter name of the 34 its
    // file holds.
    rig_.WriteProgramFile("Quorlen.Exc", "EXCH05=STOCKHOLM-CENTRAL1\r\n");
    rig_.WriteProgramFile("Quorlen.Fil", "FILTER41=" + std::string(40, '1') +
                                             " : ALARMS AND FAULTS OF THE TRUNK NET\r\n");
    // The address as long as a dotted address gets, on this machine.
    QVERIFY(
        rig_.Start("[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMA\r\n"
                   "IPAddress=127.100.200.201\r\nIpPort=" +
                   refused + "\r\n"));
    LayOut();
    QTRY_COMPARE(MainFrame().size(), QSize(640, 480));
    TMainForm& form = *rig_.form;

    // The first opening, a second later, is refused: the countdown to the
    // next try in the port's panel.
    for (int s = 0; s < 20 && !form.statusLine(1)->text().startsWith(" Opening of TCP/IP"); ++s) {
      Second();
    }
    QVERIFY2(form.statusLine(1)->text().startsWith(" Opening of TCP/IP delayed by "),
             qPrintable(form.statusLine(1)->text()));
    CheckPanelsWhole("status_panels_port_countdown");
    if (QTest::currentTestFailed()) return;

    // A network connection's peers on the message line.
    const std::string peer = " IP Connected (Own IP=192.168.100.200)->(192.168.100.201:23)";
    form.SetStatusLine(2, peer);
    for (int i = 0; i < 10 && form.statusLine(2)->text().toStdString() != peer; ++i) Second();
    QCOMPARE(form.statusLine(2)->text().toStdString(), peer);
    CheckPanelsWhole("status_panels_peers");
    if (QTest::currentTestFailed()) return;

    // The viewer, the filter and the exchange chosen, while the port counts
    // on.
    form.F8prior2Click();
    ChooseNumber(&SettingsDialogs::F3filterClick, "41");
    ChooseNumber(&SettingsDialogs::F4Exchange1Click, "5");
    QCOMPARE(int{rig_.ctx().tables.ActiveFilterNo}, 41);
    QCOMPARE(int{rig_.ctx().tables.ExchangeFilter}, 5);
    QVERIFY2(form.statusLine(3)->text().contains("STOCKHOLM-CENTRAL1/ALARMS AND FAULTS"),
             qPrintable(form.statusLine(3)->text()));
    Second();
    CheckPanelsWhole("status_panels_viewer_selection");
    if (QTest::currentTestFailed()) return;

    // A search defined.
    form.F7Search1Click();
    TSearchForm* search = form.searchForm();
    search->SearchStr->setEditText("TRUNK GROUP BLOCKED");
    search->OkBtn->click();
    QVERIFY(rig_.ctx().viewer.SearchActive);
    CheckPanelsWhole("status_panels_search");
    if (QTest::currentTestFailed()) return;
    form.Esc1Click();
    form.Esc1Click();
    QVERIFY(!rig_.ctx().viewer.ViewingMode);

    // A print to a file, its path and the queue's position in the panel.
    rig_.ctx().printQueue.PrintToFile = true;
    rig_.ctx().copyQueue.CopyTargetName =
        rig_.data + "Printouts/Quorlen printout of 2024-03-10 12.00.00.txt";
    form.ShowStatusLines();
    CheckPanelsWhole("status_panels_print_to_file");
    if (QTest::currentTestFailed()) return;
    rig_.ctx().printQueue.PrintToFile = false;
    rig_.ctx().copyQueue.CopyTargetName.clear();
    rig_.Stop();

    // The report server switched on at a port another program holds, then
    // multi-link mode switched on in the Preferences, its link refused.
    QVERIFY(rig_.Start(
        "[Preferences]\r\nConfirmClose=FALSE\r\n"
        "[MultiPort]\r\nSocket01Active=TRUE\r\n"
        "Socket01Address=127.100.200.201\r\nSocket01Port=" +
        refused + "\r\n[Port]\r\nComPort1=COMA\r\nIPAddress=127.100.200.201\r\nIpPort=" + refused +
        "\r\n"));
    LayOut();
    QTRY_COMPARE(MainFrame().size(), QSize(640, 480));
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::Any, 0));
    PreferencesSettings& p = rig_.ctx().settings.preferences;
    p.ServerActive = true;
    p.ServerPort = taken.serverPort();
    QVERIFY(rig_.ctx().registry.SwitchService(kServerService, true));
    QVERIFY2(rig_.form->statusLine(2)->text().startsWith("Server port "),
             qPrintable(rig_.form->statusLine(2)->text()));
    CheckPanelsWhole("status_panels_server");
    if (QTest::currentTestFailed()) return;
    rig_.form->settingsDialogs().runner().driver = [](QDialog& d) {
      auto& preferences = dynamic_cast<TPreferencesDlg&>(d);
      preferences.box("UseMulti1")->click();
      preferences.findChild<QPushButton*>("OKBtn")->click();
    };
    rig_.form->settingsDialogs().PreferencesClick();
    rig_.form->settingsDialogs().runner().driver = nullptr;
    QCOMPARE(rig_.form->statusLine(1)->text(), QString("Multi Port"));
    // Its message waits until the server's has had its time.
    for (int s = 0; s < 10 && !rig_.form->statusLine(2)->text().startsWith("Multi-link mode is on");
         ++s) {
      Second();
    }
    QVERIFY2(rig_.form->statusLine(2)->text().startsWith("Multi-link mode is on"),
             qPrintable(rig_.form->statusLine(2)->text()));
    CheckPanelsWhole("status_panels_multi_link_on");
    if (QTest::currentTestFailed()) return;
    for (int s = 0; s < 20 && !rig_.form->statusLine(2)->text().contains("MultiPort=01"); ++s) {
      Second();
    }
    QVERIFY2(rig_.form->statusLine(2)->text().contains("MultiPort=01"),
             qPrintable(rig_.form->statusLine(2)->text()));
    CheckPanelsWhole("status_panels_multi_link");
    if (QTest::currentTestFailed()) return;
  }

  // At its default width the pop-up shows each alarm line whole, its 44
  // characters, in the current list with more lines than it holds and in
  // the reload list (its larger letters).
  void thePopUpShowsWholeAlarmLinesAtItsDefaultWidth() {
    testing::FakeExchange exchange;
    QVERIFY(
        rig_.Start("[Preferences]\r\nConfirmClose=FALSE\r\nPopUpFlag=TRUE\r\n"
                   "NonUrgentFlag=TRUE\r\nLowUrgentFlag=TRUE\r\n[Port]\r\nComPort1=COMA\r\n"
                   "IPAddress=127.0.0.1\r\nIpPort=" +
                   std::to_string(exchange.port()) + "\r\n"));
    LayOut();
    Second();  // the port opens
    QVERIFY(exchange.WaitForClient());
    QVERIFY(testing::WaitUntil(
        [&] { return rig_.form->program().portEngine().state().PortConnected; }));
    constexpr int kAlarms = 60;
    std::string alarms;
    for (int n = 0; n < kAlarms; ++n) {
      char time[16];
      std::snprintf(time, sizeof time, "11:%02d:%02d", n / 60, n % 60);
      char urgency[64];
      std::snprintf(urgency, sizeof urgency, "%s    SEQ=%04d+  %04d ALARM REPORT",
                    n % 2 != 0 ? "***" : "  *", n + 1, 2104 + n % 3);
      std::vector<std::string> lines{testing::Header(time), urgency};
      for (int i = 2; i < 12; ++i) lines.push_back("    ALARM LINE " + std::to_string(i));
      alarms += testing::Framed(lines);
    }
    exchange.Send(alarms);
    auto* popUp = rig_.form->findChild<TPopUpForm*>();
    QVERIFY(popUp != nullptr);
    using Box = PopUpService::Box;
    QVERIFY(testing::WaitUntil([&] {
      testing::Tick100ms(*rig_.app);
      rig_.runtime().AppIdle();
      return popUp->LineCount(Box::Alarm) == kAlarms;
    }));
    rig_.runtime().Timer500msecTimer();  // the blink shows what the list took
    QVERIFY(rig_.ctx().registry.RunMenuCommand("PopUp1"));
    QVERIFY(testing::WaitPlaced(popUp));
    testing::ScreenShot(popUp, "popup_current_list");
    CheckLinesWhole(popUp->AlarmBox, "the current list");
    if (QTest::currentTestFailed()) return;
    QVERIFY(popUp->AlarmBox->verticalScrollBar()->isVisible());  // more lines than it holds

    popUp->PageCntl->setCurrentIndex(1);
    popUp->DateInput->setText("20240310");
    popUp->ReloadBtn->click();
    QTRY_VERIFY(popUp->LineCount(Box::Reload) == kAlarms);
    QTRY_COMPARE(popUp->ReloadBox->model()->rowCount(), kAlarms);
    testing::ScreenShot(popUp, "popup_reload_list");
    CheckLinesWhole(popUp->ReloadBox, "the reload list");
  }

  // Every window opens all on the screen, at least as large as its layout
  // needs, and never over the main window's title bar and menu: on the
  // first start beside the main window (the server filter in the middle of
  // the screen), on the next where the first start's close left it. The
  // modal colour dialog shows all of its sample.
  void everyWindowOpensOnTheScreenAtItsPlaceAtEveryStart() {
    // Double paging is decided by the program folder's settings.
    rig_.WriteProgramIni(kAllWindowsIni);
    std::string ini = kAllWindowsIni;
    for (const char* start : {"first start", "next start"}) {
      QVERIFY(rig_.Start(ini));
      LayOut();
      // The start-up countdowns: the port, the multi-link window.
      rig_.Seconds(3);
      OpenEveryWindow(start);
      if (QTest::currentTestFailed()) return;
      rig_.form->close();
      ini = testing::ReadFile(rig_.ini);
      rig_.Stop();
    }
  }

  // A window the program shows at start-up, while the window manager is
  // still framing the main window, ends all on the screen beside it, its
  // title bar within reach, at every start.
  void aWindowShownAtStartUpEndsOnTheScreen() {
    rig_.WriteProgramIni(kAllWindowsIni);
    for (int run = 1; run <= 10; ++run) {
      QVERIFY(rig_.Start(kAllWindowsIni));
      LayOut();
      QWidget* paging = TopLevel("TDoublePaging1");
      QVERIFY(paging != nullptr);
      const QRect area = rig_.form->screen()->availableGeometry();
      QVERIFY(testing::WaitPlaced(paging));
      QVERIFY2(area.contains(Frame(paging)) && !Frame(paging).intersects(MainFrame()),
               qPrintable(QString("start %1: %2 beside %3")
                              .arg(run)
                              .arg(Where("TDoublePaging1", Frame(paging)))
                              .arg(Where("the main window", MainFrame()))));
      rig_.Stop();
    }
  }

  // A saved rectangle partly off the screen (another screen's, an older
  // resolution's) comes back inside it, title bar and all.
  void aSavedRectangleOffTheScreenIsBroughtIn() {
    QVERIFY(
        rig_.Start("[Preferences]\r\nConfirmClose=FALSE\r\nRepmonActive=TRUE\r\n[TavikTerminal]\r\n"
                   "RepMonTop=-40\r\nRepMonLeft=-5000\r\nRepMonHeight=300\r\nRepMonWidth=400\r\n"
                   "[Port]\r\nComPort1=COMB\r\n"));
    LayOut();
    rig_.ctx().registry.RunMenuCommand("ReportMonitor1");
    const QRect area = rig_.form->screen()->availableGeometry();
    QVERIFY(testing::WaitPlaced(TopLevel("TOverView1")));
    QCOMPARE(Frame("TOverView1").topLeft(), area.topLeft());
    QCOMPARE(Frame("TOverView1").height(), 300);
  }

 private:
  // How a window of the table opens.
  enum class Opens { Beside, Centred, Modal };

  // Opens the windows one after the other, each checked on the screen.
  void OpenEveryWindow(const char* start) {
    struct Window {
      const char* command;  // nullptr: shown as its engine shows it
      const char* name;
      Opens opens;
    };
    const Window windows[] = {
        {"PopUp1", "TPopUpForm", Opens::Beside},
        {"Server11", "TServer1", Opens::Beside},
        {"DoublePaging2", "TDoublePaging1", Opens::Beside},
        {"ServerFilter", "TServerFilterForm1", Opens::Centred},
        {"CallOutWindow1", "TAlarmctr1", Opens::Beside},
        {"ParametersAltP2", "TMultiPort1", Opens::Beside},
        {nullptr, "TCalloutAlarmListForm", Opens::Beside},
        {"Help", "QTextBrowser", Opens::Beside},
        {"Colors1", "TSelectColorForm", Opens::Modal},
        {"Preferences", "TPreferencesDlg", Opens::Modal},
    };
    for (const Window& w : windows) {
      const QString where = QString("%1, %2").arg(start, w.name);
      if (w.opens == Opens::Modal) {
        bool seen = false;
        QTimer::singleShot(0, rig_.form, [&] {
          QWidget* dialog = QApplication::activeModalWidget();
          if (dialog == nullptr) return;
          seen = true;
          CheckOnScreen(dialog, w.opens, where);
          if (auto* colours = qobject_cast<TSelectColorForm*>(dialog)) {
            CheckColourSampleWhole(*colours->findChild<TerminalWidget*>("Terminal"));
          }
          testing::ScreenShot(dialog, QString("window_") + w.name);
          qobject_cast<QDialog*>(dialog)->reject();
        });
        QVERIFY2(Choose(w.command), w.command);
        QVERIFY2(seen, qPrintable(where + " did not open"));
        if (QTest::currentTestFailed()) return;
        continue;
      }
      if (w.command == nullptr) {
        QWidget* window = TopLevel(w.name);
        QVERIFY2(window != nullptr, w.name);
        window->show();
      } else if (std::string(w.command) == "Help") {
        ShowInHelpWindow(HelpTopicUrl(0));
      } else {
        QVERIFY2(Choose(w.command), w.command);
      }
      QWidget* window = TopLevel(w.name);
      QVERIFY2(window != nullptr && window->isVisible(), qPrintable(where));
      CheckOnScreen(window, w.opens, where);
      if (QTest::currentTestFailed()) return;
      testing::ScreenShot(window, QString("window_") + w.name);
    }
  }

  // The window, once the window manager has framed and placed it, is all on
  // the screen, clear of the main window's title bar and menu (a window
  // beside it clear of all of it), and as large as its layout needs.
  void CheckOnScreen(QWidget* window, Opens opens, const QString& name) {
    const QRect area = rig_.form->screen()->availableGeometry();
    const QRect main = MainFrame();
    const QWidget* menu = rig_.form->menuWidget();
    const QRect top(
        main.topLeft(),
        QPoint(main.right(), menu != nullptr ? menu->mapToGlobal(menu->rect().bottomLeft()).y()
                                             : rig_.form->geometry().top()));
    QVERIFY2(testing::WaitPlaced(window), qPrintable(name + " not placed"));
    const QRect frame = Frame(window);
    QVERIFY2(area.contains(frame) && !frame.intersects(top) &&
                 (opens != Opens::Beside || !frame.intersects(main)),
             qPrintable(Where(name, frame) + " not on the screen beside " +
                        Where("the main window", main)));
    if (opens == Opens::Centred) {
      QVERIFY2((Frame(window).center() - area.center()).manhattanLength() <= 2,
               qPrintable(Where(name, Frame(window)) + " not centred"));
    }
    // Its layout may still be growing it.
    const auto roomy = [&] {
      const QSize needs = window->minimumSizeHint();
      return window->width() >= needs.width() && window->height() >= needs.height();
    };
    QVERIFY2(QTest::qWaitFor(roomy, 20000),
             qPrintable(Where(name, Frame(window)) + " smaller than its layout needs"));
  }

  QRect MainFrame() const { return Frame(rig_.form); }

  // The colour sample as drawn: its 53 columns in view, its lines' ends
  // ("ALARM STAT", the dashes) at least a blank column inside the box's
  // right edge, so that the sample is seen to end there.
  static void CheckColourSampleWhole(TerminalWidget& sample) {
    const int cell = sample.cellSize().width();
    const int columns = sample.viewport()->width() / cell;
    QVERIFY2(columns >= kColourSampleColumns, qPrintable(QString::number(columns)));
    const QImage drawn = sample.viewport()->grab().toImage();
    const QRgb blank = drawn.pixel(0, 0);
    int left = drawn.width(), right = -1;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        if (drawn.pixel(x, y) == blank) continue;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    // The text's columns 5 ("STR24", "ALARM REPORT") to 53 ("ALARM STAT").
    QVERIFY2(right - left + 1 > (kColourSampleColumns - 5) * cell,
             qPrintable(QString("ink from %1 to %2, cells of %3").arg(left).arg(right).arg(cell)));
    QVERIFY2(drawn.width() - 1 - right >= cell,
             qPrintable(QString("the sample ends %1 pixels before the box's edge, a column is %2")
                            .arg(drawn.width() - 1 - right)
                            .arg(cell)));
  }

  // Every line of the list drawn whole inside it: no line wider than the
  // room its scroll bars leave.
  static void CheckLinesWhole(QListView* list, const char* name) {
    QAbstractItemModel* rows = list->model();
    QVERIFY2(rows->rowCount() > 0, name);
    const QRect room = list->viewport()->rect();
    for (int row = 0; row < rows->rowCount(); ++row) {
      const QModelIndex index = rows->index(row, 0);
      const QString line = index.data().toString();
      QCOMPARE(line.size(), 44);
      const QRect drawn = list->visualRect(index);
      const int text = list->fontMetrics().horizontalAdvance(line);
      QVERIFY2(drawn.left() >= room.left() && drawn.right() <= room.right() && text < drawn.width(),
               qPrintable(QString("%1, line %2: %3 pixels of text in %4 of a room of %5 (%6)")
                              .arg(name)
                              .arg(row)
                              .arg(text)
                              .arg(drawn.width())
                              .arg(room.width())
                              .arg(line)));
    }
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
  }

  // A second of the program: its timers, and what the sockets did meanwhile.
  void Second() {
    rig_.clock.AdvanceSeconds(1);
    rig_.runtime().Timer1SecTimer();
    testing::Tick100ms(*rig_.app);
    QTest::qWait(20);
    rig_.runtime().Timer10MsecTimer();  // the links' pump
    testing::Tick100ms(*rig_.app);
  }

  // The selection dialog (F3, F4) closed with number typed.
  void ChooseNumber(void (SettingsDialogs::*open)(), const char* number) {
    rig_.form->settingsDialogs().runner().driver = [number](QDialog& d) {
      auto& dialog = dynamic_cast<TSelectNumberDlg&>(d);
      dialog.Number->setText(number);
      dialog.OkBtnClick();
    };
    (rig_.form->settingsDialogs().*open)();
    rig_.form->settingsDialogs().runner().driver = nullptr;
  }

  // Each status panel, laid out at the window's size, draws its whole text,
  // inside the window.
  void CheckPanelsWhole(const char* state) {
    TMainForm& form = *rig_.form;
    form.ShowStatusLines();
    testing::ScreenShot(&form, state);
    for (int n = 0; n < 4; ++n) {
      const QLabel* panel = form.statusLine(n);
      const auto whole = [&] {
        const QRect inWindow(panel->mapTo(&form, QPoint(0, 0)), panel->size());
        return panel->isVisible() && form.rect().contains(inWindow) &&
               Drawn(panel) == panel->text();
      };
      QVERIFY2(QTest::qWaitFor(whole, 20000),
               qPrintable(QString("%1: panel %2 draws \"%3\" of \"%4\"")
                              .arg(state)
                              .arg(n)
                              .arg(Drawn(panel))
                              .arg(panel->text())));
    }
  }

  // What a panel draws of its text at its present size.
  static QString Drawn(const QLabel* panel) {
    if (const auto* p = dynamic_cast<const StatusPanel*>(panel)) return p->shownText();
    // A plain label: one line, as much as its width holds.
    const QString text = panel->text();
    return panel->fontMetrics().horizontalAdvance(text) <= panel->contentsRect().width()
               ? text
               : panel->fontMetrics().elidedText(text, Qt::ElideRight,
                                                 panel->contentsRect().width());
  }

  static QString Where(const QString& name, const QRect& r) {
    return QString("%1 at %2,%3 %4x%5")
        .arg(name)
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
  }

  // The menu item chosen, as a subsystem or the main window carries it out.
  bool Choose(const char* item) {
    if (rig_.ctx().registry.RunMenuCommand(item)) return true;
    QAction* action = rig_.form->menuItem(item);
    if (action == nullptr) return false;
    action->trigger();
    return true;
  }

  // The start-up countdown shows the main window in its saved layout, and
  // the window manager frames it there.
  void LayOut() {
    rig_.Seconds(3);
    QVERIFY(rig_.form->isVisible());
    QVERIFY(testing::WaitPlaced(rig_.form));
  }

  testing::FormRig rig_;
};

}  // namespace quorlen

// Where a window lands is the window manager's doing, which no offscreen
// platform shows.
static int RunWindowPlaces(int argc, char** argv) {
  QTEST_SET_MAIN_SOURCE_PATH
  return quorlen::testing::RunOnOwnDisplay<quorlen::WindowPlacesTest>("window_places_qtest", argc,
                                                                      argv);
}
QUORLEN_QTEST_RUN(RunWindowPlaces)
#include "window_places_qtest.moc"
