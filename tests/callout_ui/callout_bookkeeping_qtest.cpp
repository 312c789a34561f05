// Whether every alarm reaches the people and the other PC it is meant for,
// on the running program and its real peers: the main window started on a
// data folder, alarm reports filed by the store writer while a call-out
// runs, a real SMTP server on the loopback (Debian's aiosmtpd, slow when
// asked), and a scripted modem on a pty that the other PC and the persons
// called sit behind. The modem reads what the program wrote during a second
// only at the start of the next one, as a far end that takes its data late.
// The call-out log must say only what happened.
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>
#include <functional>
#include <map>

#include "callout/alarm_center.h"
#include "callout/callout_schedule.h"
#include "callout/callout_subsystem.h"
#include "core/small_routines.h"
#include "support/form_rig.h"
#include "support/qtest_main.h"
#include "support/raw_pty.h"
#include "support/scripted_modem.h"
#include "support/smtp_sink.h"

namespace quorlen {

namespace {

using testing::SmtpSink;

std::string Pad(int v, int width) {
  return IntToStrPad(static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(width), true);
}

// Alarm n as the main port brings it: RRN 100 + n, its lines stamped with
// the clock, "PUMP <n> STOPPED" firing the trigger, then `more` lines.
std::vector<std::string> AlarmLines(const DateTime& now, int n, int more) {
  const std::string date = DateStr(now);
  const std::string time = TimeStr(now);
  std::vector<std::string> lines = {
      "    NORTH             " + date.substr(0, 4) + "-" + date.substr(4, 2) + "-" +
          date.substr(6, 2) + "  " + time.substr(0, 2) + ":" + time.substr(2, 2) + ":" +
          time.substr(4, 2),
      "***    SEQ=" + Pad(1000 + n, 4) + "+  " + Pad(100 + n, 4) + " ALARM",
      "    PUMP " + std::to_string(n) + " STOPPED"};
  for (int k = 1; k <= more; ++k) {
    std::string line = "    ALARM " + std::to_string(n) + " DETAIL LINE " + std::to_string(k) + " ";
    line.resize(120, 'x');
    lines.push_back(line);
  }
  lines.push_back("    END");
  return lines;
}

// The text the other PC must get for alarm n: its lines, the second one
// with the trigger's SMS text.
std::string TransferredText(std::vector<std::string> lines) {
  lines[1] += "<>Pump stopped";
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// The program of the rig and the peers on its lines, driven second by
// second.
class Run {
 public:
  explicit Run(testing::FormRig& rig) : rig_(rig) {}

  Program& program() { return rig_.app->program(); }
  CallOutSubsystem& callOut() { return program().callOut(); }
  bool Busy() { return callOut().state().CallOutBusy; }
  int State() { return callOut().engine() ? callOut().engine()->CallOutState() : -1; }

  // Alarm n filed now by the store writer.
  void File(int n, int more = 0) {
    const std::vector<std::string> lines = AlarmLines(rig_.clock.Now(), n, more);
    alarms[n] = lines;
    TThreadStringList list;
    list.Add("\x02");
    for (const std::string& l : lines) list.Add(l);
    program().storeWriter().PutReportInFile(list, 0, ReportOrigin::MainPort(false));
  }
  void Idle() {
    for (int i = 0; i < 200 && program().Idle(); ++i) {
    }
  }
  // One second: the modem first takes what the program wrote during the
  // last one (a far end that reads late) and answers; then the program's
  // timers, its idle passes, the port's writes and the mail's thread.
  void Second() {
    rig_.clock.AdvanceSeconds(1);
    std::string heard;
    if (modem.pty != nullptr) {
      heard = modem.pty->Read();
      modem.Feed(heard);
      modem.Quiet();
    }
    program().Tick1s();
    for (const int ms : {30, 5, 5, 5, 5}) {
      Idle();
      if (between) between();
      QTest::qWait(peerless ? 0 : ms);
    }
    Idle();
    if (modem.pty != nullptr) {
      quiet_ = heard.empty() ? quiet_ + 1 : 0;
      if (quiet_ >= 2 && modem.PressKey()) quiet_ = 0;
    }
  }
  // Seconds until the call-out ends (bounded); how many it took.
  int UntilIdle(int maxSeconds) {
    int s = 0;
    for (; s < maxSeconds && Busy(); ++s) Second();
    return s;
  }
  std::string Log(const std::string& day = "20240310") const {
    return testing::ReadFile(rig_.data + "CallOut/" + day + ".log");
  }

  testing::ScriptedModem modem;
  std::map<int, std::vector<std::string>> alarms;  // filed, by number
  // Called between the program's passes within a second.
  std::function<void()> between;
  // No modem and no mail server on the lines: nothing outside the program
  // needs real time, so a second passes without waiting (a call-out of an
  // hour takes a fraction of a second, not three minutes).
  bool peerless = false;

 private:
  testing::FormRig& rig_;
  int quiet_ = 0;
};

// The settings with every channel of the call-out off and nothing shared,
// but for the [CallOut] keys of callOut ("Key=value" lines).
std::string CallOutIni(const std::string& device, const std::string& callOut) {
  std::map<std::string, std::string> keys;
  for (const char* k :
       {"DoEmails", "EmailViaDun", "DoVoiceCallOut", "SendToOtherPC", "DoPaging",
        "ModemSharedEmail", "ModemSharedVoice", "ModemSharedPager", "ModemSharedToOtherPC"}) {
    keys[k] = "FALSE";
  }
  for (const std::string& line : SplitFileLines(callOut)) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  std::string ini =
      "[Preferences]\r\nConfirmClose=FALSE\r\nAlarmCtrActive=TRUE\r\n"
      "[Port]\r\nComPort1=COMB\r\nDevice=" +
      device + "\r\n[CallOut]\r\n";
  for (const auto& [k, v] : keys) ini += k + "=" + v + "\r\n";
  return ini;
}

std::string MailIni(const SmtpSink& server) {
  return "DoEmails=TRUE\r\nEmailServer=127.0.0.1:" + std::to_string(server.port) +
         "\r\nOwnEmailAddress=quorlen@site.test\r\nHelpDeskEmailAddress=desk@site.test\r\n";
}

const char* const kTrigger = "TPUMP+STOPPED|Pump stopped\r\n";
const char* const kAnnOnDuty =
    "2024, 03, 01, 08:00 Mar,Fri 1) Ann 2) Ann 3) 111 4)  5)  6)  7) ann@site.test 8)  9)  "
    "10) \r\n";

// Which alarms each message of the server holds, "1,2|3" for two mails.
std::string MailedAlarms(const SmtpSink& server, const std::map<int, std::vector<std::string>>& a) {
  std::string out;
  for (int m = 1; m <= server.Count(); ++m) {
    const std::string body = server.Message(m)["body"].toString().toStdString();
    std::string held;
    for (const auto& [n, lines] : a) {
      if (body.find(lines[2] + "\r\n") != std::string::npos) {
        held += (held.empty() ? "" : ",") + std::to_string(n);
      }
    }
    out += (m == 1 ? "" : "|") + held;
  }
  return out;
}

// How often each filed alarm occurs in the mails: every one must be once.
std::map<int, std::size_t> TimesMailed(const SmtpSink& server,
                                       const std::map<int, std::vector<std::string>>& a) {
  std::map<int, std::size_t> times;
  for (const auto& [n, lines] : a) times[n] = 0;
  for (int m = 1; m <= server.Count(); ++m) {
    const std::string body = server.Message(m)["body"].toString().toStdString();
    for (const auto& [n, lines] : a) times[n] += Count(body, lines[2] + "\r\n");
  }
  return times;
}

std::string Lines(const std::string& log, const std::string& what) {
  std::string out;
  std::size_t at = 0;
  while ((at = log.find(what, at)) != std::string::npos) {
    const std::size_t start = log.rfind('\n', at) + 1;
    const std::size_t end = log.find('\r', at);
    out += log.substr(start, end - start) + "\n";
    at = end;
  }
  return out;
}

// The lines of the log that tell what became of the alarms, for the test's
// output.
QString Outcome(const std::string& log) {
  std::string out;
  for (const std::string& line : SplitFileLines(log)) {
    for (const char* mark :
         {" Report ", "Sending email", "Sending to other PC", "Carrier", "Starting callout",
          "End Call-2", "During", "New reports", "reset", "close", "All calls failed",
          "error info of RRN", "Email failed", "Email Skipped"}) {
      if (line.find(mark) != std::string::npos) {
        out += line.substr(std::min<std::size_t>(line.size(), 11)) + "\n";
        break;
      }
    }
  }
  return QString::fromStdString(out);
}

}  // namespace

class CallOutBookkeepingTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { rig.InitTestCase(); }
  void init() { rig.Init(); }
  void cleanup() { rig.Stop(); }
  void alarmsDuringASlowMailSessionGetMailsOfTheirOwn_data();
  void alarmsDuringASlowMailSessionGetMailsOfTheirOwn();
  void everyAlarmReachesTheOtherPcWhole_data();
  void everyAlarmReachesTheOtherPcWhole();
  void anAlarmDuringAVoiceCallGetsACallOfItsOwn_data();
  void anAlarmDuringAVoiceCallGetsACallOfItsOwn();
  void theCloseAndTheRestartSayWhatBecameOfThePendingAlarms_data();
  void theCloseAndTheRestartSayWhatBecameOfThePendingAlarms();
  void switchingCallOutOffDuringACallEndsItAsTheCloseDoes();
  void aCloseDuringATransferSaysItWasCut();
  void anAlarmLeftPendingTwoDaysIsExpiredOnce_data();
  void anAlarmLeftPendingTwoDaysIsExpiredOnce();
  void anEmptyStandbyNumberTakesNoOtherNumbersTurn();

