#pragma once
// The spoken key menu of an answered voice call: the prompts, the keys that
// steer it and its time-out of silence. It moves the call-out's state word
// through the dialogue's states; how a person's call ends (the next person,
// or the end of the call-out) is the engine's.

#include <cstdint>
#include <set>
#include <string>

#include "callout/callout_channels.h"
#include "callout/callout_stage.h"
#include "callout/callout_store.h"
#include "core/reference_tables.h"

namespace quorlen {

class VoiceDialogue {
 public:
  // state: the engine's state word, which the dialogue moves on; prompts are
  // read from WorkDir + "wave/"; tables: the exchanges' names.
  VoiceDialogue(const ReferenceTables& tables, const std::string& WorkDir, CallOutStore& store,
                ITelephony& line, CallOutStage& state);

  // One step of the dialogue's states below 1000 (but the end of the
  // person's call).
  void Step();
  // A key of the telephone while the dialogue runs.
  void Key(char key);
  // The prompt being played ended (or was cut).
  void WaveEnded();
  // The one-second tick: a prompt that could not be played ends, and the
  // time-out of silence counts down; true when it ran out at this tick.
  bool Tick();

  // Plays the prompt Name (a file of the wave folder; "All Exchanges" when
  // it is missing) and goes to NextState, which waits for its end.
  void PlayWaveFile1(const std::string& Name, CallOutStage NextState);
  // Plays the prompt of one digit ("Play0" to "Play9").
  void PlayDigit(char Digit, CallOutStage NextState);

  // Stops a prompt, and forgets one that ended unplayed.
  void StopPrompt();
  // The call was lost: no prompt, no time-out.
  void Abandon();
  // No time-out runs (the call-out ended or starts over).
  void CancelTimeout() { timeout_ = 0; }
  // The call-out was reset: no time-out, and no prompt's end to come.
  void Reset() {
    timeout_ = 0;
    waveEndPending_ = false;
  }
  // A number is dialled: no dialogue runs until it answers.
  void Leave() { running_ = false; }

  // From the answer of a call to the next dial.
  bool Running() const { return running_; }
  // Seconds of silence left before the call is given up; 0 when none runs.
  std::uint16_t Timeout() const { return timeout_; }

 private:
  void Log(const std::string& text) { store_.WriteLog(text); }
  // The name of the person whose number answered.
  std::string CalledName() const;

  const ReferenceTables& tables_;
  CallOutStore& store_;
  ITelephony& line_;
  CallOutStage& state_;
  std::string waveDir_;

  bool running_ = false;
  std::uint16_t timeout_ = 0;
  bool waveOk_ = true;
  // A prompt that could not be played ends at the next tick, so a dialogue
  // without prompt files does not spin.
  bool waveEndPending_ = false;
  std::string digitText_;
  std::uint16_t reportCount_ = 0;
  // Missing prompt files already logged in this dialogue.
  std::set<std::string> missingLogged_;
};

}  // namespace quorlen
