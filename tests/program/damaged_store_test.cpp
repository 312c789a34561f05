// Damaged stores through the running program: a report cut by a crash with
// new reports filed after it, data files refilled behind filler of several
// lengths, a data file erased while its index stays. The store writer files,
// the copy orders of other programs copy, the viewer steps, and Vorpak's
// decoder reads the data files; what each gives back is compared with what
// was filed.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "copying/copy_host.h"
#include "core/day_index.h"
#include "core/program_context.h"
#include "core/report_body.h"
#include "core/small_routines.h"
#include "core/store_paths.h"
#include "core/store_writer.h"
#include "decompressor/decode_report_file.h"
#include "program/program.h"
#include "support/post_queue.h"
#include "support/quiet_host.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"
#include "viewer/fake_viewer_window.h"
#include "viewer/viewer_controller.h"

namespace quorlen {
namespace {

using testing::IdlePort;
using testing::QuietHost;
using testing::TempDir;

// The copy's lines on the terminal.
struct CopyTerminal : NoCopyWindows {
  std::vector<std::string> lines;
  void WriteLine(const std::string& text) override { lines.push_back(text); }
};

// One report as the program files it: NORTH's header at its time, then its
// lines.
struct FiledReport {
  BodyForm form;
  std::vector<std::string> lines;
};

// What a plain copy makes of a report in each form: the coded form's STX and
// ETX pieces hold their own CR LF before the one every piece gets, the plain
// form's STX piece too.
std::string PlainCopyOf(const FiledReport& r) {
  std::string out = r.form == BodyForm::kDeflated ? "\x02\r\n" : "\x02\r\n\r\n";
  for (const std::string& line : r.lines) out += line + "\r\n";
  return out + (r.form == BodyForm::kCoded ? "\x03\r\n\r\n" : "\x03\r\n");
}

// What Vorpak writes of a report (with the control characters' lines).
std::string VorpakOf(const FiledReport& r) {
  std::string out = r.form == BodyForm::kPlain ? "\x02\r\n\r\n" : "\x02\r\n";
  for (const std::string& line : r.lines) out += line + "\r\n";
  return out + "\x03\r\n";
}

// A plain copy's text as Vorpak writes the same reports: byte for byte, but
// for the empty line a plain copy gives a coded report after its STX line
// and after its ETX line, which Vorpak does not write.
std::string AsVorpakWritesIt(const std::string& copy, const std::vector<BodyForm>& forms) {
  std::vector<std::string> reports;
  for (std::size_t at = 0; at < copy.size();) {
    const std::size_t next = copy.find("\r\n\x02\r\n", at);
    const std::size_t end = next == std::string::npos ? copy.size() : next + 2;
    reports.push_back(copy.substr(at, end - at));
    at = end;
  }
  EXPECT_EQ(reports.size(), forms.size());
  std::string out;
  for (std::size_t i = 0; i < reports.size() && i < forms.size(); ++i) {
    std::string r = reports[i];
    if (forms[i] == BodyForm::kCoded && r.starts_with("\x02\r\n\r\n") &&
        r.ends_with("\x03\r\n\r\n")) {
      r = r.substr(3, r.size() - 5);
      r.insert(0, "\x02");
    }
    out += r;
  }
  return out;
}

class DamagedStoreTest : public ::testing::Test {
 protected:
  DamagedStoreTest() {
    for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc"}) {
      shipped.WriteFile(f, std::string("shipped ") + f + "\r\n");
    }
    Start();
  }
  ~DamagedStoreTest() override { Stop(); }

  void Start() {
    ctx.emplace(clock);
    program.emplace(*ctx, port, host.posted);
    program->AttachHost(&host.host);
    StartupArgs a;
    a.args = {data.path()};
    a.ProgramDir = shipped.path();
    a.HomeDir = a.CurrentDir = data.path();
    ASSERT_EQ(program->Startup(a), StartupOutcome::Complete);
    program->copying().Attach(&terminal, nullptr);
  }
  void Stop() {
    if (!program) return;
    program->copying().Attach(nullptr, nullptr);
    program->Destroy();
    program.reset();
    ctx.reset();
  }
  // The program ends (a crash, as far as the store can tell) and starts
  // again on the same data folder.
  void Restart() {
    Stop();
    Start();
  }

