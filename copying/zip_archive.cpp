/*
 * Packs one file into a fresh ZIP archive with libzip. Any old archive is removed first, then the
 * archive is opened exclusively and the file is added as one deflated entry under its base name;
 * closing the archive writes it. A failure at any step discards the archive handle and returns
 * libzip's error code, or a fixed code when the library reports 0.
 */
#include "copying/zip_archive.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include "platform/file_modes.h"

namespace quorlen {
namespace {

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Progress(zip_t*, double done, void* state) {
  const auto& progress = *static_cast<const std::function<void(int)>*>(state);
  // libzip reports progress as a fraction from 0.0 to 1.0, and adding 0.5 rounds it, so 0.5
  // becomes 50 and 0.996 becomes 100.
  progress(static_cast<int>(done * 100.0 + 0.5));
}

}  // namespace

std::string ArchiveNameFor(const std::string& target) {
  // "day.txt" keeps 3 characters and gives "day.zip"; a name shorter than four characters keeps
  // nothing and gives ".zip".
  const std::size_t keep = target.size() >= 4 ? target.size() - 4 : 0;
  return target.substr(0, keep) + ".zip";
}

int ZipOneFile(const std::string& file, const std::string& archive,
               const std::function<void(int)>& progress) {
  // A missing archive (ENOENT) is fine; any other failure to remove stops here, since ZIP_EXCL
  // would refuse the leftover file anyway.
  if (std::remove(archive.c_str()) != 0 && errno != ENOENT) return ZIP_ER_REMOVE;
  int error = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  if (za == nullptr) return error != 0 ? error : ZIP_ER_OPEN;
  zip_source_t* source = zip_source_file(za, file.c_str(), 0, -1);
  if (source == nullptr) {
    error = zip_error_code_zip(zip_get_error(za));
    zip_discard(za);
    return error != 0 ? error : ZIP_ER_READ;
  }
  const zip_int64_t index =
      zip_file_add(za, BaseName(file).c_str(), source, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE);
  if (index < 0) {
    error = zip_error_code_zip(zip_get_error(za));
    // zip_file_add failed, so the source was not taken over by the archive and must be freed here.
    zip_source_free(source);
    zip_discard(za);
    return error != 0 ? error : ZIP_ER_INTERNAL;
  }
  zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  if (progress) {
    // The state points at the caller's progress function, which stays alive because zip_close,
    // where writing happens, runs before this function returns.
    zip_register_progress_callback_with_state(za, 0.01, Progress, nullptr,
                                              const_cast<std::function<void(int)>*>(&progress));
  }
  if (zip_close(za) != 0) {
    error = zip_error_code_zip(zip_get_error(za));
    zip_discard(za);
    std::remove(archive.c_str());
    return error != 0 ? error : ZIP_ER_WRITE;
  }
  // The library makes the archive 0666 less the umask.
  NarrowCreatedMode(archive);
  return 0;
}

}  // namespace quorlen
