#include "core/report_body.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <span>

#include "core/line_code.h"
#include "core/raw_deflate.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "platform/file_io.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

// What the plain form's ETX piece reads as up to its first CR.
constexpr std::string_view kPlainEtx("\x03", 1);
constexpr std::size_t kWideLineLength = 80;
constexpr std::size_t kReadChunk = 1024;

constexpr std::uint8_t kFormFlags =
    IndexFlags::kDeflated | IndexFlags::kPlainBlocks | IndexFlags::kWideLines;

std::string ErrnoText(int err) {
  return std::strerror(err);
}

// ---- write side ------------------------------------------------------------

void AppendCodedPiece(std::string& out, std::string_view text, std::uint8_t flags) {
  const std::size_t length_at = out.size();
  out.push_back('\0');
  AppendCompressedLine(out, text, flags, true);
  const std::size_t length = out.size() - length_at - 1;
  assert(length <= 255);  // a piece is never longer than its line of at most 255
  out[length_at] = static_cast<char>(length);
}

void EncodeCoded(std::span<const std::string_view> lines, std::uint8_t flags, std::string& out) {
  AppendCodedPiece(out, kStxPiece, flags);
  for (const std::string_view line : lines) AppendCodedPiece(out, line, flags);
  AppendCodedPiece(out, kEtxPiece, flags);
  // Finish a partly filled last block with one more piece of blanks.
  const std::size_t used = out.size() % kBlockSize;
  if (used != 0) {
    const std::size_t blanks = kBlockSize - 1 - used;
    out.push_back(static_cast<char>(blanks));
    out.append(blanks, ' ');
  }
}

void EncodePlain(std::span<const std::string_view> lines, std::uint8_t flags, std::string& out) {
  AppendCompressedLine(out, kStxPiece, flags, false);
  for (const std::string_view line : lines) AppendCompressedLine(out, line, flags, false);
  AppendCompressedLine(out, kEtxPiece, flags, false);
  // Blanks up to position 63 and a CR at 64; always at least the CR, so a
  // body ending on a block end gets a whole block more.
  const std::size_t used = out.size() % kBlockSize;
  out.append(kBlockSize - 1 - used, ' ');
  out.push_back('\r');
}

// ---- read side -------------------------------------------------------------

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::int64_t size) : fd_(fd), size_(size) {}
  std::int64_t Size() const override { return size_; }
  int ReadAt(std::int64_t offset, std::size_t n, std::string& out) override {
    if (offset < 0 || offset >= size_) return 0;
    n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - offset));
    const std::size_t start = out.size();
    out.resize(start + n);
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd_, out.data() + start + got, n - got,
                                static_cast<off_t>(offset) + static_cast<off_t>(got));
      if (r < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        out.resize(start + got);
        return err;
      }
      if (r == 0) break;  // the file shrank meanwhile
      got += static_cast<std::size_t>(r);
    }
    out.resize(start + got);
    return 0;
  }

 private:
  int fd_;
  std::int64_t size_;
};

// Appends n bytes from offset to out, through as many reads as the source
// needs; fewer only at its end. 0 or an errno value.
int ReadFully(ByteSource& source, std::int64_t offset, std::size_t n, std::string& out) {
  const std::size_t want = out.size() + n;
  while (out.size() < want) {
    const std::size_t before = out.size();
    const int err =
        source.ReadAt(offset + static_cast<std::int64_t>(before + n - want), want - before, out);
    if (err != 0) return err;
    if (out.size() == before) break;
  }
  return 0;
}

// Reads a source forward from a start offset: straight from a source held in
// memory, else a chunk at a time into a buffer of its own.
class Cursor {
 public:
  Cursor(ByteSource& source, std::int64_t start) : source_(source), offset_(start) {}

  // Makes n bytes available at the cursor; false at the end of the source or
  // on a read error (error() tells which).
  bool Ensure(std::size_t n) {
    if (data_.size() - pos_ >= n) return true;
    offset_ += static_cast<std::int64_t>(pos_);
    std::string_view view;
    if (source_.ViewAt(offset_, n, view)) {
      data_ = view;
      pos_ = 0;
      return true;
    }
    if (data_.data() != buf_.data())
      buf_.assign(data_.substr(pos_));  // leave the view
    else
      buf_.erase(0, pos_);
    data_ = buf_;
    pos_ = 0;
    while (buf_.size() < n) {
      const std::int64_t at = offset_ + static_cast<std::int64_t>(buf_.size());
      if (at >= source_.Size()) return false;
      const std::size_t before = buf_.size();
      error_ = source_.ReadAt(at, std::max(n - buf_.size(), kReadChunk), buf_);
      data_ = buf_;
      if (error_ != 0 || buf_.size() == before) return false;
    }
    return true;
  }
  // The next n bytes; Ensure(n) must have succeeded. The view stays valid
  // until the next call of Ensure.
  std::string_view Peek(std::size_t n) const { return data_.substr(pos_, n); }
  // The bytes read ahead of the cursor so far.
  std::string_view Buffered() const { return data_.substr(pos_); }
  char At(std::size_t i) const { return data_[pos_ + i]; }
  void Skip(std::size_t n) { pos_ += n; }
  std::int64_t Offset() const { return offset_ + static_cast<std::int64_t>(pos_); }
  int error() const { return error_; }
  ByteSource& source() const { return source_; }

 private:
  ByteSource& source_;
  std::string buf_;
  std::string_view data_;  // buf_, or a view of the source
  std::size_t pos_ = 0;
  std::int64_t offset_;  // of data_[0]
  int error_ = 0;
};

void Fail(ReportBody& body, BodyError error, std::int64_t where, std::string message) {
  body.error = error;
  body.where = where;
  body.message = std::move(message);
}

void FailAtEnd(ReportBody& body, const Cursor& cursor) {
  const std::int64_t block = cursor.Offset() / static_cast<std::int64_t>(kBlockSize);
  if (cursor.error() != 0) {
    body.sys_error = cursor.error();
    Fail(body, BodyError::kReadFailed, block,
         "read error in block " + std::to_string(block) + ": " + ErrnoText(cursor.error()));
  } else {
    Fail(body, BodyError::kTruncated, block,
         "the file ends inside the report, in block " + std::to_string(block));
  }
}

// Reads one length-prefixed piece of the coded form: record is its length
// byte and its bytes, piece the bytes alone.
bool ReadCodedPiece(Cursor& cursor, std::string_view& record, std::string_view& piece) {
  if (!cursor.Ensure(1)) return false;
  const auto length = static_cast<std::uint8_t>(cursor.At(0));
  if (!cursor.Ensure(1 + std::size_t{length})) return false;
  record = cursor.Peek(1 + std::size_t{length});
  piece = record.substr(1);
  cursor.Skip(1 + std::size_t{length});
  return true;
}

