#pragma once
// The print-queue engine: prints the reports of the print queue
// ("QLPrtQue.IDX", core/print_queue.h) one after the other, one small step
// per call from the idle handler, so printing never holds the window up.
//
//   PrintQueueState 1   take entry PrintQueueReadPos (none left: the batch ends)
//                   2   read and check the entry's index record
//                   3   read the report; begin a document, or a new page when
//                       fewer than seven lines are left on the page
//                   4   the next piece of the report (STX, its lines, ETX)
//                   5   the report's font: wide when a line is over 80
//                       characters (a direct printer gets 15 or 18)
//                   6   the piece's characters to the output
//                   7   end of piece; end of report?
//                   13  entry printed; the record's print link cleared
//
// Characters go to one of three outputs (PrintChar): a print file through
// the copy target's buffer (the "Print To File" page), a directly attached
// printer (DirectPrint), or the printer document. The document stays open
// from one report to the next; the printer's second ends it 20 seconds after
// the last report (2 after the eject key), never inside a report, and erases
// the drained queue file.
//
// An entry that cannot be printed (cut off, a Day that is no date, a record
// outside its index or another report than the entry's, missing or damaged
// data) is skipped: marked printed, with a line in the error log.

#include <cstdint>
#include <string>
#include <vector>

#include "core/day_index.h"
#include "core/print_queue.h"

namespace quorlen {

struct ProgramContext;
class PrintSurface;
class RawPrintSink;

// The printer page's state.
struct PrinterPage {
  bool PrinterOpen = false;  // a document is begun and not yet ended
  int PrintRemainingHeight = 0;
  int PrintY = 0;
  int PrintPageLine = 0;
  int PrintLineHeight = 0;
  std::string PrintLineBuffer;             // at most kPaperLineMax characters
  std::int16_t PrinterCloseCountdown = 0;  // seconds until the document ends; 0 none
  bool EjectPending = false;
  std::int16_t PaperAdvanceCount = 0;  // line feeds still to send to a direct printer
};

inline constexpr std::size_t kPaperLineMax = 152;
inline constexpr std::size_t kPrintPieceMax = 255;
inline constexpr std::int16_t kCloseAfterReport = 20;
inline constexpr std::int16_t kCloseAfterEject = 2;
// Line feeds the eject key sends to a direct printer.
inline constexpr std::int16_t kEjectLineFeeds = 13;
// What the message line says when output is dropped or waits.
inline constexpr const char* kDirectPrinterUnusable =
    "Not printed: the direct printer cannot be used (Menu, Printer, Select chooses a printer)";
std::string CannotBeginText(const std::string& printer);

// What printing asks of the windows around it.
class PrintHost {
 public:
  virtual ~PrintHost() = default;
  // The main window's caption: the document's title.
  virtual std::string Title() = 0;
  virtual void MessageBeep(std::uint32_t kind) = 0;
  // Free space in KB of the print file's volume (also kept as FreeDiskKB).
  virtual std::int64_t MeasureFreeKB() = 0;
  // The target change of the print file (TChangeDisk): when answerWanted the
  // window calls PrintEngine::ChangeDiskAnswered once the user closes it.
  virtual void ShowChangeDisk(const std::string& prompt, bool answerWanted) = 0;
  // What printing does now (which report goes where), for the status line.
  virtual void PrintProgress(const std::string& text) = 0;
  // A document ended: where its output went (PrintedText), for the status
  // line and the terminal.
  virtual void PrintEnded(const std::string& text) = 0;
};

// The status texts of printing. dest: the PDF file or the printer.
std::string PrintingText(std::int32_t report, std::int32_t of, const std::string& dest);
std::string PrintWaitText(const std::string& dest);
std::string PrintedText(const std::string& dest);

class PrintEngine {
 public:
  PrintEngine(ProgramContext& ctx, PrinterPage& page, PrintSurface& surface, RawPrintSink& sink,
              PrintHost& host);

  // One step. True when the idle pass should stop calling: no entry is left,
  // or the engine waits (a target change, a device that would block, a
  // printer that could not begin a document). False at once while Closing.
  bool CheckPrintQueue();
  // One character to the current output; false when it was not taken (the
  // caller offers it again).
  bool PrintChar(char c);

  // The printer's second (the 1-second timer): the document's end after its
  // countdown, the drained queue's erasure; a printer that failed is tried
  // again.
  void PrinterSecond();
  // The eject key (F12): a direct printer advances the paper, an open
  // document ends at the next second.
  void Eject();
  // The paper advance of the idle pass: one line feed to a direct printer
  // while no queue and no print file are in use.
  void PaperAdvanceStep();

  // Prints lines at once, outside the queue (the N7 view): nothing while a
  // document is open or the queue is active. False when nothing was printed.
  // A print file that needs a new target asks once; the rest of the lines
  // follow the answer (and are dropped when it is Cancel).
  bool PrintLinesNow(const std::vector<std::string>& lines);
  // Lines of PrintLinesNow still waiting for a target change.
  bool LinesWaiting() const { return !nowText_.empty(); }

  // The user closed the print file's target change: ok with the new name.
  void ChangeDiskAnswered(bool ok, const std::string& name);
  bool WaitingForAnswer() const { return waiting_; }

  // Ends an open document (the close of the program).
  void EndDocument();

  // Where the engine is.
  std::uint8_t State() const;

 private:
  bool TakeEntry();
  void ReadRecord();
  void OpenReport();
  void NextPiece();
  void ChooseFont();
  void OutputPiece();
  void EndPiece();
  void MarkPrinted();
  // Counts the entry as printed; why (unless empty) goes to the error log.
  void SkipEntry(const std::string& why);
  bool BeginDocument();
  void NewPage();
  bool DirectPrintChar(char c);
  void AfterFileWrite();
  void AskNewTarget(const char* prompt);
  void Progress();
  void Log(const std::string& line);
  // The characters of PrintLinesNow from nowPos_ on; false when a target
  // change stopped them.
  bool OutputNow();
  void EndNow();

  ProgramContext& ctx_;
  PrinterPage& page_;
  PrintSurface& surface_;
  RawPrintSink& sink_;
  PrintHost& host_;

  TDayIndexRecord record_;           // PrintIndexRecord
  std::vector<std::string> pieces_;  // the report's pieces, STX and ETX included
  std::size_t pieceIndex_ = 0;
  std::string line_;         // PrintLine, ending in CR LF
  std::size_t charPos_ = 0;  // PrintCharPos (0-based)
  int pieceCount_ = 0;       // PrintPieceCount
  bool dropReport_ = false;  // the rest of the report is dropped

  bool waiting_ = false;        // for the print file's target change
  bool deviceBlocked_ = false;  // a direct printer would block
  bool beginFailed_ = false;    // the printer could not begin a document
  bool deviceLogged_ = false;   // an unusable device was logged for this queue
  bool dropSaid_ = false;       // the message line said this report's output is dropped

  std::string nowText_;  // PrintLinesNow's characters, while they wait for a target
  std::size_t nowPos_ = 0;
  bool nowDocument_ = false;  // PrintLinesNow began a printer document
};

}  // namespace quorlen
