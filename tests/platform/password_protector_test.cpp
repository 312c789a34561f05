/*
 * Tests the password protector. It seals secrets under a raw key file that it creates with private
 * modes, and opens them again in a later run. It refuses wrong keys and altered or malformed text,
 * and it leaves alone a key file it cannot read. The key's default place follows XDG_CONFIG_HOME
 * or HOME.
 */
#include "platform/password_protector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;

// Returns the permission bits only, so a result compares directly with 0600 or 0700. A failed stat
// is reported as a test failure.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(PasswordProtector, SealsUnderAPrivateKeyAndOpensAgain) {
  TempDir dir;
  const std::string keyFile = dir / "config/quorlen/password.key";
  PasswordProtector box(keyFile);
  auto sealed = box.Protect("s3cret");
  ASSERT_TRUE(sealed);
  EXPECT_TRUE(sealed->starts_with("ENC1:"));
  EXPECT_EQ(sealed->find("s3cret"), std::string::npos);
  // Sealing the same password twice must give different text, so equal stored values do not reveal
  // equal passwords.
  EXPECT_NE(box.Protect("s3cret"), sealed);  // a fresh nonce every time
  EXPECT_EQ(ModeOf(keyFile), 0600u);
  // The missing config/quorlen folders are created by sealing, and the last of them gets mode
  // 0700.
  EXPECT_EQ(ModeOf(dir / "config/quorlen"), 0700u);
  // The key file holds only the raw key bytes, exactly kKeySize of them.
  EXPECT_EQ(dir.ReadFile("config/quorlen/password.key").size(), PasswordProtector::kKeySize);

  PasswordProtector later(keyFile);  // a later run of the program
  EXPECT_EQ(later.Unprotect(*sealed), "s3cret");
  // A 255-character password round-trips as well as a short one.
  EXPECT_EQ(later.Unprotect(*later.Protect(std::string(255, 'p'))), std::string(255, 'p'));
}

TEST(PasswordProtector, RefusesWhatItCannotOpen) {
  TempDir dir;
  PasswordProtector box(dir / "a.key");
  const std::string sealed = *box.Protect("pw");

  PasswordProtector other(dir / "b.key");
  other.Protect("make a key");
  EXPECT_FALSE(other.Unprotect(sealed));  // another key

  PasswordProtector none(dir / "missing.key");
  EXPECT_FALSE(none.Unprotect(sealed));
  // Opening with a missing key must fail without creating the key file.
  EXPECT_FALSE(std::ifstream(dir / "missing.key").good());  // opening never makes a key

  std::string altered = sealed;
  // Index 10 lies past the five-character "ENC1:" prefix, so one character of the sealed body
  // changes. That must be refused.
  altered[10] = altered[10] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(box.Unprotect(altered));
  EXPECT_FALSE(box.Unprotect("pw"));
  EXPECT_FALSE(box.Unprotect("ENC1:"));
  EXPECT_FALSE(box.Unprotect("ENC1:not base64!"));
  // A 20-character piece of a real body is valid base64 but too short to open.
  EXPECT_FALSE(box.Unprotect("ENC1:" + sealed.substr(5, 20)));
}

TEST(PasswordProtector, NeverReplacesAKeyFileItDoesNotUnderstand) {
  TempDir dir;
  // A five-byte key file is the wrong size. Sealing fails and the file is left as it was.
  dir.WriteFile("odd.key", "short");
  PasswordProtector box(dir / "odd.key");
  EXPECT_FALSE(box.Protect("pw"));
  EXPECT_NE(box.LastError(), 0);
  EXPECT_EQ(dir.ReadFile("odd.key"), "short");

  dir.WriteFile("file", "x");
  // The parent "file" is a plain file, so the key's folder cannot be made and the error is
  // recorded.
  PasswordProtector blocked(dir / "file/password.key");  // its folder cannot be made
  EXPECT_FALSE(blocked.Protect("pw"));
  EXPECT_NE(blocked.LastError(), 0);
}

TEST(PasswordProtector, KeyLivesInTheUsersConfigurationFolder) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = oldXdg ? oldXdg : "";
  ::setenv("XDG_CONFIG_HOME", "/home/u/.cfg", 1);
  EXPECT_EQ(PasswordProtector::DefaultKeyFile(), "/home/u/.cfg/quorlen/password.key");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  const char* home = std::getenv("HOME");
  // The HOME fallback is checked only when HOME is absolute.
  if (home != nullptr && home[0] == '/') {
    EXPECT_EQ(PasswordProtector::DefaultKeyFile(),
              std::string(home) + "/.config/quorlen/password.key");
  }
  if (oldXdg) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace quorlen
