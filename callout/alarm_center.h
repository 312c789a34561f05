#pragma once
// The call-out engine: works the stored call-outs off through e-mail, the
// transfer to another PC, the pager and voice calls with a spoken key menu.
// A state machine in CallOutState: HandleAlarmCenter performs one step per
// idle pass while a call-out runs and the state is below 1000; the states of
// 1000 and above are waits, ended by Timer1SecTimer (once a second, from the
// injected clock's ticks) or by events of the line, the mail sender and the
// companion programs. No window, no event loop: what it needs of the world
// comes through the channel interfaces.

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "callout/callout_channels.h"
#include "callout/callout_schedule.h"
#include "callout/callout_state.h"
#include "callout/callout_store.h"
#include "core/program_context.h"

namespace quorlen {

class AlarmCenter final : public CallOutEngine, public TelephonyEvents {
 public:
  struct Channels {
    ITelephony& line;
    IMailSender& mail;
    CompanionMessages& companions;
    CallOutWindow* window = nullptr;
    // Starts a program file detached; 0 or an errno.
    std::function<int(const std::string&)> startProgram;
    // A line on the main window's terminal.
    std::function<void(const std::string&)> terminal;
    // The setup dialog; true when it ended with OK.
    std::function<bool()> setupDialog;
    // A line on the main window's status line (a channel that failed).
    std::function<void(const std::string&)> statusLine;
  };

  // The window's creation: the folder, the line's redial, the prompt folder.
  AlarmCenter(ProgramContext& ctx, ::quorlen::CallOutState& shared, Channels channels);
  ~AlarmCenter() override;

  // CallOutEngine.
  void StoreAlarmRecord(const ReportInHand& report, const std::string& TriggerSmsText) override;
  int CallOutState() override { return state_; }
  void HandleAlarmCenter() override;
  bool IdleWork() override;
  void ReadCallOutSchedule() override;
  std::string NextScheduleKey() override { return nextScheduleKey_; }
  void HandleCopyDataMessage(std::uint32_t message, const std::string& data) override;
  void ResetCallFromButton() override;
  void SetupCallOutPageControl() override;
  void ReadTriggerStrings() override;
  void CloseTapiWithWait() override;
  // Hangs up and waits (bounded) until the modem has: the close, and call-out
  // switched off, before the line goes.
  void HangUpAndWait();

  // TelephonyEvents.
  void TapiDevice1TapiConnect() override;
  void TapiDevice1TapiFail() override;
  void TapiDevice1TapiPortOpen() override;
  void TapiDevice1TapiPortClose() override;
  void TapiDevice1TapiStatus(int callState, const std::string& text) override;
  void TapiDevice1TapiDTMF1(char key) override;
  void TapiDevice1TapiWaveNotify1() override;

  // The one-second timer.
  void Timer1SecTimer();
  // The SMTP session of the e-mail being sent ended; sent: the server took
  // the mail for at least one recipient; why: what went wrong otherwise;
  // refused: the recipients the server refused.
  void MailSessionEnded(bool sent = true, const std::string& why = {},
                        const std::vector<RefusedRecipient>& refused = {});

  void ChangeCallState();
  void TakeCorrectActionAfterCallOutFail();
  void PlayWaveFile1(const std::string& Name, std::uint16_t NextState);
  void PlayDigit(char Digit, std::uint16_t NextState);

  CallOutStore& store() { return store_; }
  const std::string& NextSchedulePeriod() const { return nextSchedulePeriod_; }
  std::uint16_t DialogueTimeout() const { return dialogueTimeout_; }
  bool InVoiceDialogue() const { return inVoiceDialogue_; }
  // Sets a state directly (tests, and the companions' replies).
  void SetState(std::uint16_t s) { state_ = s; }

  bool SendRequestToKelpo(std::uint8_t Code, const std::string& Text);
  bool SendRequestToRasDial(std::uint8_t Code, const std::string& Text);

 private:
  bool Attended() const { return store_.StartCallOutRecord.Person1.Name == kAttended; }
  bool AnyModemShared() const;
  void EndCallOut();
  void Step();
  void Log(const std::string& text) { store_.WriteLog(text); }
  // A failure the user must see: the status line and the window's list.
  void ShowFailure(const std::string& text);
  // A channel failed in this call-out: logged, shown, and its records are
  // marked failed, not sent, when their bits are cleared.
  void ChannelFailed(std::uint8_t mask, const std::string& text);
  // SetRecordsAsPlayed for the channels of mask, as sent or as failed.
  void MarkDone(std::uint8_t mask);
  // True when number can be dialled; otherwise logs why, naming whose
  // number it is.
  bool Dialable(const std::string& number, const std::string& whose);
  // Starts the dial-up program when its window is missing; false on failure.
  bool EnsureRasDial();
  void DialVoice(const std::string& number, std::uint16_t waitState, const std::string& whose);
  void StepDialogue();
  void EndOfPersonCall();
  void WaitTimedOut();
  bool DialogueState() const;
  void FinishKelpoStream();

  ProgramContext& ctx_;
  ::quorlen::CallOutState& shared_;
  Channels ch_;
  CallOutStore store_;
  std::string waveDir_;

  std::uint16_t state_ = 0;
  std::uint16_t wait_ = 0;
  std::uint16_t phase_ = 0;
  std::uint16_t attempt_ = 0;
  std::uint16_t currentPerson_ = 1;
  bool personDone_[2] = {false, false};
  bool inVoiceDialogue_ = false;
  std::uint16_t dialogueTimeout_ = 0;
  std::uint8_t pcAttemptsLeft_ = 0;
  std::uint16_t sendLineIndex_ = 0;
  bool dialStarted_ = false;
  bool hangupRequested_ = false;
  bool waveOk_ = true;
  // A prompt that could not be played ends at the next tick, so a dialogue
  // without prompt files does not spin.
  bool waveEndPending_ = false;
  int lastCallState_ = 0;
  std::string digitText_;
  std::uint16_t reportCount_ = 0;
  // Missing prompt files already logged in this dialogue.
  std::set<std::string> missingLogged_;
  bool failing_ = false;         // TakeCorrectActionAfterCallOutFail is running
  bool stepped_ = false;         // a step moved the engine on since the last idle pass
  std::uint8_t failedMask_ = 0;  // channels that failed in this call-out
  // The stream of voice-pending report lines to the modem-sharing program.
  bool kelpoStream_ = false;
  std::size_t kelpoLine_ = 0;

  std::string nextScheduleKey_;
  std::string nextSchedulePeriod_;
};

}  // namespace quorlen
