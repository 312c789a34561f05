#pragma once
// A small report store with a print queue, a recording printer surface, a
// recording direct device and windows, for the tests of printing.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/print_queue.h"
#include "core/program_context.h"
#include "core/reference_tables.h"
#include "core/report_body.h"
#include "core/store_paths.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "printing/print_engine.h"
#include "printing/print_subsystem.h"
#include "printing/print_surface.h"
#include "printing/raw_print_sink.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace quorlen::testing {

// Every call as one line: "begin <title>", "font <name> <size>",
// "name <name> <characters to fit>", "draw <y> <text>", "page", "end".
class RecordingSurface : public PrintSurface {
 public:
  bool Begin(const std::string& printer, const std::string& title) override {
    calls.push_back("begin " + title);
    this->printer = printer;
    return canBegin;
  }
  void SetFont(const std::string& name, int size, std::uint8_t) override {
    calls.push_back("font " + name + " " + std::to_string(size));
  }
  void SetFontName(const std::string& name, std::size_t lineChars) override {
    calls.push_back("name " + name + " " + std::to_string(lineChars));
  }
  int PageHeight() override { return pageHeight; }
  int LineHeight() override { return 10; }
  void DrawText(int y, const std::string& text) override {
    calls.push_back("draw " + std::to_string(y) + " " + text);
  }
  void NewPage() override { calls.push_back("page"); }
  void End() override { calls.push_back("end"); }
  std::string Destination() const override { return "printer " + printer; }

  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  std::vector<std::string> calls;
  std::string printer;
  bool canBegin = true;
  int pageHeight = 100 * 10;  // room for more lines than a page may hold
};

class RecordingSink : public RawPrintSink {
 public:
  Result Put(char c) override {
    if (result == Result::Taken) bytes += c;
    return result;
  }
  bool Writable() override { return result != Result::WouldBlock; }
  void Reset() override {}
  Result result = Result::Taken;
  std::string bytes;
};

class FakePrintWindows : public PrintWindows {
 public:
  std::string Title() override { return "Quorlen"; }
  void MessageBeep(std::uint32_t kind) override { beeps.push_back(kind); }
  std::int64_t MeasureFreeKB() override { return freeKB; }
  void ShowChangeDisk(const std::string& prompt, bool answerWanted) override {
    prompts.push_back(prompt + (answerWanted ? "?" : ""));
  }
  // What the status line says, the end of a document included.
  void PrintProgress(const std::string& text) override { progress.push_back(text); }
  void PrintEnded(const std::string& text) override { progress.push_back(text); }
  bool ConfirmClearPrintQueue() override {
    ++clearAsked;
    asked.push_back("Clear Printer Queue ?");
    return clearAnswer;
  }
  bool ConfirmPrintJob() override {
    ++jobAsked;
    return true;
  }
  void SetItemVisible(const std::string& item, bool v) override { visible[item] = v; }
  void SetItemEnabled(const std::string& item, bool e) override { enabled[item] = e; }
  std::optional<std::string> ChoosePrinter(const std::vector<PrinterEntry>&,
                                           const std::string& selected,
                                           const std::string& why) override {
    offered = selected;
    asked.push_back("Printer Select");
    this->why = why;
    return chosenPrinter;
  }
  std::optional<FontSpec> ChooseFont(const FontSpec&) override {
    asked.push_back("font");
    return chosenFont;
  }
  std::vector<std::string> FixedPitchFonts() override { return fonts; }
  std::vector<std::string> ViewLines() override { return view; }

  std::vector<std::uint32_t> beeps;
  std::int64_t freeKB = 1'000'000;
  std::vector<std::string> prompts;
  std::vector<std::string> progress;
  bool clearAnswer = false;
  int clearAsked = 0;
  int jobAsked = 0;
  std::map<std::string, bool> visible, enabled;
  std::string offered;
  std::string why;
  std::vector<std::string> asked;  // the questions, in order
  std::optional<std::string> chosenPrinter;
  std::optional<FontSpec> chosenFont;
  std::vector<std::string> fonts;
  std::vector<std::string> view;
};

