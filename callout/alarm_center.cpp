#include "callout/alarm_center.h"

#include <algorithm>

#include "callout/callout_schedule.h"
#include "callout/dial_string.h"
#include "core/small_routines.h"
#include "platform/copy_data.h"
#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

constexpr std::uint16_t kCompanionWait = 120;
// The close waits this long at most for the modem to hang up (the escape
// from a data call takes two seconds of it).
constexpr int kCloseHangUpMs = 5000;
const char* const kReturnModem = "From Quorlen : Return modem to Kelpo";
const char* const kReleaseModem = "From Quorlen : Release Modem";
const char* const kConnectRas = "From Quorlen : Connect RAS";
const char* const kDisconnectRas = "From Quorlen : Disconnect RAS";

}  // namespace

AlarmCenter::AlarmCenter(ProgramContext& ctx, ::quorlen::CallOutState& shared, Channels channels)
    : ctx_(ctx),
      shared_(shared),
      ch_(std::move(channels)),
      store_(ctx.state.WorkDir, ctx.clock, &ctx.state.Closing),
      waveDir_(ctx.state.WorkDir + "wave/") {
  store_.MakeFolder();
  store_.errorLog = [this](const std::string& text) { ctx_.state.errorLog.Note(text); };
  store_.beep = [this] {
    if (ctx_.registry.mainWindow != nullptr) ctx_.registry.mainWindow->MessageBeep(0);
  };
  store_.CutPartialRecords();
  ch_.line.SetEvents(this);
  ch_.line.SetRedial(3, 60);
  ch_.line.SetVoiceMode(ctx_.settings.callOut.DoVoiceCallOut);
}

AlarmCenter::~AlarmCenter() {
  ch_.line.SetEvents(nullptr);
}

bool AlarmCenter::AnyModemShared() const {
  const CallOutSettings& s = ctx_.settings.callOut;
  return s.ModemSharedEmail || s.ModemSharedVoice || s.ModemSharedPager || s.ModemSharedToOtherPC;
}

void AlarmCenter::EndCallOut() {
  failedMask_ = 0;
  state_ = 0;
  dialogueTimeout_ = 0;
  shared_.CallOutBusy = false;
  if (ch_.window != nullptr) ch_.window->Hide();
}

bool AlarmCenter::SendRequestToKelpo(std::uint8_t Code, const std::string& Text) {
  return ch_.companions.Send(kModemSharingTitle, kModemSharingMessage, Code, Text);
}

bool AlarmCenter::SendRequestToRasDial(std::uint8_t Code, const std::string& Text) {
  return ch_.companions.Send(kDialUpTitle, kDialUpMessage, Code, Text);
}

void AlarmCenter::StoreAlarmRecord(const ReportInHand& report, const std::string& TriggerSmsText) {
  const std::vector<std::string> lines(report.lines.begin(), report.lines.end());
  // A call-out not yet on disk starts nothing: the engine works from the
  // files. It is written (and the engine started) by the one-second timer.
  if (store_.StoreReport(report.record.Date, report.record.Time, report.record.Rrn,
                         report.record.Exchange, lines, TriggerSmsText, shared_.CallOutBusy) > 0) {
    shared_.CallOutBusy = true;
  }
  if (store_.UnwrittenCount() > 0) {
    ShowFailure("an alarm could not be stored for the call-out (see the error log)");
  }
}

void AlarmCenter::ShowFailure(const std::string& text) {
  SetStatus(ctx_.state, "Call-Out: " + text);
  if (ch_.statusLine) ch_.statusLine("Call-Out: " + text);
  // The window lists what the log gets while a record is current; a
  // failure is listed in any case.
  if (store_.CallOutIndexPos < 0) store_.ListBox1.Add(text);
}

void AlarmCenter::ChannelFailed(std::uint8_t mask, const std::string& text) {
  failedMask_ |= mask;
  Log(text);
  ShowFailure(text);
}

void AlarmCenter::MarkDone(std::uint8_t mask) {
  const auto failed = static_cast<std::uint8_t>(mask & failedMask_);
  const auto done = static_cast<std::uint8_t>(mask & ~failedMask_);
  if (done != 0) store_.SetRecordsAsPlayed(true, done);
  if (failed != 0) store_.SetRecordsAsFailed(failed);
}

