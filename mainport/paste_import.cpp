/*
 * Writes a pasted text to the import file through WriteText, then runs the import's reformatting
 * over that file step by step until it finishes, and reports how many reports it found. A failed
 * write, a failed reformatting or a count of zero each removes the file, so a file stays at path
 * only when it holds reports.
 */
#include "mainport/paste_import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "mainport/report_import.h"
#include "platform/file_modes.h"

namespace quorlen {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The text as it is; 0 or the errno of the failure.
int WriteText(const std::string& path, std::string_view text) {
  std::unique_ptr<std::FILE, FileCloser> file(CreateFileStream(path));
  // EIO is returned when errno is 0, so a failure never comes back as 0, which the caller reads as
  // success.
  if (!file) return errno != 0 ? errno : EIO;
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
      std::fflush(file.get()) != 0) {
    return errno != 0 ? errno : EIO;
  }
  // release hands the stream over before fclose so the deleter does not close it a second time; a
  // failing fclose counts as a failed write too.
  const int rc = std::fclose(file.release());
  return rc == 0 ? 0 : (errno != 0 ? errno : EIO);
}

}  // namespace

PasteImport WritePasteImport(const std::string& path, std::string_view text) {
  PasteImport out;
  if (const int err = WriteText(path, text); err != 0) {
    std::remove(path.c_str());
    out.error =
        "The pasted text could not be written to " + path + " (" + std::strerror(err) + ").";
    return out;
  }
  // The exchange names are the dialog's business; a paste numbers none.
  Rep_lllReformat reformat;
  if (reformat.Begin(path, std::span<const std::string>{})) {
    // Step returns true once the reformatting is done; the empty loop runs it to the end in this
    // one call.
    while (!reformat.Step()) {
    }
  }
  if (!reformat.result().ok) {
    std::remove(path.c_str());
    out.error = "The pasted text could not be made into the import file " + path + ".";
    return out;
  }
  out.reportsFound = reformat.ReportsFound();
  if (out.reportsFound == 0) std::remove(path.c_str());
  return out;
}

}  // namespace quorlen
