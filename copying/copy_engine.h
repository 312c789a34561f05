#pragma once
// The copy engine: turns the copy queue ("QLCopQue.IDX", core/copy_queue.h)
// into the target file, one small step per call from the idle handler, so a
// copy never holds the window up.
//
//   CopyState 0  idle (after the user gave up at a target change)
//             1  take entry CopyQueueReadPos
//             2  open the report's data file, check the target's free space
//             3  copy one piece of the report (a deflated report whole)
//             4  count the piece; end of report?
//             5  mark the entry done; after the last one the copy ends
//
// Plain copy (CopyCompressed clear), per report, as text:
//   coded blocks    each piece decoded plus CR LF: STX CR LF CR LF, the
//                   lines, ETX CR LF CR LF
//   plain blocks    each piece up to its CR plus LF, a leading LF dropped:
//                   STX CR LF, CR LF, the lines, ETX CR LF
//   deflated        STX CR LF, each line with CR LF, ETX CR LF
// With CutLongLines a line longer than CharsPerLine is cut once: its first
// CharsPerLine characters, CR LF, the rest.
//
// Coded copy (CopyCompressed set), read back by the decompressor; no header,
// nothing aligned, per report:
//   coded blocks    the report's stored 64-byte blocks byte for byte, from
//                   DataPos through the block holding the end of its ETX piece
//                   (so through its end filler; a report whose ETX piece ends
//                   on a block end has none)
//   plain blocks    every stored piece (the bytes before its CR, a leading LF
//                   dropped and the rest cut to 200) re-coded with the line
//                   code, without substitution, as a length byte and the
//                   code: 01 02, 00, the lines, 01 03, 00, the end filler's
//                   blanks; then 01 7F, or after the last entry of the queue
//                   40 and 64 bytes 7F
//   deflated        03 02 0D 0A, each line (cut to 200 after a leading LF) as
//                   a length byte and its code, 03 03 0D 0A
// A plain-block or deflated report with a line that holds a character
// 0x80..0xC0 (which the line code would read as a run code) goes instead, in
// one step, as deflated parts: "QZ", the 16-bit length and the raw DEFLATE
// stream of its lines, each ended by CR LF, as the deflated form stores
// them (lines that would pass 65535 bytes in a further part); no mark
// follows. The decompressor reads such parts wherever they begin.
//
// A missing or damaged report gives one terminal line and one beep: a
// DataPos past the end of the data file (" Error, no report found at
// record- ..."), a block missing inside a report (" Error, no report found at
// record ..."; the report ends there), a deflated body that cannot be read.
// Blocks are read only when a byte of them is needed, so a report that ends
// on the last block of its file reads nothing beyond it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "copying/copy_host.h"
#include "copying/flat_file_state.h"
#include "core/copy_queue.h"
#include "core/record_file.h"
#include "core/report_body.h"

namespace quorlen {

struct ProgramContext;

// The texts TChangeDisk shows as its caption.
inline constexpr const char* kChangeDiskText = "Change Diskette, and give new filename!";
inline constexpr const char* kNoSpaceText = "No Space on Diskette !";
inline constexpr const char* kDisketteErrorText = "Diskette Error !";
inline constexpr const char* kCopyingAbortedText = "Copying Aborted !";

// A copy nobody watches (one ordered by another program, the weekly export)
// does not ask for a new target when its target is full: it logs that, waits
// this long for space, looking every second, and then gives up.
inline constexpr std::int64_t kUnattendedFullWaitMs = 5 * 60 * 1000;

class CopyEngine {
 public:
  CopyEngine(ProgramContext& ctx, FlatFileState& flat, CopyHost& host);
  ~CopyEngine();
  CopyEngine(const CopyEngine&) = delete;
  CopyEngine& operator=(const CopyEngine&) = delete;

  // One step. True when the idle pass should stop calling: the queue's last
  // entry was finished in this call, or the engine waits for the answer to
  // a target change. False at once while Closing is set.
  bool CheckCopyQueue();

  // The engine waits for the user's answer to TChangeDisk, or for space on
  // the full target of an unattended copy.
  bool WaitingForAnswer() const { return waiting_; }
  bool WaitingForSpace() const { return waiting_ && waitingForSpace_; }
  // The 1-second timer: while an unattended copy waits for space, looks at
  // the target again; the copy goes on once its bytes can be written, and
  // is given up (the unfinished file removed, the ordering program told
  // "Quorlen CopyAborted", an export ended) when the wait is over.
  void WaitForSpaceTick();
  // The user closed TChangeDisk: ok with the new target name, or cancelled.
  void ChangeDiskAnswered(bool ok, const std::string& name);