bool AlarmCenter::Dialable(const std::string& number, const std::string& whose) {
  const std::string problem = DialStringProblem(number);
  if (problem.empty()) return true;
  const std::string text = "Not dialled: " + whose + " " + problem;
  Log(text);
  ShowFailure(text);
  return false;
}

void AlarmCenter::ReadCallOutSchedule() {
  store_.ClearCallOutRecord();
  std::string bytes;
  ReadWholeFile(FindFileNoCase(ctx_.state.WorkDir, kScheduleFileName), bytes);
  const ScheduleReading r = ReadSchedule(SplitFileLines(bytes), ctx_.clock.Now());
  nextScheduleKey_ = r.NextScheduleKey;
  nextSchedulePeriod_ = r.NextSchedulePeriod;
  CallOutRecord& rec = store_.NewCallOutRecord;
  auto cut = [](const std::string& s, std::size_t w) { return s.substr(0, w); };
  rec.Period = cut(r.Period, kPeriodWidth);
  rec.Person1.Name = cut(r.Field[0], kNameWidth);
  rec.Person2.Name = cut(r.Field[1], kNameWidth);
  rec.Person1.TelNbr1 = cut(r.Field[2], kTelWidth);
  rec.Person1.TelNbr2 = cut(r.Field[3], kTelWidth);
  rec.Person2.TelNbr1 = cut(r.Field[4], kTelWidth);
  rec.Person2.TelNbr2 = cut(r.Field[5], kTelWidth);
  rec.Person1.Email = cut(r.Field[6], kEmailWidth);
  rec.Person2.Email = cut(r.Field[7], kEmailWidth);
  rec.Person1SMSNbr = cut(r.Field[8], kTelWidth);
  rec.Person2SMSNbr = cut(r.Field[9], kTelWidth);
}

void AlarmCenter::ReadTriggerStrings() {
  StringList& list = shared_.TriggerList;
  list.clear();
  const std::string path = FindFileNoCase(ctx_.state.WorkDir, kTriggerFileName);
  std::string bytes;
  if (ReadWholeFile(path, bytes) != 0) return;
  for (std::string& e : ParseTriggerStrings(SplitFileLines(bytes))) list.push_back(std::move(e));
}

void AlarmCenter::SetupCallOutPageControl() {
  if (!ch_.setupDialog) return;
  ch_.setupDialog();
}

void AlarmCenter::CloseTapiWithWait() {
  // While the program runs the port's close comes as an event and the
  // engine never blocks on it; at the close the hang-up is waited for.
  if (ctx_.state.Closing) {
    HangUpAndWait();
  } else {
    ch_.line.CancelCall();
  }
}

void AlarmCenter::HangUpAndWait() {
  hangupRequested_ = true;
  ch_.line.CancelCall();
  ch_.line.FinishHangUp(kCloseHangUpMs);
}

bool AlarmCenter::EnsureRasDial() {
  if (ch_.companions.WindowExists(kDialUpTitle)) return true;
  std::string path = FindFileNoCase(ctx_.state.WorkDir, "Rasdial.exe");
  if (!FileExists(path)) path = FindFileNoCase(ctx_.state.WorkDir, "Rasdial");
  if (FileExists(path) && ch_.startProgram && ch_.startProgram(path) == 0) return true;
  Log("Loading of program " + ctx_.state.WorkDir + "Rasdial.exe failed");
  return false;
}

void AlarmCenter::DialVoice(const std::string& number, std::uint16_t waitState,
                            const std::string& whose) {
  inVoiceDialogue_ = false;
  // The wait state is set first: a line without a modem fails the dial at once.
  state_ = waitState;
  if (!Dialable(number, whose)) {
    ChangeCallState();  // a number that cannot be dialled is a failed attempt
    return;
  }
  dialStarted_ = true;
  ch_.line.Dial(number + ",,,,,", CallKind::Voice);
}

void AlarmCenter::HandleAlarmCenter() {
  const std::uint16_t stateBefore = state_;
  const std::uint16_t lineBefore = sendLineIndex_;
  Step();
  // Another step follows at once while the steps move on; a state that
  // waits for something else (output room, a key) waits for events.
  stepped_ = stepped_ || state_ != stateBefore || sendLineIndex_ != lineBefore;
}