// Reads one piece of the plain form: the bytes before the next CR (the CR is
// consumed, and an LF after it). A written piece has at most 255 bytes before
// its CR; a longer stretch is damage. too_long tells that case apart from the
// end of the file.
bool ReadPlainPiece(Cursor& cursor, std::string_view& piece, bool& too_long) {
  too_long = false;
  std::size_t length = 0;
  for (;;) {
    const std::string_view ahead = cursor.Buffered();
    const std::size_t cr = ahead.substr(0, kMaxStoredLineLength + 1).find('\r');
    if (cr != std::string_view::npos) {
      length = cr;
      break;
    }
    if (ahead.size() > kMaxStoredLineLength) {
      too_long = true;
      return false;
    }
    if (!cursor.Ensure(ahead.size() + 1)) return false;
  }
  // Bring the LF after the CR in first: the piece is a view into the
  // cursor's buffer, which only Ensure moves.
  const bool lf = cursor.Ensure(length + 2) && cursor.At(length + 1) == '\n';
  piece = cursor.Peek(length);
  cursor.Skip(length + (lf ? 2 : 1));
  return true;
}

// Calls f with each line of text, split at CR LF, a lone CR or a lone LF; a
// line end at the very end adds no empty line.
template <typename F>
void ForEachTextLine(std::string_view text, F&& f) {
  constexpr auto npos = std::string_view::npos;
  std::size_t start = 0;
  std::size_t cr = text.find('\r');
  std::size_t lf = text.find('\n');
  while (cr != npos || lf != npos) {
    const std::size_t i = std::min(cr, lf);
    f(text.substr(start, i - start));
    start = i + (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1);
    if (cr != npos && cr < start) cr = text.find('\r', start);
    if (lf != npos && lf < start) lf = text.find('\n', start);
  }
  if (start < text.size()) f(text.substr(start));
}

// Where decoded lines go: into a ReportBody's lines, or to a visitor that
// looks at each one in turn. line is the decoder's buffer; a sink may take it.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Take(std::string& line) = 0;
  // A line that lives elsewhere (in the inflated text of a deflated body).
  virtual void TakeView(std::string_view line) {
    std::string copy(line);
    Take(copy);
  }
  virtual void Reserve(std::size_t /*lines*/) {}
  // A stored piece, as it lies in the file, that need not be decoded: it
  // counts as a line taken.
  virtual bool Skip(std::string_view /*piece*/) { return false; }
  // The same for the whole inflated text of a deflated body: none of its
  // lines need be taken.
  virtual bool SkipText(std::string_view /*text*/) { return false; }
  // Room for a deflated body's inflated text, kept from body to body.
  std::string text;
  std::size_t count = 0;  // lines taken so far
};

class KeepLines final : public LineSink {
 public:
  explicit KeepLines(std::vector<std::string>& lines) : lines_(lines) {}
  void Take(std::string& line) override {
    lines_.push_back(std::move(line));
    line.clear();
    ++count;
  }
  void Reserve(std::size_t lines) override { lines_.reserve(lines); }

 private:
  std::vector<std::string>& lines_;
};

class VisitLines final : public LineSink {
 public:
  explicit VisitLines(const std::function<void(std::string_view)>& visit,
                      const std::function<bool(std::string_view)>* skip = nullptr)
      : visit_(visit), skip_(skip) {}
  bool Skip(std::string_view piece) override {
    if (skip_ == nullptr || !(*skip_)(piece)) return false;
    ++count;
    return true;
  }
  bool SkipText(std::string_view text) override { return skip_ != nullptr && (*skip_)(text); }
  void Take(std::string& line) override {
    visit_(line);
    line.clear();
    ++count;
  }
  void TakeView(std::string_view line) override {
    visit_(line);
    ++count;
  }

 private:
  const std::function<void(std::string_view)>& visit_;
  const std::function<bool(std::string_view)>* skip_;
};

// Takes no line: the body is read and checked, nothing decoded.
class CheckOnly final : public LineSink {
 public:
  bool Skip(std::string_view) override {
    ++count;
    return true;
  }
  bool SkipText(std::string_view) override { return true; }
  void Take(std::string& line) override {
    line.clear();
    ++count;
  }
};

// Whether a coded piece ends inside a run code, as decoding it would find.
bool CodedPieceComplete(std::string_view piece) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(piece.data());
  const std::size_t n = piece.size();
  // Only a run code at one of the last two places can be cut short: with
  // neither byte a run code the piece is complete, whatever comes before.
  if ((n < 1 || p[n - 1] != kCharRunCode) && (n < 2 || p[n - 2] != kCharRunCode)) return true;
  for (std::size_t i = 0; i < n;) {
    const void* code = std::memchr(p + i, kCharRunCode, n - i);
    if (code == nullptr) return true;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(code) - p);
    if (i + 2 >= n) return false;
    i += 3;
  }
  return true;
}

// Counts 0xAA bytes in a row across the bytes it is given.
class FillerWatch {
 public:
  // The index in bytes at which the run reached kFillerRun, else npos.
  std::size_t Feed(std::string_view bytes) {
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
      if (run_ == 0) {
        const void* aa = std::memchr(p + i, kAlignFiller, n - i);
        if (aa == nullptr) return std::string_view::npos;
        i = static_cast<std::size_t>(static_cast<const char*>(aa) - p);
      }
      if (p[i] != kAlignFiller) {
        run_ = 0;
      } else if (++run_ >= kFillerRun) {
        return i;
      }
      ++i;
    }
    return std::string_view::npos;
  }

 private:
  std::size_t run_ = 0;
};

// Whether a coded line piece holds a CR or an LF as a character (not as the
// count of a rule run). Stored lines hold neither; only the STX and ETX
// pieces do, so such a piece is part of another report.
bool CodedPieceHoldsLineEnd(std::string_view piece) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(piece.data());
  const std::size_t n = piece.size();
  if (std::memchr(p, '\r', n) == nullptr && std::memchr(p, '\n', n) == nullptr) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == kCharRunCode) {
      i += 2;  // the character and the count
    } else if (p[i] == '\r' || p[i] == '\n') {
      return true;
    }
  }
  return false;
}

// Whether a plain piece (the bytes before a CR) holds an LF: no stored line
// does.
bool PlainPieceHoldsLf(std::string_view piece) {
  return std::memchr(piece.data(), '\n', piece.size()) != nullptr;
}

// Whether a block-form report opens at a block boundary (counted from start)
// after start and before the end of the source: a body the end of its file
// cuts short that passed one has run into another report, and its lines
// after it are not its own.
bool OpensAReportAfter(ByteSource& source, std::int64_t start) {
  const auto block = static_cast<std::int64_t>(kBlockSize);
  std::string copy;
  for (std::int64_t b = start + block; b < source.Size(); b += block) {
    std::string_view head;
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kPlainStart.size()), source.Size() - b));
    if (!source.ViewAt(b, n, head)) {
      copy.clear();
      if (ReadFully(source, b, kPlainStart.size(), copy) != 0) return false;
      head = copy;
    }
    if (head.starts_with(kCodedOpening) || head.starts_with(kPlainStart)) return true;
  }
  return false;
}

