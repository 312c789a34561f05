#pragma once
// Another program's side of the copy orders: a client of the local socket
// the copying subsystem listens on, as the tests send orders with it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <string>
#include <string_view>

#include "copying/dde_server.h"
#include "platform/copy_data.h"
#include "platform/dde_frames.h"
#include "platform/qt/local_messages.h"

namespace quorlen::testing {

// Sends macro ("COPY ...") to the copy orders of service; the answer's data
// ("1", "0"), or "not connected" / "no answer" when none came within waitMs.
inline std::string SendCopyOrder(const std::string& service, const std::string& macro,
                                 int waitMs = 30000) {
  QLocalSocket socket;
  socket.connectToServer(LocalEndpointPath(DdeEndpointName(service, kDdeTopicName)));
  if (!socket.waitForConnected(waitMs)) return "not connected";
  const std::string frame = EncodeCopyDataFrame(kDdeExecuteMessage, macro);
  socket.write(frame.data(), static_cast<qint64>(frame.size()));
  CopyDataFrameReader reader;
  CopyDataMessage answer;
  bool answered = false;
  QObject::connect(&socket, &QLocalSocket::readyRead, [&] {
    const QByteArray bytes = socket.readAll();
    reader.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    answered = answered || reader.Next(answer);
  });
  QElapsedTimer waited;
  waited.start();
  while (!answered && waited.elapsed() < waitMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return answered ? answer.Data : "no answer";
}

}  // namespace quorlen::testing
