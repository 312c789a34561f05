// The call-out of the running program on its lines: the main window started
// on a data folder, an alarm report filed by the store writer, and then
// - a call-out modem on a pty, whose scripted modem sees the transfer to the
//   other PC, then the voice call that the person ends with 7 7;
// - a real SMTP server on the loopback (Debian's aiosmtpd), which gets the
//   alarm e-mail.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QtTest>

#include "callout/alarm_center.h"
#include "callout/callout_subsystem.h"
#include "support/form_rig.h"
#include "support/qtest_main.h"
#include "support/raw_pty.h"
#include "support/screenshots.h"
#include "support/scripted_modem.h"

namespace quorlen {

namespace {

// tests/support/smtp_sink.py on a free loopback port: it refuses the
// recipients given with "--refuse" and writes each message it takes, with
// its envelope and what Python's e-mail parser finds in it, into a folder
// of its own. It ends when its input closes.
class SmtpSink {
 public:
  explicit SmtpSink(const QStringList& options) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONDONTWRITEBYTECODE", "1");
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("/usr/bin/python3",
                   QStringList{QUORLEN_SMTP_SINK, "--out", dir_.path()} + options);
    for (int i = 0; i < 100 && !process_.canReadLine(); ++i) process_.waitForReadyRead(100);
    const QByteArray line = process_.readLine().trimmed();
    if (line.startsWith("PORT ")) port = line.mid(5).toInt();
  }
  ~SmtpSink() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  // Message n (from 1) as the server took it; empty when there is none.
  QJsonObject Message(int n) const {
    QFile f(dir_.filePath(QString::number(n) + ".json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
  }
  std::string Log() const { return testing::ReadFile(dir_.filePath("server.log").toStdString()); }
  int port = 0;

 private:
  QTemporaryDir dir_;
  QProcess process_;
};

// An alarm report of the main port, filed by the store writer; the trigger
// "PUMP STOPPED" fires its call-out.
void FilePumpAlarm(Program& program) {
  TThreadStringList lines;
  lines.Add("\x02");
  for (const char* l : {"    NORTH             2024-03-10  11:59:50",
                        "***    SEQ=1001+  00100 ALARM", "    PUMP 4 STOPPED", "    END"}) {
    lines.Add(l);
  }
  program.storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
}

QStringList Strings(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& s : v.toArray()) out << s.toString();
  return out;
}

}  // namespace

class CallOutLineTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { rig.InitTestCase(); }
  void init() { rig.Init(); }
  void cleanup() { rig.Stop(); }
  void anAlarmCallsTheOtherPcThenThePerson();
  void theAlarmMailReachesEveryoneTheServerAccepts_data();
  void theAlarmMailReachesEveryoneTheServerAccepts();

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

