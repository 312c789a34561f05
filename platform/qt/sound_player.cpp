/*
 * Plays wave files through one QSoundEffect, made on first use, and turns system beep kinds into
 * wave files in the sound folder. PlayWave asks hold_ whether a sound may start now; when it may
 * not, a single-shot precise timer waits for the end of the hold, then starts whatever hold_
 * reports as due. Paths go into hold_ in the local 8-bit encoding and come back through
 * FromLocal8. Start falls back to the desktop beep when the file or any audio output is missing,
 * or the effect reports an error.
 */
#include "platform/qt/sound_player.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <algorithm>

#include "platform/qt/local_text.h"

namespace quorlen {

const char* BeepWaveFileName(std::uint32_t kind) {
  switch (kind) {
    case 0x40:
      return "Asterisk.wav";
    case 0x30:
      return "Exclamation.wav";
    case 0x10:
      return "Hand.wav";
    case 0x20:
      return "Question.wav";
    default:
      return "Default.wav";
  }
}

SoundPlayer::SoundPlayer(QString soundFolder, QObject* parent)
    : QObject(parent), folder_(std::move(soundFolder)) {
  clock_.start();
  holdTimer_.setSingleShot(true);
  holdTimer_.setTimerType(Qt::PreciseTimer);
  connect(&holdTimer_, &QTimer::timeout, this, [this] {
    // Due gives the held path only once its hold has ended at this clock reading.
    if (std::optional<std::string> due = hold_.Due(clock_.elapsed())) {
      Start(FromLocal8(*due));
    } else if (hold_.Waiting()) {
      WaitForHoldEnd();  // the timer came a little early
    }
  });
}

void SoundPlayer::WaitForHoldEnd() {
  // Clamped at zero, so a hold that has already ended fires on the next event loop pass instead of
  // passing a negative interval.
  holdTimer_.start(static_cast<int>(std::max<qint64>(0, hold_.HoldEndsMs() - clock_.elapsed())));
}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::PlayWave(const QString& path) {
  if (hold_.Request(Local8(path), clock_.elapsed())) {
    Start(path);
  } else if (!holdTimer_.isActive()) {
    WaitForHoldEnd();
  }
}

void SoundPlayer::Start(const QString& path) {
  // Stopped before the checks, so a new request silences the old sound even when it falls back to
  // the beep.
  if (effect_ != nullptr && effect_->isPlaying()) effect_->stop();
  if (!QFileInfo(path).isFile() || QMediaDevices::audioOutputs().isEmpty()) {
    QApplication::beep();
    return;
  }
  if (effect_ == nullptr) {
    effect_ = new QSoundEffect(this);
    // Connected once, with the effect; a source that fails to load then beeps.
    connect(effect_, &QSoundEffect::statusChanged, this, [this] {
      if (effect_->status() == QSoundEffect::Error) QApplication::beep();
    });
  }
  effect_->setSource(QUrl::fromLocalFile(path));
  effect_->play();
}

void SoundPlayer::MessageBeep(std::uint32_t kind) {
  PlayWave(folder_ + "/" + BeepWaveFileName(kind));
}

void SoundPlayer::Stop() {
  hold_.Cancel();
  holdTimer_.stop();
  if (effect_ != nullptr && effect_->isPlaying()) effect_->stop();
}

bool SoundPlayer::playing() const {
  return hold_.Waiting() || (effect_ != nullptr && effect_->isPlaying());
}

}  // namespace quorlen
