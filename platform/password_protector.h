#pragma once
// Passwords kept in the settings file are sealed with a secret key that lives
// outside the data folder, in a file only the user may read. A sealed value is
// "ENC1:" followed by the base64 text of nonce and ciphertext; the key is made
// at random the first time a password is sealed. There is no built-in key:
// copying the settings file to another account or machine does not carry the
// passwords along.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quorlen {

class PasswordProtector {
 public:
  static constexpr std::string_view kPrefix = "ENC1:";
  static constexpr std::size_t kKeySize = 32;

  // keyFile: where the key is kept (created on first use with mode 0600, its
  // folder with mode 0700). A key is only taken from, and only made in, a
  // folder of the user's own that no one else may write, and a key file of
  // another user's is never used: whoever owns it could read every password
  // sealed with it, or put in a key of their choosing.
  explicit PasswordProtector(std::string keyFile);
  ~PasswordProtector();
  PasswordProtector(const PasswordProtector&) = delete;
  PasswordProtector& operator=(const PasswordProtector&) = delete;

  // The key file in the user's configuration folder: $XDG_CONFIG_HOME, else
  // ~/.config (the home of $HOME, else of the user's account), then
  // "quorlen/password.key". Empty when the user has no home: the key is
  // never put in a folder others share, such as /tmp.
  static std::string DefaultKeyFile();

  // True when text has the sealed form's prefix.
  static bool IsProtected(std::string_view text);

  // The sealed form of plain, or nothing when no key could be read or made
  // (LastError() then tells why).
  std::optional<std::string> Protect(std::string_view plain);

  // The plain text of a sealed value, or nothing when text is not sealed, the
  // key is missing, or the value was sealed under another key or altered.
  std::optional<std::string> Unprotect(std::string_view text);

  // errno of the last failure to read or create the key file (0 = none),
  // and why in words, naming the file or folder.
  int LastError() const { return lastError_; }
  const std::string& Problem() const { return problem_; }
  const std::string& KeyFile() const { return keyFile_; }

 private:
  bool LoadKey(bool create);
  bool Fail(int err, std::string problem);
  // False (with the problem) when the key's folder is another user's or
  // others may write it.
  bool TrustFolder();

  std::string keyFile_;
  std::array<unsigned char, kKeySize> key_{};
  bool haveKey_ = false;
  int lastError_ = 0;
  std::string problem_;
};

}  // namespace quorlen
