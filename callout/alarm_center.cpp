#include "callout/alarm_center.h"

#include <algorithm>
#include <iterator>

#include "callout/callout_schedule.h"
#include "callout/dial_string.h"
#include "core/small_routines.h"
#include "core/text_file_check.h"
#include "platform/copy_data.h"
#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {

using S = CallOutStage;

// One of the four numbers of the voice calls (person 1's two numbers, then
// person 2's), which are tried in this order as their attempts fail (the
// phase): the step that dials it, the waits for its answer and before its
// next attempt, and what the call-out log says of it.
struct VoiceNumber {
  S dial;
  S answer;
  S retry;
  std::uint16_t person;                // 1 or 2
  std::string CallOutPerson::*number;  // of that person
  const char* starting;                // + the number
  const char* whose;                   // + the name: whose number cannot be dialled
  const char* empty;                   // the log of an empty number; null: dialled as it is
  S whenEmpty;
  bool emptyEndsPerson;  // an empty number: the person counts as done
  const char* answered;  // + the number
  const char* waitBefore;
  const char* newAttempt;
};

namespace {

const VoiceNumber kVoiceNumbers[] = {
    {S::DialPerson1Number, S::AnswerPerson1Number, S::RetryPerson1Number, 1,
     &CallOutPerson::TelNbr1, "Starting callout to first number ", "the first number of ", nullptr,
     S::Idle, false, "Call to first number successful(",
     "Wait before new attempt to call first number", "New attempt to call first number"},
    {S::DialPerson1Standby, S::AnswerPerson1Standby, S::RetryPerson1Standby, 1,
     &CallOutPerson::TelNbr2, "Starting callout to first standy number ", "the standby number of ",
     "No first standy number", S::DialPerson2Number, false,
     "Call to standby first number successful(",
     "Wait before new attempt to call first standby number",
     "New attempt to call first standby number"},
    {S::DialPerson2Number, S::AnswerPerson2Number, S::RetryPerson2Number, 2,
     &CallOutPerson::TelNbr1, "Starting callout to second number ", "the first number of ",
     "No second number", S::DialPerson2Standby, false, "Call to second number successful(",
     "Wait before new attempt to call second number", "New attempt to call second number"},
    {S::DialPerson2Standby, S::AnswerPerson2Standby, S::RetryPerson2Standby, 2,
     &CallOutPerson::TelNbr2, "Starting callout to standby second number ",
     "the standby number of ", "No standby second number", S::NobodyAnswered, true,
     "Call to standby second number successful(",
     "Wait before new attempt to call second standby number",
     "New attempt to call second standby number"},
};

// The step that dials the first number of a person (0: person 1, 1: person 2).
S FirstNumberOf(std::size_t person) {
  return kVoiceNumbers[2 * person].dial;
}

// The number whose field (dial, answer or retry) is the state s, or null.
const VoiceNumber* FindNumber(S VoiceNumber::*field, S s) {
  const auto it = std::find_if(std::begin(kVoiceNumbers), std::end(kVoiceNumbers),
                               [&](const VoiceNumber& n) { return n.*field == s; });
  return it == std::end(kVoiceNumbers) ? nullptr : it;
}

// A lost line ends the call in these states of the dialogue.
bool LineLossEndsCall(S s) {
  return (s >= S::PlayIntro && s <= S::PlayIntroAgain) ||
         (s >= S::PlayExchange && s <= S::EndCallAsked) ||
         (s >= S::PlayReportCount && s <= S::PlayCountDigit4) ||
         (s >= S::IntroPlaying && s <= S::ExplainPlaying) ||
         (s >= S::ExchangePlaying && s <= S::ReportSaid);
}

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
      dialogue_(ctx.tables, ctx.state.WorkDir, store_, ch_.line, state_) {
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
  state_ = S::Idle;
  dialogue_.CancelTimeout();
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

void AlarmCenter::ChannelFailed(const std::string& text) {
  Log(text);
  ShowFailure(text);
}

void AlarmCenter::MailDone(bool sent) {
  // Once: the sender's abort may report the session's end before the
  // engine's own time-out does.
  if (mailRecords_.empty()) return;
  store_.SetRecordsAsPlayed(mailRecords_, kMaskEmail,
                            sent ? RecordOutcome::Sent : RecordOutcome::Failed);
  mailRecords_.clear();
}

void AlarmCenter::TransferFailed(const std::string& text) {
  ChannelFailed(text);
  pcWritten_.clear();
  // Nothing is known to have reached the other PC: the next call-out
  // transfers these records again.
  store_.SetRecordsAsPlayed(store_.PendingRecords(kMaskSendToPc), kMaskSendToPc,
                            RecordOutcome::FailedStillPending);
}

void AlarmCenter::OtherPcCarrierLost() {
  // What was written may not have left: it goes again on the next
  // connection, whose attempt follows.
  pcWritten_.clear();
  state_ = S::WaitOtherPcCarrier;
  if (pcAttemptsLeft_ == 0) pcAttemptsLeft_ = 1;
  wait_ = 1;
  Log("Carrier of the other PC lost");
}

std::vector<RecordRef> AlarmCenter::RunRecords(std::uint8_t mask) {
  return store_.PendingRecords(mask, &runStart_);
}

std::uint8_t AlarmCenter::ChannelsOn() const {
  const CallOutSettings& s = ctx_.settings.callOut;
  return static_cast<std::uint8_t>((s.DoEmails ? kMaskEmail : 0) |
                                   (s.DoVoiceCallOut ? kMaskVoice : 0) |
                                   (s.SendToOtherPC ? kMaskSendToPc : 0));
}

void AlarmCenter::ClearSwitchedOffChannels() {
  const auto off = static_cast<std::uint8_t>(kMaskAll & ~ChannelsOn());
  if (off != 0) {
    store_.SetRecordsAsPlayed(store_.PendingRecords(off), off, RecordOutcome::SwitchedOff);
  }
}

std::vector<RecordRef> AlarmCenter::StoredSince(const RecordHorizon& h) const {
  std::vector<RecordRef> out;
  for (const auto& [day, count] : store_.Horizon()) {
    const auto it = h.find(day);
    for (std::int64_t n = it == h.end() ? 0 : it->second; n < count; ++n) {
      out.push_back({day, static_cast<std::int32_t>(n)});
    }
  }
  return out;
}

bool AlarmCenter::FinishRun(bool afterVoiceCall) {
  const auto added = [this](std::uint8_t mask) {
    std::vector<RecordRef> out;
    for (const RecordRef& r : store_.PendingRecords(mask)) {
      if (!CallOutStore::Within(r, runStart_)) out.push_back(r);
    }
    return out;
  };
  // Only a channel that is on can carry them; the pager carries no record,
  // so with it on any alarm stored since the call-out began gets a page of
  // its own.
  std::vector<RecordRef> next = added(ChannelsOn());
  if (next.empty() && ctx_.settings.callOut.DoPaging) next = StoredSince(runStart_);
  if (next.empty()) {
    // No call-out follows to clear the bits of the channels that are off:
    // they go now, so none is left to a close or a restart to name.
    ClearSwitchedOffChannels();
    EndCallOut();
    return false;
  }
  if (afterVoiceCall && ctx_.settings.callOut.DoEmails && !added(kMaskEmail).empty()) {
    Log("During the voice call-out new reports arrived which ");
    Log("  need to be send with a new email! ");
  } else {
    Log("New reports arrived during the call-out: a new call-out starts for them");
  }
  // The next call-out is theirs: the people on duty when the first of them
  // was stored.
  store_.ReadRecord(next.front().day, next.front().index, store_.StartCallOutRecord);
  state_ = S::Idle;
  wait_ = 0;
  dialogue_.CancelTimeout();
  attempt_ = 0;
  phase_ = 0;
  personDone_[0] = personDone_[1] = false;
  shared_.CallOutBusy = true;
  return true;
}

void AlarmCenter::VoiceCallAnswered() {
  for (const RecordRef& r : store_.PendingRecords(kMaskVoice)) voiceCarried_.insert(r);
}

void AlarmCenter::VoiceCallsDone() {
  store_.SetRecordsAsPlayed(std::vector<RecordRef>(voiceCarried_.begin(), voiceCarried_.end()),
                            kMaskVoice, RecordOutcome::Sent);
  voiceCarried_.clear();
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
  ReadSmallTextFile(ctx_.state.errorLog, FindFileNoCase(ctx_.state.WorkDir, kScheduleFileName),
                    kScheduleFileName, bytes, "no duty period is");
  // A line that cannot be read is named in the error log, whatever of it is
  // used: the persons of its period may be missing.
  std::vector<std::string> problems;
  const ScheduleReading r = ReadSchedule(ScheduleFileLines(bytes, &problems), ctx_.clock.Now());
  for (std::string& p : problems) ctx_.state.errorLog.Note(std::move(p));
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
  if (ReadSmallTextFile(ctx_.state.errorLog, path, kTriggerFileName, bytes,
                        "no trigger string is") != SmallTextFile::kRead) {
    return;
  }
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

void AlarmCenter::DialVoice(const std::string& number, CallOutStage waitState,
                            const std::string& whose) {
  dialogue_.Leave();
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
  const CallOutStage stateBefore = state_;
  const std::uint16_t lineBefore = sendLineIndex_;
  Step();
  // Another step follows at once while the steps move on; a state that
  // waits for something else (output room, a key) waits for events.
  stepped_ = stepped_ || state_ != stateBefore || sendLineIndex_ != lineBefore;
}

void AlarmCenter::Step() {
  // The numbers of the steps group them by the phase of the call-out.
  const S s = state_;
  if (s == S::Idle || s == S::TakeModem) {
    StepStart();
  } else if (s >= S::DialUp && s <= S::DialUpDisconnected) {
    StepMail();
  } else if (s >= S::DialOtherPc && s <= S::OtherPcSent) {
    StepOtherPc();
  } else if (s == S::DialPager || s == S::HangUpPager) {
    StepPager();
  } else if (s == S::StartVoiceCalls || (s >= S::DialPerson1Number && s <= S::DialPerson2Standby) ||
             s == S::EndPersonCall || s == S::NobodyAnswered) {
    StepVoice();
  } else if (s >= S::PlayIntro && s <= S::PlayCountDigit4) {
    if (s == S::PlayIntro) lastCallState_ = 0;  // the call state of this call from here on
    // The report about to be spoken is one the call carries.
    if (s == S::PlayExchange && store_.CallOutIndexPos >= 0) {
      voiceCarried_.insert({store_.CallOutDay, store_.CallOutIndexPos});
    }
    dialogue_.Step();
  }
  // Key 9 and the waits: an event moves on.
}

void AlarmCenter::StepStart() {
  const CallOutSettings& s = ctx_.settings.callOut;
  if (state_ == S::Idle) {
    // A record the readers no longer see is set inactive, not left pending.
    store_.ExpireOldRecords();
    runStart_ = store_.Horizon();
    mailRecords_.clear();
    pcWritten_.clear();
    voiceCarried_.clear();
    kelpoSent_.clear();
    const bool mail = store_.GetFirstReport(kMaskEmail);
    ClearSwitchedOffChannels();
    if (!mail) {
      state_ = S::DialOtherPc;
    } else if (!Attended() || s.HelpDeskAlways) {
      state_ = S::TakeModem;
    } else {
      store_.SetRecordsAsPlayed(RunRecords(kMaskAll), kMaskAll, RecordOutcome::Attended);
      FinishRun();
    }
    return;
  }
  personDone_[0] = personDone_[1] = false;
  if ((s.DoVoiceCallOut || s.DoEmails || s.DoPaging || s.SendToOtherPC) && ch_.window) {
    ch_.window->ShowAndRaise();
  }
  const bool needed =
      (s.DoEmails && s.EmailViaDun) || s.DoVoiceCallOut || s.DoPaging || s.SendToOtherPC;
  if (needed && AnyModemShared()) {
    state_ = S::WaitModemRelease;  // before the request: the reply may come while it is sent
    if (SendRequestToKelpo(1, kReleaseModem)) {
      wait_ = kCompanionWait;
    } else {
      state_ = S::DialUp;
    }
  } else if (needed) {
    state_ = S::DialUp;
  } else {
    state_ = s.DoEmails ? S::SendMail : S::DialOtherPc;
  }
}

void AlarmCenter::StepMail() {
  const CallOutSettings& s = ctx_.settings.callOut;
  switch (state_) {
    case S::DialUp:
      if (!s.DoEmails) {
        state_ = S::DialOtherPc;
      } else if (!s.EmailViaDun) {
        state_ = S::SendMail;
      } else if (EnsureRasDial()) {
        state_ = S::ConnectDialUp;
      } else {
        Log("Email Skipped");
        ShowFailure("Email skipped: the dial-up program could not be started");
        store_.SetRecordsAsPlayed(store_.PendingRecords(kMaskEmail), kMaskEmail,
                                  RecordOutcome::Failed);
        wait_ = 0;
        state_ = S::DialOtherPc;
      }
      break;
    case S::ConnectDialUp:
      state_ = S::WaitDialUpConnect;
      wait_ = kCompanionWait;
      SendRequestToRasDial(1, kConnectRas);
      break;
    case S::SendMail:
      state_ = S::WaitMail;
      wait_ = kCompanionWait;
      // The mail holds every record pending for it now (its sender builds
      // the text at once); those stored later wait for the next mail.
      if (!Attended()) {
        Log("Sending email to all destinations");
        mailRecords_ = store_.PendingRecords(kMaskEmail);
        ch_.mail.SendEmail(MailKind::AllDestinations);
      } else if (s.HelpDeskAlways) {
        Log("Sending email to helpdesk only(Attended state)");
        mailRecords_ = store_.PendingRecords(kMaskEmail);
        ch_.mail.SendEmail(MailKind::HelpDeskOnly);
      } else {
        Log("Attended, doing nothing");
        EndCallOut();
      }
      break;
    case S::SendCompressedMail:
      if (!s.CompressedEMail.empty()) {
        state_ = S::WaitCompressedMail;
        wait_ = kCompanionWait;
        Log("Sending compressed email");
        ch_.mail.SendEmail(MailKind::Compressed);
      } else {
        wait_ = 0;
        state_ = S::MailsSent;
      }
      break;
    case S::MailsSent:
      state_ = S::HangUpDialUp;
      break;
    case S::HangUpDialUp:
      if (!s.EmailViaDun || !s.DoEmails) {
        state_ = S::DialOtherPc;
      } else if (EnsureRasDial()) {
        state_ = S::DisconnectDialUp;
      } else {
        Log("Callout aborted");
        EndCallOut();
      }
      break;
    case S::DisconnectDialUp:
      state_ = S::WaitDialUpDisconnect;
      wait_ = kCompanionWait;
      SendRequestToRasDial(2, kDisconnectRas);
      break;
    case S::DialUpDisconnected:
      wait_ = 15;
      state_ = S::PauseAfterDialUp;
      break;
    default:
      break;
  }
}

void AlarmCenter::StepOtherPc() {
  const CallOutSettings& s = ctx_.settings.callOut;
  switch (state_) {
    case S::DialOtherPc:
      if (s.SendToOtherPC && s.SendToOtherPCScheduled && Attended()) {
        store_.SetRecordsAsPlayed(RunRecords(kMaskSendToPc), kMaskSendToPc,
                                  RecordOutcome::Attended);
      }
      // Nothing to transfer (every record went in an earlier transfer): no
      // call.
      if (!s.SendToOtherPC || (s.SendToOtherPCScheduled && Attended()) ||
          store_.PendingRecords(kMaskSendToPc).empty()) {
        state_ = S::DialPager;
        break;
      }
      Log("Starting Sending to Other PC, dialing to " + PrintableNumber(s.SendToOtherPcNumber));
      if (!Dialable(s.SendToOtherPcNumber, "the other PC's number (SendToOtherPcNumber)")) {
        TransferFailed("Sending to other PC failed: its number cannot be dialled");
        state_ = S::DialPager;
        break;
      }
      ch_.line.SetRedial(1, 65);
      state_ = S::WaitOtherPcCarrier;
      wait_ = 60;
      pcAttemptsLeft_ = s.NbrAttemptsToConnectToOtherPC;
      dialStarted_ = true;
      ch_.line.CancelCall();
      // A data call whatever the voice setting: the other PC wants a carrier.
      ch_.line.Dial(s.SendToOtherPcNumber, CallKind::Data);
      break;
    case S::OtherPcConnected:
      pcWritten_.clear();
      sendLineIndex_ = 0;
      state_ = store_.GetFirstReport(kMaskSendToPc) ? S::SendToOtherPc : S::OtherPcSent;
      break;
    case S::SendToOtherPc:
      if (!ch_.line.Carrier()) {
        OtherPcCarrierLost();
      } else if (store_.CallOutReportLines.size() > sendLineIndex_) {
        const std::string& line = store_.CallOutReportLines[sendLineIndex_];
        if (line.size() + 200 < ch_.line.OutputFree()) {
          ch_.line.Write(line + "\r\n");
          ++sendLineIndex_;
        }
      } else {
        // Its text is written; it counts as carried once it has left.
        pcWritten_.push_back({store_.CallOutDay, store_.CallOutIndexPos});
        if (store_.GetNextReport(kMaskSendToPc)) {
          sendLineIndex_ = 0;
        } else {
          state_ = S::OtherPcSent;
        }
      }
      break;
    case S::OtherPcSent:
      // Finished when every byte has left the port; the escape before the
      // hang-up waits for the line itself to drain. Nothing written is
      // thrown away: a carrier lost before then is a failed attempt.
      if (!ch_.line.Carrier()) {
        OtherPcCarrierLost();
      } else if (ch_.line.OutputEmpty()) {
        ch_.line.CancelCall();
        state_ = S::WaitAfterOtherPc;
        wait_ = 10;
        Log("Sending to other PC finished");
        store_.SetRecordsAsPlayed(pcWritten_, kMaskSendToPc, RecordOutcome::Sent);
        pcWritten_.clear();
      }
      break;
    default:
      break;
  }
}

void AlarmCenter::StepPager() {
  const CallOutSettings& s = ctx_.settings.callOut;
  if (state_ == S::HangUpPager) {
    state_ = S::WaitAfterPager;
    wait_ = 10;
    hangupRequested_ = true;
    CloseTapiWithWait();
    if (!s.DoVoiceCallOut && !s.DoEmails && ch_.window) ch_.window->Hide();
    ch_.line.SetRedial(3, 60);
    return;
  }
  if (!s.DoPaging) {
    state_ = S::StartVoiceCalls;
    return;
  }
  Log("Starting Paging dialing to " + PrintableNumber(s.PagerCallNumber) + " " +
      PrintableNumber(s.PagerId));
  if (!Dialable(s.PagerCallNumber, "the pager's call number (PagerCallNumber)") ||
      !Dialable(s.PagerId, "the pager's identity (PagerId)")) {
    state_ = S::StartVoiceCalls;
    return;
  }
  ch_.line.SetRedial(1, 60);
  state_ = S::WaitPager;
  wait_ = static_cast<std::uint16_t>(s.PagerDelay + 30);
  dialStarted_ = true;
  ch_.line.CancelCall();
  ch_.line.Dial("T" + s.PagerCallNumber + std::string(s.PagerDelay / 2 + 1, ',') + s.PagerId,
                CallKind::Tones);
}

void AlarmCenter::StepVoice() {
  const CallOutSettings& s = ctx_.settings.callOut;
  switch (state_) {
    case S::StartVoiceCalls:
      if (store_.GetFirstReport(kMaskVoice) && s.DoVoiceCallOut && !Attended()) {
        dialogue_.Leave();
        phase_ = 0;
        attempt_ = 0;
        state_ = S::DialPerson1Number;
      } else {
        if (s.DoVoiceCallOut && Attended()) {
          store_.SetRecordsAsPlayed(RunRecords(kMaskVoice), kMaskVoice, RecordOutcome::Attended);
        }
        if (AnyModemShared()) SendRequestToKelpo(9, kReturnModem);
        FinishRun();
      }
      break;
    case S::EndPersonCall:
      EndOfPersonCall();
      break;
    case S::NobodyAnswered:
      Log("Call-Out aborted, no replies");
      ShowFailure("nobody answered the voice calls; the alarms stay active");
      hangupRequested_ = true;
      CloseTapiWithWait();
      SendRequestToKelpo(9, "");
      Log("All reset, but previous reports are still active");
      FinishRun();
      break;
    default:
      if (const VoiceNumber* n = FindNumber(&VoiceNumber::dial, state_)) StepNumber(*n);
      break;
  }
}

void AlarmCenter::StepNumber(const VoiceNumber& n) {
  const CallOutRecord& rec = store_.ReadCallOutRecord;
  const std::size_t self = n.person == 1 ? 0 : 1;
  const std::size_t other = 1 - self;
  // Person 2 of person 1's name is the person already called.
  if (n.dial == S::DialPerson2Number && rec.Person1.Name == rec.Person2.Name) personDone_[1] = true;
  if (personDone_[self]) {
    // The other person's first number, unless that person is done too.
    state_ = personDone_[other] ? S::EndPersonCall : FirstNumberOf(other);
    return;
  }
  const CallOutPerson& person = self == 0 ? rec.Person1 : rec.Person2;
  const std::string& number = person.*n.number;
  if (number.empty() && n.empty != nullptr) {
    Log(n.empty);
    if (n.emptyEndsPerson) personDone_[self] = true;
    // The turn of the failures was this number's: it passes to the next
    // number, which would otherwise get this turn and its own.
    if (phase_ == static_cast<std::uint16_t>(&n - kVoiceNumbers)) {
      ++phase_;
      attempt_ = 0;
    }
    state_ = n.whenEmpty;
    return;
  }
  Log(n.starting + PrintableNumber(number));
  currentPerson_ = n.person;
  DialVoice(number, n.answer, n.whose + person.Name);
}

void AlarmCenter::EndOfPersonCall() {
  const CallOutSettings& s = ctx_.settings.callOut;
  const bool shared = s.ModemSharedEmail || s.ModemSharedVoice;
  if (s.VoiceCallBoth && !(personDone_[0] && personDone_[1])) {
    // The other person is called next, unless done too.
    const std::size_t self = currentPerson_ == 2 ? 1 : 0;
    personDone_[self] = true;
    Log(self == 1 ? "End Call-2(Callout Person 2)" : "End Call-2(Callout Person 1)");
    hangupRequested_ = true;
    CloseTapiWithWait();
    // The dialogue ended with its call: its time-out of silence would cut
    // the next person's call while it rings, and count it failed.
    dialogue_.CancelTimeout();
    state_ = FirstNumberOf(1 - self);
    if (personDone_[0] && personDone_[1]) {
      VoiceCallsDone();
      if (!FinishRun(true) && shared) SendRequestToKelpo(9, kReturnModem);
    }
    return;
  }
  Log("End Call-2");
  // The records the calls were about, and those spoken in them; one stored
  // during the call and not heard gets a call of its own.
  VoiceCallsDone();
  hangupRequested_ = true;
  CloseTapiWithWait();
  personDone_[0] = personDone_[1] = false;
  if (!FinishRun(true) && shared) SendRequestToKelpo(9, kReturnModem);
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
  if (dialogue_.Tick()) {
    // 180 seconds without a key: the call is given up.
    if (dialogue_.Running()) {
      hangupRequested_ = true;
      CloseTapiWithWait();
    }
    TakeCorrectActionAfterCallOutFail();
  }
  if (!ctx_.settings.preferences.AlarmCtrActive || wait_ == 0) return;
  if (state_ == S::WaitOtherPcCarrier && ch_.line.Carrier()) {
    state_ = S::OtherPcConnected;
    wait_ = 1;
  } else if (wait_ == 1) {
    WaitTimedOut();
  }
  --wait_;
  if (state_ == S::Idle) wait_ = 0;
}

void AlarmCenter::WaitTimedOut() {
  const CallOutSettings& s = ctx_.settings.callOut;
  switch (state_) {
    case S::WaitOtherPcCarrier:
      if (pcAttemptsLeft_ > 0) --pcAttemptsLeft_;
      if (pcAttemptsLeft_ == 0) {
        ch_.line.CancelCall();
        TransferFailed("Sending to other PC failed, no connection after " +
                       std::to_string(s.NbrAttemptsToConnectToOtherPC) + " attempts");
        state_ = S::DialPager;
      } else {
        dialStarted_ = true;
        ch_.line.CancelCall();
        ch_.line.Dial(s.SendToOtherPcNumber, CallKind::Data);
        wait_ = 60;
      }
      return;
    case S::WaitAfterOtherPc:
      state_ = S::DialPager;
      return;
    case S::WaitPager:
      state_ = S::HangUpPager;
      return;
    case S::WaitAfterPager:
      state_ = S::StartVoiceCalls;
      return;
    default:
      break;
  }
  if (!s.DoVoiceCallOut && !s.DoEmails) return;
  switch (state_) {
    case S::WaitModemRelease:
      SendRequestToKelpo(1, kReleaseModem);
      wait_ = kCompanionWait;
      break;
    case S::WaitDialUpConnect:
      SendRequestToRasDial(1, kConnectRas);
      wait_ = kCompanionWait;
      break;
    case S::WaitMail:
      ch_.mail.Abort();
      if (state_ != S::WaitMail) {
        // A session that ended on its own in this second has been reported,
        // so its mail has its one line; the tick's count-down ends at 0.
        wait_ = 1;
        break;
      }
      ChannelFailed("First email did not finished for two minutes, aborted");
      MailDone(false);
      state_ = S::MailsSent;
      break;
    case S::WaitCompressedMail:
      ch_.mail.Abort();
      if (state_ != S::WaitCompressedMail) {
        wait_ = 1;
        break;
      }
      Log("compressed email did not finished for two minutes, aborted");
      state_ = S::MailsSent;
      break;
    case S::WaitDialUpDisconnect:
      wait_ = kCompanionWait;
      state_ = S::HangUpDialUp;
      break;
    case S::PauseAfterDialUp:
      state_ = S::DialOtherPc;
      break;
    default:
      if (const VoiceNumber* n = FindNumber(&VoiceNumber::retry, state_)) {
        Log(n->newAttempt);
        state_ = n->dial;
      }
      break;
  }
}

void AlarmCenter::MailSessionEnded(bool sent, const std::string& why,
                                   const std::vector<RefusedRecipient>& refused) {
  if (state_ != S::WaitMail && state_ != S::WaitCompressedMail) return;
  const bool full = state_ == S::WaitMail;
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
    ChannelFailed(mail + " failed" + (why.empty() ? "" : ": " + why) +
                  (names.empty() ? "" : " (" + names + ")"));
  } else if (!names.empty()) {
    ShowFailure(mail + " refused for " + names);
  }
  // The records the mail held, and only those.
  if (full) MailDone(sent);
  state_ = full ? S::SendCompressedMail : S::MailsSent;
  wait_ = 0;
}

void AlarmCenter::ChangeCallState() {
  const CallOutSettings& s = ctx_.settings.callOut;
  dialogue_.StopPrompt();
  if (attempt_ + 1 < s.NbrAttemptPerNbr) {
    ++attempt_;
  } else {
    ++phase_;
    attempt_ = 0;
  }
  if (!s.DoVoiceCallOut && !s.DoEmails) return;
  if (state_ == S::Idle) return;
  if (phase_ < std::size(kVoiceNumbers)) {
    // The number of the phase is called again after the wait.
    Log(kVoiceNumbers[phase_].waitBefore);
    wait_ = static_cast<std::uint16_t>(s.TimeBetweenCalls);
    state_ = kVoiceNumbers[phase_].retry;
  } else if (phase_ == std::size(kVoiceNumbers)) {
    Log("All calls failed, all reset, but previous reports are still active");
    ShowFailure("every voice call failed; the alarms stay active");
    FinishRun();
    SendRequestToKelpo(9, "");
  } else {
    Log("Program error, wrong CallOutPhase " + IntToStrPad(phase_, 5, true));
  }
}

void AlarmCenter::TakeCorrectActionAfterCallOutFail() {
  if (failing_) return;  // the hang-up below may report the line's close again
  failing_ = true;
  dialogue_.Abandon();
  hangupRequested_ = true;
  CloseTapiWithWait();
  ChangeCallState();
  failing_ = false;
}

void AlarmCenter::Reset(RecordOutcome outcome, const std::string& text) {
  hangupRequested_ = true;
  CloseTapiWithWait();
  SendRequestToKelpo(9, "");
  state_ = S::Idle;
  wait_ = 0;
  shared_.CallOutBusy = false;
  dialogue_.Reset();
  kelpoStream_ = false;
  // Nothing was sent: the log says so, record by record, and names as set
  // inactive only the channels that are on.
  store_.ExpireOldRecords();
  ClearSwitchedOffChannels();
  const std::uint8_t on = ChannelsOn();
  store_.SetRecordsAsPlayed(store_.PendingRecords(on), on, outcome);
  Log(text);
  if (ch_.window != nullptr) ch_.window->Hide();
}

void AlarmCenter::ResetCallFromButton() {
  Reset(RecordOutcome::ManualReset, "Manual reset, previous reports set to inactive");
}

void AlarmCenter::ResetAtStartup() {
  Reset(RecordOutcome::InactiveAtStartup, "Start-up reset, previous reports set to inactive");
}

void AlarmCenter::EndedByClose() {
  EndRun("Call-out ended by the close", RecordOutcome::EndedByClose,
         RecordOutcome::TransferCutByClose);
}

void AlarmCenter::EndedBySwitchOff() {
  EndRun("Call-out ended by switching call-out off", RecordOutcome::EndedBySwitchOff,
         RecordOutcome::TransferCutBySwitchOff);
}

void AlarmCenter::EndRun(const std::string& text, RecordOutcome ended, RecordOutcome cut) {
  // Without a call-out running nothing ends: the records an earlier one
  // left active were logged when it failed, and stay as they are.
  if (!shared_.CallOutBusy) return;
  store_.WriteCloseLog(text);
  // The records whose text went to the other PC on the connection that is
  // cut now (the one being written included) may have arrived: the log
  // says the transfer was cut, not that nothing went.
  std::vector<RecordRef> transferred;
  const bool transferring =
      state_ == S::OtherPcConnected || state_ == S::SendToOtherPc || state_ == S::OtherPcSent;
  if (transferring) {
    transferred = pcWritten_;
    if (state_ == S::SendToOtherPc && sendLineIndex_ > 0 && store_.CallOutIndexPos >= 0) {
      transferred.push_back({store_.CallOutDay, store_.CallOutIndexPos});
    }
    std::sort(transferred.begin(), transferred.end());
    transferred.erase(std::unique(transferred.begin(), transferred.end()), transferred.end());
  }
  const std::uint8_t on = ChannelsOn();
  store_.SetRecordsAsPlayed(transferred, static_cast<std::uint8_t>(on & kMaskSendToPc), cut);
  store_.SetRecordsAsPlayed(transferred, static_cast<std::uint8_t>(on & ~kMaskSendToPc), ended);
  std::vector<RecordRef> rest = store_.PendingRecords(on);
  std::erase_if(rest, [&](const RecordRef& r) {
    return std::binary_search(transferred.begin(), transferred.end(), r);
  });
  store_.SetRecordsAsPlayed(rest, on, ended);
}

// --- the line's events ---

void AlarmCenter::TapiDevice1TapiConnect() {
  if (state_ == S::WaitOtherPcCarrier) {
    // The other PC answered: the transfer starts at the next step, whenever
    // the connect came between the timer's ticks.
    state_ = S::OtherPcConnected;
    wait_ = 0;
    return;
  }
  const VoiceNumber* n = FindNumber(&VoiceNumber::answer, state_);
  if (n == nullptr) return;  // the pager's call
  const CallOutRecord& r = store_.ReadCallOutRecord;
  const CallOutPerson& person = n->person == 1 ? r.Person1 : r.Person2;
  Log(n->answered + person.*n->number);
  // 1 to 4: which of the four numbers answered.
  store_.ConnectedNumber = static_cast<std::uint16_t>(n - kVoiceNumbers + 1);
  state_ = S::PlayIntro;
  VoiceCallAnswered();
}

void AlarmCenter::TapiDevice1TapiFail() {
  dialStarted_ = hangupRequested_ = false;
  if (!dialogue_.Running() && state_ != S::WaitOtherPcCarrier && state_ != S::WaitPager &&
      state_ != S::WaitAfterPager) {
    ChangeCallState();
  }
}

void AlarmCenter::TapiDevice1TapiPortOpen() {
  dialStarted_ = hangupRequested_ = false;
}

void AlarmCenter::TapiDevice1TapiPortClose() {
  // A close the engine asked for is no lost call.
  const bool byItself = !dialStarted_ && !hangupRequested_;
  if (byItself && LineLossEndsCall(state_)) TakeCorrectActionAfterCallOutFail();
}

void AlarmCenter::TapiDevice1TapiStatus(int callState, const std::string& text) {
  if (!text.empty()) Log(text);
  if (callState == lastCallState_) return;
  lastCallState_ = callState;
  if (callState == 0 && LineLossEndsCall(state_) && !hangupRequested_) {
    TakeCorrectActionAfterCallOutFail();
  }
}

void AlarmCenter::TapiDevice1TapiDTMF1(char key) {
  if (!ctx_.settings.callOut.DoVoiceCallOut || !shared_.CallOutBusy) return;
  dialogue_.Key(key);
}

void AlarmCenter::TapiDevice1TapiWaveNotify1() {
  dialogue_.WaveEnded();
}

void AlarmCenter::HandleCopyDataMessage(std::uint32_t message, const std::string& data) {
  const std::optional<CopyDataPayload> payload = CopyDataPayload::Decode(data);
  if (!payload || payload->Code > 255) return;
  const std::uint32_t code = payload->Code;
  if (message == kModemSharingMessage && ctx_.settings.preferences.AlarmCtrActive &&
      (state_ == S::WaitModemRelease || state_ == S::ModemSharingCalls)) {
    // The other program made the voice call: for the records pending for
    // it now (code 3), or those it took at code 5 (code 10).
    auto voiceDone = [this](bool pendingNow) {
      wait_ = 0;
      if (pendingNow) {
        store_.SetRecordsAsPlayed(store_.PendingRecords(kMaskVoice), kMaskVoice,
                                  RecordOutcome::Sent);
      }
      dialogue_.CancelTimeout();
      FinishRun();
    };
    switch (code) {
      case 2:
      case 6:
      case 8:
        wait_ = 0;
        state_ = S::DialUp;
        break;
      case 3:
        voiceDone(true);
        break;
      case 4:
        wait_ = 0;
        if (!ctx_.settings.preferences.AlarmCtrActive) break;
        kelpoStream_ = store_.GetFirstReport(kMaskVoice);
        kelpoLine_ = 0;
        kelpoSent_.clear();
        if (!kelpoStream_) FinishKelpoStream();
        break;
      case 5:
        wait_ = 0;
        store_.SetRecordsAsPlayed(store_.PendingRecords(kMaskVoice), kMaskVoice,
                                  RecordOutcome::Sent);
        state_ = S::ModemSharingCalls;
        break;
      case 7:
        wait_ = kCompanionWait;
        break;
      case 10:
        if (state_ == S::ModemSharingCalls) voiceDone(false);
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
      dialogue_.CancelTimeout();
      state_ = S::Idle;
      wait_ = 0;
      if (ch_.window != nullptr) ch_.window->Hide();
    } else if (code == 1 && state_ == S::WaitDialUpConnect) {
      state_ = S::SendMail;
      wait_ = 0;
      Log("Ras Dial Connected");
    } else if (code == 2 && state_ == S::WaitDialUpConnect) {
      wait_ = kCompanionWait;
      Log("Ras Dial failed");
    } else if (code == 2 && state_ == S::WaitDialUpDisconnect) {
      state_ = S::DialUpDisconnected;
      wait_ = 0;
      Log("Ras Dial disconnected correctly");
    }
  }
}

void AlarmCenter::FinishKelpoStream() {
  kelpoStream_ = false;
  if (state_ == S::WaitModemRelease) {
    // The other program has the texts of the records streamed to it.
    store_.SetRecordsAsPlayed(kelpoSent_, kMaskVoice, RecordOutcome::Sent);
    kelpoSent_.clear();
    dialogue_.CancelTimeout();
    FinishRun();
  } else {
    state_ = S::DialUp;
  }
}

bool AlarmCenter::IdleWork() {
  ch_.mail.Poll();
  const bool stepped = stepped_;
  stepped_ = false;
  if (!kelpoStream_) return stepped;
  // One line per idle pass, so replies are handled between the lines.
  if (state_ != S::WaitModemRelease) {
    FinishKelpoStream();
    return false;
  }
  if (kelpoLine_ < store_.CallOutReportLines.size()) {
    SendRequestToKelpo(100, store_.CallOutReportLines[kelpoLine_++]);
    return true;
  }
  kelpoLine_ = 0;
  kelpoSent_.push_back({store_.CallOutDay, store_.CallOutIndexPos});
  if (!store_.GetNextReport(kMaskVoice)) FinishKelpoStream();
  return kelpoStream_;
}

}  // namespace quorlen
