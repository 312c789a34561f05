// Where the optional windows open: on the first start (nothing saved) beside
// the main window, not over its reports, and always inside the screen; a
// saved rectangle is the window's frame and comes back as it was saved.
// On a display of the test's own with a window manager, which frames the
// windows and may do so after the program placed them.
#include <QAction>
#include <QApplication>
#include <QDialog>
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
#include "support/qtest_main.h"
#include "support/screenshots.h"
#include "support/x_session.h"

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

  void onTheFirstStartTheWindowsOpenBesideTheMainWindow() {
    // Nothing saved of any window: the main window at its default place.
    QVERIFY(
        rig_.Start("[Preferences]\r\nConfirmClose=FALSE\r\nRepmonActive=TRUE\r\nPopUpFlag=TRUE\r\n"
                   "BehaviorValues=TRUE\r\n[Port]\r\nComPort1=COMB\r\n"));
    LayOut();
    const QRect area = rig_.form->screen()->availableGeometry();
    QTRY_VERIFY(testing::ScreenFrameOf(rig_.form) && area.contains(MainFrame()));
    const QRect main = MainFrame();
    ServiceRegistry& r = rig_.ctx().registry;
    const char* const windows[] = {"TPopUpForm", "TBehaviorForm", "TOverView1"};
    const char* const items[] = {"PopUp1", "Behavior1", "ReportMonitor1"};
    for (int i = 0; i < 3; ++i) {
      QVERIFY2(r.RunMenuCommand(items[i]), items[i]);
      // Read once the window manager has framed it and it took its place.
      CheckOnScreen(TopLevel(windows[i]), Opens::Beside, windows[i]);
      if (QTest::currentTestFailed()) return;
    }
    testing::ScreenShot(rig_.form, "windows_first_start");
    // Nor over each other.
    for (int i = 0; i < 3; ++i) {
      for (int j = i + 1; j < 3; ++j) {
        QVERIFY2(!Frame(windows[i]).intersects(Frame(windows[j])),
                 qPrintable(Where(windows[i], Frame(windows[i])) + " over " +
                            Where(windows[j], Frame(windows[j]))));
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
    rig_.ctx().registry.RunMenuCommand("Behavior1");
    QTRY_COMPARE(MainFrame(), main);
    QTRY_COMPARE(Frame("TPopUpForm"), popUp);
    QTRY_COMPARE(Frame("TBehaviorForm"), behaviour);
  }

  // At the default size every status panel shows its text whole, the
  // message line a network connection's peers too.
  void theStatusPanelsShowTheirTextsWholeAtTheDefaultSize() {
    QVERIFY(rig_.Start(testing::kNoPortIni));
    LayOut();
    QTRY_COMPARE(MainFrame().size(), QSize(640, 480));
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
      rig_.form->ShowStatusLines();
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
      const auto placed = [&] {
        const std::optional<QRect> frame = testing::ScreenFrameOf(paging);
        return paging->isVisible() && frame && area.contains(*frame) &&
               !frame->intersects(MainFrame());
      };
      QVERIFY2(QTest::qWaitFor(placed, 4000),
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
    // The monitor takes its saved rectangle from its own timer.
    for (int i = 0; i < 10; ++i) testing::Tick100ms(*rig_.app);
    const QRect area = rig_.form->screen()->availableGeometry();
    QTRY_COMPARE(Frame("TOverView1").topLeft(), area.topLeft());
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
            // All 53 columns of its sample in view.
            TerminalWidget* sample = colours->findChild<TerminalWidget*>("Terminal");
            const int columns = sample->viewport()->width() / sample->cellSize().width();
            QVERIFY2(columns >= kColourSampleColumns, qPrintable(QString::number(columns)));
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
    const auto placed = [&] {
      const std::optional<QRect> frame = testing::ScreenFrameOf(window);
      if (!frame || !area.contains(*frame) || frame->intersects(top)) return false;
      return opens != Opens::Beside || !frame->intersects(main);
    };
    QVERIFY2(QTest::qWaitFor(placed, 4000),
             qPrintable(Where(name, Frame(window)) + " not on the screen beside " +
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
    QVERIFY2(QTest::qWaitFor(roomy, 2000),
             qPrintable(Where(name, Frame(window)) + " smaller than its layout needs"));
  }

  QRect MainFrame() const { return Frame(rig_.form); }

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

  // The start-up countdown shows the main window in its saved layout.
  void LayOut() {
    rig_.Seconds(3);
    QVERIFY(rig_.form->isVisible());
    Settle();
  }

  // The window manager frames and places the windows meanwhile.
  static void Settle() { QTest::qWait(300); }

  testing::FormRig rig_;
};

}  // namespace quorlen

// Where a window lands is the window manager's doing, which no offscreen
// platform shows.
static int Run(int argc, char** argv) {
  QTEST_SET_MAIN_SOURCE_PATH
  return quorlen::testing::RunOnOwnDisplay<quorlen::WindowPlacesTest>("window_places_qtest", argc,
                                                                      argv);
}
QUORLEN_QTEST_RUN(Run)
#include "window_places_qtest.moc"
