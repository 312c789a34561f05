#pragma once
// Reading and rewriting the small text files of the data directory (the
// reference tables). Files the program writes end every line in CR LF; files
// edited on other systems may use LF alone, and a file cut off in the middle
// may lack its last line end. Names are found whatever their case on disk;
// rewrites go through a temporary file and a rename.

#include <string>
#include <string_view>
#include <vector>

#include "core/shared_state.h"
#include "core/text_file_check.h"

namespace quorlen {

// The lines of text: split at LF, a CR right before the LF dropped. A last
// line without a line end still counts; an empty text has no lines.
std::vector<std::string_view> SplitLfLines(std::string_view text);

// Appends line and CR LF.
void AppendCrLfLine(std::string& out, std::string_view line);

// Reads WorkDir's file `name` into text (ReadSmallTextFile). False when the
// file is missing, or cannot be read (then named in the error log with
// usedInstead).
bool ReadReferenceFile(SharedState& state, const char* name, std::string& text,
                       std::string_view usedInstead, TooLarge tooLarge = TooLarge::kLeave);

// Reads WorkDir's table file `name` as ReadReferenceFile does (one too large
// to be read is moved aside) and checks it
// against the form of its lines (KeepUnreadableText): false, with text
// empty, as well for a file that holds not one line of that form; text
// holds only the lines of that form otherwise.
bool ReadReferenceFile(SharedState& state, const char* name, std::string& text,
                       const LineForm& fits, std::string_view usedInstead);

// Replaces WorkDir's file `name` (under the spelling it has on disk, else
// `name`) with text, unless the file holds text already, or text is what
// the program last read from it or wrote to it (the program changed
// nothing: a file edited by hand meanwhile stays). A file changed since the
// program last read or wrote it is kept beside it first (KeepCopyBeside),
// and the error log says so. Returns 0 or errno; a failure is noted in the
// error log.
int WriteReferenceFile(SharedState& state, const char* name, std::string_view text);

// "<file> line <n>: <what>", for the error log.
std::string LineNote(const char* file, std::size_t lineNo, std::string_view what);

}  // namespace quorlen
