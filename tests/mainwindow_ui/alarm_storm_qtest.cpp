// An alarm storm through the real main window: an exchange prints thousands
// of alarms of the three urgency classes as fast as the line takes them,
// some dated minutes (one in ten) or most of an hour (one in a hundred)
// behind the rest. Afterwards the pop-up's current list holds a line for
// every alarm, in the order the alarms came, each naming the record its
// report has in the day index once the late ones were sorted in; the list
// shows them all.
#include <QListView>
#include <QScrollBar>
#include <QtTest>
#include <map>

#include "callout/alarm_line.h"
#include "callout/ui/tpopup_form.h"
#include "core/day_index.h"
#include "core/store_paths.h"
#include "form_rig.h"
#include "mainport/port_rig.h"

namespace quorlen {
namespace {

constexpr int kAlarms = 3000;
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
    for (int i = 0; i < 4; ++i) form.Timer1SecTimer();
    QVERIFY(exchange.WaitForClient());
    QVERIFY(testing::WaitUntil([&] { return form.portEngine().state().PortConnected; }));

    std::string storm;
    for (int n = 0; n < kAlarms; ++n) storm += Alarm(n);
    exchange.Send(storm);
    const std::string indexPath = DayIndexPath(rig_.data, "20240310");
    std::vector<TDayIndexRecord> index;
    QVERIFY(testing::WaitUntil(
        [&] {
          form.Timer100MsecTimer();
          form.AppIdle();
          return ReadDayIndex(indexPath, index) == 0 && index.size() == std::size_t{kAlarms};
        },
        120000));
    // The late ones still waiting at the end are merged into time order.
    rig_.clock.AdvanceMs(1000);
    form.AppIdle();
    form.Timer500msecTimer();  // the blink shows what the list took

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

    // A three-star alarm raises the main window and then the pop-up: the
    // pop-up is the one in front, even when a blink came between the alarm
    // and the main window's tick.
    exchange.Send(Alarm(kAlarms + 2));  // "***"
    QVERIFY(testing::WaitUntil([&] {
      form.AppIdle();
      return ReadDayIndex(indexPath, index) == 0 && index.size() == std::size_t{kAlarms} + 1;
    }));
    form.Timer500msecTimer();
    form.Timer100MsecTimer();
    // The window system's word on which window is active.
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(popUp));
    QVERIFY(rig_.ctx().state.ErrorLocation.empty());
  }

 private:
  testing::FormRig rig_;
};

}  // namespace quorlen

QTEST_MAIN(quorlen::AlarmStormTest)
#include "alarm_storm_qtest.moc"
