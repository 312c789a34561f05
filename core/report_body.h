#pragma once
// Report bodies in the day data files. A data file ("<yyyymmdd>.<gg>") holds
// the bodies of one day and report group, appended one after another; each
// body's form is given by its own index record's Flags, so one file can mix
// forms. docs/store_format.md describes the layout in full.
//
// Coded block form (Flags 0x20 and 0x40 clear): starts on a 64-byte block,
//   DataPos = block number. Pieces of a length byte and a coded line
//   (core/line_code.h): STX CR LF, one per line, ETX CR LF, running on across
//   block ends. A last block not full is finished by one more piece of blanks
//   (length byte 64 - p at the next free position p, then blanks).
// Plain block form (Flags 0x40): starts on a block, DataPos = block number.
//   STX CR LF CR LF, each line (substituted under 0x01) followed by CR LF,
//   ETX CR LF CR LF, then blanks to position 63 and a CR at 64 of the last
//   block (a whole block of them when the ETX piece ended on a block end).
// Deflated form (Flags 0x20): at byte offset DataPos, "QZ", the compressed
//   length as 16-bit big-endian, then the lines, each followed by CR LF, as
//   one raw DEFLATE stream. No alignment, no STX/ETX, no line code.
//
// Block-form bodies appended to a file whose length is not a multiple of 64
// are preceded by 0xAA filler bytes up to the next block boundary.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/day_index.h"

