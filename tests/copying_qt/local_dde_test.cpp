// A real client on the local socket orders copies from Quorlen's topic and
// hears the acknowledge on its own endpoint.

#include "platform/qt/local_dde.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "copying/copy_fixture.h"
#include "copying/dde_server.h"
#include "platform/copy_data.h"

namespace quorlen {
namespace {

using testing::CopyTestBase;

// The application object is created once, on the first call, and reused by every later test; argc
// and argv are static because QCoreApplication keeps referring to them for its whole life.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "local_dde_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Lets events run until done() holds; false after a generous wall-clock limit.
bool RunUntil(const std::function<bool()>& done) {
  // Polls rather than blocks: done() is checked before each pass, so a condition that already
  // holds returns at once, and each pass handles events for at most 10 ms until 5000 ms have gone
  // by.
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 5000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// A DDE client: one connection to a topic, frames out and answers in.
class Client {
 public:
  // Bytes can arrive in pieces, so each readyRead feeds them to the frame reader, which yields
  // only whole messages; every complete answer is appended to answers_ in arrival order.
  Client(const std::string& service, const std::string& topic) {
    socket_.connectToServer(LocalEndpointPath(DdeEndpointName(service, topic)));
    QObject::connect(&socket_, &QLocalSocket::readyRead, [this] {
      const QByteArray bytes = socket_.readAll();
      reader_.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
      CopyDataMessage m;
      while (reader_.Next(m)) answers_.push_back(m);
    });
  }
  bool connected() {
    return RunUntil([&] { return socket_.state() == QLocalSocket::ConnectedState; });
  }

  // Sends a frame and waits for its answer.
  CopyDataMessage Send(std::uint32_t message, std::string_view data) {
    const std::string frame = EncodeCopyDataFrame(message, data);
    socket_.write(frame.data(), static_cast<qint64>(frame.size()));
    const std::size_t before = answers_.size();
    if (!RunUntil([&] { return answers_.size() > before; })) return {};
    return answers_.back();
  }

 private:
  QLocalSocket socket_;
  CopyDataFrameReader reader_;
  std::vector<CopyDataMessage> answers_;
};

// The engine's acknowledge goes to the DDE server, as the main window does it.
class AckHost : public testing::FakeCopyHost {
 public:
  using FakeCopyHost::FakeCopyHost;
  // The fake host records the acknowledge as before, and the DDE server also sends it when one is
  // attached; with server null only the record is kept.
  void SendAcknowledge(bool aborted) override {
    FakeCopyHost::SendAcknowledge(aborted);
    if (server != nullptr) server->SendAcknowledge(aborted);
  }
  DdeServer* server = nullptr;
};

class LocalDdeTest : public CopyTestBase {
 protected:
  // Points XDG_RUNTIME_DIR at the test's own temporary directory before Listen and ListenAt open
  // their endpoints.
  LocalDdeTest() {
    App();
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    ackHost.server = &server;
    dde.SetHandler(&server);
    // Exchange 3 with a line of 100 characters; exchange 4 beside it.
    Store("20240312", {"EXCHANGE THREE", std::string(100, 'L')}, BodyForm::kCoded, 0, 7, 3,
          "080000");
    Store("20240312", {"EXCHANGE FOUR"}, BodyForm::kCoded, 0, 7, 4, "090000");
    WriteIndexes();
    // The service is registered as "Quorlen", while the tests connect as "QUORLEN" and "quorlen",
    // with the topic in other cases too.
    EXPECT_TRUE(dde.Listen("Quorlen", kDdeTopicName)) << dde.errorText().toStdString();
    // Listens under the service and topic that the identity macros in the tests name, svcA and
    // topicB, so the server's acknowledges arrive here and are collected in acks.
    EXPECT_TRUE(ackEndpoint.ListenAt(LocalEndpointPath(DdeEndpointName("svcA", "topicB"))));
    QObject::connect(&ackEndpoint, &LocalMessageServer::messageReceived,
                     [this](quint32 message, const QByteArray& data) {
                       acks.push_back({message, data.toStdString()});
                     });
  }

  void RunCopy() {
    while (ctx.copyQueue.CopyQueueActive) copyEngine.CheckCopyQueue();
  }

  QTemporaryDir runtime;
  testing::TempDir out;
  AckHost ackHost{ctx};
  DdeState state;
  LocalDde dde;
  // Members are built in declaration order, so state, dde and ackHost already exist when server
  // and copyEngine take them.
  DdeServer server{ctx, state, dde};
  CopyEngine copyEngine{ctx, flat, ackHost};
  LocalMessageServer ackEndpoint;
  std::vector<CopyDataMessage> acks;
};

TEST_F(LocalDdeTest, CopyOrderedOverTheSocketIsAcknowledged) {
  Client client("QUORLEN", "quorlentopic");  // names without case
  ASSERT_TRUE(client.connected());
  const CopyDataMessage identity =
      client.Send(kDdeExecuteMessage, "identity,svcA topicB itemC ack done x y");
  EXPECT_EQ(identity.Message, kDdeAckMessage);
  EXPECT_EQ(identity.Data, "1");

  const std::string target = out / "CopyOfDay.TXT";
  EXPECT_EQ(client
                .Send(kDdeExecuteMessage, "copy " + target +
                                              " 20240312 000000 20240312 235959 "
                                              "62 0 false 10")
                .Data,
            "0")
      << "filter 62 does not exist";
  EXPECT_EQ(
      client
          .Send(kDdeExecuteMessage, "copy " + (dir / "x.txt") + " 20240312 000000 20240312 235959")
          .Data,
      "0")
      << "the data folder is not a target";
  // Neither refused order may have started a copy.
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);

  // Filter 0 and exchange 3 select only exchange 3's report; width 10 is the width the cut below
  // refers to.
  EXPECT_EQ(client
                .Send(kDdeExecuteMessage,
                      "copy " + target + " 20240312 000000 20240312 235959 0 3 false 10")
                .Data,
            "1");
  RunCopy();
  ASSERT_TRUE(RunUntil([&] { return !acks.empty(); }));
  // One more pass of events, so a second acknowledge would show up before the count is checked.
  QCoreApplication::processEvents();
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].Message, kDdeExecuteMessage);
  // The acknowledge data is the identity's trailing words upper-cased and joined by commas.
  EXPECT_EQ(acks[0].Data, "ACK DONE,X,Y");

