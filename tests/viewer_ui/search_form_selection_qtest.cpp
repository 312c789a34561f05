// A text selection in the report box released over the search form: Alt+P
// and Ctrl+P go on printing the report shown, each time, while the form
// stays open, whether the main window or the form has the keyboard. On a display of the test's own
// with a window manager, the mouse and the keys given as a user gives them (xdotool).
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QtTest>
#include <string>
#include <vector>

#include "printing/qt/qt_printer.h"
#include "support/form_rig.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"
#include "support/x_session.h"
#include "viewer/store_fixture.h"
#include "viewer/ui/tsearchform.h"

namespace quorlen {

class SearchFormSelectionTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { rig_.InitTestCase(); }
  void cleanup() { rig_.Stop(); }

  void printKeysAfterASelectionReleasedOverTheSearchForm() {
    if (RealPrinterInstalled(QtPrinterCatalog().Printers())) QSKIP("a printer is installed");
    rig_.Init(testing::FormRig::Idle::kHeld);
    rig_.options.printing = true;
    rig_.clock.Set({2024, 3, 12, 12, 0, 0, 0});
    testing::WriteFile(rig_.data + "Quorlen.Rrn", testing::kFixtureRrnTable);
    const std::vector<std::string> names(1);
    for (int n = 0; n < 3; ++n) {
      testing::FixtureReport r;
      r.date = "20240312";
      r.time = "10000" + std::to_string(n);
      r.lines = {"REPORT " + std::to_string(n), "A LINE OF TEXT TO SELECT", "ANOTHER LINE OF TEXT"};
      testing::FileFixtureReport(rig_.data, names, r);
    }
    testing::WriteFile(rig_.ini, std::string(testing::kNoPortIni) +
                                     "[TavikPrinter]\r\nPrinterName=PDF\r\nDirectPrint=FALSE\r\n");
    QVERIFY(rig_.StartShown());
    rig_.Seconds(4);
    TMainForm& form = *rig_.form;
    QVERIFY(testing::WaitPlaced(&form));
    ProgramContext& ctx = rig_.ctx();

    Xdo({"key", "F8"});
    QVERIFY(QTest::qWaitFor([&] { return ctx.viewer.ViewingMode; }, 10000));
    Xdo({"key", "F7"});
    TSearchForm* search = form.searchForm();
    QVERIFY(QTest::qWaitFor([&] { return search->isVisible(); }, 10000));
    QVERIFY(testing::WaitPlaced(search));

    // Press on the report's second line, drag, release over the search form.
    const std::optional<QRect> client = testing::ScreenClientOf(&form);
    const std::optional<QRect> over = testing::ScreenClientOf(search);
    QVERIFY(client && over);
    QWidget* viewport = form.viewBox()->viewport();
    const QPoint from = client->topLeft() +
                        viewport->mapTo(&form, QPoint(8, viewport->fontMetrics().height() * 3 / 2));
    const QPoint to = over->center();
    Xdo({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    Xdo({"mousemove", QString::number((from.x() + to.x()) / 2), QString::number(from.y() + 20)});
    Xdo({"mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
    QTest::qWait(200);
    QVERIFY(form.viewBox()->textCursor().hasSelection());
    testing::ScreenShot(&form, "SelectionReleasedOverTheSearchForm");

    // Each key queues the report shown, whichever of the two windows has
    // the keyboard: the main window after the drag, the search form once
    // its box is clicked.
    int queued = ctx.printQueue.PrintQueueWritePos;
    const auto printKeys = [&](const char* where) {
      for (const char* keys : {"alt+p", "alt+p", "ctrl+p", "ctrl+p", "alt+p", "ctrl+p"}) {
        Xdo({"key", keys});
        QVERIFY2(
            QTest::qWaitFor([&] { return ctx.printQueue.PrintQueueWritePos == queued + 1; }, 5000),
            qPrintable(QString(keys) + " printed nothing in " + where + " (" +
                       QString::number(queued) + " queued before)"));
        ++queued;
      }
    };
    printKeys("the report box");
    const QPoint inBox =
        over->topLeft() + search->SearchStr->mapTo(search, search->SearchStr->rect().center());
    Xdo({"mousemove", QString::number(inBox.x()), QString::number(inBox.y()), "click", "1"});
    QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == search; }, 5000));
    printKeys("the search form");
    QVERIFY(search->isVisible());
    testing::ScreenShot(&form, "PrintedFromTheSearchForm");
  }

 private:
  static void Xdo(const QStringList& args) {
    QProcess::execute("xdotool", args);
    QApplication::processEvents();
  }

  testing::FormRig rig_;
};

}  // namespace quorlen

static int RunSearchFormSelection(int argc, char** argv) {
  QTEST_SET_MAIN_SOURCE_PATH
  return quorlen::testing::RunOnOwnDisplay<quorlen::SearchFormSelectionTest>(
      "search_form_selection_qtest", argc, argv);
}
QUORLEN_QTEST_RUN(RunSearchFormSelection)
#include "search_form_selection_qtest.moc"
