#include "callout/hayes_voice_modem.h"

namespace quorlen {
namespace {

constexpr char kDle = 0x10;
constexpr char kEtx = 0x03;
constexpr char kCan = 0x18;
constexpr std::int64_t kCommandMs = 5'000;
constexpr std::int64_t kDialMs = 90'000;

bool IsFailure(const std::string& l) {
  return l == "BUSY" || l == "NO ANSWER" || l == "NO DIALTONE" || l == "NO DIAL TONE" ||
         l == "NO CARRIER" || l == "ERROR";
}

}  // namespace

HayesVoiceModem::HayesVoiceModem(const Clock& clock, Writer write, PromptLoader loadPrompt,
                                 ModemConfig config)
    : clock_(clock),
      write_(std::move(write)),
      loadPrompt_(std::move(loadPrompt)),
      config_(std::move(config)) {}

void HayesVoiceModem::SetRedial(int maxAttempts, int retryWaitSeconds) {
  maxAttempts_ = maxAttempts < 1 ? 1 : maxAttempts;
  retryWait_ = retryWaitSeconds < 0 ? 0 : retryWaitSeconds;
}

void HayesVoiceModem::SendCommand(const std::string& command) {
  write_(command + "\r");
  deadline_ = clock_.TickMs() + kCommandMs;
}

void HayesVoiceModem::Dial(const std::string& number) {
  if (state_ == State::HangingUp) {
    // The line is still being freed: the dial follows the hang-up.
    pendingDial_ = number;
    dialPending_ = true;
    return;
  }
  number_ = number;
  attemptsLeft_ = maxAttempts_;
  StartDial();
}

void HayesVoiceModem::StartDial() {
  if (!open_) {
    attemptsLeft_ = 1;  // no device: no redial either
    DialFailed();
    return;
  }
  setup_.clear();
  if (!config_.ModemInit.empty()) setup_.push_back(config_.ModemInit);
  if (voice_) {
    setup_.push_back("AT+FCLASS=8");
    setup_.push_back("AT+VSM=" + config_.VoiceFormat);
  } else {
    setup_.push_back("AT+FCLASS=0");
  }
  state_ = State::Setup;
  const std::string first = setup_.front();
  setup_.pop_front();
  SendCommand(first);
}

void HayesVoiceModem::DialFailed() {
  if (--attemptsLeft_ > 0) {
    state_ = State::RetryWait;
    deadline_ = clock_.TickMs() + retryWait_ * 1000LL;
    return;
  }
  state_ = State::Idle;
  deadline_ = 0;
  if (events_ != nullptr) events_->TapiDevice1TapiFail();
}

void HayesVoiceModem::Dropped() {
  state_ = State::Idle;
  prompt_ = Prompt::None;
  deadline_ = 0;
  write_("ATH\r");
  if (events_ != nullptr) events_->TapiDevice1TapiPortClose();
}

void HayesVoiceModem::CancelCall() {
  switch (state_) {
    case State::Idle:
      return;
    case State::RetryWait:
      state_ = State::Idle;
      deadline_ = 0;
      return;
    default:
      break;
  }
  if (prompt_ == Prompt::Playing) write_(std::string{kDle, kCan, kDle, kEtx});
  prompt_ = Prompt::None;
  // A character ends a dial in progress; then the hang-up.
  if (state_ == State::Dialling) write_("\r");
  state_ = State::HangingUp;
  SendCommand("ATH");
}

void HayesVoiceModem::Write(std::string_view bytes) {
  if (state_ == State::DataCall) write_(bytes);
}

bool HayesVoiceModem::PlayWave(const std::string& path) {
  if (state_ != State::Voice) return false;
  std::string samples = loadPrompt_ ? loadPrompt_(path) : std::string();
  if (samples.empty()) return false;
  if (prompt_ != Prompt::None) {
    StopWave();
    nextPrompt_ = std::move(samples);
    return true;
  }
  samples_ = std::move(samples);
  prompt_ = Prompt::AwaitConnect;
  SendCommand("AT+VTX");
  return true;
}

void HayesVoiceModem::StopWave() {
  nextPrompt_.clear();
  if (prompt_ == Prompt::Playing) {
    write_(std::string{kDle, kCan, kDle, kEtx});
    prompt_ = Prompt::Cutting;
  } else if (prompt_ == Prompt::AwaitConnect) {
    prompt_ = Prompt::Cutting;  // the data is never sent; its CONNECT is answered with the end
  }
}

void HayesVoiceModem::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (dle_) {
      dle_ = false;
      Dle(c);
      continue;
    }
    if (c == kDle && (state_ == State::Voice)) {
      dle_ = true;
      continue;
    }
    if (c == '\r' || c == '\n') {
      if (!line_.empty()) {
        const std::string l = line_;
        line_.clear();
        Line(l);
      }
      continue;
    }
    if (line_.size() < kLineMax) line_ += c;
  }
}

