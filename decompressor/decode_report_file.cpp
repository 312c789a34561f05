#include "decompressor/decode_report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <utility>

#include "core/line_code.h"
#include "core/own_files.h"
#include "core/report_body.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "platform/named_file.h"
#include "platform/regular_file.h"

namespace quorlen {
namespace {

// How the parts of the store's own forms begin is in core/report_body.h: a
// coded body with its STX piece behind its length byte, a plain one with
// kPlainStart, a deflated one with kQzMarker. A report the copy function
// re-coded begins with the piece of STX alone, filler with two kAlignFiller.
constexpr std::string_view kCopyStart("\x01\x02", 2);
constexpr std::string_view kFillerStart("\xAA\xAA", 2);
static_assert(kFillerStart[0] == kAlignFiller);
// The copy kind's re-coded STX and ETX pieces.
constexpr std::string_view kCopyStx("\x02", 1);
constexpr std::string_view kCopyEtx("\x03", 1);
// What follows the plain form's ETX piece as the reader takes it (ETX CR
// LF): the rest of ETX CR LF CR LF.
constexpr std::string_view kAfterPlainEtx("\r\n", 2);

// Bytes a kind detection looks at: the scramble marks lie within them.
constexpr std::size_t kDetectWindow = kScrambleSearchLast + std::end(kScrambleMarks)[-1].offset + 1;
static_assert(kDetectWindow >= kPlainStart.size() && kDetectWindow >= kCodedOpening.size());
// Bytes looked through at a time for filler's end or the next part.
constexpr std::size_t kScanChunk = 65536;
// Output goes to the sink in pieces of about this size.
constexpr std::size_t kOutputChunk = 65536;
// A copy's record: its length byte and at most 255 bytes.
constexpr std::size_t kMaxRecord = 256;
// Most lines a report has (LineCount is 16 bits: the lines and STX and ETX).
constexpr std::size_t kMostLines = kMaxStoredLines;

std::string ErrnoText(int err) {
  return std::strerror(err);
}

// The input, with the first failed read kept: where it failed and why.
class WatchedInput final : public ByteSource {
 public:
  explicit WatchedInput(ByteSource& in) : in_(in) {}
  std::int64_t Size() const override { return in_.Size(); }
  int ReadAt(std::int64_t offset, std::size_t n, std::string& out) override {
    const std::size_t before = out.size();
    const int err = in_.ReadAt(offset, n, out);
    if (err != 0 && error_ == 0) {
      error_ = err;
      errorAt_ = offset + static_cast<std::int64_t>(out.size() - before);
    }
    return err;
  }
  bool ViewAt(std::int64_t offset, std::size_t n, std::string_view& view) override {
    return in_.ViewAt(offset, n, view);
  }
  int error() const { return error_; }
  std::int64_t errorAt() const { return errorAt_; }

 private:
  ByteSource& in_;
  int error_ = 0;
  std::int64_t errorAt_ = 0;
};

// The decoder's own looks at the bytes (what begins where), through a
// stretch of the input it keeps. A view it gives stays valid until its next
// call: it is a copy of its own, never a view into the input's window, which
// any other read of the input may move or replace.
class Peeker {
 public:
  explicit Peeker(ByteSource& in) : in_(in) {}
  // Up to n bytes at offset: fewer at the end of the input or after a
  // failed read.
  std::string_view At(std::int64_t offset, std::size_t n) {
    const std::int64_t size = in_.Size();
    if (offset < 0 || offset >= size) return {};
    n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(n), size - offset));
    const auto held = static_cast<std::int64_t>(buf_.size());
    if (offset < start_ || offset + static_cast<std::int64_t>(n) > start_ + held) {
      buf_.clear();
      start_ = offset;
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(
          static_cast<std::int64_t>(std::max(n, kScanChunk)), size - offset));
      while (buf_.size() < want) {
        const std::size_t before = buf_.size();
        if (in_.ReadAt(start_ + static_cast<std::int64_t>(before), want - before, buf_) != 0 ||
            buf_.size() == before) {
          break;
        }
      }
    }
    const auto at = static_cast<std::size_t>(offset - start_);
    if (at >= buf_.size()) return {};
    return std::string_view(buf_).substr(at, n);
  }

 private:
  ByteSource& in_;
  std::string buf_;
  std::int64_t start_ = 0;
};

