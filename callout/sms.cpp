/*
 * Turns a destination and Latin-1 text into an SMS-SUBMIT PDU in hex and steps a modem through the
 * AT commands that submit it. The text is mapped through a 256-entry table to default-alphabet
 * septets, which are packed into hex octets behind the digit-swapped number. SmsAtSequencer writes
 * one command at a time: Feed matches the modem's bytes against the expected answer, Tick100ms
 * counts the wait down, and either outcome goes to Answered, which picks the next command or ends
 * in Finish with the result line.
 */
#include "callout/sms.h"

#include <array>

#include "core/small_routines.h"

namespace quorlen {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
// Bytes of an answer line past this bound are dropped until its line feed; matching only sees the
// kept part.
constexpr std::size_t kLineMax = 1024;

// The default alphabet by Latin-1 code: the septet, 0x80 + septet for the
// extension table, 0xFF where the alphabet has no such character.
std::array<std::uint8_t, 256> MakeTable() {
  // Printable ASCII starts as itself and the lists below override it, so they must come after this
  // loop: '@' ends as septet 0x00, and '`' is set back to 0xFF and so sent as '?'.
  std::array<std::uint8_t, 256> t{};
  t.fill(0xFF);
  for (int c = 0x20; c < 0x7F; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
  const std::pair<int, int> basic[] = {
      {'@', 0x00},  {0xA3, 0x01}, {'$', 0x02},  {0xA5, 0x03}, {0xE8, 0x04}, {0xE9, 0x05},
      {0xF9, 0x06}, {0xEC, 0x07}, {0xF2, 0x08}, {0xC7, 0x09}, {'\n', 0x0A}, {0xD8, 0x0B},
      {0xF8, 0x0C}, {'\r', 0x0D}, {0xC5, 0x0E}, {0xE5, 0x0F}, {'_', 0x11},  {0xC6, 0x1C},
      {0xE6, 0x1D}, {0xDF, 0x1E}, {0xC9, 0x1F}, {0xA4, 0x24}, {0xA1, 0x40}, {0xC4, 0x5B},
      {0xD6, 0x5C}, {0xD1, 0x5D}, {0xDC, 0x5E}, {0xA7, 0x5F}, {0xBF, 0x60}, {0xE4, 0x7B},
      {0xF6, 0x7C}, {0xF1, 0x7D}, {0xFC, 0x7E}, {0xE0, 0x7F}, {'`', 0xFF},
  };
  for (auto [c, s] : basic) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(s);
  const std::pair<int, int> extension[] = {{'\f', 0x0A}, {'^', 0x14},  {'{', 0x28},
                                           {'}', 0x29},  {'\\', 0x2F}, {'[', 0x3C},
                                           {'~', 0x3D},  {']', 0x3E},  {'|', 0x40}};
  // The 0x80 flag tells ToGsm7 to write the escape first and count two septets: '{' is stored as
  // 0xA8 and sent as 0x1B, 0x28.
  for (auto [c, s] : extension)
    t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(0x80 | s);
  return t;
}

}  // namespace

std::string ByteToHex(std::uint8_t value) {
  static const char kHex[] = "0123456789ABCDEF";
  return {kHex[value >> 4], kHex[value & 0x0F]};
}

std::vector<std::uint8_t> ToGsm7(std::string_view text, std::size_t maxSeptets) {
  static const std::array<std::uint8_t, 256> table = MakeTable();
  std::vector<std::uint8_t> out;
  for (const char ch : text) {
    std::uint8_t s = table[static_cast<unsigned char>(ch)];
    if (s == 0xFF) s = '?';
    const std::size_t need = (s & 0x80) ? 2 : 1;
    // The text is cut here, not skipped: with 159 of 160 septets used, a '{' ends the output even
    // if plain characters follow.
    if (out.size() + need > maxSeptets) break;
    if (s & 0x80) out.push_back(kEscape);
    out.push_back(s & 0x7F);
  }
  return out;
}

// Septets enter least significant bits first: 0x41 then 0x42 leave 0x2141 with 14 bits, "41" is
// emitted, and the 6 bits left give a final "21", so "4121"; eight septets fill seven octets
// exactly.
std::string PackGsm7Bit(const std::vector<std::uint8_t>& septets) {
  std::string hex;
  std::uint32_t acc = 0;
  int bits = 0;
  for (const std::uint8_t s : septets) {
    acc |= static_cast<std::uint32_t>(s & 0x7F) << bits;
    bits += 7;
    while (bits >= 8) {
      hex += ByteToHex(static_cast<std::uint8_t>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) hex += ByteToHex(static_cast<std::uint8_t>(acc & 0xFF));
  return hex;
}

std::optional<std::string> BuildSmsPdu(std::string_view destination, std::string_view text,
                                       std::string* error) {
  const bool digits = !destination.empty() && destination.size() <= 20 &&
                      destination.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digits) {
    if (error != nullptr) *error = "The SMS number must be 1 to 20 digits";
    return std::nullopt;
  }
  std::string padded(destination);
  // An odd count is padded with 'F' before the pairs are swapped: "12345" becomes "2143F5".
  if (padded.size() % 2 != 0) padded += 'F';
  std::string swapped;
  for (std::size_t i = 0; i < padded.size(); i += 2) {
    swapped += padded[i + 1];
    swapped += padded[i];
  }
  const std::vector<std::uint8_t> septets = ToGsm7(text);
  // The length fields count the destination's digits before padding and the septets with escapes,
  // not the packed octets: "12345" and "AB" give "05" and "02".
  return "001100" + ByteToHex(static_cast<std::uint8_t>(destination.size())) + "91" + swapped +
         "0000AA" + ByteToHex(static_cast<std::uint8_t>(septets.size())) + PackGsm7Bit(septets);
}

SmsAtSequencer::SmsAtSequencer(std::function<void(std::string_view)> write,
                               std::function<void(const std::string&)> log)
    : write_(std::move(write)), log_(std::move(log)) {}

bool SmsAtSequencer::SendSMS(const std::string& destination, const std::string& text) {
  std::string error;
  const std::optional<std::string> pdu = BuildSmsPdu(destination, text, &error);
  if (!pdu) {
    result_ = error;
    return false;
  }
  pdu_ = *pdu;
  result_.clear();
  step_ = 0;
  // Waits are in 100 ms ticks: three seconds for each set-up answer.
  timeoutSetting_ = 30;
  phase_ = Phase::FirstAt;
  SendAtCommand("AT\r", "OK");
  return true;
}

void SmsAtSequencer::SendAtCommand(const std::string& command, const std::string& expect) {
  expect_ = expect;
  timeout_ = timeoutSetting_;
  // What the line held before the command was written (the rest of the
  // answer before it) answers nothing; the line itself is logged whole at
  // its end.
  matchFrom_ = line_.size();
  write_(command + "\r");
}

void SmsAtSequencer::LogLine() {
  if (log_ && !line_.empty()) log_(line_);
  line_.clear();
  matchFrom_ = 0;
}

void SmsAtSequencer::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (c == '\n') {
      LogLine();
      continue;
    }
    if (c != '\r' && line_.size() < kLineMax) line_ += c;
    // The expectation is checked after every byte, so an answer without a line end, such as the
    // ">" prompt, matches at once; expect_ is cleared before Answered, which may set the next one
    // from the line's current end.
    if (phase_ != Phase::Idle && !expect_.empty() &&
        line_.find(expect_, matchFrom_) != std::string::npos) {
      expect_.clear();
      Answered(true);
    }
  }
}