void AlarmCenter::Step() {
  const CallOutSettings& s = ctx_.settings.callOut;
  const CallOutRecord& rec = store_.ReadCallOutRecord;
  switch (state_) {
    case 0:
      failedMask_ = 0;
      if (store_.GetFirstReport(kMaskEmail)) {
        if (!Attended() || s.HelpDeskAlways) {
          state_ = 100;
        } else {
          store_.SetRecordsAsPlayed(true, kMaskAll);
          EndCallOut();
        }
      } else {
        state_ = 231;
      }
      break;
    case 100: {
      personDone_[0] = personDone_[1] = false;
      if ((s.DoVoiceCallOut || s.DoEmails || s.DoPaging || s.SendToOtherPC) && ch_.window) {
        ch_.window->ShowAndRaise();
      }
      const bool needed =
          (s.DoEmails && s.EmailViaDun) || s.DoVoiceCallOut || s.DoPaging || s.SendToOtherPC;
      if (needed && AnyModemShared()) {
        state_ = 6100;  // before the request: the reply may come while it is sent
        if (SendRequestToKelpo(1, kReleaseModem)) {
          wait_ = kCompanionWait;
        } else {
          state_ = 200;
        }
      } else if (needed) {
        state_ = 200;
      } else {
        state_ = s.DoEmails ? 210 : 231;
      }
      break;
    }
    case 200:
      if (!s.DoEmails) {
        state_ = 231;
      } else if (!s.EmailViaDun) {
        state_ = 210;
      } else if (EnsureRasDial()) {
        state_ = 201;
      } else {
        Log("Email Skipped");
        wait_ = 0;
        state_ = 231;
      }
      break;
    case 201:
      state_ = 6201;
      wait_ = kCompanionWait;
      SendRequestToRasDial(1, kConnectRas);
      break;
    case 210:
      state_ = 6210;
      wait_ = kCompanionWait;
      if (!Attended()) {
        Log("Sending email to all destinations");
        ch_.mail.SendEmail(MailKind::AllDestinations);
      } else if (s.HelpDeskAlways) {
        Log("Sending email to helpdesk only(Attended state)");
        ch_.mail.SendEmail(MailKind::HelpDeskOnly);
      } else {
        Log("Attended, doing nothing");
        EndCallOut();
      }
      break;
    case 211:
      if (!s.CompressedEMail.empty()) {
        state_ = 6211;
        wait_ = kCompanionWait;
        Log("Sending compressed email");
        ch_.mail.SendEmail(MailKind::Compressed);
      } else {
        wait_ = 0;
        state_ = 219;
      }
      break;
    case 219:
      state_ = 220;
      break;
    case 220:
      if (s.EmailViaDun && s.DoEmails) {
        if (EnsureRasDial()) {
          state_ = 221;
        } else {
          Log("Callout aborted");
          EndCallOut();
        }
      } else {
        state_ = 231;
      }
      break;
    case 221:
      state_ = 6221;
      wait_ = kCompanionWait;
      SendRequestToRasDial(2, kDisconnectRas);
      break;
    case 230:
      wait_ = 15;
      state_ = 6230;
      break;
    case 231:
      if (!s.SendToOtherPC || (s.SendToOtherPCScheduled && Attended())) {
        state_ = 250;
        break;
      }
      Log("Starting Sending to Other PC, dialing to " + PrintableNumber(s.SendToOtherPcNumber));
      if (!Dialable(s.SendToOtherPcNumber, "the other PC's number (SendToOtherPcNumber)")) {
        ChannelFailed(kMaskSendToPc, "Sending to other PC failed: its number cannot be dialled");
        state_ = 250;
        break;
      }
      ch_.line.SetRedial(1, 65);
      state_ = 2231;
      wait_ = 60;
      pcAttemptsLeft_ = s.NbrAttemptsToConnectToOtherPC;
      dialStarted_ = true;
      ch_.line.CancelCall();
      // A data call whatever the voice setting: the other PC wants a carrier.
      ch_.line.Dial(s.SendToOtherPcNumber, CallKind::Data);
      break;
    case 233:
      store_.GetFirstReport(kMaskSendToPc);
      sendLineIndex_ = 0;
      state_ = 234;
      break;
    case 234:
      if (store_.CallOutReportLines.size() > sendLineIndex_) {
        if (ch_.line.Carrier()) {
          const std::string& line = store_.CallOutReportLines[sendLineIndex_];
          if (line.size() + 200 < ch_.line.OutputFree()) {
            ch_.line.Write(line + "\r\n");
            ++sendLineIndex_;
          }
        } else {
          state_ = 2231;
          if (pcAttemptsLeft_ == 0) pcAttemptsLeft_ = 1;
          wait_ = 1;
          if (ch_.line.PortOpen()) ch_.line.Flush();
          Log("Carrier of the other PC lost");
        }
      } else if (store_.GetNextReport(kMaskSendToPc)) {
        sendLineIndex_ = 0;
      } else {
        state_ = 235;
      }
      break;
    case 235:
      if (ch_.line.OutputEmpty() || !ch_.line.Carrier()) {
        // What the far end did not take is dropped before the hang-up, which
        // must leave whole.
        if (ch_.line.PortOpen()) ch_.line.Flush();
        ch_.line.CancelCall();
        state_ = 2235;
        wait_ = 10;
        Log("Sending to other PC finished");
        MarkDone(kMaskSendToPc);
      }
      break;
    case 250: {
      if (!s.DoPaging) {
        state_ = 270;
        break;
      }
      Log("Starting Paging dialing to " + PrintableNumber(s.PagerCallNumber) + " " +
          PrintableNumber(s.PagerId));
      if (!Dialable(s.PagerCallNumber, "the pager's call number (PagerCallNumber)") ||
          !Dialable(s.PagerId, "the pager's identity (PagerId)")) {
        state_ = 270;
        break;
      }
      ch_.line.SetRedial(1, 60);
      state_ = 2250;
      wait_ = static_cast<std::uint16_t>(s.PagerDelay + 30);
      dialStarted_ = true;
      ch_.line.CancelCall();
      ch_.line.Dial("T" + s.PagerCallNumber + std::string(s.PagerDelay / 2 + 1, ',') + s.PagerId,
                    CallKind::Tones);
      break;
    }
    case 260:
      state_ = 2260;
      wait_ = 10;
      hangupRequested_ = true;
      CloseTapiWithWait();
      if (!s.DoVoiceCallOut && !s.DoEmails && ch_.window) ch_.window->Hide();
      ch_.line.SetRedial(3, 60);
      break;
    case 270:
      if (store_.GetFirstReport(kMaskVoice) && s.DoVoiceCallOut && !Attended()) {
        MarkDone(kMaskEmail);
        inVoiceDialogue_ = false;
        phase_ = 0;
        attempt_ = 0;
        state_ = 300;
      } else {
        if (AnyModemShared()) SendRequestToKelpo(9, kReturnModem);
        MarkDone(kMaskAll);
        EndCallOut();
      }
      break;
    case 300:
      if (personDone_[0]) {
        state_ = personDone_[1] ? 509 : 321;
        break;
      }
      Log("Starting callout to first number " + PrintableNumber(rec.Person1.TelNbr1));
      currentPerson_ = 1;
      DialVoice(rec.Person1.TelNbr1, 3110, "the first number of " + rec.Person1.Name);
      break;
    case 312:
      if (personDone_[0]) {
        state_ = personDone_[1] ? 509 : 321;
      } else if (rec.Person1.TelNbr2.empty()) {
        Log("No first standy number");
        state_ = 321;
      } else {
        Log("Starting callout to first standy number " + PrintableNumber(rec.Person1.TelNbr2));
        currentPerson_ = 1;
        DialVoice(rec.Person1.TelNbr2, 3120, "the standby number of " + rec.Person1.Name);
      }
      break;
    case 321:
      if (rec.Person1.Name == rec.Person2.Name) personDone_[1] = true;
      if (personDone_[1]) {
        state_ = personDone_[0] ? 509 : 300;
      } else if (rec.Person2.TelNbr1.empty()) {
        Log("No second number");
        state_ = 322;
      } else {
        Log("Starting callout to second number " + PrintableNumber(rec.Person2.TelNbr1));
        currentPerson_ = 2;
        DialVoice(rec.Person2.TelNbr1, 3210, "the first number of " + rec.Person2.Name);
      }
      break;
    case 322:
      if (personDone_[1]) {
        state_ = personDone_[0] ? 509 : 300;
      } else if (rec.Person2.TelNbr2.empty()) {
        Log("No standby second number");
        personDone_[1] = true;
        state_ = 9;
      } else {
        Log("Starting callout to standby second number " + PrintableNumber(rec.Person2.TelNbr2));
        currentPerson_ = 2;
        DialVoice(rec.Person2.TelNbr2, 3220, "the standby number of " + rec.Person2.Name);
      }
      break;
    case 9:
      Log("Call-Out aborted, no replies");
      ShowFailure("nobody answered the voice calls; the alarms stay active");
      hangupRequested_ = true;
      CloseTapiWithWait();
      SendRequestToKelpo(9, "");
      Log("All reset, but previous reports are still active");
      EndCallOut();
      break;
    default:
      if ((state_ >= 400 && state_ <= 403) || (state_ >= 499 && state_ <= 530)) StepDialogue();
      break;
  }
}