// The decoding of one file, part after part.
class FileDecoding {
 public:
  FileDecoding(ByteSource& input, TextSink& sink, bool controlChars, bool& scrambled,
               const IndexedLineCounts& counts)
      : in_(input),
        peek_(in_),
        probe_(in_),
        counts_(counts),
        sink_(sink),
        controlChars_(controlChars),
        scrambled_(scrambled) {}

  DecodeResult Run() {
    const std::int64_t size = in_.Size();
    for (std::int64_t pos = 0; pos < size && !Stopped();) {
      pos = Part(pos);
      if (out_.size() >= kOutputChunk) Flush();
    }
    Flush();
    if (result_.leftOut > result_.notes.size()) {
      result_.notes.push_back("and " + std::to_string(result_.leftOut - result_.notes.size()) +
                              " more reports left out");
    }
    // A failed read also cuts off what follows; it is the cause to tell.
    if (in_.error() != 0 && result_.status != DecodeStatus::kWriteFailed) {
      result_.status = DecodeStatus::kReadFailed;
      result_.sys_error = in_.error();
      result_.where = in_.errorAt();
      result_.message =
          "read error at byte " + std::to_string(in_.errorAt()) + ": " + ErrnoText(in_.error());
    }
    return result_;
  }

 private:
  enum class Kind { kCoded, kPlain, kDeflated, kCopy };

  bool Stopped() const { return in_.error() != 0 || result_.status == DecodeStatus::kWriteFailed; }
  std::int64_t End() const { return in_.Size(); }

  // ---- parts -------------------------------------------------------------

  // Decodes the part at pos, or passes over filler or bytes that begin no
  // part; gives where the next part begins (always past pos).
  std::int64_t Part(std::int64_t pos) {
    const std::string_view head = peek_.At(pos, kDetectWindow);
    if (head.starts_with(kFillerStart)) return AfterFiller(pos);
    if (head.starts_with(kQzMarker)) return Deflated(pos);
    if (head.starts_with(kCodedOpening)) return Blocks(pos, Kind::kCoded);
    if (head.starts_with(kPlainStart)) return Blocks(pos, Kind::kPlain);
    if (head.starts_with(kCopyStart)) return Copy(pos);
    return NextPart(pos + 1);
  }

  // Filler runs to where the next part begins, however long it is: its
  // bytes begin no part.
  std::int64_t AfterFiller(std::int64_t pos) {
    for (;;) {
      const std::string_view s = peek_.At(pos, kScanChunk);
      if (s.empty()) return End();
      const std::size_t i = s.find_first_not_of(kAlignFiller);
      if (i != std::string_view::npos) return pos + static_cast<std::int64_t>(i);
      pos += static_cast<std::int64_t>(s.size());
    }
  }

  std::int64_t Deflated(std::int64_t pos) {
    std::int64_t end = 0;
    report_.clear();
    lines_ = 0;
    const ReportBody body = ReadBodyAt(in_, pos, IndexFlags::kDeflated, end, takeLine_);
    if (!body.ok()) return Damaged(pos, body, kQzMarker.size());
    // A stream that inflates, but to other lines than its record counts.
    const auto [first, last] = counts_.counts.equal_range(pos);
    if (first != last && std::none_of(first, last, [&](const auto& c) {
          return std::size_t{c.second} == lines_ + 2;
        })) {
      return LeftOut(pos,
                     "the compressed report at byte " + std::to_string(pos) +
                         " is damaged: it holds " + std::to_string(lines_) +
                         " lines, its record in " + counts_.index + " counts " +
                         std::to_string(std::max<int>(first->second - 2, 0)),
                     end);
    }
    EmitReport(Kind::kDeflated);
    return end;
  }