// A body whose ETX piece comes before its record's LineCount says: the
// count is not this report's (a reader going by it, the coded copy, would
// run on through the reports after it).
void EndsEarly(ReportBody& body, std::int64_t at, int piece, int pieces) {
  Fail(body, BodyError::kRunsPastEnd, at,
       "the report ends at byte " + std::to_string(at) + " after " + std::to_string(piece) +
           " lines, before the " + std::to_string(pieces - 1) + " its record counts");
}

// Most pieces after its STX piece a block body can have: a LineCount of
// 65535 counts the STX piece, 65533 lines and the ETX piece.
constexpr int kMostPieces = 65534;

// Reads the pieces of a block body from the cursor, which stands right after
// its opening: lines up to the ETX piece, which must come within pieces
// pieces (exact: as the last of them, where a record's LineCount puts it).
// Only the first keep - 1 lines are decoded and taken (keep 0: all); the
// others are read and checked all the same. end, when given, receives the
// offset after the ETX piece.
void ReadPieces(Cursor& cursor, std::int64_t start, std::uint8_t flags, int pieces, bool exact,
                std::size_t keep, ReportBody& body, LineSink& out, std::int64_t* end) {
  const bool plain = (flags & IndexFlags::kPlainBlocks) != 0;
  // The end of the file inside the body: cut there, unless the reading ran
  // into another report's opening first.
  const auto cut_at_end = [&] {
    if (cursor.error() == 0 && OpensAReportAfter(cursor.source(), start)) {
      Fail(body, BodyError::kRunsPastEnd, cursor.Offset(),
           "the report runs into another report before the end of the file");
    } else {
      FailAtEnd(body, cursor);
    }
  };
  // A piece ending in STX stands only at a long line's split (a line's last
  // piece ends in no control character): its continuation follows, never an
  // empty piece. STX and an empty piece are another plain report's opening.
  bool ended_in_stx = false;
  const std::size_t take =
      keep == 0 ? static_cast<std::size_t>(kMostPieces) : std::max<std::size_t>(keep, 1) - 1;
  out.Reserve(std::min<std::size_t>({static_cast<std::size_t>(std::max(pieces, 0)), take, 1024}));
  FillerWatch filler;
  std::string_view record, piece;
  std::string line;
  // The ETX piece ends the report even before the count says so. Every pass
  // consumes at least one byte, so damage cannot make this loop run on.
  for (int i = 0; i < pieces; ++i) {
    const std::int64_t at = cursor.Offset();
    const bool taken = static_cast<std::size_t>(i) < take;
    bool complete = true;
    if (plain) {
      bool too_long = false;
      if (!ReadPlainPiece(cursor, piece, too_long)) {
        if (!too_long) return cut_at_end();
        Fail(body, BodyError::kRunsPastEnd, at,
             "line " + std::to_string(i + 1) + " has no end within " +
                 std::to_string(kMaxStoredLineLength) + " bytes, at byte " + std::to_string(at) +
                 ": the report runs into something else");
        return;
      }
      if (piece == kPlainEtx) {
        if (exact && i + 1 < pieces) return EndsEarly(body, at, i, pieces);
        if (end != nullptr) *end = cursor.Offset();
        return;
      }
      if (PlainPieceHoldsLf(piece) || (ended_in_stx && piece.empty())) {
        Fail(body, BodyError::kRunsPastEnd, at,
             "the report runs into another report at byte " + std::to_string(at));
        return;
      }
      ended_in_stx = !piece.empty() && piece.back() == kStx;
      if (!taken || out.Skip(piece)) continue;
      AppendDecompressedPiece(line, piece, flags);
      out.Take(line);
    } else {
      if (!ReadCodedPiece(cursor, record, piece)) {
        // A piece the end of the file cuts short may hold the filler the
        // report ran into, or the STX piece of the next.
        record = cursor.Buffered();
        piece = record.substr(std::min<std::size_t>(record.size(), 1));
        if (filler.Feed(record) == std::string_view::npos && !CodedPieceHoldsLineEnd(piece)) {
          return cut_at_end();
        }
        Fail(body, BodyError::kRunsPastEnd, at,
             "the report runs into filler or another report after byte " + std::to_string(at));
        return;
      }
      if (const std::size_t k = filler.Feed(record); k != std::string_view::npos) {
        const std::int64_t from = at + static_cast<std::int64_t>(k + 1 - kFillerRun);
        Fail(body, BodyError::kRunsPastEnd, from,
             "the report runs into filler at byte " + std::to_string(from));
        return;
      }
      if (piece == kEtxPiece) {
        if (exact && i + 1 < pieces) return EndsEarly(body, at, i, pieces);
        if (end != nullptr) *end = cursor.Offset();
        return;
      }
      if (CodedPieceHoldsLineEnd(piece)) {
        Fail(body, BodyError::kRunsPastEnd, at,
             "the report runs into another report at byte " + std::to_string(at));
        return;
      }
      if (!taken) continue;
      if (out.Skip(piece)) {
        complete = CodedPieceComplete(piece);
      } else {
        complete = AppendDecompressedPiece(line, piece, flags);
        out.Take(line);
      }
    }
    if (!complete && body.ok()) {
      const std::int64_t block = at / static_cast<std::int64_t>(kBlockSize);
      Fail(body, BodyError::kBadPiece, block,
           "line " + std::to_string(out.count) + " ends inside a run code, in block " +
               std::to_string(block));
    }
  }
  Fail(body, BodyError::kRunsPastEnd, cursor.Offset(),
       "the report has no end where its record says: no ETX piece after " +
           std::to_string(std::max(pieces, 0)) + " pieces, at byte " +
           std::to_string(cursor.Offset()));
}

void DecodeBlocks(ByteSource& source, const TDayIndexRecord& record, std::size_t maxPieces,
                  ReportBody& body, LineSink& out) {
  // The check every reader makes first, on the bytes the cursor reads
  // anyway.
  const std::int64_t at = BodyOffset(record);
  const std::size_t opening = OpeningOf(BodyFormOf(record.Flags)).size();
  Cursor cursor(source, std::max<std::int64_t>(at, 0));
  std::string_view have;
  if (at >= 0 && at < source.Size()) {
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(opening), source.Size() - at));
    if (!cursor.Ensure(n)) return FailAtEnd(body, cursor);
    have = cursor.Peek(n);
  }
  if (ReportBody start = CheckBodyStart(record, source.Size(), have); !start.ok()) {
    Fail(body, start.error, start.where, std::move(start.message));
    return;
  }
  // The header line tells whether the text is substituted, whatever the
  // record's bit says.
  const auto headLength = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(kSubstitutionHead), source.Size() - at));
  const std::uint8_t flags = JudgedSubstitution(
      record.Flags, cursor.Ensure(headLength) ? cursor.Peek(headLength) : cursor.Buffered());
  cursor.Skip(opening);
  // LineCount counts the STX piece, the lines and the ETX piece.
  ReadPieces(cursor, at, flags, record.LineCount > 1 ? record.LineCount - 1 : 0, true, maxPieces,
             body, out, nullptr);
}

