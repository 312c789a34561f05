#pragma once
// Sounds: wave files, and the five kinds of system beep, each of which plays
// one of five wave files shipped with the program. When a sound cannot be
// played (no audio device, a missing file) the plain desktop beep sounds.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

#include "platform/sound_hold.h"

class QSoundEffect;

namespace quorlen {

// The wave file of a system beep kind: 0x40 asterisk, 0x30 exclamation,
// 0x10 hand (critical stop), 0x20 question, anything else the default beep.
const char* BeepWaveFileName(std::uint32_t kind);

class SoundPlayer : public QObject {
  Q_OBJECT
 public:
  // soundFolder: where the beep wave files lie.
  explicit SoundPlayer(QString soundFolder, QObject* parent = nullptr);
  ~SoundPlayer() override;

  // Plays a wave file, stopping a sound still playing first; within 100 ms
  // of the last sound started it waits for those to end (SoundHold).
  void PlayWave(const QString& path);
  void MessageBeep(std::uint32_t kind);
  // Stops the sound playing and the one waiting.
  void Stop();
  bool playing() const;

 private:
  void Start(const QString& path);
  void WaitForHoldEnd();

  QString folder_;
  QSoundEffect* effect_ = nullptr;  // made on first use
  SoundHold hold_;
  QTimer holdTimer_;
  QElapsedTimer clock_;
};

}  // namespace quorlen
