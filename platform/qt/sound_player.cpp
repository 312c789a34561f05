#include "platform/qt/sound_player.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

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
    : QObject(parent), folder_(std::move(soundFolder)) {}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::PlayWave(const QString& path) {
  Stop();
  if (!QFileInfo(path).isFile() || QMediaDevices::audioOutputs().isEmpty()) {
    QApplication::beep();
    return;
  }
  if (effect_ == nullptr) {
    effect_ = new QSoundEffect(this);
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
  if (effect_ != nullptr && effect_->isPlaying()) effect_->stop();
}

bool SoundPlayer::playing() const {
  return effect_ != nullptr && effect_->isPlaying();
}

}  // namespace quorlen
