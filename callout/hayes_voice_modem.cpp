#include "callout/hayes_voice_modem.h"

#include <algorithm>

namespace quorlen {
namespace {

constexpr char kDle = 0x10;
constexpr char kModemEtx = 0x03;
constexpr char kCan = 0x18;
constexpr std::int64_t kCommandMs = 5'000;
constexpr std::int64_t kDialMs = 90'000;
// After the second guard time the modem answers "OK" at once.
constexpr std::int64_t kEscapeReplyMs = 3'000;
constexpr int kEscapeTries = 2;

// A call attempt that ended: the modem is back on hook in command mode.
bool IsCallFailure(const std::string& l) {
  return l == "BUSY" || l == "NO ANSWER" || l == "NO DIALTONE" || l == "NO DIAL TONE" ||
         l == "NO CARRIER" || l == "ERROR";
}

bool IsConnect(const std::string& l) {
  return l.rfind("CONNECT", 0) == 0;
}

}  // namespace

HayesVoiceModem::HayesVoiceModem(const Clock& clock, ModemPort port, PromptLoader loadPrompt,
                                 ModemConfig config)
    : clock_(clock),
      port_(std::move(port)),
      loadPrompt_(std::move(loadPrompt)),
      config_(std::move(config)) {}

HayesVoiceModem::HayesVoiceModem(const Clock& clock, Writer write, PromptLoader loadPrompt,
                                 ModemConfig config)
    : HayesVoiceModem(clock, ModemPort{std::move(write), {}, {}, {}, {}}, std::move(loadPrompt),
                      std::move(config)) {}

void HayesVoiceModem::SetEvents(TelephonyEvents* events) {
  events_ = events;
  if (!open_ && !openProblem_.empty()) Status(0, openProblem_);
}

void HayesVoiceModem::SetOpen(bool open, std::string why) {
  open_ = open;
  openProblem_ = open ? std::string() : std::move(why);
  if (!open_ && !openProblem_.empty()) Status(0, openProblem_);
}

void HayesVoiceModem::Status(int callState, const std::string& text) {
  if (events_ != nullptr) events_->TapiDevice1TapiStatus(callState, "Modem: " + text);
}

void HayesVoiceModem::SetRedial(int maxAttempts, int retryWaitSeconds) {
  maxAttempts_ = maxAttempts < 1 ? 1 : maxAttempts;
  retryWait_ = retryWaitSeconds < 0 ? 0 : retryWaitSeconds;
}

std::size_t HayesVoiceModem::OutputFree() const {
  const std::size_t pending = Pending();
  return pending >= kOutputRoom ? 0 : kOutputRoom - pending;
}

void HayesVoiceModem::Send(std::string_view bytes) {
  if (port_.write) port_.write(bytes);
  lastWriteMs_ = clock_.TickMs();
  drainedMs_ = 0;
}

bool HayesVoiceModem::SendCommand(const std::string& command) {
  if (mode_ == ModemMode::OnlineData || mode_ == ModemMode::VoiceTransmit) {
    // The modem would pass it on to the far end.
    Status(callUp_ ? 2 : 0,
           "not sent in " +
               std::string(mode_ == ModemMode::OnlineData ? "on-line data" : "voice transmit") +
               " mode: " + command);
    return false;
  }
  Send(command + "\r");
  deadline_ = clock_.TickMs() + kCommandMs;
  return true;
}

void HayesVoiceModem::Dial(const std::string& number, CallKind kind) {
  if (state_ != State::Idle && state_ != State::RetryWait) {
    // The line is freed first; the dial follows the hang-up.
    pendingDial_ = number;
    pendingKind_ = kind;
    dialPending_ = true;
    CancelCall();
    return;
  }
  number_ = number;
  kind_ = kind;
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
  if (kind_ == CallKind::Voice && voice_) {
    setup_.push_back("AT+FCLASS=8");
    setup_.push_back("AT+VSM=" + config_.VoiceFormat);
  } else {
    setup_.push_back("AT+FCLASS=0");
  }
  state_ = State::Setup;
  mode_ = ModemMode::Command;
  const std::string first = setup_.front();
  setup_.pop_front();
  SendCommand(first);
}

void HayesVoiceModem::DialFailed() {
  callUp_ = false;
  mode_ = ModemMode::Command;
  if (--attemptsLeft_ > 0) {
    state_ = State::RetryWait;
    deadline_ = clock_.TickMs() + retryWait_ * 1000LL;
    return;
  }
  state_ = State::Idle;
  deadline_ = 0;
  if (events_ != nullptr) events_->TapiDevice1TapiFail();
}

void HayesVoiceModem::Connected(const std::string& line, State state, ModemMode mode) {
  state_ = state;
  mode_ = mode;
  deadline_ = 0;
  Status(2, line);
  if (events_ != nullptr) {
    events_->TapiDevice1TapiPortOpen();
    events_->TapiDevice1TapiConnect();
  }
}

void HayesVoiceModem::Dropped(const std::string& why) {
  // "NO CARRIER" puts the modem back into command mode; after a busy tone
  // in voice mode it is still off hook, and a prompt still playing is ended
  // before the hang-up can be sent.
  nextPrompt_.clear();
  callUp_ = false;
  if (why == "NO CARRIER") mode_ = ModemMode::Command;
  if (mode_ == ModemMode::VoiceTransmit) {
    Send(std::string{kDle, kCan, kDle, kModemEtx});
    prompt_ = Prompt::Cutting;
    state_ = State::Ending;
    deadline_ = clock_.TickMs() + kCommandMs;
  } else {
    prompt_ = Prompt::None;
    HangUpNow();
  }
  Status(0, "line dropped (" + why + ")");
  if (events_ != nullptr) events_->TapiDevice1TapiPortClose();
}

void HayesVoiceModem::HangUpNow() {
  state_ = State::HangingUp;
  if (!SendCommand("ATH")) HungUp("hang-up not sent");
}

void HayesVoiceModem::HungUp(const std::string& how) {
  state_ = State::Idle;
  mode_ = ModemMode::Command;  // on hook: a voice call's mode ended with it
  deadline_ = 0;
  prompt_ = Prompt::None;
  if (callUp_) {
    callUp_ = false;
    Status(0, how);
    if (events_ != nullptr) events_->TapiDevice1TapiPortClose();
  }
  if (dialPending_) {
    dialPending_ = false;
    Dial(pendingDial_, pendingKind_);
  }
}

void HayesVoiceModem::StartEscape() {
  state_ = State::Escaping;
  mode_ = ModemMode::OnlineData;
  escape_ = Escape::GuardBefore;
  escapeTries_ = 0;
  deadline_ = 0;
}

void HayesVoiceModem::CancelCall() {
  nextPrompt_.clear();
  switch (state_) {
    case State::Idle:
    case State::RetryWait:
      // No call as far as the driver knows (a redial waiting is given up);
      // the modem is put on hook all the same (a call of an earlier run, or
      // of another program, may hold it).
      state_ = State::Idle;
      deadline_ = 0;
      if (open_) HangUpNow();
      return;
    case State::Ending:
    case State::Escaping:
    case State::HangingUp:
      return;
    case State::Setup:
      state_ = State::Ending;  // the reply to the set-up command comes first
      return;
    case State::Dialling:
      Send("\r");  // a character ends a dial in progress; its result follows
      state_ = State::Ending;
      deadline_ = clock_.TickMs() + kCommandMs;
      return;
    case State::Voice:
      if (prompt_ == Prompt::Playing) {
        Send(std::string{kDle, kCan, kDle, kModemEtx});
        prompt_ = Prompt::Cutting;
      } else if (prompt_ == Prompt::AwaitConnect) {
        prompt_ = Prompt::Cutting;  // its CONNECT is answered with the end
      }
      if (prompt_ == Prompt::Cutting) {
        state_ = State::Ending;
        deadline_ = clock_.TickMs() + kCommandMs;
      } else {
        HangUpNow();
      }
      return;
    case State::OffHook:
      HangUpNow();
      return;
    case State::DataCall:
      Status(2, "leaving on-line data mode");
      StartEscape();
      return;
  }
}

bool HayesVoiceModem::HangUpPending() const {
  return state_ == State::Ending || state_ == State::Escaping || state_ == State::HangingUp;
}

void HayesVoiceModem::FinishHangUp(int timeoutMs) {
  constexpr std::int64_t kStepMs = 50;
  if (!port_.wait) return;
  // The bound is kept on the clock: a wait of the port may take longer than
  // it was asked to (a write that waits out its time before the read does).
  // The waits asked for bound it as well, for a clock that only the program
  // moves (a test's).
  const std::int64_t end = clock_.TickMs() + timeoutMs;
  for (std::int64_t waited = 0; HangUpPending() && open_ && waited < timeoutMs; waited += kStepMs) {
    const std::int64_t left = end - clock_.TickMs();
    if (left <= 0) break;
    port_.wait(static_cast<int>(std::min(kStepMs, left)));
    Tick();
  }
}

void HayesVoiceModem::Write(std::string_view bytes) {
  if (state_ == State::DataCall && mode_ == ModemMode::OnlineData) Send(bytes);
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
    Send(std::string{kDle, kCan, kDle, kModemEtx});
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
    if (c == kDle && (mode_ == ModemMode::Voice || mode_ == ModemMode::VoiceTransmit)) {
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
  if (state_ != State::Voice) return;
  if ((c >= '0' && c <= '9') || c == '*' || c == '#') {
    if (events_ != nullptr) events_->TapiDevice1TapiDTMF1(c);
  } else if (c == 'b' || c == 'd' || c == 'l') {
    Dropped(c == 'b' ? "busy tone" : c == 'd' ? "dial tone" : "loop current break");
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
          break;
        }
        state_ = State::Dialling;
        callUp_ = true;
        Status(1, "dialling " + number_);
        const bool semicolon = kind_ == CallKind::Tones || (kind_ == CallKind::Voice && voice_);
        Send("ATD" + number_ + (semicolon ? ";" : "") + "\r");
        deadline_ = clock_.TickMs() + kDialMs;
      } else if (l == "ERROR") {
        Status(0, "ERROR");
        DialFailed();
      }
      break;
    case State::Dialling:
      if (kind_ == CallKind::Tones && l == "OK") {
        Connected(l, State::OffHook, ModemMode::Command);
      } else if (kind_ == CallKind::Voice && voice_ && l == "VCON") {
        Connected(l, State::Voice, ModemMode::Voice);
      } else if (kind_ != CallKind::Tones && !(kind_ == CallKind::Voice && voice_) &&
                 IsConnect(l)) {
        Connected(l, State::DataCall, ModemMode::OnlineData);
      } else if (IsCallFailure(l)) {
        Status(0, l);
        DialFailed();
      }
      break;
    case State::Voice:
      if (l == "NO CARRIER") {
        Dropped(l);
      } else if (prompt_ == Prompt::AwaitConnect && l == "CONNECT") {
        std::string data;
        data.reserve(samples_.size() + 16);
        for (const char s : samples_) {
          data += s;
          if (s == kDle) data += kDle;
        }
        data += kDle;
        data += kModemEtx;
        samples_.clear();
        prompt_ = Prompt::Playing;
        mode_ = ModemMode::VoiceTransmit;
        deadline_ = 0;
        Send(data);
      } else if (prompt_ == Prompt::Cutting && l == "CONNECT") {
        mode_ = ModemMode::VoiceTransmit;
        Send(std::string{kDle, kModemEtx});
      } else if (l == "OK" && prompt_ == Prompt::Playing) {
        prompt_ = Prompt::None;
        mode_ = ModemMode::Voice;
        if (events_ != nullptr) events_->TapiDevice1TapiWaveNotify1();
      } else if (l == "OK" && prompt_ == Prompt::Cutting) {
        prompt_ = Prompt::None;
        mode_ = ModemMode::Voice;
        if (!nextPrompt_.empty()) {
          samples_ = std::move(nextPrompt_);
          nextPrompt_.clear();
          prompt_ = Prompt::AwaitConnect;
          SendCommand("AT+VTX");
        }
      }
      break;
    case State::DataCall:
      // Without the carrier line the modem's own word is the only sign.
      if (l == "NO CARRIER") Dropped(l);
      break;
    case State::Ending:
      if (IsConnect(l) && prompt_ == Prompt::Cutting) {
        mode_ = ModemMode::VoiceTransmit;
        Send(std::string{kDle, kModemEtx});
      } else if (IsConnect(l) && kind_ != CallKind::Voice) {
        StartEscape();  // the call came up as the dial was ended: on-line, so escape first
      } else if (l == "OK" || l == "VCON" || IsCallFailure(l)) {
        prompt_ = Prompt::None;
        if (IsCallFailure(l)) {
          mode_ = ModemMode::Command;
        } else if (l == "VCON" || mode_ == ModemMode::VoiceTransmit) {
          mode_ = ModemMode::Voice;  // "ATH" is a voice command too
        }
        HangUpNow();
      }
      break;
    case State::Escaping:
      // Before the escape, lines are data of the far end; while DTR is down
      // the drop is awaited whatever the modem says.
      if (escape_ == Escape::DtrLow || (escape_ == Escape::GuardBefore && l != "NO CARRIER")) {
        break;
      }
      if (l == "OK" || l == "NO CARRIER") {
        mode_ = ModemMode::Command;
        HangUpNow();
      }
      break;
    case State::HangingUp:
      if (l == "OK" || l == "NO CARRIER" || l == "ERROR") HungUp("hung up");
      break;
    default:
      break;
  }
}

