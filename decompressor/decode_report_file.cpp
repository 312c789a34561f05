#include "decompressor/decode_report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "core/line_code.h"
#include "core/raw_deflate.h"
#include "core/report_body.h"
#include "platform/file_io.h"
#include "platform/file_modes.h"

namespace quorlen {
namespace {

// How the parts of the store's own forms begin is in core/report_body.h: a
// coded body with its STX piece behind its length byte, a plain one with
// kPlainStart, a deflated one with kQzMarker, filler with two kAlignFiller.
// A report the copy function re-coded begins with the piece of STX alone.
constexpr std::string_view kCopyStart("\x01\x02", 2);
constexpr std::string_view kFillerStart("\xAA\xAA", 2);
static_assert(kFillerStart[0] == kAlignFiller);
// A record that only opens a report.
constexpr std::string_view kStxMarkEnd("\r\x02\r\n", 4);
// What follows the text of the plain form's ETX piece: the rest of ETX CR LF
// CR LF.
constexpr std::string_view kAfterPlainEtx("\n\r\n", 3);

// Bytes a kind detection looks at: the scramble marks lie within them.
constexpr std::size_t kDetectWindow = kScrambleSearchLast + std::end(kScrambleMarks)[-1].offset + 1;
// A plain text runs to the next LF; a stretch longer than this without one
// (no stored line is) is taken in pieces of this size.
constexpr std::size_t kMaxPlainText = 16384;
// Room for a whole deflated report with its header and a stretch of plain
// text after an unread rest, whatever the file's size.
constexpr std::size_t kWorkBufferSize = kQzHeaderSize + kMaxDeflatedLength + 1 + kMaxPlainText;
static_assert(kWorkBufferSize >= kMaxPlainText + 1 && kWorkBufferSize >= 256 + kDetectWindow);
// Output goes to the sink in pieces of about this size.
constexpr std::size_t kOutputChunk = 65536;
// After a deflated report, fewer bytes than this end the file.
constexpr std::size_t kDeflatedTailMin = 9;

std::string ErrnoText(int err) {
  return std::strerror(err);
}

// The unread bytes of the input from the position on, refilled from the input
// as a step needs more. Offsets count from the start of the file.
class WorkBuffer {
 public:
  WorkBuffer(ByteInput& input, std::vector<char>& storage) : input_(input), buf_(storage) {}

  // Makes up to n bytes available at the position (fewer only at the end of
  // the input or after a read error) and returns how many are.
  std::size_t Ensure(std::size_t n) {
    assert(n <= buf_.size());
    if (end_ - pos_ < n && !done_) RefillWorkBuffer(n);
    return end_ - pos_;
  }
  std::size_t Available() const { return end_ - pos_; }
  const char* Data() const { return buf_.data() + pos_; }
  std::uint8_t At(std::size_t i) const { return static_cast<std::uint8_t>(buf_[pos_ + i]); }
  bool StartsWith(std::string_view bytes) const {
    return Available() >= bytes.size() && std::memcmp(Data(), bytes.data(), bytes.size()) == 0;
  }
  void Consume(std::size_t n) {
    assert(n <= Available());
    pos_ += n;
  }
  std::int64_t Offset() const { return base_ + static_cast<std::int64_t>(pos_); }
  // Moves the position forward to offset, or to the end of the input.
  void SkipTo(std::int64_t offset) {
    while (Offset() < offset && Ensure(1) > 0) {
      Consume(static_cast<std::size_t>(
          std::min<std::int64_t>(offset - Offset(), static_cast<std::int64_t>(Available()))));
    }
  }
  int error() const { return error_; }
  std::int64_t errorOffset() const { return error_offset_; }

