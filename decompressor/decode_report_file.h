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
//   AA AA                   filler up to the next 64-byte block
//
// Bytes that start no known part are read as the part before them. The text
// of the length-coded and plain parts may be substituted; the decoder tells
// that from the bytes (core/line_code.h) and undoes it.
//
// Output: each length-coded report is framed by a line holding STX and a
// line holding ETX when control characters are included, by an empty line
// before and after it otherwise; a deflated report's lines get the STX and
// ETX lines only with control characters; a plain report keeps the line ends
// it was stored with. Every line the decoder adds ends with CR LF.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen {

// Where the bytes of one file come from.
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // Reads up to n bytes into buf: how many were read, 0 at the end of the
  // input, or a negative errno value.
  virtual std::int64_t Read(char* buf, std::size_t n) = 0;
};

// Where the text goes.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // Returns 0 or an errno value.
  virtual int Write(std::string_view text) = 0;
};

// A file's bytes held in memory, handed out at most chunk bytes per read (0:
// as many as asked for).
class MemoryInput final : public ByteInput {
 public:
  explicit MemoryInput(std::string_view bytes, std::size_t chunk = 0)
      : bytes_(bytes), chunk_(chunk) {}
  std::int64_t Read(char* buf, std::size_t n) override;

 private:
  std::string_view bytes_;
  std::size_t chunk_;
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
  kReadFailed,       // a read failed; the output holds the text of the bytes before it
  kWriteFailed,      // writing the output failed part way
  kInflateFailed,    // a compressed report is damaged or inflates too far; decoding stopped there
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kOk;
  int sys_error = 0;       // errno where one applies
  std::int64_t where = 0;  // byte offset of the fault in the input
  std::string message;     // one line for the user; empty when all went well
  bool ok() const { return status == DecodeStatus::kOk; }
};

// One decoder serves the window for its life: the kind of the last part
// (length-coded or plain) and whether its text was substituted carry over
// from one file to the next, so a file that begins with no recognisable part
// start is read like the end of the file before it. The rest of the state
// starts afresh with every file.
class ReportFileDecoder {
 public:
  ReportFileDecoder();

  // Decodes the file input into a new file output (an existing one is
  // replaced). Only regular files are read or replaced, and never the input
  // itself. Files are closed on every path. After a read, write or inflate
  // failure the output keeps what was decoded before it.
  DecodeResult DecodeReportFile(const std::string& input, const std::string& output,
                                bool controlChars);

  // The same decoding between any input and sink.
  DecodeResult Decode(ByteInput& input, TextSink& output, bool controlChars);

  bool lengthCoded() const { return lengthCoded_; }
  bool scrambled() const { return scrambled_; }

 private:
  std::vector<char> work_;  // the work buffer, allocated once
  bool lengthCoded_ = false;
  bool scrambled_ = false;
};

}  // namespace quorlen
