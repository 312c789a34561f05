#pragma once
// Settings, table and definitions files that cannot be read, or only in
// part: checked line by line against the form of their lines, named in the
// error log with what is used instead, and kept beside the data before
// anything the program writes can replace them.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/error_log.h"

namespace quorlen {

// Whether one line (without its line end) is of a file's form.
using LineForm = std::function<bool(std::string_view line)>;

// How much of a settings, table or definitions file its reader can take. A
// line holding a control character (other than a tab) is never of a text
// file's form; blank lines always are, and so is a line of a lone Ctrl-Z
// that old editors put at a file's end.
struct TextFileCheck {
  enum class State { kWhole, kDamaged, kUnreadable } state = State::kWhole;
  std::size_t badLines = 0;
  std::size_t firstBadLine = 0;  // from 1
  std::string keptAs;            // the copy's name (KeepUnreadableText); empty: none
};
TextFileCheck CheckTextFile(std::string_view text, const LineForm& fits);

// The lines of text that CheckTextFile takes (blank ones too), each ended
// by CR LF.
std::string FittingLines(std::string_view text, const LineForm& fits);

// Why reading the file at path gave err, in a few words for the error log
// ("a folder", "a link to nothing", "a symbolic link in a loop", "larger
// than 16 MB", "not a regular file", the system's text).
std::string UnreadableReason(const std::string& path, int err);

// What ReadSmallTextFile found.
enum class SmallTextFile { kRead, kMissing, kUnusable };
// What becomes of a file too large to be read: left where it is, or (for a
// file the program writes back) moved aside unread as "<name>.unreadable",
// so that what the program writes never replaces its bytes.
enum class TooLarge { kLeave, kMoveAside };

// Reads a settings, table, list or definitions file (at most
// kTextFileMaxBytes) into text, without ever waiting on what is in its
// place. Nothing at path is kMissing, said to nobody. Anything else that
// gives no text (a folder, FIFO, device or socket, a link to nothing or in a
// loop, a file too large or not readable) is kUnusable and named in the error
// log: "<name> cannot be read (<why>); <usedInstead> used instead". text is
// empty unless the file was read.
SmallTextFile ReadSmallTextFile(ErrorLog& log, const std::string& path, std::string_view name,
                                std::string& text, std::string_view usedInstead,
                                TooLarge tooLarge = TooLarge::kLeave);

// Which files get their copy: every one not whole, or (for a file the
// program never rewrites whole, whose damaged lines stay as they are) only
// one that cannot be read at all.
enum class KeepCopy { kNotWhole, kUnreadable };

// Writes bytes to "<name>.unreadable" in WorkDir, or to the first numbered
// name after it that is free or already holds the same bytes; the name
// used, or empty when none could be written. A secret copy is the user's
// alone (0600).
std::string KeepCopyBeside(const std::string& WorkDir, const std::string& name,
                           std::string_view bytes, bool secret = false);

// What the copy of a file holding secrets leaves out: the file's bytes with
// the secrets taken out (the same every time for the same bytes, so a copy
// kept earlier is known again). Such a copy is the user's alone (0600).
using SecretsOut = std::function<std::string(std::string_view text)>;

// A file that is not whole is named in the error log with what is used
// instead (`usedInstead`, for one that cannot be read at all; the lines that
// can be read are used otherwise), and its bytes are kept beside it, as
// "<name>.unreadable" (or a numbered name after it when that holds other
// bytes), before anything the program writes can replace it.
TextFileCheck KeepUnreadableText(ErrorLog& log, const std::string& WorkDir, const std::string& name,
                                 std::string_view text, const LineForm& fits,
                                 std::string_view usedInstead, KeepCopy keep,
                                 const SecretsOut& secretsOut = {});

}  // namespace quorlen