void AlarmCenter::Timer1SecTimer() {
  if (ctx_.state.Closing) return;
  // Call-outs kept in memory (a full disk) go to their files as soon as
  // they can, and are then worked off.
  if (store_.UnwrittenCount() > 0 && store_.WriteUnwritten() > 0) {
    shared_.CallOutBusy = true;
    if (store_.UnwrittenCount() == 0) SetStatus(ctx_.state, "Call-Out: the kept alarms are stored");
  }
  ch_.mail.Poll();
  if (waveEndPending_) {
    waveEndPending_ = false;
    TapiDevice1TapiWaveNotify1();
  }
  if (dialogueTimeout_ > 0) {
    --dialogueTimeout_;
    if (dialogueTimeout_ == 0) {
      if (inVoiceDialogue_) {
        hangupRequested_ = true;
        CloseTapiWithWait();
      }
      TakeCorrectActionAfterCallOutFail();
    }
  }
  if (!ctx_.settings.preferences.AlarmCtrActive || wait_ == 0) return;
  if (state_ == 2231 && ch_.line.Carrier()) {
    state_ = 233;
    wait_ = 1;
  } else if (wait_ == 1) {
    WaitTimedOut();
  }
  --wait_;
  if (state_ == 0) wait_ = 0;
}

void AlarmCenter::WaitTimedOut() {
  const CallOutSettings& s = ctx_.settings.callOut;
  switch (state_) {
    case 2231:
      if (pcAttemptsLeft_ > 0) --pcAttemptsLeft_;
      if (pcAttemptsLeft_ == 0) {
        ch_.line.CancelCall();
        ChannelFailed(kMaskSendToPc, "Sending to other PC failed, no connection after " +
                                         std::to_string(s.NbrAttemptsToConnectToOtherPC) +
                                         " attempts");
        state_ = 250;
      } else {
        dialStarted_ = true;
        ch_.line.CancelCall();
        ch_.line.Dial(s.SendToOtherPcNumber, CallKind::Data);
        wait_ = 60;
      }
      return;
    case 2235:
      state_ = 250;
      return;
    case 2250:
      state_ = 260;
      return;
    case 2260:
      state_ = 270;
      return;
    default:
      break;
  }
  if (!s.DoVoiceCallOut && !s.DoEmails) return;
  switch (state_) {
    case 6100:
      SendRequestToKelpo(1, kReleaseModem);
      wait_ = kCompanionWait;
      break;
    case 6201:
      SendRequestToRasDial(1, kConnectRas);
      wait_ = kCompanionWait;
      break;
    case 6210:
      ch_.mail.Abort();
      ChannelFailed(kMaskEmail, "First email did not finished for two minutes, aborted");
      state_ = 219;
      break;
    case 6211:
      ch_.mail.Abort();
      Log("compressed email did not finished for two minutes, aborted");
      state_ = 219;
      break;
    case 6221:
      wait_ = kCompanionWait;
      state_ = 220;
      break;
    case 6230:
      state_ = 231;
      break;
    case 7300:
      Log("New attempt to call first number");
      state_ = 300;
      break;
    case 7312:
      Log("New attempt to call first standby number");
      state_ = 312;
      break;
    case 7321:
      Log("New attempt to call second number");
      state_ = 321;
      break;
    case 7322:
      Log("New attempt to call second standby number");
      state_ = 322;
      break;
    default:
      break;
  }
}

