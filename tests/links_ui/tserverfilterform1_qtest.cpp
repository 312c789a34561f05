// "Server Filter" over its model on a recording main port: the check lists,
// the labels and the buttons.

#include <QtTest>

#include "core/program_context.h"
#include "links/ui/tserverfilterform1.h"
#include "support/qtest_main.h"

namespace quorlen {

class TServerFilterForm1Test : public QObject {
  Q_OBJECT
 private slots:
  void ButtonsSendTheChecksAndLabelsFollow();
};

void TServerFilterForm1Test::ButtonsSendTheChecksAndLabelsFollow() {
  FakeClock clock;
  ProgramContext ctx(clock);
  LinksState state;
  // All exchanges and groups start on except exchange 4; list item i shows flag i + 1, so item 3
  // is the unchecked one.
  state.ExchangeFlags.fill(1);
  state.GroupFlags.fill(1);
  state.ExchangeFlags[4] = 0;
  // Names at index 1 appear as the first list items, numbered 01.
  ctx.tables.ExchangeNames[1] = "NORTH";
  ctx.tables.GroupNames[1] = "ALARMS";
  std::vector<std::string> sent;
  ServerFilter filter(
      ctx.clock, ctx.tables, state,
      CommandPort{[] { return true; }, [&sent](std::string_view s) { sent.emplace_back(s); }});
  TServerFilterForm1 w(filter);
  QCOMPARE(w.windowTitle(), QString("Server Filter"));
  QCOMPARE(w.ExchangeList1->count(), 64);
  QCOMPARE(w.GroupList1->count(), 40);
  QCOMPARE(w.ExchangeList1->item(0)->text(), QString("01 : NORTH"));
  QCOMPARE(w.GroupList1->item(0)->text(), QString("01 : ALARMS"));
  QCOMPARE(w.ExchangeList1->item(3)->checkState(), Qt::Unchecked);
  QCOMPARE(w.UpdatingLabel1->text(), QString("Not updated"));
  QCOMPARE(w.Saved1->text(), QString("Saved"));
  QVERIFY(!w.Button1->isEnabled());  // until the server's status came

  // Once the status arrives, Button1 is enabled and the label reads Updated; any check change then
  // marks the filter Not Saved.
  filter.StatusArrived();
  QVERIFY(w.Button1->isEnabled());
  QCOMPARE(w.UpdatingLabel1->text(), QString("Updated"));
  w.ExchangeList1->item(1)->setCheckState(Qt::Unchecked);  // as a click does
  QCOMPARE(w.Saved1->text(), QString("Not Saved"));
  const QByteArray dir = qgetenv("QUORLEN_SCREENS");
  if (!dir.isEmpty()) {
    w.show();
    QTest::qWait(50);
    w.grab().save(QString::fromLocal8Bit(dir) + "/serverfilter.png");
  }

  // Button1 sends a 1 and then one digit per exchange in list order: items 1 and 3 unchecked give
  // 1 1 0 1 0, followed by 60 ones.
  QTest::mouseClick(w.Button1, Qt::LeftButton);
  QCOMPARE(sent.size(), std::size_t{1});
  QCOMPARE(QString::fromStdString(sent[0]),
           QString::fromStdString("SETEXCHSTATUS=11010" + std::string(60, '1') + "\r"));
  QCOMPARE(w.UpdatingLabel1->text(), QString("Not Updated"));

  // Button2 unchecks every exchange and sends all 64 digits as 0 after the same leading 1.
  QTest::mouseClick(w.Button2, Qt::LeftButton);
  for (int i = 0; i < 64; ++i) QCOMPARE(w.ExchangeList1->item(i)->checkState(), Qt::Unchecked);
  QCOMPARE(QString::fromStdString(sent.back()),
           QString::fromStdString("SETEXCHSTATUS=1" + std::string(64, '0') + "\r"));
  QTest::mouseClick(w.ActivateAll1, Qt::LeftButton);
  QCOMPARE(QString::fromStdString(sent.back()), QString("RESETSERVER\r"));
  QTest::mouseClick(w.GetNamesAndStates1, Qt::LeftButton);
  QCOMPARE(QString::fromStdString(sent.back()), QString("GIVESTATUS\r"));

  // Shown first so that Hide1 has a visible window to hide.
  w.show();
  QTest::mouseClick(w.Hide1, Qt::LeftButton);
  QVERIFY(!w.isVisible());
}

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::TServerFilterForm1Test)
#include "tserverfilterform1_qtest.moc"
