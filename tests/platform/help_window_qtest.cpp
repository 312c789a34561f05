// The help without a browser: the shipped page opens in the program's own
// help window at the topic asked for, and a modal dialog's help stays usable
// beside the dialog.
#include <QApplication>
#include <QDialog>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include "platform/qt/help_topics.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"

namespace quorlen {

class HelpWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // No browser anywhere: an empty search path.
    QVERIFY(empty_.isValid());
    path_ = qgetenv("PATH");
    browser_ = qgetenv("BROWSER");
    qputenv("PATH", empty_.path().toLocal8Bit());
    qunsetenv("BROWSER");
  }

  void cleanup() {
    delete HelpWindow();
    qputenv("PATH", path_);
    if (!browser_.isEmpty()) qputenv("BROWSER", browser_);
  }

  void withoutABrowserTheHelpWindowShowsTheTopic() {
    QVERIFY(!BrowserAvailable());
    const QString page = QStringLiteral(QUORLEN_DATA_DIR) + "help/index.html";
    QVERIFY(ShowHelpUrl(HelpPageTopicUrl(page, 1090)));
    QTextBrowser* help = HelpWindow();
    QVERIFY(help != nullptr);
    QVERIFY(help->isVisible());
    QVERIFY(help->isWindow());
    QVERIFY(help->toPlainText().contains("Keys"));
    // Scrolled down to the topic, which is far down the page.
    QTRY_VERIFY(help->verticalScrollBar()->value() > 0);
    const int atTopic = help->verticalScrollBar()->value();
    testing::ScreenShot(help, "help_window");
    // Another topic in the same window, asked for while the help window
    // itself is the active one (a window manager makes it so once shown).
    QApplication::setActiveWindow(help);
    QCOMPARE(QApplication::activeWindow(), help);
    QVERIFY(ShowHelpUrl(HelpPageTopicUrl(page, 90)));
    QCOMPARE(HelpWindow(), help);
    QTRY_VERIFY(help->verticalScrollBar()->value() < atTopic);
    // A page that cannot be read says so.
    QVERIFY(ShowHelpUrl(QUrl::fromLocalFile(empty_.path() + "/none.html").toString()));
    QVERIFY(HelpWindow()->toPlainText().contains("cannot be read"));
    // Escape closes it, as it closes the dialogs, wherever its keyboard is.
    QApplication::setActiveWindow(help);
    help->setFocus();
    QTest::keyClick(help->viewport(), Qt::Key_Escape);
    QTRY_VERIFY(HelpWindow() == nullptr || !HelpWindow()->isVisible());
  }

  void aModalDialogsHelpIsItsOwnWindow() {
    QDialog dialog;
    QTextBrowser* help = nullptr;
    QTimer::singleShot(0, &dialog, [&] {
      ShowHelpUrl(HelpPageTopicUrl(QStringLiteral(QUORLEN_DATA_DIR) + "help/index.html", 1030));
      help = HelpWindow();
      dialog.reject();
    });
    dialog.exec();
    QVERIFY(help != nullptr);
    // A child window of the dialog, which the dialog's modality leaves usable.
    QCOMPARE(help->parentWidget(), &dialog);
  }

  void aBrowserNamedByTheEnvironmentIsUsed() {
    QFile fake(empty_.path() + "/mybrowser");
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.close();
    fake.setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    qputenv("BROWSER", "mybrowser %s");
    QVERIFY(BrowserAvailable());
  }

 private:
  QTemporaryDir empty_;
  QByteArray path_;
  QByteArray browser_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::HelpWindowTest)
#include "help_window_qtest.moc"
