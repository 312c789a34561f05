#include "core/buffered_target.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;

std::string Pattern(std::size_t n, char first = 'a') {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 26));
  return s;
}

TEST(BufferedTarget, FlushLimitFollowsTheFreeSpace) {
  const struct {
    std::int64_t freeKB;
    std::size_t limit;
  } cases[] = {{5, 64}, {6, 1024}, {7, 2048}, {9, 4096}, {10, 16384}, {1'000'000, 16384}};
  BufferedTarget t;
  for (const auto& c : cases) {
    t.SetLimitForFreeKB(c.freeKB);
    EXPECT_EQ(t.Limit(), c.limit) << c.freeKB << " KB free";
  }
  t.SetLimit(1000);
  EXPECT_EQ(t.Limit(), 960u) << "a multiple of 64";
}

TEST(BufferedTarget, CountsOneKilobyteForEach1024BytesPut) {
  TempDir dir;
  BufferedTarget t;
  ASSERT_EQ(t.Create(dir / "out"), 0);
  t.FreeKB = 2;
  t.Put(std::string(1024, 'x'));
  EXPECT_EQ(t.FreeKB, 2);
  t.Put("x");
  EXPECT_EQ(t.FreeKB, 1);
  t.Put(std::string(3000, 'x'));
  EXPECT_EQ(t.FreeKB, 0) << "never below 0";
  EXPECT_EQ(t.BytesCounted, 4025 - 3 * 1024);
}

TEST(BufferedTarget, WritesAtTheLimitAndKeepsOrder) {
  TempDir dir;
  BufferedTarget t;
  ASSERT_EQ(t.Create(dir / "out"), 0);
  t.SetLimit(64);
  const std::string bytes = Pattern(150);
  t.Put(bytes.substr(0, 100));
  EXPECT_EQ(dir.ReadFile("out"), bytes.substr(0, 64));
  EXPECT_EQ(t.BufferPos(), 36u);
  t.PutCounted(bytes.substr(100, 50));
  EXPECT_EQ(t.FlushAndClose(), 0);
  EXPECT_EQ(dir.ReadFile("out"), bytes.substr(0, 100) + '\x32' + bytes.substr(100, 50));
}

TEST(BufferedTarget, CreateEmptiesAndAppendAddsAtTheEnd) {
  TempDir dir;
  dir.WriteFile("out", "abc");
  BufferedTarget t;
  ASSERT_EQ(t.OpenAppend(dir / "out"), 0);
  t.Put("def");
  ASSERT_EQ(t.FlushAndClose(), 0);
  EXPECT_EQ(dir.ReadFile("out"), "abcdef");
  ASSERT_EQ(t.Create(dir / "out"), 0);
  t.Put("g");
  ASSERT_EQ(t.FlushAndClose(), 0);
  EXPECT_EQ(dir.ReadFile("out"), "g");
  EXPECT_NE(t.Create(dir / "missing/out"), 0);
  EXPECT_EQ(t.Create(dir.path()), EISDIR);
}

TEST(BufferedTarget, BytesNotWrittenGoToTheNextTarget) {
  TempDir dir;
  const std::string bytes = Pattern(300);
  // A target closed with bytes in the buffer.
  BufferedTarget t;
  ASSERT_EQ(t.Create(dir / "first"), 0);
  t.Put(bytes.substr(0, 10));
  ASSERT_EQ(t.Close(), 0);
  EXPECT_EQ(dir.ReadFile("first"), "");
  ASSERT_EQ(t.Create(dir / "second"), 0);
  ASSERT_EQ(t.FlushAndClose(), 0);
  EXPECT_EQ(dir.ReadFile("second"), bytes.substr(0, 10));

  // A volume that is full.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(t.Create("/dev/full"), 0);
  t.FreeKB = 100;
  t.SetLimit(64);
  t.Put(bytes.substr(0, 200));
  EXPECT_EQ(t.LastError(), ENOSPC);
  EXPECT_EQ(t.FreeKB, 0) << "the engine's next check asks for another target";
  t.Put(bytes.substr(200, 50));
  EXPECT_EQ(t.BufferPos(), 250u);
  ASSERT_EQ(t.Create(dir / "third"), 0);
  t.Put(bytes.substr(250));
  ASSERT_EQ(t.FlushAndClose(), 0);
  EXPECT_EQ(dir.ReadFile("third"), bytes);
}

}  // namespace
}  // namespace quorlen
