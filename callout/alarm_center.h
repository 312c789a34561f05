#pragma once
// The call-out engine: works the stored call-outs off through e-mail, the
// transfer to another PC, the pager and voice calls with a spoken key menu.
// A state machine over CallOutStage: HandleAlarmCenter performs one step per
// idle pass while a call-out runs and the state is a step (below 1000); the
// waits (1000 and above) are ended by Timer1SecTimer (once a second, from
// the injected clock's ticks) or by events of the line, the mail sender and
// the companion programs. No window, no event loop: what it needs of the
// world comes through the channel interfaces.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "callout/callout_channels.h"
#include "callout/callout_schedule.h"
#include "callout/callout_stage.h"
#include "callout/callout_state.h"
#include "callout/callout_store.h"
#include "callout/voice_dialogue.h"
#include "core/program_context.h"

namespace quorlen {

struct VoiceNumber;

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
  int CallOutState() override { return static_cast<int>(state_); }
  void HandleAlarmCenter() override;
  bool IdleWork() override;
  void ReadCallOutSchedule() override;
  std::string NextScheduleKey() override { return nextScheduleKey_; }
  void HandleCopyDataMessage(std::uint32_t message, const std::string& data) override;
  void ResetCallFromButton() override;
  void ResetAtStartup() override;
  void EndedByClose() override;
  // Call-out switched off in the Preferences: the call-out running ends as
  // the close ends it, its records left pending for when it is switched on.
  void EndedBySwitchOff();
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

  // A voice attempt failed: counts it and waits before the next one.
  void ChangeCallState();
  // A voice call or its dialogue was lost.
  void TakeCorrectActionAfterCallOutFail();

  CallOutStore& store() { return store_; }
  const std::string& NextSchedulePeriod() const { return nextSchedulePeriod_; }
  std::uint16_t DialogueTimeout() const { return dialogue_.Timeout(); }
  bool InVoiceDialogue() const { return dialogue_.Running(); }
  // Sets a state directly (tests).
  void SetState(CallOutStage s) { state_ = s; }

  bool SendRequestToKelpo(std::uint8_t Code, const std::string& Text);
  bool SendRequestToRasDial(std::uint8_t Code, const std::string& Text);

 private:
  bool Attended() const { return store_.StartCallOutRecord.Person1.Name == kAttended; }
  bool AnyModemShared() const;
  void EndCallOut();
  // The call-out has done what it could: a record stored since it started
  // and still pending for a channel starts the next call-out at once (with
  // the people of that record); otherwise the call-out ends. afterVoiceCall:
  // the voice call's end, whose log says so. True when the next call-out
  // starts.
  bool FinishRun(bool afterVoiceCall = false);
  // The PendingMask bits of the channels switched on.
  std::uint8_t ChannelsOn() const;
  // The bits of the channels switched off are cleared in the pending
  // records, logged as not sent.
  void ClearSwitchedOffChannels();
  // The records stored since the moment h.
  std::vector<RecordRef> StoredSince(const RecordHorizon& h) const;
  // The call-out running is cut short (the close, call-out switched off):
  // text, then each record left pending by the reason ended, and those of a
  // transfer cut on its way by the reason cut. Nothing without a call-out.
  void EndRun(const std::string& text, RecordOutcome ended, RecordOutcome cut);
  // The records of this call-out still pending for mask, as stored when it
  // started.
  std::vector<RecordRef> RunRecords(std::uint8_t mask);
  // A person's call was answered: it is about every record pending for the
  // voice call now.
  void VoiceCallAnswered();
  // The voice calls of this call-out are done: what they carried is sent.
  void VoiceCallsDone();
  // Hangs up, ends the call-out and sets every pending record inactive,
  // logged with outcome, then text.
  void Reset(RecordOutcome outcome, const std::string& text);
  // One step, by the phase of the call-out the state belongs to.
  void Step();
  void StepStart();
  void StepMail();
  void StepOtherPc();
  void StepPager();
  void StepVoice();
  // The step that dials one of the four voice numbers.
  void StepNumber(const VoiceNumber& n);
  void Log(const std::string& text) { store_.WriteLog(text); }
  // A failure the user must see: the status line and the window's list.
  void ShowFailure(const std::string& text);
  // A channel failed in this call-out: logged and shown; what becomes of
  // its records is the caller's.
  void ChannelFailed(const std::string& text);
  // The e-mail's records, as sent or failed, once.
  void MailDone(bool sent);
  // The transfer to the other PC failed: its records stay pending.
  void TransferFailed(const std::string& text);
  // The carrier went before everything had left: another attempt.
  void OtherPcCarrierLost();
  // True when number can be dialled; otherwise logs why, naming whose
  // number it is.
  bool Dialable(const std::string& number, const std::string& whose);
  // Starts the dial-up program when its window is missing; false on failure.
  bool EnsureRasDial();
  void DialVoice(const std::string& number, CallOutStage waitState, const std::string& whose);
  void EndOfPersonCall();
  void WaitTimedOut();
  void FinishKelpoStream();

  ProgramContext& ctx_;
  ::quorlen::CallOutState& shared_;
  Channels ch_;
  CallOutStore store_;

  CallOutStage state_ = CallOutStage::Idle;
  VoiceDialogue dialogue_;
  std::uint16_t wait_ = 0;
  std::uint16_t phase_ = 0;
  std::uint16_t attempt_ = 0;
  std::uint16_t currentPerson_ = 1;
  bool personDone_[2] = {false, false};
  std::uint8_t pcAttemptsLeft_ = 0;
  std::uint16_t sendLineIndex_ = 0;
  bool dialStarted_ = false;
  bool hangupRequested_ = false;
  int lastCallState_ = 0;
  bool failing_ = false;  // TakeCorrectActionAfterCallOutFail is running
  bool stepped_ = false;  // a step moved the engine on since the last idle pass
  // What each channel carried in this call-out: a record's bit is cleared
  // only for the channel that carried it.
  RecordHorizon runStart_;              // the records there were when the call-out started
  std::vector<RecordRef> mailRecords_;  // the records the e-mail being sent holds
  std::vector<RecordRef> pcWritten_;    // whose text went to the other PC on this connection
  std::set<RecordRef> voiceCarried_;    // pending when a call was answered, or spoken in it
  std::vector<RecordRef> kelpoSent_;    // whose lines went to the modem-sharing program
  // The stream of voice-pending report lines to the modem-sharing program.
  bool kelpoStream_ = false;
  std::size_t kelpoLine_ = 0;

  std::string nextScheduleKey_;
  std::string nextSchedulePeriod_;
};

}  // namespace quorlen
