#pragma once
// A scripted Hayes modem on the master side of a RawPty, for tests of whole
// call-outs: it answers each dial as the script says, passes on-line data on
// to the far end until the escape ("+++" between two seconds of silence, by
// the test's clock), and records every byte it receives.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/raw_pty.h"

namespace quorlen::testing {

struct ScriptedModem {
  const RawPty* pty = nullptr;
  const FakeClock* clock = nullptr;
  std::map<std::string, std::string> answers;  // dial command -> result
  std::string heard;                           // every byte received, in order
  std::string farEnd;                          // the on-line data passed on to the far end
  bool online = false, voice = false;
  std::string command;
  std::int64_t lastDataMs = 0, escapeMs = -1;
  bool guardsKept = true;
  bool lastCommandWasAckedAth = false;
  bool sendFailed = false;
  std::vector<char> keys;  // pressed, one at a time, while a voice call is silent

  void Send(const std::string& bytes) { sendFailed = !pty->Send(bytes) || sendFailed; }
  void Feed(const std::string& bytes) {
    if (bytes.empty()) return;  // nothing read: silence, not data
    heard += bytes;
    const std::int64_t now = clock->TickMs();
    if (online) {
      if (bytes == "+++") {
        if (now - lastDataMs < 1000) guardsKept = false;
        escapeMs = now;
      } else {
        escapeMs = -1;  // data within the guard time: no escape
        lastDataMs = now;
        farEnd += bytes;
      }
      return;
    }
    for (const char c : bytes) {
      if (c == '\r') {
        if (!command.empty()) Command(command);
        command.clear();
      } else if (static_cast<unsigned char>(c) >= 0x20) {
        command += c;
      }
    }
  }
  // The silence after an escape has lasted: back to command mode.
  void Quiet() {
    if (online && escapeMs >= 0 && clock->TickMs() - escapeMs >= 1000) {
      online = false;
      escapeMs = -1;
      Send("OK\r\n");
    }
  }
  void Command(const std::string& c) {
    lastCommandWasAckedAth = false;
    if (c == "ATH") {
      voice = false;
      lastCommandWasAckedAth = true;
      Send("OK\r\n");
      return;
    }
    if (c.rfind("ATD", 0) != 0) {
      Send("OK\r\n");
      return;
    }
    const auto a = answers.find(c);
    const std::string result = a == answers.end() ? "NO DIALTONE" : a->second;
    Send(result + "\r\n");
    if (result.rfind("CONNECT", 0) == 0) {
      online = true;
      lastDataMs = clock->TickMs();
    }
    voice = result == "VCON";
  }
  bool PressKey() {
    if (!voice || keys.empty()) return false;
    Send(std::string{'\x10', keys.front()});  // DLE and the key
    keys.erase(keys.begin());
    return true;
  }
};

}  // namespace quorlen::testing