// end, when given, receives the offset after the compressed stream.
void DecodeDeflated(ByteSource& source, const TDayIndexRecord& record, ReportBody& body,
                    LineSink& out, std::int64_t* end = nullptr) {
  const std::int64_t size = source.Size();
  const std::int64_t at = record.DataPos;
  std::string header;
  std::string_view view;
  if (at < 0 || at >= size) {
    // Nothing to read: the check below says so.
  } else if (source.ViewAt(at, kQzHeaderSize, view)) {
    header.assign(view.substr(0, kQzHeaderSize));
  } else if (int err = ReadFully(source, at, kQzHeaderSize, header); err != 0) {
    body.sys_error = err;
    Fail(body, BodyError::kReadFailed, at,
         "read error at byte " + std::to_string(at) + ": " + ErrnoText(err));
    return;
  }
  // The check every reader makes first: "QZ" and the length are there.
  if (ReportBody start = CheckBodyStart(record, size, header); !start.ok()) {
    Fail(body, start.error, start.where, std::move(start.message));
    return;
  }
  const std::size_t length = static_cast<std::size_t>(static_cast<std::uint8_t>(header[2])) * 256 +
                             static_cast<std::uint8_t>(header[3]);
  const std::int64_t data_at = at + static_cast<std::int64_t>(kQzHeaderSize);
  if (data_at + static_cast<std::int64_t>(length) > size) {
    Fail(body, BodyError::kQzPastEnd, at,
         "the compressed report at byte " + std::to_string(at) + " claims " +
             std::to_string(length) + " bytes, past the end of the file");
    return;
  }
  std::string copy;
  std::string_view compressed;
  if (source.ViewAt(data_at, length, view)) {
    compressed = view.substr(0, length);
  } else {
    const int err = ReadFully(source, data_at, length, copy);
    if (err != 0 || copy.size() < length) {
      body.sys_error = err;
      Fail(body, err != 0 ? BodyError::kReadFailed : BodyError::kTruncated, at,
           "cannot read the compressed report at byte " + std::to_string(at) +
               (err != 0 ? ": " + ErrnoText(err) : std::string()));
      return;
    }
    compressed = copy;
  }
  std::string& text = out.text;
  std::size_t used = 0;
  switch (InflateRaw(compressed, kMaxInflatedBody, text, 0, &used)) {
    case InflateStatus::kOk:
      break;
    case InflateStatus::kBadData:
      Fail(body, BodyError::kBadDeflate, at,
           "the compressed report at byte " + std::to_string(at) + " is damaged");
      return;
    case InflateStatus::kTooLarge:
      Fail(body, BodyError::kTooLarge, at,
           "the compressed report at byte " + std::to_string(at) + " inflates beyond " +
               std::to_string(kMaxInflatedBody) + " bytes");
      return;
  }
  // A stream ends where its length says, and every stored line is followed
  // by CR LF: a stream that ends before its length, or whose text ends
  // otherwise, was cut, and the bytes after the cut belong to something else.
  if (used != length) {
    Fail(body, BodyError::kBadDeflate, at,
         "the compressed report at byte " + std::to_string(at) +
             " is damaged: its stream ends before its length says");
    return;
  }
  if (!text.empty() && !text.ends_with("\r\n")) {
    Fail(body, BodyError::kBadDeflate, at,
         "the compressed report at byte " + std::to_string(at) +
             " is damaged: its text does not end with a line end");
    return;
  }
  // And it holds the lines its record counts (a record read without its
  // index counts none).
  if (record.LineCount >= 2) {
    std::size_t lines = 0;
    ForEachTextLine(text, [&](std::string_view) { ++lines; });
    if (lines + 2 != record.LineCount) {
      Fail(body, BodyError::kBadDeflate, at,
           "the compressed report at byte " + std::to_string(at) + " is damaged: it holds " +
               std::to_string(lines) + " lines, its record counts " +
               std::to_string(record.LineCount - 2));
      return;
    }
  }
  if (end != nullptr) *end = data_at + static_cast<std::int64_t>(length);
  if (out.SkipText(text)) return;
  ForEachTextLine(text, [&](std::string_view line) { out.TakeView(line); });
}

// The bytes at the start of the record's body, as many as its form opens
// with where the file holds them; 0 or an errno value.
int ReadOpening(ByteSource& source, const TDayIndexRecord& record, std::string& copy,
                std::string_view& opening) {
  opening = {};
  const std::int64_t at = BodyOffset(record);
  if (at < 0 || at >= source.Size()) return 0;
  const auto n = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(kBodyOpeningMax), source.Size() - at));
  std::string_view view;
  if (source.ViewAt(at, n, view)) {
    opening = view.substr(0, n);
    return 0;
  }
  copy.clear();
  const int err = ReadFully(source, at, n, copy);
  opening = copy;
  return err;
}

void DecodeInto(ByteSource& source, const TDayIndexRecord& record, std::size_t maxPieces,
                ReportBody& body, LineSink& out) {
  if (BodyFormOf(record.Flags) == BodyForm::kDeflated) {
    DecodeDeflated(source, record, body, out);
  } else {
    DecodeBlocks(source, record, maxPieces, body, out);
  }
}

ReportBody DecodeFrom(ByteSource& source, const TDayIndexRecord& record, std::size_t maxPieces) {
  ReportBody body;
  KeepLines keep(body.lines);
  DecodeInto(source, record, maxPieces, body, keep);
  return body;
}

}  // namespace

int MemorySource::ReadAt(std::int64_t offset, std::size_t n, std::string& out) {
  if (offset < 0 || offset >= Size()) return 0;
  out.append(bytes_.substr(static_cast<std::size_t>(offset), n));
  return 0;
}

bool MemorySource::ViewAt(std::int64_t offset, std::size_t n, std::string_view& view) {
  if (offset < 0 || offset + static_cast<std::int64_t>(n) > Size()) return false;
  view = bytes_.substr(static_cast<std::size_t>(offset));
  return true;
}

int FileWindowSource::ReadAt(std::int64_t offset, std::size_t n, std::string& out) {
  if (offset < 0 || offset >= size_) return 0;
  n = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - offset));
  const std::int64_t end = offset + static_cast<std::int64_t>(n);
  if (offset < start_ || end > start_ + static_cast<std::int64_t>(bytes_.size())) {
    if (int err = Fill(offset, end); err != 0) return err;
  }
  const std::size_t at = static_cast<std::size_t>(offset - start_);
  if (at < bytes_.size()) out.append(bytes_, at, std::min(n, bytes_.size() - at));
  return 0;
}

