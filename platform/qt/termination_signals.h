#pragma once
// SIGTERM and SIGINT turned into a Qt signal on the main thread, so the
// program can close as its close request does, saving what it must. The
// signal handler only writes the signal number into a pipe.

#include <QObject>

class QSocketNotifier;

namespace quorlen {

class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers; only one object may exist at a time.
  explicit TerminationSignals(QObject* parent = nullptr);
  // Puts the default handlers back.
  ~TerminationSignals() override;

  bool installed() const { return installed_; }

 signals:
  void terminationRequested(int signalNumber);

 private:
  void OnReadable();

  QSocketNotifier* notifier_ = nullptr;
  bool installed_ = false;
};

}  // namespace quorlen
