/*
 * Decides with a file lock whether this copy is the first one running on a data directory, and
 * lets a later copy ask the first to come to the front. Claim canonicalizes the directory and
 * derives the raise endpoint from it. It locks a file in the directory or, when that fails, one
 * beside the endpoint in the runtime folder. Only the lock holder listens on the endpoint.
 * SendRaise sends the raise word there, and the guard emits raiseRequested when that word arrives.
 */
#include "platform/qt/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/runtime_folder.h"

namespace quorlen {
namespace {

// Symlinked or relative spellings of one directory give the same key; a directory that does not
// exist yet falls back to its cleaned absolute path.
QString CanonicalFolder(const QString& dir) {
  QString canonical = QFileInfo(dir).canonicalFilePath();
  if (canonical.isEmpty()) canonical = QDir::cleanPath(QDir(dir).absolutePath());
  return canonical;
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(QObject* parent) : QObject(parent), server_(this) {
  connect(&server_, &LocalMessageServer::messageReceived, this,
          [this](quint32, const QByteArray& data) {
            if (data == kRaiseWord) emit raiseRequested();
          });
}

// skip turns every outcome except First into Skipped; error_ is still set when marking fails.
SingleInstanceGuard::Outcome SingleInstanceGuard::Claim(const QString& dataDirectory, bool skip) {
  Release();
  error_.clear();
  const QString folder = CanonicalFolder(dataDirectory);
  const std::string key = folder.toLocal8Bit().toStdString();
  endpointPath_ = LocalEndpointPath(InstanceEndpointName(key));

  lockPath_ = folder + "/" + kInstanceLockFileName;
  InstanceLock::Result result = lock_.Acquire(lockPath_.toLocal8Bit().toStdString());
  if (result == InstanceLock::Result::Failed) {
    // A read-only data directory: mark the copy in the runtime folder instead.
    const QString inData = lockPath_;
    const int dataError = lock_.error();
    if (endpointPath_.isEmpty()) {
      // No private runtime folder either: a marker in a shared folder could
      // be taken by another user first.
      error_ = QString("Cannot mark the running copy in %1 (%2) nor in a runtime folder (%3)")
                   .arg(inData, QString::fromLocal8Bit(std::strerror(dataError)),
                        QString::fromLocal8Bit(PrivateRuntimeFolder().problem));
      lockPath_.clear();
      return skip ? Outcome::Skipped : Outcome::Failed;
    }
    lockPath_ = endpointPath_ + ".lock";
    result = lock_.Acquire(lockPath_.toLocal8Bit().toStdString());
    if (result == InstanceLock::Result::Failed) {
      error_ = QString("Cannot mark the running copy in %1 (%2) nor in %3 (%4)")
                   .arg(inData, QString::fromLocal8Bit(std::strerror(dataError)), lockPath_,
                        QString::fromLocal8Bit(std::strerror(lock_.error())));
      return skip ? Outcome::Skipped : Outcome::Failed;
    }
  }
  if (result == InstanceLock::Result::HeldElsewhere) {
    return skip ? Outcome::Skipped : Outcome::SecondCopy;
  }
  // We hold the lock, so an endpoint file left behind is a dead copy's.
  if (!server_.ListenAt(endpointPath_)) {
    // A failed endpoint still returns First, because the lock alone decides; only raising this
    // copy from another one is lost.
    error_ = "raise endpoint: " + server_.errorText();
  }
  return Outcome::First;
}

bool SingleInstanceGuard::SendRaise() {
  return SendCopyDataTo(endpointPath_, 0, kRaiseWord, 1000);
}

void SingleInstanceGuard::Release() {
  server_.Close();
  lock_.Release();
}

}  // namespace quorlen