  // Files a report of NORTH a second after the one before, in form; its
  // text lines follow the header and the RRN line.
  FiledReport File(BodyForm form, std::vector<std::string> text, const std::string& rrn = "00100") {
    PreferencesSettings& p = ctx->settings.preferences;
    p.ZippedReports = form == BodyForm::kDeflated;
    p.Compress = form != BodyForm::kPlain;
    clock.AdvanceSeconds(1);
    const DateTime t = clock.Now();
    const auto two = [](int n) { return IntToStrPad(static_cast<std::uint16_t>(n), 2, true); };
    FiledReport r{form,
                  {"    NORTH             " + std::to_string(t.year) + "-" + two(t.month) + "-" +
                       two(t.day) + "  " + two(t.hour) + ":" + two(t.minute) + ":" + two(t.second),
                   "  *    SEQ=1001+  " + rrn + " TEST"}};
    r.lines.insert(r.lines.end(), text.begin(), text.end());
    StringList lines(r.lines.begin(), r.lines.end());
    EXPECT_EQ(program->storeWriter().PutReportInFile(lines, 0, ReportOrigin::MainPort(false)),
              StoreWriter::Outcome::kFiled);
    return r;
  }

  std::string Today() const {
    const DateTime t = clock.Now();
    return std::to_string(t.year * 10000 + t.month * 100 + t.day);
  }
  std::string DataFile(const std::string& group = "00") const { return DataFileOf(Today(), group); }
  std::string DataFileOf(const std::string& day, const std::string& group = "00") const {
    return DayFolder(data.path(), day) + day + "." + group;
  }

  // A copy of a day (today) ordered by another program, plain or coded.
  std::string Copy(bool coded) { return CopyOf(Today(), coded); }
  std::string CopyOf(const std::string& day, bool coded) {
    const std::string name = coded ? "coded.txt" : "plain.txt";
    EXPECT_TRUE(program->copying().ddeServer().Execute("COPY " + (out / name) + " " + day +
                                                       " 000000 " + day + " 235959 0 0 " +
                                                       (coded ? "TRUE" : "FALSE")));
    for (int pass = 0; pass < 100 && ctx->copyQueue.CopyQueueActive; ++pass) program->Idle();
    EXPECT_FALSE(ctx->copyQueue.CopyQueueActive);
    return out.ReadFile(name);
  }

  // Vorpak's text of a file, and what it said of it.
  std::pair<std::string, DecodeResult> Vorpak(const std::string& input) {
    ReportFileDecoder decoder;
    const DecodeResult result = decoder.DecodeReportFile(input, out / "vorpak.t", true);
    EXPECT_TRUE(result.ok()) << result.message;
    return {out.ReadFile("vorpak.t"), result};
  }

  // The header lines of today's reports the viewer shows, stepping back
  // from the latest one.
  std::vector<std::string> ViewerSteps() {
    testing::FakeViewerWindow window;
    ViewerController viewer(*ctx, window, window.posted);
    const DateTime t = clock.Now();
    const std::string date = IntToStrPad(static_cast<std::uint16_t>(t.year), 4, true) + "-" +
                             IntToStrPad(static_cast<std::uint16_t>(t.month), 2, true) + "-" +
                             IntToStrPad(static_cast<std::uint16_t>(t.day), 2, true);
    std::vector<std::string> shown;
    for (int step = 0; step < 50; ++step) {
      viewer.F8prior2Click();
      viewer.FinishSteps();
      const auto& lines = viewer.screen().lines;
      if (lines.empty() || lines[0].find(date) == std::string::npos) break;
      if (!shown.empty() && shown.back() == lines[0].substr(0, 42)) break;  // the first report
      shown.push_back(lines[0].substr(0, 42));
    }
    EXPECT_TRUE(window.terminal.empty()) << window.terminal.front();
    return shown;
  }

  // The error log's lines not written yet that hold text.
  std::vector<std::string> LogLines(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& line : ctx->state.errorLog.Pending()) {
      if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
  }