  std::int64_t Blocks(std::int64_t pos, Kind kind) {
    const bool scrambled = kind == Kind::kCoded ? CodedScrambled(pos) : PlainScrambled(pos);
    const std::uint8_t flags =
        static_cast<std::uint8_t>((kind == Kind::kPlain ? IndexFlags::kPlainBlocks : 0) |
                                  (scrambled ? kSubstitutionFlag : 0));
    std::int64_t end = 0;
    report_.clear();
    const ReportBody body = ReadBodyAt(in_, pos, flags, end, takeLine_);
    if (!body.ok()) {
      return Damaged(pos, body, (kind == Kind::kCoded ? kCodedOpening : kPlainStart).size());
    }
    scrambled_ = scrambled;
    EmitReport(kind);
    // The rest of the last block is the report's end filler. Blocks count
    // from where the part began: in a day data file a boundary of the file,
    // in a coded copy wherever the copied blocks were put.
    if (kind == Kind::kCoded) {
      // A part may begin right after the ETX piece: the report ended on a
      // block end, or a copy's re-coded report came before.
      return PartStartsAt(end) ? end : BlockAtOrAfter(end, pos);
    }
    // ETX CR LF CR LF, then blanks and a CR to the end of the block that
    // holds its last byte (a whole block of them when it ended on a block
    // end).
    if (peek_.At(end, kAfterPlainEtx.size()) == kAfterPlainEtx) {
      end += static_cast<std::int64_t>(kAfterPlainEtx.size());
    }
    return BlockAtOrAfter(end + 1, pos);
  }

  // A report the copy function re-coded: records of a length byte and the
  // line coded without the substitution, from the STX record to the ETX
  // record; after it, records of no report (the empty piece and the end
  // filler of its plain form, the copy's mark) until the next part begins.
  std::int64_t Copy(std::int64_t pos) {
    copySeen_ = true;
    report_.clear();
    std::size_t lines = 0;
    std::int64_t q = pos + static_cast<std::int64_t>(kCopyStart.size());
    std::size_t fillerRun = 0;
    for (;;) {
      const std::string_view rec = peek_.At(q, kMaxRecord);
      const std::size_t n = rec.empty() ? 0 : static_cast<std::uint8_t>(rec[0]);
      if (rec.empty() || rec.size() < 1 + n) {
        if (Stopped()) return End();
        return LeftOut(pos, "the file ends inside it", End());
      }
      for (const char c : rec.substr(0, 1 + n)) {
        fillerRun = c == kAlignFiller ? fillerRun + 1 : 0;
        if (fillerRun >= kFillerRun) {
          return LeftOut(pos, "it runs into filler after byte " + std::to_string(q),
                         NextPart(pos + 2));
        }
      }
      const std::string_view record = rec.substr(1, n);
      if (record == kCopyEtx) {
        q += static_cast<std::int64_t>(1 + n);
        break;
      }
      // The next report began before this one ended.
      if (record == kCopyStx || record == kStxPiece) {
        return LeftOut(pos, "it runs into another report at byte " + std::to_string(q), q);
      }
      if (++lines > kMostLines || HoldsLineEnd(record)) {
        return LeftOut(pos, "it runs into another report at byte " + std::to_string(q),
                       NextPart(pos + 2));
      }
      AppendDecompressedPiece(report_, record, 0);
      report_.append("\r\n");
      q += static_cast<std::int64_t>(1 + n);
    }
    EmitReport(Kind::kCopy);
    for (;;) {
      if (PartStartsAt(q)) return q;
      const std::string_view rec = probe_.At(q, kMaxRecord);
      if (rec.empty()) return End();
      const std::size_t n = static_cast<std::uint8_t>(rec[0]);
      if (rec.size() < 1 + n) return End();
      q += static_cast<std::int64_t>(1 + n);
    }
  }

  // A part that holds no whole report: said, and passed over.
  std::int64_t Damaged(std::int64_t pos, const ReportBody& body, std::size_t opening) {
    if (Stopped() || body.error == BodyError::kReadFailed) return End();
    const bool cut = body.error == BodyError::kTruncated;
    return LeftOut(pos, cut ? "the file ends inside it" : body.message,
                   NextPart(pos + static_cast<std::int64_t>(opening)));
  }

  std::int64_t LeftOut(std::int64_t pos, const std::string& why, std::int64_t next) {
    ++result_.leftOut;
    if (result_.notes.size() < kMaxDecodeNotes) {
      result_.notes.push_back("the report at byte " + std::to_string(pos) + " is left out: " + why);
    }
    return next;
  }

  // ---- where parts begin ---------------------------------------------------

  // Whether a part begins at pos, as the bytes after a report's end are
  // judged.
  bool PartStartsAt(std::int64_t pos) {
    const std::string_view head = probe_.At(pos, kPlainStart.size());
    for (const std::string_view start :
         {kCodedOpening, kPlainStart, kQzMarker, kCopyStart, kFillerStart}) {
      if (head.starts_with(start)) return true;
    }
    return false;
  }

