#pragma once
// The name of the text file that Vorpak writes for an input file: the input's
// name with its extension ended in "t", beside the input, or in the
// destination folder once the user chose one. Day indexes and the statistics
// day files are not decoded. Paths are bytes and keep their case.

#include <string>
#include <string_view>

namespace quorlen {

inline constexpr std::string_view kBesideInput = "Beside each input file";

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
  // The destination folder; a trailing '/' is added when missing. An empty
  // folder clears it.
  void SetDestination(std::string folder);
  // Each output beside its input again.
  void ClearDestination() { destination_.clear(); }
  // The folder chosen; empty while each output goes beside its input.
  const std::string& destination() const { return destination_; }
  // What the window's destination label says: the folder chosen, else
  // kBesideInput.
  std::string DestinationText() const;

  // Only the file name's own extension counts (from its first '.'): none
  // gives name + ".t"; two characters after the '.' give name + "t"; any
  // other gives the name with its last character replaced by 't'. With a
  // destination the output lies there under the same file name.
  MappedOutput Map(std::string_view input) const;

 private:
  std::string destination_;
};

}  // namespace quorlen
