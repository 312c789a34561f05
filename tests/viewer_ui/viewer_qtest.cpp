// The report viewer through the real main window on the offscreen platform:
// F8 and F9 on a small store, a search started with F7, the date and time
// jump with F5, and Esc back to the live view.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <deque>
#include <fstream>

#include "apps/quorlen/qt_program.h"
#include "core/print_queue.h"
#include "core/program_context.h"
#include "core/store_writer.h"
#include "mainwindow/ui/terminal_widget.h"
#include "mainwindow/ui/tmainform.h"
#include "mainwindow/ui/view_font.h"
#include "platform/clock.h"
#include "support/form_rig.h"
#include "support/qtest_main.h"
#include "viewer/store_fixture.h"
#include "viewer/ui/tsearchform.h"
#include "viewer/ui/ttimedate.h"

namespace quorlen {

using testing::FileFixtureReport;
using testing::FixtureReport;

class ViewerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { rig_.InitTestCase(); }

  void init() {
    rig_.Init(testing::FormRig::Idle::kRuns);
    testing::WriteFile(rig_.data + "Quorlen.Rrn", testing::kFixtureRrnTable);
    // Reports of group 5 on the 10th and the 12th (today), of group 7 on the 11th;
    // the 10th's are compressed, the others stored in blocks.
    const std::vector<std::string> names(1);
    auto add = [&](const char* date, const char* time, std::uint16_t rrn, BodyForm form,
                   std::vector<std::string> lines, std::uint8_t stars = 0) {
      FixtureReport r;
      r.date = date;
      r.time = time;
      r.rrn = rrn;
      r.group = rrn == 200 ? 7 : 5;
      r.form = form;
      r.stars = stars;
      r.lines = std::move(lines);
      FileFixtureReport(rig_.data, names, r);
    };
    add("20240110", "080000", 100, BodyForm::kDeflated, {"REPORT 10 A", "PUMP FAILURE", "END"});
    add("20240110", "090000", 100, BodyForm::kDeflated, {"REPORT 10 B", "ALL QUIET"});
    add("20240111", "100000", 200, BodyForm::kCoded, {"REPORT 11 A", "TRAFFIC"});
    add("20240112", "070000", 100, BodyForm::kCoded, {"REPORT 12 A", "CABLE CUT"}, 3);
    add("20240112", "110000", 100, BodyForm::kPlain, {"REPORT 12 B", "ALL QUIET"});
    rig_.clock.Set({2024, 1, 12, 12, 0, 0, 0});
  }

  void cleanup() { rig_.Stop(); }

