// Local messages, the single-instance marker, termination signals and the
// idle pass, on a real event loop.
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>

#include "platform/copy_data.h"
#include "platform/qt/idle_driver.h"
#include "platform/qt/local_messages.h"
#include "platform/qt/single_instance.h"
#include "platform/qt/termination_signals.h"
#include "support/qtest_main.h"

namespace quorlen {

class LocalMessagesTest : public QObject {
  Q_OBJECT

 private slots:
  // XDG_RUNTIME_DIR points at a private temporary folder for the whole test case. Endpoints and
  // fallback markers then land there and never in a real session folder.
  void initTestCase() {
    QVERIFY(runtime_.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
  }

  void aMessageReachesTheWindowByItsTitle() {
    LocalMessageServer server;
    QVERIFY2(server.ListenAsWindow("Quorlen Plant A"), qPrintable(server.errorText()));
    // The server's socket path lies under the runtime folder set above.
    QVERIFY(server.path().startsWith(runtime_.path()));
    QSignalSpy spy(&server, &LocalMessageServer::messageReceived);
    const std::string block = CopyDataPayload{"", kModemTakenCode}.EncodeAsString();
    QVERIFY(SendCopyData("Quorlen Plant A", kModemSharingMessage, block));
    QVERIFY(SendCopyData("Quorlen Plant A", kCommandRequestMessage, "second"));
    // Delivery goes through the event loop, so QTRY waits for it. Messages keep the order in which
    // they were sent.
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy[0][0].toUInt(), kModemSharingMessage);
    // The received payload must equal the first 260 bytes of the encoded block, not the whole
    // string.
    QCOMPARE(spy[0][1].toByteArray(), QByteArray(block.data(), 260));
    QCOMPARE(spy[1][1].toByteArray(), QByteArray("second"));
    // Nobody listens under another title: the request is dropped, not queued.
    QVERIFY(!SendCopyData("NVXCom", kCommandRequestMessage, "x", 200));
  }

  // A live listener keeps its name against a second server. A file left at the path with no
  // program behind it is taken over.
  void aLiveEndpointIsNotTakenOverButAStaleOneIs() {
    LocalMessageServer first;
    QVERIFY(first.ListenAsWindow("Kelpo"));
    LocalMessageServer second;
    QVERIFY(!second.ListenAsWindow("Kelpo"));
    QVERIFY(!second.errorText().isEmpty());
    // A socket file whose program is gone is replaced.
    const QString path = first.path();
    // The endpoint is closed and a plain empty file is put at its path. This stands for what a
    // program that is gone leaves behind.
    first.Close();
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    QVERIFY2(second.ListenAsWindow("Kelpo"), qPrintable(second.errorText()));
  }

  void theSecondCopyFindsTheMarkerAndRaisesTheFirst() {
    QTemporaryDir data;
    SingleInstanceGuard first;
    QSignalSpy raised(&first, &SingleInstanceGuard::raiseRequested);
    // The claim leaves the lock file in the data folder. That file is the marker a later copy
    // finds.
    QCOMPARE(first.Claim(data.path() + "/", false), SingleInstanceGuard::Outcome::First);
    QVERIFY(QFile::exists(data.path() + "/" + kInstanceLockFileName));

    SingleInstanceGuard second;
    QCOMPARE(second.Claim(data.path() + "/", false), SingleInstanceGuard::Outcome::SecondCopy);
    // The raise request travels to the first guard, which emits raiseRequested.
    QVERIFY(second.SendRaise());
    QTRY_COMPARE(raised.count(), 1);
    // "/skip" runs a second copy anyway.
    SingleInstanceGuard skipping;
    // With skip set, the claim reports Skipped even though the marker is held.
    QCOMPARE(skipping.Claim(data.path(), true), SingleInstanceGuard::Outcome::Skipped);
    // Another data directory is free.
    QTemporaryDir other;
    SingleInstanceGuard elsewhere;
    QCOMPARE(elsewhere.Claim(other.path(), false), SingleInstanceGuard::Outcome::First);
    first.Release();
    // Once the first guard releases, the guard that was refused earlier can claim again. The data
    // path here has no trailing slash and still names the same marker.
    QCOMPARE(second.Claim(data.path(), false), SingleInstanceGuard::Outcome::First);
  }

