#include "core/reference_files.h"

#include <cstring>

#include "platform/file_io.h"
#include "platform/file_names.h"

namespace quorlen {

std::vector<std::string_view> SplitLfLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void AppendCrLfLine(std::string& out, std::string_view line) {
  out.append(line);
  out.append("\r\n");
}

bool ReadReferenceFile(SharedState& state, const char* name, std::string& text,
                       std::string_view usedInstead, TooLarge tooLarge) {
  const std::string path = FindFileNoCase(state.WorkDir, name);
  if (ReadSmallTextFile(state.errorLog, path, name, text, usedInstead, tooLarge) !=
      SmallTextFile::kRead) {
    return false;
  }
  // What the program read is what a later write compares with: a file changed
  // by hand since then is kept before the program's table replaces it.
  state.ReferenceFilesKnown[path] = text;
  return true;
}

bool ReadReferenceFile(SharedState& state, const char* name, std::string& text,
                       const LineForm& fits, std::string_view usedInstead) {
  // The start-up writes the tables back at once: one too large to be read
  // is moved aside first.
  if (!ReadReferenceFile(state, name, text, usedInstead, TooLarge::kMoveAside)) return false;
  // The start-up writes the tables back at once: a damaged file is kept too.
  switch (KeepUnreadableText(state.errorLog, state.WorkDir, name, text, fits, usedInstead,
                             KeepCopy::kNotWhole)
              .state) {
    case TextFileCheck::State::kWhole:
      return true;
    case TextFileCheck::State::kDamaged:
      text = FittingLines(text, fits);
      return true;
    case TextFileCheck::State::kUnreadable:
      text.clear();
      return false;
  }
  return false;
}

int WriteReferenceFile(SharedState& state, const char* name, std::string_view text) {
  const std::string path = FindFileNoCase(state.WorkDir, name);
  std::string onDisk;
  const bool there = FileExists(path) && ReadWholeFile(path, onDisk) == 0;
  const auto known = state.ReferenceFilesKnown.find(path);
  const bool knownHere = known != state.ReferenceFilesKnown.end();
  // What the program did not change is not written: the file stays as it
  // is, edits made by hand meanwhile included (one that went is made anew).
  if (there && (onDisk == text || (knownHere && known->second == text))) return 0;
  if (there && (!knownHere || known->second != onDisk)) {
    // Changed by hand since the program read it: what the program's table
    // replaces is kept.
    const std::string copy = KeepCopyBeside(state.WorkDir, name, onDisk);
    state.errorLog.Note(
        std::string(name) +
        " was changed while the program ran and is replaced by the table "
        "the program holds; " +
        (copy.empty() ? "no copy of it could be kept" : "the changed file is kept as " + copy));
  }
  int err = WriteFileAtomic(path, text);
  if (err != 0) {
    state.errorLog.Note(std::string(name) + " could not be written: " + std::strerror(err));
    return err;
  }
  state.ReferenceFilesKnown[path] = std::string(text);
  return err;
}

std::string LineNote(const char* file, std::size_t lineNo, std::string_view what) {
  return std::string(file) + " line " + std::to_string(lineNo) + ": " + std::string(what);
}

}  // namespace quorlen