void AlarmCenter::MailSessionEnded(bool sent, const std::string& why,
                                   const std::vector<RefusedRecipient>& refused) {
  if (state_ != 6210 && state_ != 6211) return;
  const bool full = state_ == 6210;
  const std::string mail = full ? "Email" : "Compressed email";
  // Each refused recipient is named with the server's answer; the others
  // got the mail, so the channel failed only when nobody got it.
  std::string names;
  for (const RefusedRecipient& r : refused) {
    Log(mail + " refused for " + r.address + ": " + r.answer);
    names += (names.empty() ? "" : "; ") + r.address + ": " + r.answer;
  }
  if (!sent) {
    // The full e-mail's failure fails the channel; when the compressed one
    // fails, only the gateway's copy is missing.
    ChannelFailed(full ? kMaskEmail : 0, mail + " failed" + (why.empty() ? "" : ": " + why) +
                                             (names.empty() ? "" : " (" + names + ")"));
  } else if (!names.empty()) {
    ShowFailure(mail + " refused for " + names);
  }
  state_ = full ? 211 : 219;
  wait_ = 0;
}

void AlarmCenter::ChangeCallState() {
  const CallOutSettings& s = ctx_.settings.callOut;
  ch_.line.StopWave();
  waveEndPending_ = false;
  if (attempt_ + 1 < s.NbrAttemptPerNbr) {
    ++attempt_;
  } else {
    ++phase_;
    attempt_ = 0;
  }
  if (!s.DoVoiceCallOut && !s.DoEmails) return;
  if (state_ == 0) return;
  static const char* const kWaitLogs[] = {"Wait before new attempt to call first number",
                                          "Wait before new attempt to call first standby number",
                                          "Wait before new attempt to call second number",
                                          "Wait before new attempt to call second standby number"};
  static const std::uint16_t kWaitStates[] = {7300, 7312, 7321, 7322};
  if (phase_ < 4) {
    Log(kWaitLogs[phase_]);
    wait_ = static_cast<std::uint16_t>(s.TimeBetweenCalls);
    state_ = kWaitStates[phase_];
  } else if (phase_ == 4) {
    Log("All calls failed, all reset, but previous reports are still active");
    ShowFailure("every voice call failed; the alarms stay active");
    EndCallOut();
    SendRequestToKelpo(9, "");
  } else {
    Log("Program error, wrong CallOutPhase " + IntToStrPad(phase_, 5, true));
  }
}

