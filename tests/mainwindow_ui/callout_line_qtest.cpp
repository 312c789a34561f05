// The call-out of the running program on a line: the main window started on
// a data folder whose call-out modem is a pty, an alarm report filed by the
// store writer, and a scripted modem that sees the transfer to the other PC,
// then the voice call that the person ends with 7 7.
#include <QtTest>

#include "callout/alarm_center.h"
#include "callout/callout_subsystem.h"
#include "form_rig.h"
#include "support/raw_pty.h"
#include "support/scripted_modem.h"

namespace quorlen {

class CallOutLineTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { rig.InitTestCase(); }
  void init() { rig.Init(); }
  void cleanup() { rig.Stop(); }
  void anAlarmCallsTheOtherPcThenThePerson();

 private:
  testing::FormRig rig;
};

void CallOutLineTest::anAlarmCallsTheOtherPcThenThePerson() {
  testing::RawPty pty;
  QVERIFY(pty.ok());
  testing::WriteFile(rig.data + "Quorlen.Str", "TPUMP+STOPPED|Pump stopped\r\n");
  testing::WriteFile(rig.data + "Quorlen.sch",
                     "2024, 03, 01, 08:00 Mar,Fri 1) Ann 2) Ann 3) 111 4)  5)  6)  7)  8)  9)  "
                     "10) \r\n");
  QVERIFY(
      rig.Start("[Preferences]\r\nConfirmClose=FALSE\r\nAlarmCtrActive=TRUE\r\n"
                "[Port]\r\nComPort1=COMB\r\nDevice=" +
                pty.name() +
                "\r\n"
                "[CallOut]\r\nDoEmails=FALSE\r\nDoVoiceCallOut=TRUE\r\nSendToOtherPC=TRUE\r\n"
                "SendToOtherPcNumber=555\r\nDoPaging=FALSE\r\nModemSharedEmail=FALSE\r\n"
                "ModemSharedVoice=FALSE\r\nModemSharedPager=FALSE\r\n"
                "ModemSharedToOtherPC=FALSE\r\nNbrAttemptPerNbr=1\r\n"));
  Program& program = rig.app->program();
  QVERIFY(program.callOut().engine() != nullptr);

  testing::ScriptedModem modem;
  modem.pty = &pty;
  modem.clock = &rig.clock;
  modem.answers["ATD555"] = "CONNECT 9600";
  modem.answers["ATD111,,,,,;"] = "VCON";
  modem.keys = {'7', '7'};
  // One second of the program: its timers, its idle passes, the line.
  int quiet = 0;
  const auto second = [&] {
    rig.clock.AdvanceSeconds(1);
    program.Tick1s();
    for (int i = 0; i < 200 && program.Idle(); ++i) {
    }
    QTest::qWait(120);  // the modem's own tick, and the bytes both ways
    const std::string heard = pty.Read();
    modem.Feed(heard);
    modem.Quiet();
    QTest::qWait(20);
    for (int i = 0; i < 20 && program.Idle(); ++i) {
    }
    quiet = heard.empty() ? quiet + 1 : 0;
    if (quiet >= 2 && modem.PressKey()) quiet = 0;
  };
  for (int s = 0; s < 3; ++s) second();  // the start-up's hang-up
  modem.heard.clear();

  TThreadStringList lines;
  lines.Add("\x02");
  for (const char* l : {"    NORTH             2024-03-10  11:59:50",
                        "***    SEQ=1001+  00100 ALARM", "    PUMP 4 STOPPED", "    END"}) {
    lines.Add(l);
  }
  program.storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
  QVERIFY(program.callOut().state().CallOutBusy);

  for (int s = 0; s < 60 && (program.callOut().state().CallOutBusy || quiet < 3); ++s) second();
  QVERIFY2(!program.callOut().state().CallOutBusy,
           (modem.heard + "\n" + testing::ReadFile(rig.data + "CallOut/20240310.log") +
            std::to_string(program.callOut().engine()->CallOutState()))
               .c_str());

  const std::string& h = modem.heard;
  const std::size_t pc = h.find("AT+FCLASS=0\rATD555\r");
  const std::size_t text = h.find("    PUMP 4 STOPPED\r\n");
  const std::size_t escape = h.find("+++ATH\r");
  const std::size_t voice = h.find("AT+FCLASS=8\rAT+VSM=1,8000\rATD111,,,,,;\r");
  QVERIFY2(pc != std::string::npos && text > pc && escape > text && voice != std::string::npos &&
               voice > escape,
           h.c_str());
  QVERIFY2(h.size() >= 4 && h.substr(h.size() - 4) == "ATH\r", h.c_str());
  QVERIFY(modem.lastCommandWasAckedAth && !modem.online && modem.guardsKept);
  const std::string log = testing::ReadFile(rig.data + "CallOut/20240310.log");
  for (const char* line : {"Modem: CONNECT 9600", "Sending to other PC finished", "Modem: VCON",
                           "End Call-2", " Report set to Voice send, 20240310 000"}) {
    QVERIFY2(log.find(line) != std::string::npos, (std::string(line) + "\n" + log).c_str());
  }
}

}  // namespace quorlen

QTEST_MAIN(quorlen::CallOutLineTest)
#include "callout_line_qtest.moc"
