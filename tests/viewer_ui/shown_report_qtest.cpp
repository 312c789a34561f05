// Stepping and printing act on the report the viewer shows, through the
// real main window and the real store writer:
// - a late report filed before the report shown moves that report one place
//   on in its day index; F8 then shows the late report (it is the one just
//   before now), F8 again the one before it, F9 comes back, and Alt+P prints
//   what is shown, with a filter on and without;
// - a report opened from the Report Monitor is the one Alt+P and Alt+O
//   print;
// - with no report shown, Alt+P and Alt+O print nothing and say so.
#include <QAbstractItemModel>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/ui/toverview1.h"
#include "core/print_queue.h"
#include "core/store_writer.h"
#include "mainport/port_rig.h"
#include "mainwindow/ui/terminal_widget.h"
#include "printing/qt/qt_printer.h"
#include "printing/ui/printing_ui.h"
#include "support/form_rig.h"
#include "support/modal.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"
#include "viewer/store_fixture.h"

namespace quorlen {

class ShownReportTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { rig_.InitTestCase(); }
  void cleanup() { rig_.Stop(); }

  void stepsAndPrintFollowTheReportShown_data() {
    QTest::addColumn<bool>("filtered");
    QTest::newRow("no filter") << false;
    // Group 5 only: the group 7 report between them is passed over.
    QTest::newRow("filter") << true;
  }

  void stepsAndPrintFollowTheReportShown() {
    QFETCH(bool, filtered);
    if (RealPrinterInstalled(QtPrinterCatalog().Printers())) QSKIP("a printer is installed");
    QVERIFY(StartPrinting(kPdfPrinterIni));
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    QVERIFY(form.program().state().PrinterFound);
    if (filtered) {
      std::string mask(40, '0');
      mask[4] = '1';  // group 5
      ctx.tables.FilterTable[3].Flags = mask;
      SelectFilter(ctx.tables, 3);
    }

    // "R0" .. "R4", one a minute from 10:00; R1 alone is of group 7.
    for (int n = 0; n < 5; ++n) File("1000", n, n == 1 ? 200 : 100);
    // The viewer opens on R4; F8 to R3, the report shown.
    Key(Qt::Key_F8);
    Key(Qt::Key_F8);
    QCOMPARE(Shown(), QString("R3"));
    // A late report of 10:02:30, of group 5, goes in before R3.
    FileLate("LATE", "100230", 100);
    QCOMPARE(IndexTexts(), (QStringList{"R0", "R1", "R2", "LATE", "R3", "R4"}));
    testing::ScreenShot(&form, QString("ViewerAfterLateReport_") + (filtered ? "filter" : "all"));

    // Alt+P prints the report on the screen, at its new place.
    Key(Qt::Key_P, Qt::AltModifier);
    QCOMPARE(QueuedRecordNumbers(), (std::vector<std::int32_t>{4}));

    // F8: the late report, then the ones before it (R1 only without the
    // filter); F9 back.
    Key(Qt::Key_F8);
    QCOMPARE(Shown(), QString("LATE"));
    Key(Qt::Key_F8);
    QCOMPARE(Shown(), QString("R2"));
    Key(Qt::Key_F8);
    QCOMPARE(Shown(), filtered ? QString("R0") : QString("R1"));
    Key(Qt::Key_F9);
    QCOMPARE(Shown(), QString("R2"));
    Key(Qt::Key_F9);
    QCOMPARE(Shown(), QString("LATE"));

    // A second late report while LATE is shown: Alt+P, then F9 and Alt+P.
    FileLate("LATER", "100100", 100);
    Key(Qt::Key_P, Qt::AltModifier);
    Key(Qt::Key_F9);
    QCOMPARE(Shown(), QString("R3"));
    Key(Qt::Key_P, Qt::AltModifier);
    QCOMPARE(QueuedRecordNumbers(), (std::vector<std::int32_t>{5, 4, 5}));

    // The printer prints the reports queued, as they were on the screen.
    QCOMPARE(PrintedAtF12(), (QStringList{"R3", "LATE", "R3"}));
  }

