// "Expand N7" through the real main window on the offscreen platform: the
// shipped texts come into the data folder at start-up, the command decodes
// the trace of the RRN 121 report shown and hides itself until the next
// report; a trace whose dumps end early shows what was sent and then what is
// missing; a decoder that fails leaves the view and the command as they were;
// the report monitor, re-reading the reports it is told of, leaves an
// expanded view expanded. The fake exchange's trace, received over the main
// port, expands whole.
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "analysis/monitor_subsystem.h"
#include "analysis/report_monitor.h"
#include "analysis/ui/toverview1.h"
#include "apps/quorlen/qt_program.h"
#include "core/day_index.h"
#include "core/program_context.h"
#include "core/store_paths.h"
#include "mainwindow/ui/terminal_widget.h"
#include "mainwindow/ui/tmainform.h"
#include "platform/clock.h"
#include "support/form_rig.h"
#include "support/program_rig.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"
#include "viewer/store_fixture.h"

namespace quorlen {

using testing::FileFixtureReport;
using testing::FixtureReport;

class N7ExpandTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    rig_.InitTestCase();
    shipped_ = qEnvironmentVariable("QUORLEN_DATA_DIR").toStdString();
    QVERIFY2(!shipped_.empty(), "QUORLEN_DATA_DIR names no folder of shipped texts");
  }

  void init() {
    rig_.Init(testing::FormRig::Idle::kRuns);
    // The texts shipped beside the program. A copy that fails must fail the
    // test, not throw: an exception out of a test function ends the process
    // before the temporary folders are removed.
    std::error_code ec;
    std::filesystem::copy(shipped_ + "n7", rig_.programDir() + "n7", ec);
    QVERIFY2(!ec, (shipped_ + "n7: " + ec.message()).c_str());
    testing::WriteFile(rig_.data + "Quorlen.Rrn", testing::kFixtureRrnTable);
    const auto rlcTrace = [](const char* title) -> std::vector<std::string> {
      return {title,
              "N7-SIGNALLING",
              "N7 MESSAGE",
              "  TIME = 10:15:00  MSG = RLC",
              "        DETAIL = 85 12 34 56 78 3F 0A 10 00",
              "END"};
    };
    AddTrace("070000", rlcTrace("TRACE A"));
    AddTrace("110000", rlcTrace("TRACE B"));
    rig_.clock.Set({2024, 1, 12, 12, 0, 0, 0});
  }

  void expandsTheShownTraceUntilTheNextReport() {
    QVERIFY(rig_.StartShown());
    TMainForm& form = *rig_.form;
    QPlainTextEdit* view = form.viewBox();
    QAction* expand = form.menuItem("ExpandN71");

    QTest::keyClick(form.terminalWidget(), Qt::Key_F8);
    QVERIFY(Text(view).startsWith("TRACE B"));
    QVERIFY(expand->isVisible());
    const int shownLines = view->document()->blockCount();

    expand->trigger();
    QVERIFY(Text(view).startsWith("TRACE B"));
    QVERIFY(Text(view).contains("\n  SIO         : 85 - SSF: 8 - National network\n"));
    QVERIFY(Text(view).endsWith("\n  Message Type: 10 - Release complete (RLC)\n  " +
                                QString(41, '=')));
    QVERIFY(!Text(view).contains("not exist"));
    QVERIFY(view->document()->blockCount() > shownLines);
    QVERIFY(!expand->isVisible());
    QVERIFY(form.program().state().N7Expanded);

    // The next report: shown as stored, the command back for it.
    QTest::keyClick(view, Qt::Key_F8);
    QVERIFY(Text(view).startsWith("TRACE A"));
    QCOMPARE(view->document()->blockCount(), shownLines);
    QVERIFY(expand->isVisible());
    QVERIFY(!form.program().state().N7Expanded);
  }

  // Dumps the exchange cut off: the called number shows the signals sent and
  // then what is missing, never zeros; a cause sent after its
  // recommendation octet is the cause sent.
  void aTraceCutShortShowsWhatWasSentThenWhatIsMissing() {
    AddTrace("113000",
             {"TRACE C", "N7-SIGNALLING", "N7 MESSAGE", "  TIME = 10:15:00  MSG = IAM",
              "        DETAIL = 85 12 34 56 78 3F 0A 01 00 20 01 0A 00 02 00 08 83 10 21 43", "--",
              "N7 MESSAGE", "  TIME = 10:15:02  MSG = REL",
              "        DETAIL = 85 12 34 56 78 3F 0A 0C 02 00 03 00 80 AF", "END"});
    QVERIFY(rig_.StartShown());
    TMainForm& form = *rig_.form;
    QPlainTextEdit* view = form.viewBox();
    QTest::keyClick(form.terminalWidget(), Qt::Key_F8);
    QVERIFY(Text(view).startsWith("TRACE C"));
    form.menuItem("ExpandN71")->trigger();
    const QString text = Text(view);
    const QString value(14, ' ');
    QVERIFY2(text.contains("\n" + value + "Address signals : 1234\n" +
                           "!!!!!!!!!! Dump cut short: octets 5 to 8 of Called partys number "
                           "missing !!!!!!!!!!\nN7 MESSAGE\n"),
             qPrintable(text));
    QVERIFY(!text.contains("Address signals : 12340"));
    QVERIFY2(text.contains("   -0101111   Cause value\n" + value +
                           "  $2F : Resource unavailable, unspecified\n"),
             qPrintable(text));
    QVERIFY(!text.contains("Unassigned"));
    // The pictures show the warning and the cause in the middle of the view.
    view->find("Dump cut short");
    view->centerCursor();
    testing::ScreenShot(&form, "n7_expansion_cut_short");
    view->find("Resource unavailable");
    view->centerCursor();
    testing::ScreenShot(&form, "n7_expansion_cause");
  }

  void aFailingDecoderLeavesTheViewAsItWas() {
    QVERIFY(rig_.StartShown());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    QPlainTextEdit* view = form.viewBox();
    QAction* expand = form.menuItem("ExpandN71");
    QTest::keyClick(form.terminalWidget(), Qt::Key_F8);
    const QString shown = Text(view);

    // A decoder that fails.
    ctx.registry.SetReportExpander(
        [](std::span<const std::string>, std::uint16_t) -> std::vector<std::string> {
          throw std::runtime_error("unreadable texts");
        });
    expand->trigger();
    QCOMPARE(Text(view), shown);
    QVERIFY(expand->isVisible());
    QVERIFY(!form.program().state().N7Expanded);
    QCOMPARE(QString::fromStdString(ctx.state.ErrorLocation), QString("ExpandN7Messages+ "));
  }

  // The monitor re-reads every report it is told of from the store, never
  // through the viewer: an expanded view stays expanded, so that printing it
  // prints the expansion. The monitor works on the program's own timers and
  // idle pass: its first tick rebuilds the day's list, a live report adds a
  // row.
  void theMonitorLeavesAnExpandedViewExpanded() {
    testing::WriteFile(rig_.data + "Quorlen.Mon", "| 00 | 01 | TRACE |+\r\n");
    QVERIFY(rig_.StartShown());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    ctx.settings.preferences.RepmonActive = true;
    QVERIFY(ctx.registry.SwitchService(kMonitorService, true));
    ReportMonitor* monitor = rig_.app->program().monitor().monitor();
    QVERIFY(monitor != nullptr);
    TOverView1* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* o = qobject_cast<TOverView1*>(w)) window = o;
    }
    QVERIFY(window != nullptr);
    testing::SetTimersRunning(*rig_.app, true);
    RunLoop(1000);  // a real event loop: it waits for events and so runs idle passes
    QCOMPARE(window->grids[kTodayAll]->model()->rowCount(), 2);
    QCOMPARE(window->grids[kTodayAll]->model()->index(1, 3).data().toString(), QString("TRACE"));

    QTest::keyClick(form.terminalWidget(), Qt::Key_F8);
    form.menuItem("ExpandN71")->trigger();
    QVERIFY(form.program().state().N7Expanded);
    const QString expanded = Text(form.viewBox());

    TThreadStringList list;
    list.Clear();
    for (const char* l : {"\x02", "    EXCH              2024-01-12  11:30:00",
                          "  * SEQ=0001+  121 TRACE", "TRACE C"}) {
      list.Add(l);
    }
    rig_.app->program().storeWriter().PutReportInFile(list, 0, ReportOrigin::MainPort(false));
    QCOMPARE(monitor->grids[kTodayAll].lastRow(), 3);
    RunLoop(300);
    QCOMPARE(window->grids[kTodayAll]->model()->rowCount(), 3);
    QVERIFY(form.program().state().N7Expanded);
    QCOMPARE(Text(form.viewBox()), expanded);
    testing::SetTimersRunning(*rig_.app, false);
  }

  // The fake exchange's N7 trace, as a newcomer meets it: received over the
  // main port, shown with F8, and "Expand N7" decodes every message of the
  // call under its dump, none cut short and no text missing.
  void theFakeExchangesTraceExpandsWhole() {
    // The exchange dates its reports now.
    const QDateTime now = QDateTime::currentDateTime();
    rig_.clock.Set({now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                    now.time().minute(), now.time().second(), 0});
    QProcess exchange;
    exchange.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    exchange.start("/usr/bin/python3",
                   {QUORLEN_SOURCE_DIR "/scripts/fake_exchange.py", "--port", "0", "--reports", "2",
                    "--n7", "2", "--interval", "0", "--hold", "120"});
    QVERIFY(exchange.waitForStarted(20000));
    QVERIFY(QTest::qWaitFor([&] { return exchange.canReadLine(); }, 20000));
    const QByteArray waiting = exchange.readLine().trimmed();
    QVERIFY2(waiting.startsWith("waiting on port "), waiting.constData());
    const std::string port = waiting.mid(16).toStdString();
    testing::WriteFile(rig_.ini,
                       "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMA\r\n"
                       "IPAddress=127.0.0.1\r\nIpPort=" +
                           port + "\r\n");
    QVERIFY(rig_.StartShown());
    TMainForm& form = *rig_.form;
    for (int i = 0; i < 4; ++i) rig_.runtime().Timer1SecTimer();  // the port opens
    const std::string indexPath =
        DayIndexPath(rig_.data, now.date().toString("yyyyMMdd").toStdString());
    std::vector<TDayIndexRecord> index;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   testing::Tick100ms(*rig_.app);
                   rig_.runtime().AppIdle();
                   return ReadDayIndex(indexPath, index) == 0 && index.size() == 2;
                 },
                 60000),
             exchange.readAll().constData());
    QCOMPARE(index[0].Rrn, 121);
    QCOMPARE(index[1].Rrn, 100);

    // The newest report first, then the trace before it.
    QTest::keyClick(form.terminalWidget(), Qt::Key_F8);
    QPlainTextEdit* view = form.viewBox();
    QAction* expand = form.menuItem("ExpandN71");
    QVERIFY(!expand->isVisible());
    QTest::keyClick(view, Qt::Key_F8);
    QVERIFY2(Text(view).contains("0121 N7 TRACE\nN7-SIGNALLING\n"), qPrintable(Text(view)));
    QVERIFY(expand->isVisible());
    testing::ScreenShot(&form, "n7_fake_exchange_trace");
    expand->trigger();
    const QString text = Text(view);
    for (const char* type :
         {"01 - Initial address (IAM)", "06 - Address complete (ACM)", "09 - Answer (ANM)",
          "0C - Release (REL)", "10 - Release complete (RLC)"}) {
      QVERIFY2(text.contains(QString("  Message Type: ") + type + "\n"), type);
    }
    QVERIFY2(!text.contains("!!!") && !text.contains("UNKNOWN"), qPrintable(text));
    QVERIFY(form.program().state().N7Expanded);
    view->find("Message Type: 01");
    view->centerCursor();
    testing::ScreenShot(&form, "n7_fake_exchange_expanded");
    exchange.kill();
    exchange.waitForFinished(20000);
  }

  void cleanup() { rig_.Stop(); }

 private:
  // An RRN 121 report of 12 January at time, stored as plain blocks.
  void AddTrace(const char* time, std::vector<std::string> lines) {
    FixtureReport r;
    r.date = "20240112";
    r.time = time;
    r.rrn = 121;
    r.group = 9;
    r.form = BodyForm::kPlain;
    r.lines = std::move(lines);
    FileFixtureReport(rig_.data, std::vector<std::string>(1), r);
  }

  static void RunLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }

  static QString Text(QPlainTextEdit* view) { return view->toPlainText(); }

  std::string shipped_;  // the shipped data folder, ending in '/'
  testing::FormRig rig_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::N7ExpandTest)
#include "n7_expand_qtest.moc"
