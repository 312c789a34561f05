#include "callout/voice_dialogue.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/small_routines.h"
#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

using S = CallOutStage;

// Seconds without a key before the call is given up.
constexpr std::uint16_t kSilenceSeconds = 180;

std::string Pad4(unsigned v) {
  return IntToStrPad(static_cast<std::uint16_t>(v), 4, true);
}

// A four-digit figure said digit by digit: the step that plays a digit, its
// log line and the wait for its end.
struct DigitStep {
  S step;
  const char* log;
  S playing;
};
constexpr DigitStep kRrnDigits[] = {{S::PlayRrnDigit1, "send first digit ", S::RrnDigit1Playing},
                                    {S::PlayRrnDigit2, "send second digit", S::RrnDigit2Playing},
                                    {S::PlayRrnDigit3, "send third digit", S::RrnDigit3Playing},
                                    {S::PlayRrnDigit4, "send fourth digit", S::RrnDigit4Playing}};
constexpr DigitStep kCountDigits[] = {
    {S::PlayCountDigit1, "send first counter digit", S::CountDigit1Playing},
    {S::PlayCountDigit2, "send second counter digit", S::CountDigit2Playing},
    {S::PlayCountDigit3, "send Third counter digit", S::CountDigit3Playing},
    {S::PlayCountDigit4, "send Last counter digit", S::CountDigit4Playing}};

// Where the end of a prompt leads (the count's own prompt and the last
// digit of the report's number are handled apart).
constexpr std::pair<S, S> kAfterPrompt[] = {{S::IntroPlaying, S::PlayName},
                                            {S::NamePlaying, S::PlayExplain},
                                            {S::ExplainPlaying, S::PlayIntroAgain},
                                            {S::ExchangePlaying, S::PlayErrorReceived},
                                            {S::ErrorReceivedPlaying, S::PlayRrnDigit1},
                                            {S::RrnDigit1Playing, S::PlayRrnDigit2},
                                            {S::RrnDigit2Playing, S::PlayRrnDigit3},
                                            {S::RrnDigit3Playing, S::PlayRrnDigit4},
                                            {S::CountDigit1Playing, S::PlayCountDigit2},
                                            {S::CountDigit2Playing, S::PlayCountDigit3},
                                            {S::CountDigit3Playing, S::PlayCountDigit4},
                                            {S::CountDigit4Playing, S::CountSaid}};

// The menu: the state each key from 0 to 9 leads to (a 7 in EndCallWait
// ends the call instead).
constexpr S kKeyStates[] = {S::PlayIntro,       S::PlayName,       S::PlayExplain, S::PlayExchange,
                            S::FirstReport,     S::PreviousReport, S::NextReport,  S::EndCallAsked,
                            S::PlayReportCount, S::KeyNine};

// Keys steer a running dialogue only: a stray key while idle would
// otherwise jump into the dialogue and skip the e-mail part later.
bool KeysSteer(S s) {
  return (s >= S::PlayIntro && s <= S::KeyNine) || (s >= S::IntroPlaying && s <= S::ReportSaid);
}

// The digit step of the table for state s, or null.
template <std::size_t N>
const DigitStep* FindDigit(const DigitStep (&table)[N], S s) {
  const auto it = std::find_if(std::begin(table), std::end(table),
                               [s](const DigitStep& d) { return d.step == s; });
  return it == std::end(table) ? nullptr : it;
}

}  // namespace

VoiceDialogue::VoiceDialogue(const ReferenceTables& tables, const std::string& WorkDir,
                             CallOutStore& store, ITelephony& line, CallOutStage& state)
    : tables_(tables), store_(store), line_(line), state_(state), waveDir_(WorkDir + "wave/") {}

void VoiceDialogue::PlayWaveFile1(const std::string& Name, CallOutStage NextState) {
  // The name comes from the phone book or the exchange table: one that is
  // not a plain file name counts as missing.
  auto find = [this](const std::string& name) -> std::string {
    if (!IsSafePathComponent(name)) return {};
    const std::string path = FindFileNoCase(waveDir_, name + ".wav");
    return FileExists(path) ? path : std::string();
  };
  auto missing = [this](const std::string& name) {
    const std::string text = "Error: " + waveDir_ + name + ".wav not found";
    if (missingLogged_.insert(text).second) Log(text);
  };
  auto play = [this](const std::string& path, const std::string& name) {
    if (!line_.PlayWave(path)) {
      Log("Play Wave File error, file " + waveDir_ + name + ".wav skipped");
      waveOk_ = false;
    }
  };
  if (const std::string path = find(Name); !path.empty()) {
    play(path, Name);
  } else {
    missing(Name);
    if (const std::string all = find("All Exchanges"); !all.empty()) {
      play(all, "All Exchanges");
    } else {
      waveOk_ = false;
      missing("All Exchanges");
    }
  }
  state_ = NextState;
  if (!waveOk_) {
    // Ends at the next tick: a dialogue without prompts must not spin.
    line_.StopWave();
    waveEndPending_ = true;
  }
  waveOk_ = true;
}

void VoiceDialogue::PlayDigit(char Digit, CallOutStage NextState) {
  if (Digit < '0' || Digit > '9') return;
  PlayWaveFile1(std::string("Play") + Digit, NextState);
}

