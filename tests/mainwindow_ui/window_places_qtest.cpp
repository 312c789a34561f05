// Where the optional windows open: on the first start (nothing saved) beside
// the main window, not over its reports, and always inside the screen; a
// saved rectangle is the window's frame and comes back as it was saved.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include "mainwindow/palette.h"
#include "mainwindow/ui/terminal_widget.h"
#include "mainwindow/ui/tselectcolorform.h"
#include "platform/qt/help_topics.h"
#include "support/form_rig.h"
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

QWidget* TopLevel(const char* className) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (QString(w->metaObject()->className()).section("::", -1) == className) return w;
  }
  return nullptr;
}

QRect Frame(const char* className) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const QString name = QString(w->metaObject()->className()).section("::", -1);
    if (w->isVisible() && name == className) {
      return w->frameGeometry();
    }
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

  void onTheFirstStartTheWindowsOpenBesideTheMainWindow() {
    // Nothing saved of any window: the main window at its default place.
    QVERIFY(
        rig_.Start("[Preferences]\r\nConfirmClose=FALSE\r\nRepmonActive=TRUE\r\nPopUpFlag=TRUE\r\n"
                   "BehaviorValues=TRUE\r\n[Port]\r\nComPort1=COMB\r\n"));
    LayOut();
    const QRect area = rig_.form->screen()->availableGeometry();
    const QRect main = rig_.form->frameGeometry();
    QVERIFY(area.contains(main));
    ServiceRegistry& r = rig_.ctx().registry;
    for (const char* item : {"PopUp1", "Behavior1", "ReportMonitor1"}) {
      QVERIFY2(r.RunMenuCommand(item), item);
      Settle();
    }
    testing::ScreenShot(rig_.form, "windows_first_start");
    for (const char* window : {"TPopUpForm", "TBehaviorForm", "TOverView1"}) {
      const QRect frame = Frame(window);
      QVERIFY2(frame.isValid(), window);
      QVERIFY2(area.contains(frame), qPrintable(QString("%1 %2,%3 %4x%5 off the screen")
                                                    .arg(window)
                                                    .arg(frame.x())
                                                    .arg(frame.y())
                                                    .arg(frame.width())
                                                    .arg(frame.height())));
      QVERIFY2(!frame.intersects(main),
               qPrintable(QString("%1 %2,%3 %4x%5 over the main window %6,%7 %8x%9")
                              .arg(window)
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(main.x())
                              .arg(main.y())
                              .arg(main.width())
                              .arg(main.height())));
    }
    // Nor over each other.
    const char* const windows[] = {"TPopUpForm", "TBehaviorForm", "TOverView1"};
    for (int i = 0; i < 3; ++i) {
      for (int j = i + 1; j < 3; ++j) {
        QVERIFY2(!Frame(windows[i]).intersects(Frame(windows[j])),
                 qPrintable(QString("%1 over %2").arg(windows[i], windows[j])));
      }
    }
    // The pop-up, opened first, is right of the main window, level with it.
    QCOMPARE(Frame("TPopUpForm").topLeft(), QPoint(main.right() + 1, main.top()));

    // Where they are now is what the close saves: the next start puts them
    // there again, frame for frame (the main window too).
    const QRect popUp = Frame("TPopUpForm");
    const QRect behaviour = Frame("TBehaviorForm");
    rig_.form->close();
    const std::string ini = testing::ReadFile(rig_.ini);
    QVERIFY2(
        ini.find("PopUpScreenLeft=" + std::to_string(popUp.left()) + "\r\n") != std::string::npos,
        ini.c_str());
    rig_.Stop();
    QVERIFY(rig_.Start(ini));
    LayOut();
    rig_.ctx().registry.RunMenuCommand("PopUp1");
    Settle();
    rig_.ctx().registry.RunMenuCommand("Behavior1");
    Settle();
    QTRY_COMPARE(rig_.form->frameGeometry(), main);
    QTRY_COMPARE(Frame("TPopUpForm"), popUp);
    QTRY_COMPARE(Frame("TBehaviorForm"), behaviour);
  }

  // At the default size every status panel shows its text whole, the
  // message line a network connection's peers too.
  void theStatusPanelsShowTheirTextsWholeAtTheDefaultSize() {
    QVERIFY(rig_.Start(testing::kNoPortIni));
    LayOut();
    QCOMPARE(rig_.form->frameGeometry().size(), QSize(640, 480));
    const std::string peer = " IP Connected (Own IP=192.168.100.200)->(192.168.100.201:23)";
    for (const std::string& message : {std::string(" F8:Activate Viewer"), peer}) {
      rig_.form->SetStatusLine(1, "TCP/IP");
      rig_.form->SetStatusLine(2, message);
      // A message held on the line gives way within its time.
      for (int i = 0; i < 10 && rig_.form->statusLine(2)->text().toStdString() != message; ++i) {
        rig_.clock.AdvanceSeconds(1);
        rig_.runtime().Timer1SecTimer();
        testing::Tick100ms(*rig_.app);
      }
      rig_.form->Status("");
      for (int n = 0; n < 4; ++n) {
        const QLabel* panel = rig_.form->statusLine(n);
        const QString text = panel->text();
        QVERIFY2(n != 2 || text.toStdString() == message, qPrintable(text));
        QVERIFY2(panel->fontMetrics().horizontalAdvance(text) <= panel->contentsRect().width(),
                 qPrintable(QString("panel %1 cuts \"%2\" to %3 pixels")
                                .arg(n)
                                .arg(text)
                                .arg(panel->contentsRect().width())));
      }
    }
    testing::ScreenShot(rig_.form, "main_window_status_panels");
  }

  // Every window without a place of its own opens all on the screen: beside
  // the main window (the server filter in the middle of the screen), at
  // least as large as its layout needs; the modal colour dialog shows all of
  // its sample.
  void everyWindowOpensOnTheScreenAtItsPlace() {
    // Double paging is decided by the program folder's settings.
    rig_.WriteProgramIni(kAllWindowsIni);
    QVERIFY(rig_.Start(kAllWindowsIni));
    // The start-up countdowns: the layout, the port, the multi-link window.
    LayOut();
    for (int i = 0; i < 3; ++i) {
      rig_.clock.AdvanceSeconds(1);
      rig_.runtime().Timer1SecTimer();
    }
    const QRect area = rig_.form->screen()->availableGeometry();
    const QRect main = rig_.form->frameGeometry();
    struct Window {
      const char* command;  // nullptr: shown as its engine shows it
      const char* name;
      bool centred;
    };
    const Window windows[] = {
        {"Server11", "TServer1", false},
        {"DoublePaging2", "TDoublePaging1", false},
        {"ServerFilter", "TServerFilterForm1", true},
        {"CallOutWindow1", "TAlarmctr1", false},
        {"ParametersAltP2", "TMultiPort1", false},
        {nullptr, "TCalloutAlarmListForm", false},
        {"Help", "QTextBrowser", false},
    };
    for (const Window& w : windows) {
      if (w.command == nullptr) {
        QWidget* window = TopLevel(w.name);
        QVERIFY2(window != nullptr, w.name);
        window->show();
      } else if (std::string(w.command) == "Help") {
        ShowInHelpWindow(HelpTopicUrl(0));
      } else {
        QVERIFY2(Choose(w.command), w.command);
      }
      Settle();
      QWidget* window = TopLevel(w.name);
      QVERIFY2(window != nullptr && window->isVisible(), w.name);
      const QRect frame = window->frameGeometry();
      const QString where = QString("%1 at %2,%3 %4x%5")
                                .arg(w.name)
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height());
      QVERIFY2(area.contains(frame), qPrintable(where + " is off the screen"));
      const QSize needs = window->minimumSizeHint();
      QVERIFY2(window->width() >= needs.width() && window->height() >= needs.height(),
               qPrintable(where + " is smaller than its layout needs"));
      if (w.centred) {
        QVERIFY2((frame.center() - area.center()).manhattanLength() <= 2,
                 qPrintable(where + " is not centred"));
      } else {
        QVERIFY2(!frame.intersects(main), qPrintable(where + " is over the main window"));
      }
      testing::ScreenShot(window, QString("window_") + w.name);
    }

    // The colour dialog: all 53 columns of its sample in view.
    bool seen = false;
    QTimer::singleShot(0, rig_.form, [&] {
      auto* dialog = qobject_cast<TSelectColorForm*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      seen = true;
      Settle();
      const QRect frame = dialog->frameGeometry();
      QVERIFY(area.contains(frame));
      TerminalWidget* sample = dialog->findChild<TerminalWidget*>("Terminal");
      const int columns = (sample->viewport()->width()) / sample->cellSize().width();
      QVERIFY2(columns >= kColourSampleColumns, qPrintable(QString::number(columns)));
      testing::ScreenShot(dialog, "window_TSelectColorForm");
      dialog->reject();
    });
    QVERIFY(Choose("Colors1"));
    QVERIFY(seen);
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
    // The monitor takes its saved rectangle from its own timer.
    for (int i = 0; i < 10; ++i) testing::Tick100ms(*rig_.app);
    Settle();
    const QRect area = rig_.form->screen()->availableGeometry();
    const QRect frame = Frame("TOverView1");
    QVERIFY(area.contains(frame));
    QCOMPARE(frame.topLeft(), area.topLeft());
    QCOMPARE(frame.height(), 300);
  }

 private:
  // The menu item chosen, as a subsystem or the main window carries it out.
  bool Choose(const char* item) {
    if (rig_.ctx().registry.RunMenuCommand(item)) return true;
    QAction* action = rig_.form->menuItem(item);
    if (action == nullptr) return false;
    action->trigger();
    return true;
  }

  // The start-up countdown shows the main window in its saved layout.
  void LayOut() {
    for (int i = 0; i < 3; ++i) {
      rig_.clock.AdvanceSeconds(1);
      rig_.runtime().Timer1SecTimer();
    }
    QVERIFY(rig_.form->isVisible());
    Settle();
  }

  // A window manager frames and places the windows meanwhile (the offscreen
  // platform at once).
  static void Settle() {
    if (QGuiApplication::platformName() == "offscreen") return;
    QTest::qWait(300);
  }

  testing::FormRig rig_;
};

}  // namespace quorlen

// The offscreen platform's screen is 800 by 600, smaller than any screen the
// program runs on: the test gives it one of 1280 by 1024.
int main(int argc, char** argv) {
  QTemporaryDir dir;
  if (qEnvironmentVariable("QT_QPA_PLATFORM") == "offscreen" && dir.isValid()) {
    const QString config = dir.path() + "/screens.json";
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280,
                     "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
      file.close();
      qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    }
  }
  QApplication app(argc, argv);
  quorlen::WindowPlacesTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "window_places_qtest.moc"
