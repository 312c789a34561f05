#pragma once
// What the call-out engine asks of the world: the telephone line (a voice or
// data modem), the e-mail sender, the companion programs reached by local
// messages, and its window. Production code plugs in the modem driver, the
// libcurl sender and the local-message client; tests plug in fakes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorlen {

// What a dial is for: a person's voice call (answered with the modem in voice
// mode), a data call (the other PC: carrier, then on-line data), or tones
// only (the pager: the number and the pager's identity are dialled, and the
// modem stays in command mode off hook until the hang-up).
enum class CallKind { Voice, Data, Tones };

// Events of the telephone line, delivered to the engine.
class TelephonyEvents {
 public:
  virtual ~TelephonyEvents() = default;
  virtual void TapiDevice1TapiConnect() = 0;
  virtual void TapiDevice1TapiFail() = 0;
  virtual void TapiDevice1TapiPortOpen() = 0;
  virtual void TapiDevice1TapiPortClose() = 0;
  // callState 0 = no call; text: what the device says about the event
  // (logged when not empty).
  virtual void TapiDevice1TapiStatus(int callState, const std::string& text) = 0;
  virtual void TapiDevice1TapiDTMF1(char key) = 0;
  // The prompt being played ended (or was cut).
  virtual void TapiDevice1TapiWaveNotify1() = 0;
};

class ITelephony {
 public:
  virtual ~ITelephony() = default;
  virtual void SetEvents(TelephonyEvents* events) = 0;
  // Dials; the answer, or the failure after the device's own redials,
  // comes as an event. Without a modem the failure comes at once. A call
  // still up is hung up first.
  virtual void Dial(const std::string& number, CallKind kind) = 0;
  // Hangs up any call, leaving the modem on hook in command mode.
  virtual void CancelCall() = 0;
  // The program closes or call-out is switched off: waits, at most
  // timeoutMs, until a hang-up under way has been sent and answered.
  virtual void FinishHangUp(int timeoutMs) = 0;
  // The device's own redial of a failed dial.
  virtual void SetRedial(int maxAttempts, int retryWaitSeconds) = 0;
  // Whether a person's call is made with the modem in voice mode.
  virtual void SetVoiceMode(bool on) = 0;
  virtual bool PortOpen() const = 0;
  // A data call is connected.
  virtual bool Carrier() const = 0;
  virtual std::size_t OutputFree() const = 0;
  // Nothing written waits in the port any more. Written data is never
  // thrown away: the hang-up of a data call waits until it has left.
  virtual bool OutputEmpty() const = 0;
  // Data for the far end of a data call; nothing else is sent.
  virtual void Write(std::string_view bytes) = 0;
  // Starts a prompt (a wave file); false when it cannot be played.
  virtual bool PlayWave(const std::string& path) = 0;
  virtual void StopWave() = 0;
};

enum class MailKind { AllDestinations, HelpDeskOnly, Compressed };

// A recipient the mail server refused, with the server's answer.
struct RefusedRecipient {
  std::string address;
  std::string answer;
  bool operator==(const RefusedRecipient&) const = default;
};

// The alarm e-mail. The session's end comes back through
// CallOutEngineEvents::MailSessionEnded.
class IMailSender {
 public:
  virtual ~IMailSender() = default;
  virtual void SendEmail(MailKind kind) = 0;
  // Gives a running session up. Its end is not reported (the engine says
  // why it gave up); a session that had ended on its own before is.
  virtual void Abort() = 0;
  // On the main thread: passes on what a background session reported.
  virtual void Poll() = 0;
};

// The companion programs, reached by local messages to the window of their
// title.
class CompanionMessages {
 public:
  virtual ~CompanionMessages() = default;
  virtual bool WindowExists(const std::string& title) = 0;
  // Sends a 260-byte payload (text, code); false when the window is missing.
  virtual bool Send(const std::string& title, std::uint32_t message, std::uint32_t code,
                    const std::string& text) = 0;
};

inline constexpr const char* kModemSharingTitle = "Kelpo";
inline constexpr const char* kDialUpTitle = "RAS Dial";

// The GSM modem that the call-out set-up's "Test SMS" sends through: one
// SMS at a time on a serial device. The modem's answers go to the call-out
// log, the result ("SMS sent!" or "Failed at nn") to the call-out list,
// which the "Call-Out" window shows.
class SmsChannel {
 public:
  virtual ~SmsChannel() = default;
  // Sends one SMS through the modem on device (opened on first use, kept
  // open while the device stays the same); nothing while one is under way.
  virtual void SendSMS(const std::string& device, const std::string& destination,
                       const std::string& text) = 0;
  virtual bool Busy() const = 0;
  // Another device was chosen: a send under way ends as failed (listed so),
  // and the port closes.
  virtual void ClosePort() = 0;
};

// The call-out window as the engine shows and hides it.
class CallOutWindow {
 public:
  virtual ~CallOutWindow() = default;
  virtual void ShowAndRaise() = 0;
  virtual void Hide() = 0;
};

}  // namespace quorlen