 private:
  // Moves the unread rest to the front when the room after it is too small,
  // then reads until n bytes are at hand, as many as fit at each read.
  void RefillWorkBuffer(std::size_t n) {
    if (buf_.size() - pos_ < n) {
      std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
      base_ += static_cast<std::int64_t>(pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    while (end_ - pos_ < n && !done_) {
      const std::int64_t got = input_.Read(buf_.data() + end_, buf_.size() - end_);
      if (got > 0) {
        end_ += static_cast<std::size_t>(got);
      } else {
        done_ = true;
        if (got < 0) {
          error_ = static_cast<int>(-got);
          error_offset_ = base_ + static_cast<std::int64_t>(end_);
        }
      }
    }
  }

  ByteInput& input_;
  std::vector<char>& buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::int64_t base_ = 0;  // file offset of buf_[0]
  bool done_ = false;
  int error_ = 0;
  std::int64_t error_offset_ = 0;
};

// The decoding of one file.
class FileDecoding {
 public:
  FileDecoding(WorkBuffer& buf, TextSink& sink, bool controlChars, bool& lengthCoded,
               bool& scrambled)
      : buf_(buf),
        sink_(sink),
        controlChars_(controlChars),
        lengthCoded_(lengthCoded),
        scrambled_(scrambled) {}

  DecodeResult Run() {
    DetectRecordKind();
    while (!finished_ && buf_.Ensure(1) > 0) {
      if (deflated_) {
        DeflatedPass();
      } else if (lengthCoded_ || copy_) {
        RecordPass();
      } else {
        PlainPass();
      }
      if (out_.size() >= kOutputChunk) Flush();
    }
    Flush();
    // A failed read also cuts off what follows; it is the cause to tell.
    if (buf_.error() != 0 && result_.status != DecodeStatus::kWriteFailed) {
      result_.status = DecodeStatus::kReadFailed;
      result_.sys_error = buf_.error();
      result_.where = buf_.errorOffset();
      result_.message = "read error at byte " + std::to_string(buf_.errorOffset()) + ": " +
                        ErrnoText(buf_.error());
    }
    return result_;
  }

 private:
  // ---- kinds -----------------------------------------------------------

  void DetectRecordKind() {
    // Filler runs to a boundary of the file's own blocks (the store writer
    // pads the file); it is at most 68 bytes, so two steps pass it.
    for (int step = 0; step < 2; ++step) {
      if (buf_.Ensure(kFillerStart.size()) >= kFillerStart.size() &&
          buf_.StartsWith(kFillerStart)) {
        buf_.SkipTo(FileBlockAfter(buf_.Offset() + 1));
      }
    }
    const std::size_t avail = buf_.Ensure(kDetectWindow);
    if (avail == 0) {
      finished_ = true;
      return;
    }
    deflated_ = buf_.StartsWith(kQzMarker);
    if (StartsWithCodedStx()) {
      lengthCoded_ = true;
      scrambled_ = false;
      blockOrigin_ = buf_.Offset();
      for (std::size_t i = kScrambleSearchFirst; i <= kScrambleSearchLast; ++i) {
        if (std::all_of(std::begin(kScrambleMarks), std::end(kScrambleMarks),
                        [&](const ScrambleMark& m) {
                          return i + m.offset < avail &&
                                 buf_.At(i + m.offset) == static_cast<std::uint8_t>(m.byte);
                        })) {
          scrambled_ = true;
          break;
        }
      }
    }
    if (buf_.StartsWith(kPlainStart)) {
      lengthCoded_ = false;
      scrambled_ = PlainScrambled();
      blockOrigin_ = buf_.Offset();
    }
    if (buf_.StartsWith(kCopyStart)) {
      // The copy function re-codes a report without the substitution.
      copy_ = true;
      lengthCoded_ = avail > kCopyStart.size() && buf_.At(kCopyStart.size()) == 0;
      scrambled_ = false;
    }
  }

  // Whether the plain part at the position is substituted: its first line
  // holds a header date and time the one way or the other; failing that, an
  // unsubstituted report's first line starts with a blank.
  bool PlainScrambled() {
    const std::size_t avail = buf_.Ensure(kPlainStart.size() + kMaxStoredLineLength + 1);
    if (avail <= kPlainStart.size()) return false;
    std::string_view line(buf_.Data() + kPlainStart.size(), avail - kPlainStart.size());
    line = line.substr(0, line.find('\r'));
    const auto marked = [&](bool substituted) {
      for (std::size_t i = 0; i + std::end(kPlainScrambleMarks)[-1].offset < line.size(); ++i) {
        if (std::all_of(std::begin(kPlainScrambleMarks), std::end(kPlainScrambleMarks),
                        [&](const ScrambleMark& m) {
                          return line[i + m.offset] ==
                                 (substituted ? m.byte : SubstituteChar(m.byte));
                        })) {
          return true;
        }
      }
      return false;
    };
    if (marked(false)) return false;
    if (marked(true)) return true;
    return line.empty() || line.front() != ' ';
  }

  // The STX piece with its length byte.
  bool StartsWithCodedStx() const {
    return buf_.Available() > kStxPiece.size() && buf_.At(0) == kStxPiece.size() &&
           std::string_view(buf_.Data() + 1, kStxPiece.size()) == kStxPiece;
  }

  // True when a part begins at the position.
  bool PartStartsHere() {
    buf_.Ensure(kPlainStart.size());
    if (StartsWithCodedStx()) return true;
    for (std::string_view start : {kPlainStart, kCopyStart, kQzMarker, kFillerStart}) {
      if (buf_.StartsWith(start)) return true;
    }
    return false;
  }

  // Block boundaries of the block forms count from where their part began:
  // in a day data file that is a boundary of the file, in a coded copy it is
  // wherever the copied blocks were put.
  std::int64_t BlockAtOrAfter(std::int64_t offset) const {
    const std::int64_t rel = offset - blockOrigin_;
    const auto block = static_cast<std::int64_t>(kBlockSize);
    return blockOrigin_ + (rel + block - 1) / block * block;
  }
  std::int64_t BlockAfter(std::int64_t offset) const { return BlockAtOrAfter(offset + 1); }
  static std::int64_t FileBlockAfter(std::int64_t offset) {
    const auto block = static_cast<std::int64_t>(kBlockSize);
    return (offset / block + 1) * block;
  }

  // ---- passes ----------------------------------------------------------

  void DeflatedPass() {
    const std::int64_t at = buf_.Offset();
    const std::size_t header = std::min(buf_.Ensure(kQzHeaderSize), kQzHeaderSize);
    std::size_t length = 0;
    if (header > 2) length += std::size_t{buf_.At(2)} << 8;
    if (header > 3) length += buf_.At(3);
    buf_.Consume(header);
    const std::size_t have = buf_.Ensure(length);
    const std::string_view compressed(buf_.Data(), std::min(length, have));
    switch (InflateRaw(compressed, kMaxInflatedBody, inflated_)) {
      case InflateStatus::kOk:
        break;
      case InflateStatus::kBadData:
        return Fail(at, "the compressed report at byte " + std::to_string(at) + " is damaged");
      case InflateStatus::kTooLarge:
        return Fail(at, "the compressed report at byte " + std::to_string(at) +
                            " inflates beyond " + std::to_string(kMaxInflatedBody) + " bytes");
    }
    buf_.Consume(compressed.size());
    if (controlChars_) EmitLine(std::string_view(&kStx, 1));
    for (const std::string& line : SplitTextLines(inflated_)) EmitLine(line);
    if (controlChars_) EmitLine(std::string_view(&kEtx, 1));
    if (buf_.Ensure(kDeflatedTailMin) < kDeflatedTailMin) {
      finished_ = true;
    } else {
      DetectRecordKind();
    }
  }

  void RecordPass() {
    // A coded copy puts one part right after the other: between reports
    // every record may begin the next part.
    if (copy_ && !inReport_) {
      DetectRecordKind();
      if (finished_ || deflated_) return;
    }
    const std::size_t n = buf_.At(0);
    const std::size_t have = buf_.Ensure(1 + n) - 1;
    const std::string_view record(buf_.Data() + 1, std::min(n, have));
    const bool holdsEtx = record.find(kEtx) != std::string_view::npos;
    if (record.size() > kStxMarkEnd.size() && record.ends_with(kStxMarkEnd)) {
      inReport_ = true;
      Emit(std::string_view(&kStx, 1));
    } else {
      line_.clear();
      DecodeStoredLine(record, line_);
      HandleControlChars(line_);
      if (inReport_) EmitLine(line_);
    }
    buf_.Consume(1 + record.size());
    if (holdsEtx && !copy_) {
      // The rest of the block is filler; a part that begins at once (the
      // report ended on a block end, or a copy's re-coded report came before)
      // is read from here.
      if (!PartStartsHere()) buf_.SkipTo(BlockAtOrAfter(buf_.Offset()));
      DetectRecordKind();
    }
  }

  void PlainPass() {
    // The text runs up to the first LF after its first byte: it begins with
    // the LF of the line before and ends with the CR of its own.
    std::size_t avail = buf_.Available();
    std::size_t from = 1;
    std::size_t length = 0;
    for (;;) {
      const std::size_t limit = std::min(avail, kMaxPlainText);
      const void* lf = from < limit ? std::memchr(buf_.Data() + from, '\n', limit - from) : nullptr;
      if (lf != nullptr) {
        length = static_cast<std::size_t>(static_cast<const char*>(lf) - buf_.Data());
        break;
      }
      if (limit == kMaxPlainText) {
        length = kMaxPlainText;
        break;
      }
      const std::size_t more = buf_.Ensure(avail + 1);
      if (more == avail) {
        length = avail;
        break;
      }
      from = avail;
      avail = more;
    }
    const std::string_view text(buf_.Data(), length);
    const bool holdsEtx = text.find(kEtx) != std::string_view::npos;
    line_.clear();
    DecodeStoredLine(text, line_);
    HandleControlChars(line_);
    if (inReport_) Emit(line_);
    buf_.Consume(length);
    if (holdsEtx) {
      // The ETX text is followed by the rest of ETX CR LF CR LF and then by
      // blanks and a CR to the end of the block holding the next byte (a
      // whole block of them when the piece ended on a block end).
      const bool intact = buf_.Ensure(kAfterPlainEtx.size()) >= kAfterPlainEtx.size() &&
                          buf_.StartsWith(kAfterPlainEtx);
      buf_.SkipTo(BlockAfter(buf_.Offset() + (intact ? kAfterPlainEtx.size() : 1)));
      DetectRecordKind();
    }
  }

  // ---- lines -----------------------------------------------------------

  // Run codes in the length-coded kinds, and the substitution undone when
  // the text is scrambled.
  void DecodeStoredLine(std::string_view raw, std::string& text) const {
    std::uint8_t flags = scrambled_ ? kSubstitutionFlag : 0;
    if (!lengthCoded_ && !copy_) flags |= kPlainPieceFlag;
    AppendDecompressedPiece(text, raw, flags);
  }

  // STX opens a report and the text becomes the STX line (or nothing); ETX
  // writes the ETX line (or an empty one) and closes the report, so the text
  // holding it is not written.
  void HandleControlChars(std::string& text) {
    const std::size_t length = text.size();
    for (std::size_t i = 0; i < length && i < text.size(); ++i) {
      if (text[i] == kStx) {
        text.assign(controlChars_ ? 1 : 0, kStx);
        inReport_ = true;
      } else if (text[i] == kEtx) {
        if (!controlChars_) {
          text[i] = ' ';
          if (inReport_) EmitLine({});
        } else if (inReport_) {
          EmitLine(std::string_view(&kEtx, 1));
        }
        inReport_ = false;
      }
    }
  }

  // ---- output ----------------------------------------------------------

  void Emit(std::string_view text) { out_.append(text); }
  void EmitLine(std::string_view text) {
    out_.append(text);
    out_.append("\r\n");
  }
  void Flush() {
    if (out_.empty() || result_.status == DecodeStatus::kWriteFailed) return;
    if (const int err = sink_.Write(out_); err != 0) {
      result_.status = DecodeStatus::kWriteFailed;
      result_.sys_error = err;
      result_.where = buf_.Offset();
      result_.message = "write error: " + ErrnoText(err);
      finished_ = true;
    }
    out_.clear();
  }

  void Fail(std::int64_t at, std::string message) {
    result_.status = DecodeStatus::kInflateFailed;
    result_.where = at;
    result_.message = std::move(message);
    finished_ = true;
  }

  WorkBuffer& buf_;
  TextSink& sink_;
  const bool controlChars_;
  bool& lengthCoded_;
  bool& scrambled_;
  bool deflated_ = false;
  bool copy_ = false;
  bool inReport_ = false;
  bool finished_ = false;
  std::int64_t blockOrigin_ = 0;
  std::string line_;
  std::string inflated_;
  std::string out_;
  DecodeResult result_;
};

// Closes the descriptor on every path.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  // Closes now; 0 or the errno of the close.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
  }

