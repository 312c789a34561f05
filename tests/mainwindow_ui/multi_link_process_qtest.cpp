// The built program in multi-link mode with exchanges on several plain links
// that send as exchanges do: one report at a time, the next when the ACK
// comes (any ACK: the exchange cannot tell a keep-alive from it), and the
// one not acknowledged again on the next connection. Killed or stopped in
// the middle of the burst, the program has filed every report it
// acknowledged; stopped with SIGTERM, it stores none twice, and neither
// stopped nor killed does it store twice a part of a report filed in parts
// for its size whose first parts were filed when the end came.
#include <signal.h>
#include <unistd.h>

#include <QDate>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "support/loopback_exchange.h"
#include "support/program_process.h"
#include "support/qtest_main.h"

namespace {

// How long a wait on the started program may take: under the sanitizers, on
// a machine busy with the other tests, a start alone has taken over 20 s.
constexpr int kLinkProcessWaitMs = 120000;
constexpr int kLinks = 4;
// Reports each exchange has acknowledged, once every link is open, before
// the program is ended: a burst over several of the supervisor's seconds.
constexpr std::size_t kAckedBeforeTheEnd = 200;

// One exchange: it prints its reports one at a time, each with its own
// token, the next once the last is acknowledged; the one in flight when a
// connection ends goes again on the next. It prints the first half of a
// report at once and the rest 20 ms later, as a slow exchange would: a
// report is then open on the link for a while, where a keep-alive ACK would
// be taken for its ACK (the pause only makes that fault likely to show;
// nothing waits for it).
struct BurstExchange {
  explicit BurstExchange(int link)
      : link(link), x([this](quorlen::testing::LoopbackExchange& e) { React(e); }) {}

  void React(quorlen::testing::LoopbackExchange& e) {
    if (e.step == 0) {
      e.step = 1;
      if (!pending.empty()) {
        Print(e);
        return;
      }
    } else if (!pending.empty() && e.inFlight == 0) {
      acked.insert(pending);
      pending.clear();
    }
    if (pending.empty() && sending) {
      pending = "TOKEN L" + QString::number(link).rightJustified(2, '0').toStdString() + "-" +
                std::to_string(++sent);
      Print(e);
    }
  }
  void Print(quorlen::testing::LoopbackExchange& e) {
    const std::string r = Report(pending);
    e.SendReport(r.substr(0, r.size() / 2));
    QTimer::singleShot(20, &context, [&e, rest = r.substr(r.size() / 2), on = e.connections] {
      if (e.connections == on) e.Send(rest);
    });
  }
  static std::string Report(const std::string& token) {
    const QDateTime now = QDateTime::currentDateTime();
    return "\x02\r\n    NORTH             " + now.toString("yyyy-MM-dd  hh:mm:ss").toStdString() +
           "\r\n  *    SEQ=1001+  00100 TEST\r\n    " + token + "\r\n    " + token +
           " LINE 4\r\n    " + token + " LINE 5\r\n\x03";
  }

  int link;
  bool sending = true;  // new reports go; else only the one in flight again
  int sent = 0;
  std::string pending;  // the token in flight
  std::set<std::string> acked;
  QObject context;  // of the rest of a report still to print
  quorlen::testing::LoopbackExchange x;
};

}  // namespace

class MultiLinkProcessTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (qEnvironmentVariableIsEmpty("QUORLEN_EXE")) QSKIP("QUORLEN_EXE names no program");
  }

  void init() {
    home_ = std::make_unique<QTemporaryDir>();
    data_ = home_->path() + "/Data";
    QVERIFY(quorlen::testing::MakeDataFolder(data_));
    exchanges_.clear();
    QByteArray ini =
        "[Preferences]\r\nConfirmClose=TRUE\r\nUseMulti=TRUE\r\n[MultiPort]\r\nAllowAckn=TRUE\r\n";
    for (int n = 1; n <= kLinks; ++n) {
      exchanges_.push_back(std::make_unique<BurstExchange>(n));
      const QByteArray nn = QByteArray::number(n).rightJustified(2, '0');
      ini += "Socket" + nn + "Active=TRUE\r\nSocket" + nn + "Address=127.0.0.1\r\nSocket" + nn +
             "Port=" + QByteArray::number(exchanges_.back()->x.port()) + "\r\n";
    }
    QFile file(data_ + "/Quorlenc.INI");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini);
  }

  void cleanup() { exchanges_.clear(); }

  // SIGKILL in the middle of the burst (a crash, an out-of-memory kill, a
  // power cut): after the next start every report any exchange holds an ACK
  // for is in the store.
  void aKillLosesNoAcknowledgedReport() {
    auto quorlen = Start();
    Burst();
    ::kill(static_cast<pid_t>(quorlen->processId()), SIGKILL);
    QVERIFY(quorlen->waitForFinished(kLinkProcessWaitMs));
    for (auto& e : exchanges_) e->sending = false;
    const std::set<std::string> acked = Acked();

    auto again = Start();
    QTRY_VERIFY2_WITH_TIMEOUT(EachConnected(2) && NothingInFlight(), Progress().c_str(),
                              kLinkProcessWaitMs);
    Terminate(*again);
    const std::multiset<std::string> stored = Stored();
    std::string missing;
    for (const std::string& token : Acked()) {
      if (stored.count(token) == 0) missing += token + " ";
    }
    QVERIFY2(missing.empty(), ("acknowledged, not stored: " + missing).c_str());
    qInfo("%zu reports acknowledged before the kill, %zu stored after the restart", acked.size(),
          stored.size());
  }

  // SIGTERM or SIGKILL while a report of 2.5 million characters arrives,
  // its first two parts filed for their size: the exchange, which has no
  // ACK for it, sends it whole to the next start, which files only what
  // follows those parts and acknowledges it. Each of its lines is stored
  // once, the record of its parts is gone once it is acknowledged, and the
  // error log says what became of it at each start.
  void aStopDuringAReportFiledInPartsStoresNoPartTwice_data() {
    QTest::addColumn<bool>("kill");
    QTest::newRow("SIGTERM") << false;
    QTest::newRow("SIGKILL") << true;
  }
  void aStopDuringAReportFiledInPartsStoresNoPartTwice() {
    QFETCH(bool, kill);
    for (auto& e : exchanges_) e->sending = false;
    quorlen::testing::LoopbackExchange& x = exchanges_[0]->x;
    const std::string header =
        "\x02\r\n    NORTH             " +
        QDateTime::currentDateTime().toString("yyyy-MM-dd  hh:mm:ss").toStdString() + "\r\n";
    std::string report = header;
    int lines = 0;
    for (; report.size() <= 2500000; ++lines) {
      report += "    L" + QString::number(lines).rightJustified(6, '0').toStdString() + " " +
                std::string(60, 'X') + "\r\n";
    }
    auto quorlen = Start();
    QTRY_VERIFY_WITH_TIMEOUT(x.connections >= 1, kLinkProcessWaitMs);
    x.SendReport(report.substr(0, 2300000));
    QTRY_VERIFY_WITH_TIMEOUT(Stored().size() >= 2, kLinkProcessWaitMs);
    // The record of a part is written right after the store took it.
    const QString record = data_ + "/LinkPartsFiled.txt";
    QTRY_VERIFY_WITH_TIMEOUT(PartsRecorded(record) == 2, kLinkProcessWaitMs);
    if (kill) {
      ::kill(static_cast<pid_t>(quorlen->processId()), SIGKILL);
      QVERIFY(quorlen->waitForFinished(kLinkProcessWaitMs));
    } else {
      Terminate(*quorlen);
    }
    QCOMPARE(Stored().size(), std::size_t{2});
    QCOMPARE(PartsRecorded(record), 2);
    QCOMPARE(x.reportAcks, 0L);

    auto again = Start();
    QTRY_VERIFY_WITH_TIMEOUT(x.connections >= 2, kLinkProcessWaitMs);
    x.SendReport(report + "\x03");
    QTRY_VERIFY_WITH_TIMEOUT(x.reportAcks >= 1, kLinkProcessWaitMs);
    // Its last part filed and acknowledged: nothing of it is sent again.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(record), kLinkProcessWaitMs);
    Terminate(*again);
    QVERIFY(!QFile::exists(record));

    // Every line of it, once, in the order sent.
    std::vector<int> got;
    for (const auto& [rec, body] : quorlen::testing::StoredReports(data_)) {
      QVERIFY2(body.ok(), body.message.c_str());
      for (const std::string& line : body.lines) {
        if (line.rfind("    L", 0) == 0) got.push_back(std::stoi(line.substr(5, 6)));
      }
    }
    std::sort(got.begin(), got.end());
    QCOMPARE(got.size(), static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i) QCOMPARE(got[static_cast<std::size_t>(i)], i);
    QFile log(data_ + "/Errorlog.txt");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray said = log.readAll();
    // Only a close can say what it left; a kill says nothing.
    QCOMPARE(said.contains("its first 2 parts filed cut short for its size (not filed again when "
                           "its exchange sends it anew), the rest not filed"),
             !kill);
    QVERIFY2(said.contains("was sent again after the close it was still arriving at: its first 2 "
                           "parts filed then are not filed again"),
             said.constData());
  }

  // SIGTERM in the middle of the burst: what the close filed, it
  // acknowledged before the connections closed, so after the restart every
  // report is stored exactly once.
  void aSigtermRestartStoresNothingTwice() {
    auto quorlen = Start();
    Burst();
    Terminate(*quorlen);
    for (auto& e : exchanges_) e->sending = false;

    auto again = Start();
    QTRY_VERIFY2_WITH_TIMEOUT(EachConnected(2) && NothingInFlight(), Progress().c_str(),
                              kLinkProcessWaitMs);
    Terminate(*again);
    const std::multiset<std::string> stored = Stored();
    std::string twice, missing;
    for (const std::string& token : std::set<std::string>(stored.begin(), stored.end())) {
      if (stored.count(token) > 1) twice += token + " ";
    }
    const std::set<std::string> acked = Acked();
    for (const std::string& token : acked) {
      if (stored.count(token) == 0) missing += token + " ";
    }
    QVERIFY2(twice.empty(), ("stored twice: " + twice).c_str());
    QVERIFY2(missing.empty(), ("acknowledged, not stored: " + missing).c_str());
    QCOMPARE(stored.size(), acked.size());
  }

 private:
  // The parts the record file names of link 1's report (0: no file).
  static int PartsRecorded(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = file.readAll().split('\t');
    return fields.size() < 3 ? 0 : static_cast<int>(fields[1].count(',')) + 1;
  }

  // Every link opens, and then each exchange has kAckedBeforeTheEnd more
  // reports acknowledged.
  void Burst() {
    QTRY_VERIFY2_WITH_TIMEOUT(EachConnected(1), Progress().c_str(), kLinkProcessWaitMs);
    std::vector<std::size_t> before;
    for (const auto& e : exchanges_) before.push_back(e->acked.size() + kAckedBeforeTheEnd);
    const auto enough = [&] {
      for (std::size_t i = 0; i < exchanges_.size(); ++i) {
        if (exchanges_[i]->acked.size() < before[i]) return false;
      }
      return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(enough(), Progress().c_str(), kLinkProcessWaitMs);
  }
  bool EachConnected(int times) const {
    for (const auto& e : exchanges_) {
      if (e->x.connections < times) return false;
    }
    return true;
  }
  bool NothingInFlight() const {
    for (const auto& e : exchanges_) {
      if (!e->pending.empty()) return false;
    }
    return true;
  }
  std::set<std::string> Acked() const {
    std::set<std::string> all;
    for (const auto& e : exchanges_) all.insert(e->acked.begin(), e->acked.end());
    return all;
  }
  std::string Progress() const {
    std::string s = "acknowledged per link:";
    for (const auto& e : exchanges_) {
      s += " " + std::to_string(e->acked.size()) + (e->pending.empty() ? "" : "+1");
    }
    return s;
  }
  // The token of every report in the store, once per record.
  std::multiset<std::string> Stored() const {
    std::multiset<std::string> tokens;
    for (const auto& [rec, body] : quorlen::testing::StoredReports(data_)) {
      tokens.insert(body.lines.size() > 2 ? body.lines[2].substr(4)
                                          : "? " + body.message + " " + rec.Date + rec.Time);
    }
    return tokens;
  }

  std::unique_ptr<QProcess> Start() {
    auto p = quorlen::testing::StartProgram(
        home_->path(), data_, {{"XDG_STATE_HOME", home_->path() + "/state"}}, kLinkProcessWaitMs);
    if (!p) qFatal("quorlen did not start");
    return p;
  }

  static void Terminate(QProcess& p) {
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(kLinkProcessWaitMs));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit, p.readAllStandardError().constData());
    QCOMPARE(p.exitCode(), 0);
  }

  std::unique_ptr<QTemporaryDir> home_;
  QString data_;
  std::vector<std::unique_ptr<BurstExchange>> exchanges_;
};

QUORLEN_QTEST_MAIN(MultiLinkProcessTest)
#include "multi_link_process_qtest.moc"