void AlarmCenter::TakeCorrectActionAfterCallOutFail() {
  if (failing_) return;  // the hang-up below may report the line's close again
  failing_ = true;
  ch_.line.StopWave();
  waveOk_ = true;
  waveEndPending_ = false;
  // Not re-armed: a running time-out would count this lost call a second
  // time, or cut the next call while it rings.
  dialogueTimeout_ = 0;
  hangupRequested_ = true;
  CloseTapiWithWait();
  ChangeCallState();
  failing_ = false;
}

void AlarmCenter::ResetCallFromButton() {
  hangupRequested_ = true;
  CloseTapiWithWait();
  SendRequestToKelpo(9, "");
  state_ = 0;
  wait_ = 0;
  shared_.CallOutBusy = false;
  dialogueTimeout_ = 0;
  kelpoStream_ = false;
  waveEndPending_ = false;
  store_.SetRecordsAsPlayed(true, kMaskEmail);
  store_.SetRecordsAsPlayed(true, kMaskVoice);
  store_.SetRecordsAsPlayed(true, kMaskSendToPc);
  Log("Manual reset, previous reports set to inactive");
  if (ch_.window != nullptr) ch_.window->Hide();
}

// --- the line's events ---

void AlarmCenter::TapiDevice1TapiConnect() {
  if (state_ == 2231) {
    // The other PC answered: the transfer starts at the next step, whenever
    // the connect came between the timer's ticks.
    state_ = 233;
    wait_ = 0;
    return;
  }
  const CallOutRecord& r = store_.ReadCallOutRecord;
  struct Answer {
    std::uint16_t state;
    const char* text;
    const std::string* number;
    std::uint16_t connected;
  } const answers[] = {
      {3110, "Call to first number successful(", &r.Person1.TelNbr1, 1},
      {3120, "Call to standby first number successful(", &r.Person1.TelNbr2, 2},
      {3210, "Call to second number successful(", &r.Person2.TelNbr1, 3},
      {3220, "Call to standby second number successful(", &r.Person2.TelNbr2, 4},
  };
  for (const Answer& a : answers) {
    if (state_ != a.state) continue;
    Log(a.text + *a.number);
    store_.ConnectedNumber = a.connected;
    state_ = 400;
    return;
  }
}

void AlarmCenter::TapiDevice1TapiFail() {
  dialStarted_ = hangupRequested_ = false;
  if (!inVoiceDialogue_ && state_ != 2231 && state_ != 2250 && state_ != 2260) ChangeCallState();
}

void AlarmCenter::TapiDevice1TapiPortOpen() {
  dialStarted_ = hangupRequested_ = false;
}