  void stepsSearchJumpAndEsc() {
    QVERIFY(rig_.StartShown());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    QPlainTextEdit* view = form.viewBox();

    // F8 in the live view opens the viewer at the newest report.
    QTest::keyClick(form.terminalWidget(), Qt::Key_F8);
    QVERIFY(ctx.viewer.ViewingMode);
    QVERIFY(view->isVisible());
    QVERIFY(!form.terminalWidget()->isVisible());
    QCOMPARE(Line(view, 0), QString("REPORT 12 B Report Group:05 RRN:00100     1"));

    // F8 back: the urgent report in its colours, then across the 11th to the 10th.
    QTest::keyClick(view, Qt::Key_F8);
    QCOMPARE(Line(view, 0), QString("REPORT 12 A Report Group:05 RRN:00100     0"));
    QCOMPARE(view->palette().color(QPalette::Base), QColor(255, 0, 0));
    QTest::keyClick(view, Qt::Key_F8);
    QCOMPARE(Line(view, 0), QString("REPORT 11 A Report Group:07 RRN:00200     0"));
    QTest::keyClick(view, Qt::Key_F8);
    QTest::keyClick(view, Qt::Key_F8);
    QCOMPARE(Line(view, 0), QString("REPORT 10 A Report Group:05 RRN:00100     0"));
    QCOMPARE(view->palette().color(QPalette::Base), QColor(255, 255, 255));
    QTest::keyClick(view, Qt::Key_F9);
    QCOMPARE(Line(view, 0), QString("REPORT 10 B Report Group:05 RRN:00100     1"));

    // F9 to the end, F7 and a search backward for a text of the 12th's first report.
    QTest::keyClick(view, Qt::Key_F9);
    QTest::keyClick(view, Qt::Key_F9);
    QTest::keyClick(view, Qt::Key_F9);
    QCOMPARE(Line(view, 0), QString("REPORT 12 B Report Group:05 RRN:00100     1"));
    QTest::keyClick(view, Qt::Key_F7);
    TSearchForm* search = form.searchForm();
    QVERIFY(search->isVisible());
    QTest::keyClicks(search->SearchStr->lineEdit(), "cable");
    QTest::keyClick(search->SearchStr->lineEdit(), Qt::Key_Return);
    QVERIFY(ctx.viewer.SearchActive);
    RunIdle(form);
    QCOMPARE(Line(view, 0), QString("REPORT 12 A Report Group:05 RRN:00100     0"));
    QCOMPARE(Line(view, 1), QString("->BLE CUT"));
    QCOMPARE(Line(view, 2), QString("->>>"));
    QCOMPARE(search->SearchStr->count(), 1);  // the text went into the history
    // F8 searches on: "ALL QUIET" is found on the 10th, over the filtered 11th.
    search->SearchStr->setEditText("quiet");
    QTest::keyClick(search->SearchStr->lineEdit(), Qt::Key_F8);
    RunIdle(form);
    QCOMPARE(Line(view, 0), QString("REPORT 10 B Report Group:05 RRN:00100     1"));
    QCOMPARE(Line(view, 1), QString("->L QUIET"));

    // Esc ends the search and shows the newest report; the viewer stays.
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(!ctx.viewer.SearchActive);
    QVERIFY(!search->isVisible());
    QVERIFY(ctx.viewer.ViewingMode);
    QCOMPARE(Line(view, 0), QString("REPORT 12 B Report Group:05 RRN:00100     1"));

    // F5: the 10th at 08:30 shows the last report at or before it.
    QTimer::singleShot(0, [] {
      auto* dialog = qobject_cast<TTimeDate*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      QCOMPARE(dialog->windowTitle(), QString("Goto Date - Time"));
      dialog->Edit1->setText("20240110");
      dialog->Edit2->setText("083000");
      QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
    });
    QTest::keyClick(view, Qt::Key_F5);
    QCOMPARE(ctx.viewer.GotoDate, std::string("20240110"));
    QCOMPARE(Line(view, 0), QString("REPORT 10 A Report Group:05 RRN:00100     0"));

    // Esc leaves the viewer; the position is kept for coming back.
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(!ctx.viewer.ViewingMode);
    QVERIFY(!view->isVisible());
    QVERIFY(form.terminalWidget()->isVisible());
    QCOMPARE(ctx.viewer.SavedGotoDate, std::string("20240110"));
    QVERIFY(ctx.viewer.GotoDate.empty());
    QCOMPARE(form.statusLine(0)->text(), QString("On Line "));
  }

