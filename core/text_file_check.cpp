/*
 * Checks settings, table and definitions files line by line against a caller's LineForm, and keeps
 * the bytes of a file that is not whole beside the data. CheckTextFile sorts lines into blank,
 * fitting and bad to give the file's state, and FittingLines keeps only the lines that
 * CheckTextFile accepts. KeepUnreadableText runs the check, writes a copy through KeepCopyBeside
 * when its KeepCopy choice and the state ask for one, and logs a note. ReadSmallTextFile reads up
 * to the size limit; on any failure except a missing path it logs the cause from UnreadableReason,
 * and it can rename a file that is too large aside.
 */
#include "core/text_file_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/reference_files.h"
#include "platform/file_io.h"
#include "platform/file_modes.h"
#include "platform/file_names.h"
#include "platform/regular_file.h"

namespace quorlen {

namespace {

bool Blank(std::string_view line) {
  // A line of only blanks and tabs counts as blank, the empty line included, and so does a line
  // holding nothing but the Ctrl-Z byte; CheckTextFile counts blank lines as neither good nor bad.
  return line.find_first_not_of(" \t") == std::string_view::npos || line == "\x1A";
}

bool Fits(std::string_view line, const LineForm& fits) {
  // Control bytes are turned away before fits is asked, so a LineForm never sees them; tab is the
  // only control byte let through, and 0x7F is turned away as well.
  const bool controls = std::any_of(line.begin(), line.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
  return !controls && fits(line);
}

}  // namespace

TextFileCheck CheckTextFile(std::string_view text, const LineForm& fits) {
  TextFileCheck check;
  std::size_t lineNo = 0;
  std::size_t good = 0;
  for (std::string_view line : SplitLfLines(text)) {
    ++lineNo;
    if (Blank(line)) continue;
    if (Fits(line, fits)) {
      ++good;
      continue;
    }
    if (check.badLines++ == 0) check.firstBadLine = lineNo;
  }
  using State = TextFileCheck::State;
  // Text with no bad line is whole, even when it is empty or all blank; bad lines with no good
  // line make it unreadable, and a mix makes it damaged.
  check.state = check.badLines == 0 ? State::kWhole
                : good == 0         ? State::kUnreadable
                                    : State::kDamaged;
  return check;
}

std::string FittingLines(std::string_view text, const LineForm& fits) {
  std::string out;
  for (std::string_view line : SplitLfLines(text)) {
    if (Blank(line) || Fits(line, fits)) AppendCrLfLine(out, line);
  }
  return out;
}

std::string KeepCopyBeside(const std::string& WorkDir, const std::string& name,
                           std::string_view bytes, bool secret) {
  constexpr int kMostCopies = 99;
  // Tries "<name>.unreadable", then ".unreadable.2" up to ".99". A name that already holds the
  // same bytes is reused, so the same damage kept on every start leaves one copy; a name holding
  // other bytes is passed over.
  for (int n = 1; n <= kMostCopies; ++n) {
    const std::string copy = name + ".unreadable" + (n == 1 ? "" : "." + std::to_string(n));
    const std::string path = WorkDir + copy;
    if (FileExists(path)) {
      std::string held;
      if (ReadWholeFile(path, held) == 0 && held == bytes) return copy;
      continue;
    }
    // A failed write gives up at once rather than trying the next name.
    if (WriteFileAtomic(path, bytes) != 0) return {};
    if (secret) ::chmod(path.c_str(), kSecretFileMode);
    return copy;
  }
  return {};
}

namespace {

// Moves the file at path aside unread, to "<its name>.unreadable" beside it
// or the first free numbered name after it; that name, or empty when it
// could not be moved.
std::string MoveAside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = path.substr(0, slash + 1);
  const std::string name = path.substr(slash + 1);
  constexpr int kMostCopies = 99;
  for (int n = 1; n <= kMostCopies; ++n) {
    const std::string copy = name + ".unreadable" + (n == 1 ? "" : "." + std::to_string(n));
    // Any entry at the candidate name, of whatever kind, is passed over so that rename never
    // replaces it.
    if (KindOfPath(folder + copy) != PathKind::kMissing) continue;
    return ::rename(path.c_str(), (folder + copy).c_str()) == 0 ? copy : std::string();
  }
  return {};
}

}  // namespace

std::string UnreadableReason(const std::string& path, int err) {
  struct stat st {};
  const bool nameThere = ::lstat(path.c_str(), &st) == 0;
  // ENOENT while lstat still finds the name means the name exists but what it points to does not.
  if (err == ENOENT && nameThere) return "a link to nothing";
  if (err == ELOOP) return "a symbolic link in a loop";
  // The limit is shown in whole megabytes by shifting out 20 bits.
  if (err == EFBIG) return "larger than " + std::to_string(kTextFileMaxBytes >> 20) + " MB";
  if (err == kNotRegularFile && nameThere && S_ISDIR(st.st_mode)) return "a folder";
  return OpenErrorText(err);
}

SmallTextFile ReadSmallTextFile(ErrorLog& log, const std::string& path, std::string_view name,
                                std::string& text, std::string_view usedInstead,
                                TooLarge tooLarge) {
  const int err = ReadWholeFile(path, text, kTextFileMaxBytes);
  if (err == 0) return SmallTextFile::kRead;
  // Only a path with nothing at it returns without a note; ENOENT with a name still there falls
  // through and is logged as a link to nothing.
  if (err == ENOENT && KindOfPath(path) == PathKind::kMissing) return SmallTextFile::kMissing;
  std::string note = std::string(name) + " cannot be read (" + UnreadableReason(path, err) + "); " +
                     std::string(usedInstead) + " used instead";
  // A file is moved aside only when it is over the size limit and the caller asked for that.
  if (err == EFBIG && tooLarge == TooLarge::kMoveAside) {
    const std::string kept = MoveAside(path);
    note += kept.empty() ? "; it could not be moved aside" : "; it is kept as " + kept;
  }
  log.Note(std::move(note));
  return SmallTextFile::kUnusable;
}

TextFileCheck KeepUnreadableText(ErrorLog& log, const std::string& WorkDir, const std::string& name,
                                 std::string_view text, const LineForm& fits,
                                 std::string_view usedInstead, KeepCopy keep,
                                 const SecretsOut& secretsOut) {
  TextFileCheck check = CheckTextFile(text, fits);
  if (check.state == TextFileCheck::State::kWhole) return check;
  // With KeepCopy::kUnreadable a damaged file gets no copy; a file that cannot be read at all
  // always gets one.
  const bool copied =
      keep == KeepCopy::kNotWhole || check.state == TextFileCheck::State::kUnreadable;
  if (copied) {
    // With secretsOut the copy holds the filtered bytes and only its owner may read it; filtering
    // the same bytes gives the same result, so an earlier copy is found again.
    check.keptAs = secretsOut ? KeepCopyBeside(WorkDir, name, secretsOut(text), true)
                              : KeepCopyBeside(WorkDir, name, text);
  }
  const std::string& copy = check.keptAs;
  std::string note = name;
  if (check.state == TextFileCheck::State::kUnreadable) {
    note += " cannot be read; " + std::string(usedInstead) + " used instead";
  } else {
    note += ": " + std::to_string(check.badLines) + " line(s) cannot be read (the first is line " +
            std::to_string(check.firstBadLine) + ") and are left out";
  }
  if (copied) note += copy.empty() ? "; no copy of it could be kept" : "; it is kept as " + copy;
  log.Note(std::move(note));
  return check;
}

}  // namespace quorlen