bool AlarmCenter::DialogueState() const {
  const int s = state_;
  return (s >= 400 && s <= 403) || (s >= 499 && s <= 508) || (s >= 510 && s <= 520) ||
         (s >= 4001 && s <= 4020) || (s >= 4999 && s <= 5999);
}

void AlarmCenter::TapiDevice1TapiPortClose() {
  // A close the engine asked for is no lost call.
  const bool byItself = !dialStarted_ && !hangupRequested_;
  if (byItself && DialogueState()) TakeCorrectActionAfterCallOutFail();
}

void AlarmCenter::TapiDevice1TapiStatus(int callState, const std::string& text) {
  if (!text.empty()) Log(text);
  if (callState == lastCallState_) return;
  lastCallState_ = callState;
  if (callState == 0 && DialogueState() && !hangupRequested_) TakeCorrectActionAfterCallOutFail();
}

void AlarmCenter::HandleCopyDataMessage(std::uint32_t message, const std::string& data) {
  const std::optional<CopyDataPayload> payload = CopyDataPayload::Decode(data);
  if (!payload || payload->Code > 255) return;
  const std::uint32_t code = payload->Code;
  if (message == kModemSharingMessage && ctx_.settings.preferences.AlarmCtrActive &&
      (state_ == 6100 || state_ == 9999)) {
    auto voiceDone = [this] {
      wait_ = 0;
      store_.SetRecordsAsPlayed(true, kMaskVoice);
      dialogueTimeout_ = 0;
      shared_.CallOutBusy = false;
      if (ch_.window != nullptr) ch_.window->Hide();
      state_ = 0;
    };
    switch (code) {
      case 2:
      case 6:
      case 8:
        wait_ = 0;
        state_ = 200;
        break;
      case 3:
        voiceDone();
        break;
      case 4:
        wait_ = 0;
        if (!ctx_.settings.preferences.AlarmCtrActive) break;
        kelpoStream_ = store_.GetFirstReport(kMaskVoice);
        kelpoLine_ = 0;
        if (!kelpoStream_) FinishKelpoStream();
        break;
      case 5:
        wait_ = 0;
        store_.SetRecordsAsPlayed(true, kMaskVoice);
        state_ = 9999;
        break;
      case 7:
        wait_ = kCompanionWait;
        break;
      case 10:
        if (state_ == 9999) {
          voiceDone();
        }
        break;
      default:
        if (ch_.terminal) {
          ch_.terminal("Program Error, wrong state : " +
                       IntToStrPad(static_cast<std::uint16_t>(code), 3, true) + "\r\n");
        }
        break;
    }
  }
  if (message == kDialUpMessage) {
    if (code == 3) {
      SendRequestToKelpo(9, "From Ras-Dail(through Quorlen): Start using Modem again");
      shared_.CallOutBusy = false;
      dialogueTimeout_ = 0;
      state_ = 0;
      wait_ = 0;
      if (ch_.window != nullptr) ch_.window->Hide();
    } else if (code == 1 && state_ == 6201) {
      state_ = 210;
      wait_ = 0;
      Log("Ras Dial Connected");
    } else if (code == 2 && state_ == 6201) {
      wait_ = kCompanionWait;
      Log("Ras Dial failed");
    } else if (code == 2 && state_ == 6221) {
      state_ = 230;
      wait_ = 0;
      Log("Ras Dial disconnected correctly");
    }
  }
}

void AlarmCenter::FinishKelpoStream() {
  kelpoStream_ = false;
  if (state_ == 6100) {
    shared_.CallOutBusy = false;
    dialogueTimeout_ = 0;
    store_.SetRecordsAsPlayed(true, kMaskVoice);
    state_ = 0;
    if (ch_.window != nullptr) ch_.window->Hide();
  } else {
    state_ = 200;
  }
}

bool AlarmCenter::IdleWork() {
  ch_.mail.Poll();
  const bool stepped = stepped_;
  stepped_ = false;
  if (!kelpoStream_) return stepped;
  // One line per idle pass, so replies are handled between the lines.
  if (state_ != 6100) {
    FinishKelpoStream();
    return false;
  }
  if (kelpoLine_ < store_.CallOutReportLines.size()) {
    SendRequestToKelpo(100, store_.CallOutReportLines[kelpoLine_++]);
    return true;
  }
  kelpoLine_ = 0;
  if (!store_.GetNextReport(kMaskVoice)) FinishKelpoStream();
  return kelpoStream_;
}

}  // namespace quorlen