void HayesVoiceModem::Dle(char c) {
  if ((c >= '0' && c <= '9') || c == '*' || c == '#') {
    if (events_ != nullptr) events_->TapiDevice1TapiDTMF1(c);
  } else if (c == 'b' || c == 'd' || c == 'l') {
    Dropped();
  }
}

void HayesVoiceModem::Line(const std::string& l) {
  switch (state_) {
    case State::Setup:
      if (l == "OK") {
        if (!setup_.empty()) {
          const std::string next = setup_.front();
          setup_.pop_front();
          SendCommand(next);
        } else {
          state_ = State::Dialling;
          write_("ATD" + number_ + (voice_ ? ";" : "") + "\r");
          deadline_ = clock_.TickMs() + kDialMs;
        }
      } else if (l == "ERROR") {
        DialFailed();
      }
      break;
    case State::Dialling:
      if ((voice_ && l == "VCON") || (!voice_ && l.rfind("CONNECT", 0) == 0)) {
        state_ = voice_ ? State::Voice : State::DataCall;
        deadline_ = 0;
        if (events_ != nullptr) {
          events_->TapiDevice1TapiPortOpen();
          events_->TapiDevice1TapiConnect();
        }
      } else if (IsFailure(l)) {
        DialFailed();
      }
      break;
    case State::Voice:
      if (l == "NO CARRIER") {
        Dropped();
      } else if (prompt_ == Prompt::AwaitConnect && l == "CONNECT") {
        std::string data;
        data.reserve(samples_.size() + 16);
        for (const char s : samples_) {
          data += s;
          if (s == kDle) data += kDle;
        }
        data += kDle;
        data += kEtx;
        samples_.clear();
        prompt_ = Prompt::Playing;
        deadline_ = 0;
        write_(data);
      } else if (prompt_ == Prompt::Cutting && l == "CONNECT") {
        write_(std::string{kDle, kEtx});
      } else if (l == "OK" && prompt_ == Prompt::Playing) {
        prompt_ = Prompt::None;
        if (events_ != nullptr) events_->TapiDevice1TapiWaveNotify1();
      } else if (l == "OK" && prompt_ == Prompt::Cutting) {
        prompt_ = Prompt::None;
        if (!nextPrompt_.empty()) {
          samples_ = std::move(nextPrompt_);
          nextPrompt_.clear();
          prompt_ = Prompt::AwaitConnect;
          SendCommand("AT+VTX");
        }
      }
      break;
    case State::DataCall:
      if (l == "NO CARRIER") Dropped();
      break;
    case State::HangingUp:
      if (l == "OK" || l == "NO CARRIER" || l == "ERROR") {
        state_ = State::Idle;
        deadline_ = 0;
        if (events_ != nullptr) events_->TapiDevice1TapiPortClose();
        if (dialPending_) {
          dialPending_ = false;
          Dial(pendingDial_);
        }
      }
      break;
    default:
      break;
  }
}

void HayesVoiceModem::Tick() {
  if (deadline_ == 0 || clock_.TickMs() < deadline_) return;
  deadline_ = 0;
  switch (state_) {
    case State::RetryWait:
      StartDial();
      break;
    case State::Setup:
    case State::Dialling:
      DialFailed();  // a modem that stays silent
      break;
    case State::HangingUp:
      Line("OK");
      break;
    case State::Voice:
      if (prompt_ == Prompt::AwaitConnect) {
        prompt_ = Prompt::None;
        if (events_ != nullptr) events_->TapiDevice1TapiWaveNotify1();
      }
      break;
    default:
      break;
  }
}

void HayesVoiceModem::Vanished() {
  open_ = false;
  line_.clear();
  switch (state_) {
    case State::Setup:
    case State::Dialling:
    case State::RetryWait:
      attemptsLeft_ = 1;
      DialFailed();
      break;
    case State::Voice:
    case State::DataCall:
    case State::HangingUp:
      state_ = State::Idle;
      prompt_ = Prompt::None;
      if (events_ != nullptr) events_->TapiDevice1TapiPortClose();
      break;
    default:
      break;
  }
}

}  // namespace quorlen