  void aDataDirectoryThatCannotHoldTheLockIsMarkedInTheRuntimeFolder() {
    // A folder that is gone (or read-only) cannot hold the lock file.
    const QString gone = runtime_.path() + "/no-such-data-folder/";
    SingleInstanceGuard first, second;
    QCOMPARE(first.Claim(gone, false), SingleInstanceGuard::Outcome::First);
    // The data folder is missing, so the marker goes to the runtime folder instead.
    QVERIFY(first.lockPath().startsWith(runtime_.path()));
    // The second guard gets the same fallback path for the same folder, so it finds the first
    // guard's marker there.
    QCOMPARE(second.Claim(gone, false), SingleInstanceGuard::Outcome::SecondCopy);
  }

  // Without a private runtime folder nothing listens or connects, and
  // nothing lands in the shared temporary folder instead.
  void withoutAPrivateRuntimeFolderNothingListensAnywhere() {
    QTemporaryDir base;
    const QString shared = base.path() + "/tmp";
    const QString open = base.path() + "/run";
    QVERIFY(QDir().mkdir(shared) && QDir().mkdir(open));
    // The runtime folder gets mode 0755, readable by others. This must make it unusable, as the
    // error text checked below shows.
    QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther);
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", shared.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", open.toLocal8Bit());

    // A runtime folder that is not private counts as none. TMPDIR, pointed at an empty folder, is
    // not used in its place.
    QVERIFY(LocalRuntimeFolder().isEmpty());
    QVERIFY(LocalEndpointPath("Quorlen Plant A").isEmpty());
    LocalMessageServer server;
    QVERIFY(!server.ListenAsWindow("Quorlen Plant A"));
    QVERIFY(!server.listening());
    QVERIFY2(server.errorText().contains("has mode 0755, not 0700"),
             qPrintable(server.errorText()));
    // With no endpoint path, sending fails within the 200 timeout instead of connecting anywhere.
    QVERIFY(!SendCopyData("Quorlen Plant A", kCommandRequestMessage, "x", 200));
    // The marker of a data folder that cannot hold it has nowhere to go.
    SingleInstanceGuard guard;
    // Neither the missing data folder nor the rejected runtime folder can hold the marker, so the
    // claim fails outright.
    QCOMPARE(guard.Claim(open + "/no-such-data-folder/", false),
             SingleInstanceGuard::Outcome::Failed);
    QVERIFY2(guard.errorText().contains("runtime folder"), qPrintable(guard.errorText()));
    // Both folders must still be empty. Nothing was created as a fallback in the temporary folder
    // or the open runtime folder.
    QVERIFY(
        QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
    QVERIFY(QDir(open).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());

    // The private runtime folder comes back for the tests that follow. TMPDIR is unset again when
    // it was unset before, instead of being left set to an empty value.
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    if (savedTmp.isNull()) {
      qunsetenv("TMPDIR");
    } else {
      qputenv("TMPDIR", savedTmp);
    }
  }

  void terminationSignalsArriveOnTheEventLoop() {
    // The variable is named signals_ because Qt defines signals as a macro.
    TerminationSignals signals_;
    QVERIFY(signals_.installed());
    QSignalSpy spy(&signals_, &TerminationSignals::terminationRequested);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    // Both signals are raised synchronously but reach the spy only on the event loop, in the order
    // they were raised, each carrying its number.
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy[0][0].toInt(), SIGTERM);
    QCOMPARE(spy[1][0].toInt(), SIGINT);
  }

  void theIdlePassRunsWhenTheQueueEmptiesAndDoesNotSpin() {
    int passes = 0;
    int eventsSeenByPass = 0;
    int events = 0;
    // Each pass records how many timer events it has seen. The comparison at the end shows that a
    // pass followed the last tick.
    IdleDriver idle([&] {
      ++passes;
      eventsSeenByPass = events;
    });
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++events; });
    // Ticks every 50 ms over a 500 ms loop give about ten events.
    tick.start(50);
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    tick.stop();
    // A short quiet loop: the last tick is followed by its pass too.
    QEventLoop quiet;
    QTimer::singleShot(100, &quiet, &QEventLoop::quit);
    quiet.exec();
    // Every timer event is followed by a pass; an empty queue is not spun on.
    QVERIFY(passes >= events);
    // With about ten events the bound is near 48 passes. A driver that kept passing on an empty
    // queue would go far past it.
    QVERIFY2(passes < 4 * (events + 2), qPrintable(QString("%1 passes").arg(passes)));
    QCOMPARE(eventsSeenByPass, events);
    // Once disabled, the driver runs no passes, even through 50 ms of event processing.
    idle.setEnabled(false);
    const long long before = idle.passes();
    QTest::qWait(50);
    QCOMPARE(idle.passes(), before);
  }

 private:
  // Made once for the test case and used as the runtime folder by every test.
  QTemporaryDir runtime_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::LocalMessagesTest)
#include "local_messages_qtest.moc"
