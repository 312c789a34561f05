/*
 * Finds the output path a decoded input is written to, or tells the caller to skip the input. Map
 * takes the extension from the first '.' after the last '/', derives the output from it, and then
 * moves the output into the folder set by SetDestination when one is set.
 */
#include "decompressor/output_name_mapper.h"

#include <array>

namespace quorlen {
namespace {

// Extensions of files that are not report data (compared without regard to
// case): the day index and the statistics day files.
constexpr std::array<std::string_view, 3> kNotDecoded = {".IDX", ".H", ".T"};

// Only the letters of s are upper-cased, so prefix must already be upper case, as the kNotDecoded
// entries are; ".h07" matches ".H".
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char a = s[i] >= 'a' && s[i] <= 'z' ? static_cast<char>(s[i] - 'a' + 'A') : s[i];
    if (a != prefix[i]) return false;
  }
  return true;
}

}  // namespace

void OutputNameMapper::SetDestination(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  destination_ = std::move(folder);
}

std::string OutputNameMapper::DestinationText() const {
  return destination_.empty() ? std::string(kBesideInput) : destination_;
}

MappedOutput OutputNameMapper::Map(std::string_view input) const {
  const std::size_t slash = input.rfind('/');
  const std::size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view file_name = input.substr(name_at);
  const std::size_t dot = file_name.find('.');

  MappedOutput mapped;
  std::string output(input);
  if (dot == std::string_view::npos) {
    output += ".t";
  } else {
    const std::string_view extension = file_name.substr(dot);
    for (std::string_view skip : kNotDecoded) {
      if (StartsWithNoCase(extension, skip)) {
        mapped.kind = MappedOutput::Kind::kNotDecoded;
        return mapped;
      }
    }
    // The extension's size includes the dot: "x.07" gives "x.07t", while "a.dat" has its last 't'
    // replaced by 't' and stays "a.dat".
    if (extension.size() == 3) {
      output += 't';
    } else {
      output.back() = 't';
    }
  }
  // name_at is still valid in output, because output began as a copy of input and has only grown
  // or changed at its end.
  if (!destination_.empty()) output = destination_ + output.substr(name_at);
  // The paths are compared as bytes, so "a.dat" is caught here, but a second path to the same file
  // is not.
  if (output == input) {
    mapped.kind = MappedOutput::Kind::kOntoItself;
    return mapped;
  }
  mapped.output = std::move(output);
  return mapped;
}

}  // namespace quorlen