 private:
  int fd_;
};

class FdInput final : public ByteInput {
 public:
  explicit FdInput(int fd) : fd_(fd) {}
  std::int64_t Read(char* buf, std::size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buf, n);
      if (got >= 0) return got;
      if (errno != EINTR) return -errno;
    }
  }

 private:
  int fd_;
};

class FdSink final : public TextSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  int Write(std::string_view text) override { return WriteAll(fd_, text); }

 private:
  int fd_;
};

DecodeResult Refused(DecodeStatus status, int err, std::string message) {
  DecodeResult r;
  r.status = status;
  r.sys_error = err;
  r.message = std::move(message);
  return r;
}

}  // namespace

std::int64_t MemoryInput::Read(char* buf, std::size_t n) {
  if (chunk_ != 0) n = std::min(n, chunk_);
  n = std::min(n, bytes_.size());
  std::memcpy(buf, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return static_cast<std::int64_t>(n);
}

ReportFileDecoder::ReportFileDecoder() : work_(kWorkBufferSize) {}

DecodeResult ReportFileDecoder::Decode(ByteInput& input, TextSink& output, bool controlChars) {
  WorkBuffer buf(input, work_);
  FileDecoding decoding(buf, output, controlChars, lengthCoded_, scrambled_);
  return decoding.Run();
}

DecodeResult ReportFileDecoder::DecodeReportFile(const std::string& input,
                                                 const std::string& output, bool controlChars) {
  // Look before opening: opening a device or a FIFO may block or act.
  struct stat in_st {};
  if (::stat(input.c_str(), &in_st) != 0) {
    const int err = errno;
    return Refused(DecodeStatus::kInputUnreadable, err, input + " not decoded: " + ErrnoText(err));
  }
  if (!S_ISREG(in_st.st_mode)) {
    return Refused(DecodeStatus::kInputUnreadable, 0, input + " not decoded: not a regular file");
  }
  UniqueFd in(::open(input.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (in.get() < 0 || ::fstat(in.get(), &in_st) != 0) {
    const int err = errno;
    return Refused(DecodeStatus::kInputUnreadable, err, input + " not decoded: " + ErrnoText(err));
  }
  if (!S_ISREG(in_st.st_mode)) {
    return Refused(DecodeStatus::kInputUnreadable, 0, input + " not decoded: not a regular file");
  }

  struct stat out_st {};
  if (::stat(output.c_str(), &out_st) == 0) {
    if (out_st.st_dev == in_st.st_dev && out_st.st_ino == in_st.st_ino) {
      return Refused(DecodeStatus::kOutputIsInput, 0, input + " skipped");
    }
    if (!S_ISREG(out_st.st_mode)) {
      return Refused(DecodeStatus::kOutputFailed, 0, output + " not written: not a regular file");
    }
  }
  UniqueFd out(
      ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, kFileMode));
  if (out.get() < 0) {
    const int err = errno;
    return Refused(DecodeStatus::kOutputFailed, err, output + " not written: " + ErrnoText(err));
  }

  FdInput source(in.get());
  FdSink sink(out.get());
  DecodeResult result = Decode(source, sink, controlChars);
  if (const int err = out.Close(); err != 0 && result.ok()) {
    result.status = DecodeStatus::kWriteFailed;
    result.sys_error = err;
    result.message = "write error: " + ErrnoText(err);
  }
  switch (result.status) {
    case DecodeStatus::kOk:
      break;
    case DecodeStatus::kReadFailed:
      result.message = output + " incomplete: " + input + ": " + result.message;
      break;
    case DecodeStatus::kWriteFailed:
      result.message = output + " incomplete: " + result.message;
      break;
    case DecodeStatus::kInflateFailed:
      result.message = input + ": " + result.message + "; " + output + " holds the text before it";
      break;
    default:
      break;
  }
  return result;
}

}  // namespace quorlen
