// A small dialog is at least as wide as its title bar needs, so the window
// manager does not cut its title short; a dialog of a fixed size keeps it.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "platform/qt/window_frame.h"
#include "support/qtest_main.h"

namespace quorlen {

class WindowFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QGuiApplication::setApplicationDisplayName("Quorlen");
    KeepTitlesWhole(qApp);
    KeepTitlesWhole(qApp);  // once is enough
  }

  void aSmallDialogIsWideEnoughForItsTitle() {
    QDialog dialog;
    dialog.setWindowTitle("Add Rrn to exclusion list");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLineEdit);
    dialog.resize(120, 80);
    const int needed = TitleBarWidth(&dialog);
    QVERIFY(needed > 120);
    dialog.show();
    QCOMPARE(dialog.width(), needed);
    QCOMPARE(dialog.minimumWidth(), needed);
  }

  void aFixedSizeIsKept() {
    QDialog dialog;
    dialog.setWindowTitle("A title far longer than the dialog is wide");
    dialog.setFixedSize(150, 60);
    dialog.show();
    QCOMPARE(dialog.width(), 150);
  }
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::WindowFrameTest)
#include "window_frame_qtest.moc"