 private:
  testing::FormRig rig;
};

// A server that answers each command late; alarms arrive while the mail
// session runs. Each alarm is mailed once, in the first mail built after it
// came; the log says "Email send" for each alarm once, and nothing of the
// channels that are off.
void CallOutBookkeepingTest::alarmsDuringASlowMailSessionGetMailsOfTheirOwn_data() {
  QTest::addColumn<QString>("delay");  // seconds per answer
  QTest::addColumn<int>("alarms");
  QTest::addColumn<int>("apartMs");  // between two alarms after the first
  QTest::newRow("a second alarm in a slow session") << "0.4" << 2 << 0;
  QTest::newRow("a storm of thirty") << "0.05" << 30 << 40;
}

void CallOutBookkeepingTest::alarmsDuringASlowMailSessionGetMailsOfTheirOwn() {
  QFETCH(QString, delay);
  QFETCH(int, alarms);
  QFETCH(int, apartMs);
  SmtpSink server({"--delay", delay});
  QVERIFY(server.port > 0);
  testing::WriteFile(rig.data + "Quorlen.Str", kTrigger);
  testing::WriteFile(rig.data + "Quorlen.sch", kAnnOnDuty);
  QVERIFY(rig.Start(CallOutIni("", MailIni(server))));
  Run run(rig);
  QVERIFY(run.callOut().engine() != nullptr);

  run.File(1);
  QElapsedTimer guard;
  guard.start();
  // The first mail's session has begun.
  while (run.State() != static_cast<int>(CallOutStage::WaitMail) && guard.elapsed() < 10000) {
    run.Idle();
    QTest::qWait(2);
  }
  QCOMPARE(run.State(), static_cast<int>(CallOutStage::WaitMail));
  for (int n = 2; n <= alarms; ++n) {
    run.File(n);
    QElapsedTimer apart;
    apart.start();
    do {
      run.Idle();
      QTest::qWait(2);
    } while (apart.elapsed() < apartMs);
  }
  while (run.Busy() && guard.elapsed() < 60000) {
    run.Idle();
    QTest::qWait(5);
  }
  const std::string log = run.Log();
  QVERIFY2(!run.Busy(), log.c_str());

  const std::map<int, std::size_t> times = TimesMailed(server, run.alarms);
  qInfo().noquote() << "LOG\n" << Outcome(log);
  qInfo().noquote() << "FIGURES alarms" << alarms << "mails" << server.Count() << "holding"
                    << QString::fromStdString(MailedAlarms(server, run.alarms))
                    << "Email send lines" << Count(log, "Email send")
                    << "Voice or SendToPc send lines"
                    << Count(log, "Voice send") + Count(log, "SendToPc send") +
                           Count(log, "Voice+SendToPc send");
  for (const auto& [n, t] : times) {
    QVERIFY2(t == 1, qPrintable(QString("alarm %1 mailed %2 times; mails %3\n")
                                    .arg(n)
                                    .arg(t)
                                    .arg(QString::fromStdString(MailedAlarms(server, run.alarms))) +
                                QString::fromStdString(log)));
  }
  QVERIFY(server.Count() >= 2);
  // The first mail holds only the first alarm: the others came after its
  // text was fixed.
  QCOMPARE(QString::fromStdString(MailedAlarms(server, run.alarms)).section('|', 0, 0),
           QString("1"));
  for (int n = 0; n < alarms; ++n) {
    const std::string line = " Report set to Email send, 20240310 " + Pad(n, 3);
    QVERIFY2(Count(log, line) == 1, (line + "\n" + log).c_str());
  }
  // Voice and the other PC are off: nothing is said sent by them.
  QVERIFY2(
      Count(log, "Voice send") + Count(log, "SendToPc send") + Count(log, "Voice+SendToPc send") ==
          0,
      log.c_str());
}

// Ten alarms a second apart from the first one's call-out on, which
// transfers to the other PC (and mails first): the other PC gets each
// alarm's text whole and once, and each alarm is mailed once. Ten alarms one
// after the other, each waiting for the last call-out to end: ten transfers
// in a row, each whole. Each alarm's text (40 lines, 5 KB) is more than the
// far end's side of the pty holds before it reads. One alarm while the
// first one's text goes out, and no more: the same transfer takes it, and
// no call-out follows for the channels that are off.
void CallOutBookkeepingTest::everyAlarmReachesTheOtherPcWhole_data() {
  QTest::addColumn<bool>("mail");
  QTest::addColumn<bool>("inARow");
  QTest::addColumn<int>("more");  // lines of each alarm beyond the four
  QTest::addColumn<int>("alarms");
  QTest::newRow("ten alarms during and after a transfer") << false << false << 36 << 10;
  QTest::newRow("ten alarms, mailed and transferred") << true << false << 36 << 10;
  QTest::newRow("ten transfers in a row of 40 lines") << false << true << 36 << 10;
  QTest::newRow("an alarm during a transfer, then none") << false << false << 36 << 2;
}

void CallOutBookkeepingTest::everyAlarmReachesTheOtherPcWhole() {
  QFETCH(bool, mail);
  QFETCH(bool, inARow);
  QFETCH(int, more);
  QFETCH(int, alarms);
  testing::RawPty pty;
  QVERIFY(pty.ok());
  SmtpSink server({});
  QVERIFY(server.port > 0);
  testing::WriteFile(rig.data + "Quorlen.Str", kTrigger);
  testing::WriteFile(rig.data + "Quorlen.sch", kAnnOnDuty);
  QVERIFY(rig.Start(CallOutIni(pty.name(), "SendToOtherPC=TRUE\r\nSendToOtherPcNumber=555\r\n" +
                                               (mail ? MailIni(server) : std::string()))));
  Run run(rig);
  QVERIFY(run.callOut().engine() != nullptr);
  run.modem.pty = &pty;
  run.modem.clock = &rig.clock;
  run.modem.answers["ATD555"] = "CONNECT 9600";
  for (int s = 0; s < 3; ++s) run.Second();  // the start-up's hang-up

  if (inARow) {
    for (int n = 1; n <= alarms; ++n) {
      run.File(n, more);
      run.UntilIdle(120);
      for (int s = 0; s < 3; ++s) run.Second();  // the modem hangs up
    }
  } else {
    // Alarm 2 while alarm 1's text goes out (alone: before it has all been
    // written, so the same transfer takes it), the others a second apart
    // after it.
    run.File(1, more);
    run.between = [&] {
      const int state = run.State();
      if (run.alarms.size() == 1 &&
          (state == static_cast<int>(CallOutStage::SendToOtherPc) ||
           (alarms > 2 && state == static_cast<int>(CallOutStage::OtherPcSent)))) {
        run.File(2, more);
      }
    };
    for (int s = 0; s < 60 && run.alarms.size() == 1; ++s) run.Second();
    run.between = nullptr;
    QCOMPARE(run.alarms.size(), std::size_t{2});
    for (int n = 3; n <= alarms; ++n) {
      run.Second();
      run.File(n, more);
    }
    run.UntilIdle(600);
    for (int s = 0; s < 3; ++s) run.Second();
  }
  const std::string log = run.Log();
  QVERIFY2(!run.Busy(), log.c_str());

  std::string whole, counts;
  int arrivedWhole = 0;
  for (const auto& [n, lines] : run.alarms) {
    const std::size_t times = Count(run.modem.farEnd, TransferredText(lines));
    counts += " " + std::to_string(n) + ":" + std::to_string(times);
    if (times == 1) ++arrivedWhole;
  }
  // The lines of the alarms that the other PC got, whole or not.
  qInfo().noquote() << "LOG\n" << Outcome(log);
  const std::size_t linesGot =
      Count(run.modem.farEnd, " STOPPED\r\n") + Count(run.modem.farEnd, " DETAIL LINE ");
  qInfo().noquote() << "FIGURES transfers" << Count(log, "Sending to other PC finished")
                    << "alarms arrived whole" << arrivedWhole << "times each"
                    << QString::fromStdString(counts) << "alarm lines at the far end" << linesGot
                    << "mails" << server.Count() << "holding"
                    << QString::fromStdString(MailedAlarms(server, run.alarms))
                    << "SendToPc send lines" << Count(log, "SendToPc send");
  QVERIFY2(arrivedWhole == alarms, (counts + "\n" + run.modem.farEnd + "\n" + log).c_str());
  for (int n = 0; n < alarms; ++n) {
    const std::string line = " Report set to SendToPc send, 20240310 " + Pad(n, 3);
    QVERIFY2(Count(log, line) == 1, (line + "\n" + log).c_str());
  }
  if (mail) {
    for (const auto& [n, t] : TimesMailed(server, run.alarms)) {
      QVERIFY2(t == 1, qPrintable(QString("alarm %1 mailed %2 times\n").arg(n).arg(t) +
                                  QString::fromStdString(log)));
    }
  } else {
    QCOMPARE(server.Count(), 0);
    QVERIFY2(Count(log, "Email send") == 0, log.c_str());
  }
  // The modem ends every transfer on hook.
  QVERIFY2(!run.modem.online && run.modem.lastCommandWasAckedAth, run.modem.heard.c_str());
  // A call-out follows another only for alarms a channel that is on still
  // has to carry: each one dials the other PC. The channels that are off
  // are named once for each alarm, as switched off.
  const std::string followUp = "New reports arrived during the call-out";
  for (std::size_t at = log.find(followUp); at != std::string::npos;
       at = log.find(followUp, at + 1)) {
    const std::string next = log.substr(at + 1, log.find(followUp, at + 1) - at - 1);
    QVERIFY2(Count(next, "Sending email to all destinations") +
                     Count(next, "Starting Sending to Other PC") >
                 0,
             log.substr(at).c_str());
  }
  for (int n = 0; n < alarms; ++n) {
    const std::string line = std::string(" Report ") + (mail ? "Voice" : "Email+Voice") +
                             " not sent: switched off, 20240310 " + Pad(n, 3);
    QVERIFY2(Count(log, line) == 1, (line + "\n" + log).c_str());
  }
}

// Alarm B comes 15 seconds into the voice call for alarm A; the person ends
// the call with 7 7 without hearing B. B is called for after it (and mailed,
// with e-mail on); the second call speaks B's number.
void CallOutBookkeepingTest::anAlarmDuringAVoiceCallGetsACallOfItsOwn_data() {
  QTest::addColumn<bool>("mail");
  QTest::newRow("e-mail off") << false;
  QTest::newRow("e-mail on") << true;
}

void CallOutBookkeepingTest::anAlarmDuringAVoiceCallGetsACallOfItsOwn() {
  QFETCH(bool, mail);
  testing::RawPty pty;
  QVERIFY(pty.ok());
  SmtpSink server({});
  QVERIFY(server.port > 0);
  testing::WriteFile(rig.data + "Quorlen.Str", kTrigger);
  testing::WriteFile(rig.data + "Quorlen.sch", kAnnOnDuty);
  QVERIFY(rig.Start(CallOutIni(pty.name(), "DoVoiceCallOut=TRUE\r\nNbrAttemptPerNbr=1\r\n" +
                                               (mail ? MailIni(server) : std::string()))));
  Run run(rig);
  QVERIFY(run.callOut().engine() != nullptr);
  run.modem.pty = &pty;
  run.modem.clock = &rig.clock;
  run.modem.answers["ATD111,,,,,;"] = "VCON";
  for (int s = 0; s < 3; ++s) run.Second();

  run.File(1);
  for (int s = 0; s < 60 && Count(run.Log(), "Modem: VCON") == 0; ++s) run.Second();
  QVERIFY2(Count(run.Log(), "Modem: VCON") == 1, run.Log().c_str());
  for (int s = 0; s < 15; ++s) run.Second();
  run.File(2);
  run.Second();
  run.modem.keys = {'7', '7'};  // A's call ends, B unheard
  // The second call: its report first, then the end.
  bool asked = false, ended = false;
  for (int s = 0; s < 300 && run.Busy(); ++s) {
    run.Second();
    const std::string log = run.Log();
    if (Count(log, "Modem: VCON") < 2 || !run.modem.keys.empty()) continue;
    if (!asked) {
      asked = true;
      run.modem.keys = {'3'};
    } else if (!ended && Count(log, "Start sending an error info of RRN") > 0) {
      ended = true;
      run.modem.keys = {'7', '7'};
    }
  }
  const std::string log = run.Log();
  QVERIFY2(!run.Busy(), log.c_str());
  const std::size_t calls = Count(run.modem.heard, "ATD111,,,,,;");
  qInfo().noquote() << "LOG\n" << Outcome(log);
  qInfo().noquote() << "FIGURES calls" << calls << "RRNs spoken"
                    << QString::fromStdString(Lines(log, "error info of RRN")) << "mails"
                    << server.Count() << "holding"
                    << QString::fromStdString(MailedAlarms(server, run.alarms)) << "voice lines"
                    << QString::fromStdString(Lines(log, "Voice "));
  QCOMPARE(calls, std::size_t{2});
  QVERIFY2(Lines(log, "error info of RRN") == Lines(log, "Start sending an error info of RRN 0102"),
           log.c_str());
  QVERIFY2(Count(log, "Start sending an error info of RRN 0102") >= 1, log.c_str());
  QVERIFY2(Count(log, " Report set to Voice send, 20240310 000") == 1 &&
               Count(log, " Report set to Voice send, 20240310 001") == 1,
           log.c_str());
  // The voice call's end no longer claims B.
  const std::size_t firstEnd = log.find("End Call-2");
  QVERIFY2(log.find(" Report set to Voice send, 20240310 001") > firstEnd &&
               log.find(" Report set to Voice send, 20240310 001") > log.rfind("Modem: VCON"),
           log.c_str());
  if (mail) {
    QCOMPARE(QString::fromStdString(MailedAlarms(server, run.alarms)), QString("1|2"));
  } else {
    QCOMPARE(server.Count(), 0);
    QVERIFY2(Count(log, "Email send") == 0 && Count(log, "new email") == 0, log.c_str());
  }
}

// Two alarms wait while the voice call for the first is up, or while the
// mail for the first is in a slow session; the program closes (hanging the
// call up, giving the session up) and starts again. The close logs the
// alarms it leaves pending, naming the one channel that is on; the
// start-up's reset sets them inactive as not sent (the channels that are
// off as switched off). With no call-out running (every call for both
// alarms failed) the close ends nothing and says nothing of them.
void CallOutBookkeepingTest::theCloseAndTheRestartSayWhatBecameOfThePendingAlarms_data() {
  QTest::addColumn<QString>("when");
  QTest::newRow("during a voice call") << "voice";
  QTest::newRow("during a mail session") << "mail";
  QTest::newRow("after every call failed") << "failed";
}

void CallOutBookkeepingTest::theCloseAndTheRestartSayWhatBecameOfThePendingAlarms() {
  QFETCH(QString, when);
  const bool mail = when == "mail";
  const bool running = when != "failed";
  testing::RawPty pty;
  QVERIFY(pty.ok());
  SmtpSink server({"--delay", "2"});
  QVERIFY(server.port > 0);
  testing::WriteFile(rig.data + "Quorlen.Str", kTrigger);
  testing::WriteFile(rig.data + "Quorlen.sch", kAnnOnDuty);
  const std::string ini =
      mail ? CallOutIni("", MailIni(server))
           : CallOutIni(running ? pty.name() : "", "DoVoiceCallOut=TRUE\r\nNbrAttemptPerNbr=1\r\n");
  const std::string on = mail ? "Email" : "Voice";
  QVERIFY(rig.Start(ini));
  {
    Run run(rig);
    if (mail) {
      run.File(1);
      QElapsedTimer guard;
      guard.start();
      while (run.State() != static_cast<int>(CallOutStage::WaitMail) && guard.elapsed() < 10000) {
        run.Idle();
        QTest::qWait(2);
      }
      QCOMPARE(run.State(), static_cast<int>(CallOutStage::WaitMail));
      run.File(2);
      run.Idle();
    } else if (running) {
      run.modem.pty = &pty;
      run.modem.clock = &rig.clock;
      run.modem.answers["ATD111,,,,,;"] = "VCON";
      for (int s = 0; s < 3; ++s) run.Second();
      run.File(1);
      for (int s = 0; s < 60 && Count(run.Log(), "Modem: VCON") == 0; ++s) run.Second();
      QVERIFY2(Count(run.Log(), "Modem: VCON") == 1, run.Log().c_str());
      run.File(2);
      for (int s = 0; s < 3; ++s) run.Second();
      run.modem.heard.clear();
    } else {
      run.peerless = true;  // no modem: every dial fails at once
      for (int n = 1; n <= 2; ++n) {
        run.File(n);
        run.UntilIdle(600);
      }
      QVERIFY2(Count(run.Log(), "All calls failed") == 2, run.Log().c_str());
    }
    QCOMPARE(run.Busy(), running);
  }
  const std::size_t before = testing::ReadFile(rig.data + "CallOut/20240310.log").size();
  if (when == "voice") pty.Send("OK\r\n");  // the answer to the hang-up, read while the close waits
  rig.Stop();
  const std::string closeLog = testing::ReadFile(rig.data + "CallOut/20240310.log").substr(before);
  if (when == "voice") QVERIFY2(pty.Read().find("ATH\r") != std::string::npos, closeLog.c_str());

  QVERIFY(rig.Start(ini));
  for (int s = 0; s < 3; ++s) rig.Seconds(1);
  const std::string all = testing::ReadFile(rig.data + "CallOut/20240310.log");
  const std::string startLog = all.substr(before + closeLog.size());
  qInfo().noquote() << "FIGURES mails" << server.Count() << "close log:\n"
                    << QString::fromStdString(closeLog) << "start log:\n"
                    << QString::fromStdString(startLog);
  const std::size_t closed = running ? 1 : 0;
  QVERIFY2(Count(closeLog, "Call-out ended by the close") == closed, closeLog.c_str());
  for (const char* n : {"000", "001"}) {
    QVERIFY2(Count(closeLog, " Report " + on + " not sent: call-out ended by the close, 20240310 " +
                                 n) == closed,
             closeLog.c_str());
    QVERIFY2(Count(startLog,
                   " Report " + on + " set inactive at start-up, not sent, 20240310 " + n) == 1,
             startLog.c_str());
  }
  QVERIFY2(Count(closeLog, " Report ") == 2 * closed, closeLog.c_str());
  QVERIFY2(Count(closeLog, "send") == 0, closeLog.c_str());
  QVERIFY2(Count(startLog, "send") == 0 && Count(startLog, "Manual reset") == 0, startLog.c_str());
  // Besides those lines, only the channels that are off, as switched off.
  QVERIFY2(Count(startLog, " Report ") == 2 + Count(startLog, " not sent: switched off, "),
           startLog.c_str());
  QVERIFY2(Count(startLog, "Start-up reset, previous reports set to inactive") == 1,
           startLog.c_str());
}

// Call-out switched off in the Preferences while the person's call is up,
// with a second alarm waiting: the call-out ends as the close ends it (its
// line, one line per alarm left pending, then the hang-up), and when
// call-out is switched on again the alarms are called for.
void CallOutBookkeepingTest::switchingCallOutOffDuringACallEndsItAsTheCloseDoes() {
  testing::RawPty pty;
  QVERIFY(pty.ok());
  testing::WriteFile(rig.data + "Quorlen.Str", kTrigger);
  testing::WriteFile(rig.data + "Quorlen.sch", kAnnOnDuty);
  QVERIFY(rig.Start(CallOutIni(pty.name(), "DoVoiceCallOut=TRUE\r\nNbrAttemptPerNbr=1\r\n")));
  Run run(rig);
  run.modem.pty = &pty;
  run.modem.clock = &rig.clock;
  run.modem.answers["ATD111,,,,,;"] = "VCON";
  for (int s = 0; s < 3; ++s) run.Second();
  run.File(1);
  for (int s = 0; s < 60 && Count(run.Log(), "Modem: VCON") == 0; ++s) run.Second();
  QVERIFY2(Count(run.Log(), "Modem: VCON") == 1, run.Log().c_str());
  run.File(2);
  run.Second();
  QVERIFY(run.Busy());

  const std::size_t before = run.Log().size();
  pty.Send("OK\r\n");  // the answer to the hang-up, read while the switch waits for it
  rig.ctx().settings.preferences.AlarmCtrActive = false;
  QVERIFY(rig.ctx().registry.SwitchService(kCallOutService, false));
  const std::string offLog = run.Log().substr(before);
  qInfo().noquote() << "FIGURES switch-off log:\n" << QString::fromStdString(offLog);
  QVERIFY2(pty.Read().find("ATH\r") != std::string::npos, offLog.c_str());
  const std::vector<std::string> lines = SplitFileLines(offLog);
  std::vector<std::string> said;
  for (const std::string& l : lines) said.push_back(l.substr(std::min<std::size_t>(l.size(), 20)));
  const std::vector<std::string> want = {
      "Call-out ended by switching call-out off",
      " Report Voice not sent: call-out ended by switching call-out off, 20240310 000",
      " Report Voice not sent: call-out ended by switching call-out off, 20240310 001"};
  QVERIFY2(said.size() > want.size() && std::equal(want.begin(), want.end(), said.begin()) &&
               Count(offLog, "Modem: hung up") == 1,
           offLog.c_str());

  rig.ctx().settings.preferences.AlarmCtrActive = true;
  QVERIFY(rig.ctx().registry.SwitchService(kCallOutService, true));
  const std::size_t calls = Count(run.modem.heard, "ATD111,,,,,;");
  for (int s = 0; s < 60 && Count(run.modem.heard, "ATD111,,,,,;") == calls; ++s) run.Second();
  QCOMPARE(Count(run.modem.heard, "ATD111,,,,,;"), calls + 1);
  run.modem.keys = {'7', '7'};  // this call carries both alarms
  run.UntilIdle(300);
  const std::string log = run.Log();
  QVERIFY2(!run.Busy() && Count(log, " Report set to Voice send, 20240310 000") == 1 &&
               Count(log, " Report set to Voice send, 20240310 001") == 1,
           log.c_str());
}

// The program closes while the texts of many alarms go to the other PC and
// the far end takes them slowly: the log says which alarms' transfer the
// close cut (their text went out, whether it arrived is not known) and
// which it left unsent; none is said sent. (The close's time, whose wait
// for the modem is bounded at five seconds, is printed.)
void CallOutBookkeepingTest::aCloseDuringATransferSaysItWasCut() {
  testing::RawPty pty;
  QVERIFY(pty.ok());
  testing::WriteFile(rig.data + "Quorlen.Str", kTrigger);
  testing::WriteFile(rig.data + "Quorlen.sch", kAnnOnDuty);
  QVERIFY(rig.Start(CallOutIni(pty.name(), "SendToOtherPC=TRUE\r\nSendToOtherPcNumber=555\r\n")));
  const int alarms = 30;
  {
    Run run(rig);
    run.modem.pty = &pty;
    run.modem.clock = &rig.clock;
    run.modem.answers["ATD555"] = "CONNECT 9600";
    for (int s = 0; s < 3; ++s) run.Second();
    for (int n = 1; n <= alarms; ++n) run.File(n, 36);
    // Seconds until a few whole alarms have reached the far end.
    for (int s = 0; s < 120 && Count(run.modem.farEnd, "    END\r\n") < 3; ++s) run.Second();
    QVERIFY2(Count(run.modem.farEnd, "    END\r\n") >= 3, run.Log().c_str());
    QCOMPARE(run.State(), static_cast<int>(CallOutStage::SendToOtherPc));
  }
  const std::size_t before = testing::ReadFile(rig.data + "CallOut/20240310.log").size();
  QElapsedTimer took;
  took.start();
  rig.Stop();  // nobody reads the far end meanwhile: the modem's output never drains
  const qint64 closeMs = took.elapsed();
  const std::string closeLog = testing::ReadFile(rig.data + "CallOut/20240310.log").substr(before);
  const std::size_t cut =
      Count(closeLog, " transfer cut by the close, not known to have arrived, ");
  const std::size_t unsent =
      Count(closeLog, " Report SendToPc not sent: call-out ended by the close, ");
  qInfo().noquote() << "FIGURES close took" << closeMs << "ms; alarms" << alarms << "transfer cut"
                    << cut << "not sent" << unsent << "\n"
                    << QString::fromStdString(closeLog);
  QVERIFY2(Count(closeLog, "Call-out ended by the close") == 1, closeLog.c_str());
  QVERIFY2(cut >= 3 && cut + unsent == static_cast<std::size_t>(alarms), closeLog.c_str());
  QVERIFY2(Count(closeLog, "send") == 0, closeLog.c_str());
  // The cut ones come first, in storing order, then the others.
  const std::size_t lastCut = closeLog.rfind(" transfer cut by the close");
  QVERIFY2(lastCut < closeLog.find(" not sent: call-out ended by the close"), closeLog.c_str());
}

// An alarm whose voice calls all failed on the 8th stays active; on the
// 10th the next call-out's start, or the start-up's reset, expires it with
// one log line, and no later call-out mentions it again.
void CallOutBookkeepingTest::anAlarmLeftPendingTwoDaysIsExpiredOnce_data() {
  QTest::addColumn<bool>("restart");
  QTest::newRow("by the next call-out") << false;
  QTest::newRow("by the start-up's reset") << true;
}

void CallOutBookkeepingTest::anAlarmLeftPendingTwoDaysIsExpiredOnce() {
  QFETCH(bool, restart);
  testing::WriteFile(rig.data + "Quorlen.Str", kTrigger);
  testing::WriteFile(rig.data + "Quorlen.sch", kAnnOnDuty);
  // No modem: every dial fails at once.
  const std::string ini =
      CallOutIni("", "DoVoiceCallOut=TRUE\r\nNbrAttemptPerNbr=1\r\nTimeBetweenCalls=30\r\n");
  rig.clock.Set({2024, 3, 8, 12, 0, 0, 0});
  QVERIFY(rig.Start(ini));
  {
    Run run(rig);
    run.peerless = true;
    run.File(1);
    run.UntilIdle(600);
    QVERIFY2(Count(run.Log("20240308"), "All calls failed") == 1, run.Log("20240308").c_str());
  }
  rig.clock.Set({2024, 3, 10, 12, 0, 0, 0});
  if (restart) {
    rig.Stop();
    QVERIFY(rig.Start(ini));
  }
  Run run(rig);
  run.peerless = true;
  run.File(2);
  run.UntilIdle(600);
  run.File(3);
  run.UntilIdle(600);
  const std::string log = run.Log();
  qInfo().noquote() << "LOG\n" << Outcome(run.Log("20240308")) << Outcome(log);
  qInfo().noquote() << "FIGURES lines of the 8th's record on the 10th:\n"
                    << QString::fromStdString(Lines(log, "20240308"));
  QVERIFY2(Count(log, " Report Voice expired, not sent, 20240308 000") == 1, log.c_str());
  QVERIFY2(Count(log, "20240308") == 1, log.c_str());
  CallOutRecord r;
  QVERIFY(run.callOut().engine()->store().ReadRecord("20240308", 0, r));
  QCOMPARE(r.PendingMask, std::uint8_t{0});
}

// Person 1 has no standby number: person 2's first number gets its three
// attempts once, not twice.
void CallOutBookkeepingTest::anEmptyStandbyNumberTakesNoOtherNumbersTurn() {
  testing::WriteFile(rig.data + "Quorlen.Str", kTrigger);
  testing::WriteFile(rig.data + "Quorlen.sch",
                     "2024, 03, 01, 08:00 Mar,Fri 1) Ann 2) Bob 3) 111 4)  5) 333 6) 444 7)  8)  "
                     "9)  10) \r\n");
  QVERIFY(rig.Start(
      CallOutIni("", "DoVoiceCallOut=TRUE\r\nNbrAttemptPerNbr=3\r\nTimeBetweenCalls=60\r\n")));
  Run run(rig);
  run.peerless = true;
  run.File(1);
  const int seconds = run.UntilIdle(3600);
  const std::string log = run.Log();
  qInfo().noquote() << "LOG\n" << Outcome(log);
  QVERIFY2(!run.Busy(), log.c_str());
  qInfo().noquote() << "FIGURES dials 111:" << Count(log, "first number 111")
                    << "333:" << Count(log, "second number 333")
                    << "444:" << Count(log, "standby second number 444") << "seconds to the end"
                    << seconds;
  QCOMPARE(Count(log, "Starting callout to first number 111"), std::size_t{3});
  QCOMPARE(Count(log, "Starting callout to second number 333"), std::size_t{3});
  QCOMPARE(Count(log, "Starting callout to standby second number 444"), std::size_t{3});
  QCOMPARE(Count(log, "No first standy number"), std::size_t{1});
  QVERIFY2(Count(log, "All calls failed, all reset, but previous reports are still active") == 1,
           log.c_str());
}

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::CallOutBookkeepingTest)
#include "callout_bookkeeping_qtest.moc"