namespace quorlen {

enum class BodyForm : std::uint8_t {
  kCoded,     // 64-byte blocks of length-prefixed coded pieces
  kPlain,     // 64-byte blocks of lines ended by CR LF
  kDeflated,  // "QZ" header and a raw DEFLATE stream
};

inline constexpr std::size_t kBlockSize = 64;
inline constexpr char kAlignFiller = '\xAA';
// The texts of the pieces that open and close a block-form body; the plain
// form's STX piece reads STX CR LF CR LF, its text already ending in CR LF.
inline constexpr std::string_view kStxPiece("\x02\r\n", 3);
inline constexpr std::string_view kEtxPiece("\x03\r\n", 3);
inline constexpr std::string_view kPlainStart("\x02\r\n\r\n", 5);
// The coded form's STX piece with its length byte.
inline constexpr std::string_view kCodedOpening("\x03\x02\r\n", 4);
inline constexpr std::string_view kQzMarker("QZ", 2);
inline constexpr std::size_t kQzHeaderSize = 4;
inline constexpr std::size_t kMaxDeflatedLength = 65535;  // 16-bit length of the "QZ" header
inline constexpr std::size_t kMaxStoredLineLength = 255;
inline constexpr std::size_t kMaxStoredLines = 65533;  // LineCount (lines + 2) is 16 bits
// Most a deflated body may inflate to: the longest report the index can count,
// each line at its longest with CR LF. Anything larger is damage.
inline constexpr std::size_t kMaxInflatedBody = kMaxStoredLines * (kMaxStoredLineLength + 2);

// The form the settings ask for: ZippedReports on gives the deflated form,
// else Compress chooses between the coded and the plain block form.
BodyForm BodyFormFor(bool ZippedReports, bool Compress);
// The form of a stored body, from its record's Flags.
BodyForm BodyFormOf(std::uint8_t Flags);

// The lines as they are stored: carriage returns and line feeds inside a line
// become blanks (every form ends lines with them), trailing blanks and
// control characters are removed, and a line longer than 255 characters
// continues on the next stored line.
std::vector<std::string> StoredLines(std::span<const std::string> Lines);

// Number of 0xAA bytes that bring a file of FileSize bytes to a block
// boundary: 64 - R for R = FileSize mod 64 below 60, else 128 - R, so at least
// 5 (a scanning reader recognises the filler by two 0xAA bytes in a row).
// An aligned file gets a whole block (64).
std::size_t AlignmentFillerLength(std::int64_t FileSize);

// Result of a write-side step: error is 0 or an errno value, message a line
// for the error log and the status text. A step that succeeded may still
// leave a message worth a line in the error log.
struct StoreStatus {
  int error = 0;
  std::string message;
  bool ok() const { return error == 0; }
};

// A body ready to be appended to a data file.
struct EncodedBody {
  BodyForm form = BodyForm::kCoded;
  std::uint8_t Flags = 0;  // the record's Flags with 0x20, 0x40 and 0x80 set for this body
  std::uint16_t LineCount = 0;
  std::string bytes;  // block forms: a whole number of 64-byte blocks
};

// Codes Lines (raw report lines; StoredLines is applied) in form, under the
// substitution bit 0x01 of Flags. A deflated body whose stream would exceed
// 65535 bytes is coded in the coded block form instead. A report that the
// coded block form cannot give back whole (a stored line holds a character
// 0x80..0xC0, see LineCodeCarries) goes in the plain block form, so the
// stored lines read back byte for byte whatever form is asked for. Bit 0x80
// is set when a stored line is longer than 80 characters. Fails (EFBIG) for
// more than kMaxStoredLines stored lines.
StoreStatus EncodeReportBody(std::span<const std::string> Lines, std::uint8_t Flags, BodyForm form,
                             EncodedBody& body);

// Appends lines to out as deflated parts in the "QZ" layout of the deflated
// form, which keep every byte: the coded copy carries so a report the line
// code cannot. A line is taken up to 255 characters, as stored lines are;
// lines whose stream would pass 65535 bytes go on in a further part.
void AppendDeflatedParts(std::span<const std::string> lines, std::string& out);

// Where a body goes in a file of FileSize bytes when none may start before
// MinStart: at the file's end when that is far enough (and on a block boundary
// for the block forms); else past both behind at least 5 bytes 0xAA, on the
// next block boundary for the block forms.
std::int64_t BodyStart(std::int64_t FileSize, std::int64_t MinStart, BodyForm form);

// A day index that points further than this past the end of its data file is
// taken as damaged rather than the file as cut: no filler that long is written.
inline constexpr std::size_t kMaxReferenceGap = 64u << 20;

// Appends body to the data file at DataFilePath (created when missing; its
// folder must exist; anything but a regular file is refused) and gives the
// DataPos for its record: the block number of its first block in the block
// forms (after 0xAA filler when the file was not on a block boundary), the
// byte offset of its "QZ" header in the deflated form. MinStart is the first
// byte after what the day index already references in this file: a shorter
// file (lost or replaced by an older copy) is filled with 0xAA up to it, so
// that no old record points into the new body, and the result's message says
// so. On failure the file is cut back to its old length.
StoreStatus AppendReportBody(const std::string& DataFilePath, const EncodedBody& body,
                             std::int32_t& DataPos, std::int64_t MinStart = 0);

// The data files of one writer, kept open between appends (a few, the least
// recently used closed first). Before each append the path is looked at
// again: a file replaced since (compaction renames a copy into place) or
// removed (retention) is opened anew, never written through the old
// descriptor, and the file's size is taken then, so bytes added by anyone
// else are never overwritten.
class DataFileAppender {
 public:
  explicit DataFileAppender(std::size_t maxOpen = 16);
  ~DataFileAppender();
  DataFileAppender(const DataFileAppender&) = delete;
  DataFileAppender& operator=(const DataFileAppender&) = delete;

  // As AppendReportBody.
  StoreStatus Append(const std::string& DataFilePath, const EncodedBody& body,
                     std::int32_t& DataPos, std::int64_t MinStart = 0);
  // Cuts the file back to Length bytes (a body whose record could not
  // follow). 0 or an errno value.
  int CutBack(const std::string& DataFilePath, std::int64_t Length);
  void CloseAll();

