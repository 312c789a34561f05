#pragma once
// The name of the text file that Vorpak writes for an input file: the input's
// name with its extension ended in "t", in the destination folder: the one
// the user chose, else the folder Vorpak started in (without one, the
// input's own folder). Day indexes and the statistics day files are not
// decoded. Paths are bytes and keep their case.

#include <string>
#include <string_view>

namespace quorlen {

struct MappedOutput {
  enum class Kind {
    kOutput,      // decode into output
    kNotDecoded,  // a day index (".IDX") or a statistics day file (".H..", ".T..")
    kOntoItself,  // the output would be the input itself ("a.dat", "x.07t" in their folder)
  };
  Kind kind = Kind::kOutput;
  std::string output;
};

class OutputNameMapper {
 public:
  // The folder the output goes to while the user chose none: a data file
  // picked from the store writes its text where the user looks, not into
  // the store's day folder. Also the destination from now on.
  void SetStartFolder(std::string folder);
  // The destination folder; a trailing '/' is added when missing. An empty
  // folder clears it.
  void SetDestination(std::string folder);
  // Back to the start folder.
  void ClearDestination() { destination_ = start_; }
  const std::string& destination() const { return destination_; }

  // Only the file name's own extension counts (from its first '.'): none
  // gives name + ".t"; two characters after the '.' give name + "t"; any
  // other gives the name with its last character replaced by 't'. With a
  // destination the output lies there under the same file name.
  MappedOutput Map(std::string_view input) const;

 private:
  std::string start_;
  std::string destination_;
};

}  // namespace quorlen
