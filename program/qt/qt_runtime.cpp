/*
 * Drives the program from Qt's event loop. Seven interval timers each call one Program tick, a 55
 * ms pump steps the compaction, an idle driver runs Program::Idle, a single-instance guard claims
 * the data directory, and a local message server hands what arrives to Program::LocalMessage.
 * Three flags decide which timers run: timersStarted_ is set by StartTimers, timersRunning_ by
 * setTimersRunning, and fastTickWanted_ by SetFastTickRunning. The 10 ms timer runs only while all
 * three hold, and the one-second timer also needs the program state's Timer1SecOn.
 */
#include "program/qt/qt_runtime.h"

#include <QTimer>

#include "platform/qt/idle_driver.h"
#include "platform/qt/local_messages.h"
#include "platform/qt/local_text.h"
#include "platform/qt/single_instance.h"
#include "program/copy_data_messages.h"
#include "program/program.h"

namespace quorlen {

QtRuntime::QtRuntime(Program& program, QObject* parent) : QObject(parent), program_(program) {
  setObjectName("Runtime");
  // Each timer is a child of this object, so Qt deletes it with the runtime; it is only configured
  // here, and nothing starts until the start-up or setTimersRunning asks.
  auto makeTimer = [this](const char* name, int ms, void (QtRuntime::*tick)()) {
    auto* t = new QTimer(this);
    t->setObjectName(name);
    t->setInterval(ms);
    connect(t, &QTimer::timeout, this, tick);
    return t;
  };
  // The links' pump; it runs only while the program wants the fast tick.
  Timer10Msec = makeTimer("Timer10Msec", 10, &QtRuntime::Timer10MsecTimer);
  Timer100Msec = makeTimer("Timer100Msec", 100, &QtRuntime::Timer100MsecTimer);
  SendMsgTimer = makeTimer("SendMsgTimer", 100, &QtRuntime::SendMsgTimerTimer);
  // Companions get at most ten requests a second: a coarse timer fires early.
  SendMsgTimer->setTimerType(Qt::PreciseTimer);
  Timer500msec = makeTimer("Timer500msec", 500, &QtRuntime::Timer500msecTimer);
  Timer1Sec = makeTimer("Timer1Sec", 1000, &QtRuntime::Timer1SecTimer);
  Timer60Sec = makeTimer("Timer60Sec", 60000, &QtRuntime::Timer60SecTimer);
  Timer5Minutes = makeTimer("Timer5Minutes", 300000, &QtRuntime::Timer5MinutesTimer);
  // The pump is built by hand because its slot is a lambda calling Program::StepCompaction, not a
  // member tick.
  CompactionPump = new QTimer(this);
  CompactionPump->setObjectName("CompactionPump");
  CompactionPump->setInterval(55);
  connect(CompactionPump, &QTimer::timeout, this, [this] { program_.StepCompaction(); });

  idle_ = new IdleDriver([this] { AppIdle(); }, this);
  idle_->setEnabled(false);  // installed by the start-up
  instance_ = new SingleInstanceGuard(this);
  connect(instance_, &SingleInstanceGuard::raiseRequested, this, &QtRuntime::raiseRequested);
  copyDataServer_ = new LocalMessageServer(this);
  // The payload's bytes reach the program as a std::string, along with the message number.
  connect(copyDataServer_, &LocalMessageServer::messageReceived, this,
          [this](quint32 message, const QByteArray& data) {
            program_.LocalMessage(message, data.toStdString());
          });
}

QtRuntime::~QtRuntime() = default;

// --- the timers -----------------------------------------------------------------

void QtRuntime::setTimersRunning(bool on) {
  timersRunning_ = on;
  // Switching on before StartTimers has run leaves these stopped, and StartTimers starts them
  // later; switching off stops them at once.
  for (QTimer* t : {Timer100Msec, SendMsgTimer, Timer500msec, Timer60Sec, Timer5Minutes}) {
    if (on) {
      if (timersStarted_) t->start();
    } else {
      t->stop();
    }
  }
  // The one-second timer is not in the list above because it also needs the program's own
  // Timer1SecOn switch.
  if (on && program_.state().Timer1SecOn) {
    Timer1Sec->start();
  } else {
    Timer1Sec->stop();
  }
  UpdateFastTimer();
}

void QtRuntime::StartTimers() {
  Timer100Msec->start();
  SendMsgTimer->start();
  Timer500msec->start();
  Timer60Sec->start();
  Timer5Minutes->start();
  timersStarted_ = true;
  // The running flag wins over the start: with setTimersRunning(false) called first, StartTimers
  // starts the timers and this call stops them again.
  if (!timersRunning_) setTimersRunning(false);
  UpdateFastTimer();
}

void QtRuntime::StopTimers() {
  for (QTimer* t : {Timer10Msec, Timer100Msec, SendMsgTimer, Timer500msec, Timer1Sec, Timer60Sec,
                    Timer5Minutes, CompactionPump}) {
    t->stop();
  }
  // Clearing the wish keeps the 10 ms timer off after a later StartTimers until the program asks
  // for the fast tick again; timersStarted_ stays set.
  fastTickWanted_ = false;
}

void QtRuntime::SetFastTickRunning(bool on) {
  fastTickWanted_ = on;
  UpdateFastTimer();
}

void QtRuntime::UpdateFastTimer() {
  const bool run = fastTickWanted_ && timersStarted_ && timersRunning_;
  // The isActive check matters because QTimer::start on an active timer restarts its interval, so
  // each update would push the next tick back.
  if (run && !Timer10Msec->isActive()) {
    Timer10Msec->start();
  } else if (!run) {
    Timer10Msec->stop();
  }
}

void QtRuntime::SetSecondTimerRunning(bool on) {
  // Like setTimersRunning, this leaves the second timer off while the timers are switched off.
  if (on && timersRunning_) {
    Timer1Sec->start();
  } else {
    Timer1Sec->stop();
  }
}

void QtRuntime::SetCompactionPumpRunning(bool on) {
  on ? CompactionPump->start() : CompactionPump->stop();
}

void QtRuntime::Timer10MsecTimer() {
  program_.Tick10ms();
}

void QtRuntime::Timer100MsecTimer() {
  program_.Tick100ms();
}

void QtRuntime::SendMsgTimerTimer() {
  // The command requests go over the local message layer.
  program_.TickSend([](const std::string& title, std::uint32_t message, const std::string& block) {
    return SendCopyData(title, message, block, 1000);
  });
}

void QtRuntime::Timer500msecTimer() {
  program_.Tick500ms();
}

void QtRuntime::Timer1SecTimer() {
  program_.Tick1s();
}

void QtRuntime::Timer60SecTimer() {
  program_.Tick60s();
}

void QtRuntime::Timer5MinutesTimer() {
  program_.Tick5min();
}

// --- the idle pass ----------------------------------------------------------------

void QtRuntime::SetIdleRunning(bool on) {
  idle_->setEnabled(on);
}

void QtRuntime::AppIdle() {
  if (program_.Idle()) {
    // Work is left: come round again as soon as the waiting events are done.
    QTimer::singleShot(0, this, [] {});
  }
}

// --- the single-instance marker and the local messages ---------------------------

HostRuntime::Claim QtRuntime::ClaimInstance(const std::string& workDir, bool skip) {
  // The guard's four outcomes map one to one onto Claim; the work directory is converted from the
  // local 8-bit encoding.
  switch (instance_->Claim(QString::fromLocal8Bit(workDir.c_str()), skip)) {
    case SingleInstanceGuard::Outcome::SecondCopy:
      return Claim::SecondCopy;
    case SingleInstanceGuard::Outcome::Failed:
      return Claim::Failed;
    case SingleInstanceGuard::Outcome::Skipped:
      return Claim::Skipped;
    case SingleInstanceGuard::Outcome::First:
      break;
  }
  return Claim::First;
}

std::string QtRuntime::ClaimError() {
  return Local8(instance_->errorText());
}

bool QtRuntime::RaiseRunningCopy() {
  return instance_->SendRaise();
}

void QtRuntime::ReleaseInstance() {
  instance_->Release();
}

std::string QtRuntime::ListenForMessages(const std::string& title) {
  // An empty string means listening succeeded, as HostRuntime::ListenForMessages promises.
  if (copyDataServer_->ListenAsWindow(title)) return {};
  return Local8(copyDataServer_->errorText());
}

void QtRuntime::StopMessages() {
  copyDataServer_->Close();
}

}  // namespace quorlen
