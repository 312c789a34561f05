// "Printer Select" offscreen: an entry is always preselected (the stored name
// by queue name or description, else the current printer), so OK takes it
// without a click; a click changes the choice; the reason shows above the list.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "printing/ui/tbtnrightdlg1.h"
#include "support/qtest_main.h"

namespace quorlen {

class PrinterSelectTest : public QObject {
  Q_OBJECT

 private slots:
  // Each case builds a new dialog over the same three entries; an empty reason leaves the Why
  // label hidden.
  void okTakesThePreselectedEntry() {
    const std::vector<PrinterEntry> printers = {
        {"Office_A", "Office A"}, {"Office_B", ""}, {"epson", "Epson SQ-870"}};
    struct Case {
      const char* name;
      const char* PrinterName;
      const char* current;
      int row;
      // After OK, SelectedPrinter returns this. A stored description comes back as given ("Office
      // A"), while a choice that falls back comes back as the queue name.
      const char* stored;
    } cases[] = {
        {"stored queue name", "Office_B", "epson", 1, "Office_B"},
        {"stored description, as the start-up matches it", "Office A", "epson", 0, "Office A"},
        {"nothing stored: the current printer", "", "epson", 2, "epson"},
        {"stored name gone: the current printer", "Gone", "Office_A", 0, "Office_A"},
        {"nothing known: the first", "", "", 0, "Office_A"},
    };
    for (const Case& c : cases) {
      TBtnRightDlg1 dialog(printers, c.PrinterName, c.current, "", nullptr);
      QCOMPARE(dialog.windowTitle(), QString("Printer Select"));
      QVERIFY2(dialog.PrinterList->currentRow() == c.row, c.name);
      // isVisibleTo tests the label relative to the dialog, which is never shown here.
      QVERIFY(!dialog.Why->isVisibleTo(&dialog));
      QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
      QVERIFY2(dialog.result() == QDialog::Accepted, c.name);
      QVERIFY2(dialog.SelectedPrinter() == c.stored, c.name);
    }
  }

  void aClickChangesTheChoiceAndTheReasonShows() {
    const std::vector<PrinterEntry> printers = {
        {"Office_A", "Office A"}, {"Office_B", ""}, {"epson", "Epson SQ-870"}};
    TBtnRightDlg1 dialog(printers, "", "epson", "No printer is chosen for Quorlen yet.", nullptr);
    QVERIFY(dialog.Why->isVisibleTo(&dialog));
    QCOMPARE(dialog.Why->text(), QString("No printer is chosen for Quorlen yet."));
    QVERIFY(dialog.Help != nullptr);
    // A screenshot is saved only when the variable names a folder; show and processEvents let the
    // layout settle before the grab.
    const QByteArray dir = qgetenv("QUORLEN_SCREEN_DIR");
    if (!dir.isEmpty()) {
      dialog.show();
      QApplication::processEvents();
      dialog.grab().save(QString::fromLocal8Bit(dir) + "/TBtnRightDlg1.png");
    }
    // setCurrentRow alone emits no itemClicked, so the signal is emitted by hand for the dialog's
    // click handling to run.
    dialog.PrinterList->setCurrentRow(1);
    emit dialog.PrinterList->itemClicked(dialog.PrinterList->item(1));
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.SelectedPrinter(), std::string("Office_B"));
  }
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::PrinterSelectTest)
#include "printer_select_qtest.moc"
