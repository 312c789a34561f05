// Exit ends the program whatever other windows are open: every optional
// window is shown, Exit is chosen, and the event loop must end; the windows
// that only hide on their close box let the program's own close through.
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include "support/form_rig.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"

namespace quorlen {
namespace {

// Every optional window switched on; the report server on a port the system
// chooses.
constexpr const char* kAllWindowsIni =
    "[Preferences]\r\nConfirmClose=FALSE\r\nRepmonActive=TRUE\r\nPopUpFlag=TRUE\r\n"
    "UseMulti=TRUE\r\nBehaviorValues=TRUE\r\nAlarmCtrActive=TRUE\r\nServerActive=TRUE\r\n"
    "ServerPort=0\r\nDoublePaging=TRUE\r\nSupportServer=TRUE\r\n"
    "[CallOut]\r\nCalloutAlarmListActive=TRUE\r\n[Port]\r\nComPort1=COMB\r\n";

// The windows the user sees besides the main window.
QStringList VisibleWindows(QWidget* main) {
  QStringList names;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != main && w->isVisible() && qobject_cast<QMenu*>(w) == nullptr) {
      names << QString(w->metaObject()->className()).section("::", -1);
    }
  }
  names.sort();
  return names;
}

}  // namespace

class ExitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { rig_.InitTestCase(); }
  void init() { rig_.Init(); }
  void cleanup() { rig_.Stop(); }

  void exitEndsTheEventLoopWithEveryOptionalWindowOpen_data() {
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("Exit") << false;
    QTest::newRow("SIGTERM after Exit") << true;
  }

  void exitEndsTheEventLoopWithEveryOptionalWindowOpen() {
    QFETCH(bool, bySignal);
    // Double paging is decided by the program folder's settings.
    rig_.WriteProgramIni(kAllWindowsIni);
    QVERIFY(rig_.Start(kAllWindowsIni));
    TMainForm& form = *rig_.form;
    // The start-up countdowns: the layout, the port, the multi-link window.
    rig_.Seconds(6);
    ServiceRegistry& r = rig_.ctx().registry;
    for (const char* item :
         {"ReportMonitor1", "PopUp1", "Behavior1", "Server11", "DoublePaging2", "ServerFilter"}) {
      QVERIFY2(r.RunMenuCommand(item), item);
    }
    // Windows without a menu item of their own (the call-out log, the alarm
    // list) are shown as their engine would show them.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() && qobject_cast<QMenu*>(w) == nullptr &&
          qobject_cast<QDialog*>(w) == nullptr && w != &form) {
        w->show();
      }
    }
    const QStringList shown = VisibleWindows(&form);
    for (const char* window : {"TOverView1", "TPopUpForm", "TBehaviorForm", "TMultiPort1",
                               "TServer1", "TDoublePaging1", "TAlarmctr1"}) {
      QVERIFY2(shown.contains(window), qPrintable(window + (" not in " + shown.join(','))));
    }

    testing::ScreenShot(&form, bySignal ? "all_windows_open_sigterm" : "all_windows_open");

    // Exit as the menu runs it, or a close that arrives once the main window
    // has gone (SIGTERM to a program whose close had stalled).
    QTimer::singleShot(0, &form, [&form, bySignal] {
      form.ExitF41Click();
      if (bySignal) QTimer::singleShot(0, &form, [&form] { form.CloseWithoutQuestion(); });
    });
    bool watchdog = false;
    QObject watch;  // ends the watchdog with this test
    QTimer::singleShot(10000, &watch, [&watchdog] {
      watchdog = true;
      QCoreApplication::exit(1);
    });
    const int status = QApplication::exec();
    QVERIFY2(!watchdog, "the event loop did not end");
    QCOMPARE(status, 0);
    QVERIFY(rig_.ctx().state.Closing);
    QVERIFY(!form.isVisible());

    // The windows that hide on their close box let the program's close
    // through, so a quit that closes every window is not refused either.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible()) QVERIFY2(w->close(), w->metaObject()->className());
    }
    QVERIFY2(VisibleWindows(&form).isEmpty(), qPrintable(VisibleWindows(&form).join(',')));
  }

  // Before the program closes, the close box of those windows only hides
  // them: the pop-up list and the monitor go on with their work.
  void closeBoxesOnlyHideWhileTheProgramRuns() {
    QVERIFY(rig_.Start(kAllWindowsIni));
    ServiceRegistry& r = rig_.ctx().registry;
    for (const char* item : {"ReportMonitor1", "PopUp1", "Behavior1"}) r.RunMenuCommand(item);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      const QString name = QString(w->metaObject()->className()).section("::", -1);
      if (name != "TOverView1" && name != "TPopUpForm" && name != "TBehaviorForm") continue;
      QVERIFY2(w->isVisible(), qPrintable(name));
      QVERIFY2(!w->close(), qPrintable(name));
      QVERIFY2(!w->isVisible(), qPrintable(name));
    }
    QVERIFY(!rig_.ctx().state.Closing);
  }

 private:
  testing::FormRig rig_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::ExitTest)
#include "exit_qtest.moc"
