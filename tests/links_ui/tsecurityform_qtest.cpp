// The access-list dialog's panel and OK, and the server window over a
// server without a listener.

#include <QtTest>

#include "core/program_context.h"
#include "links/access_list.h"
#include "links/links_subsystem.h"
#include "links/ui/tsecurityform.h"
#include "links/ui/tserver1.h"
#include "platform/file_io.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"

namespace quorlen {

class TSecurityFormTest : public QObject {
  Q_OBJECT
 private slots:
  void PanelAddsEntriesAndOkWritesTheFile();
};

namespace {
// Gives a fixed host name, which the server window shows in its host name label.
class NoListener : public NoServerSockets {
 public:
  std::string LocalHostName() const override { return "testhost"; }
};
}  // namespace

void TSecurityFormTest::PanelAddsEntriesAndOkWritesTheFile() {
  QTemporaryDir dir;
  FakeClock clock;
  ProgramContext ctx(clock);
  ctx.state.WorkDir = dir.path().toStdString() + "/";
  TSecurityForm form(ctx.settings, ctx.state);
  form.show();  // clicked as the user sees it
  // The entry panel stays hidden until New, and the dialog's OK is disabled while the panel is
  // open.
  QVERIFY(form.InputPanel->isHidden());
  QTest::mouseClick(form.NewBtn, Qt::LeftButton);
  QVERIFY(!form.InputPanel->isHidden());
  QVERIFY(!form.OKBtn->isEnabled());
  form.IpAddress1->setText("010.001.1.1");
  form.Description1->setText("desk, left");
  QTest::mouseClick(form.OkBtn2, Qt::LeftButton);
  QVERIFY(form.InputPanel->isHidden());
  QVERIFY(form.OKBtn->isEnabled());
  QTest::mouseClick(form.NewBtn, Qt::LeftButton);
  form.IpAddress1->setText("10.0.0.2");
  // The fields show the whole of an address and of a description.
  const QFontMetrics fm(form.IpAddress1->font());
  QVERIFY(form.IpAddress1->width() > fm.horizontalAdvance("255.255.255.255"));
  QVERIFY(form.Description1->width() > fm.horizontalAdvance(QString(30, 'x')) - 2);
  testing::ScreenShot(&form, "TSecurityForm_entry");
  QTest::mouseClick(form.OkBtn2, Qt::LeftButton);
  QCOMPARE(form.AccessGrid->rowCount(), 2);
  QCOMPARE(form.AccessGrid->item(0, 1)->text(), QString("8.1.1.1"));
  QCOMPARE(form.AccessGrid->item(1, 0)->text(), QString("    Y"));
  form.CheckBox1->setChecked(true);
  testing::ScreenShot(&form, "TSecurityForm");
  // OK accepts the dialog and writes Quorlen.sec in the work folder, one line per grid row in grid
  // order; the ticked CheckBox1 sets SecurityActive.
  QTest::mouseClick(form.OKBtn, Qt::LeftButton);
  QCOMPARE(form.result(), int(QDialog::Accepted));
  std::string text;
  // ReadWholeFile returns 0 when the file was read.
  QCOMPARE(ReadWholeFile(ctx.state.WorkDir + "Quorlen.sec", text), 0);
  QCOMPARE(QString::fromStdString(text), QString("0,8.1.1.1,desk  left\r\nX,10.0.0.2,\r\n"));
  QVERIFY(ctx.settings.preferences.SecurityActive);

  LinksState state;
  NoListener listener;
  ServerCommands commands(ctx.clock, ctx.settings, ctx.tables, state, [] { return nullptr; });
  ReportServer server(ctx.clock, ctx.state, ctx.settings, state, listener, commands);
  TServer1 window(server, ctx.settings, ctx.state);
  // The view is cleared at the end, because window is declared after server and is destroyed
  // first.
  server.SetView(&window);
  server.Start();
  // Start alone puts one line in the box.
  QVERIFY(window.ServerBox->count() == 1);
  QCOMPARE(window.HostNameLabel->text(), QString("Host Name : testhost"));
  // 70000 is above 65535, so OK marks the port field red.
  window.HostPort1->setText("70000");
  QTest::mouseClick(window.OkBtn, Qt::LeftButton);
  QVERIFY(window.HostPort1->styleSheet().contains("red"));
  // The list the dialog saved admits its active entry only; the window
  // shows dotted addresses whatever the listener reports.
  server.ReloadAccessList();
  // Connection 7, from the entry the list admits, is accepted and connection 8 is refused; each
  // adds a line after the start line, three in all.
  QVERIFY(server.Connected(7, "::ffff:10.0.0.2", "::ffff:127.0.0.1"));
  QVERIFY(!server.Connected(8, "::ffff:8.1.1.1", "::ffff:127.0.0.1"));
  QCOMPARE(window.ServerBox->count(), 3);
  // The connection number is right-aligned in three places inside the brackets, and the ::ffff:
  // prefix of the mapped address is dropped.
  QVERIFY(window.ServerBox->item(1)->text().startsWith("(  7)10.0.0.2 Connection Successful"));
  QVERIFY(window.ServerBox->item(2)->text().startsWith(
      "8.1.1.1 Connection refused: not in the access list"));
  QCOMPARE(window.HostAddressLabel->text(), QString("Host Address : 127.0.0.1"));
  testing::ScreenShot(&window, "TServer1");
  server.SetView(nullptr);
}

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::TSecurityFormTest)
#include "tsecurityform_qtest.moc"
