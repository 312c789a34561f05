/*
 * Finds the decoder's text folder under dir: "n7" when that directory exists, else the first entry
 * named "n7" in any case, else "n7/" anyway.
 */
#include "n7/n7_folder.h"

#include <dirent.h>

#include <memory>

#include "platform/file_names.h"

namespace quorlen {

std::string N7FolderOf(const std::string& dir) {
  const std::string exact = JoinPath(dir, "n7");
  if (DirectoryExists(exact)) return exact + '/';
  // An empty dir lists the current directory, and the deleter closes the stream on every return.
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
  if (d) {
    while (const dirent* e = ::readdir(d.get())) {
      if (!EqualsNoCase(e->d_name, "n7")) continue;
      const std::string path = JoinPath(dir, e->d_name);
      if (DirectoryExists(path)) return path + '/';
    }
  }
  return exact + '/';
}

}  // namespace quorlen
