#pragma once
// A voice and data modem driven with the V.250 and V.253 AT commands, as
// the call-out engine's line. A person's call: "AT+FCLASS=8" and "AT+VSM="
// before a voice dial "ATD<number>;", "VCON" when answered; prompts sent
// after "AT+VTX" with every DLE doubled and ended by <DLE><ETX> (cut by
// <DLE><CAN>); keys arrive as <DLE> and the digit, a hang-up of the other
// side as <DLE>b, d or l or "NO CARRIER". A data call (the other PC):
// "AT+FCLASS=0", "ATD<number>", "CONNECT", then on-line data; it ends by the
// escape to command mode (a second of silence, "+++", a second of silence,
// "OK") before "ATH". The pager: "AT+FCLASS=0", "ATD<number>;" and "OK"
// with the modem off hook in command mode.
//
// The driver knows the modem's mode and never sends a command in a mode in
// which the modem would pass it on as data. Bytes in by Feed, out through
// the port; time from the clock, read at every Tick. The serial port itself
// is outside (QSerialPort in the program, a pty in tests).

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "callout/callout_channels.h"
#include "platform/clock.h"

namespace quorlen {

struct ModemConfig {
  std::string ModemInit = "ATZ";
  std::string VoiceFormat = "1,8000";  // AT+VSM=
};

// The serial line under the driver.
struct ModemPort {
  std::function<void(std::string_view)> write;
  // Bytes written and not yet on the line (0 when it cannot tell).
  std::function<std::size_t()> pending;
  // Blocks until what the device still holds has been sent (its queue
  // empty by `pending`, only its transmitter is waited for).
  std::function<void()> drain;
  // Raises or drops DTR; false when the line has no DTR to set.
  std::function<bool(bool)> setDtr;
  // Blocks for ms (less only when the port fails), writing what waits to
  // be written and taking what arrives (through Feed); only the close
  // waits this way.
  std::function<void(int ms)> wait;
};

// What the modem does with the bytes it is sent.
enum class ModemMode {
  Command,        // AT commands (on or off hook)
  OnlineData,     // passed on to the far end of a data call
  Voice,          // voice commands of a call in voice mode
  VoiceTransmit,  // audio of a prompt (after AT+VTX), until <DLE><ETX>
};

class HayesVoiceModem final : public ITelephony {
 public:
  using Writer = std::function<void(std::string_view)>;
  using PromptLoader = std::function<std::string(const std::string&)>;
  HayesVoiceModem(const Clock& clock, ModemPort port, PromptLoader loadPrompt, ModemConfig config);
  // A port that only writes (nothing pending, no DTR).
  HayesVoiceModem(const Clock& clock, Writer write, PromptLoader loadPrompt, ModemConfig config);

  void Feed(std::string_view bytes);
  void Tick();
  // The device went away: a call ends, a dial fails.
  void Vanished(const std::string& why = {});
  // Whether the device is open; why: the reason it is not, reported to the
  // engine as a status line.
  void SetOpen(bool open, std::string why = {});
  // New commands for the next dial (the setup dialog's "Setup").
  void SetConfig(ModemConfig config) { config_ = std::move(config); }
  ModemMode Mode() const { return mode_; }

  // ITelephony.
  void SetEvents(TelephonyEvents* events) override;
  void Dial(const std::string& number, CallKind kind) override;
  void CancelCall() override;
  void FinishHangUp(int timeoutMs) override;
  // A hang-up is under way (or the escape before it).
  bool HangUpPending() const;
  void SetRedial(int maxAttempts, int retryWaitSeconds) override;
  void SetVoiceMode(bool on) override { voice_ = on; }
  bool PortOpen() const override { return open_; }
  bool Carrier() const override { return state_ == State::DataCall; }
  std::size_t OutputFree() const override;
  bool OutputEmpty() const override { return Pending() == 0; }
  void Write(std::string_view bytes) override;
  bool PlayWave(const std::string& path) override;
  void StopWave() override;

  static constexpr std::size_t kLineMax = 1024;
  static constexpr std::size_t kOutputRoom = 4096;
  // The silence before and after "+++" (the modem's S12 of 50/50 s).
  static constexpr std::int64_t kGuardMs = 1000;

 private:
  enum class State {
    Idle,
    Setup,      // the commands before the dial
    Dialling,   // "ATD" sent
    RetryWait,  // the device's own redial
    Voice,      // a person's call, answered
    DataCall,   // connected to the other PC
    OffHook,    // the pager's number dialled, in command mode
    Ending,     // a hang-up waits for the reply to what the modem is doing
    Escaping,   // leaving on-line data mode
    HangingUp,  // "ATH" sent
  };
  enum class Prompt { None, AwaitConnect, Playing, Cutting };
  enum class Escape { GuardBefore, AwaitOk, DtrLow };

  void Send(std::string_view bytes);
  std::size_t Pending() const { return port_.pending ? port_.pending() : 0; }
  bool SendCommand(const std::string& command);
  void StartDial();
  void Line(const std::string& line);
  void DialFailed();
  void Connected(const std::string& line, State state, ModemMode mode);
  void Dropped(const std::string& why);
  void Dle(char c);
  void HangUpNow();
  void StartEscape();
  void HungUp(const std::string& how);
  void EscapeTick(std::int64_t now);
  void Status(int callState, const std::string& text);

  const Clock& clock_;
  ModemPort port_;
  PromptLoader loadPrompt_;
  ModemConfig config_;
  TelephonyEvents* events_ = nullptr;
  State state_ = State::Idle;
  ModemMode mode_ = ModemMode::Command;
  Prompt prompt_ = Prompt::None;
  bool voice_ = true;
  bool open_ = true;
  std::string openProblem_;
  CallKind kind_ = CallKind::Voice;
  bool callUp_ = false;            // the modem went off hook for a call
  std::deque<std::string> setup_;  // commands still to send before the dial
  std::string number_;
  std::string pendingDial_;  // a dial asked for while the line is freed
  CallKind pendingKind_ = CallKind::Voice;
  bool dialPending_ = false;
  std::string samples_;     // the prompt waiting for "CONNECT"
  std::string nextPrompt_;  // a prompt asked for while one is cut
  int maxAttempts_ = 3;
  int retryWait_ = 60;
  int attemptsLeft_ = 0;
  std::int64_t deadline_ = 0;  // TickMs of a time-out, 0 for none
  std::int64_t lastWriteMs_ = 0;
  std::int64_t drainedMs_ = 0;  // when the output was first seen empty, 0 while it is not
  Escape escape_ = Escape::GuardBefore;
  int escapeTries_ = 0;
  std::string line_;
  bool dle_ = false;  // a DLE ended the last read
};

}  // namespace quorlen
