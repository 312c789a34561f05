#pragma once
// Packing one finished flat file into a ZIP archive (libzip).

#include <functional>
#include <string>

namespace quorlen {

// The archive's name for a target: the target without its last four
// characters (".txt"), then ".zip".
std::string ArchiveNameFor(const std::string& target);

// Writes archive anew (an existing file of that name is erased first) holding
// file as one deflated entry named by file's base name. progress receives
// 0..100 while the archive is written. Returns 0, or libzip's error code
// (never 0) when the archive could not be written; a failed archive is not
// left behind.
int ZipOneFile(const std::string& file, const std::string& archive,
               const std::function<void(int percent)>& progress = {});

}  // namespace quorlen
