// The program's live lists over a long run of alarms, through the whole
// program with its windows: the pop-up's current list and the report
// monitor's lists of today keep their bounds (set low here; a day of alarms
// in the program), each window says how many of its oldest lines went and
// where they are listed, and those places list them all.
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>
#include <string>

#include "analysis/report_monitor.h"
#include "analysis/ui/toverview1.h"
#include "apps/quorlen/qt_program.h"
#include "callout/ui/tpopup_form.h"
#include "core/store_paths.h"
#include "core/thread_string_list.h"
#include "support/form_rig.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"

namespace quorlen {

class BoundedListsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { rig_.InitTestCase(); }
  void init() { rig_.Init(testing::FormRig::Idle::kRuns); }
  void cleanup() { rig_.Stop(); }

  void theAlarmListsKeepTheirBoundsAndSayWhatWent() {
    using Box = PopUpService::Box;
    constexpr int kAlarms = 100;
    constexpr int kLimit = 40;
    constexpr int kDrop = 10;
    testing::WriteFile(rig_.data + "Quorlen.Mon", "| 00 | 03 | ALARM |+\r\n");
    QVERIFY(rig_.Start(
        "[Preferences]\r\nConfirmClose=FALSE\r\nPopUpFlag=TRUE\r\nRepmonActive=TRUE\r\n"));
    Program& program = rig_.app->program();
    auto* popUp = rig_.form->findChild<TPopUpForm*>();
    QVERIFY(popUp != nullptr);
    popUp->model().SetCurrentLimit(kLimit, kDrop);
    ReportMonitor* monitor = program.monitor().monitor();
    QVERIFY(monitor != nullptr);
    for (const int today : {kTodayAll, kTodayOne}) {
      monitor->grids[static_cast<std::size_t>(today)].SetRowLimit(kLimit, kDrop);
    }
    // The monitor's first ticks load today's (empty) list.
    for (int i = 0; i < 3; ++i) testing::Tick100ms(*rig_.app);
    QTRY_VERIFY(!monitor->JobsRunning());

    for (int n = 0; n < kAlarms; ++n) {
      char header[64];
      std::snprintf(header, sizeof header, "    NORTH             2024-03-10  12:%02d:%02d", n / 60,
                    n % 60);
      char title[64];
      std::snprintf(title, sizeof title, "***    SEQ=%04d+  2104 ALARM REPORT", n + 1);
      TThreadStringList lines;
      for (const char* l : {"\x02", static_cast<const char*>(header),
                            static_cast<const char*>(title), "    UNIT 7 FAULTY"}) {
        lines.Add(l);
      }
      program.storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
    }
    testing::Tick100ms(*rig_.app);
    rig_.runtime().Timer500msecTimer();  // the pop-up blinks and shows its newest line
    QCoreApplication::processEvents();

    // The pop-up: the newest lines, the count of the others, and Reload
    // lists the day's every alarm.
    QCOMPARE(popUp->LineCount(Box::Alarm), kLimit);
    QCOMPARE(popUp->Line(Box::Alarm, kLimit - 1).substr(36, 7), std::string("0000099"));
    QCOMPARE(popUp->Line(Box::Alarm, 0).substr(36, 7),
             std::string("00000") + std::to_string(kAlarms - kLimit));
    QCOMPARE(popUp->AlarmBox->model()->rowCount(), kLimit);
    QVERIFY(!popUp->DroppedLabel->isHidden());
    QCOMPARE(
        popUp->DroppedLabel->text(),
        QString("%1 older lines dropped (the list keeps %2): Reload lists every alarm of a day")
            .arg(kAlarms - kLimit)
            .arg(kLimit));
    popUp->show();
    testing::ScreenShot(popUp, "popup_bounded");
    popUp->PageCntl->setCurrentIndex(1);
    popUp->DateInput->setText("20240310");
    popUp->ReloadBtn->click();
    QTRY_VERIFY(!popUp->model().Reloading());
    QCOMPARE(popUp->LineCount(Box::Reload), kAlarms);

    // The monitor: today's newest rows, the count of the others, and the
    // day's monitor file with every match.
    const MonitorGrid& all = monitor->grids[kTodayAll];
    QCOMPARE(all.lastRow(), kLimit);
    QCOMPARE(all.row(kLimit)[1], std::string("2024:03:10-12:01:39"));
    QCOMPARE(all.dropped(), std::size_t{kAlarms - kLimit});
    TOverView1* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* found = qobject_cast<TOverView1*>(w)) window = found;
    }
    QVERIFY(window != nullptr);
    QTRY_VERIFY(window->panels[1]->text().startsWith(
        QString("Today's list keeps the newest %1 rows: %2 older dropped")
            .arg(kLimit)
            .arg(kAlarms - kLimit)));
    QCOMPARE(window->grids[kTodayAll]->model()->rowCount(), kLimit);
    const std::string idm = DayFolder(rig_.data, "20240310") + "20240310.IDM";
    QCOMPARE(QFileInfo(QString::fromStdString(idm)).size(),
             qint64{kAlarms} * static_cast<qint64>(kDayIndexRecordSize));
    window->show();
    testing::ScreenShot(window, "monitor_bounded");

    // Clear starts the pop-up's count anew.
    popUp->PageCntl->setCurrentIndex(0);
    popUp->ClearBtn->click();
    QCOMPARE(popUp->LineCount(Box::Alarm), 0);
    QVERIFY(popUp->DroppedLabel->isHidden());
  }

 private:
  testing::FormRig rig_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::BoundedListsTest)
#include "bounded_lists_qtest.moc"