  const std::string copy = out.ReadFile("CopyOfDay.TXT");
  EXPECT_NE(copy.find("EXCHANGE THREE"), std::string::npos);
  EXPECT_EQ(copy.find("EXCHANGE FOUR"), std::string::npos);
  // The 100-character line is cut at 80: 80 L's, CRLF, then the remaining 20 L's.
  EXPECT_NE(copy.find(std::string(80, 'L') + "\r\n" + std::string(20, 'L') + "\r\n"),
            std::string::npos)
      << "a width below 40 cuts at 80";
}

TEST_F(LocalDdeTest, AbortIsAcknowledgedAndItemsArePokedAndRequested) {
  Client client("quorlen", "QuorlenTopic");
  ASSERT_TRUE(client.connected());
  // Here the identity's fields are separated by spaces only and the keyword is upper-case.
  client.Send(kDdeExecuteMessage, "IDENTITY svcA topicB itemC done");
  ASSERT_EQ(
      client
          .Send(kDdeExecuteMessage, "copy " + (out / "a.txt") + " 20240312 000000 20240312 235959")
          .Data,
      "1");
  ASSERT_TRUE(copyEngine.AbortNeedsQuestion());
  copyEngine.AbortCopying();
  ASSERT_TRUE(RunUntil([&] { return !acks.empty(); }));
  EXPECT_EQ(acks[0].Data, "Quorlen CopyAborted");

  // The item is poked as "QuorlenItem" and requested as "quorlenitem", so item names also match
  // regardless of case; the CRLF inside the data comes back unchanged.
  EXPECT_EQ(client.Send(kDdePokeMessage, EncodeDdePoke("QuorlenItem", "poked\r\ndata")).Data, "1");
  const CopyDataMessage answer = client.Send(kDdeRequestMessage, "quorlenitem");
  EXPECT_EQ(answer.Message, kDdeDataMessage);
  EXPECT_EQ(answer.Data, "poked\r\ndata");
  EXPECT_EQ(client.Send(kDdeRequestMessage, "OtherItem").Data, "0");
}

TEST_F(LocalDdeTest, AnAbsentClientCostsAtMostASecond) {
  state.DdeAckService = "nobody";
  state.DdeAckTopic = "listens";
  state.XEdit = "X";
  QElapsedTimer t;
  t.start();
  // No endpoint listens for nobody/listens, so the send has to give up; the check allows 1500 ms.
  server.SendAcknowledge(false);
  EXPECT_LT(t.elapsed(), 1500);
  EXPECT_EQ(state.DdeAckService, "nobody") << "the registration is kept";
}

TEST_F(LocalDdeTest, OversizedFramesEndTheConnection) {
  QLocalSocket socket;
  socket.connectToServer(dde.path());
  ASSERT_TRUE(RunUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
  // The payload is 70000 bytes; the server drops the connection instead of answering, and no copy
  // starts.
  const std::string frame = EncodeCopyDataFrame(kDdeExecuteMessage, std::string(70000, 'x'));
  socket.write(frame.data(), static_cast<qint64>(frame.size()));
  EXPECT_TRUE(RunUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
  EXPECT_FALSE(ctx.copyQueue.CopyQueueActive);
}

}  // namespace
}  // namespace quorlen
