// Command requests leaving the program's send tick (`QtRuntime`'s
// SendMsgTimer, `Program::TickSend`) for fake companion programs listening on
// local sockets in a test runtime folder.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fstream>

#include "apps/quorlen/qt_program.h"
#include "core/program_context.h"
#include "mainwindow/ui/tmainform.h"
#include "platform/clock.h"
#include "platform/copy_data.h"
#include "platform/qt/local_messages.h"
#include "support/program_rig.h"
#include "support/qtest_main.h"
#include "support/user_folders.h"

namespace quorlen {

namespace {

// A companion run as user `uid` in a child process: it listens on path,
// says so on `ready`, and reports on `result` how many bytes one connection
// brought before it closed (or -1 when nobody connected within 5 s).
pid_t StartCompanionAs(uid_t uid, const std::string& path, int ready, int result) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: only plain system calls from here on. The socket is made in
  // the private runtime folder, then the child becomes the other user: the
  // peer's credentials are taken when it starts listening.
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
  if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
  if (::listen(s, 4) != 0) ::_exit(4);
  (void)!::write(ready, "R", 1);
  std::int32_t got = -1;
  pollfd p{s, POLLIN, 0};
  if (::poll(&p, 1, 5000) == 1) {
    const int c = ::accept(s, nullptr, nullptr);
    got = 0;
    char buf[512];
    pollfd q{c, POLLIN, 0};
    while (::poll(&q, 1, 2000) == 1) {
      const ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      got += static_cast<std::int32_t>(n);
    }
  }
  (void)!::write(result, &got, sizeof got);
  ::_exit(0);
}

}  // namespace

class CompanionRequestsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(runtime_.isValid());
    testing::UseUserFoldersIn(runtime_);
    // What ships beside the program.
    const std::string programDir = base_.path().toStdString() + "/program/";
    QVERIFY(QDir().mkpath(QString::fromStdString(programDir + "n7")));
    for (const char* f :
         {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc", "Quorlen.Snd", "n7/ssf.txt", "n7/si.txt"}) {
      std::ofstream(programDir + f, std::ios::binary) << "shipped " << f << "\r\n";
    }
  }

  void requestsReachTheirCompanionOnePerTickInOrder() {
    QtProgram app(clock_, testing::WindowTestOptions());
    ProgramContext& ctx = app.context();
    testing::SetTimersRunning(app, false);
    QCOMPARE(app.Start(Args()), StartupOutcome::Complete);

    LocalMessageServer nvxcom;
    QVERIFY2(nvxcom.ListenAsWindow("NVXCom"), qPrintable(nvxcom.errorText()));
    StringList& queue = *ctx.lists.SendMsgQueue;
    std::vector<QByteArray> blocks;
    std::vector<std::size_t> waiting;  // items still queued when each arrived
    connect(&nvxcom, &LocalMessageServer::messageReceived, this,
            [&](quint32 message, const QByteArray& data) {
              QCOMPARE(message, 4323u);
              blocks.push_back(data);
              waiting.push_back(queue.size());
            });
    queue.push_back("Nobody|00002|4323|nobody listens");
    queue.push_back("NVXCom|00002|4323|" + std::string(300, 'a'));
    queue.push_back("NVXCom|00001|4323|OPER|PW|DISPLAY-MSC-DATA;");

    // One tick: the item without a listener is gone, nothing arrived.
    app.runtime().SendMsgTimerTimer();
    QCOMPARE(queue.size(), std::size_t{2});
    QTest::qWait(50);
    QVERIFY(blocks.empty());

    auto* timer = app.runtime().findChild<QTimer*>("SendMsgTimer");
    QVERIFY(timer != nullptr);
    QCOMPARE(timer->interval(), 100);
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    timer->start();
    QTRY_COMPARE(blocks.size(), std::size_t{2});
    timer->stop();
    QVERIFY(queue.empty());

    const QByteArray& first = blocks[0];
    QCOMPARE(first.size(), 260);
    QCOMPARE(static_cast<unsigned char>(first[0]), 255u);
    QCOMPARE(first.mid(1, 255), QByteArray(255, 'a'));
    QCOMPARE(first.mid(256, 4), QByteArray("\x02\x00\x00\x00", 4));
    const auto second = CopyDataPayload::Decode(blocks[1].toStdString());
    QVERIFY(second.has_value());
    QCOMPARE(second->Text, std::string("OPER|PW|DISPLAY-MSC-DATA;"));
    QCOMPARE(second->Code, 1u);
    // One item a tick of a precise 100-ms timer: the second was still
    // queued when the first arrived, so they left at least 100 ms apart.
    QCOMPARE(waiting, (std::vector<std::size_t>{1, 0}));
  }

  void aCompanionOfAnotherUserGetsNothing() {
    if (::getuid() != 0) QSKIP("starting a companion as another user needs root");
    QtProgram app(clock_, testing::WindowTestOptions());
    ProgramContext& ctx = app.context();
    testing::SetTimersRunning(app, false);
    QCOMPARE(app.Start(Args()), StartupOutcome::Complete);

    const std::string path = LocalEndpointPath(LocalEndpointName("NVXCom")).toStdString();
    int ready[2];
    int result[2];
    QVERIFY(::pipe(ready) == 0 && ::pipe(result) == 0);
    const pid_t child = StartCompanionAs(65534, path, ready[1], result[1]);
    QVERIFY(child > 0);
    char r = 0;
    QCOMPARE(::read(ready[0], &r, 1), ssize_t{1});

    ctx.lists.SendMsgQueue->push_back("NVXCom|00001|4323|OPER|SECRET|DISPLAY-MSC-DATA;");
    app.runtime().SendMsgTimerTimer();
    QVERIFY(ctx.lists.SendMsgQueue->empty());

    std::int32_t got = -2;
    QCOMPARE(::read(result[0], &got, sizeof got), ssize_t{sizeof got});
    int status = 0;
    ::waitpid(child, &status, 0);
    ::unlink(path.c_str());
    for (int fd : {ready[0], ready[1], result[0], result[1]}) ::close(fd);
    QCOMPARE(got, 0);  // connected, then dropped without a byte
    QCOMPARE(WEXITSTATUS(status), 0);
  }

 private:
  StartupArgs Args() {
    StartupArgs a;
    a.args = {base_.path().toStdString() + "/d"};
    a.ProgramDir = base_.path().toStdString() + "/program/";
    a.HomeDir = base_.path().toStdString();
    a.CurrentDir = base_.path().toStdString();
    return a;
  }

  QTemporaryDir runtime_;
  QTemporaryDir base_;
  FakeClock clock_{{2024, 3, 2, 14, 5, 0, 0}};
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::CompanionRequestsTest)
#include "companion_requests_qtest.moc"