class ListCatalog : public PrinterCatalog {
 public:
  std::vector<PrinterEntry> Printers() override { return printers; }
  std::string DefaultPrinter() override { return printers.empty() ? "" : printers[0].name; }
  // Only the PDF stand-in, as a system without a printer lists.
  void OnlyPdf() { printers = {{kPdfPrinterName, "PDF file in the data folder", true}}; }
  std::vector<PrinterEntry> printers;
};

class PrintTestBase : public ::testing::Test {
 public:
  static constexpr const char* kDay = "20240312";

  PrintTestBase() : clock({2024, 3, 12, 10, 0, 0, 0}), ctx(clock) {
    ctx.state.WorkDir = dir.path();
    SetSystemDefaults(ctx.state, ctx.tables);
    ctx.settings.printer.DirectPrint = false;
  }

  // Files a report of lines in form on kDay at time; its index record is
  // appended to the day's index at once. Returns its record number.
  std::int32_t Store(const std::vector<std::string>& lines, BodyForm form = BodyForm::kCoded,
                     const std::string& time = "100000", std::uint16_t seqNo = 0,
                     std::uint8_t exchange = 0, std::uint8_t group = 7) {
    TDayIndexRecord r = IndexRecord(kDay, time, 0, group, exchange);
    r.SeqNo = seqNo;
    std::filesystem::create_directories(StorageDir(Work(), r, ctx.tables.ExchangeNames));
    const StoreStatus s =
        StoreReportBody(DayDataFilePath(Work(), r, ctx.tables.ExchangeNames), lines, form, r);
    EXPECT_TRUE(s.ok()) << s.message;
    DayIndexFile index;
    EXPECT_EQ(index.Open(DayIndexPath(Work(), kDay), DayIndexFile::Mode::kCreate), 0);
    std::int32_t n = 0;
    EXPECT_EQ(index.Append(r, n), 0);
    return n;
  }

  // Shows record n in the viewer, as the print commands find it.
  void View(std::int32_t n) {
    ViewerState& v = ctx.viewer;
    v.ViewDay = kDay;
    v.CurrentDayDir = DayFolder(Work(), kDay);
    v.ViewRecordNo = n;
    v.ViewRecord = Day().at(static_cast<std::size_t>(n));
    ctx.viewer.ViewingMode = true;
  }

  void Queue(std::int32_t n) {
    View(n);
    ASSERT_TRUE(PutIntoPrintQueue(ctx.state, ctx.printQueue, ctx.copyQueue, ctx.viewer));
  }

  // The data folder (a test may move it to a fresh one below dir).
  const std::string& Work() const { return ctx.state.WorkDir; }
  std::vector<TDayIndexRecord> Day() const { return ReadDay(Work(), kDay); }
  void WriteDayIndex(const std::vector<TDayIndexRecord>& records) {
    WriteDay(Work(), kDay, records);
  }

  std::string QueueFile() const {
    std::string bytes;
    ReadWholeFile(Work() + kPrintQueueFileName, bytes);
    return bytes;
  }
  void WriteQueueFile(const std::string& bytes) {
    ASSERT_EQ(WriteFileAtomic(Work() + kPrintQueueFileName, bytes), 0);
  }

  TempDir dir;
  FakeClock clock;
  ProgramContext ctx;
  PrinterPage page;
  RecordingSurface surface;
  RecordingSink sink;
  FakePrintWindows windows;
  PrintEngine engine{ctx, page, surface, sink, windows};

  // Runs the engine until the queue has no entry left or it waits; false
  // when neither came within a generous number of steps.
  bool Run() {
    for (int i = 0; i < 1'000'000; ++i) {
      if (engine.CheckPrintQueue()) return true;
    }
    return false;
  }
};

}  // namespace quorlen::testing