  // The first offset from from on where a part begins, after bytes that
  // begin none (the rest of a damaged report, or bytes of no kind): filler,
  // the opening of a block-form report, a "QZ" whose report inflates whole,
  // or in a coded copy the start of a re-coded report.
  std::int64_t NextPart(std::int64_t from) {
    for (std::int64_t q = from;;) {
      const std::string_view s = peek_.At(q, kScanChunk);
      if (s.empty()) return End();
      for (std::size_t i = 0; i < s.size(); ++i) {
        switch (static_cast<std::uint8_t>(s[i])) {
          case static_cast<std::uint8_t>(kAlignFiller):
          case static_cast<std::uint8_t>(kCodedOpening[0]):
          case static_cast<std::uint8_t>(kPlainStart[0]):
          case static_cast<std::uint8_t>(kQzMarker[0]):
          case static_cast<std::uint8_t>(kCopyStart[0]):
            if (BeginsAfterDamage(q + static_cast<std::int64_t>(i))) {
              return q + static_cast<std::int64_t>(i);
            }
            break;
          default:
            break;
        }
        if (Stopped()) return End();
      }
      q += static_cast<std::int64_t>(s.size());
    }
  }

  bool BeginsAfterDamage(std::int64_t pos) {
    const std::string_view head = probe_.At(pos, kPlainStart.size());
    if (head.starts_with(kFillerStart) || head.starts_with(kCodedOpening) ||
        head.starts_with(kPlainStart)) {
      return true;
    }
    if (head.starts_with(kCopyStart)) return copySeen_;
    if (!head.starts_with(kQzMarker)) return false;
    std::int64_t end = 0;
    return ReadBodyAt(in_, pos, IndexFlags::kDeflated, end).ok();
  }

  static std::int64_t BlockAtOrAfter(std::int64_t offset, std::int64_t origin) {
    const auto block = static_cast<std::int64_t>(kBlockSize);
    return origin + (offset - origin + block - 1) / block * block;
  }

  // ---- substitution ----------------------------------------------------------

  // Whether the coded part at pos is substituted: the marks of a standard
  // header coded under the substitution stand within its first bytes.
  bool CodedScrambled(std::int64_t pos) {
    const std::string_view head = probe_.At(pos, kDetectWindow);
    for (std::size_t i = kScrambleSearchFirst; i <= kScrambleSearchLast; ++i) {
      if (std::all_of(std::begin(kScrambleMarks), std::end(kScrambleMarks),
                      [&](const ScrambleMark& m) {
                        return i + m.offset < head.size() && head[i + m.offset] == m.byte;
                      })) {
        return true;
      }
    }
    return false;
  }

  // Whether the plain part at pos is substituted: its first line holds a
  // header date and time the one way or the other; failing that, an
  // unsubstituted report's first line starts with a blank.
  bool PlainScrambled(std::int64_t pos) {
    std::string_view line =
        probe_.At(pos, kPlainStart.size() + kMaxStoredLineLength + 1).substr(kPlainStart.size());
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

  // Whether a re-coded piece holds a CR or LF as a character: only the STX
  // and ETX pieces of the stored forms do.
  static bool HoldsLineEnd(std::string_view record) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(record[i]);
      if (b == kCharRunCode) {
        i += 2;
      } else if (b == '\r' || b == '\n') {
        return true;
      }
    }
    return false;
  }

  // ---- output ----------------------------------------------------------------

  // The report whose lines, each ended by CR LF, are in report_.
  void EmitReport(Kind kind) {
    const bool framed = controlChars_ || kind != Kind::kDeflated;
    if (framed) EmitLine(controlChars_ ? std::string_view(&kStx, 1) : std::string_view());
    // The plain form's STX piece holds its own CR LF before the line end
    // every piece has: an empty line, as a plain copy shows it too.
    if (kind == Kind::kPlain) EmitLine({});
    out_.append(report_);
    if (framed) EmitLine(controlChars_ ? std::string_view(&kEtx, 1) : std::string_view());
  }
  void EmitLine(std::string_view text) {
    out_.append(text);
    out_.append("\r\n");
  }
  void Flush() {
    if (out_.empty() || result_.status == DecodeStatus::kWriteFailed) return;
    if (const int err = sink_.Write(out_); err != 0) {
      result_.status = DecodeStatus::kWriteFailed;
      result_.sys_error = err;
      result_.message = "write error: " + ErrnoText(err);
    }
    out_.clear();
  }

  WatchedInput in_;
  Peeker peek_;   // the part detection and the scans
  Peeker probe_;  // looks that must not move peek_'s stretch
  const IndexedLineCounts& counts_;
  TextSink& sink_;
  const bool controlChars_;
  bool& scrambled_;
  bool copySeen_ = false;  // a re-coded report of a copy came in this file
  // The text of the report being read, kept until it proves whole.
  std::string report_;
  std::size_t lines_ = 0;  // lines of the report being read
  const std::function<void(std::string_view)> takeLine_ = [this](std::string_view line) {
    report_.append(line);
    report_.append("\r\n");
    ++lines_;
  };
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

