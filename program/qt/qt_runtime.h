#pragma once
// The program's runtime on Qt's event loop: the timers that call the
// program's ticks, the idle pass, the compaction pump, the single-instance
// marker and the local messages. It drives the program whether or not any
// window is shown; the windows only repaint.

#include <QObject>
#include <string>

#include "program/program_host.h"

class QTimer;

namespace quorlen {

class IdleDriver;
class LocalMessageServer;
class Program;
class SingleInstanceGuard;

class QtRuntime : public QObject, public HostRuntime {
  Q_OBJECT
 public:
  explicit QtRuntime(Program& program, QObject* parent = nullptr);
  ~QtRuntime() override;

  // Stops or starts the real timers (tests call the ticks themselves).
  void setTimersRunning(bool on);
  void setIdleRunning(bool on) { SetIdleRunning(on); }

  // The timers' ticks and the idle pass, callable by hand.
  void Timer10MsecTimer();
  void Timer100MsecTimer();
  void SendMsgTimerTimer();
  void Timer500msecTimer();
  void Timer1SecTimer();
  void Timer60SecTimer();
  void Timer5MinutesTimer();
  void AppIdle();

  // HostRuntime.
  void SetIdleRunning(bool on) override;
  void StartTimers() override;
  void StopTimers() override;
  void SetSecondTimerRunning(bool on) override;
  void SetFastTickRunning(bool on) override;
  Claim ClaimInstance(const std::string& workDir, bool skip) override;
  std::string ClaimError() override;
  bool RaiseRunningCopy() override;
  void ReleaseInstance() override;
  std::string ListenForMessages(const std::string& title) override;
  void StopMessages() override;
  void SetCompactionPumpRunning(bool on) override;

 signals:
  // A second copy started on the same data directory asked for this one.
  void raiseRequested();

 private:
  void UpdateFastTimer();

  Program& program_;
  QTimer* Timer10Msec = nullptr;
  QTimer* Timer100Msec = nullptr;
  QTimer* SendMsgTimer = nullptr;
  QTimer* Timer500msec = nullptr;
  QTimer* Timer1Sec = nullptr;
  QTimer* Timer60Sec = nullptr;
  QTimer* Timer5Minutes = nullptr;
  QTimer* CompactionPump = nullptr;
  IdleDriver* idle_ = nullptr;
  SingleInstanceGuard* instance_ = nullptr;
  LocalMessageServer* copyDataServer_ = nullptr;
  bool timersRunning_ = true;
  bool timersStarted_ = false;  // by the start-up
  bool fastTickWanted_ = false;
};

}  // namespace quorlen