void SmsAtSequencer::Tick100ms() {
  if (phase_ == Phase::Idle) return;
  if (timeout_ > 0) --timeout_;
  if (timeout_ > 0) return;
  if (phase_ == Phase::Pause) {
    timeoutSetting_ = 400;
    step_ = 6;
    phase_ = Phase::Cmgs;
    // The length is the PDU's octets after its first one: a 28-character PDU gives (28 - 2) / 2 =
    // 13; the 400-tick wait also covers the PDU's confirmation.
    SendAtCommand(
        "AT+CMGS=" + IntToStrPad(static_cast<std::uint16_t>((pdu_.size() - 2) / 2), 3, true) + "\r",
        ">");
    return;
  }
  expect_.clear();
  Answered(false);
}

void SmsAtSequencer::Answered(bool ok) {
  switch (phase_) {
    case Phase::FirstAt:
      if (ok) {
        step_ = 3;
        phase_ = Phase::AndK;
        SendAtCommand("AT&K3E1\r", "OK");
      } else {
        write_("\x1A");
        step_ = 2;
        phase_ = Phase::CtrlZ;
        SendAtCommand("\x1A\r", "ERROR");
      }
      break;
    case Phase::CtrlZ:  // its answer does not count
      phase_ = Phase::SecondAt;
      SendAtCommand("AT\r", "OK");
      break;
    case Phase::SecondAt:
      if (!ok) return Finish(false);
      step_ = 3;
      phase_ = Phase::AndK;
      SendAtCommand("AT&K3E1\r", "OK");
      break;
    case Phase::AndK:
      if (!ok) return Finish(false);
      step_ = 4;
      phase_ = Phase::Init;
      SendAtCommand("AT E1 H0 Q0 V1 S0=0 +FCLASS=1\r", "OK");
      break;
    case Phase::Init:
      if (!ok) return Finish(false);
      phase_ = Phase::Pause;  // about a second before the message
      // Only Tick100ms ends this pause, after 11 ticks: expect_ is already empty, so nothing the
      // modem sends meanwhile matches.
      timeout_ = 11;
      break;
    case Phase::Cmgs:
      if (!ok) return Finish(false);
      step_ = 7;
      phase_ = Phase::Pdu;
      SendAtCommand(pdu_ + "\x1A", "+CMGS:");
      break;
    case Phase::Pdu:
      Finish(ok);
      break;
    default:
      break;
  }
}

void SmsAtSequencer::Finish(bool ok) {
  // A send given up may leave an answer without its line end (the prompt
  // "> " of a message never confirmed): it is logged now. A send that
  // succeeded has the rest of its answer's line still to come.
  if (!ok) LogLine();
  phase_ = Phase::Idle;
  expect_.clear();
  result_ =
      ok ? "SMS sent!" : "Failed at " + IntToStrPad(static_cast<std::uint16_t>(step_), 2, true);
}

void SmsAtSequencer::Abort() {
  // An idle sequencer is left alone, so the result of a send that already ended stays.
  if (phase_ != Phase::Idle) Finish(false);
}

}  // namespace quorlen
