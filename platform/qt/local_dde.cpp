/*
 * Serves DDE transactions that arrive through a LocalMessageServer, and sends macros to other
 * programs' topics as a client. Each incoming message is sorted by its kind and handed to the
 * handler. It is answered on the same connection with an ack of "1" or "0", or with a data frame
 * when a request succeeds. The client side connects, writes one execute frame, waits until the
 * frame has left, then drops the connection, all within one shared kTimeoutMs budget.
 */
#include "platform/qt/local_dde.h"

#include <QElapsedTimer>
#include <QLocalSocket>

#include "platform/copy_data.h"

namespace quorlen {
namespace {

std::string Bytes(const QByteArray& data) {
  return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

}  // namespace

LocalDde::LocalDde(QObject* parent) : QObject(parent) {
  connect(&server_, &LocalMessageServer::messageFromPeer, this, &LocalDde::OnMessage);
}

bool LocalDde::Listen(std::string_view service, std::string_view topic) {
  return server_.ListenAt(LocalEndpointPath(DdeEndpointName(service, topic)));
}

void LocalDde::Close() {
  server_.Close();
}

void LocalDde::OnMessage(quintptr connection, quint32 message, const QByteArray& data) {
  const std::string block = Bytes(data);
  if (handler_ == nullptr) {
    server_.Answer(connection, kDdeAckMessage, "0");
    return;
  }
  DdeServerHandler& handler = *handler_;
  switch (message) {
    case kDdeExecuteMessage: {
      const bool done = handler.Execute(block);
      server_.Answer(connection, kDdeAckMessage, done ? "1" : "0");
      break;
    }
    case kDdePokeMessage: {
      const std::optional<DdePoke> poke = DecodeDdePoke(block);
      // A poke whose block does not decode is refused without reaching the handler.
      const bool done = poke && handler.Poke(poke->item, poke->data);
      server_.Answer(connection, kDdeAckMessage, done ? "1" : "0");
      break;
    }
    case kDdeRequestMessage: {
      const std::optional<std::string> value = handler.Request(block);
      if (value) {
        server_.Answer(connection, kDdeDataMessage, *value);
      } else {
        server_.Answer(connection, kDdeAckMessage, "0");
      }
      break;
    }
    default:
      server_.Answer(connection, kDdeAckMessage, "0");
      break;
  }
}

bool LocalDde::Execute(const std::string& service, const std::string& topic,
                       const std::string& macro) {
  QElapsedTimer clock;
  clock.start();
  // Time left of one kTimeoutMs budget that connecting and writing share: after 300 ms spent
  // connecting, writing may wait 700 ms; it never goes below zero.
  const auto left = [&] {
    return std::max<int>(0, kTimeoutMs - static_cast<int>(clock.elapsed()));
  };
  const QString path = LocalEndpointPath(DdeEndpointName(service, topic));
  if (path.isEmpty()) return false;  // no private runtime folder: nobody to reach
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(left())) return false;
  const std::string frame = EncodeCopyDataFrame(kDdeExecuteMessage, macro);
  if (socket.write(frame.data(), static_cast<qint64>(frame.size())) !=
      static_cast<qint64>(frame.size())) {
    return false;
  }
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(left())) {
      socket.abort();
      return false;
    }
  }
  // The program's answer is not waited for.
  socket.abort();
  return true;
}

}  // namespace quorlen
