// An alarm storm through the real main window, on a display of its own
// with a window manager: an exchange prints thousands of alarms of the
// three urgency classes as fast as the line takes them, some dated minutes
// (one in ten) or most of an hour (one in a hundred) behind the rest.
// Afterwards the pop-up's current list holds a line for every alarm, in the
// order the alarms came, each naming the record its report has in the day
// index once the late ones were sorted in; the list shows them all. During
// a storm the operator opens the main window's menu and chooses an item
// with the mouse and the keyboard, as a person does: the pop-up comes up
// where it was left and takes neither the mouse's nor the keyboard's way.
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "callout/alarm_line.h"
#include "callout/ui/tpopup_form.h"
#include "core/day_index.h"
#include "core/store_paths.h"
#include "mainport/port_rig.h"
#include "support/form_rig.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"
#include "support/x_session.h"

namespace quorlen {
namespace {

constexpr int kAlarms = 3000;

// A window's frame where the window manager put it (Qt's idea of the frame
// may lag behind).
QRect Frame(const QWidget* w) {
  return testing::ScreenFrameOf(w).value_or(w->frameGeometry());
}
const char* const kStars[] = {"  *", " **", "***"};

// Alarm n of the storm: sequence number n + 1, printed one a second from
// 10:00 unless it is late.
std::string Alarm(int n) {
  int second = 10 * 3600 + n;
  if (n % 100 == 99) {
    second -= 2400;  // far back: waits at the end of the index, then merged
  } else if (n % 10 == 9) {
    second -= 300;  // put in place at once
  }
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
  char urgency[64];
  std::snprintf(urgency, sizeof urgency, "%s    SEQ=%04d+  %04d ALARM REPORT", kStars[n % 3], n + 1,
                2104 + n % 3);
  std::vector<std::string> lines{testing::Header(time), urgency};
  for (int i = 2; i < 12; ++i) {
    lines.push_back("    ALARM " + std::to_string(n) + " LINE " + std::to_string(i));
  }
  return testing::Framed(lines);
}

// Records in the day index: the alarms filed so far.
int Filed(const std::string& indexPath) {
  return static_cast<int>(QFileInfo(QString::fromStdString(indexPath)).size() /
                          static_cast<qint64>(kDayIndexRecordSize));
}

// The mouse and the keyboard of a person: real input through the display,
// which goes to whatever window lies on top or has the keyboard.
void Input(const QStringList& args) {
  QProcess::startDetached("xdotool", args);
}
void ClickAt(QPoint global) {
  Input({"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1"});
}

// The window manager's restacks of the display's windows: each write of its
// stacking list on the root window, seen on a connection of the test's own.
// A count is taken after a round trip through the window manager, which
// handles its requests in order: the frame an unmapped window of the test
// would get is asked after every request of the program and every input
// before the call has reached the display, and its answer comes after
// every restack those brought, however long the window manager takes.
class StackingSpy {
 public:
  StackingSpy() : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_) != 0) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    stacking_ = Atom("_NET_CLIENT_LIST_STACKING");
    extents_ = Atom("_NET_FRAME_EXTENTS");
    request_ = Atom("_NET_REQUEST_FRAME_EXTENTS");
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    probe_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, probe_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &mask);
    xcb_flush(c_);
  }
  ~StackingSpy() { xcb_disconnect(c_); }
  StackingSpy(const StackingSpy&) = delete;
  StackingSpy& operator=(const StackingSpy&) = delete;

  // The restacks since the last call; the program runs meanwhile. -1: the
  // display went away, or the window manager gave no answer in a minute.
  int Restacks() {
    if (xcb_connection_has_error(c_) != 0) return -1;
    xcb_connection_t* program =
        qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(program, xcb_get_input_focus(program), nullptr));
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = probe_;
    ask.type = request_;
    xcb_send_event(c_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ask));
    xcb_flush(c_);
    int restacks = 0;
    // A window manager that never answers fails the count, not the run.
    QElapsedTimer waited;
    waited.start();
    while (!waited.hasExpired(60000)) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        bool answered = false;
        if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
          const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
          if (p->window == root_ && p->atom == stacking_) ++restacks;
          answered = p->window == probe_ && p->atom == extents_;
        }
        std::free(e);
        if (answered) return restacks;
      }
      if (xcb_connection_has_error(c_) != 0) return -1;
      QTest::qWait(5);  // the program runs on
    }
    return -1;
  }

  // Until a round trip brings no restack: what the steps before asked of
  // the window manager is done, and nothing the program did meanwhile
  // brought more.
  void Settle() {
    while (Restacks() > 0) {
    }
  }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r != nullptr ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
  }

  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
  xcb_window_t probe_ = 0;
  xcb_atom_t stacking_ = 0;
  xcb_atom_t extents_ = 0;
  xcb_atom_t request_ = 0;
};

}  // namespace

class AlarmStormTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { rig_.InitTestCase(); }
  void init() { rig_.Init(); }
  void cleanup() { rig_.Stop(); }

  void thePopUpHoldsEveryAlarmInOrderAfterAStorm() {
    testing::FakeExchange exchange;
    QVERIFY(
        rig_.Start("[Preferences]\r\nConfirmClose=FALSE\r\nNonUrgentFlag=TRUE\r\n"
                   "LowUrgentFlag=TRUE\r\n[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\n"
                   "IpPort=" +
                   std::to_string(exchange.port()) + "\r\n"));
    TMainForm& form = *rig_.form;
    for (int i = 0; i < 4; ++i) rig_.runtime().Timer1SecTimer();
    QVERIFY(exchange.WaitForClient());
    QVERIFY(testing::WaitUntil([&] { return form.program().portEngine().state().PortConnected; }));

    std::string storm;
    for (int n = 0; n < kAlarms; ++n) storm += Alarm(n);
    exchange.Send(storm);
    const std::string indexPath = DayIndexPath(rig_.data, "20240310");
    std::vector<TDayIndexRecord> index;
    QVERIFY(testing::WaitUntil(
        [&] {
          testing::Tick100ms(*rig_.app);
          rig_.runtime().AppIdle();
          return ReadDayIndex(indexPath, index) == 0 && index.size() == std::size_t{kAlarms};
        },
        120000));
    // The late ones still waiting at the end are merged into time order.
    rig_.clock.AdvanceMs(1000);
    rig_.runtime().AppIdle();
    rig_.runtime().Timer500msecTimer();  // the blink shows what the list took

    QCOMPARE(ReadDayIndex(indexPath, index), 0);
    QCOMPARE(index.size(), std::size_t{kAlarms});
    std::map<int, std::int32_t> positionOfSeq;
    for (std::size_t p = 0; p < index.size(); ++p) {
      if (p > 0) QVERIFY(index[p - 1].Time <= index[p].Time);
      positionOfSeq[index[p].SeqNo] = static_cast<std::int32_t>(p);
    }
    QCOMPARE(positionOfSeq.size(), std::size_t{kAlarms});

    auto* popUp = form.findChild<TPopUpForm*>();
    QVERIFY(popUp != nullptr);
    using Box = PopUpService::Box;
    QCOMPARE(popUp->LineCount(Box::Alarm), kAlarms);
    for (int n = 0; n < kAlarms; ++n) {
      const std::int32_t p = positionOfSeq.at(n + 1);
      const std::string want = AlarmLine(index[static_cast<std::size_t>(p)], p);
      if (popUp->Line(Box::Alarm, n) != want) {
        QFAIL(("line " + std::to_string(n) + ": " + popUp->Line(Box::Alarm, n) + " instead of " +
               want)
                  .c_str());
      }
    }
    QCOMPARE(popUp->Line(Box::Alarm, 2).substr(0, 1), std::string("#"));
    QCOMPARE(popUp->Line(Box::Alarm, 1).substr(0, 1), std::string("_"));
    QCOMPARE(popUp->Line(Box::Alarm, 0).substr(0, 1), std::string("~"));

    // The window came to the front, and its list shows every line, scrolled
    // to the newest.
    QVERIFY(popUp->isVisible());
    QAbstractItemModel* rows = popUp->AlarmBox->model();
    QCOMPARE(rows->rowCount(), kAlarms);
    QCOMPARE(rows->index(kAlarms - 1, 0).data().toString().toStdString(),
             popUp->Line(Box::Alarm, kAlarms - 1));
    QTRY_COMPARE(popUp->AlarmBox->verticalScrollBar()->value(),
                 popUp->AlarmBox->verticalScrollBar()->maximum());
    QVERIFY(rig_.ctx().state.ErrorLocation.empty());
  }

  void anOperatorUsesTheMenuDuringAStorm() {
    // The first start: nothing saved, the pop-up opens beside the main
    // window; its user puts it at the lower right, and the close keeps it.
    // The pop-up lists the alarms of every urgency.
    QVERIFY(
        rig_.Start("[Preferences]\r\nConfirmClose=FALSE\r\nNonUrgentFlag=TRUE\r\n"
                   "LowUrgentFlag=TRUE\r\n[Port]\r\nComPort1=COMB\r\n"));
    LayOut();
    TMainForm* form = rig_.form;
    rig_.ctx().registry.RunMenuCommand("PopUp1");
    auto* popUp = form->findChild<TPopUpForm*>();
    QVERIFY(popUp != nullptr && popUp->isVisible());
    QTRY_VERIFY(testing::ScreenFrameOf(form) && testing::ScreenFrameOf(popUp));
    const QRect main = Frame(form);
    QTRY_COMPARE(Frame(popUp).topLeft(), QPoint(main.right() + 1, main.top()));
    const QRect area = popUp->screen()->availableGeometry();
    const QPoint corner(area.right() - Frame(popUp).width() - 20,
                        area.bottom() - Frame(popUp).height() - 20);
    // Moved by its frame as the window manager has it; Qt's idea of the
    // frame may lag behind, a shift by the difference does not, once Qt has
    // heard where its window went (its client area inside that frame).
    QTRY_VERIFY(QRect(Frame(popUp).topLeft(), QSize(40, 80)).contains(popUp->geometry().topLeft()));
    const QPoint inset = popUp->geometry().topLeft() - Frame(popUp).topLeft();
    popUp->move(popUp->pos() + (corner - Frame(popUp).topLeft()));
    QTRY_COMPARE(Frame(popUp).topLeft(), corner);
    // As the operator's drag would, the move reached the program too.
    QTRY_COMPARE(popUp->geometry().topLeft(), corner + inset);
    const QRect saved = Frame(popUp);
    QVERIFY(area.contains(saved));
    QVERIFY(!saved.intersects(main));
    popUp->close();  // the operator hides it
    form->close();
    std::string ini = testing::ReadFile(rig_.ini);
    QVERIFY2(
        ini.find("PopUpScreenLeft=" + std::to_string(saved.left()) + "\r\n") != std::string::npos,
        qPrintable(QString("frame %1,%2; saved: %3")
                       .arg(saved.left())
                       .arg(saved.top())
                       .arg(QString::fromStdString(ini.substr(ini.find("PopUpScreenLeft="), 40)))));
    rig_.Stop();

    // The next start, with the exchange.
    testing::FakeExchange exchange;
    // The port section points at the exchange.
    if (const std::size_t port = ini.find("[Port]\r\n"); port != std::string::npos) {
      const std::size_t next = ini.find("\r\n[", port);
      ini.erase(port, next == std::string::npos ? std::string::npos : next + 2 - port);
    }
    ini += "[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort=" +
           std::to_string(exchange.port()) + "\r\n";
    QVERIFY(rig_.Start(ini));
    form = rig_.form;
    popUp = form->findChild<TPopUpForm*>();
    LayOut();
    rig_.clock.AdvanceSeconds(1);
    rig_.runtime().Timer1SecTimer();  // the port opens
    QVERIFY(exchange.WaitForClient());
    QVERIFY(!popUp->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(form));
    // From here the program runs on its own timers, its clock in step.
    QElapsedTimer real;
    real.start();
    QTimer clockTimer;
    qint64 clockAt = 0;
    QObject::connect(&clockTimer, &QTimer::timeout, [&] {
      rig_.clock.AdvanceMs(real.elapsed() - clockAt);
      clockAt = real.elapsed();
    });
    clockTimer.start(20);
    testing::SetTimersRunning(*rig_.app, true);
    rig_.runtime().setIdleRunning(true);
    // Each raise of a window restacks the window manager's list.
    StackingSpy stacking;

    // The storm comes in three waves, each as fast as the line takes it: the
    // operator opens the menu during the first, keeps it open through the
    // second and works in the dialog of an item during the third.
    const std::string indexPath = DayIndexPath(rig_.data, "20240310");
    const auto send = [&](int first, int end) {
      std::string alarms;
      for (int n = first; n < end; ++n) alarms += Alarm(n);
      exchange.Send(alarms);
    };
    const auto wave = [&](int first) { send(first, first + kAlarms / 3); };
    // The pop-up comes up at the main window's tick after the first alarms
    // (a menu opened before that tick keeps it back until the menu closes);
    // a fast machine files a whole wave before that tick, so the first
    // alarms come before the rest of the wave.
    send(0, 100);
    QVERIFY(
        testing::WaitUntil([&] { return Filed(indexPath) >= 100 && popUp->isVisible(); }, 60000));

    // The click lands on the main window's menu bar, not on the pop-up, and
    // the menu opens at once, while the alarms go on coming: 300 come with
    // the click, and the rest of the wave in pieces, each as soon as the one
    // before is filed, until the menu is open (on a loaded machine a wave
    // sent whole may be filed before any menu could open).
    QMenuBar* bar = form->menuBar();
    QAction* menuItem = form->menuItem("Menu1");
    QMenu* menu = menuItem->menu();
    const QPoint menuAt = bar->mapToGlobal(bar->actionGeometry(menuItem).center());
    QCOMPARE(QApplication::widgetAt(menuAt), static_cast<QWidget*>(bar));
    int sent = 400;
    send(100, sent);
    QElapsedTimer opening;
    opening.start();
    ClickAt(menuAt);
    while (!menu->isVisible() && sent < kAlarms / 3) {
      const int piece = std::min(sent + 20, kAlarms / 3);
      send(sent, piece);
      sent = piece;
      QVERIFY(
          testing::WaitUntil([&] { return Filed(indexPath) >= sent || menu->isVisible(); }, 60000));
    }
    QVERIFY(testing::WaitUntil([&] { return menu->isVisible(); }, 30000));
    const qint64 openedInMs = opening.elapsed();
    const int openedAt = Filed(indexPath);
    send(sent, kAlarms / 3);
    qInfo("The menu opened %lld ms after the click, %d alarms into the storm", openedInMs,
          openedAt);
    QVERIFY(openedAt < kAlarms / 3);  // while the first wave was being filed
    QCOMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(menu));
    // The pop-up came up once; the second wave leaves it, and the menu, as
    // they are.
    QVERIFY(popUp->isVisible());
    stacking.Settle();
    wave(kAlarms / 3);
    QVERIFY(testing::WaitUntil([&] { return Filed(indexPath) >= 2 * kAlarms / 3; }, 60000));
    QCOMPARE(stacking.Restacks(), 0);
    testing::ScreenShot(form, "storm_menu_open");
    QCOMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(menu));

    // An item chosen with the mouse. Its dialog keeps the keyboard while
    // the third wave comes in, so the Esc typed then closes it.
    QAction* about = form->menuItem("About1");
    const QPoint aboutAt = menu->mapToGlobal(menu->actionGeometry(about).center());
    QWidget* dialog = nullptr;
    QString dialogClass;
    bool keyboardLost = false, escTyped = false;
    int restacksInDialog = -1;
    QTimer watch;  // runs inside the dialog's own event loop
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (escTyped) return;
      if (dialog == nullptr) {
        // Once the window manager has given it the keyboard, the storm
        // goes on.
        dialog = QApplication::activeModalWidget();
        if (dialog != nullptr && QApplication::activeWindow() == dialog) {
          dialogClass = dialog->metaObject()->className();
          stacking.Settle();
          wave(2 * kAlarms / 3);
        } else {
          dialog = nullptr;
        }
        return;
      }
      if (QApplication::activeWindow() != dialog) keyboardLost = true;
      if (Filed(indexPath) < kAlarms) return;
      restacksInDialog = stacking.Restacks();
      testing::ScreenShot(form, "storm_dialog");
      escTyped = true;
      Input({"key", "Escape"});
    });
    watch.start(20);
    ClickAt(aboutAt);
    QVERIFY(testing::WaitUntil(
        [&] { return escTyped && QApplication::activeModalWidget() == nullptr; }, 60000));
    watch.stop();
    QCOMPARE(dialogClass, QString("quorlen::TAboutForm"));
    QVERIFY(!keyboardLost);
    QCOMPARE(restacksInDialog, 0);

    testing::ScreenShot(form, "storm_after");
    // The pop-up came up where it was left and listed every alarm; the
    // keyboard is back in the main window.
    QCOMPARE(Filed(indexPath), kAlarms);
    QTRY_COMPARE(Frame(popUp), saved);
    QCOMPARE(popUp->LineCount(PopUpService::Box::Alarm), kAlarms);
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(form));
    QVERIFY(rig_.ctx().state.ErrorLocation.empty());
    testing::SetTimersRunning(*rig_.app, false);
    rig_.runtime().setIdleRunning(false);
  }

 private:
  // The start-up countdown shows the main window in its saved layout.
  void LayOut() {
    rig_.Seconds(3);
    QVERIFY(testing::WaitPlaced(rig_.form));
  }

  testing::FormRig rig_;
};

}  // namespace quorlen

// The menu, the keyboard and the stacking are the window manager's doing.
static int RunAlarmStorm(int argc, char** argv) {
  QTEST_SET_MAIN_SOURCE_PATH
  return quorlen::testing::RunOnOwnDisplay<quorlen::AlarmStormTest>("alarm_storm_qtest", argc,
                                                                    argv);
}
QUORLEN_QTEST_RUN(RunAlarmStorm)
#include "alarm_storm_qtest.moc"
