#pragma once
// Sounds: wave files, and the five kinds of system beep, each of which plays
// one of five wave files shipped with the program. When a sound cannot be
// played (no audio device, a missing file) the plain desktop beep sounds.

#include <QObject>
#include <QString>
#include <cstdint>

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

  // Plays a wave file, stopping a sound still playing first.
  void PlayWave(const QString& path);
  void MessageBeep(std::uint32_t kind);
  void Stop();
  bool playing() const;

 private:
  QString folder_;
  QSoundEffect* effect_ = nullptr;  // made on first use
};

}  // namespace quorlen