  // The viewer shows another report first; a double click on a row of the
  // monitor shows the row's report, and Alt+P and Alt+O (all of its sequence
  // number) print that report, not the one seen before.
  void aReportOpenedFromTheMonitorIsPrinted() {
    if (RealPrinterInstalled(QtPrinterCatalog().Printers())) QSKIP("a printer is installed");
    QVERIFY(
        StartPrinting("[Preferences]\r\nConfirmClose=FALSE\r\nRepmonActive=TRUE\r\n[Port]\r\n"
                      "ComPort1=COMB\r\n[TavikPrinter]\r\nPrinterName=PDF\r\nDirectPrint=FALSE\r\n",
                      "| 00 | 05 | DISP | 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|+\r\n"));
    TMainForm& form = *rig_.form;
    ReportMonitor* monitor = rig_.app->program().monitor().monitor();
    QVERIFY(monitor != nullptr);
    // The monitor's first 300-ms tick reads its definitions and builds the
    // day's (empty) list.
    for (int tick = 0; tick < 3; ++tick) testing::Tick100ms(*rig_.app);
    for (int pass = 0; pass < 20 && monitor->JobsRunning(); ++pass) rig_.runtime().AppIdle();

    // SEQ 7 twice (the first and the third), the one in between another.
    FileAt("DISP ONE", "10:00:00", 100, 7);
    FileAt("R1", "10:01:00", 100, 8);
    FileAt("DISP TWO", "10:02:00", 100, 7);
    FileAt("R3", "10:03:00", 100, 9);
    QCOMPARE(monitor->grids[kTodayAll].lastRow(), 2);

    // The viewer on R3, then the monitor's first row.
    Key(Qt::Key_F8);
    QCOMPARE(Shown(), QString("R3"));
    auto* window = [] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<TOverView1*>(w)) return m;
      }
      return static_cast<TOverView1*>(nullptr);
    }();
    QVERIFY(window != nullptr);
    window->show();
    window->Redraw();
    QTableView* grid = window->grids[kTodayAll];
    const QRect row1 = grid->visualRect(grid->model()->index(0, 3));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row1.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row1.center());
    QCOMPARE(Shown(), QString("DISP ONE"));
    testing::ScreenShot(window, "MonitorRowShownInTheViewer");

    QApplication::setActiveWindow(&form);
    Key(Qt::Key_P, Qt::AltModifier);
    QCOMPARE(QueuedRecordNumbers(), (std::vector<std::int32_t>{0}));
    bool asked = false;
    testing::WhenModal(this, [&](QWidget& w) {
      auto* box = qobject_cast<QMessageBox*>(&w);
      QVERIFY(box != nullptr);
      asked = true;
      box->button(QMessageBox::Yes)->click();
    });
    Key(Qt::Key_O, Qt::AltModifier);
    QVERIFY(asked);
    QCOMPARE(QueuedRecordNumbers(), (std::vector<std::int32_t>{0, 0, 2}));

    QCOMPARE(PrintedAtF12(), (QStringList{"DISP ONE", "DISP ONE", "DISP TWO"}));
  }

  // A filter that leaves every report out is on when the viewer opens: it
  // shows no report. Alt+P and Alt+O queue nothing and say so on the
  // message line (Alt+P said the report shown was not queued, and the
  // error log that the last record was another report; Alt+O said nothing).
  void nothingIsPrintedWhileNoReportIsShown() {
    if (RealPrinterInstalled(QtPrinterCatalog().Printers())) QSKIP("a printer is installed");
    QVERIFY(StartPrinting(kPdfPrinterIni));
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    for (int n = 0; n < 3; ++n) File("1000", n, 100);
    std::string mask(40, '0');
    mask[39] = '1';  // group 40: none of the reports
    ctx.tables.FilterTable[3].Flags = mask;
    SelectFilter(ctx.tables, 3);
    Key(Qt::Key_F8);
    QVERIFY(ctx.viewer.ViewingMode);
    QVERIFY2(form.viewBox()->toPlainText().contains("No report passes"),
             qPrintable(form.viewBox()->toPlainText()));
    testing::ScreenShot(&form, "ViewerShowingNoReport");

    bool asked = false;
    QObject watch;  // the watch for a question ends with the test
    testing::WhenModal(&watch, [&](QWidget& w) {
      asked = true;
      w.close();
    });
    for (const Qt::Key key : {Qt::Key_P, Qt::Key_O}) {
      form.program().messageLine().Clear();  // nothing else holds the line
      Key(key, Qt::AltModifier);
      QCOMPARE(form.program().messageLine().Shown(), std::string(kNoReportShown));
      QCOMPARE(form.statusLine(2)->text(), QString(kNoReportShown));
    }
    QVERIFY(!asked);
    QCOMPARE(QueuedRecordNumbers(), std::vector<std::int32_t>{});
  }

 private:
  // No port, the PDF printer.
  static inline const std::string kPdfPrinterIni =
      std::string(testing::kNoPortIni) +
      "[TavikPrinter]\r\nPrinterName=PDF\r\nDirectPrint=FALSE\r\n";

  // The program on its window at 12:00 of 2024-03-12, printing, with the
  // fixture's RRN table, the settings ini and, when given, the monitor's
  // definitions; true once it and its printer have started.
  bool StartPrinting(const std::string& ini, const std::string& monitorDefinitions = {}) {
    rig_.Init(testing::FormRig::Idle::kHeld);
    rig_.options.printing = true;
    rig_.clock.Set({2024, 3, 12, 12, 0, 0, 0});
    testing::WriteFile(rig_.data + "Quorlen.Rrn", testing::kFixtureRrnTable);
    if (!monitorDefinitions.empty())
      testing::WriteFile(rig_.data + "Quorlen.Mon", monitorDefinitions);
    testing::WriteFile(rig_.ini, ini);
    if (!rig_.StartShown()) return false;
    rig_.Seconds(4);  // the printer's start
    return true;
  }

  // A report of 2024-03-12 at hhmm + n minutes, "R<n>" its first line of text.
  void File(const std::string& hhmm, int n, int rrn) {
    const std::string minute = (n < 10 ? "0" : "") + std::to_string(std::stoi(hhmm.substr(2)) + n);
    FileAt("R" + std::to_string(n), hhmm.substr(0, 2) + ":" + minute + ":00", rrn, n + 1);
  }
  void FileLate(const std::string& text, const std::string& hhmmss, int rrn) {
    FileAt(text, hhmmss.substr(0, 2) + ":" + hhmmss.substr(2, 2) + ":" + hhmmss.substr(4, 2), rrn,
           90 + ++late_);
  }
  void FileAt(const std::string& text, const std::string& time, int rrn, int seq) {
    char second[64];
    std::snprintf(second, sizeof second, "  *    SEQ=%04d+  %04d TEST", seq, rrn);
    StringList lines = {"    NORTH             2024-03-12  " + time, second, text};
    QCOMPARE(
        rig_.app->program().storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false)),
        StoreWriter::Outcome::kFiled);
  }

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = rig_.form->viewBox();
    if (!rig_.ctx().viewer.ViewingMode) target = rig_.form->terminalWidget();
    QTest::keyClick(target, key, modifiers);
    QVERIFY(testing::WaitUntil([&] { return !rig_.form->viewer().StepPending(); }));
  }

  // The text line of the report the viewer shows.
  QString Shown() const {
    const QTextBlock third = rig_.form->viewBox()->document()->findBlockByNumber(2);
    return third.isValid() ? third.text().trimmed() : QString();
  }

  // The text line of each record of the day, in index order.
  QStringList IndexTexts() {
    ProgramContext& ctx = rig_.ctx();
    std::vector<TDayIndexRecord> records;
    ReadDayIndex(DayIndexPath(ctx.state.WorkDir, "20240312"), records);
    QStringList texts;
    for (const TDayIndexRecord& r : records) {
      const ReportBody body = ReadStoredReport(ctx.state.WorkDir, r, ctx.tables.ExchangeNames);
      QString text = "?";
      for (const std::string& line : body.lines) {
        if (!line.empty() && std::isalpha(static_cast<unsigned char>(line[0]))) {
          text = QString::fromStdString(line);
          break;
        }
      }
      texts << text;
    }
    return texts;
  }

  std::vector<std::int32_t> QueuedRecordNumbers() {
    const std::string queue = testing::ReadFile(rig_.ctx().state.WorkDir + kPrintQueueFileName);
    std::vector<std::int32_t> numbers;
    for (std::size_t at = 0; at + kPrintQueueEntrySize <= queue.size();
         at += kPrintQueueEntrySize) {
      numbers.push_back(DecodePrintQueueEntry(queue.substr(at, kPrintQueueEntrySize)).RecordNo);
    }
    return numbers;
  }

  // The printer prints what is queued, F12 ends the document: the reports
  // on its pages. Nothing was refused meanwhile.
  QStringList PrintedAtF12() {
    const PrintQueue& q = rig_.ctx().printQueue;
    for (int pass = 0; pass < 400 && q.PrintQueueReadPos < q.PrintQueueWritePos; ++pass) {
      rig_.runtime().AppIdle();
    }
    Key(Qt::Key_F12);
    rig_.Seconds(2);
    const std::string log = testing::ReadFile(rig_.data + kErrorLogFileName);
    if (log.find("not queued") != std::string::npos) return {QString::fromStdString(log)};
    return Printed();
  }

  QStringList Printed() {
    const QString pdf = QString::fromStdString(rig_.app->printing()->surface().pdfPath());
    if (pdf.isEmpty() || !QFile::exists(pdf)) return {"nothing printed"};
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    if (!p.waitForFinished(60000)) return {"pdftotext failed"};
    QStringList printed;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
      const QString t = line.trimmed();
      if (t == "LATE" || t == "LATER" || t.startsWith("DISP ") ||
          (t.size() == 2 && t.startsWith('R'))) {
        printed << t;
      }
    }
    return printed;
  }

  testing::FormRig rig_;
  int late_ = 0;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::ShownReportTest)
#include "shown_report_qtest.moc"