int MemoryInput::ReadAt(std::int64_t offset, std::size_t n, std::string& out) {
  if (offset < 0 || offset >= Size()) return 0;
  if (chunk_ != 0) n = std::min(n, chunk_);
  out.append(bytes_.substr(static_cast<std::size_t>(offset), n));
  return 0;
}

bool MemoryInput::ViewAt(std::int64_t offset, std::size_t n, std::string_view& view) {
  if (chunk_ != 0 || offset < 0 || offset + static_cast<std::int64_t>(n) > Size()) return false;
  view = bytes_.substr(static_cast<std::size_t>(offset));
  return true;
}

DecodeResult ReportFileDecoder::Decode(ByteSource& input, TextSink& output, bool controlChars,
                                       const IndexedLineCounts& counts) {
  FileDecoding decoding(input, output, controlChars, scrambled_, counts);
  return decoding.Run();
}

namespace {

// Whether a record of a day index may be one of a data file in folder (its
// name below the day folder: "" for the day folder itself), by the folder
// its Flags and Exchange name. A folder named by an exchange's name cannot
// be told from here: any record filed by name may be of it.
bool RecordOfFolder(const TDayIndexRecord& r, const std::string& folder) {
  const bool sub = (r.Flags & IndexFlags::kExchangeDir) != 0;
  const bool byName = sub && (r.Flags & IndexFlags::kExchangeName) != 0;
  if (byName) return true;  // an exchange without a name files in the day folder too
  const std::string twoDigits = {static_cast<char>('0' + r.Exchange / 10 % 10),
                                 static_cast<char>('0' + r.Exchange % 10)};
  return sub ? folder == twoDigits : folder.empty();
}

// Whether records are the file's own: walking the file from its first byte,
// every report it holds starts where a record of its form points, each where
// the one before ends (0xAA filler between passed over), up to the end of
// the file or to bytes that begin no whole report. At least one report must
// be walked so.
bool RecordsStartEveryReport(ByteSource& file, const std::vector<TDayIndexRecord>& records) {
  std::set<std::pair<std::int64_t, BodyForm>> starts;
  for (const TDayIndexRecord& r : records) starts.emplace(BodyOffset(r), BodyFormOf(r.Flags));
  const auto block = static_cast<std::int64_t>(kBlockSize);
  std::int64_t pos = 0;
  int walked = 0;
  std::string bytes;
  const auto read = [&](std::int64_t at, std::size_t n) {
    bytes.clear();
    while (bytes.size() < n && at + static_cast<std::int64_t>(bytes.size()) < file.Size()) {
      const std::size_t before = bytes.size();
      if (file.ReadAt(at + static_cast<std::int64_t>(before), n - before, bytes) != 0 ||
          bytes.size() == before) {
        return false;
      }
    }
    return true;
  };
  while (pos < file.Size()) {
    if (!read(pos, kBodyOpeningMax) || bytes.empty()) break;
    if (bytes[0] == kAlignFiller) {
      // Filler between reports (up to 64 MiB where a lost file's reports
      // were): passed a chunk at a time.
      if (!read(pos, kScanChunk) || bytes.empty()) break;
      const std::size_t past = bytes.find_first_not_of(kAlignFiller);
      pos += static_cast<std::int64_t>(past == std::string::npos ? bytes.size() : past);
      continue;
    }
    const std::string_view head = bytes;
    BodyForm form = BodyForm::kDeflated;
    if (head.starts_with(kCodedOpening)) {
      form = BodyForm::kCoded;
    } else if (head.starts_with(kPlainStart)) {
      form = BodyForm::kPlain;
    } else if (!head.starts_with(kQzMarker) || head.size() < kQzHeaderSize) {
      break;  // damage: what was walked tells
    }
    if (!starts.contains({pos, form})) return false;
    std::int64_t end = pos;
    if (form == BodyForm::kDeflated) {
      end = pos + static_cast<std::int64_t>(kQzHeaderSize) +
            static_cast<std::uint8_t>(head[2]) * 256 + static_cast<std::uint8_t>(head[3]);
    } else {
      const std::uint8_t flags = form == BodyForm::kPlain ? IndexFlags::kPlainBlocks : 0;
      if (!ReadBodyAt(file, pos, flags, end, [](std::string_view) {}).ok()) break;
      // The rest of the last block is the body's end filler; a plain body
      // that ends on a block end has a whole block of it.
      end =
          form == BodyForm::kPlain ? (end / block + 1) * block : (end + block - 1) / block * block;
    }
    ++walked;
    pos = end;
  }
  return walked > 0;
}

}  // namespace

