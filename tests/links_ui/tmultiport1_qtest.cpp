// The "Multi Port" window over a link manager without sockets: Apply takes
// the rows and the credentials, the mode boxes switch a link off.

#include <QtTest>

#include "core/program_context.h"
#include "links/links_subsystem.h"
#include "links/ui/tmultiport1.h"
#include "support/qtest_main.h"
#include "support/temp_dir.h"

namespace quorlen {

// Each test builds its own context, work folder and link manager over NoLinkSockets, so no socket
// is opened.
class TMultiPort1Test : public QObject {
  Q_OBJECT
 private slots:
  void ApplyTakesRowsAndCredentials();
  void ModeBoxesExcludeEachOtherAndUntickActive();
};

void TMultiPort1Test::ApplyTakesRowsAndCredentials() {
  FakeClock clock;
  ProgramContext ctx(clock);
  testing::TempDir work;
  ctx.state.WorkDir = work.path();  // Apply writes the link settings
  ctx.settings.multiPort.EpgPassword = "SECRET";
  NoLinkSockets sockets;
  // The callback refuses every report offered; these tests drive only the settings, the fields and
  // the event log.
  LinkManager manager(ctx.clock, ctx.state, ctx.settings, ctx.tables, sockets,
                      [](StringList&, std::uint8_t, ReportOrigin) { return Offered::kRefused; });
  TMultiPort1 w(manager);
  // The view is cleared before returning, because w is declared after manager and is destroyed
  // first.
  manager.SetView(&w);
  // The stored password is shown as eight stars, never as its text.
  QCOMPARE(w.EpgPassword1->text(), QString("********"));
  w.row(1).PportHost->setText("10.0.0.1");
  w.row(1).PPortPort->setText("40000");
  w.row(1).PportName->setText("  NORTH ");
  w.row(2).PportHost->setText("10.0.0.2");
  // 99999 is above 65535, so row 2 is refused: its port field turns red and the log says Port 02
  // refused.
  w.row(2).PPortPort->setText("99999");
  w.EpgUserid1->setText("abc");
  QTest::mouseClick(w.row(1).PPort, Qt::LeftButton);  // ticking runs Apply
  const MultiPortSettings& s = ctx.settings.multiPort;
  QVERIFY(s.Link(1).Active);
  QCOMPARE(int(s.Link(1).Port), 40000);
  // The name is trimmed and copied into the exchange name table at the row's number.
  QCOMPARE(w.row(1).PportName->text(), QString("NORTH"));
  QCOMPARE(QString::fromStdString(ctx.tables.ExchangeNames[1]), QString("NORTH"));
  // The user id is upper-cased in both the settings and the field.
  QCOMPARE(QString::fromStdString(s.EpgUserid), QString("ABC"));
  QCOMPARE(w.EpgUserid1->text(), QString("ABC"));
  // An untouched masked field keeps the stored password; clearing the field and applying empties
  // it.
  QCOMPARE(QString::fromStdString(s.EpgPassword), QString("SECRET"));
  QVERIFY(w.row(2).PPortPort->styleSheet().contains("red"));
  QVERIFY(w.EventLog->toPlainText().contains("Port 02 refused"));
  QVERIFY(w.EventLog->toPlainText().contains(" Opening Port 01 NORTH"));
  // The file keeps the port as a signed 16-bit value: 40000 - 65536 = -25536.
  QVERIFY(work.ReadFile("Quorlenc.INI").find("Socket01Port=-25536\r\n") != std::string::npos);

  w.EpgPassword1->clear();
  QTest::mouseClick(w.Apply, Qt::LeftButton);
  QCOMPARE(QString::fromStdString(s.EpgPassword), QString());

  const QByteArray dir = qgetenv("QUORLEN_SCREENS");
  if (!dir.isEmpty()) {
    w.show();
    QTest::qWait(50);
    w.grab().save(QString::fromLocal8Bit(dir) + "/multiport.png");
  }
  manager.SetView(nullptr);
}

void TMultiPort1Test::ModeBoxesExcludeEachOtherAndUntickActive() {
  FakeClock clock;
  ProgramContext ctx(clock);
  testing::TempDir work;
  ctx.state.WorkDir = work.path();
  NoLinkSockets sockets;
  LinkManager manager(ctx.clock, ctx.state, ctx.settings, ctx.tables, sockets,
                      [](StringList&, std::uint8_t, ReportOrigin) { return Offered::kRefused; });
  TMultiPort1 w(manager);
  manager.SetView(&w);
  w.row(3).PportHost->setText("10.0.0.3");
  // MMC1 and then PPort make link 3 active in MMC mode; ticking Epg1 then clears the other two
  // boxes, switches the link off and logs its closing.
  QTest::mouseClick(w.row(3).MMC1, Qt::LeftButton);
  QTest::mouseClick(w.row(3).PPort, Qt::LeftButton);
  QVERIFY(ctx.settings.multiPort.Link(3).Active);
  QVERIFY(ctx.settings.multiPort.Link(3).MMC);
  QTest::mouseClick(w.row(3).Epg1, Qt::LeftButton);
  QVERIFY(w.row(3).Epg1->isChecked());
  QVERIFY(!w.row(3).MMC1->isChecked());
  QVERIFY(!w.row(3).PPort->isChecked());
  QVERIFY(!ctx.settings.multiPort.Link(3).Active);
  QVERIFY(ctx.settings.multiPort.Link(3).Epg);
  QVERIFY(w.EventLog->toPlainText().contains(" Closing Port 03"));
  manager.SetView(nullptr);
}

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::TMultiPort1Test)
#include "tmultiport1_qtest.moc"
