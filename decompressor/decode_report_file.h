#pragma once
// Vorpak's decoder: turns a day data file of the report store, or a coded
// copy of reports, back into text. It reads no index: how each part of the
// file is stored is told by the part's first bytes, so files in which the
// storing mode changed during the day decode too.
//
//   "QZ" + 16-bit length    a deflated report (raw DEFLATE), no alignment
//   03 02 0D 0A ...         a report in length-coded pieces (its STX piece)
//   02 0D 0A 0D 0A          a report in plain pieces ended by CR LF
//   01 02                   a report that the copy function re-coded into
//                           length-coded pieces (coded copies only)
//   AA AA ...               filler, of any length, up to the next part
//
// Each report is read whole, with the checks every reader of the store makes
// (core/report_body.h), before any of its text is written: a report cut by
// the end of the file, or one that runs into filler or into another report
// (a report cut by a crash, new reports written after it), or a damaged
// compressed one, is left out, said in the result's notes, and the decoding
// goes on with the next part found after it. Bytes that begin no part are
// passed over the same way. The text of the length-coded and plain parts
// may be substituted; the decoder tells that from the bytes
// (core/line_code.h) and undoes it.
//
// A data file of the store ("<yyyymmdd>.<gg>") whose day index lies beside
// it (in its folder, or the day folder above an exchange's) is read with the
// line counts that index gives its group's deflated reports: raw DEFLATE
// has no checksum, so a damaged stream may inflate to text; one whose lines
// are not as many as any record at its offset counts is left out and said.
// Only the file's own index counts (files of two stores gathered in one
// folder may lie beside another store's index of the same day): its records
// of the file's group, and of the exchange its folder is for where the
// folder's name tells, must start every report the file holds, from its
// first byte on each where the one before ends (filler between passed
// over), up to the file's end or to damage that ends the walk.
//
// Output, with control characters included: each report as a line holding
// STX, its lines and a line holding ETX; a plain report keeps the empty
// piece that its stored STX piece carries (STX CR LF CR LF), and so reads
// as a plain copy of it does. Without control characters the STX and ETX
// lines are empty, and a deflated report has neither. Every line ends with
// CR LF.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/report_body.h"

namespace quorlen {

// A file's bytes held in memory, handed out at most chunk bytes per read (0:
// as many as asked for, and the bytes are read in place).
class MemoryInput final : public ByteSource {
 public:
  explicit MemoryInput(std::string_view bytes, std::size_t chunk = 0)
      : bytes_(bytes), chunk_(chunk) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  int ReadAt(std::int64_t offset, std::size_t n, std::string& out) override;
  bool ViewAt(std::int64_t offset, std::size_t n, std::string_view& view) override;

 private:
  std::string_view bytes_;
  std::size_t chunk_;
};

// Where the text goes.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // Returns 0 or an errno value.
  virtual int Write(std::string_view text) = 0;
};

class StringSink final : public TextSink {
 public:
  int Write(std::string_view text) override {
    text_.append(text);
    return 0;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

enum class DecodeStatus : std::uint8_t {
  kOk,
  kInputUnreadable,  // the input cannot be opened or is no regular file; no output was made
  kOutputFailed,     // the output cannot be created
  kOutputIsInput,    // the output name is the input file itself
  kReadFailed,       // a read failed; the output holds the text of the reports before it
  kWriteFailed,      // writing the output failed part way
};

// Notes kept of one file at most; past them one more says how many more
// reports were left out.
inline constexpr std::size_t kMaxDecodeNotes = 20;

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kOk;
  int sys_error = 0;       // errno where one applies
  std::int64_t where = 0;  // byte offset of the fault in the input
  std::string message;     // one line for the user; empty when all went well
  // One line for each report left out ("the report at byte 532 is left out:
  // ..."), in the order of the file; the decoding went on after each.
  std::vector<std::string> notes;
  std::size_t leftOut = 0;  // reports left out, noted or not
  bool ok() const { return status == DecodeStatus::kOk; }
};

// The line counts (LineCount: lines + 2) a day index gives the deflated
// reports of one data file, by their byte offset, and the index's name.
struct IndexedLineCounts {
  std::string index;
  std::unordered_multimap<std::int64_t, std::uint16_t> counts;
};

// The counts of the day index beside the data file at path, whose bytes
// file holds (see above); empty when path is no data file of the store or
// has no index of its own beside it.
IndexedLineCounts LineCountsBeside(const std::string& path, ByteSource& file);

class ReportFileDecoder {
 public:
  // Decodes the file input into a new file output (an existing one is
  // replaced). Only regular files are read or replaced, and never the input
  // itself. Files are closed on every path. After a read or write failure
  // the output keeps what was decoded before it.
  DecodeResult DecodeReportFile(const std::string& input, const std::string& output,
                                bool controlChars);

  // The same decoding between any input and sink, with the line counts of
  // the input's day index when there is one.
  DecodeResult Decode(ByteSource& input, TextSink& output, bool controlChars,
                      const IndexedLineCounts& counts = {});

  // Whether the text of the last length-coded or plain report decoded was
  // substituted.
  bool scrambled() const { return scrambled_; }

 private:
  bool scrambled_ = false;
};

}  // namespace quorlen
