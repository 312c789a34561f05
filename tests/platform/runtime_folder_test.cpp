// Which runtime folders the local endpoints may live in: only one of this
// user that nobody else may enter; a missing one is made when it can be, and
// nothing falls back to a shared folder.
#include "platform/runtime_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;

TEST(RuntimeFolder, OnlyAPrivateFolderOfThisUserWillDo) {
  const uid_t me = ::getuid();
  struct Case {
    const char* name;
    // Prepares the folder below base; returns the candidate.
    std::function<std::string(const TempDir& base)> make;
    // The uid CheckRuntimeFolder must find as the owner. Passing me + 1 makes a folder this
    // process just made count as someone else's.
    uid_t uid;
    // A non-null value is matched as a substring of got.problem, so only its telling part, such as
    // "has mode 0755, not 0700", is listed.
    const char* problem;  // nullptr: usable
  } cases[] = {
      {"private folder",
       [](const TempDir& b) {
         ::mkdir((b / "run").c_str(), 0700);
         return b / "run";
       },
       me, nullptr},
      {"missing folder is made 0700", [](const TempDir& b) { return b / "run"; }, me, nullptr},
      {"trailing slash",
       [](const TempDir& b) {
         ::mkdir((b / "run").c_str(), 0700);
         // The usable branch checks that got.path does not end in '/', so this case passes only if
         // the trailing slash is dropped.
         return b / "run/";
       },
       me, nullptr},
      {"link to a private folder",
       [](const TempDir& b) {
         ::mkdir((b / "real").c_str(), 0700);
         EXPECT_EQ(::symlink((b / "real").c_str(), (b / "run").c_str()), 0);
         // The candidate is the link itself. The usable branch uses lstat on got.path, so this
         // passes only if the result is the resolved target, not the link.
         return b / "run";
       },
       me, nullptr},
      {"missing parent", [](const TempDir& b) { return b / "gone/run"; }, me,
       "cannot be made: No such file"},
      {"another user's folder",
       [](const TempDir& b) {
         ::mkdir((b / "run").c_str(), 0700);
         // The setup is the same as the private case; only the expected uid differs, so the owner
         // check alone must refuse it.
         return b / "run";
       },
       me + 1, "belongs to another user"},
      {"others may enter",
       [](const TempDir& b) {
         ::mkdir((b / "run").c_str(), 0700);
         ::chmod((b / "run").c_str(), 0755);
         // chmod after mkdir sets the exact bits, because mkdir's mode is reduced by the umask.
         // That lets the expected message name 0755.
         return b / "run";
       },
       me, "has mode 0755, not 0700"},
      {"group may write",
       [](const TempDir& b) {
         ::mkdir((b / "run").c_str(), 0700);
         ::chmod((b / "run").c_str(), 0770);
         return b / "run";
       },
       me, "has mode 0770, not 0700"},
      {"shared temporary folder",
       [](const TempDir& b) {
         ::mkdir((b / "tmp").c_str(), 0700);
         ::chmod((b / "tmp").c_str(), 01777);
         // 01777 adds the sticky bit, and the expected text shows 1777, so the reported mode
         // includes that bit and not only the rwx bits.
         return b / "tmp";
       },
       me, "has mode 1777, not 0700"},
      {"link to a shared folder",
       [](const TempDir& b) {
         ::mkdir((b / "real").c_str(), 0700);
         ::chmod((b / "real").c_str(), 0777);
         EXPECT_EQ(::symlink((b / "real").c_str(), (b / "run").c_str()), 0);
         // The mode is judged on the link's target: the message names the target's 0777 although
         // the candidate is a private-looking link.
         return b / "run";
       },
       me, "has mode 0777, not 0700"},
      {"a file",
       [](const TempDir& b) {
         b.WriteFile("run", "x");
         return b / "run";
       },
       me, "is not a folder"},
      {"relative path", [](const TempDir&) { return std::string("run"); }, me,
       "is not an absolute path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir base;
    // candidate is kept as given, so the failure branch can check that the message quotes this
    // exact string, not a resolved or trimmed path.
    const std::string candidate = c.make(base);
    const RuntimeFolder got = CheckRuntimeFolder(candidate, c.uid);
    if (c.problem == nullptr) {
      ASSERT_TRUE(got.usable()) << got.problem;
      EXPECT_TRUE(got.problem.empty());
      EXPECT_NE(got.path.back(), '/');
      struct stat st {};
      // lstat, not stat: a link left in got.path would show as a link and fail the S_ISDIR check,
      // so this proves links were resolved.
      ASSERT_EQ(::lstat(got.path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));  // links resolved
      // Masking with 0777 drops the type and sticky bits. In the missing-folder case this also
      // proves the folder was made with 0700.
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    } else {
      EXPECT_FALSE(got.usable());
      EXPECT_TRUE(got.path.empty());
      EXPECT_NE(got.problem.find(c.problem), std::string::npos) << got.problem;
      // The problem names the folder the user set.
      EXPECT_NE(got.problem.find("\"" + candidate + "\""), std::string::npos) << got.problem;
    }
  }
}

TEST(RuntimeFolder, MadeUnderAPermissiveUmaskStillPrivate) {
  TempDir base;
  // With umask 0, a folder made with a wide mode would keep it. The check shows CheckRuntimeFolder
  // yields 0700 whatever the mask, and the old mask is restored before any assertion can return
  // early.
  const mode_t old = ::umask(0);
  const RuntimeFolder got = CheckRuntimeFolder(base / "run", ::getuid());
  ::umask(old);
  ASSERT_TRUE(got.usable()) << got.problem;
  struct stat st {};
  ASSERT_EQ(::stat(got.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RuntimeFolder, TheCandidateIsXdgRuntimeDirElseTheUsersRunFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // getenv's pointer may not survive the setenv calls below, so the value is copied into keep
  // first.
  const std::string keep = saved != nullptr ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "/somewhere/run", 1);
  EXPECT_EQ(RuntimeFolderCandidate(), "/somewhere/run");
  ::setenv("XDG_RUNTIME_DIR", "", 1);
  // An empty XDG_RUNTIME_DIR is treated like an unset one. Both fall back to /run/user/<uid>, for
  // example /run/user/1000 for uid 1000.
  EXPECT_EQ(RuntimeFolderCandidate(), "/run/user/" + std::to_string(::getuid()));
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(RuntimeFolderCandidate(), "/run/user/" + std::to_string(::getuid()));
  // The variable is restored only when it was set; if it was unset, the unsetenv above has already
  // left it that way.
  if (saved != nullptr) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

}  // namespace
}  // namespace quorlen
