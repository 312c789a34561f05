/*
 * Creates a folder path with mkdir one level at a time, from the first level below the root down,
 * so each parent exists before its child is made; a level already present as a folder counts as
 * made.
 */
#include "core/folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/file_modes.h"
#include "platform/file_names.h"

namespace quorlen {
namespace {

bool MakeOne(const std::string& path) {
  if (::mkdir(path.c_str(), kFolderMode) == 0) return true;
  return errno == EEXIST && DirectoryExists(path);
}

}  // namespace

FolderResult CreateQuorlenPath(const std::string& Path) {
  std::string path = Path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // After trailing slashes are stripped, an empty path or "/" alone stays under two characters and
  // creates nothing.
  if (path.size() < 2) return {};
  if (DirectoryExists(path)) return {};
  for (std::size_t pos = path.find('/', 1); pos != std::string::npos;
       pos = path.find('/', pos + 1)) {
    const std::string level = path.substr(0, pos);
    if (!DirectoryExists(level) && !MakeOne(level)) {
      return {false, "Error creating directory!(001) " + level};
    }
  }
  if (!MakeOne(path)) return {false, "Error creating directory!(002) " + path};
  return {};
}

}  // namespace quorlen
