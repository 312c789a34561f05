// The modem sharing with the companion programs over real local-message
// endpoints both ways: fake "Kelpo" and "RAS Dial" windows listen where the
// programs would and the engine reaches them through the program's own
// client; their replies go to Quorlen's own window endpoint, which hands
// them to the engine as the main window does.
#include <QSignalSpy>
#include <QtTest>

#include "callout/alarm_center.h"
#include "callout/callout_fakes.h"
#include "callout/qt/qt_companions.h"
#include "platform/qt/local_messages.h"
#include "support/qtest_main.h"
#include "support/temp_dir.h"

namespace quorlen {

namespace {

// A companion window: what arrived, as (code, text) of each frame.
struct FakeCompanion {
  explicit FakeCompanion(const char* title) : spy(&server, &LocalMessageServer::messageReceived) {
    ok = server.ListenAsWindow(title);
  }
  std::vector<std::pair<std::uint32_t, std::string>> Frames() const {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    for (const QList<QVariant>& args : spy) {
      const QByteArray data = args.at(1).toByteArray();
      const auto p = CopyDataPayload::Decode(std::string_view(data.constData(), data.size()));
      if (p) out.emplace_back(p->Code, p->Text);
    }
    return out;
  }
  LocalMessageServer server;
  QSignalSpy spy;
  bool ok = false;
};

constexpr const char* kQuorlenTitle = "Quorlen companion test";

struct SharingRig {
  SharingRig() : ctx(clock), received(&quorlen, &LocalMessageServer::messageReceived) {
    ctx.state.WorkDir = dir.path();
    ctx.settings.preferences.AlarmCtrActive = true;
    ctx.settings.callOut.DoEmails = false;
    ctx.tables.ExchangeNames.fill("");
    engine = std::make_unique<AlarmCenter>(
        ctx, shared, AlarmCenter::Channels{line, mail, companions, nullptr, {}, {}, {}, {}});
    listening = quorlen.ListenAsWindow(kQuorlenTitle);
    QObject::connect(&quorlen, &LocalMessageServer::messageReceived,
                     [this](quint32 message, const QByteArray& data) {
                       engine->HandleCopyDataMessage(message, data.toStdString());
                     });
  }
  // Call-outs of reports of these line counts, run up to the sharing wait.
  void Store(std::vector<int> reports) {
    for (int lines : reports) {
      std::vector<std::string> text;
      for (int i = 0; i < lines; ++i) text.push_back("line " + std::to_string(i));
      TDayIndexRecord rec;
      rec.Date = "20240310";
      rec.Time = "093015";
      rec.Rrn = 11;
      engine->StoreAlarmRecord(ReportInHand{text, rec}, "");
    }
    for (int i = 0; i < 200 && shared.CallOutBusy && engine->CallOutState() < 1000; ++i) {
      engine->HandleAlarmCenter();
    }
  }
  // A companion's reply, sent to Quorlen's window and handled on arrival.
  void Reply(std::uint32_t message, std::uint32_t code) {
    CopyDataPayload p;
    p.Code = code;
    const qsizetype before = received.count();
    QVERIFY(SendCopyData(kQuorlenTitle, message, p.EncodeAsString()));
    QTRY_COMPARE(received.count(), before + 1);
  }
  std::uint8_t Mask(int n) {
    CallOutRecord r;
    engine->store().ReadRecord("20240310", n, r);
    return r.PendingMask;
  }

  testing::TempDir dir;
  FakeClock clock{{2024, 3, 10, 9, 30, 15, 0}};
  ProgramContext ctx;
  CallOutState shared;
  testing::FakeLine line;
  testing::FakeMail mail;
  QtCompanions companions;
  std::unique_ptr<AlarmCenter> engine;
  LocalMessageServer quorlen;  // Quorlen's own window endpoint
  QSignalSpy received;
  bool listening = false;
};

using Frames = std::vector<std::pair<std::uint32_t, std::string>>;

}  // namespace

class CompanionMessagesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void releaseRequestReachesTheSharingProgramInItsBlockLayout();
  void codeFourStreamsThePendingLinesOverTheEndpoint();
  void dialUpEndAndStrayCodes();

