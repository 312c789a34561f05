#pragma once
// Creating folders of the store and the data directory.

#include <string>

namespace quorlen {

struct FolderResult {
  bool ok = true;
  std::string message;  // the text to show or log when !ok
};

// Creates Path level by level (a trailing '/' is ignored). A Path shorter than
// two characters creates nothing. On failure the message says which level:
// "Error creating directory!(001) " and the partial path for an intermediate
// level, "Error creating directory!(002) " and the whole path for the last.
FolderResult CreateQuorlenPath(const std::string& Path);

}  // namespace quorlen
