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
#include "core/retention.h"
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

  // Three reports each of RRN 10 (group 5) and RRN 20 (group 0), in turn,
  // coded; the group 0 ones. The header's RRN field "00100" reads as RRN 10
  // (its first four characters), "00200" as 20.
  std::vector<FiledReport> FileGroups5And0() {
    Stop();
    data.WriteFile("Quorlen.Rrn", " 00000 00 00 N\r\n 00010 05 00 N\r\n");
    Start();
    std::vector<FiledReport> group0;
    for (int i = 0; i < 3; ++i) {
      File(BodyForm::kCoded, {"    GROUP 5 REPORT"}, "00100");
      group0.push_back(File(BodyForm::kCoded, {"    GROUP 0 REPORT"}, "00200"));
    }
    return group0;
  }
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
  std::vector<std::string> ViewerSteps() { return ViewerStepsOf(clock.Now()); }
  // The same of the reports of the day of t, passing the later days' first.
  std::vector<std::string> ViewerStepsOf(const DateTime& t) {
    // Entered from the live view, as the first F8 does: at the latest report.
    ctx->viewer.ViewingMode = false;
    testing::FakeViewerWindow window;
    ViewerController viewer(*ctx, window, window.posted);
    const std::string date = IntToStrPad(static_cast<std::uint16_t>(t.year), 4, true) + "-" +
                             IntToStrPad(static_cast<std::uint16_t>(t.month), 2, true) + "-" +
                             IntToStrPad(static_cast<std::uint16_t>(t.day), 2, true);
    std::vector<std::string> shown;
    std::string last;
    for (int step = 0; step < 50; ++step) {
      viewer.F8prior2Click();
      viewer.FinishSteps();
      const auto& lines = viewer.screen().lines;
      if (lines.empty() || lines[0] == last) break;  // the first report
      last = lines[0];
      if (lines[0].find(date) != std::string::npos) {
        shown.push_back(lines[0].substr(0, 42));
      } else if (!shown.empty()) {
        break;  // an earlier day
      }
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
  const std::vector<FiledReport> other = FileGroups5And0();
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

// One flipped bit in a day index costs the record it hit, and no more: its
// Date (no day, or another day), its Time (no time of day), its LineCount
// (past its report's ETX, or short of it), its DataPos (into its report,
// into the report before, negative). Each case is a day of six reports in
// the three forms in turn, one record damaged. A plain and a coded copy of
// the day, and a copy of the period of all the days, hold every other report
// of the day once and whole; the error log names the damaged record once
// (its day, and its record number or its time); the viewer steps over it.
TEST_F(DamagedStoreTest, ADamagedIndexRecordCostsOnlyItself) {
  struct Flip {
    const char* what;
    std::size_t record;  // which of the day's six (forms coded, plain, deflated in turn)
    std::size_t byte;    // offset in the 40-byte record
    std::uint8_t bits;   // xor-ed into it
    bool ofRecord;       // named as a damaged record (else as a record that finds no report)
  };
  const Flip flips[] = {
      {"Date no day", 2, 7 + 5, 0x08, true},       // "2024>3.."
      {"Date another day", 0, 7 + 8, 0x01, true},  // the last digit
      {"Date another day, plain", 1, 7 + 8, 0x01, true},
      {"Time no time of day", 3, 0 + 1, 0x08, true},  // hour 1x becomes 9x
      {"Time out of order", 2, 0 + 1, 0x01, true},    // 12:00 becomes 02:00
      {"Time no digit, deflated", 5, 0 + 4, 0x40, true},
      {"LineCount far past the ETX, coded", 0, 25, 0x02, false},
      {"LineCount far past the ETX, plain", 1, 25, 0x02, false},
      {"LineCount one past the ETX, coded", 3, 24, 0x01, false},
      {"LineCount short of the ETX, plain", 4, 24, 0x04, false},
      {"LineCount other than the lines, deflated", 2, 24, 0x01, false},
      {"DataPos into its report, coded", 0, 16, 0x01, false},
      {"DataPos into another, plain", 4, 16, 0x01, false},
      {"DataPos off by one, deflated", 5, 16, 0x01, false},
      {"DataPos negative", 3, 19, 0x80, false},
  };
  const BodyForm forms[] = {BodyForm::kCoded, BodyForm::kPlain, BodyForm::kDeflated};
  std::string period;  // the plain copy of every day, as a copy of the whole period gives it
  const std::string firstDay = [&] {
    clock.AdvanceSeconds(86400);
    return Today();
  }();
  for (const Flip& f : flips) {
    SCOPED_TRACE(f.what);
    if (&f != flips) clock.AdvanceSeconds(86400);
    // Hours apart, so that the hour's first digit is 1 from 10:00 on.
    clock.Set({clock.Now().year, clock.Now().month, clock.Now().day, 9, 0, 0, 0});
    std::vector<FiledReport> day;
    for (std::size_t i = 0; i < 6; ++i) {
      clock.AdvanceSeconds(3600);
      day.push_back(File(forms[i % 3], LongText("REPORT " + std::to_string(i))));
    }
    const std::string index = DayIndexPath(data.path(), Today()).substr(data.path().size());
    std::string bytes = data.ReadFile(index);
    ASSERT_EQ(bytes.size(), 6 * kDayIndexRecordSize);
    bytes[f.record * kDayIndexRecordSize + f.byte] ^= static_cast<char>(f.bits);
    data.WriteFile(index, bytes);
    const TDayIndexRecord hit = DecodeDayIndexRecord(bytes.substr(f.record * kDayIndexRecordSize));

    std::string plain, vorpak;
    std::vector<FiledReport> kept;
    for (std::size_t i = 0; i < day.size(); ++i) {
      if (i == f.record) continue;
      plain += PlainCopyOf(day[i]);
      vorpak += VorpakOf(day[i]);
      kept.push_back(day[i]);
    }
    period += plain;
    EXPECT_EQ(Copy(false), plain);
    Copy(true);
    EXPECT_EQ(Vorpak(out / "coded.txt").first, vorpak) << "the coded copy";
    EXPECT_EQ(ViewerSteps(), Headers(kept));

    const std::vector<std::string> named =
        LogLines(f.ofRecord ? "the record " + std::to_string(f.record) + " of the day index of " +
                                  Today() + " is damaged ("
                            : ": the record of " + Today() + " " + hit.Time + " finds no report (");
    EXPECT_EQ(named.size(), 1u);
    EXPECT_EQ(LogLines("finds no report").size() + LogLines(" is damaged (").size(), 1u);
    ctx->state.errorLog = ErrorLog();
  }
  // A copy of every day at once: the walk goes on past each damaged record
  // to the end of the period.
  const std::string all = "allDays.txt";
  ASSERT_TRUE(program->copying().ddeServer().Execute("COPY " + (out / all) + " " + firstDay +
                                                     " 000000 " + Today() + " 235959"));
  for (int pass = 0; pass < 100 && ctx->copyQueue.CopyQueueActive; ++pass) program->Idle();
  EXPECT_EQ(out.ReadFile(all), period);
  EXPECT_TRUE(ctx->state.errorLog.Empty()) << ctx->state.errorLog.Pending().front();
}

// A valid Time flipped out of order in a day of 200 reports, one a minute
// from 08:00 (09:40 become 01:40, or 19:40): COPY orders of the day from
// several times of day hold every intact report from that time, once and in
// order, and the error log names the damaged record once. A search that
// took its Time as it stands landed past half the day.
TEST_F(DamagedStoreTest, ARecordOutOfOrderCostsACopyOnlyItself) {
  struct Flip {
    const char* what;
    std::size_t byte;  // of the record's Time field
    std::uint8_t bits;
    const char* time;  // what it reads then
  };
  const Flip flips[] = {{"to 01:40", 2, 0x08, "014000"}, {"to 19:40", 1, 0x01, "194000"}};
  for (const Flip& f : flips) {
    SCOPED_TRACE(f.what);
    clock.Set({clock.Now().year, clock.Now().month, clock.Now().day, 7, 59, 59, 0});
    clock.AdvanceSeconds(86400);  // a day of its own
    std::vector<FiledReport> day;
    for (int i = 0; i < 200; ++i) {
      day.push_back(File(i % 2 == 0 ? BodyForm::kCoded : BodyForm::kDeflated,
                         {"    REPORT " + std::to_string(i)}));
      clock.AdvanceSeconds(59);
    }
    const std::string index = DayIndexPath(data.path(), Today()).substr(data.path().size());
    std::string bytes = data.ReadFile(index);
    ASSERT_EQ(bytes.substr(100 * kDayIndexRecordSize + 1, 6), "094000");
    bytes[100 * kDayIndexRecordSize + f.byte] ^= static_cast<char>(f.bits);
    ASSERT_EQ(bytes.substr(100 * kDayIndexRecordSize + 1, 6), f.time);
    data.WriteFile(index, bytes);

    for (const char* from : {"080000", "090000", "093930", "094000", "094100", "100000"}) {
      SCOPED_TRACE(from);
      std::string expected;
      for (std::size_t i = 0; i < day.size(); ++i) {
        if (i != 100 && day[i].lines[0].substr(34, 8) >= std::string(from).substr(0, 2) + ":" +
                                                             std::string(from).substr(2, 2) + ":" +
                                                             std::string(from).substr(4, 2)) {
          expected += PlainCopyOf(day[i]);
        }
      }
      EXPECT_TRUE(program->copying().ddeServer().Execute(
          "COPY " + (out / "from.txt") + " " + Today() + " " + from + " " + Today() + " 235959"));
      for (int pass = 0; pass < 100 && ctx->copyQueue.CopyQueueActive; ++pass) program->Idle();
      EXPECT_EQ(out.ReadFile("from.txt"), expected);
    }
    EXPECT_EQ(LogLines("the record 100 of the day index of " + Today() +
                       " is damaged (its Time \"" + f.time +
                       "\" is out of order with the records beside it (\"093900\", "
                       "\"094100\")); it is skipped"),
              std::vector<std::string>{"copy: the record 100 of the day index of " + Today() +
                                       " is damaged (its Time \"" + f.time +
                                       "\" is out of order with the records beside it (\"093900\", "
                                       "\"094100\")); it is skipped"});
    EXPECT_EQ(LogLines("finds no report").size(), 0u);
    ctx->state.errorLog = ErrorLog();
  }
}

// The "text substituted" bit of a record flipped, either way, in both block
// forms: the copy, the viewer and Vorpak's reading of a coded copy give the
// report whole, as its stored header line tells, and nothing is said.
TEST_F(DamagedStoreTest, AFlippedSubstitutionBitIsJudgedByTheHeaderLine) {
  for (const bool substituted : {true, false}) {
    for (const BodyForm form : {BodyForm::kCoded, BodyForm::kPlain}) {
      SCOPED_TRACE(std::string(substituted ? "substituted" : "as it is") + ", form " +
                   std::to_string(static_cast<int>(form)));
      clock.AdvanceSeconds(86400);
      ctx->settings.preferences.AllowExternal = !substituted;
      std::vector<FiledReport> day;
      for (int i = 0; i < 3; ++i) {
        day.push_back(File(form, {"    ROOM " + std::to_string(i) + " door open", "    END"}));
      }
      const std::string index = DayIndexPath(data.path(), Today()).substr(data.path().size());
      std::string bytes = data.ReadFile(index);
      const std::size_t flags = kDayIndexRecordSize + 28;
      ASSERT_EQ((bytes[flags] & IndexFlags::kSubstituted) != 0, substituted);
      bytes[flags] ^= static_cast<char>(IndexFlags::kSubstituted);
      data.WriteFile(index, bytes);

      std::string plain, vorpak;
      for (const FiledReport& r : day) {
        plain += PlainCopyOf(r);
        vorpak += VorpakOf(r);
      }
      EXPECT_EQ(Copy(false), plain);
      Copy(true);
      EXPECT_EQ(Vorpak(out / "coded.txt").first, vorpak) << "the coded copy";
      EXPECT_EQ(ViewerSteps(), Headers(day));
      EXPECT_EQ(LogLines("finds no report"), std::vector<std::string>{});
      EXPECT_EQ(LogLines(" is damaged ("), std::vector<std::string>{});
    }
  }
}

// Retention erases one group's data file of a day and keeps another's (1
// and 60 months): a copy of that day and the viewer give the reports kept
// and say nothing of the records of the erased file, which is what retention
// is for; a data file lost within its retention is still named.
TEST_F(DamagedStoreTest, RecordsOfAFileRetentionErasedArePassedWithoutAWord) {
  const std::vector<FiledReport> kept = FileGroups5And0();
  const DateTime then = clock.Now();
  const std::string day = Today();
  const auto retention = [&] {
    for (auto& months : ctx->tables.GroupRetention) months = 60;
    ctx->tables.GroupRetention[5] = 1;
  };
  retention();
  // Two months later, at 03:00 (the program running meanwhile): a report,
  // and the sweep it asks for.
  clock.AdvanceSeconds(ToSerialSeconds({2024, 5, 2, 3, 0, 0, 0}) - ToSerialSeconds(clock.Now()));
  File(BodyForm::kCoded, {"    A REPORT OF TODAY"}, "00200");
  ASSERT_TRUE(ctx->state.DeleteOldReportsDue);
  for (int pass = 0; pass < 2 * kRetentionDays && ctx->state.DeleteOldReportsDue; ++pass) {
    program->Idle();
  }
  ASSERT_FALSE(ctx->state.DeleteOldReportsDue);
  ASSERT_FALSE(std::filesystem::exists(DataFileOf(day, "05")));
  ASSERT_TRUE(std::filesystem::exists(DataFileOf(day, "00")));

  std::string plain;
  for (const FiledReport& r : kept) plain += PlainCopyOf(r);
  EXPECT_EQ(CopyOf(day, false), plain);
  EXPECT_EQ(CopyOf(day, true).empty(), false);
  EXPECT_EQ(ViewerStepsOf(then), Headers(kept));
  EXPECT_EQ(LogLines("finds no report"), std::vector<std::string>{});
  // After a restart too: the date the last sweep erased by is kept.
  Restart();
  retention();
  EXPECT_EQ(CopyOf(day, false), plain);
  EXPECT_EQ(LogLines("finds no report"), std::vector<std::string>{});

  // Today's group 0 file lost: named as before.
  ASSERT_TRUE(std::filesystem::remove(DataFile("00")));
  CopyOf(Today(), false);
  EXPECT_EQ(LogLines("finds no report (its data file is missing)").size(), 1u);
}

// A day index cut inside a record by a crash: the next start names it, with
// the day and where its report lies, once; the next report of the day takes
// the cut record's place.
TEST_F(DamagedStoreTest, ADayIndexCutInsideARecordIsNamed) {
  for (int i = 0; i < 3; ++i) File(BodyForm::kCoded, {"    REPORT " + std::to_string(i)});
  const std::string index = DayIndexPath(data.path(), Today());
  // Cut after 16 bytes (its time and date only) and after 30 (its position,
  // group and form too).
  for (const std::size_t keep : {16u, 30u}) {
    SCOPED_TRACE(keep);
    File(BodyForm::kDeflated, {"    THE CUT ONE"});
    const std::vector<TDayIndexRecord> before = testing::ReadDay(data.path(), Today());
    const TDayIndexRecord& cut = before.back();
    std::filesystem::resize_file(index, (before.size() - 1) * kDayIndexRecordSize + keep);
    Restart();
    const std::string where =
        keep == 16 ? "at the end of one of the day's data files, the last report written there"
                   : "at byte " + std::to_string(cut.DataPos) + " of " + Today() + ".00";
    EXPECT_EQ(
        LogLines("day index " + index),
        std::vector<std::string>{
            "day index " + index + ": its last record is cut off after " + std::to_string(keep) +
            " of its 40 bytes (a crash while it was written) and the next report of the "
            "day takes its place; its report of " +
            Today() + " " + cut.Time +
            " is whole in its data file, where only Vorpak finds it: " + where});
    File(BodyForm::kCoded, {"    AFTER THE CRASH"});
    EXPECT_EQ(LogLines("day index " + index).size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(index), before.size() * kDayIndexRecordSize);
    ctx->state.errorLog = ErrorLog();
  }
}

// A compressed report whose stream a flipped bit garbles without breaking
// it (raw DEFLATE has no checksum) inflates to other lines than its record
// counts: the copy leaves it out, and so does Vorpak when the day's index
// lies beside the data file, with a line; without the index Vorpak has no
// count to go by.
TEST_F(DamagedStoreTest, VorpakLeavesOutAGarbledCompressedReportItsIndexCounts) {
  std::vector<FiledReport> reports;
  for (int i = 0; i < 3; ++i) {
    reports.push_back(File(BodyForm::kDeflated, LongText("REPORT " + std::to_string(i))));
  }
  const TDayIndexRecord hit = testing::ReadDay(data.path(), Today()).at(1);
  const std::string file = DataFile().substr(data.path().size());
  const std::string stored = data.ReadFile(file);
  // The first bit of its stream whose flip still inflates to the length
  // the header says, to other lines.
  std::string garbled;
  const std::size_t from = static_cast<std::size_t>(hit.DataPos) + kQzHeaderSize;
  const std::size_t to = from + (static_cast<std::uint8_t>(stored[hit.DataPos + 2]) << 8) +
                         static_cast<std::uint8_t>(stored[hit.DataPos + 3]);
  for (std::size_t bit = from * 8; bit < to * 8 && garbled.empty(); ++bit) {
    std::string bytes = stored;
    bytes[bit / 8] ^= static_cast<char>(1 << (bit % 8));
    MemorySource source(bytes);
    std::int64_t end = 0;
    const ReportBody back = ReadBodyAt(source, hit.DataPos, IndexFlags::kDeflated, end);
    if (back.ok() && back.lines.size() + 2 != hit.LineCount) garbled = bytes;
  }
  ASSERT_FALSE(garbled.empty());
  data.WriteFile(file, garbled);

  std::string plain, vorpak;
  for (const std::size_t i : {0u, 2u}) {
    plain += PlainCopyOf(reports[i]);
    vorpak += VorpakOf(reports[i]);
  }
  EXPECT_EQ(Copy(false), plain);
  const auto [text, said] = Vorpak(DataFile());
  EXPECT_EQ(text, vorpak);
  ASSERT_EQ(said.notes.size(), 1u);
  EXPECT_TRUE(said.notes[0].starts_with("the report at byte " + std::to_string(hit.DataPos) +
                                        " is left out: the compressed report at byte " +
                                        std::to_string(hit.DataPos) + " is damaged: it holds "))
      << said.notes[0];
  EXPECT_TRUE(said.notes[0].ends_with(" lines, its record in " + Today() + ".IDX counts 10"))
      << said.notes[0];
  // Without its index beside it, the stream reads as text.
  out.WriteFile("alone/" + Today() + ".00", garbled);
  const auto [alone, aloneSaid] = Vorpak(out / ("alone/" + Today() + ".00"));
  EXPECT_TRUE(aloneSaid.notes.empty());
  EXPECT_NE(alone, vorpak);
}

// Files from two stores gathered in one folder: a data file beside another
// store's index of the same day (reports of other lengths at other places).
// Vorpak gives every report of the file, as it does beside the file's own
// index, and leaves none out as damaged: only the file's own index's line
// counts are held against its reports. With the file's own index a garbled
// report is still left out.
TEST_F(DamagedStoreTest, VorpakHoldsAReportOnlyAgainstItsOwnIndex) {
  std::vector<FiledReport> reports;
  for (int i = 0; i < 4; ++i) {
    reports.push_back(File(i == 2 ? BodyForm::kCoded : BodyForm::kDeflated,
                           LongText("REPORT " + std::to_string(i))));
  }
  std::string expected;
  for (const FiledReport& r : reports) expected += VorpakOf(r);
  const std::string day = Today();

  // Another store, the same day: its reports one line each, a few of them
  // (one, as many, more), all deflated.
  for (const int count : {1, 4, 9}) {
    SCOPED_TRACE(count);
    TempDir other;
    {
      FakeClock otherClock(clock.Now());
      ProgramContext octx(otherClock);
      testing::PrepareStore(octx, other.path());
      octx.settings.preferences.ZippedReports = true;
      StoreWriter writer(octx);
      for (int i = 0; i < count; ++i) {
        otherClock.AdvanceSeconds(1);
        const DateTime t = otherClock.Now();
        const auto two = [](int n) { return IntToStrPad(static_cast<std::uint16_t>(n), 2, true); };
        StringList lines = {"    NORTH             " + std::to_string(t.year) + "-" + two(t.month) +
                                "-" + two(t.day) + "  " + two(t.hour) + ":" + two(t.minute) + ":" +
                                two(t.second),
                            "  *    SEQ=1001+  00100 TEST", "    ONE LINE"};
        ASSERT_EQ(writer.PutReportInFile(lines, 0, ReportOrigin::MainPort(false)),
                  StoreWriter::Outcome::kFiled);
      }
    }
    out.WriteFile("gathered/" + day + ".00", data.ReadFile(DataFile().substr(data.path().size())));
    out.WriteFile("gathered/" + day + ".IDX",
                  other.ReadFile(DayIndexPath(other.path(), day).substr(other.path().size())));
    const auto [text, said] = Vorpak(out / ("gathered/" + day + ".00"));
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(said.notes.empty()) << said.notes.front();
  }
  const auto [own, ownSaid] = Vorpak(DataFile());
  EXPECT_EQ(own, expected);
  EXPECT_TRUE(ownSaid.notes.empty()) << ownSaid.notes.front();
  const std::string bytes = data.ReadFile(DataFile().substr(data.path().size()));
  MemorySource source(bytes);
  EXPECT_EQ(LineCountsBeside(DataFile(), source).counts.size(), 3u)
      << "the deflated reports of its own index";
}

}  // namespace
}  // namespace quorlen