bool FileWindowSource::ViewAt(std::int64_t offset, std::size_t n, std::string_view& view) {
  const std::int64_t end = offset + static_cast<std::int64_t>(n);
  if (offset < 0 || end > size_) return false;
  if (offset < start_ || end > start_ + static_cast<std::int64_t>(bytes_.size())) {
    if (Fill(offset, end) != 0 || end > start_ + static_cast<std::int64_t>(bytes_.size())) {
      return false;
    }
  }
  view = std::string_view(bytes_).substr(static_cast<std::size_t>(offset - start_));
  return true;
}

int FileWindowSource::Fill(std::int64_t offset, std::int64_t end) {
  const auto window =
      static_cast<std::int64_t>(std::max(window_, static_cast<std::size_t>(end - offset)));
  // Going backward (below the window held): the new window ends a little
  // past this read; otherwise it starts here.
  std::int64_t start = offset;
  if (!bytes_.empty() && offset < start_) {
    start = std::max<std::int64_t>(0, std::min(end + window / 16, size_) - window);
  }
  const auto length = static_cast<std::size_t>(std::min(window, size_ - start));
  bytes_.resize(length);
  std::size_t got = 0;
  const int err = PreadAll(fd_, bytes_.data(), length, start, got);
  bytes_.resize(got);
  start_ = start;
  return err;
}

BodyForm BodyFormFor(bool ZippedReports, bool Compress) {
  if (ZippedReports) return BodyForm::kDeflated;
  return Compress ? BodyForm::kCoded : BodyForm::kPlain;
}

BodyForm BodyFormOf(std::uint8_t Flags) {
  if (Flags & IndexFlags::kDeflated) return BodyForm::kDeflated;
  if (Flags & IndexFlags::kPlainBlocks) return BodyForm::kPlain;
  return BodyForm::kCoded;
}

std::int64_t BodyOffset(const TDayIndexRecord& record) {
  if (record.DataPos < 0) return -1;
  if (BodyFormOf(record.Flags) == BodyForm::kDeflated) return record.DataPos;
  return std::int64_t{record.DataPos} * static_cast<std::int64_t>(kBlockSize);
}

std::string_view OpeningOf(BodyForm form) {
  switch (form) {
    case BodyForm::kCoded:
      return kCodedOpening;
    case BodyForm::kPlain:
      return kPlainStart;
    case BodyForm::kDeflated:
      break;
  }
  return kQzMarker;
}