  void f5FromTheLiveViewShowsTheLatestReportBehindTheDialog() {
    QVERIFY(rig_.StartShown());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TTimeDate*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      seen = form.viewBox()->isVisible() && !form.terminalWidget()->isVisible() &&
             Line(form.viewBox(), 0) == "REPORT 12 B Report Group:05 RRN:00100     1";
      QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
    });
    form.DateTime1Click();
    QVERIFY(seen);
    QVERIFY(ctx.viewer.ViewingMode);
  }

  // F5 to a second that holds many reports shows the first of them, so F9
  // from there passes every one; a time between reports still shows the
  // last report before it.
  void f5ToABusySecondShowsItsFirstReport() {
    const std::vector<std::string> names(1);
    for (int i = 0; i < 10; ++i) {
      testing::FixtureReport r;
      r.date = "20240111";
      r.time = "120000";
      r.rrn = 100;
      r.group = 5;
      r.form = BodyForm::kCoded;
      r.lines = {"BUSY " + std::to_string(i), "AT NOON"};
      FileFixtureReport(rig_.data, names, r);
    }
    QVERIFY(rig_.StartShown());
    TMainForm& form = *rig_.form;
    QPlainTextEdit* view = form.viewBox();
    const auto jump = [&](const char* time) {
      QTimer::singleShot(0, [time] {
        auto* dialog = qobject_cast<TTimeDate*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        dialog->Edit1->setText("20240111");
        dialog->Edit2->setText(time);
        QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
      });
      form.DateTime1Click();
      return Line(view, 0);
    };
    QCOMPARE(jump("120000"), QString("BUSY 0 Report Group:05 RRN:00100     1"));
    QTest::keyClick(view, Qt::Key_F9);
    QCOMPARE(Line(view, 0), QString("BUSY 1 Report Group:05 RRN:00100     2"));
    QCOMPARE(jump("115959"), QString("REPORT 11 A Report Group:07 RRN:00200     0"));
  }

  // Reports are tables in fixed columns: the viewer's font is fixed-pitch
  // also when the settings name a family this machine lacks.
  void theViewFontIsFixedPitch() {
    QVERIFY(rig_.StartShown());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    QCOMPARE(ctx.settings.terminal.ViewFont.Name, std::string("Terminal"));
    QVERIFY(FixedPitch(form.viewBox()->font()));
    QVERIFY(FixedPitch(form.terminalWidget()->font()));
    const QFont proportional = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    for (const char* family : {"Terminal", "No Such Family 7", ""}) {
      FontSpec asked = ctx.settings.terminal.ViewFont;
      asked.Name = family;
      asked.Height = -14;
      const QFont f = FixedPitchFontOf(asked, proportional);
      QVERIFY2(FixedPitch(f), family);
      QCOMPARE(f.pixelSize(), 14);
    }
  }

  // A search for a text the store does not hold runs to the oldest report
  // and says so: the form stays, with the last report looked at and the end.
  void aSearchThatFindsNothingShowsWhereItEnded() {
    QVERIFY(rig_.StartShown());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    form.F8prior2Click();
    form.F7Search1Click();
    TSearchForm* search = form.searchForm();
    // A report per idle pass, so that the running search can be seen.
    form.viewer().SetSearchReportsPerStep(1);
    search->SearchStr->setEditText("absent");
    QTest::mouseClick(search->OkBtn, Qt::LeftButton);
    QCOMPARE(search->SearchState1->text(), QString(kSearching));
    QCOMPARE(form.statusLine(0)->text(), QString("Searching "));
    RunIdle(form);
    QVERIFY(!form.viewer().SearchStepAllowed());
    QVERIFY(search->isVisible());
    QCOMPARE(search->SearchText1->text(), QString("2024-01-10 08:00:00"));
    QCOMPARE(search->SearchState1->text(), QString(kSearchEndedAtFirst));
    QCOMPARE(form.statusLine(0)->text(), QString("Viewing "));
    QCOMPARE(Line(form.viewBox(), 0), QString("REPORT 12 B Report Group:05 RRN:00100     1"));

    // Only a second text, with Or: it is searched for.
    search->SearchStr->setEditText("");
    search->SearchStr2->setEditText("traffic");
    search->OrButton->setChecked(true);
    QTest::mouseClick(search->OkBtn, Qt::LeftButton);  // back from the report on the screen
    RunIdle(form);
    QCOMPARE(Line(form.viewBox(), 0), QString("REPORT 11 A Report Group:07 RRN:00200     0"));
    QCOMPARE(search->SearchState1->text(), QString(kSearchFound));
    QCOMPARE(search->SearchText1->text(), QString("2024-01-11 10:00:00"));

    // Without a printer the print button queues nothing; copying is not part
    // of this window's program: its button says so.
    QTest::mouseClick(search->BitBtn1, Qt::LeftButton);
    QCOMPARE(search->SearchState1->text(), QString(kSearchFound));
    QVERIFY(!ctx.printQueue.PrintQueueActive);
    QTest::mouseClick(search->BitBtn3, Qt::LeftButton);
    QCOMPARE(search->SearchState1->text(), QString(kCopyingNotAvailable));

    // Alt+F7 in the form ends everything.
    QTest::keyClick(search->SearchStr->lineEdit(), Qt::Key_F7, Qt::AltModifier);
    QVERIFY(!ctx.viewer.SearchActive);
    QVERIFY(!search->isVisible());
  }

  // Esc in the search form is its Cancel, as in every dialog: the form
  // closes and the search ends, found or still looking, on the report
  // shown; F8 then steps from there without bringing the form back.
  void escapeClosesTheSearchForm() {
    QVERIFY(rig_.StartShown());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    form.F8prior2Click();
    form.F7Search1Click();
    TSearchForm* search = form.searchForm();
    QVERIFY(search->isVisible());
    QTest::keyClicks(search->SearchStr->lineEdit(), "cable");
    QTest::keyClick(search->SearchStr->lineEdit(), Qt::Key_Return);
    RunIdle(form);
    QCOMPARE(Line(form.viewBox(), 0), QString("REPORT 12 A Report Group:05 RRN:00100     0"));
    QTest::keyClick(search->SearchStr->lineEdit(), Qt::Key_Escape);
    QVERIFY(!search->isVisible());
    QVERIFY(!ctx.viewer.SearchActive);
    QVERIFY(ctx.viewer.ViewingMode);
    QCOMPARE(Line(form.viewBox(), 0), QString("REPORT 12 A Report Group:05 RRN:00100     0"));
    QTest::keyClick(form.viewBox(), Qt::Key_F8);
    QCOMPARE(Line(form.viewBox(), 0), QString("REPORT 11 A Report Group:07 RRN:00200     0"));
    QVERIFY(!search->isVisible());

    // A search still looking, the key on one of the form's buttons.
    form.F7Search1Click();
    form.viewer().SetSearchReportsPerStep(1);
    search->SearchStr->setEditText("absent");
    QTest::mouseClick(search->OkBtn, Qt::LeftButton);
    rig_.runtime().AppIdle();
    QVERIFY(ctx.viewer.SearchRunning);
    QTest::keyClick(search->F9, Qt::Key_Escape);
    QVERIFY(!search->isVisible());
    QVERIFY(!ctx.viewer.SearchActive);
    QVERIFY(!ctx.viewer.SearchRunning);
    QVERIFY(!form.viewer().SearchStepAllowed());
    QCOMPARE(Line(form.viewBox(), 0), QString("REPORT 11 A Report Group:07 RRN:00200     0"));
  }

  // After a search that found nothing, Print queues the report on the
  // screen and F8 steps back from it, not from the last report the search
  // looked at.
  void afterASearchThatFindsNothingPrintAndF8TakeTheReportShown() {
    QVERIFY(rig_.StartShown());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    rig_.runtime().setIdleRunning(false);
    form.F8prior2Click();
    form.F7Search1Click();
    TSearchForm* search = form.searchForm();
    search->SearchStr->setEditText("absent");
    QTest::mouseClick(search->OkBtn, Qt::LeftButton);
    RunIdle(form);
    QCOMPARE(search->SearchState1->text(), QString(kSearchEndedAtFirst));
    QCOMPARE(Line(form.viewBox(), 0), QString("REPORT 12 B Report Group:05 RRN:00100     1"));

    form.program().state().PrinterFound = true;
    QVERIFY(ctx.registry.RunMenuCommand("Print1"));
    const std::string queue = testing::ReadFile(ctx.state.WorkDir + kPrintQueueFileName);
    QVERIFY(queue.size() >= kPrintQueueEntrySize);
    const TPrintQueueEntry entry = DecodePrintQueueEntry(queue);
    QCOMPARE(entry.Day, std::string("20240112"));
    QCOMPARE(entry.RecordNo, 1);

    QTest::mouseClick(search->CancelBtn, Qt::LeftButton);
    form.F8prior2Click();
    QCOMPARE(Line(form.viewBox(), 0), QString("REPORT 12 A Report Group:05 RRN:00100     0"));
  }

  // The 12th's data file is lost while its index stays; a report of the
  // 12th filed then starts behind filler where the old records point. The
  // viewer passes those records over as it passes reports the filter leaves
  // out, and the error log names the data file once.
  void recordsWhoseDataFileWasErasedArePassedOver() {
    QVERIFY(rig_.StartShown());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    QPlainTextEdit* view = form.viewBox();
    const std::string dataFile = rig_.data + "M202401/Day12/20240112.05";
    QVERIFY(std::remove(dataFile.c_str()) == 0);
    StringList lines = {"    NORTH             2024-01-12  12:00:00", "  *    SEQ=1001+  0100 TEST",
                        "REPORT 12 C"};
    QCOMPARE(
        rig_.app->program().storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false)),
        StoreWriter::Outcome::kFiled);
    ctx.state.errorLog = ErrorLog();

    QTest::keyClick(form.terminalWidget(), Qt::Key_F8);
    QCOMPARE(Line(view, 0), QString("    NORTH             2024-01-12  12:00:00 Report "
                                    "Group:05 RRN:00100     2"));
    QCOMPARE(Line(view, 2), QString("REPORT 12 C"));
    QTest::keyClick(view, Qt::Key_F8);
    QCOMPARE(Line(view, 0), QString("REPORT 11 A Report Group:07 RRN:00200     0"));
    QTest::keyClick(view, Qt::Key_F9);
    QCOMPARE(Line(view, 2), QString("REPORT 12 C"));
    const std::deque<std::string>& log = ctx.state.errorLog.Pending();
    QCOMPARE(log.size(), std::size_t{1});
    QCOMPARE(log.front(), "viewer: " + dataFile +
                              ": the record of 20240112 110000 finds no report (no report "
                              "starts at block 1); it and the file's other such records are "
                              "skipped");
  }

 private:
  // Every character as wide as any other, so columns stay columns.
  static bool FixedPitch(const QFont& font) {
    const QFontMetrics m(font);
    const int w = m.horizontalAdvance(QLatin1Char('W'));
    return w > 0 && m.horizontalAdvance(QLatin1Char('i')) == w &&
           m.horizontalAdvance(QLatin1Char('.')) == w && m.horizontalAdvance(QLatin1Char(' ')) == w;
  }

  static QString Line(QPlainTextEdit* view, int n) {
    return view->document()->findBlockByNumber(n).text();
  }

  // The idle passes of the event loop, as many as the search asks for.
  void RunIdle(TMainForm& form) {
    for (int n = 0; n < 100 && form.viewer().SearchStepAllowed(); ++n) rig_.runtime().AppIdle();
  }

  testing::FormRig rig_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::ViewerTest)
#include "viewer_qtest.moc"