  TempDir shipped, data, out;
  TempDir runtime;
  FakeClock clock{{2024, 3, 2, 14, 5, 0, 0}};
  IdlePort port;
  QuietHost host;
  CopyTerminal terminal;
  std::optional<ProgramContext> ctx;
  std::optional<Program> program;
};

std::vector<std::string> Headers(const std::vector<FiledReport>& reports) {
  std::vector<std::string> out;
  for (auto it = reports.rbegin(); it != reports.rend(); ++it) out.push_back(it->lines[0]);
  return out;
}

// The lines of a report long enough to span a few blocks.
std::vector<std::string> LongText(const std::string& what) {
  std::vector<std::string> text;
  for (int i = 0; i < 8; ++i) {
    text.push_back("    " + what + " LINE " + std::to_string(i) + "      " + std::string(20, '-') +
                   " END");
  }
  return text;
}

// A report cut 20 bytes in by a crash; after the restart a new report of the
// day goes behind 0xAA filler where the cut one's record still reaches.
// The viewer, a plain and a coded copy and Vorpak give the other reports
// whole and nothing of the cut one, and the error log names its data file
// once, whichever reader met it first.
TEST_F(DamagedStoreTest, AReportCutByACrashIsLeftOutByEveryReader) {
  for (const BodyForm form : {BodyForm::kCoded, BodyForm::kPlain, BodyForm::kDeflated}) {
    SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)));
    clock.AdvanceSeconds(86400);  // a day of its own
    std::vector<FiledReport> kept = {File(form, LongText("FIRST")), File(form, LongText("SECOND"))};
    File(form, LongText("CUT"));
    const TDayIndexRecord cut = testing::ReadDay(data.path(), Today()).at(2);
    const std::int64_t cutAt = BodyOffset(cut) + 20;
    std::filesystem::resize_file(DataFile(), static_cast<std::uintmax_t>(cutAt));
    Restart();
    kept.push_back(File(form, LongText("NEW")));
    // Filler from the cut to the end of the cut report's first block (a
    // deflated report's record reaches no further than its header).
    ASSERT_EQ(LogLines(DataFile() + " holds ").size(), form == BodyForm::kDeflated ? 0u : 1u);

    EXPECT_EQ(ViewerSteps(), Headers(kept));
    std::string plain;
    std::vector<BodyForm> forms;
    for (const FiledReport& r : kept) {
      plain += PlainCopyOf(r);
      forms.push_back(form);
    }
    EXPECT_EQ(Copy(false), plain);
    const std::string coded = Copy(true);
    EXPECT_EQ(coded.find('\xAA'), std::string::npos);
    if (form == BodyForm::kCoded) {
      // The stored blocks of the reports kept, byte for byte.
      const std::string stored = data.ReadFile(DataFile().substr(data.path().size()));
      std::string blocks;
      for (const TDayIndexRecord& r : testing::ReadDay(data.path(), Today())) {
        if (r.Time == cut.Time) continue;
        const ReportBody body = ReadStoredReport(data.path(), r, ctx->tables.ExchangeNames);
        std::int64_t end = 0;
        MemorySource source(stored);
        ASSERT_TRUE(ReadBodyAt(source, BodyOffset(r), r.Flags, end).ok()) << body.message;
        const std::int64_t last = (end + 63) / 64 * 64;
        blocks += stored.substr(static_cast<std::size_t>(BodyOffset(r)),
                                static_cast<std::size_t>(last - BodyOffset(r)));
      }
      EXPECT_EQ(coded, blocks);
    }
    EXPECT_EQ(terminal.lines.size(), 2u) << "one line for the cut report in each copy";
    terminal.lines.clear();

    const auto [text, said] = Vorpak(DataFile());
    std::string expected;
    for (const FiledReport& r : kept) expected += VorpakOf(r);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text, AsVorpakWritesIt(plain, forms));
    ASSERT_EQ(said.notes.size(), 1u);
    EXPECT_TRUE(said.notes[0].starts_with("the report at byte " + std::to_string(BodyOffset(cut)) +
                                          " is left out: "))
        << said.notes[0];
    {
      const auto [fromCopy, copySaid] = Vorpak(out / "coded.txt");
      EXPECT_EQ(fromCopy, expected);
      EXPECT_TRUE(copySaid.notes.empty());
    }

    const std::vector<std::string> named = LogLines("finds no report");
    ASSERT_EQ(named.size(), 1u);
    const std::string why = form == BodyForm::kCoded
                                ? "the report runs into filler at byte " + std::to_string(cutAt)
                            : form == BodyForm::kPlain
                                // Its first line runs through the filler into the next report's
                                // opening, whose empty piece follows the cut block.
                                ? "the report runs into another report at byte " +
                                      std::to_string(BodyOffset(cut) + 64 + 3)
                                : "the compressed report at byte " + std::to_string(cut.DataPos);
    EXPECT_TRUE(named[0].starts_with("viewer: " + DataFile() + ": the record of " + Today() + " " +
                                     cut.Time + " finds no report (" + why))
        << named[0];
  }
}

