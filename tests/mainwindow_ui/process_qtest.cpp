// The program as a process: one copy per data directory, a copy killed
// without warning leaves no marker behind, and SIGTERM closes the program
// the way the close request does, saving what it must.
#include <signal.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <sstream>

namespace {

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
    QDir().mkpath(data_);
    // Reference files of our own, so the start-up runs to its end whatever
    // ships beside the program.
    for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc"}) {
      QFile file(data_ + "/" + f);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The close would ask first: a signal must close without the question.
    QFile ini(data_ + "/Quorlenc.INI");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Preferences]\r\nConfirmClose=TRUE\r\n");
  }

  void oneCopyPerDataDirectory() {
    auto first = Start();
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 1, 20000);
    // A second copy raises the first and ends at once, and so do two started
    // together.
    auto second = Start();
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(second->readAllStandardError().contains("already runs"));
    auto third = Start();
    auto fourth = Start();
    QVERIFY(third->waitForFinished(20000));
    QVERIFY(fourth->waitForFinished(20000));
    QCOMPARE(third->exitCode(), 0);
    QCOMPARE(fourth->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(Opened(), 1);
    // Killed without warning: the next start is not taken for a second copy.
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(20000));
    auto again = Start();
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 2, 20000);
    QCOMPARE(again->state(), QProcess::Running);
    Terminate(*again);
  }

  void sigtermClosesAndSavesEverything() {
    auto quorlen = Start();
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 1, 20000);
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
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 2, 20000);
    ::kill(static_cast<pid_t>(again->processId()), SIGINT);
    QVERIFY(again->waitForFinished(20000));
    QCOMPARE(again->exitCode(), 0);
    QCOMPARE(Count(Read(data_ + "/Errorlog.txt"), "Quorlen Program closed"), 2);
  }

  // Every optional window switched on (the monitor, the pop-up list, the
  // behaviour window, multi-link, call-out with its alarm list, the report
  // server, double paging): SIGTERM still ends the process.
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
    QTRY_VERIFY_WITH_TIMEOUT(Opened() == 1, 20000);
    Terminate(*quorlen);
    QCOMPARE(Count(Read(data_ + "/Errorlog.txt"), "Quorlen Program closed"), 1);
  }

 private:
  std::unique_ptr<QProcess> Start() {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home_->path());
    env.insert("XDG_RUNTIME_DIR", home_->path());
    env.insert("XDG_CONFIG_HOME", home_->path() + "/config");
    p->setProcessEnvironment(env);
    p->start(qEnvironmentVariable("QUORLEN_EXE"), {data_});
    if (!p->waitForStarted(20000)) qFatal("quorlen did not start");
    return p;
  }

  int Opened() const { return Count(Read(data_ + "/Errorlog.txt"), "Quorlen Program Opened"); }

  static void Terminate(QProcess& p) {
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
  }

  std::unique_ptr<QTemporaryDir> home_;
  QString data_;
};

QTEST_MAIN(ProcessTest)
#include "process_qtest.moc"