 private:
  struct Open {
    std::string path;
    int fd = -1;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
  };
  std::size_t maxOpen_;
  std::vector<Open> open_;
};

// Encodes Lines with record.Flags and appends them to the data file; on
// success sets record.Flags, LineCount and DataPos. The record is unchanged
// on failure.
StoreStatus StoreReportBody(const std::string& DataFilePath, std::span<const std::string> Lines,
                            BodyForm form, TDayIndexRecord& record);

// Why a body could not be read (completely).
enum class BodyError : std::uint8_t {
  kNone,
  kBadRecord,           // the record's Date names no day folder
  kNoDataFile,          // the data file does not exist
  kReadFailed,          // the data file could not be opened or read (sys_error)
  kNoReportAt,          // DataPos is negative or at or past the end of the file
  kNoReportStart,       // no STX piece (block forms) where DataPos points
  kTruncated,           // the file ends inside the report
  kBadPiece,            // a run code cut off at the end of its piece
  kRunsPastEnd,         // the body runs into filler or into another report, or has no end where
                        // its LineCount says (a report cut by a crash, new bodies written after it)
  kNoQzMarker,          // no "QZ" where a deflated body should start
  kQzPastEnd,           // the "QZ" length runs past the end of the file
  kBadDeflate,          // the compressed bytes are no valid DEFLATE stream, or it ends before its
                        // length, or its text does not end with a line end or holds other lines
                        // than the record's LineCount counts
  kTooLarge,            // the stream inflates beyond kMaxInflatedBody
  kDamagedIndexRecord,  // the record itself is damaged (TDayIndexRecord::fault): its Date is
                        // not the day of its index or its Time no time of day
};

// What a body of each form begins with in its data file: the coded STX
// piece with its length byte, the plain STX CR LF CR LF, or "QZ".
std::string_view OpeningOf(BodyForm form);
inline constexpr std::size_t kBodyOpeningMax = 5;  // the longest of them
// The byte offset of the record's body in its data file: DataPos blocks, or
// DataPos bytes in the deflated form; -1 for a negative DataPos.
std::int64_t BodyOffset(const TDayIndexRecord& record);

// Whether a block body's text is substituted, judged as Vorpak judges it: by
// the marks of a standard header line in its first line (the two dashes of
// its date and the colon of its time; kScrambleMarks in the coded form,
// kPlainScrambleMarks in the plain form, core/line_code.h), the marks as they
// are or the marks substituted. A flipped bit 0x01 of the record's Flags
// would otherwise show the report as scrambled bytes. head holds the body's
// bytes from its start, its opening included (up to kSubstitutionHead of
// them where the file holds them). Returns Flags with bit 0x01 as the marks
// say; unchanged when they say nothing (no such header line, or marks of
// both kinds) and for a deflated body, which is never substituted.
std::uint8_t JudgedSubstitution(std::uint8_t Flags, std::string_view head);
inline constexpr std::size_t kSubstitutionHead = kBodyOpeningMax + 1 + kMaxStoredLineLength + 1;

// A report's lines read back from its data file: without the STX and ETX
// pieces, without line ends, in the order they were stored. On error, lines
// holds what could be read before the damage (for kBadPiece: every line, the
// damaged one decoded as far as it goes).
struct ReportBody {
  std::vector<std::string> lines;
  BodyError error = BodyError::kNone;
  int sys_error = 0;       // errno for kReadFailed and kNoDataFile
  std::int64_t where = 0;  // block number (block forms) or byte offset (deflated form) of the fault
  std::string message;     // one line saying what is wrong, for the terminal or the error log
  bool ok() const { return error == BodyError::kNone; }
};

// The check every reader makes before it reads or copies a body: whether a
// report of the record's form starts where the record points, in a data file
// of FileSize bytes whose bytes from BodyOffset on are Opening (up to
// kBodyOpeningMax of them, fewer only at the end of the file). The result
// holds no lines; its error is kNone, or kNoReportAt (at or past the end of
// the file, or a negative DataPos), kNoReportStart or kNoQzMarker (other
// bytes stand there: the 0xAA filler the store writer puts where the
// reports of a lost data file were, blanks, the middle of a report), or
// kTruncated (the file ends inside the opening).
ReportBody CheckBodyStart(const TDayIndexRecord& record, std::int64_t FileSize,
                          std::string_view Opening);
// Whether error says that the record finds no whole report of its own: none
// starts where it points (CheckBodyStart), its body runs into filler or into
// another report or does not end where it should, or its compressed stream
// is damaged, cut or too large (a deflated body has no lines to show before
// its damage), or the record itself is damaged (read with its fault set: no
// body is looked at for it). A block body that the end of its file cuts short
// (kTruncated) is not such a record: its lines up to the cut are shown. Every reader skips such a
// record and names its data file once in the error log (core/no_report_notes.h).
bool DamagedRecord(BodyError error);

// 0xAA bytes in a row that no coded body holds: the line code writes at most
// four (a rule run of 170 and 42 blanks where a long line is split, the next
// piece's length 170 and its run of 42 blanks), the filler the store writer
// puts after a cut file is never shorter than five. A coded body whose bytes
// hold five in a row runs into filler. (A plain body may hold any byte but CR
// and LF in a line; filler shows there by what it leads to: no line end
// within 255 bytes, the opening of the next report, or no ETX piece where the
// count says.)
inline constexpr std::size_t kFillerRun = 5;

// The bytes of a file of stored bodies, read at any offset.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::int64_t Size() const = 0;
  // Appends up to n bytes from offset to out (fewer at the end, or when the
  // source gives fewer at a time). 0 or an errno value.
  virtual int ReadAt(std::int64_t offset, std::size_t n, std::string& out) = 0;
  // A source held in memory: view receives the bytes from offset on (at
  // least n of them, valid until the next call). False when it cannot.
  virtual bool ViewAt(std::int64_t /*offset*/, std::size_t /*n*/, std::string_view& /*view*/) {
    return false;
  }
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  int ReadAt(std::int64_t offset, std::size_t n, std::string& out) override;
  bool ViewAt(std::int64_t offset, std::size_t n, std::string_view& view) override;

