// The program as a process: one copy per data directory, a copy killed
// without warning leaves no marker behind, SIGTERM closes the program the
// way the close request does, saving what it must; its local endpoints live
// only in a private runtime folder, passwords found in clear in its
// settings are sealed at once and still used, nothing an exchange sends for
// the live terminal ends it, and a second copy reading its report server
// stores what the first one's error log says arrived.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <QDate>
#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <set>
#include <sstream>

#include "core/small_routines.h"
#include "platform/copy_data.h"
#include "platform/dde_frames.h"
#include "support/program_process.h"
#include "support/qtest_main.h"
#include "support/raw_pty.h"
#include "support/scripted_modem.h"

namespace {

// How long a wait on the started program may take: under the sanitizers, on
// a machine busy with the other tests, a start alone has taken over 20 s.
constexpr int kProcessWaitMs = 60000;

std::string Read(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Every socket file below folder.
QStringList SocketsIn(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      found << path;
    }
  }
  return found;
}

// The data of the first answer to frame on a new connection to endpoint, or
// "not connected" / "no answer".
std::string AnswerTo(const QString& endpoint, const std::string& frame) {
  QLocalSocket socket;
  socket.connectToServer(endpoint);
  if (!socket.waitForConnected(5000)) return "not connected";
  socket.write(frame.data(), static_cast<qint64>(frame.size()));
  quorlen::CopyDataFrameReader reader;
  quorlen::CopyDataMessage answer;
  while (socket.waitForReadyRead(5000)) {
    const QByteArray bytes = socket.readAll();
    reader.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (reader.Next(answer)) return answer.Data;
  }
  return "no answer";
}

}  // namespace

class ProcessTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (qEnvironmentVariableIsEmpty("QUORLEN_EXE")) QSKIP("QUORLEN_EXE names no program");
  }

  void init() {
    home_ = std::make_unique<QTemporaryDir>();
    data_ = home_->path() + "/Data";
    QVERIFY(quorlen::testing::MakeDataFolder(data_));
    // The close would ask first: a signal must close without the question.
    QFile ini(data_ + "/Quorlenc.INI");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Preferences]\r\nConfirmClose=TRUE\r\n");
  }

  void oneCopyPerDataDirectory() {
    auto first = Start();
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 1, kProcessWaitMs);
    // A second copy raises the first and ends at once, and so do two started
    // together.
    auto second = Start();
    QVERIFY(second->waitForFinished(kProcessWaitMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(second->readAllStandardError().contains("already runs"));
    auto third = Start();
    auto fourth = Start();
    QVERIFY(third->waitForFinished(kProcessWaitMs));
    QVERIFY(fourth->waitForFinished(kProcessWaitMs));
    QCOMPARE(third->exitCode(), 0);
    QCOMPARE(fourth->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(Opened(), 1);
    // Killed without warning: the next start is not taken for a second copy.
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(kProcessWaitMs));
    auto again = Start();
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 2, kProcessWaitMs);
    QCOMPARE(again->state(), QProcess::Running);
    Terminate(*again);
  }

  // The copy-order, message and raise endpoints only ever go into a private
  // runtime folder. With an unusable one the program runs without them, says
  // so in the error log, and puts nothing in the shared temporary folder.
  void localEndpointsOnlyInAPrivateRuntimeFolder_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("private") << "private"
                             << "";
    // A socket path holds 107 bytes: in a folder of 80 the endpoints of the
    // longer names go by their kind and hash alone.
    QTest::newRow("private and deep") << "deep"
                                      << "";
    QTest::newRow("others may enter") << "open"
                                      << "has mode 0755, not 0700";
    QTest::newRow("missing parent") << "orphan"
                                    << "cannot be made";
    QTest::newRow("another user's") << "foreign"
                                    << "belongs to another user";
  }

  void localEndpointsOnlyInAPrivateRuntimeFolder() {
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QTemporaryDir place;
    const QString shared = place.path() + "/tmp";
    QVERIFY(QDir().mkdir(shared));
    QFile::setPermissions(shared, QFileDevice::Permissions(0x7777));  // anyone may write
    QString runtime = place.path() + "/run";
    if (kind == "deep") {
      const qsizetype pad = 80 - runtime.size() - 1;
      if (pad < 1) QSKIP("the temporary folder is too deep for a runtime folder of 80 bytes");
      runtime = place.path() + "/" + QString(pad, 'd') + "/run";
      QCOMPARE(runtime.toLocal8Bit().size(), 80);
    }
    if (kind == "private" || kind == "deep") {
      QVERIFY(QDir().mkpath(runtime));
      QFile::setPermissions(
          runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else if (kind == "open") {
      QVERIFY(QDir().mkdir(runtime));
      QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::ExeOther);
    } else if (kind == "orphan") {
      runtime = place.path() + "/gone/run";
    } else if (::getuid() == 0) {
      QVERIFY(QDir().mkdir(runtime));
      QFile::setPermissions(
          runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      QCOMPARE(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
    } else {
      runtime = "/root";  // root's own folder, for anyone else
    }

    auto quorlen = Start({{"XDG_RUNTIME_DIR", runtime}, {"TMPDIR", shared}});
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 1, kProcessWaitMs);
    const auto log = [this] { return Read(data_ + "/Errorlog.txt"); };
    const std::string said =
        "Copy orders and messages from other programs are off: the runtime "
        "folder \"" +
        runtime.toStdString() + "\" ";
    if (problem.isEmpty()) {
      // The copy-order, message and raise endpoints.
      QTRY_VERIFY2_WITH_TIMEOUT(
          SocketsIn(runtime).size() == 3,
          qPrintable(SocketsIn(runtime).join(' ') + "\n" + QString::fromStdString(log())),
          kProcessWaitMs);
      QVERIFY2(log().find(said) == std::string::npos, log().c_str());
    } else {
      // Noted lines reach the file with the next flush of the error log.
      QTRY_VERIFY2_WITH_TIMEOUT(log().find(said + problem.toStdString()) != std::string::npos,
                                log().c_str(), kProcessWaitMs);
      if (QFileInfo(runtime).isDir() && QFileInfo(runtime).isReadable()) {
        QVERIFY2(SocketsIn(runtime).isEmpty(), qPrintable(SocketsIn(runtime).join(' ')));
      }
      if (kind == "orphan") QVERIFY(!QFileInfo::exists(runtime));  // no parent is made
    }
    QVERIFY2(SocketsIn(shared).isEmpty(), qPrintable(SocketsIn(shared).join(' ')));
    Terminate(*quorlen);
  }

  // Passwords written in clear into [Port] and [MultiPort] are sealed at the
  // start, whether or not multi-link mode is on, and the exchange's log-in
  // still gets the password.
  void clearPasswordsAreSealedAtStartAndStillAnswerTheExchange() {
    QTcpServer exchange;
    QVERIFY(exchange.listen(QHostAddress::LocalHost, 0));
    WriteSettings("[Preferences]\r\nConfirmClose=TRUE\r\nUseMulti=FALSE\r\n" +
                  PortSection(exchange) +
                  "NVXReportsViaIp=TRUE\r\nIpUsername=OPER\r\nIpUserpassword=s3cr\r\n"
                  "[MultiPort]\r\nEpgUserid=EPGU\r\nEpgPassword=EPGPW\r\n"
                  "EpgMonitorPassword=MONI\r\n");

    auto quorlen = Start();
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 1, kProcessWaitMs);
    const auto checkSealed = [this] {
      const std::string text = Read(data_ + "/Quorlenc.INI");
      for (const char* key : {"IpUserpassword", "EpgPassword", "EpgMonitorPassword"}) {
        QVERIFY2(text.find(std::string("\n") + key + "=ENC1:") != std::string::npos, key);
      }
      for (const char* clear : {"s3cr", "EPGPW", "MONI"}) {
        QVERIFY2(text.find(clear) == std::string::npos, clear);
      }
    };
    checkSealed();

    QVERIFY(exchange.waitForNewConnection(kProcessWaitMs));
    QTcpSocket* line = exchange.nextPendingConnection();
    QByteArray answers;
    connect(line, &QTcpSocket::readyRead, this, [&] { answers += line->readAll(); });
    line->write("\r\nENTER USERID <\r\nENTER PASSWORD <");
    QTRY_VERIFY_WITH_TIMEOUT(answers.contains("s3cr;"), kProcessWaitMs);
    QVERIFY(answers.contains("OPER;"));
    Terminate(*quorlen);
    checkSealed();
  }

  void sigtermClosesAndSavesEverything() {
    auto quorlen = Start();
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 1, kProcessWaitMs);
    // Removed, so what the close writes can be seen.
    for (const char* f : {"Quorlenc.INI", "Quorlen.Exc", "Quorlen.Fil"}) {
      QFile::remove(data_ + "/" + f);
    }
    Terminate(*quorlen);
    const std::string log = Read(data_ + "/Errorlog.txt");
    QVERIFY2(log.size() > 24 && log.substr(log.size() - 24) == "Quorlen Program closed\r\n",
             log.c_str());
    const std::string ini = Read(data_ + "/Quorlenc.INI");
    QVERIFY(ini.find("[Preferences]") != std::string::npos);
    QVERIFY(ini.find("ConfirmClose=TRUE") != std::string::npos);  // no question was asked
    QCOMPARE(Read(data_ + "/Quorlen.Exc").substr(0, 22), std::string("EXCH00=All Exchanges\r\n"));
    QVERIFY(Read(data_ + "/Quorlen.Fil").find("FILTER60=") != std::string::npos);
    // SIGINT takes the same road.
    auto again = Start();
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 2, kProcessWaitMs);
    ::kill(static_cast<pid_t>(again->processId()), SIGINT);
    QVERIFY(again->waitForFinished(kProcessWaitMs));
    QCOMPARE(again->exitCode(), 0);
    QCOMPARE(Count(Read(data_ + "/Errorlog.txt"), "Quorlen Program closed"), 2);
  }

  // SIGTERM at any moment of the start ends the program as the Exit command
  // does: one sent as soon as the program says it runs, before its windows
  // exist, waits for the start to end and then closes it.
  void sigtermWhileTheProgramStartsClosesItOnceStarted() {
    auto quorlen = Start();
    // Said before the program's windows and settings are made.
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += quorlen->readAllStandardError()).contains("offscreen"),
                             kProcessWaitMs);
    ::kill(static_cast<pid_t>(quorlen->processId()), SIGTERM);
    QVERIFY(quorlen->waitForFinished(kProcessWaitMs));
    QCOMPARE(quorlen->exitStatus(), QProcess::NormalExit);
    QCOMPARE(quorlen->exitCode(), 0);
    const std::string log = Read(data_ + "/Errorlog.txt");
    QCOMPARE(Count(log, "Quorlen Program Opened"), 1);
    QVERIFY2(Count(log, "Quorlen Program closed") == 1, log.c_str());
  }

  // A FIFO in the place of a settings or table file: the start neither
  // waits on it nor stops, the error log names it, and SIGTERM ends the
  // program.
  void aFifoInThePlaceOfASettingsOrTableFileHoldsNothing_data() {
    QTest::addColumn<QString>("file");
    for (const char* file : {"Quorlen.Rrn", "Quorlen.Exc", "Quorlen.Fil", "Quorlen.Snd",
                             "Quorlenc.INI", "Quorlen.sec"}) {
      QTest::newRow(file) << file;
    }
  }

  void aFifoInThePlaceOfASettingsOrTableFileHoldsNothing() {
    QFETCH(QString, file);
    WriteSettings("[Preferences]\r\nConfirmClose=TRUE\r\nSecurityActive=TRUE\r\n");
    const QString fifo = data_ + "/" + file;
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    auto quorlen = Start();
    QTRY_VERIFY2_WITH_TIMEOUT(Opened() == 1, Read(data_ + "/Errorlog.txt").c_str(), kProcessWaitMs);
    Terminate(*quorlen);
    const std::string log = Read(data_ + "/Errorlog.txt");
    QVERIFY2(
        log.find(file.toStdString() + " cannot be read (not a regular file)") != std::string::npos,
        log.c_str());
    QVERIFY2(Count(log, "Quorlen Program closed") == 1, log.c_str());
  }

  // A client of the copy orders that asks and asks and never reads the
  // answers is cut off once about a megabyte of them waits for it, with a
  // line in the error log: the program does not grow with what it owes.
  // Other clients are still served.
  void aCopyOrderClientThatNeverReadsIsCutOff() {
    auto quorlen = Start();
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 1, kProcessWaitMs);
    const QString orders =
        home_->path() + "/" +
        QString::fromStdString(quorlen::DdeEndpointName("quorlen", "QuorlenTopic"));
    const auto memoryKb = [&quorlen](const char* field) {
      std::istringstream status(Read(QString("/proc/%1/status").arg(quorlen->processId())));
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
      }
      return -1L;
    };
    const long before = memoryKb("VmRSS:");
    QLocalSocket greedy;
    greedy.connectToServer(orders);
    QVERIFY(greedy.waitForConnected(kProcessWaitMs));
    // The item holds the largest block a frame may carry; each REQUEST is
    // answered with all of it.
    std::string frames = quorlen::EncodeCopyDataFrame(
        quorlen::kDdePokeMessage,
        quorlen::EncodeDdePoke("QuorlenItem", std::string(65536 - 12, 'x')));
    while (frames.size() < 190 * 1024) {
      frames += quorlen::EncodeCopyDataFrame(quorlen::kDdeRequestMessage, "QuorlenItem");
    }
    greedy.write(frames.data(), static_cast<qint64>(frames.size()));
    QTRY_VERIFY2_WITH_TIMEOUT(
        Read(data_ + "/Errorlog.txt").find("does not read its answers was cut off") !=
            std::string::npos,
        Read(data_ + "/Errorlog.txt").c_str(), kProcessWaitMs);
    const long peak = memoryKb("VmHWM:");
    qInfo("resident %ld KB before, peak %ld KB after", before, peak);
    QVERIFY2(peak - before < 64 * 1024, qPrintable(QString::number(peak - before)));
    // What was sent before the cut can still be read; then the line ends.
    QTRY_VERIFY_WITH_TIMEOUT((greedy.readAll(), greedy.state() == QLocalSocket::UnconnectedState),
                             kProcessWaitMs);
    QCOMPARE(
        AnswerTo(orders, quorlen::EncodeCopyDataFrame(quorlen::kDdeRequestMessage, "QuorlenItem"))
            .size(),
        std::size_t{65536 - 12});
    Terminate(*quorlen);
  }

  // A data folder on a disk that is full (a small tmpfs mounted for the
  // test, as root may): the program stops itself, and its exit status and
  // one line on standard error say why; its error log says the close came
  // from the full disk.
  void aStopForAFullDiskEndsWithItsOwnExitStatus() {
    const QString small = home_->path() + "/Small";
    QVERIFY(QDir().mkpath(small));
    if (::geteuid() != 0 ||
        QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", small}) != 0) {
      QSKIP("a small tmpfs cannot be mounted here (needs root): the full disk is not tried");
    }
    struct Unmount {
      QString at;
      ~Unmount() { QProcess::execute("umount", {"-l", at}); }
    } unmount{small};
    const QString before = data_;
    data_ = small;
    for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc", "Quorlenc.INI"}) {
      QVERIFY(QFile::copy(before + "/" + f, data_ + "/" + f));
    }
    // Every page but one taken: less than the 5 KB the program needs.
    QFile filler(data_ + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray page(4096, 'x');
    while (filler.write(page) == page.size() && filler.flush()) {
    }
    filler.close();
    QVERIFY(filler.resize(filler.size() - 4096));
    const QString state = home_->path() + "/.local/state";
    auto quorlen = Start({{"XDG_STATE_HOME", state}});
    QVERIFY(quorlen->waitForFinished(40000));  // the stop's message stays 11 seconds
    QCOMPARE(quorlen->exitStatus(), QProcess::NormalExit);
    QCOMPARE(quorlen->exitCode(), 2);
    const QList<QByteArray> errors = quorlen->readAllStandardError().trimmed().split('\n');
    QVERIFY(errors.last().contains("is full"));
    QCOMPARE(std::count_if(errors.begin(), errors.end(),
                           [](const QByteArray& line) { return line.contains("full"); }),
             1);
    // The log's lines went where there was room: the data folder or the
    // user's state folder.
    std::string log = Read(data_ + "/Errorlog.txt");
    QDirIterator held(state + "/quorlen", {"*Errorlog.txt"});
    while (held.hasNext()) log += Read(held.next());
    QVERIFY2(log.find("Quorlen aborted: Disk full!!!!") < log.find("Quorlen Program closed"),
             log.c_str());
  }

  // A telnet exchange that sends nothing but garbage breaks the protocol
  // again and again, and each time a fresh telnet session takes what
  // follows: the error log says so in a few lines, not one a fault.
  void telnetGarbageIsSaidInAFewLines() {
    QTcpServer exchange;
    std::unique_ptr<QProcess> quorlen;
    QTcpSocket* line = StartOnExchange(exchange, quorlen);
    QVERIFY(line != nullptr);
    // 8 MB of random bytes, rich in IAC (255) so that the protocol breaks
    // often; written as fast as Quorlen reads them, which the reception's
    // pace sets (on a loaded machine it took well over a minute).
    std::uint32_t seed = 57;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<char>(seed >> 24);
    };
    constexpr int kChunks = 128;
    int written = 0;
    while (written < kChunks || line->bytesToWrite() > 0) {
      QVERIFY2(line->state() == QAbstractSocket::ConnectedState, "the program left the line");
      if (written == kChunks || line->bytesToWrite() > (1 << 20)) {
        line->waitForBytesWritten(100);
        continue;
      }
      QByteArray chunk(65536, '\0');
      for (char& c : chunk) c = (next() & 0x0F) == 0 ? '\xFF' : next();
      line->write(chunk);
      ++written;
    }
    Terminate(*quorlen);
    const std::string log = Read(data_ + "/Errorlog.txt");
    const int faults = Count(log, "Telnet: ");
    qInfo("%d telnet lines, %d lines in all", faults, Count(log, "\r\n"));
    QVERIFY2(faults >= 1, log.c_str());
    QVERIFY2(Count(log, "\r\n") <= 12, log.c_str());
  }

  // Between ordinary reports the exchange sends control sequences with more
  // parameters than the terminal's emulation has room for, and lines of
  // megabytes, alone and back to back: every ordinary report is filed and
  // acknowledged, the program goes on, and SIGTERM ends it as usual.
  void terminalFloodsBetweenReportsEndNothing() {
    QTcpServer exchange;
    std::unique_ptr<QProcess> quorlen;
    QTcpSocket* line = StartOnExchange(exchange, quorlen);
    QVERIFY(line != nullptr);
    int acks = 0;
    connect(line, &QTcpSocket::readyRead, this,
            [&] { acks += static_cast<int>(line->readAll().count('\x06')); });
    const auto parameters = [](int n) {
      std::string s = "\x1b[1";
      for (int i = 1; i < n; ++i) s += ";1";
      return s + "m";
    };
    std::string lines100k;
    for (int i = 0; i < 50; ++i) lines100k += std::string(100 << 10, 'L') + "\r\n";
    const std::vector<std::string> floods = {parameters(17),
                                             parameters(32),
                                             parameters(64),
                                             parameters(10000),
                                             std::string(2 << 20, 'L'),
                                             lines100k};
    std::vector<std::string> tokens;
    const auto report = [&tokens] {
      tokens.push_back("TOKEN " + std::to_string(tokens.size()));
      const std::string& t = tokens.back();
      return "\x02\r\n    NORTH             " +
             QDateTime::currentDateTime().toString("yyyy-MM-dd  hh:mm:ss").toStdString() +
             "\r\n  *    SEQ=1001+  00100 TEST\r\n    " + t + "\r\n    " + t + " LINE 4\r\n\x03";
    };
    for (const std::string& flood : floods) {
      // Each report waits for its ACK, as an exchange's does.
      line->write(QByteArray::fromStdString(report() + "\r\n" + flood + "\r\n"));
      QTRY_VERIFY_WITH_TIMEOUT(
          acks >= static_cast<int>(tokens.size()) || quorlen->state() != QProcess::Running,
          kProcessWaitMs);
      QVERIFY2(quorlen->state() == QProcess::Running, quorlen->readAllStandardError().constData());
    }
    line->write(QByteArray::fromStdString(report()));
    QTRY_VERIFY_WITH_TIMEOUT(
        acks >= static_cast<int>(tokens.size()) || quorlen->state() != QProcess::Running,
        kProcessWaitMs);
    QVERIFY2(quorlen->state() == QProcess::Running, quorlen->readAllStandardError().constData());
    Terminate(*quorlen);
    // Every ordinary report once in the store, among what the floods became.
    std::multiset<std::string> stored;
    for (const auto& [rec, body] : quorlen::testing::StoredReports(data_)) {
      if (body.lines.size() > 2) {
        stored.insert(quorlen::Trim(body.lines[2], quorlen::TrimRule::Spaces));
      }
    }
    for (const std::string& t : tokens) QVERIFY2(stored.count(t) == 1, t.c_str());
  }

  void sigtermDuringAVoiceCallOutHangsUpAndEnds() {
    // The call-out modem is a scripted modem on a pty that answers every
    // call busy; an exchange on the loopback sends one alarm.
    quorlen::testing::RawPty pty;
    QVERIFY(pty.ok());
    quorlen::FakeClock clock;
    quorlen::testing::ScriptedModem modem;
    modem.pty = &pty;
    modem.clock = &clock;
    modem.answers["ATD111,,,,,;"] = "BUSY";
    QTimer line;
    QObject::connect(&line, &QTimer::timeout, [&] { modem.Feed(pty.Read()); });
    line.start(20);
    QTcpServer exchange;
    QVERIFY(exchange.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&exchange, &QTcpServer::newConnection, [&exchange] {
      QTcpSocket* s = exchange.nextPendingConnection();
      // A report long enough to be one (a few lines are taken for noise).
      std::string report =
          "\x02\r\n    NORTH             2024-03-10  12:00:00\r\n"
          "***    SEQ=0001+  00100 FAKE ALARM\r\n";
      for (int i = 0; i < 10; ++i) report += "    PUMP " + std::to_string(i) + " STOPPED\r\n";
      s->write((report + "\x03\r\n").c_str());
    });
    QFile ini(data_ + "/Quorlenc.INI");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(("[Preferences]\r\nConfirmClose=TRUE\r\nAlarmCtrActive=TRUE\r\n"
               "[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort=" +
               std::to_string(exchange.serverPort()) + "\r\nDevice=" + pty.name() +
               "\r\n[CallOut]\r\nDoEmails=FALSE\r\nDoVoiceCallOut=TRUE\r\n"
               "SendToOtherPC=FALSE\r\nDoPaging=FALSE\r\nModemSharedEmail=FALSE\r\n"
               "ModemSharedVoice=FALSE\r\nModemSharedPager=FALSE\r\nNbrAttemptPerNbr=1\r\n")
                  .c_str());
    ini.close();
    QFile triggers(data_ + "/Quorlen.Str");
    QVERIFY(triggers.open(QIODevice::WriteOnly));
    triggers.write("TFAKE ALARM|\r\n");
    triggers.close();
    QFile schedule(data_ + "/Quorlen.sch");
    QVERIFY(schedule.open(QIODevice::WriteOnly));
    schedule.write(
        "2024, 03, 01, 08:00 Mar,Fri 1) Ann 2) Bob 3) 111 4)  5)  6)  7)  8)  9)  10) \r\n");
    schedule.close();

    auto quorlen = Start();
    // Called busy: the next attempt waits.
    QTRY_VERIFY2_WITH_TIMEOUT(
        modem.heard.find("ATD111,,,,,;\r") != std::string::npos,
        (modem.heard + "\n" + CallOutLog() + Read(data_ + "/Errorlog.txt")).c_str(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(CallOutLog().find("Modem: BUSY") != std::string::npos, 10000);
    const std::size_t before = modem.heard.size();
    QElapsedTimer closing;
    closing.start();
    ::kill(static_cast<pid_t>(quorlen->processId()), SIGTERM);
    QTRY_VERIFY2_WITH_TIMEOUT(
        quorlen->state() == QProcess::NotRunning,
        (modem.heard + "\n" + CallOutLog() + quorlen->readAllStandardError().toStdString()).c_str(),
        15000);
    QCOMPARE(quorlen->exitStatus(), QProcess::NormalExit);
    QCOMPARE(quorlen->exitCode(), 0);
    // The modem was put on hook before the line went, and said so.
    QCOMPARE(modem.heard.substr(before), std::string("ATH\r"));
    QVERIFY(modem.lastCommandWasAckedAth);
    QVERIFY(Read(data_ + "/Errorlog.txt").find("Quorlen Program closed") != std::string::npos);
    qInfo("closed %lld ms after the signal", static_cast<long long>(closing.elapsed()));
  }

  // An exchange sends ten reports in each of ten seconds; another program
  // orders copies over the copy-order socket from each of those seconds to
  // the last. Every copy holds every report from the first of its start
  // second on.
  void copiesOrderedFromABusySecondHoldItsEveryReport() {
    QTcpServer exchange;
    QVERIFY(exchange.listen(QHostAddress::LocalHost, 0));
    WriteSettings("[Preferences]\r\nConfirmClose=TRUE\r\n" + PortSection(exchange));
    auto quorlen = Start();
    QVERIFY(exchange.waitForNewConnection(kProcessWaitMs));
    QTcpSocket* line = exchange.nextPendingConnection();
    // Today, so no report is taken for one with a wrong date.
    const QDate today = QDate::currentDate();
    const std::string day = today.toString("yyyyMMdd").toStdString();
    const std::string printed = today.toString("yyyy-MM-dd").toStdString();
    for (int n = 0; n < 100; ++n) {
      const std::string s = std::to_string(n / 10);
      line->write(("\x02\r\n    NORTH             " + printed + "  10:00:0" + s +
                   "\r\n  *    SEQ=" + std::to_string(1000 + n) + "+  00100 TEST\r\n" +
                   "    REPORT " + std::to_string(n) + "\r\n    LINE 4\r\n\x03\r\n")
                      .c_str());
    }
    const QString index = data_ + QString::fromStdString("/M" + day.substr(0, 6) + "/Day" +
                                                         day.substr(6) + "/" + day + ".IDX");
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(index).size(), qint64{100 * 40}, kProcessWaitMs);

    // The acknowledge of each copy comes to this program's own endpoint.
    const QString runtime = home_->path() + "/";
    QLocalServer acks;
    QVERIFY(
        acks.listen(runtime + QString::fromStdString(quorlen::DdeEndpointName("CLIENT", "TOPIC"))));
    const QString orders =
        runtime + QString::fromStdString(quorlen::DdeEndpointName("quorlen", "QuorlenTopic"));
    const auto order = [&](const std::string& macro) {
      return AnswerTo(orders, quorlen::EncodeCopyDataFrame(quorlen::kDdeExecuteMessage, macro));
    };
    QTemporaryDir out;
    std::vector<int> copied, expected;
    for (int k = 0; k < 10; ++k) {
      QCOMPARE(order("IDENTITY CLIENT TOPIC ITEM COPIED " + std::to_string(k)), std::string("1"));
      const std::string target = out.path().toStdString() + "/from" + std::to_string(k) + ".txt";
      QCOMPARE(order("COPY " + target + " " + day + " 10000" + std::to_string(k) + " " + day +
                     " 100009"),
               std::string("1"));
      // The copy has ended when its acknowledge arrives.
      QTRY_VERIFY_WITH_TIMEOUT(acks.hasPendingConnections(), kProcessWaitMs);
      QLocalSocket* told = acks.nextPendingConnection();
      QByteArray heard;
      QTRY_VERIFY_WITH_TIMEOUT(
          (heard += told->readAll()).contains("COPIED " + QByteArray::number(k)), 5000);
      delete told;
      copied.push_back(Count(Read(QString::fromStdString(target)), "    REPORT "));
      expected.push_back((10 - k) * 10);
      qInfo("COPY from %s 10:00:0%d to 10:00:09: %d reports expected, %d copied", day.c_str(), k,
            expected.back(), copied.back());
    }
    QCOMPARE(copied, expected);
    Terminate(*quorlen);
  }

  // A second copy whose main port is a telnet connection to this one's
  // report server (it answers each report with an ACK once it has stored
  // it), stopped while a burst comes, goes on as this one closes: this one
  // gives it what was filed before the close and keeps its connection until
  // it has read all and closed. What it stored is what this one's error log
  // says it was given and known to have arrived. Closed at once, the
  // connection met its first ACK with a reset, and the second copy gave up
  // what its system had taken and it had not read.
  void aSecondCopyStoresWhatTheReportServerSaysArrived() {
    QTcpServer exchange;
    QVERIFY(exchange.listen(QHostAddress::LocalHost, 0));
    quint16 serverPort = 0;
    {
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
      serverPort = probe.serverPort();
    }
    const QString first = data_;
    WriteSettings("[Preferences]\r\nConfirmClose=TRUE\r\nServerActive=TRUE\r\nServerPort=" +
                  QByteArray::number(serverPort) + "\r\n" + PortSection(exchange));
    auto quorlen = Start();
    QVERIFY(exchange.waitForNewConnection(kProcessWaitMs));
    QTcpSocket* line = exchange.nextPendingConnection();
    const QString second = home_->path() + "/Second";
    QVERIFY(quorlen::testing::MakeDataFolder(second));
    data_ = second;
    WriteSettings(
        "[Preferences]\r\nConfirmClose=TRUE\r\nQuorlenName=Second\r\n[Port]\r\n"
        "ComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort=" +
        QByteArray::number(serverPort) + "\r\n");
    auto client = Start();
    data_ = first;
    int printed = 0;
    const auto print = [&](int n) {
      const QDateTime now = QDateTime::currentDateTime();
      for (int i = 0; i < n; ++i) {
        ++printed;
        std::string report =
            "\x02\r\n    NORTH             " + now.toString("yyyy-MM-dd  hh:mm:ss").toStdString() +
            "\r\n  *    SEQ=1001+  00100 TEST\r\n    REPORT " + std::to_string(printed) + "\r\n";
        for (int l = 0; l < 10; ++l) report += "    LINE " + std::string(80, 'x') + "\r\n";
        line->write((report + "\x03\r\n").c_str());
      }
    };
    // A report every tenth of a second until the second copy has one: it is
    // connected.
    QElapsedTimer waited;
    waited.start();
    while (Stored(second) == 0 && waited.elapsed() < kProcessWaitMs) {
      print(1);
      QTest::qWait(100);
    }
    QVERIFY(Stored(second) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(Stored(first), printed, kProcessWaitMs);
    const int before = printed;

    // Stopped, it reads nothing while 300 reports are filed here; then it
    // goes on, and this one is asked to close.
    const auto secondPid = static_cast<pid_t>(client->processId());
    ::kill(secondPid, SIGSTOP);
    print(300);
    QTRY_COMPARE_WITH_TIMEOUT(Stored(first), printed, kProcessWaitMs);
    ::kill(static_cast<pid_t>(quorlen->processId()), SIGTERM);
    ::kill(secondPid, SIGCONT);
    QVERIFY(quorlen->waitForFinished(kProcessWaitMs));
    QCOMPARE(quorlen->exitCode(), 0);

    const std::string log = Read(first + "/Errorlog.txt");
    const std::size_t at = log.find(")127.0.0.1 Connection ended (the report server stops");
    QVERIFY2(at != std::string::npos, log.c_str());
    const std::string ended = log.substr(at, log.find('\n', at) - at);
    const int given = std::atoi(ended.c_str() + ended.find("): ") + 3);
    const std::size_t last = ended.find(", the last ");
    const int notKnown = last == std::string::npos ? 0 : std::atoi(ended.c_str() + last + 11);
    QTRY_COMPARE_WITH_TIMEOUT(Stored(second), given - notKnown, kProcessWaitMs);
    Terminate(*client);
    QCOMPARE(Stored(second), given - notKnown);
    QVERIFY(given >= 300 && given <= printed);
    qInfo(
        "%d reports filed while it was stopped; %d given to it, %d of them not known to have "
        "arrived; %d stored",
        printed - before, given, notKnown, Stored(second));
  }

  // Every optional window switched on (the monitor, the pop-up list, the
  // behaviour window, multi-link, call-out with its alarm list, the report
  // server, double paging): SIGTERM still ends the process. Its standard
  // error says it runs without a display, without the offscreen platform's
  // size-hint notice for each window.
  void sigtermEndsTheProgramWithEveryOptionalWindowOn() {
    QFile ini(data_ + "/Quorlenc.INI");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(
        "[Preferences]\r\nConfirmClose=TRUE\r\nRepmonActive=TRUE\r\nPopUpFlag=TRUE\r\n"
        "UseMulti=TRUE\r\nBehaviorValues=TRUE\r\nAlarmCtrActive=TRUE\r\nServerActive=TRUE\r\n"
        "ServerPort=0\r\nDoublePaging=TRUE\r\nSupportServer=TRUE\r\n"
        "[CallOut]\r\nCalloutAlarmListActive=TRUE\r\n");
    ini.close();
    auto quorlen = Start();
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 1, kProcessWaitMs);
    Terminate(*quorlen);
    QCOMPARE(Count(Read(data_ + "/Errorlog.txt"), "Quorlen Program closed"), 1);
    const QByteArray errors = quorlen->readAllStandardError();
    QVERIFY2(errors.contains("no display found, running on the offscreen platform"),
             errors.constData());
    QVERIFY2(!errors.contains("propagateSizeHints"), errors.constData());
  }

  // Copies for several exchanges, each on a data directory of its own: with
  // a name of its own ("QuorlenName") each gets the local messages sent to
  // it; with the same name only the first does. Copy orders from other
  // programs reach only the first copy, whatever the names, and the second
  // says so in its error log.
  void copiesForSeveralExchangesNeedNamesOfTheirOwn_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("names of their own") << "North"
                                        << "South";
    QTest::newRow("one name") << ""
                              << "";
  }

  void copiesForSeveralExchangesNeedNamesOfTheirOwn() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    const QString north = data_;
    const QString south = home_->path() + "/South";
    QVERIFY(quorlen::testing::MakeDataFolder(south));
    const auto settings = [](const QString& name) {
      return "[Preferences]\r\nConfirmClose=FALSE\r\n" +
             (name.isEmpty() ? QByteArray() : "QuorlenName=" + name.toLatin1() + "\r\n");
    };
    WriteSettings(settings(first));
    auto one = Start();
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 1, kProcessWaitMs);
    data_ = south;
    WriteSettings(settings(second));
    auto two = Start();
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 1, kProcessWaitMs);
    // Noted lines reach the file with the next flush of the error log.
    const auto log = [](const QString& data) { return Read(data + "/Errorlog.txt"); };
    QTRY_VERIFY2_WITH_TIMEOUT(
        log(south).find("Copy orders to \"quorlen\" \"QuorlenTopic\": another program already "
                        "listens") != std::string::npos,
        log(south).c_str(), kProcessWaitMs);
    const std::string shared =
        "Local messages to \"Quorlen Quorlen\": another program already "
        "listens";
    if (first == second) {
      QTRY_VERIFY2_WITH_TIMEOUT(log(south).find(shared) != std::string::npos, log(south).c_str(),
                                kProcessWaitMs);
    } else {
      // Each copy's message endpoint: the copy-order endpoint, two for
      // messages, two for "raise".
      QTRY_VERIFY2_WITH_TIMEOUT(SocketsIn(home_->path()).size() == 5,
                                qPrintable(SocketsIn(home_->path()).join(' ')), kProcessWaitMs);
      QVERIFY2(log(south).find("Local messages") == std::string::npos, log(south).c_str());
    }
    QVERIFY2(log(north).find("already listens") == std::string::npos, log(north).c_str());
    Terminate(*two);
    Terminate(*one);
  }

 private:
  // The settings file of the data folder, replaced by text.
  void WriteSettings(const QByteArray& text) {
    QFile ini(data_ + "/Quorlenc.INI");
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(text);
  }

  // The [Port] section that has the main port connect to exchange.
  static QByteArray PortSection(const QTcpServer& exchange) {
    return "[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort=" +
           QByteArray::number(exchange.serverPort()) + "\r\n";
  }

  // The program started with its main port on exchange: the line it opened
  // there, null when none came.
  QTcpSocket* StartOnExchange(QTcpServer& exchange, std::unique_ptr<QProcess>& quorlen) {
    if (!exchange.listen(QHostAddress::LocalHost, 0)) return nullptr;
    WriteSettings("[Preferences]\r\nConfirmClose=TRUE\r\n" + PortSection(exchange));
    quorlen = Start();
    if (!exchange.waitForNewConnection(kProcessWaitMs)) return nullptr;
    return exchange.nextPendingConnection();
  }

  std::string CallOutLog() const {
    QDir dir(data_ + "/CallOut");
    const QStringList logs = dir.entryList({"*.log"});
    return logs.isEmpty() ? std::string() : Read(dir.filePath(logs.first()));
  }

  std::unique_ptr<QProcess> Start(const QList<QPair<QString, QString>>& more = {}) {
    auto p = quorlen::testing::StartProgram(home_->path(), data_, more, kProcessWaitMs);
    if (!p) qFatal("quorlen did not start");
    return p;
  }

  int Opened() const { return Count(Read(data_ + "/Errorlog.txt"), "Quorlen Program Opened"); }

  // The reports stored in the data folder: a day index holds 40 bytes a
  // report.
  static int Stored(const QString& data) {
    qint64 bytes = 0;
    QDirIterator it(data, {"*.IDX"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) bytes += QFileInfo(it.next()).size();
    return static_cast<int>(bytes / 40);
  }

  static void Terminate(QProcess& p) {
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(kProcessWaitMs));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
  }

  std::unique_ptr<QTemporaryDir> home_;
  QString data_;
};

QUORLEN_QTEST_MAIN(ProcessTest)
#include "process_qtest.moc"
