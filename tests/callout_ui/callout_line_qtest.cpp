// The call-out of the running program on its lines: the main window started
// on a data folder, an alarm report filed by the store writer, and then
// - a call-out modem on a pty, whose scripted modem sees the transfer to the
//   other PC, then the voice call that the person ends with 7 7;
// - a real SMTP server on the loopback (Debian's aiosmtpd), which gets the
//   alarm e-mail;
// - a misbehaving one written here: it never answers, or never ends a reply.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTableWidget>
#include <QtTest>

#include "callout/alarm_center.h"
#include "callout/callout_schedule.h"
#include "callout/callout_subsystem.h"
#include "callout/qt/serial_sms.h"
#include "callout/ui/callout_window.h"
#include "callout/ui/tcallout_alarm_list_form.h"
#include "support/form_rig.h"
#include "support/qtest_main.h"
#include "support/raw_pty.h"
#include "support/screenshots.h"
#include "support/scripted_modem.h"
#include "support/smtp_sink.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace quorlen {

namespace {

using testing::SmtpSink;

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

// An SMTP server on the loopback that misbehaves with the one connection
// it takes: it never says anything, or it sends a reply that never ends,
// as long as the client reads it (at most 256 MB). It counts what it sent.
class BrokenSmtp {
 public:
  enum class Fault {
    Silent,            // takes the connection, never greets
    EndlessGreeting,   // "220 " and no line end
    GreetingLines,     // "220-..." lines without a last one
    EndlessReplyLine,  // greets, answers EHLO, then "250 " and no line end
    EndlessReply,      // greets, answers EHLO, then "250-..." lines without a last one
  };
  explicit BrokenSmtp(Fault fault) : fault_(fault) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    ::listen(listen_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~BrokenSmtp() {
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
    thread_.join();
    if (connection_ >= 0) ::close(connection_);
    ::close(listen_);
  }
  int port = 0;
  std::atomic<long long> sent{0};
  std::atomic<bool> closed{false};  // the client closed the connection

 private:
  bool Say(int c, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size() && !stop_) {
      const ssize_t n = ::send(c, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
      sent += n;
    }
    return !stop_;
  }
  // Reads up to a line end; false when the client went away.
  bool ReadLine(int c) {
    char ch = 0;
    while (::read(c, &ch, 1) == 1) {
      if (ch == '\n') return true;
    }
    return false;
  }
  void Serve() {
    const int c = ::accept(listen_, nullptr, nullptr);
    if (c < 0) return;
    connection_ = c;
    if (fault_ == Fault::Silent) {
      while (!stop_ && ReadLine(c)) {
      }
    } else {
      std::string endless = "250 ";
      std::string more(64 * 1024, 'x');
      bool ok = true;
      if (fault_ == Fault::EndlessGreeting) {
        endless = "220 ";
      } else if (fault_ == Fault::GreetingLines) {
        endless.clear();
        more.clear();
        while (more.size() < 64 * 1024) more += "220-more of the same\r\n";
      } else {
        ok = Say(c, "220 broken ESMTP\r\n") && ReadLine(c) && Say(c, "250 broken\r\n") &&
             ReadLine(c);  // MAIL FROM
        if (fault_ == Fault::EndlessReply) {
          endless.clear();
          more.clear();
          while (more.size() < 64 * 1024) more += "250-more of the same\r\n";
        }
      }
      ok = ok && Say(c, endless);
      while (ok && sent < 256LL * 1024 * 1024) ok = Say(c, more);
      closed = !ok && !stop_;
    }
  }
  Fault fault_;
  int listen_ = -1;
  std::atomic<int> connection_{-1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The settings of a call-out by e-mail alone to the server on port.
std::string MailOnlyIni(int port, const std::string& callOut = {}) {
  return "[Preferences]\r\nConfirmClose=FALSE\r\nAlarmCtrActive=TRUE\r\n"
         "[Port]\r\nComPort1=COMB\r\n"
         "[CallOut]\r\nDoEmails=TRUE\r\nEmailViaDun=FALSE\r\nDoVoiceCallOut=FALSE\r\n"
         "DoPaging=FALSE\r\nSendToOtherPC=FALSE\r\nModemSharedEmail=FALSE\r\n"
         "ModemSharedVoice=FALSE\r\nModemSharedPager=FALSE\r\nEmailServer=127.0.0.1:" +
         std::to_string(port) + "\r\n" + callOut;
}

// The lines of the call-out log that say an e-mail failed.
std::vector<std::string> MailFailureLines(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    // (" Report set to Email failed, ..." marks the records, it says no
    // more of the mail.)
    if ((line.find(">Email failed") != std::string::npos ||
         line.find(">First email did not finished") != std::string::npos)) {
      lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

// The program's idle passes (which take the session's end) until the
// call-out ends, for at most 20 seconds; with seconds, its clock and its
// 1-s tick go on too, a second at each pass.
void RunCallOut(testing::FormRig& rig, bool seconds) {
  Program& program = rig.app->program();
  QElapsedTimer guard;
  guard.start();
  while (program.callOut().state().CallOutBusy && guard.elapsed() < 20000) {
    if (seconds) {
      rig.clock.AdvanceSeconds(1);
      program.Tick1s();
    }
    for (int i = 0; i < 200 && program.Idle(); ++i) {
    }
    QTest::qWait(10);
  }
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
  void anAddressHoldingAControlCharacterIsLeftOutAndNamed();
  void namesReadAsWrittenAndHeaderLinesKeepTheirLimits();
  void aServerThatMisbehavesFailsTheMailWithOneLine_data();
  void aServerThatMisbehavesFailsTheMailWithOneLine();
  void theAlarmListAndTheSmsRunWithNoCallOutWindowOpen();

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
  // Sent by the mail; the voice call and the other PC are off.
  QVERIFY2(log.find(" Report set to Email send, 20240310 000") != std::string::npos &&
               log.find(" Report Voice+SendToPc not sent: switched off, 20240310 000") !=
                   std::string::npos,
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

void CallOutLineTest::anAddressHoldingAControlCharacterIsLeftOutAndNamed() {
  SmtpSink server({});
  QVERIFY(server.port > 0);
  testing::WriteFile(rig.data + "Quorlen.Str", "TPUMP+STOPPED|Pump stopped\r\n");
  testing::WriteFile(rig.data + "Quorlen.sch",
                     "2024, 03, 01, 08:00 Mar,Fri 1) Ann 2) Bob 3) 111 4)  5)  6)  7) "
                     "ann@site.test 8) bob@site.test 9)  10) \r\n");
  QVERIFY(rig.Start(MailOnlyIni(server.port, "OwnEmailAddress=quorlen@site.test\r\n")));
  Program& program = rig.app->program();
  QVERIFY(program.callOut().engine() != nullptr);
  // Control characters inside addresses, as values kept in memory may hold
  // them (a settings file line holding one is put aside as unreadable before
  // it is read, so the file cannot bring them).
  rig.ctx().settings.callOut.HelpDeskEmailAddress =
      "desk@site.test\x1B"
      "DATA";
  rig.ctx().settings.callOut.AdditionalEmailDests =
      "spy@site.test\r\nRCPT TO:<spy@evil.test>;boss@site.test";

  FilePumpAlarm(program);
  RunCallOut(rig, false);
  const std::string log = testing::ReadFile(rig.data + "CallOut/20240310.log");
  QVERIFY2(!program.callOut().state().CallOutBusy, log.c_str());

  // The others got the alarm.
  const QJsonObject mail = server.Message(1);
  QVERIFY2(Strings(mail["rcpt_tos"]) ==
               (QStringList{"ann@site.test", "bob@site.test", "boss@site.test"}),
           qPrintable(Strings(mail["rcpt_tos"]).join(", ") + "\n" + QString::fromLatin1(log)));
  QCOMPARE(Strings(mail["defects"]), QStringList{});
  QVERIFY(!mail["headers"].toObject().contains("Cc"));
  // The server read each command whole: none holds a control character
  // before its line end, and none is the injected one.
  const std::string serverLog = server.Log();
  int commands = 0;
  for (std::size_t at = serverLog.find("COMMAND b'"); at != std::string::npos;
       at = serverLog.find("COMMAND b'", at + 1)) {
    const std::string line = serverLog.substr(at, serverLog.find('\n', at) - at);
    QVERIFY2(line.size() > 16 && line.substr(line.size() - 5) == "\\r\\n'", line.c_str());
    QVERIFY2(line.substr(0, line.size() - 5).find('\\') == std::string::npos, line.c_str());
    ++commands;
  }
  QCOMPARE(commands, 7);  // EHLO, MAIL, three RCPT, DATA, QUIT
  QVERIFY2(serverLog.find("evil") == std::string::npos, serverLog.c_str());
  // Each bad one is named in the call-out log with why.
  const std::string why = ": the address holds a control character, not sent to it";
  for (const std::string name :
       {"desk@site.test^[DATA", "spy@site.test^M^JRCPT TO:<spy@evil.test>"}) {
    QVERIFY2(log.find(">Email refused for " + name + why + "\r\n") != std::string::npos,
             (name + "\n" + log).c_str());
  }
  QVERIFY2(MailFailureLines(log).empty(), log.c_str());
}

void CallOutLineTest::namesReadAsWrittenAndHeaderLinesKeepTheirLimits() {
  SmtpSink server({});
  QVERIFY(server.port > 0);
  // A sender as long as the settings file gives it (254 characters), its
  // name all accented letters.
  const std::string address = " <quorlen@site.test>";
  std::string name;
  while (name.size() + address.size() < 254) name += name.size() % 20 == 19 ? ' ' : '\xE9';
  while (name.back() == ' ') name.pop_back();
  const std::string encodedLike = "=?ISO-8859-1?Q?x?=";
  testing::WriteFile(rig.data + "Quorlen.Str", "TPUMP+STOPPED|Pump stopped\r\n");
  testing::WriteFile(rig.data + "Quorlen.sch",
                     "2024, 03, 01, 08:00 Mar,Fri 1) Ann 2)  3) 111 4)  5)  6)  7) " + encodedLike +
                         " <ann@site.test> 8)  9)  10) \r\n");
  QVERIFY(rig.Start(MailOnlyIni(server.port, "OwnEmailAddress=" + name + address +
                                                 "\r\nHelpDeskEmailAddress=\"" + encodedLike +
                                                 "\" <desk@site.test>\r\n")));
  Program& program = rig.app->program();
  QVERIFY(program.callOut().engine() != nullptr);
  QCOMPARE(rig.ctx().settings.callOut.OwnEmailAddress.size(), std::size_t{254});

  FilePumpAlarm(program);
  RunCallOut(rig, false);
  const std::string log = testing::ReadFile(rig.data + "CallOut/20240310.log");
  QVERIFY2(!program.callOut().state().CallOutBusy, log.c_str());
  const QJsonObject mail = server.Message(1);
  QVERIFY2(!mail.isEmpty(), log.c_str());
  QCOMPARE(Strings(mail["defects"]), QStringList{});
  // Every header line within 78 characters: each has blanks to fold at.
  for (const QString& line : Strings(mail["header_lines"])) {
    QVERIFY2(line.size() <= 78, qPrintable(line));
  }
  // Python's parser reads each name back as it was written; the long one,
  // in several encoded words, as RFC 2047 reads it (the parser keeps a
  // blank between two encoded words of a display name).
  const auto mailbox = [&mail](const char* reader, const char* header) {
    return Strings(mail[reader].toObject()[header].toArray().at(0));
  };
  const QString sender = QString::fromLatin1(name.c_str());
  const QString like = QString::fromStdString(encodedLike);
  QCOMPARE(mailbox("addresses_rfc2047", "From"), (QStringList{sender, "quorlen@site.test"}));
  QCOMPARE(mailbox("addresses_rfc2047", "Reply-To"), (QStringList{sender, "quorlen@site.test"}));
  for (const char* reader : {"addresses", "addresses_rfc2047"}) {
    QCOMPARE(mailbox(reader, "To"), (QStringList{like, "ann@site.test"}));
    QCOMPARE(mailbox(reader, "Cc"), (QStringList{like, "desk@site.test"}));
  }
}

void CallOutLineTest::aServerThatMisbehavesFailsTheMailWithOneLine_data() {
  QTest::addColumn<int>("fault");
  QTest::addColumn<bool>("seconds");  // the program's clock runs on
  QTest::addColumn<QString>("line");  // the one failure line
  QTest::newRow("never answers") << int(BrokenSmtp::Fault::Silent) << true
                                 << "First email did not finished for two minutes, aborted";
  QTest::newRow("endless greeting") << int(BrokenSmtp::Fault::EndlessGreeting) << false
                                    << "Email failed: Failure when receiving data from the peer";
  QTest::newRow("endless greeting lines")
      << int(BrokenSmtp::Fault::GreetingLines) << false
      << "Email failed: Failure when receiving data from the peer";
  QTest::newRow("endless reply line")
      << int(BrokenSmtp::Fault::EndlessReplyLine) << false
      << "Email failed: the server's reply line is longer than 2048 characters";
  QTest::newRow("endless reply") << int(BrokenSmtp::Fault::EndlessReply) << false
                                 << "Email failed: the server's reply is longer than 65536 "
                                    "characters";
}

void CallOutLineTest::aServerThatMisbehavesFailsTheMailWithOneLine() {
  QFETCH(int, fault);
  QFETCH(bool, seconds);
  QFETCH(QString, line);
  BrokenSmtp server(static_cast<BrokenSmtp::Fault>(fault));
  testing::WriteFile(rig.data + "Quorlen.Str", "TPUMP+STOPPED|Pump stopped\r\n");
  QVERIFY(rig.Start(MailOnlyIni(server.port,
                                "OwnEmailAddress=quorlen@site.test\r\n"
                                "HelpDeskEmailAddress=desk@site.test\r\n")));
  Program& program = rig.app->program();
  QVERIFY(program.callOut().engine() != nullptr);

  FilePumpAlarm(program);
  RunCallOut(rig, seconds);
  const std::string log = testing::ReadFile(rig.data + "CallOut/20240310.log");
  QVERIFY2(!program.callOut().state().CallOutBusy, log.c_str());
  QCOMPARE(MailFailureLines(log).size(), std::size_t{1});
  QVERIFY2(log.find(">" + line.toStdString() + "\r\n") != std::string::npos, log.c_str());
  QVERIFY2(log.find(" Report set to Email failed, 20240310 000") != std::string::npos, log.c_str());
  // What the server sends is not written out line by line: the log stays
  // a page, not thousands of lines of one greeting.
  const auto logLines = std::count(log.begin(), log.end(), '\n');
  QVERIFY2(logLines < 150, std::to_string(logLines).c_str());
  if (static_cast<BrokenSmtp::Fault>(fault) != BrokenSmtp::Fault::Silent) {
    // The reply was not read to its end: the program closed the connection
    // while what the server had sent still fitted in the sockets' buffers.
    for (int i = 0; i < 200 && !server.closed; ++i) QTest::qWait(10);
    QVERIFY(server.closed);
    QVERIFY2(server.sent < 16LL * 1024 * 1024, std::to_string(server.sent).c_str());
  }
}

// The call-out's work belongs to the program, not to its windows: with the
// "Call-Out" and "Callout Alarm List" windows never shown, an alarm list is
// collected and counted down on the program's second, and an SMS goes out
// through the call-out's SMS channel, its lines kept in the call-out list.
// Every line the modem answers is in the call-out log once, marked as the
// SMS modem's, and in the list as it is, not under the alarm of the
// call-out that ran before.
void CallOutLineTest::theAlarmListAndTheSmsRunWithNoCallOutWindowOpen() {
  testing::WriteFile(rig.data + "Quorlen.Str", "TPUMP+STOPPED|Pump stopped\r\n");
  QVERIFY(rig.Start(
      "[Preferences]\r\nConfirmClose=FALSE\r\nAlarmCtrActive=TRUE\r\n"
      "[Port]\r\nComPort1=COMB\r\n"
      "[CallOut]\r\nCalloutAlarmListActive=TRUE\r\nDoEmails=FALSE\r\nDoVoiceCallOut=FALSE\r\n"
      "DoPaging=FALSE\r\nSendToOtherPC=FALSE\r\n"));
  Program& program = rig.app->program();
  QVERIFY(program.callOut().engine() != nullptr);
  auto* callOutWindow = rig.form->findChild<TAlarmctr1*>("Alarmctr1");
  auto* listWindow = rig.form->findChild<TCalloutAlarmListForm*>("CalloutAlarmListForm");
  QVERIFY(callOutWindow != nullptr && listWindow != nullptr);

  TThreadStringList lines;
  for (const char* l : {"\x02", "    NORTH             2024-03-10  11:59:50", "    SEQ=0001+  11",
                        "    SEQ=0042.", "x", "x", "x", "       SBL ALARMS", "       CAT X",
                        "       AB12   PCM 1 FAULT      MAJ      0012  10:15              ACK   "
                        "NOTE TEXT"}) {
    lines.Add(l);
  }
  program.storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false));
  QCOMPARE(program.callOut().alarmList().Grid().size(), std::size_t{1});
  QCOMPARE(listWindow->StringGrid1->rowCount(), 0);  // drawn at the program's second
  rig.Seconds(1);
  QCOMPARE(listWindow->StringGrid1->rowCount(), 1);
  QCOMPARE(listWindow->StringGrid1->item(0, 3)->text(), QString("PCM 1 FAULT     "));

  FilePumpAlarm(program);  // a call-out that ends at once: every channel is off
  RunCallOut(rig, false);
  CallOutStore& store = program.callOut().engine()->store();
  QVERIFY(store.CallOutIndexPos >= 0);  // its record is the one read last
  const std::size_t listed = store.ListBox1.Lines().size();
  const std::size_t logged = testing::ReadFile(rig.data + "CallOut/20240310.log").size();

  testing::RawPty pty;  // a GSM modem that answers each command in turn
  QVERIFY(pty.ok());
  auto* sms = dynamic_cast<SerialSms*>(program.callOut().sms());
  QVERIFY(sms != nullptr);
  sms->SetTickMs(1);  // the sequencer counts ticks, so the test need not wait seconds
  sms->SendSMS(pty.name(), "1234567", "abc");
  const std::vector<std::pair<std::string, std::string>> script = {
      {"AT\r\r", "OK\r\n"},
      {"AT&K3E1\r\r", "OK\r\n"},
      {"AT E1 H0 Q0 V1 S0=0 +FCLASS=1\r\r", "OK\r\n"},
      {"AT+CMGS=015\r\r", "> "},
      {"0011000791214365F70000AA0361F118\x1A\r", "\r\n+CMGS: 5\r\n\r\nOK\r\n"}};
  std::string heard;
  std::size_t step = 0, from = 0;
  QElapsedTimer limit;
  limit.start();
  while (sms->Busy() && limit.elapsed() < 20000) {  // a bound, not a wait
    heard += pty.Read();
    if (step < script.size()) {
      const std::size_t at = heard.find(script[step].first, from);
      if (at != std::string::npos) {
        from = at + script[step].first.size();
        QVERIFY(pty.Send(script[step].second));
        ++step;
      }
    }
    QTest::qWait(1);
  }
  QCOMPARE(step, script.size());
  // What the log got of the send: every line the modem answered, once,
  // marked (the rest of the answer may come in a later read).
  const auto smsLog = [&] {
    std::string lines;
    for (const std::string& l :
         SplitFileLines(testing::ReadFile(rig.data + "CallOut/20240310.log").substr(logged))) {
      lines += l.substr(std::min<std::size_t>(l.size(), 20)) + "|";
    }
    return lines;
  };
  const std::string want =
      "SMS modem: OK|SMS modem: OK|SMS modem: OK|SMS modem: > |SMS modem: +CMGS: 5|"
      "SMS modem: OK|";
  QTRY_COMPARE(smsLog(), want);
  // The list has the same lines as they are, and the result once the send
  // ended.
  std::string smsListed;
  for (auto l = store.ListBox1.Lines().begin() + static_cast<std::ptrdiff_t>(listed);
       l != store.ListBox1.Lines().end(); ++l) {
    if (*l != "SMS sent!") smsListed += *l + "|";
  }
  QCOMPARE(smsListed, want);
  QCOMPARE(std::count(store.ListBox1.Lines().begin(), store.ListBox1.Lines().end(), "SMS sent!"),
           1);
  QVERIFY(!callOutWindow->isVisible());
  QVERIFY(!listWindow->isVisible());
  sms->ClosePort();
}

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::CallOutLineTest)
#include "callout_line_qtest.moc"
