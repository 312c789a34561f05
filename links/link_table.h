#pragma once
// The rules of the link table: how a row of the "Multi Port" window (its
// check boxes and edits) maps to the link settings, and the credentials of
// the "MMC" box. GUI-free: the window copies its controls into these structs
// and shows what they hold afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlen {

// What the password edits show instead of a stored password.
inline constexpr std::string_view kPasswordMask = "********";
// Credentials are cut to this many characters.
inline constexpr std::size_t kCredentialLength = 8;
// Exchange names typed in a row are cut to this many characters.
inline constexpr std::size_t kRowNameLength = 18;

enum class EditColour : std::uint8_t { Normal, Yellow, Red };

struct LinkRow {
  bool active = false;  // PPortNN
  bool epg = false;     // Epg1_NN
  bool mmc = false;     // MMC1_NN
  std::string host;     // PportHostNN
  std::string port;     // PPortPortNN
  std::string name;     // PportNameNN
  std::string logOn;    // LogOnNN
  EditColour hostColour = EditColour::Normal;
  EditColour portColour = EditColour::Normal;
  EditColour nameColour = EditColour::Normal;  // red: white text
  EditColour logOnColour = EditColour::Normal;
};

// The "MMC" box.
struct CredentialEdits {
  std::string user;             // EpgUserid1
  std::string password;         // EpgPassword1
  std::string ldev;             // EpgLdev1
  std::string monitorPassword;  // the test monitor's own password
  bool debugWindows = false;    // CreateDebugWindows1
};

// A credential as stored: upper case, at most 8 characters.
std::string CredentialText(std::string_view edit);
// A password edit taken over: unchanged while it shows the mask, else the
// new value; the edit then shows the mask, or stays empty.
void TakePassword(std::string& edit, std::string& stored);
// The text of a password edit for a stored password.
inline std::string PasswordShown(const std::string& stored) {
  return stored.empty() ? std::string() : std::string(kPasswordMask);
}
// A port edit as a port number: 1..65535, blanks around allowed; nothing for
// anything else.
std::optional<std::uint16_t> RowPort(std::string_view edit);
// A port as the row shows it: five characters, right-aligned.
std::string PortShown(std::uint16_t port);
// Blanks cut at both ends.
std::string Trimmed(std::string_view text);

}  // namespace quorlen
