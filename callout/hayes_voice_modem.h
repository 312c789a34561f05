#pragma once
// A voice modem driven with the V.253 AT commands, as the call-out engine's
// line: "AT+FCLASS=8" and "AT+VSM=" before a voice dial "ATD<number>;",
// "VCON" when answered; prompts sent after "AT+VTX" with every DLE doubled
// and ended by <DLE><ETX> (cut by <DLE><CAN>); keys arrive as <DLE> and the
// digit, a hang-up of the other side as <DLE>b, d or l or "NO CARRIER". A
// data call (the other PC) waits for "CONNECT". Bytes in by Feed, out by
// the write function; time from the clock, read at every Tick. The serial
// port itself is outside (QSerialPort in the program, a pty in tests).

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

class HayesVoiceModem final : public ITelephony {
 public:
  using Writer = std::function<void(std::string_view)>;
  using PromptLoader = std::function<std::string(const std::string&)>;
  HayesVoiceModem(const Clock& clock, Writer write, PromptLoader loadPrompt, ModemConfig config);

  void Feed(std::string_view bytes);
  void Tick();
  // The device went away: a call ends, a dial fails.
  void Vanished();
  void SetOpen(bool open) { open_ = open; }
  // New commands for the next dial (the setup dialog's "Setup").
  void SetConfig(ModemConfig config) { config_ = std::move(config); }

  // ITelephony.
  void SetEvents(TelephonyEvents* events) override { events_ = events; }
  void Dial(const std::string& number) override;
  void CancelCall() override;
  void SetRedial(int maxAttempts, int retryWaitSeconds) override;
  void SetVoiceMode(bool on) override { voice_ = on; }
  bool PortOpen() const override { return open_; }
  bool Carrier() const override { return state_ == State::DataCall; }
  std::size_t OutputFree() const override { return 4096; }
  bool OutputEmpty() const override { return true; }
  void Write(std::string_view bytes) override;
  void Flush() override {}
  bool PlayWave(const std::string& path) override;
  void StopWave() override;

  static constexpr std::size_t kLineMax = 1024;

 private:
  enum class State { Idle, Setup, Dialling, RetryWait, Voice, DataCall, HangingUp };
  enum class Prompt { None, AwaitConnect, Playing, Cutting };
  void StartDial();
  void SendCommand(const std::string& command);
  void Line(const std::string& line);
  void DialFailed();
  void Dropped();
  void Dle(char c);

  const Clock& clock_;
  Writer write_;
  PromptLoader loadPrompt_;
  ModemConfig config_;
  TelephonyEvents* events_ = nullptr;
  State state_ = State::Idle;
  Prompt prompt_ = Prompt::None;
  bool voice_ = true;
  bool open_ = true;
  std::deque<std::string> setup_;  // commands still to send before the dial
  std::string number_;
  std::string pendingDial_;  // a dial asked for while hanging up
  bool dialPending_ = false;
  std::string samples_;     // the prompt waiting for "CONNECT"
  std::string nextPrompt_;  // a prompt asked for while one is cut
  int maxAttempts_ = 3;
  int retryWait_ = 60;
  int attemptsLeft_ = 0;
  std::int64_t deadline_ = 0;  // TickMs of a time-out, 0 for none
  std::string line_;
  bool dle_ = false;  // a DLE ended the last read
};

}  // namespace quorlen
