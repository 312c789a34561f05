/*
 * Creates a uniquely named folder under TMPDIR, or /tmp when TMPDIR is unset or empty, when
 * constructed, and deletes it with everything inside when destroyed. The stored path ends in '/',
 * so WriteFile and ReadFile join their relative names to it by plain concatenation.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace quorlen::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/quorlen-test-XXXXXX";
  // mkdtemp overwrites the trailing XXXXXX in place, so the template is copied into a writable,
  // NUL-terminated buffer first.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // The trailing slash lets operator/, WriteFile and ReadFile append a name directly.
  path_ = std::string(buf.data()) + "/";
}

TempDir::~TempDir() {
  // Every filesystem call below takes this error_code, so the destructor never throws; a failure
  // simply stops the loop or the removal.
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The add option keeps the existing bits and only grants the owner read, write and search,
    // which lets remove_all enter and empty each folder.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void TempDir::WriteFile(std::string_view name, std::string_view bytes) const {
  std::filesystem::path p = path_ + std::string(name);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A stream that failed to open stays failed after the write, so this one check covers both open
  // and write failures.
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempDir::ReadFile(std::string_view name) const {
  std::ifstream in(path_ + std::string(name), std::ios::binary);
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quorlen::testing
