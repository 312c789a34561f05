#pragma once
// SIGTERM and SIGINT turned into a Qt signal on the main thread, so the
// program can close as its close request does, saving what it must. The
// signal handler only writes the signal number into a pipe.

#include <QObject>

class QSocketNotifier;

namespace quorlen {

// Installs the handlers now, before any Qt object exists: a signal that
// comes while the program starts waits in the pipe until a
// TerminationSignals object hears it on the event loop. False when the pipe
// cannot be made (the default handlers then stay).
bool CatchTerminationSignals();

class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers unless CatchTerminationSignals did; only one
  // object may exist at a time. Signals caught before it existed are heard
  // once the event loop runs.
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