  // The progress dialog's "Abort Copying": whether the question "Copy not
  // complete, abort anyway?" comes first (a copy runs and no flat-file
  // export is due), and the abort itself once answered Yes (or without a
  // question). Only the abort of a print to file ends the print queue's run.
  bool AbortNeedsQuestion() const;
  void AbortCopying();
  // The abort ends a flat-file export (its own copy runs, or it is due and
  // nothing else runs).
  bool AbortsAnExport() const;

  // ZipFailCode: libzip's error of the last archive, 0 when none.
  std::int16_t ZipFailCode() const { return zipFailCode_; }

 private:
  void TakeEntry();
  void OpenReport();
  void CopyPiece();
  void CountPiece();
  bool CloseEntry();
  void FinishQueue();
  // Packs the export's file; the name of what it made.
  std::string ZipStep();

  // The target change of step 2: closes the target and asks; an unattended
  // copy waits for space instead.
  void AskNewTarget(const char* prompt);
  bool Unattended() const;
  void GiveUpFullTarget();
  // An export's copy ended early (aborted, cancelled, given up): the export
  // ends with it.
  void EndExport();
  void TargetSettled();
  void EndReport();
  void SkipReport(const std::string& line);
  // Names the data file of the entry once in the error log, with the time
  // of its record: it finds no report there (why).
  void NoteNoReport(const std::string& why);
  void MissingBlock();
  void CloseDataFile();

  // Makes block n the block in hand; false when the data file has no block n.
  bool LoadBlock(std::int64_t n);
  // Piece readers over the data file; false when a needed block is missing.
  // The next block is read only when a byte of it is needed; with
  // writeBlocks each block goes to the target as soon as it is used up.
  bool TakeByte(char& c, bool writeBlocks);
  bool TakeCodedPiece(std::string& piece, bool writeBlocks);
  // The bytes before the next CR (the CR is consumed).
  bool TakeRawPiece(std::string& piece);
  void WriteBlock();
  void PutLine(std::string text);  // plain copy: a line ending in CR LF, cut when long
  void CopyDeflated();
  // Coded copy of a plain-block report: when a line of it holds a character
  // the line code cannot carry, the whole report goes as deflated parts and
  // true is returned.
  bool PlainReportAsDeflatedParts();

  ProgramContext& ctx_;
  FlatFileState& flat_;
  CopyHost& host_;

  RecordFile queue_{kCopyQueueEntrySize};
  std::string entries_;            // queue entries read ahead
  std::int32_t entriesFirst_ = 0;  // number of entries_'s first entry
  TCopyQueueEntry entry_;          // CurrentCopyEntry
  std::int32_t pieceCount_ = 0;    // CopyPieceCount
  std::string dataFileName_;       // CopyDataFileName
  std::string dataPath_;
  int fd_ = -1;
  std::uint64_t openDev_ = 0, openIno_ = 0;  // the file fd_ is open on
  std::int64_t fileBlocks_ = 0;              // CopyDataFileSize (block forms)
  std::int32_t blockNo_ = 0;                 // CopyBlockNo
  std::string block_;                        // CopyBlock
  std::size_t blockPos_ = 0;                 // bytes of block_ consumed, 0..64
  bool blockWritten_ = false;                // block_ went to the target (coded copy)
  std::string cache_;                        // blocks read ahead of blockNo_
  std::int64_t cacheFirst_ = 0;              // block number of cache_'s first block
  // The data file cache_ was read from, as it was then.
  struct CacheKey {
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = -1, mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const CacheKey&) const = default;
  };
  CacheKey cacheKey_;
  // The same file as a source of whole bodies, to check each block-form
  // report before a byte of it is copied.
  std::unique_ptr<FileWindowSource> checkSource_;
  bool etxSeen_ = false;
  int piecesAfterEtx_ = 0;
  bool reportBroken_ = false;

  bool waiting_ = false;
  bool waitingForSpace_ = false;
  std::int64_t waitSinceMs_ = 0;
  std::uint8_t resumeState_ = 3;  // where a settled target change goes on
  std::string prompt_;
  std::int16_t zipFailCode_ = 0;
};

}  // namespace quorlen
