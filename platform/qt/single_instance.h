#pragma once
// One running copy per data directory. The running copy holds a lock on a file
// in the data directory (in the user's runtime folder when the data directory
// cannot hold it) and listens on an endpoint named from the data directory; a
// second copy finds the lock taken, sends "raise" to that endpoint and ends.
// The operating system frees the lock when the copy ends, however it ends.

#include <QObject>
#include <QString>

#include "platform/instance_lock.h"
#include "platform/qt/local_messages.h"

namespace quorlen {

inline constexpr const char* kInstanceLockFileName = ".Quorlen.lock";
inline constexpr const char* kRaiseWord = "raise";

class SingleInstanceGuard : public QObject {
  Q_OBJECT
 public:
  enum class Outcome {
    First,       // this copy runs and is the marked one
    Skipped,     // "/skip": this copy runs without the marker
    SecondCopy,  // another copy runs on this data directory
    Failed,      // no lock could be taken anywhere; errorText() says why
  };

  explicit SingleInstanceGuard(QObject* parent = nullptr);

  // dataDirectory: the data directory, ending in '/'. With skip the copy runs
  // even when another one holds the marker (it then takes nothing).
  Outcome Claim(const QString& dataDirectory, bool skip);
  // Second copy: asks the running copy to come to the front. False when it
  // could not be reached (another user's copy, or one still starting).
  bool SendRaise();
  void Release();

  QString lockPath() const { return lockPath_; }
  QString errorText() const { return error_; }

 signals:
  void raiseRequested();

 private:
  InstanceLock lock_;
  LocalMessageServer server_;
  QString lockPath_;
  QString endpointPath_;
  QString error_;
};

}  // namespace quorlen