IndexedLineCounts LineCountsBeside(const std::string& path, ByteSource& file) {
  IndexedLineCounts out;
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = path.substr(folder.size());
  // "<yyyymmdd>.<gg>"
  if (folder.empty() || name.size() != 11 || name[8] != '.' ||
      !std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }) ||
      !std::isdigit(static_cast<unsigned char>(name[9])) ||
      !std::isdigit(static_cast<unsigned char>(name[10]))) {
    return out;
  }
  const std::string day = name.substr(0, 8);
  const int group = (name[9] - '0') * 10 + (name[10] - '0');
  // The day folder itself, or the exchange's folder in it.
  struct Place {
    std::string folder;
    std::string sub;  // the data file's folder below it
  };
  std::vector<Place> places = {{folder, ""}};
  if (folder.size() > 1) {
    const std::size_t up = folder.find_last_of('/', folder.size() - 2);
    if (up != std::string::npos) {
      places.push_back({folder.substr(0, up + 1), folder.substr(up + 1, folder.size() - up - 2)});
    }
  }
  for (const Place& place : places) {
    const std::string index = FindFileNoCase(place.folder, day + ".IDX");
    std::vector<TDayIndexRecord> records;
    if (KindOfPath(index) != PathKind::kRegular || ReadDayIndex(index, records) != 0) continue;
    std::erase_if(records, [&](const TDayIndexRecord& r) {
      return r.Damaged() || r.Group != group || !RecordOfFolder(r, place.sub);
    });
    const bool deflated = std::any_of(records.begin(), records.end(), [](const TDayIndexRecord& r) {
      return (r.Flags & IndexFlags::kDeflated) != 0;
    });
    // The first index found decides; another store's is not used.
    if (!deflated || !RecordsStartEveryReport(file, records)) break;
    out.index = index.substr(place.folder.size());
    for (const TDayIndexRecord& r : records) {
      if ((r.Flags & IndexFlags::kDeflated) != 0) out.counts.emplace(r.DataPos, r.LineCount);
    }
    break;
  }
  return out;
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
  if (::stat(output.c_str(), &out_st) == 0 && out_st.st_dev == in_st.st_dev &&
      out_st.st_ino == in_st.st_ino) {
    return Refused(DecodeStatus::kOutputIsInput, 0, input + " skipped");
  }
  // A decoded file never takes the place of a file the program keeps in a
  // data folder (a table, a setting, a file of the store).
  if (const std::string why = OwnFileRefusal(output, DataFolderAround(output)); !why.empty()) {
    return Refused(DecodeStatus::kOutputFailed, 0, output + " not written: " + why);
  }
  // The text goes into a new file that takes the name at the end: a link
  // or a second name of another file at the name keeps what it holds.
  NamedFile out;
  if (const int err = out.Begin(output); err != 0) {
    return Refused(DecodeStatus::kOutputFailed, err,
                   output + " not written: " + NamedFileErrorText(err));
  }

  FileWindowSource source(in.get(), in_st.st_size);
  FdSink sink(out.Fd());
  DecodeResult result = Decode(source, sink, controlChars, LineCountsBeside(input, source));
  if (const int err = out.Commit(); err != 0 && result.ok()) {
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
    default:
      break;
  }
  return result;
}

}  // namespace quorlen