void HayesVoiceModem::EscapeTick(std::int64_t now) {
  switch (escape_) {
    case Escape::GuardBefore: {
      if (Pending() > 0) {
        drainedMs_ = 0;
        return;
      }
      if (drainedMs_ == 0) {
        // The last bytes leave the transmitter before the silence counts.
        if (port_.drain) port_.drain();
        drainedMs_ = now;
      }
      if (now - std::max(lastWriteMs_, drainedMs_) < kGuardMs) return;
      // The escape is no command: it goes without a CR, in on-line data mode.
      Send("+++");
      escape_ = Escape::AwaitOk;
      deadline_ = now + kGuardMs + kEscapeReplyMs;
      return;
    }
    case Escape::AwaitOk:
      if (now < deadline_) return;
      if (++escapeTries_ < kEscapeTries) {
        escape_ = Escape::GuardBefore;
        return;
      }
      if (port_.setDtr && port_.setDtr(false)) {
        Status(2, "no reply to the escape, DTR dropped");
        escape_ = Escape::DtrLow;
        deadline_ = now + kGuardMs;
        return;
      }
      // Nothing more to try: the modem may still hold the line.
      Status(2, "no reply to the escape, the line may still be up");
      mode_ = ModemMode::Command;
      HungUp("not hung up");
      return;
    case Escape::DtrLow:
      if (now < deadline_) return;
      port_.setDtr(true);
      mode_ = ModemMode::Command;  // a modem set to &D2 hangs up on the drop
      HangUpNow();
      return;
  }
}

