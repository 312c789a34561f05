#pragma once
// Where the decoder's text files live: the folder "n7" of a data or program
// folder, whatever the case of its name on disk (data copied from a
// case-insensitive disk may bring "N7/").

#include <string>

namespace quorlen {

// dir + the name of the first folder entry spelt "n7" in any case (the exact
// spelling first) + "/"; dir + "n7/" when there is none. dir ends in '/'.
std::string N7FolderOf(const std::string& dir);

}  // namespace quorlen
