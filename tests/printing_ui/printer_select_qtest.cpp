// "Printer Select" offscreen: OK does nothing until a printer is chosen (or
// the stored name is listed); the choice is what OK stores.
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "printing/ui/tbtnrightdlg1.h"

namespace quorlen {

class PrinterSelectTest : public QObject {
  Q_OBJECT

 private slots:
  void okWaitsForAChoice() {
    const std::vector<PrinterEntry> printers = {
        {"Office_A", "Office A"}, {"Office_B", ""}, {"epson", "Epson SQ-870"}};
    TBtnRightDlg1 dialog(printers, "", "epson", nullptr);
    QCOMPARE(dialog.windowTitle(), QString("Printer Select"));
    QCOMPARE(dialog.PrinterList->count(), 3);
    const QByteArray dir = qgetenv("QUORLEN_SCREEN_DIR");
    if (!dir.isEmpty()) dialog.grab().save(QString::fromLocal8Bit(dir) + "/TBtnRightDlg1.png");
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QCOMPARE(dialog.result(), 0);  // nothing chosen: still open
    QCOMPARE(dialog.SelectedPrinter(), std::string("epson"));
    dialog.PrinterList->setCurrentRow(1);
    emit dialog.PrinterList->itemClicked(dialog.PrinterList->item(1));
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.SelectedPrinter(), std::string("Office_B"));
  }

  void theStoredNameCountsAsChosen() {
    TBtnRightDlg1 dialog({{"Lab", ""}, {"Office", ""}}, "Office", "Lab", nullptr);
    QCOMPARE(dialog.PrinterList->currentRow(), 1);
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.SelectedPrinter(), std::string("Office"));
  }
};

}  // namespace quorlen

QTEST_MAIN(quorlen::PrinterSelectTest)
#include "printer_select_qtest.moc"
