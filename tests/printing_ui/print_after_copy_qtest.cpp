// A copy leaves the viewer where the user left it: with a report on the
// screen, a period copied through the Copy dialog or ordered by another
// program over the copy-order socket, then Alt+P and F12 print the report on
// the screen, and F8 and F9 step to its neighbours. The walk of a period
// that passes the day's last report too; no print failure reaches the error
// log, not even at the close.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>
#include <string>
#include <vector>

#include "copying/ui/ttabbednotebookdlg.h"
#include "core/day_index.h"
#include "core/error_log.h"
#include "core/report_body.h"
#include "core/store_paths.h"
#include "mainport/port_rig.h"
#include "mainwindow/ui/terminal_widget.h"
#include "printing/qt/qt_printer.h"
#include "printing/ui/printing_ui.h"
#include "support/copy_order_client.h"
#include "support/form_rig.h"
#include "support/modal.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"
#include "viewer/viewer_controller.h"

namespace quorlen {
namespace {

constexpr const char* kDay = "20240312";
constexpr int kReports = 6;  // "REPORT 0" at 10:00:00 .. "REPORT 5" at 10:05:00
constexpr int kShown = 3;    // the report the user looks at

// Files the day's reports, one a minute from 10:00, each of two lines.
void FileReports(const std::string& WorkDir) {
  QDir().mkpath(QString::fromStdString(DayFolder(WorkDir, kDay)));
  DayIndexFile index;
  QCOMPARE(index.Open(DayIndexPath(WorkDir, kDay), DayIndexFile::Mode::kCreate), 0);
  const std::vector<std::string> names(65);
  for (int n = 0; n < kReports; ++n) {
    TDayIndexRecord r;
    r.Date = kDay;
    r.Time = "100" + std::to_string(n) + "00";
    r.Group = 7;
    r.SeqNo = static_cast<std::uint16_t>(n + 1);
    const std::string text = "REPORT " + std::to_string(n);
    const std::vector<std::string> lines{text, "BODY OF " + text};
    QVERIFY(StoreReportBody(DayDataFilePath(WorkDir, r, names), lines, BodyForm::kCoded, r).ok());
    std::int32_t at = 0;
    QCOMPARE(index.Append(r, at), 0);
    QCOMPARE(at, n);
  }
}

QString RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000)) return "";
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class PrintAfterCopyTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { rig_.InitTestCase(); }
  void cleanup() { rig_.Stop(); }

  void printAndStepActOnTheReportShown_data() {
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("copied");
    // The walk ends on the first report after the period.
    QTest::newRow("dialog, a period before the report shown")
        << false << "100000"
        << "100100" << QStringList{"REPORT 0", "REPORT 1"};
    QTest::newRow("order, a period before the report shown")
        << true << "100000"
        << "100100" << QStringList{"REPORT 0", "REPORT 1"};
    // The walk runs past the day's last report.
    QTest::newRow("dialog, a period past the day's last report")
        << false << "100400"
        << "235959" << QStringList{"REPORT 4", "REPORT 5"};
    QTest::newRow("order, a period past the day's last report")
        << true << "100400"
        << "235959" << QStringList{"REPORT 4", "REPORT 5"};
  }

  void printAndStepActOnTheReportShown() {
    QFETCH(bool, ordered);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, copied);
    if (RealPrinterInstalled(QtPrinterCatalog().Printers())) QSKIP("a printer is installed");

    rig_.Init();
    rig_.clock.Set({2024, 3, 12, 14, 5, 0, 0});
    rig_.options.copying = true;
    rig_.options.copyOrderService = "quorlen-pac-" + std::to_string(::getpid());
    rig_.options.printing = true;
    FileReports(rig_.data);
    testing::WriteFile(rig_.ini,
                       "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMB\r\n"
                       "[TavikPrinter]\r\nPrinterName=PDF\r\nDirectPrint=FALSE\r\n");
    QVERIFY(rig_.StartShown());
    rig_.Seconds(4);  // the printer choice
    TMainForm& form = *rig_.form;
    ProgramContext& ctx = rig_.ctx();
    QVERIFY(form.program().state().PrinterFound);

    // F8 opens the viewer on the day's last report; on to the one shown.
    for (int n = kReports - 1; n >= kShown; --n) {
      QTest::keyClick(form.viewBox(), Qt::Key_F8);
      QVERIFY(testing::WaitUntil([&] { return !rig_.form->viewer().StepPending(); }));
    }
    const QString shown = "REPORT " + QString::number(kShown);
    QCOMPARE(ShownReport(), shown);

    const std::string target = out_.path().toStdString() + "/" + (ordered ? "ordered" : "dialog") +
                               "-" + from.toStdString() + ".txt";
    if (ordered) {
      QCOMPARE(testing::SendCopyOrder(rig_.options.copyOrderService,
                                      "COPY " + target + " " + kDay + " " + from.toStdString() +
                                          " " + kDay + " " + to.toStdString()),
               std::string("1"));
    } else {
      bool filled = false;
      testing::WhenModal(this, [&](QWidget& w) {
        auto* dialog = qobject_cast<TTabbedNotebookDlg*>(&w);
        if (dialog == nullptr) return;
        dialog->CopyName1->setText(QString::fromStdString(target));
        dialog->BeginDate1->setText(kDay);
        dialog->BeginTime1->setText(from);
        dialog->EndDate1->setText(kDay);
        dialog->EndTime1->setText(to);
        filled = true;
        dialog->OKBtn->click();
      });
      form.menuItem("CopyFunction1")->trigger();
      QVERIFY(filled);
    }
    // The copy engine runs in the idle passes until the copy is written.
    for (int pass = 0; pass < 200 && ctx.copyQueue.CopyQueueActive; ++pass) {
      rig_.runtime().AppIdle();
      QCoreApplication::processEvents();
    }
    QVERIFY(!ctx.copyQueue.CopyQueueActive);
    const std::string copy = testing::ReadFile(target);
    for (int n = 0; n < kReports; ++n) {
      const QString report = "REPORT " + QString::number(n);
      QVERIFY2((copy.find(report.toStdString() + "\r\n") != std::string::npos) ==
                   copied.contains(report),
               qPrintable(report));
    }
    QCOMPARE(ShownReport(), shown);
    testing::ScreenShot(&form,
                        QString("ViewerAfterCopy_") + (ordered ? "Order_" : "Dialog_") + from);

    // Alt+P queues the report on the screen; the printer prints it; F12 ends
    // the document.
    QStringList printed;
    for (const QString& line : PrintShownAtF12().split('\n')) {
      if (line.trimmed().startsWith("REPORT ")) printed << line.trimmed().left(8);
    }
    QCOMPARE(printed, QStringList{shown});

    // F8 and F9 step from the report shown to its neighbours.
    QTest::keyClick(form.viewBox(), Qt::Key_F8);
    QVERIFY(testing::WaitUntil([&] { return !rig_.form->viewer().StepPending(); }));
    QCOMPARE(ShownReport(), "REPORT " + QString::number(kShown - 1));
    for (int n = kShown; n <= kShown + 1; ++n) {
      QTest::keyClick(form.viewBox(), Qt::Key_F9);
      QVERIFY(testing::WaitUntil([&] { return !rig_.form->viewer().StepPending(); }));
      QCOMPARE(ShownReport(), "REPORT " + QString::number(n));
    }

    // Nothing failed, then or at the close (SIGTERM closes the same way).
    const std::string log = rig_.data + kErrorLogFileName;
    rig_.Seconds(1);
    QVERIFY2(testing::ReadFile(log).find("not queued") == std::string::npos,
             testing::ReadFile(log).c_str());
    rig_.Stop();
    QVERIFY2(testing::ReadFile(log).find("not queued") == std::string::npos,
             testing::ReadFile(log).c_str());
  }

  // A new data folder on a system without a printer: the start chooses the
  // PDF stand-in and the settings file says so, the printer section whole
  // in what the program uses. The Copy dialog cancelled changes no setting,
  // and Alt+P then prints the report shown into a PDF.
  void copyCancelledThenPrintMakesAPdf() {
    if (RealPrinterInstalled(QtPrinterCatalog().Printers())) QSKIP("a printer is installed");
    rig_.Init();
    rig_.clock.Set({2024, 3, 12, 14, 5, 0, 0});
    rig_.options.copying = true;
    rig_.options.printing = true;
    FileReports(rig_.data);
    testing::WriteFile(rig_.ini, testing::kNoPortIni);
    QVERIFY(rig_.StartShown());
    rig_.Seconds(4);  // the printer's start
    TMainForm& form = *rig_.form;
    ProgramContext& ctx = rig_.ctx();
    const std::string ini = testing::ReadFile(rig_.ini);
    QVERIFY2(ini.find(std::string("PrinterName=") + kPdfPrinterName) != std::string::npos,
             ini.c_str());
    QVERIFY2(ini.find("DirectPrint=FALSE") != std::string::npos, ini.c_str());

    bool cancelled = false;
    testing::WhenModal(this, [&](QWidget& w) {
      auto* dialog = qobject_cast<TTabbedNotebookDlg*>(&w);
      if (dialog == nullptr) return;
      cancelled = true;
      dialog->CancelBtn->click();
    });
    form.menuItem("CopyFunction1")->trigger();
    QVERIFY(cancelled);
    QCOMPARE(testing::ReadFile(rig_.ini), ini);
    QVERIFY(!ctx.settings.printer.DirectPrint);

    QTest::keyClick(form.terminalWidget(), Qt::Key_F8);
    QVERIFY(testing::WaitUntil([&] { return !rig_.form->viewer().StepPending(); }));
    QVERIFY(PrintShownAtF12().contains("REPORT 5"));
    testing::ScreenShot(&form, "PrintedAfterCopyCancelled");
  }

 private:
  // Alt+P on the report shown, the printer's idle passes, F12: the text of
  // the PDF made; empty when nothing was printed.
  QString PrintShownAtF12() {
    TMainForm& form = *rig_.form;
    const PrintQueue& q = rig_.ctx().printQueue;
    const std::int32_t before = q.PrintQueueWritePos;
    QTest::keyClick(form.viewBox(), Qt::Key_P, Qt::AltModifier);
    if (q.PrintQueueWritePos != before + 1) return {};
    for (int pass = 0; pass < 200 && q.PrintQueueReadPos < q.PrintQueueWritePos; ++pass) {
      rig_.runtime().AppIdle();
    }
    QTest::keyClick(form.viewBox(), Qt::Key_F12);
    rig_.Seconds(2);
    const QString pdf = QString::fromStdString(rig_.app->printing()->surface().pdfPath());
    if (pdf.isEmpty() || !QFile::exists(pdf)) return {};
    return RunTool("pdftotext", {"-layout", pdf, "-"});
  }

  // The report the viewer shows: its first line, without the viewer's
  // suffix.
  QString ShownReport() {
    const QTextBlock first = rig_.form->viewBox()->document()->begin();
    return first.isValid() ? first.text().left(8) : QString();
  }

  testing::FormRig rig_;
  QTemporaryDir out_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::PrintAfterCopyTest)
#include "print_after_copy_qtest.moc"