 private:
  std::string_view bytes_;
};

// An open file of size bytes read through one window held in memory: a read
// outside the window reads a new one, placed so that a reader going backward
// or forward through the file finds its next bodies in it too.
class FileWindowSource final : public ByteSource {
 public:
  FileWindowSource(int fd, std::int64_t size, std::size_t window = std::size_t{256} << 10)
      : fd_(fd), size_(size), window_(window) {}
  std::int64_t Size() const override { return size_; }
  int ReadAt(std::int64_t offset, std::size_t n, std::string& out) override;
  bool ViewAt(std::int64_t offset, std::size_t n, std::string_view& view) override;

 private:
  int Fill(std::int64_t offset, std::int64_t end);

  int fd_;
  std::int64_t size_;
  std::size_t window_;
  std::string bytes_;
  std::int64_t start_ = 0;
};

// The body the record points at read from source as ReadReportBody reads
// it, with every check, but no line decoded: the result holds no lines.
ReportBody CheckReportBody(ByteSource& source, const TDayIndexRecord& record);

// The record's Flags with bit 0x01 as the header line of its body in source
// says (JudgedSubstitution); unchanged where no body of its form starts.
std::uint8_t JudgedFlags(ByteSource& source, const TDayIndexRecord& record);

// A body read from a file without its index record (Vorpak scans data files
// so): at byte offset at begins a body of the form and substitution Flags
// give, its opening included. A block body is read up to its ETX piece (as
// many pieces as a LineCount can count), a deflated one by its "QZ" length;
// every check of ReadReportBody applies. end receives the offset right after
// the ETX piece, or after the compressed stream.
ReportBody ReadBodyAt(ByteSource& source, std::int64_t at, std::uint8_t Flags, std::int64_t& end);
// The same, passing each line to visit instead of keeping it (the result
// holds no lines; visit may have seen lines of a body that proves damaged).
ReportBody ReadBodyAt(ByteSource& source, std::int64_t at, std::uint8_t Flags, std::int64_t& end,
                      const std::function<void(std::string_view)>& visit);