namespace {

// Whether the marks stand in text, substituted or as they are, at some
// position from first on (and no further than last, when given).
bool HoldsMarks(std::string_view text, std::span<const ScrambleMark> marks, bool substituted,
                std::size_t first, std::size_t last = std::string_view::npos) {
  const std::size_t reach = marks.back().offset;
  for (std::size_t i = first; i <= last && i + reach < text.size(); ++i) {
    if (std::all_of(marks.begin(), marks.end(), [&](const ScrambleMark& m) {
          return text[i + m.offset] == (substituted ? m.byte : SubstituteChar(m.byte));
        })) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::uint8_t JudgedSubstitution(std::uint8_t Flags, std::string_view head) {
  bool substituted = false, plain = false;
  switch (BodyFormOf(Flags)) {
    case BodyForm::kDeflated:
      return Flags;
    case BodyForm::kCoded: {
      // The first line's piece: its length byte after the STX piece.
      if (head.size() <= kCodedOpening.size()) return Flags;
      const std::size_t length = static_cast<std::uint8_t>(head[kCodedOpening.size()]);
      const std::string_view piece = head.substr(0, kCodedOpening.size() + 1 + length);
      substituted =
          HoldsMarks(piece, kScrambleMarks, true, kScrambleSearchFirst, kScrambleSearchLast);
      plain = HoldsMarks(piece, kScrambleMarks, false, kScrambleSearchFirst, kScrambleSearchLast);
      break;
    }
    case BodyForm::kPlain: {
      std::string_view line = head.substr(std::min(head.size(), kPlainStart.size()));
      line = line.substr(0, line.find('\r'));
      substituted = HoldsMarks(line, kPlainScrambleMarks, true, 0);
      plain = HoldsMarks(line, kPlainScrambleMarks, false, 0);
      break;
    }
  }
  if (substituted == plain) return Flags;
  return substituted ? static_cast<std::uint8_t>(Flags | kSubstitutionFlag)
                     : static_cast<std::uint8_t>(Flags & ~kSubstitutionFlag);
}

namespace {

// A record whose reading found it damaged points at nothing to read: true,
// with body saying so.
bool DamagedIndexRecord(const TDayIndexRecord& record, ReportBody& body) {
  if (!record.Damaged()) return false;
  Fail(body, BodyError::kDamagedIndexRecord, record.readNo, IndexFaultText(record));
  return true;
}

}  // namespace

ReportBody CheckBodyStart(const TDayIndexRecord& record, std::int64_t FileSize,
                          std::string_view Opening) {
  ReportBody body;
  if (DamagedIndexRecord(record, body)) return body;
  const BodyForm form = BodyFormOf(record.Flags);
  const std::string_view opening = OpeningOf(form);
  const std::string_view have = Opening.substr(0, opening.size());
  const std::int64_t at = record.DataPos;
  if (form == BodyForm::kDeflated) {
    if (at < 0 || at >= FileSize) {
      Fail(body, BodyError::kNoReportAt, at,
           "no report at byte " + std::to_string(at) + ": the file holds " +
               std::to_string(FileSize) + " bytes");
    } else if (have != opening.substr(0, have.size())) {
      Fail(body, BodyError::kNoQzMarker, at,
           "no compressed report starts at byte " + std::to_string(at));
    } else if (Opening.size() < kQzHeaderSize) {
      Fail(body, BodyError::kTruncated, at,
           "the file ends inside the report header at byte " + std::to_string(at));
    }
    return body;
  }
  const auto block = static_cast<std::int64_t>(kBlockSize);
  const std::int64_t blocks = FileSize / block + (FileSize % block ? 1 : 0);
  if (at < 0 || at >= blocks) {
    Fail(body, BodyError::kNoReportAt, at,
         "no report at block " + std::to_string(at) + ": the file holds " + std::to_string(blocks) +
             " blocks");
  } else if (have != opening.substr(0, have.size())) {
    // The length byte is judged first: at a wrong position it may be any
    // length.
    Fail(body, BodyError::kNoReportStart, at, "no report starts at block " + std::to_string(at));
  } else if (have.size() < opening.size()) {
    Fail(body, BodyError::kTruncated, at,
         "the file ends inside the report, in block " + std::to_string(at));
  }
  return body;
}

bool DamagedRecord(BodyError error) {
  return error == BodyError::kNoReportAt || error == BodyError::kNoReportStart ||
         error == BodyError::kNoQzMarker || error == BodyError::kRunsPastEnd ||
         error == BodyError::kQzPastEnd || error == BodyError::kBadDeflate ||
         error == BodyError::kTooLarge || error == BodyError::kDamagedIndexRecord;
}

ReportBody CheckReportBody(ByteSource& source, const TDayIndexRecord& record) {
  ReportBody body;
  CheckOnly lines;
  DecodeInto(source, record, 0, body, lines);
  return body;
}

std::uint8_t JudgedFlags(ByteSource& source, const TDayIndexRecord& record) {
  const std::int64_t at = BodyOffset(record);
  if (BodyFormOf(record.Flags) == BodyForm::kDeflated || at < 0 || at >= source.Size()) {
    return record.Flags;
  }
  std::string head;
  std::string_view view;
  const auto n = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(kSubstitutionHead), source.Size() - at));
  if (!source.ViewAt(at, n, view)) {
    if (ReadFully(source, at, n, head) != 0) return record.Flags;
    view = head;
  }
  view = view.substr(0, n);
  if (!view.starts_with(OpeningOf(BodyFormOf(record.Flags)))) return record.Flags;
  return JudgedSubstitution(record.Flags, view);
}

namespace {

void ReadBodyInto(ByteSource& source, std::int64_t at, std::uint8_t Flags, std::int64_t& end,
                  ReportBody& body, LineSink& out) {
  end = at;
  TDayIndexRecord record;
  record.Flags = Flags;
  const BodyForm form = BodyFormOf(Flags);
  if (form == BodyForm::kDeflated) {
    if (at > INT32_MAX) {
      Fail(body, BodyError::kNoReportAt, at, "no report at byte " + std::to_string(at));
      return;
    }
    record.DataPos = static_cast<std::int32_t>(at);
    DecodeDeflated(source, record, body, out, &end);
    return;
  }
  const std::string_view opening = OpeningOf(form);
  Cursor cursor(source, std::max<std::int64_t>(at, 0));
  if (at < 0 || !cursor.Ensure(opening.size()) || cursor.Peek(opening.size()) != opening) {
    if (cursor.error() != 0) {
      FailAtEnd(body, cursor);
    } else {
      Fail(body, BodyError::kNoReportStart, at, "no report starts at byte " + std::to_string(at));
    }
    return;
  }
  cursor.Skip(opening.size());
  ReadPieces(cursor, at, Flags, kMostPieces, false, 0, body, out, &end);
}

}  // namespace

ReportBody ReadBodyAt(ByteSource& source, std::int64_t at, std::uint8_t Flags, std::int64_t& end) {
  ReportBody body;
  KeepLines keep(body.lines);
  ReadBodyInto(source, at, Flags, end, body, keep);
  return body;
}

ReportBody ReadBodyAt(ByteSource& source, std::int64_t at, std::uint8_t Flags, std::int64_t& end,
                      const std::function<void(std::string_view)>& visit) {
  ReportBody body;
  VisitLines lines(visit);
  ReadBodyInto(source, at, Flags, end, body, lines);
  return body;
}

namespace {

// A line stored as it is: no CR or LF in it, no blank or control character
// at its end, at most one stored line long.
bool StoredAsItIs(std::string_view line) {
  if (line.empty()) return true;
  if (line.size() > kMaxStoredLineLength) return false;
  if (static_cast<std::uint8_t>(line.back()) <= ' ') return false;
  return std::memchr(line.data(), '\r', line.size()) == nullptr &&
         std::memchr(line.data(), '\n', line.size()) == nullptr;
}

// StoredLines as views: of Lines where a line is stored as it is, else of
// the lines made in owned (which keeps them in place).
std::vector<std::string_view> StoredLineViews(std::span<const std::string> Lines,
                                              std::deque<std::string>& owned) {
  std::vector<std::string_view> stored;
  stored.reserve(Lines.size());
  for (const std::string& raw : Lines) {
    if (StoredAsItIs(raw)) {
      stored.push_back(raw);
      continue;
    }
    for (std::string& line : StoredLines(std::span<const std::string>(&raw, 1))) {
      stored.push_back(owned.emplace_back(std::move(line)));
    }
  }
  return stored;
}

}  // namespace

std::vector<std::string> StoredLines(std::span<const std::string> Lines) {
  std::vector<std::string> stored;
  stored.reserve(Lines.size());
  for (const std::string& raw : Lines) {
    std::string line = raw;
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    // Not TrimRightStr, which also cuts at 255: the rest of a long line is kept.
    line.resize(TrimRightView(line, TrimRule::ControlsAndSpace).size());
    if (line.size() <= kMaxStoredLineLength) {
      stored.push_back(std::move(line));
      continue;
    }
    for (std::size_t at = 0; at < line.size(); at += kMaxStoredLineLength) {
      stored.push_back(line.substr(at, kMaxStoredLineLength));
    }
  }
  return stored;
}

std::size_t AlignmentFillerLength(std::int64_t FileSize) {
  const auto rest = static_cast<std::size_t>(FileSize % static_cast<std::int64_t>(kBlockSize));
  return rest < 60 ? kBlockSize - rest : 2 * kBlockSize - rest;
}

namespace {

// The lines, each followed by CR LF.
std::string JoinedText(std::span<const std::string_view> lines) {
  std::size_t total = 0;
  for (const std::string_view line : lines) total += line.size() + 2;
  std::string text;
  text.reserve(total);
  for (const std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void AppendQz(std::string& out, std::string_view stream) {
  out += kQzMarker;
  out += static_cast<char>(stream.size() >> 8);
  out += static_cast<char>(stream.size() & 0xFF);
  out += stream;
}

void AppendDeflatedRun(std::span<const std::string_view> lines, std::string& out) {
  if (lines.empty()) return;
  const std::string stream = DeflateRaw(JoinedText(lines));
  // One line of at most 255 characters always fits.
  if (stream.size() <= kMaxDeflatedLength || lines.size() == 1) {
    AppendQz(out, stream);
    return;
  }
  const std::size_t half = lines.size() / 2;
  AppendDeflatedRun(lines.first(half), out);
  AppendDeflatedRun(lines.subspan(half), out);
}

}  // namespace

void AppendDeflatedParts(std::span<const std::string> lines, std::string& out) {
  std::vector<std::string_view> views;
  views.reserve(lines.size());
  for (const std::string& line : lines) {
    views.push_back(std::string_view(line).substr(0, kMaxStoredLineLength));
  }
  AppendDeflatedRun(views, out);
}

StoreStatus EncodeReportBody(std::span<const std::string> Lines, std::uint8_t Flags, BodyForm form,
                             EncodedBody& body) {
  std::deque<std::string> owned;
  const std::vector<std::string_view> lines = StoredLineViews(Lines, owned);
  if (lines.size() > kMaxStoredLines) {
    return {EFBIG, "report of " + std::to_string(lines.size()) + " lines is too long to store (" +
                       std::to_string(kMaxStoredLines) + " at most)"};
  }
  std::uint8_t flags = Flags & static_cast<std::uint8_t>(~kFormFlags);
  for (const std::string_view line : lines) {
    if (line.size() > kWideLineLength) {
      flags |= IndexFlags::kWideLines;
      break;
    }
  }
  EncodedBody out;
  out.LineCount = static_cast<std::uint16_t>(lines.size() + 2);

  if (form == BodyForm::kDeflated) {
    const std::string stream = DeflateRaw(JoinedText(lines));
    if (stream.size() <= kMaxDeflatedLength) {
      out.form = BodyForm::kDeflated;
      out.Flags = flags | IndexFlags::kDeflated;
      out.bytes.reserve(kQzHeaderSize + stream.size());
      AppendQz(out.bytes, stream);
      body = std::move(out);
      return {};
    }
    // The 16-bit length cannot say more: such a body goes in coded blocks.
    form = BodyForm::kCoded;
  }
  // The line code reads a character 0x80..0xC0 as a run code: a report that
  // holds one goes in the plain block form, which keeps every character (and
  // the substitution, which leaves such characters alone).
  const auto carried = [](std::string_view line) { return LineCodeCarries(line); };
  if (form == BodyForm::kCoded && !std::all_of(lines.begin(), lines.end(), carried)) {
    form = BodyForm::kPlain;
  }

  std::size_t estimate = 3 * (kStxPiece.size() + 2) + kBlockSize;
  for (const std::string_view line : lines) estimate += line.size() + 2;
  out.bytes.reserve(estimate);
  out.form = form;
  if (form == BodyForm::kPlain) {
    out.Flags = flags | IndexFlags::kPlainBlocks;
    EncodePlain(lines, out.Flags, out.bytes);
  } else {
    out.Flags = flags;
    EncodeCoded(lines, out.Flags, out.bytes);
  }
  assert(out.bytes.size() % kBlockSize == 0);
  body = std::move(out);
  return {};
}

std::int64_t BodyStart(std::int64_t FileSize, std::int64_t MinStart, BodyForm form) {
  constexpr std::int64_t kMinFiller = 5;  // a scanning reader sees two 0xAA in a row
  const auto block = static_cast<std::int64_t>(kBlockSize);
  if (form == BodyForm::kDeflated) {
    return FileSize >= MinStart ? FileSize : std::max(FileSize + kMinFiller, MinStart);
  }
  if (FileSize % block == 0 && FileSize >= MinStart) return FileSize;
  const std::int64_t least = std::max(FileSize + kMinFiller, MinStart);
  return (least + block - 1) / block * block;
}

namespace {

// Appends body at the end of the open data file fd of old_size bytes (see
// AppendReportBody). The file stays open.
StoreStatus AppendAt(int fd, std::int64_t old_size, const std::string& DataFilePath,
                     const EncodedBody& body, std::int32_t& DataPos, std::int64_t MinStart) {
  std::string note;
  if (MinStart > old_size) {
    note = "data file " + DataFilePath + " holds " + std::to_string(old_size) +
           " bytes, but its day index points up to byte " + std::to_string(MinStart);
    if (MinStart - old_size > static_cast<std::int64_t>(kMaxReferenceGap)) {
      // No data file was ever that much longer than what is left of it: the
      // index itself is damaged, and filling the gap would only fill the disk.
      note += " (too far to be real: new reports go on at the end of the file)";
      MinStart = 0;
    } else {
      note += ": new reports start after it";
    }
  }
  const std::int64_t start = BodyStart(old_size, MinStart, body.form);
  const std::int64_t position =
      body.form == BodyForm::kDeflated ? start : start / static_cast<std::int64_t>(kBlockSize);
  if (position > INT32_MAX) {
    return {EFBIG, "data file " + DataFilePath + " is too large to take more reports"};
  }

  int err = 0;
  if (start > old_size) {
    // Filler and body in one write.
    std::string bytes(static_cast<std::size_t>(start - old_size), kAlignFiller);
    bytes += body.bytes;
    err = PwriteAll(fd, bytes, static_cast<off_t>(old_size));
  } else {
    err = PwriteAll(fd, body.bytes, static_cast<off_t>(old_size));
  }
  if (err != 0) {
    // Leave no half body behind: the next report would start inside it.
    if (::ftruncate(fd, static_cast<off_t>(old_size)) != 0) {
      // Nothing more can be done here; the index never points at the rest.
    }
    return {err, "cannot write data file " + DataFilePath + ": " + ErrnoText(err)};
  }
  DataPos = static_cast<std::int32_t>(position);
  return {0, note};
}

}  // namespace

StoreStatus AppendReportBody(const std::string& DataFilePath, const EncodedBody& body,
                             std::int32_t& DataPos, std::int64_t MinStart) {
  int err = 0;
  const int fd = OpenRegularFile(DataFilePath, O_RDWR | O_CREAT, err);
  if (fd < 0) return {err, "cannot open data file " + DataFilePath + ": " + OpenErrorText(err)};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    err = errno;
    ::close(fd);
    return {err, "cannot read the size of data file " + DataFilePath + ": " + ErrnoText(err)};
  }
  StoreStatus status = AppendAt(fd, st.st_size, DataFilePath, body, DataPos, MinStart);
  if (::close(fd) != 0 && status.ok()) {
    err = errno;
    return {err, "cannot write data file " + DataFilePath + ": " + ErrnoText(err)};
  }
  return status;
}

// --- DataFileAppender ------------------------------------------------------------

DataFileAppender::DataFileAppender(std::size_t maxOpen) : maxOpen_(maxOpen) {}

DataFileAppender::~DataFileAppender() {
  CloseAll();
}

void DataFileAppender::CloseAll() {
  for (const Open& f : open_) ::close(f.fd);
  open_.clear();
}

StoreStatus DataFileAppender::Append(const std::string& DataFilePath, const EncodedBody& body,
                                     std::int32_t& DataPos, std::int64_t MinStart) {
  struct stat st {};
  const bool there = ::lstat(DataFilePath.c_str(), &st) == 0;
  auto it = std::find_if(open_.begin(), open_.end(),
                         [&](const Open& f) { return f.path == DataFilePath; });
  if (it != open_.end() &&
      !(there && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == it->dev &&
        static_cast<std::uint64_t>(st.st_ino) == it->ino)) {
    // Replaced (compaction) or removed (retention) since: never written
    // through the old descriptor.
    ::close(it->fd);
    open_.erase(it);
    it = open_.end();
  }
  if (it == open_.end()) {
    int err = 0;
    const int fd = OpenRegularFile(DataFilePath, O_RDWR | O_CREAT, err);
    if (fd < 0) return {err, "cannot open data file " + DataFilePath + ": " + OpenErrorText(err)};
    if (::fstat(fd, &st) != 0) {
      err = errno;
      ::close(fd);
      return {err, "cannot read the size of data file " + DataFilePath + ": " + ErrnoText(err)};
    }
    if (open_.size() >= maxOpen_) {
      ::close(open_.front().fd);
      open_.erase(open_.begin());
    }
    open_.push_back({DataFilePath, fd, static_cast<std::uint64_t>(st.st_dev),
                     static_cast<std::uint64_t>(st.st_ino)});
    it = open_.end() - 1;
  } else if (it != open_.end() - 1) {
    // Most recently used last.
    std::rotate(it, it + 1, open_.end());
    it = open_.end() - 1;
  }
  return AppendAt(it->fd, st.st_size, DataFilePath, body, DataPos, MinStart);
}

int DataFileAppender::CutBack(const std::string& DataFilePath, std::int64_t Length) {
  const auto it = std::find_if(open_.begin(), open_.end(),
                               [&](const Open& f) { return f.path == DataFilePath; });
  if (it != open_.end()) {
    return ::ftruncate(it->fd, static_cast<off_t>(Length)) == 0 ? 0 : errno;
  }
  int err = 0;
  const int fd = OpenRegularFile(DataFilePath, O_WRONLY, err);
  if (fd < 0) return err;
  if (::ftruncate(fd, static_cast<off_t>(Length)) != 0) err = errno;
  ::close(fd);
  return err;
}

StoreStatus StoreReportBody(const std::string& DataFilePath, std::span<const std::string> Lines,
                            BodyForm form, TDayIndexRecord& record) {
  EncodedBody body;
  StoreStatus status = EncodeReportBody(Lines, record.Flags, form, body);
  if (!status.ok()) return status;
  std::int32_t data_pos = 0;
  status = AppendReportBody(DataFilePath, body, data_pos);
  if (!status.ok()) return status;
  record.Flags = body.Flags;
  record.LineCount = body.LineCount;
  record.DataPos = data_pos;
  return status;
}

ReportBody ReadReportBody(const std::string& DataFilePath, const TDayIndexRecord& record,
                          std::size_t maxPieces) {
  ReportBody body;
  if (DamagedIndexRecord(record, body)) return body;
  int err = 0;
  const int fd = OpenRegularFile(DataFilePath, O_RDONLY, err);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) != 0) err = errno;
  if (err != 0) {
    body.sys_error = err;
    if (fd >= 0) ::close(fd);
    Fail(body, err == ENOENT ? BodyError::kNoDataFile : BodyError::kReadFailed, 0,
         DataFilePath + ": " + OpenErrorText(err));
    return body;
  }
  FileSource source(fd, st.st_size);
  body = DecodeFrom(source, record, maxPieces);
  ::close(fd);
  if (!body.ok()) body.message = DataFilePath + ": " + body.message;
  return body;
}