 private:
  std::unique_ptr<testing::TempDir> runtime_;
};

void CompanionMessagesTest::initTestCase() {
  // The endpoints live in a runtime folder of this test's own.
  runtime_ = std::make_unique<testing::TempDir>();
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime_->path()));
}

void CompanionMessagesTest::releaseRequestReachesTheSharingProgramInItsBlockLayout() {
  FakeCompanion kelpo(kModemSharingTitle);
  QVERIFY(kelpo.ok);
  QSignalSpy raw(&kelpo.server, &LocalMessageServer::messageReceived);
  SharingRig t;
  QVERIFY(t.listening);
  t.Store({3, 2});
  QCOMPARE(t.engine->CallOutState(), 6100);
  QTRY_COMPARE(raw.count(), 1);
  QCOMPARE(raw.at(0).at(0).toUInt(), kModemSharingMessage);
  const QByteArray block = raw.at(0).at(1).toByteArray();
  QCOMPARE(block.size(), 260);
  QCOMPARE(int(block[0]), 0x1C);
  QCOMPARE(block.mid(1, 28), QByteArray("From Quorlen : Release Modem"));
  QCOMPARE(block.mid(256), QByteArray("\x01\x00\x00\x00", 4));
}

void CompanionMessagesTest::codeFourStreamsThePendingLinesOverTheEndpoint() {
  {
    FakeCompanion kelpo(kModemSharingTitle);
    SharingRig t;
    t.Store({3, 2});
    QTRY_COMPARE(kelpo.spy.count(), 1);
    t.Reply(kModemSharingMessage, 4);
    for (int i = 0; i < 100 && t.engine->IdleWork(); ++i) {
    }
    QTRY_COMPARE(kelpo.spy.count(), 6);
    int lines = 0;
    for (const auto& [code, text] : kelpo.Frames()) lines += code == 100 ? 1 : 0;
    QCOMPARE(lines, 5);
    QCOMPARE(t.engine->CallOutState(), 0);
    QCOMPARE(t.Mask(0) & kMaskVoice, 0);
    QCOMPARE(t.Mask(1) & kMaskVoice, 0);
  }
  // A release during the stream stops it after the lines sent so far.
  FakeCompanion again(kModemSharingTitle);
  SharingRig u;
  u.Store({3, 2});
  u.Reply(kModemSharingMessage, 4);
  u.engine->IdleWork();
  u.engine->IdleWork();
  u.Reply(kModemSharingMessage, 2);
  for (int i = 0; i < 100 && u.engine->IdleWork(); ++i) {
  }
  QCOMPARE(u.engine->CallOutState(), 200);
  QTRY_COMPARE(again.spy.count(), 3);  // the release request and two lines
}

void CompanionMessagesTest::dialUpEndAndStrayCodes() {
  FakeCompanion kelpo(kModemSharingTitle);
  FakeCompanion ras(kDialUpTitle);
  SharingRig t;
  t.Store({1});
  t.Reply(kModemSharingMessage, 10);  // code 10 in 6100 changes nothing
  QCOMPARE(t.engine->CallOutState(), 6100);
  t.Reply(kModemSharingMessage, 2);
  t.engine->SetState(CallOutStage::WaitMail);
  t.Reply(kDialUpMessage, 3);
  QCOMPARE(t.engine->CallOutState(), 0);
  QVERIFY(!t.shared.CallOutBusy);
  QTRY_VERIFY(
      !kelpo.Frames().empty() &&
      kelpo.Frames().back() ==
          std::make_pair(std::uint32_t{9},
                         std::string("From Ras-Dail(through Quorlen): Start using Modem again")));
}

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::CompanionMessagesTest)
#include "companion_messages_qtest.moc"
