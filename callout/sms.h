#pragma once
// Short messages through a GSM modem in PDU mode: the SMS-SUBMIT PDU with
// the text in the GSM 03.38 default alphabet packed into 7-bit septets, and
// the AT command sequence that hands it to the modem, driven by the bytes
// the modem answers and a 100 ms tick.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen {

inline constexpr std::size_t kSmsMaxSeptets = 160;

std::string ByteToHex(std::uint8_t value);
// The text (Latin-1) in the default alphabet: characters of the extension
// table take an escape and count two; characters it lacks become "?". Cut
// where the next character would pass maxSeptets.
std::vector<std::uint8_t> ToGsm7(std::string_view text, std::size_t maxSeptets = kSmsMaxSeptets);
// The septets packed into octets, least significant bits first, in hex.
std::string PackGsm7Bit(const std::vector<std::uint8_t>& septets);
// The SMS-SUBMIT PDU in hex; nothing (and why in *error) for a destination
// that is not 1 to 20 digits.
std::optional<std::string> BuildSmsPdu(std::string_view destination, std::string_view text,
                                       std::string* error = nullptr);

// Sends one SMS: "AT", the set-up commands, "AT+CMGS=" and the PDU, each
// waiting for its answer. The result line is "SMS sent!" or "Failed at "
// and the step in two digits.
class SmsAtSequencer {
 public:
  // write: bytes to the modem; log: every line the modem answers, once,
  // whole (a prompt or an answer the send ended on included).
  SmsAtSequencer(std::function<void(std::string_view)> write,
                 std::function<void(const std::string&)> log);

  // Starts a send; false (result set) when the destination is refused.
  bool SendSMS(const std::string& destination, const std::string& text);
  void Feed(std::string_view bytes);  // what the modem sent
  void Tick100ms();
  bool Busy() const { return phase_ != Phase::Idle; }
  const std::string& Result() const { return result_; }
  // Ends a send at once as failed (the program closes).
  void Abort();

 private:
  enum class Phase {
    Idle,
    FirstAt,
    CtrlZ,
    SecondAt,
    AndK,
    Init,
    Pause,
    Cmgs,
    Pdu,
  };
  void SendAtCommand(const std::string& command, const std::string& expect);
  void Answered(bool ok);
  void Finish(bool ok);
  // The answer line collected is logged (when not empty) and a new one begins.
  void LogLine();

  std::function<void(std::string_view)> write_;
  std::function<void(const std::string&)> log_;
  Phase phase_ = Phase::Idle;
  int step_ = 0;
  std::string pdu_;
  std::string expect_;
  std::string line_;  // the answer line being collected (cut at 1 KB)
  // Where in line_ the answer to the command last written can start.
  std::size_t matchFrom_ = 0;
  int timeout_ = 0;
  int timeoutSetting_ = 30;
  std::string result_;
};

}  // namespace quorlen