ReportBody DecodeReportBody(std::string_view FileBytes, const TDayIndexRecord& record,
                            std::size_t maxPieces) {
  MemorySource source(FileBytes);
  return DecodeFrom(source, record, maxPieces);
}

ReportBody ReadStoredReport(std::string_view WorkDir, const TDayIndexRecord& record,
                            std::span<const std::string> ExchangeNames, std::size_t maxPieces) {
  ReportBody body;
  if (DamagedIndexRecord(record, body)) return body;
  const std::string path = DayDataFilePath(WorkDir, record, ExchangeNames);
  if (path.empty()) {
    Fail(body, BodyError::kBadRecord, 0,
         "index record with the date \"" + record.Date + "\" names no day folder");
    return body;
  }
  return ReadReportBody(path, record, maxPieces);
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachTextLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

// --- DataFileReader ------------------------------------------------------------

struct DataFileReader::Window {
  FileWindowSource source;
  std::string text;
};

DataFileReader::DataFileReader(std::size_t windowBytes) : windowBytes_(windowBytes) {}

DataFileReader::~DataFileReader() {
  Close();
}

int DataFileReader::Open(const std::string& path) {
  Close();
  path_ = path;
  error_ = 0;
  fd_ = OpenRegularFile(path, O_RDONLY, error_);
  struct stat st {};
  if (fd_ >= 0 && ::fstat(fd_, &st) != 0) error_ = errno;
  if (error_ != 0) {
    Close();
    return error_;
  }
  window_.reset(new Window{FileWindowSource(fd_, st.st_size, windowBytes_), {}});
  return 0;
}

void DataFileReader::Close() {
  window_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

ReportBody DataFileReader::NotOpened(const TDayIndexRecord& record) const {
  ReportBody body;
  if (DamagedIndexRecord(record, body)) return body;
  body.sys_error = error_;
  Fail(body, error_ == ENOENT ? BodyError::kNoDataFile : BodyError::kReadFailed, 0,
       path_ + ": " + OpenErrorText(error_));
  return body;
}

ReportBody DataFileReader::Read(const TDayIndexRecord& record) {
  ReportBody body;
  if (window_ == nullptr) return NotOpened(record);
  KeepLines keep(body.lines);
  DecodeInto(window_->source, record, 0, body, keep);
  if (!body.ok()) body.message = path_ + ": " + body.message;
  return body;
}

ReportBody DataFileReader::CheckStart(const TDayIndexRecord& record) {
  ReportBody body;
  if (window_ == nullptr) return NotOpened(record);
  std::string copy;
  std::string_view opening;
  if (const int err = ReadOpening(window_->source, record, copy, opening); err != 0) {
    body.sys_error = err;
    Fail(body, BodyError::kReadFailed, record.DataPos,
         path_ + ": read error at " + std::to_string(record.DataPos) + ": " + ErrnoText(err));
    return body;
  }
  body = CheckBodyStart(record, window_->source.Size(), opening);
  if (!body.ok()) body.message = path_ + ": " + body.message;
  return body;
}

std::uint8_t DataFileReader::JudgedFlags(const TDayIndexRecord& record) {
  if (window_ == nullptr) return record.Flags;
  return quorlen::JudgedFlags(window_->source, record);
}

ReportBody DataFileReader::Check(const TDayIndexRecord& record) {
  ReportBody body;
  if (window_ == nullptr) return NotOpened(record);
  CheckOnly lines;
  lines.text.swap(window_->text);
  DecodeInto(window_->source, record, 0, body, lines);
  lines.text.swap(window_->text);
  if (!body.ok()) body.message = path_ + ": " + body.message;
  return body;
}

bool DataFileReader::ReadsWhole(const TDayIndexRecord& record,
                                const std::function<void(std::string_view)>& visit) {
  return Visit(record, visit, nullptr);
}

bool DataFileReader::ReadsWhole(const TDayIndexRecord& record,
                                const std::function<void(std::string_view)>& visit,
                                const std::function<bool(std::string_view)>& skip) {
  return Visit(record, visit, &skip);
}

bool DataFileReader::Visit(const TDayIndexRecord& record,
                           const std::function<void(std::string_view)>& visit,
                           const std::function<bool(std::string_view)>* skip) {
  if (window_ == nullptr || record.Damaged()) return false;
  ReportBody body;
  VisitLines lines(visit, skip);
  // The room for inflated text is kept from body to body.
  lines.text.swap(window_->text);
  DecodeInto(window_->source, record, 0, body, lines);
  lines.text.swap(window_->text);
  return body.ok();
}

}  // namespace quorlen