std::string VoiceDialogue::CalledName() const {
  const CallOutRecord& rec = store_.ReadCallOutRecord;
  switch (store_.ConnectedNumber) {
    case 1:
    case 2:
      return rec.Person1.Name;
    case 3:
    case 4:
      return rec.Person2.Name;
    default:
      return {};
  }
}

void VoiceDialogue::Step() {
  const CallOutRecord& rec = store_.ReadCallOutRecord;
  if (const DigitStep* d = FindDigit(kRrnDigits, state_)) {
    Log(d->log);
    digitText_ = Pad4(rec.Rrn);
    PlayDigit(digitText_[static_cast<std::size_t>(d - kRrnDigits)], d->playing);
    return;
  }
  if (const DigitStep* d = FindDigit(kCountDigits, state_)) {
    Log(d->log);
    digitText_ = Pad4(reportCount_);
    PlayDigit(digitText_[static_cast<std::size_t>(d - kCountDigits)], d->playing);
    return;
  }
  switch (state_) {
    case S::PlayIntro:
      missingLogged_.clear();
      timeout_ = kSilenceSeconds;
      running_ = true;
      Log("Start playing intro");
      PlayWaveFile1("Intro", S::IntroPlaying);
      break;
    case S::PlayName:
      Log("Start playing name");
      PlayWaveFile1(CalledName(), S::NamePlaying);
      break;
    case S::PlayExplain:
      Log("Start playing explain.wav");
      PlayWaveFile1("Explain", S::ExplainPlaying);
      break;
    case S::PlayIntroAgain:
      running_ = true;
      Log("Start playing intro");
      PlayWaveFile1("Intro", S::IntroPlaying);
      break;
    case S::PlayExchange: {
      Log("Start playing ExchangeName");
      const std::string name = rec.Exchange >= kExchangeCount
                                   ? std::string("All Exchanges")
                                   : Trim(tables_.ExchangeNames[rec.Exchange], TrimRule::Spaces);
      PlayWaveFile1(name, S::ExchangePlaying);
      break;
    }
    case S::PlayErrorReceived:
      Log("Start sending an error info of RRN " + Pad4(rec.Rrn));
      PlayWaveFile1("ErrorReceived", S::ErrorReceivedPlaying);
      break;
    case S::FirstReport:
      Log("Play First Report");
      store_.GetFirstReport(kMaskVoice);
      state_ = S::PlayExchange;
      break;
    case S::PreviousReport:
      Log("Play Previous Report");
      if (store_.GetPreviousReport(kMaskVoice)) {
        state_ = S::PlayExchange;
      } else {
        Log("No previous reports");
        store_.NoPreviousFlag = true;
        PlayWaveFile1("NoPrevReport", S::NoPreviousPlaying);
      }
      break;
    case S::NextReport:
      Log("Play Next Report");
      if (store_.GetNextReport(kMaskVoice)) {
        state_ = S::PlayExchange;
      } else {
        Log("No Next reports");
        store_.NoNextFlag = true;
        PlayWaveFile1("NoNextReport", S::NoNextPlaying);
      }
      break;
    case S::EndCallAsked:
      Log("End Call-1");
      state_ = S::EndCallWait;
      break;
    case S::PlayReportCount:
      store_.CountActiveReports(kMaskVoice);
      reportCount_ = std::min<std::uint16_t>(store_.ActiveReportCount, 9999);
      Log("Play Nbr of Reports (" + Pad4(reportCount_) + ")");
      PlayWaveFile1("PlayNbrReports", S::ReportCountPlaying);
      break;
    default:  // key 9 and the rest: a key moves on
      break;
  }
}

void VoiceDialogue::Key(char key) {
  if (!KeysSteer(state_)) return;
  if (key >= '0' && key <= '9') {
    state_ = key == '7' && state_ == S::EndCallWait ? S::EndPersonCall : kKeyStates[key - '0'];
  }
  // The new state's prompt replaces one still playing.
  waveEndPending_ = false;
  if (timeout_ > 0) timeout_ = kSilenceSeconds;
}

void VoiceDialogue::WaveEnded() {
  for (const auto& [playing, next] : kAfterPrompt) {
    if (state_ != playing) continue;
    state_ = next;
    return;
  }
  if (state_ == S::RrnDigit4Playing) {
    Log("wait for DTMF");
    state_ = S::ReportSaid;
  } else if (state_ == S::ReportCountPlaying) {
    // The count is said from its first digit that is not 0.
    state_ = reportCount_ < 10     ? S::PlayCountDigit4
             : reportCount_ < 100  ? S::PlayCountDigit3
             : reportCount_ < 1000 ? S::PlayCountDigit2
                                   : S::PlayCountDigit1;
  }
}

bool VoiceDialogue::Tick() {
  if (waveEndPending_) {
    waveEndPending_ = false;
    WaveEnded();
  }
  if (timeout_ == 0) return false;
  --timeout_;
  return timeout_ == 0;
}

void VoiceDialogue::StopPrompt() {
  line_.StopWave();
  waveEndPending_ = false;
}

void VoiceDialogue::Abandon() {
  line_.StopWave();
  waveOk_ = true;
  waveEndPending_ = false;
  // Not re-armed: a running time-out would count this lost call a second
  // time, or cut the next call while it rings.
  timeout_ = 0;
}

}  // namespace quorlen
