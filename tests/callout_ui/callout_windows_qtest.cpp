// The call-out windows over their GUI-free classes, offscreen.
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <QTableWidget>
#include "callout/alarm_center.h"
#include "callout/null_channels.h"
#include "callout/ui/callout_ui.h"
#include "callout/ui/callout_window.h"
#include "callout/ui/tcallout_alarm_list_form.h"
#include "callout/ui/tphonebook.h"
#include "support/temp_dir.h"

namespace quorlen {

namespace {
// Saves a picture of the window when QUORLEN_SCREENS names a folder.
void Screenshot(QWidget& w, const char* name) {
  const QByteArray dir = qgetenv("QUORLEN_SCREENS");
  if (dir.isEmpty()) return;
  w.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}
}  // namespace

class CallOutWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void keypadPressesTheDialogueKeysAndTheListFollowsTheLog();
  void phoneBookDialogKeepsItsRules();
  void modemDeviceFromTheSetting();
  void alarmListGridShowsTheCompletedList();
};

void CallOutWindowsTest::alarmListGridShowsTheCompletedList() {
  TCalloutAlarmListForm form;
  const std::vector<std::string> lines = {
      "    EXCHANGE-A",
      "",
      "    SEQ=0042.",
      "x",
      "x",
      "x",
      "       SBL ALARMS",
      "       CAT X",
      "       AB12   PCM 1 FAULT      MAJ      0012  10:15              ACK   NOTE TEXT",
      "       AB13   PCM 2 FAULT      MIN      0013  10:16              ACK   SECOND"};
  TDayIndexRecord rec;
  rec.Exchange = 3;
  form.StoreNewAlarmReport(ReportInHand{lines, rec});
  QCOMPARE(form.StringGrid1->rowCount(), 2);
  QCOMPARE(form.StringGrid1->item(0, 3)->text(), QString("PCM 1 FAULT     "));
  QCOMPARE(form.StringGrid1->item(1, 8)->text(), QString("SECOND"));
  QCOMPARE(form.StringGrid1->item(0, 9)->text(), QString());
  form.show();
  Screenshot(form, "alarm_list_grid");
}

void CallOutWindowsTest::keypadPressesTheDialogueKeysAndTheListFollowsTheLog() {
  testing::TempDir dir;
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  ProgramContext ctx(clock);
  ctx.state.WorkDir = dir.path();
  ctx.settings.preferences.AlarmCtrActive = true;
  ctx.settings.callOut.DoEmails = false;
  CallOutState shared;
  NoModemLine line;
  NoMailSender mail;
  NoCompanions companions;
  TAlarmctr1 window;
  AlarmCenter engine(ctx, shared, {line, mail, companions, &window, {}, {}, {}});
  window.Attach(&engine);
  engine.store().NewCallOutRecord.Person1 = {"Ann", "111", "", ""};
  std::vector<std::string> lines{"L1", "L2"};
  TDayIndexRecord rec;
  rec.Date = "20240310";
  engine.StoreAlarmRecord(ReportInHand{lines, rec}, "");
  engine.HandleAlarmCenter();  // state 0: a record is current from here on
  engine.SetState(5020);       // a dialogue waits for a key
  window.findChild<QPushButton*>("Btn8")->click();
  QCOMPARE(engine.CallOutState(), 510);
  window.findChild<QPushButton*>("BtnHash")->click();
  QCOMPARE(engine.CallOutState(), 510);
  for (int i = 0; i < 5; ++i) engine.store().WriteLog("line " + std::to_string(i));
  QCOMPARE(window.ListBox1->model()->rowCount(), 5);
  QCOMPARE(window.ListBox1->model()->index(4, 0).data().toString(), QString("Ptr=  0:line 4"));
  QCOMPARE(window.findChild<QLabel*>("Label8")->text(), QString("7 : End call (X2)"));
  window.show();
  Screenshot(window, "callout_window");
  window.findChild<QPushButton*>("BtnClear")->click();
  QCOMPARE(window.ListBox1->model()->rowCount(), 0);
  window.Attach(nullptr);
}

void CallOutWindowsTest::phoneBookDialogKeepsItsRules() {
  testing::TempDir dir;
  std::string last;
  {
    TPhonebook pb(dir / "Quorlen.Pb", last);
    pb.Name1->setText("Duty Team 1");
    pb.TelNbr11->setText("111");
    pb.findChild<QPushButton*>("InsertBtn")->click();
    pb.Name1->setText("Duty Team 2");
    pb.Email1->setText("a@x;b@y");
    pb.findChild<QPushButton*>("InsertBtn")->click();
    QCOMPARE(pb.ListBox1->count(), 2);
    QCOMPARE(pb.ListBox1->currentItem()->text(), QString("Duty Team 2"));
    pb.show();
    Screenshot(pb, "phonebook");
    QTest::keyClick(pb.SMSNbr1, Qt::Key_Return);  // Enter is OK
    QCOMPARE(pb.result(), int(QDialog::Accepted));
  }
  QCOMPARE(last, std::string("Duty Team 2"));
  TPhonebook again(dir / "Quorlen.Pb", last);
  QCOMPARE(again.ListBox1->currentRow(), 1);
  QCOMPARE(again.Email1->text(), QString("a@x;b@y"));
}

void CallOutWindowsTest::modemDeviceFromTheSetting() {
  QCOMPARE(CallOutModemDevice("/w/", ""), std::string());
  QCOMPARE(CallOutModemDevice("/w/", "TCP/IP"), std::string());
  QCOMPARE(CallOutModemDevice("/w/", "none"), std::string());
  QCOMPARE(CallOutModemDevice("/nonexistent/", "COM2"), std::string("/dev/ttyS1"));
  QCOMPARE(CallOutModemDevice("/w/", "/dev/ttyACM0"), std::string("/dev/ttyACM0"));
}

}  // namespace quorlen

QTEST_MAIN(quorlen::CallOutWindowsTest)
#include "callout_windows_qtest.moc"