  FilePumpAlarm(program);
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

void CallOutLineTest::theAlarmMailReachesEveryoneTheServerAccepts_data() {
  QTest::addColumn<QStringList>("serverOptions");
  QTest::addColumn<QString>("transferEncoding");  // empty: no message taken
  // A stale additional destination the server refuses.
  QTest::newRow("8-bit server") << QStringList{"--refuse", "stale@old.test"} << "8bit";
  QTest::newRow("7-bit server") << QStringList{"--refuse", "stale@old.test", "--no-8bitmime"}
                                << "quoted-printable";
  QStringList all;
  for (const char* a :
       {"joerg@site.test", "bob@site.test", "desk@site.test", "stale@old.test", "boss@site.test"}) {
    all << "--refuse" << a;
  }
  QTest::newRow("every recipient refused") << all << "";
}

void CallOutLineTest::theAlarmMailReachesEveryoneTheServerAccepts() {
  QFETCH(QStringList, serverOptions);
  QFETCH(QString, transferEncoding);
  SmtpSink server(serverOptions);
  QVERIFY(server.port > 0);
  // Names in Latin-1, as the settings and the schedule hold them.
  const std::string joerg = "J\xF6rg M\xFCller";
  const std::string warden =
      "Quorlen W\xE4"
      "chter";
  const std::string exchange = "Z\xFCrich Nord";
  testing::WriteFile(rig.data + "Quorlen.Str", "TPUMP+STOPPED|Pump stopped\r\n");
  testing::WriteFile(rig.data + "Quorlen.sch", "2024, 03, 01, 08:00 Mar,Fri 1) " + joerg +
                                                   " 2) Bob 3) 111 4)  5)  6)  7) " + joerg +
                                                   " <joerg@site.test> 8) bob@site.test 9)  "
                                                   "10) \r\n");
  QVERIFY(
      rig.Start("[Preferences]\r\nConfirmClose=FALSE\r\nAlarmCtrActive=TRUE\r\n"
                "[Port]\r\nComPort1=COMB\r\n"
                "[CallOut]\r\nDoEmails=TRUE\r\nEmailViaDun=FALSE\r\nDoVoiceCallOut=FALSE\r\n"
                "DoPaging=FALSE\r\nSendToOtherPC=FALSE\r\nModemSharedEmail=FALSE\r\n"
                "ModemSharedVoice=FALSE\r\nModemSharedPager=FALSE\r\nExchangeName=" +
                exchange + "\r\nEmailServer=127.0.0.1:" + std::to_string(server.port) +
                "\r\nOwnEmailAddress=" + warden +
                " <quorlen@site.test>\r\nHelpDeskEmailAddress=Help Desk <desk@site.test>\r\n"
                "AdditionalEmailDests=stale@old.test;boss@site.test\r\n"));
  Program& program = rig.app->program();
  QVERIFY(program.callOut().engine() != nullptr);

  FilePumpAlarm(program);
  QVERIFY(program.callOut().state().CallOutBusy);
  // The session runs in its own thread; the idle passes take its end.
  QElapsedTimer guard;
  guard.start();
  while (program.callOut().state().CallOutBusy && guard.elapsed() < 20000) {
    for (int i = 0; i < 200 && program.Idle(); ++i) {
    }
    QTest::qWait(10);
  }
  const std::string log = testing::ReadFile(rig.data + "CallOut/20240310.log");
  QVERIFY2(!program.callOut().state().CallOutBusy, log.c_str());

  // The stale address is named with the server's answer, in the log and on
  // the status line.
  const std::string answer = "550 5.1.1 <stale@old.test>: Recipient address rejected: User unknown";
  QVERIFY2(log.find(">Email refused for stale@old.test: " + answer + "\r\n") != std::string::npos,
           log.c_str());
  const std::string status = rig.form->statusLine(2)->text().toStdString();
  QVERIFY2(status.find("stale@old.test: " + answer) != std::string::npos, status.c_str());
  const std::string serverLog = server.Log();
  QVERIFY2(serverLog.find("RCPT refused stale@old.test: " + answer) != std::string::npos,
           serverLog.c_str());

  const QJsonObject mail = server.Message(1);
  if (transferEncoding.isEmpty()) {
    // Nobody got it: only now has the e-mail failed.
    QVERIFY(mail.isEmpty());
    QVERIFY2(log.find(">Email failed: every recipient was refused (") != std::string::npos,
             log.c_str());
    QVERIFY2(log.find(" Report set to Email failed, 20240310 000") != std::string::npos,
             log.c_str());
    QVERIFY2(status.rfind("Call-Out: Email failed: every recipient was refused (", 0) == 0,
             status.c_str());
    rig.form->resize(1250, 400);  // as wide as the laid-out terminal
    testing::ScreenShot(rig.form, "callout_mail_every_recipient_refused");
    return;
  }
  QVERIFY2(log.find("Email failed") == std::string::npos, log.c_str());
  QVERIFY2(log.find(" Report set to Email+Voice+SendToPc send, 20240310 000") != std::string::npos,
           log.c_str());
  QVERIFY2(status.rfind("Call-Out: Email refused for stale@old.test: ", 0) == 0, status.c_str());
  rig.form->resize(1250, 400);  // as wide as the laid-out terminal
  testing::ScreenShot(rig.form, "callout_mail_one_refused");

  // Everyone else got the one message: the people on duty, the help desk,
  // the other additional destination.
  QCOMPARE(Strings(mail["rcpt_tos"]),
           (QStringList{"joerg@site.test", "bob@site.test", "desk@site.test", "boss@site.test"}));
  QCOMPARE(mail["mail_from"].toString(), QString("quorlen@site.test"));
  QCOMPARE(Strings(mail["mail_options"]),
           transferEncoding == "8bit" ? QStringList{"BODY=8BITMIME"} : QStringList{});
  QVERIFY(server.Message(2).isEmpty());
  // A valid message: no defect, every header line ASCII, and the names
  // read back as written.
  QCOMPARE(Strings(mail["defects"]), QStringList{});
  for (const QString& line : Strings(mail["header_lines"])) {
    for (const QChar c : line) QVERIFY2(c.unicode() < 0x80, qPrintable(line));
  }
  const QJsonObject h = mail["headers"].toObject();
  const QString name = QString::fromLatin1(joerg.c_str());
  QVERIFY2(h["Subject"].toString().startsWith(
               "Urgent Alarm : " + QString::fromLatin1(exchange.c_str()) + " at "),
           qPrintable(h["Subject"].toString()));
  QCOMPARE(h["From"].toString(), QString::fromLatin1(warden.c_str()) + " <quorlen@site.test>");
  QCOMPARE(h["Reply-To"].toString(), h["From"].toString());
  QCOMPARE(h["To"].toString(), name + " <joerg@site.test>, bob@site.test");
  QCOMPARE(h["Cc"].toString(), QString("Help Desk <desk@site.test>"));
  QVERIFY(!h.contains("Bcc"));
  QVERIFY2(h["Message-ID"].toString().endsWith("@site.test>"),
           qPrintable(h["Message-ID"].toString()));
  QCOMPARE(h["Content-Transfer-Encoding"].toString(), transferEncoding);
  const QString body = mail["body"].toString();
  QVERIFY2(body.contains(" First Call-Out   : " + name + "\r\n") &&
               body.contains("***    SEQ=1001+  00100 ALARM<>Pump stopped\r\n    PUMP 4 "
                             "STOPPED\r\n"),
           qPrintable(body));
}

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::CallOutLineTest)
#include "callout_line_qtest.moc"
