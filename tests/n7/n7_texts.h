#pragma once
// Small text-file fixtures for the N7 decoder tests: files are given to the
// decoder in memory, so a test shows the whole file it relies on.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "n7/text_files.h"

namespace quorlen::testing {

// The folder named in warning lines; nothing is read from it.
inline constexpr const char* kNoN7Folder = "/nonexistent/n7/";

// A parameter file: each field as "@label" and its block lines, each block
// followed by the empty line every block ends with. A field given without
// lines is a label only.
struct FieldText {
  std::string label;
  std::initializer_list<const char*> lines;
  bool labelOnly = false;
};
inline std::string ParameterFile(std::initializer_list<FieldText> fields) {
  std::string text = "# test fixture\r\n";
  for (const FieldText& f : fields) {
    text += "@" + f.label + "\r\n";
    if (f.labelOnly) continue;
    for (const char* line : f.lines) text += std::string(line) + "\r\n";
    text += "\r\n";
  }
  return text;
}
inline FieldText LabelOnly(std::string label) {
  return {std::move(label), {}, true};
}

// The three key files of the message header.
inline N7TextFiles KeyTexts() {
  N7TextFiles texts(kNoN7Folder);
  texts.Preload("ssf.txt", "8 National network\r\n");
  texts.Preload("si.txt", "5 ISDN User Part\r\n");
  texts.Preload("msg_type.txt", "10 Release complete (RLC)\r\n");
  return texts;
}

}  // namespace quorlen::testing