void HayesVoiceModem::Tick() {
  const std::int64_t now = clock_.TickMs();
  if (state_ == State::Escaping) {
    EscapeTick(now);
    return;
  }
  if (deadline_ == 0 || now < deadline_) return;
  deadline_ = 0;
  switch (state_) {
    case State::RetryWait:
      StartDial();
      break;
    case State::Setup:
      Status(0, "no reply to the set-up");
      DialFailed();  // a modem that stays silent
      break;
    case State::Dialling:
      Send("\r");
      Status(0, "no reply to the dial");
      DialFailed();
      break;
    case State::Ending:
      prompt_ = Prompt::None;
      if (mode_ == ModemMode::VoiceTransmit) mode_ = ModemMode::Voice;
      HangUpNow();
      break;
    case State::HangingUp:
      HungUp("no reply to ATH");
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

void HayesVoiceModem::Vanished(const std::string& why) {
  open_ = false;
  line_.clear();
  dle_ = false;
  dialPending_ = false;
  mode_ = ModemMode::Command;
  prompt_ = Prompt::None;
  Status(0, "the device is gone" + (why.empty() ? std::string() : ": " + why));
  switch (state_) {
    case State::Setup:
    case State::Dialling:
    case State::RetryWait:
      attemptsLeft_ = 1;
      DialFailed();
      break;
    case State::Idle:
      break;
    default:
      state_ = State::Idle;
      deadline_ = 0;
      if (callUp_) {
        callUp_ = false;
        if (events_ != nullptr) events_->TapiDevice1TapiPortClose();
      }
      break;
  }
}

}  // namespace quorlen
