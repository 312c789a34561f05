/*
 * Tests the single-file zip writer. ArchiveNameFor swaps the extension. ZipOneFile packs a file
 * under its base name, replacing an older archive and reporting progress that ends at 100, and it
 * returns nonzero when it fails. ReadArchive checks the results through libzip.
 */
#include "copying/zip_archive.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

#include "platform/file_names.h"
#include "support/temp_dir.h"

namespace quorlen {
namespace {

using testing::TempDir;

// The entries of an archive with their contents, read back with libzip.
std::vector<std::pair<std::string, std::string>> ReadArchive(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> entries;
  int error = 0;
  // ZIP_CHECKCONS makes a malformed archive fail to open, which gives an empty list.
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (za == nullptr) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(static_cast<std::size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (f != nullptr) {
      zip_fread(f, data.data(), data.size());
      zip_fclose(f);
    }
    entries.emplace_back(st.name, data);
  }
  zip_close(za);
  return entries;
}

TEST(ZipArchive, ArchiveNameReplacesTheExtension) {
  EXPECT_EQ(ArchiveNameFor("/w/FlatFiles/A_20240305_20240311.txt"),
            "/w/FlatFiles/A_20240305_20240311.zip");
  // The two-character name "ab" gives ".zip" alone.
  EXPECT_EQ(ArchiveNameFor("ab"), ".zip");
}

TEST(ZipArchive, HoldsTheFileUnderItsBaseName) {
  TempDir dir;
  std::string text;
  // 2000 lines make a text large enough to be compressed and reported in progress steps.
  for (int i = 0; i < 2000; ++i) text += "REPORT LINE " + std::to_string(i) + "\r\n";
  dir.WriteFile("sub/X.txt", text);
  // The older archive at the target is replaced, since exactly one entry holding the new text is
  // expected.
  dir.WriteFile("sub/X.zip", "an older archive");
  std::vector<int> progress;
  ASSERT_EQ(ZipOneFile(dir / "sub/X.txt", dir / "sub/X.zip", [&](int p) { progress.push_back(p); }),
            0);
  const auto entries = ReadArchive(dir / "sub/X.zip");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "X.txt");
  EXPECT_EQ(entries[0].second, text);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
}

TEST(ZipArchive, FailureLeavesNoArchive) {
  TempDir dir;
  EXPECT_NE(ZipOneFile(dir / "missing.txt", dir / "missing.zip"), 0);
  EXPECT_FALSE(FileExists(dir / "missing.zip"));
  dir.WriteFile("Y.txt", "y");
  // A target folder that does not exist also makes the call fail.
  EXPECT_NE(ZipOneFile(dir / "Y.txt", dir / "no-folder/Y.zip"), 0);
}

}  // namespace
}  // namespace quorlen