// Reads the body the record points at from the data file at DataFilePath.
// Never reads more than the report can occupy, never inflates past
// kMaxInflatedBody, and stops with an error at the first sign of damage.
// maxPieces above 0 decodes at most that many pieces of a block body, its
// STX piece counted (a reader that needs only the first lines); the rest is
// still read and checked, so a damaged body is found all the same. A
// deflated body is always read whole.
ReportBody ReadReportBody(const std::string& DataFilePath, const TDayIndexRecord& record,
                          std::size_t maxPieces = 0);

// The same reading over the bytes of a whole data file held in memory.
ReportBody DecodeReportBody(std::string_view FileBytes, const TDayIndexRecord& record,
                            std::size_t maxPieces = 0);

// Builds the record's data file path below WorkDir (core/store_paths.h) and
// reads its body.
ReportBody ReadStoredReport(std::string_view WorkDir, const TDayIndexRecord& record,
                            std::span<const std::string> ExchangeNames, std::size_t maxPieces = 0);

// One data file read through large windows held in memory, for a reader that
// goes through many of its bodies (the viewer's search): one read per window
// instead of an open and a read per body. The file's size is taken at Open.
// The window is small enough to stay in a core's cache while its bodies are
// decoded: a search through coded days runs about a tenth faster with
// 256 KiB than with 2 MiB.
class DataFileReader {
 public:
  explicit DataFileReader(std::size_t windowBytes = std::size_t{256} << 10);
  ~DataFileReader();
  DataFileReader(const DataFileReader&) = delete;
  DataFileReader& operator=(const DataFileReader&) = delete;

  // Opens the data file (the one before is closed). 0 or an errno value; a
  // file that cannot be opened reads as ReadReportBody says it.
  int Open(const std::string& path);
  void Close();
  const std::string& path() const { return path_; }
  bool IsOpen() const { return fd_ >= 0; }

  // The body, exactly as ReadReportBody reads it.
  ReportBody Read(const TDayIndexRecord& record);
  // CheckBodyStart on the open file (no lines; the message names the file).
  ReportBody CheckStart(const TDayIndexRecord& record);
  // JudgedFlags on the open file (the record's own Flags when none is open).
  std::uint8_t JudgedFlags(const TDayIndexRecord& record);
  // The whole body read as Read reads it, with every check, but no line
  // decoded (no lines; the message names the file).
  ReportBody Check(const TDayIndexRecord& record);
  // Passes each line of the body to visit, as Read would return it; true
  // when the whole body was read without damage.
  bool ReadsWhole(const TDayIndexRecord& record,
                  const std::function<void(std::string_view)>& visit);
  // The same, but a stored piece of a block form (as it lies in the file,
  // coded) for which skip says true is not decoded, and visit does not see
  // its line; damage is found as before. Of a deflated body, skip is asked
  // once, of its whole inflated text: true, and visit sees none of its lines.
  bool ReadsWhole(const TDayIndexRecord& record, const std::function<void(std::string_view)>& visit,
                  const std::function<bool(std::string_view)>& skip);

 private:
  // What every reading says while the data file is not open: it is missing,
  // or the error of its opening.
  ReportBody NotOpened(const TDayIndexRecord& record) const;
  bool Visit(const TDayIndexRecord& record, const std::function<void(std::string_view)>& visit,
             const std::function<bool(std::string_view)>* skip);

  std::size_t windowBytes_;
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  struct Window;
  std::unique_ptr<Window> window_;
};

// Splits text at CR LF, a lone CR or a lone LF; a line end at the very end
// adds no empty line.
std::vector<std::string> SplitTextLines(std::string_view text);

}  // namespace quorlen