// Vorpak reads back what the store holds, as a plain copy of the same
// reports gives it: reports of every form, behind the filler a switch of
// form puts, and behind the filler of any length the store writer puts
// where a lost data file's reports were (a day index of 1, 3 and 13 reports
// whose data file was lost, then two new reports).
TEST_F(DamagedStoreTest, VorpakGivesWhatACopyGives) {
  using F = BodyForm;
  std::vector<FiledReport> mixed;
  for (const F form : {F::kDeflated, F::kDeflated, F::kCoded, F::kCoded, F::kPlain, F::kPlain,
                       F::kDeflated, F::kCoded, F::kPlain}) {
    mixed.push_back(File(form, {"    REPORT " + std::to_string(mixed.size()), "    LAST LINE"}));
  }
  // A line the line code cannot carry goes in the plain form.
  mixed.push_back(File(F::kCoded, {"    ROOM TEMPERATURE 41\xB0"
                                   "C",
                                   "    LAST LINE"}));
  mixed.back().form = F::kPlain;
  struct Day {
    std::string what;
    std::string date;
    std::vector<FiledReport> reports;
  };
  std::vector<Day> days = {{"forms mixed", Today(), mixed}};
  for (const F form : {F::kCoded, F::kPlain, F::kDeflated}) {
    for (const int lost : {1, 3, 13}) {
      clock.AdvanceSeconds(86400);
      for (int i = 0; i < lost; ++i) File(form, {"    LOST REPORT " + std::to_string(i)});
      ASSERT_TRUE(std::filesystem::remove(DataFile()));
      Day day{"form " + std::to_string(static_cast<int>(form)) + " after " + std::to_string(lost) +
                  " lost",
              Today(),
              {}};
      day.reports.push_back(File(form, {"    NEW REPORT", "    LAST LINE"}));
      day.reports.push_back(File(form, {"    NEWER REPORT", "    LAST LINE"}));
      days.push_back(day);
    }
  }
  for (const Day& day : days) {
    SCOPED_TRACE(day.what);
    std::vector<BodyForm> forms;
    std::string expected;
    for (const FiledReport& r : day.reports) {
      forms.push_back(r.form);
      expected += VorpakOf(r);
    }
    const std::string copy = CopyOf(day.date, false);
    const auto [text, said] = Vorpak(DataFileOf(day.date));
    EXPECT_EQ(text, AsVorpakWritesIt(copy, forms));
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(said.notes.empty()) << said.notes.front();
  }
}

// A data file erased while its day index stays: the copy of the day gives
// the other group's reports, and the error log names the erased file once
// for the copy, however often it is copied; after a restart the viewer
// passes over its reports and names it once too.
TEST_F(DamagedStoreTest, ARecordWhoseDataFileIsGoneIsNamedOnce) {
  Stop();
  // The header's RRN field "00100" reads as RRN 10 (its first four
  // characters), "00200" as 20.
  data.WriteFile("Quorlen.Rrn", " 00000 00 00 N\r\n 00010 05 00 N\r\n");
  Start();
  std::vector<FiledReport> other;
  for (int i = 0; i < 3; ++i) {
    File(BodyForm::kCoded, {"    GROUP 5 REPORT"}, "00100");
    other.push_back(File(BodyForm::kCoded, {"    GROUP 0 REPORT"}, "00200"));
  }
  const std::string erased = DataFile("05");
  ASSERT_TRUE(std::filesystem::remove(erased));
  const std::vector<TDayIndexRecord> day = testing::ReadDay(data.path(), Today());
  ASSERT_EQ(day.size(), 6u);
  std::string plain;
  for (const FiledReport& r : other) plain += PlainCopyOf(r);
  // Named by the first of its records each reader meets: the copy goes
  // forward, the viewer back from the latest.
  const auto named = [&](const std::string& reader, const TDayIndexRecord& r) {
    return std::vector<std::string>{reader + ": " + erased + ": the record of " + Today() + " " +
                                    r.Time +
                                    " finds no report (its data file is missing); it and the "
                                    "file's other such records are skipped"};
  };
  EXPECT_EQ(Copy(false), plain);
  EXPECT_EQ(Copy(false), plain);
  EXPECT_EQ(LogLines("finds no report"), named("copy", day[0]));
  Restart();
  EXPECT_EQ(ViewerSteps(), Headers(other));
  EXPECT_EQ(LogLines("finds no report"), named("viewer", day[4]));
}

}  // namespace
}  // namespace quorlen
