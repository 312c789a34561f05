// The main window with its main port on the offscreen platform: the first
// opening four seconds after start-up connects to a fake exchange, the
// reports it prints show on the live terminal and are in the store after the
// close; a report still arriving at Exit is filed cut short and the viewer
// of the next run says so; a file of reports imported through the import
// dialog is filed as if received.
#include <unistd.h>

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "apps/quorlen/qt_program.h"
#include "core/day_index.h"
#include "core/report_body.h"
#include "core/store_paths.h"
#include "mainport/port_rig.h"
#include "mainport/report_import.h"
#include "mainport/ui/tf6_form.h"
#include "mainwindow/ui/settings_dialogs.h"
#include "mainwindow/ui/terminal_widget.h"
#include "mainwindow/ui/tmainform.h"
#include "mainwindow/ui/tselectdlgs.h"
#include "program/idle_handler.h"
#include "support/form_rig.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"
#include "viewer/report_display.h"
#include "viewer/store_fixture.h"

namespace quorlen {
namespace {

std::vector<TDayIndexRecord> Index(const std::string& dir, const std::string& date) {
  std::vector<TDayIndexRecord> records;
  ReadDayIndex(DayIndexPath(dir, date), records);
  return records;
}

QString ViewText(const std::vector<std::string>& lines) {
  QStringList text;
  for (const std::string& l : lines) text << QString::fromLatin1(l.c_str());
  return text.join('\n');
}

std::string TerminalText(TerminalModel& t) {
  std::string all;
  for (int row = -t.scrollbackLines(); row < t.rows(); ++row) all += t.RowText(row) + "\n";
  return all;
}

}  // namespace

class MainPortFormTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { rig_.InitTestCase(); }
  void init() { rig_.Init(); }
  void cleanup() { rig_.Stop(); }

  void reportsArriveShowLiveAndAreStoredAfterTheClose() {
    testing::FakeExchange exchange;
    std::vector<std::vector<std::string>> sent;
    {
      QVERIFY(rig_.Start(ExchangeIni(exchange.port())));
      TMainForm& form = *rig_.form;
      for (int i = 0; i < 3; ++i) rig_.runtime().Timer1SecTimer();
      QCOMPARE(exchange.connections, 0);
      rig_.runtime().Timer1SecTimer();  // four seconds after start-up: the first opening
      QVERIFY(exchange.WaitForClient());
      QVERIFY(
          testing::WaitUntil([&] { return form.program().portEngine().state().PortConnected; }));
      QCOMPARE(form.statusLine(1)->text(), QString("TCP/IP"));
      QVERIFY(form.statusLine(2)->text().startsWith(" IP Connected (Own IP=127.0.0.1)->"));

      std::string stream;
      for (int i = 0; i < 3; ++i) {
        sent.push_back(testing::ReportLines(i, 20));
        stream += testing::Framed(sent.back());
      }
      exchange.Send(stream);
      QVERIFY(testing::WaitUntil([&] {
        testing::Tick100ms(*rig_.app);
        rig_.runtime().AppIdle();
        return Index(rig_.data, "20240310").size() == sent.size();
      }));
      QVERIFY(testing::WaitUntil([&] { return exchange.received == "\x06\x06\x06"; }));
      const std::string screen = TerminalText(form.terminalModel());
      QVERIFY2(screen.find("REPORT 2 LINE 19") != std::string::npos, screen.c_str());
      QVERIFY(form.close());
      rig_.Stop();
    }
    QVERIFY(testing::WaitUntil(
        [&] { return exchange.client()->state() != QAbstractSocket::ConnectedState; }));
    const std::vector<TDayIndexRecord> index = Index(rig_.data, "20240310");
    QCOMPARE(index.size(), sent.size());
    std::array<std::string, 65> names{"All Exchanges", "NORTH"};
    for (std::size_t i = 0; i < sent.size(); ++i) {
      const ReportBody body = ReadStoredReport(rig_.data, index[i], names);
      QVERIFY(body.ok());
      QVERIFY(body.lines == sent[i]);
    }
  }

  // With every timer and the idle pass stopped, the event loop alone takes
  // the exchange's reports from the socket into the store, acknowledges them
  // and writes them on the live terminal.
  void theEventLoopAloneFilesAndShowsWhatArrives() {
    testing::FakeExchange exchange;
    QVERIFY(StartConnected(exchange));
    TMainForm& form = *rig_.form;
    std::vector<std::vector<std::string>> sent;
    std::string stream;
    for (int i = 0; i < 3; ++i) {
      sent.push_back(testing::ReportLines(i, 20));
      stream += testing::Framed(sent.back());
    }
    exchange.Send(stream);
    QVERIFY(testing::WaitUntil([&] { return Index(rig_.data, "20240310").size() == sent.size(); }));
    QVERIFY(testing::WaitUntil([&] { return exchange.received == "\x06\x06\x06"; }));
    const std::string screen = TerminalText(form.terminalModel());
    QVERIFY2(screen.find("REPORT 2 LINE 19") != std::string::npos, screen.c_str());
    QVERIFY(form.close());
  }

  void aReportAcknowledgedJustBeforeTheCloseIsStillStored() {
    testing::FakeExchange exchange;
    const std::vector<std::string> sent = testing::ReportLines(1, 20);
    {
      QVERIFY(StartConnected(exchange));
      TMainForm& form = *rig_.form;
      // The report has arrived and the exchange has its ACK, but the feed's
      // next tick has not come yet when the program is closed.
      exchange.Send(testing::Framed(sent));
      QVERIFY(testing::WaitUntil([&] { return exchange.received == "\x06"; }));
      QVERIFY(form.close());
      rig_.Stop();
    }
    const std::vector<TDayIndexRecord> index = Index(rig_.data, "20240310");
    QCOMPARE(index.size(), std::size_t{1});
    std::array<std::string, 65> names{"All Exchanges", "NORTH"};
    QVERIFY(ReadStoredReport(rig_.data, index[0], names).lines == sent);
  }

  // Exit while a report is arriving files what came of it, marked as cut
  // short. The next run's viewer shows its lines as they came, and says on
  // the message line that its end is missing; a whole report says nothing.
  void aReportCutShortByTheExitIsShownAsCutShort() {
    testing::FakeExchange exchange;
    const std::vector<std::string> whole = testing::ReportLines(0, 12);
    const std::vector<std::string> cut = testing::ReportLines(1, 20);
    {
      QVERIFY(StartConnected(exchange));
      TMainForm& form = *rig_.form;
      // The second report is in the middle of its burst: no ETX yet.
      std::string stream = testing::Framed(whole) + testing::Framed(cut);
      stream.pop_back();
      exchange.Send(stream);
      QVERIFY(testing::WaitUntil([&] {
        testing::Tick100ms(*rig_.app);
        rig_.runtime().AppIdle();
        return form.program().portEngine().reception().assembler().lineCount() == cut.size();
      }));
      QVERIFY(form.close());
      rig_.Stop();
    }
    const std::vector<TDayIndexRecord> index = Index(rig_.data, "20240310");
    QCOMPARE(index.size(), std::size_t{2});
    QVERIFY((index[0].Flags & IndexFlags::kUnfinished) == 0);
    QVERIFY((index[1].Flags & IndexFlags::kUnfinished) != 0);

    QVERIFY(rig_.Start());
    TMainForm& form = *rig_.form;
    form.show();
    QApplication::setActiveWindow(&form);
    QTest::keyClick(form.terminalWidget(), Qt::Key_F8);
    QPlainTextEdit* view = form.viewBox();
    std::vector<std::string> expected = cut;
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, " Report Group:00 RRN:%05u     1", index[1].Rrn);
    expected[0] += suffix;
    QCOMPARE(view->toPlainText(), ViewText(expected));
    QCOMPARE(form.statusLine(2)->text(), QString(kCutShortNote));
    testing::ScreenShot(&form, "viewer_cut_short");
    // What the view prints is the report's lines alone.
    const std::vector<std::string> printed = form.shownReportLines();
    QVERIFY(printed == expected);

    QTest::keyClick(view, Qt::Key_F8);
    QVERIFY(view->toPlainText().startsWith(QString::fromLatin1(whole[0].c_str())));
    QCOMPARE(form.statusLine(2)->text(), QString());
    QTest::keyClick(view, Qt::Key_F9);
    QCOMPARE(form.statusLine(2)->text(), QString(kCutShortNote));
    // Back in the live view the message line no longer speaks of it.
    form.Esc1Click();
    QCOMPARE(form.statusLine(2)->text(), QString());
    QVERIFY(form.close());
  }

  // An exchange that stays down: the program retries on and on, but the
  // terminal says so once; one line says when the exchange is back, and the
  // next outage is one line again.
  void anOutageIsOneTerminalLineAndItsEndAnother() {
    quint16 port = 0;
    {
      QTcpServer probe;  // a loopback port nobody listens on any more
      QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
      port = probe.serverPort();
    }
    QVERIFY(rig_.Start(ExchangeIni(port)));
    TMainForm& form = *rig_.form;
    const auto count = [&form](const std::string& text) {
      const std::string screen = TerminalText(form.terminalModel());
      int n = 0;
      for (auto at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) {
        ++n;
      }
      return n;
    };
    // A second each poll: the refusals come as fast as the retries go. Each
    // refusal starts the countdown to the next opening in the port's panel.
    const auto failures = [this, &form](int wanted) {
      int failed = 0;
      bool wasWaiting = false;
      return testing::WaitUntil(
          [&] {
            const bool waiting = form.statusLine(1)->text().startsWith(" Opening of TCP/IP");
            if (waiting && !wasWaiting) ++failed;
            wasWaiting = waiting;
            rig_.runtime().Timer1SecTimer();
            return failed == wanted;
          },
          20000);
    };
    QVERIFY(failures(4));
    QCOMPARE(count("Winsock Error"), 1);
    QCOMPARE(count("IP Connected"), 0);

    QTcpServer exchange;
    QVERIFY(exchange.listen(QHostAddress::LocalHost, port));
    QVERIFY(testing::WaitUntil(
        [&] {
          rig_.runtime().Timer1SecTimer();
          return form.program().portEngine().state().PortConnected;
        },
        20000));
    QCOMPARE(count("IP Connected"), 1);
    QCOMPARE(count("Winsock Error"), 1);

    // The exchange hangs up and refuses the retries: one line more.
    QTcpSocket* peer = exchange.nextPendingConnection();
    QVERIFY(peer != nullptr);
    exchange.close();
    peer->disconnectFromHost();
    QVERIFY(failures(3));
    QCOMPARE(count("Winsock Error"), 2);
    QCOMPARE(count("IP Connected"), 1);
    QVERIFY(form.close());
  }

  // What the viewer found stays readable while the port retries an exchange
  // that does not answer: the countdown to each new opening runs in the
  // port's panel, and the port's own word waits until the message has had
  // five seconds.
  void aViewerMessageStaysWhileThePortRetries() {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();  // nobody answers there
    testing::WriteFile(rig_.ini, ExchangeIni(port));
    // A report of exchange 1 in group 00, which the fresh (empty) RRN table
    // leaves out of every choice.
    testing::FixtureReport r;
    r.date = "20240310";
    r.exchange = 1;
    r.group = 0;
    const std::vector<std::string> names = {"All Exchanges", "NORTH"};
    testing::FileFixtureReport(rig_.data, names, r);
    QVERIFY(rig_.Start());
    TMainForm& form = *rig_.form;
    for (int i = 0; i < 4; ++i) rig_.runtime().Timer1SecTimer();  // the first opening is refused
    QVERIFY(testing::WaitUntil([&] { return form.statusLine(2)->text().startsWith(" Error"); }));
    form.settingsDialogs().runner().driver = [](QDialog& d) {
      auto& dlg = dynamic_cast<TSelExch&>(d);
      dlg.Number->setText("1");
      dlg.OkBtnClick();
    };
    form.settingsDialogs().F4Exchange1Click();
    const QString why = form.statusLine(2)->text();
    QVERIFY2(why.startsWith("No report passes the filter or exchange chosen"), qPrintable(why));
    const auto second = [&] {
      for (int t = 0; t < 10; ++t) {
        rig_.clock.AdvanceMs(100);
        testing::Tick100ms(*rig_.app);
      }
      rig_.runtime().Timer1SecTimer();
    };
    bool counted = false;
    for (int s = 0; s < 4; ++s) {
      second();
      QCOMPARE(form.statusLine(2)->text(), why);
      counted |= form.statusLine(1)->text().startsWith(" Opening of TCP/IP delayed by ");
    }
    QVERIFY(counted);
    // The next refusal, after the message's time, is said.
    QVERIFY(testing::WaitUntil(
        [&] {
          second();
          return form.statusLine(2)->text().startsWith(" Error");
        },
        20000));
    form.Esc1Click();
    QVERIFY(form.close());
  }

  void importedFileIsFiledAsIfReceived() {
    // Two reports of an older day, without framing, after a line of preamble.
    std::vector<std::string> a = testing::ReportLines(1, 6), b = testing::ReportLines(2, 8);
    a[0] = testing::Header("08:00:00");
    b[0] = testing::Header("09:30:00", "WEST");
    for (std::string* h : {&a[0], &b[0]}) h->replace(h->find("2024-03-10"), 10, "2024-01-05");
    std::string file = "preamble line\r\n";
    for (const auto& r : {a, b}) {
      for (const std::string& l : r) file += l + "\r\n";
    }
    testing::WriteFile(rig_.base() + "/import.txt", file);

    QVERIFY(rig_.Start(testing::kNoPortIni));
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    {
      TF6_Form dialog(ctx, form.program().portEngine(), &form);
      dialog.Button1Click(rig_.base() + "/import.txt");
      QCOMPARE(dialog.model().NbrRepsFound, std::string("Nbr Reports Found =        2"));
      QVERIFY(dialog.model().ListBox1 == std::vector<std::string>{"WEST"});
      testing::ScreenShot(&dialog, "TF6_Form");
      dialog.ProceedButton1Click();
      QVERIFY(ctx.mainPort.ImportRunning);
      for (int pass = 0; pass < 10 && ctx.mainPort.ImportRunning; ++pass) rig_.runtime().AppIdle();
      QVERIFY(!ctx.mainPort.ImportRunning);
      QCOMPARE(dialog.result(), int(QDialog::Rejected));  // the dialog closed at the end
      QCOMPARE(dialog.model().NbrRepsDone, std::string("Nbr Reports Done  =        2"));
    }
    QCOMPARE(form.statusLine(1)->text(), QString("         2"));
    const std::vector<TDayIndexRecord> index = Index(rig_.data, "20240105");
    QCOMPARE(index.size(), std::size_t{2});
    QVERIFY(ReadStoredReport(rig_.data, index[0], ctx.tables.ExchangeNames).lines == a);
    QVERIFY(ReadStoredReport(rig_.data, index[1], ctx.tables.ExchangeNames).lines == b);
    // The store writer's date check stays off until the import's end has run down.
    QCOMPARE(ctx.mainPort.ImportEndCountdown, std::int16_t{100});
    for (int t = 0; t < 100; ++t) testing::Tick100ms(*rig_.app);
    QCOMPARE(ctx.mainPort.ImportEndCountdown, std::int16_t{0});
    // The import is over: the port panel shows the port's text again (the
    // port was never opened here).
    QCOMPARE(form.statusLine(1)->text(), QString("Waiting!"));
    // The working copy made from the chosen file went with the import's end.
    const std::string rep = rig_.data + kImportFileName;
    QVERIFY(!std::filesystem::exists(rep));
    // Through Ctrl+F6, on a "rep.lll" left in the data folder: the
    // reformatting opens the viewer behind the dialog, and Cancel leaves the
    // file, which the dialog did not make.
    testing::WriteFile(rep, file);
    QVERIFY(!ctx.viewer.ViewingMode);
    bool reformattedAtOnce = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TF6_Form*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      dialog->Rep_lllClick();
      reformattedAtOnce = !dialog->reformatting();
      dialog->BitBtn1Click();
    });
    form.F6IncludeClick();
    QVERIFY(reformattedAtOnce);
    QVERIFY(ctx.viewer.ViewingMode);
    QVERIFY(std::filesystem::exists(rep));
    form.Esc1Click();
    QVERIFY(form.close());
  }

  // Files whose lines end in CR alone, or each report in a way of its own,
  // imported through the dialog: every report found, and filed once, whole.
  void importedFilesOfEveryLineEndAreFiledReportByReport() {
    struct Case {
      const char* name;
      const char* date;  // a day of its own for each file
      std::vector<const char*> ends;
    } cases[] = {
        {"cr-only", "2024-01-05", {"\r", "\r", "\r", "\r", "\r"}},
        {"mixed", "2024-01-06", {"\r\n", "\n", "\r", "\n", "\r\n", "\r", "\n", "\r\n"}},
    };
    QVERIFY(rig_.Start(testing::kNoPortIni));
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    for (const Case& c : cases) {
      std::vector<std::vector<std::string>> sent;
      std::string file;
      for (std::size_t i = 0; i < c.ends.size(); ++i) {
        std::vector<std::string> r = testing::ReportLines(static_cast<int>(1000 + i), 8);
        r[0] = testing::Header("08:00:0" + std::to_string(i));
        r[0].replace(r[0].find("2024-03-10"), 10, c.date);
        for (const std::string& l : r) file += l + c.ends[i];
        sent.push_back(std::move(r));
      }
      const std::string path = rig_.base() + "/" + c.name + ".txt";
      testing::WriteFile(path, file);
      TF6_Form dialog(ctx, form.program().portEngine(), &form);
      dialog.Button1Click(path);
      QVERIFY(testing::WaitUntil([&] { return !dialog.reformatting(); }));
      QCOMPARE(dialog.model().NbrRepsFound,
               "Nbr Reports Found =        " + std::to_string(sent.size()));
      dialog.ProceedButton1Click();
      for (int pass = 0; pass < 100 && ctx.mainPort.ImportRunning; ++pass) {
        rig_.runtime().AppIdle();
      }
      QVERIFY(!ctx.mainPort.ImportRunning);
      QCOMPARE(dialog.model().NbrRepsDone,
               "Nbr Reports Done  =        " + std::to_string(sent.size()));
      std::string day = c.date;
      day.erase(std::remove(day.begin(), day.end(), '-'), day.end());
      const std::vector<TDayIndexRecord> index = Index(rig_.data, day);
      QCOMPARE(index.size(), sent.size());
      for (std::size_t i = 0; i < sent.size(); ++i) {
        QVERIFY2(ReadStoredReport(rig_.data, index[i], ctx.tables.ExchangeNames).lines == sent[i],
                 c.name);
      }
      // The next import waits for this one's end.
      for (int t = 0; t < kImportEndTicks; ++t) testing::Tick100ms(*rig_.app);
    }
    QVERIFY(form.close());
  }

  // A file of garbage (about 2 MB, whose "reports" run to megabytes) is fed
  // in bounded slices: each idle pass reads at most about
  // kImportFeedBytesPerPass bytes of it, and between the passes the main
  // port receives, files and acknowledges the exchange's reports. The
  // dialog still counts what it found.
  void receptionGoesOnDuringAGarbageImport() {
    std::mt19937 random(73);
    std::string garbage(2u << 20, '\0');
    for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
    testing::WriteFile(rig_.base() + "/garbage.bin", garbage);

    testing::FakeExchange exchange;
    QVERIFY(StartConnected(exchange));
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    ReportImport& import = form.program().portEngine().import();
    TF6_Form dialog(ctx, form.program().portEngine(), &form);
    dialog.Button1Click(rig_.base() + "/garbage.bin");
    QVERIFY(testing::WaitUntil([&] { return !dialog.reformatting(); }, 60000));
    QVERIFY2(dialog.model().NbrRepsFound.starts_with("Nbr Reports Found = "),
             dialog.model().NbrRepsFound.c_str());
    dialog.ProceedButton1Click();
    QVERIFY(ctx.mainPort.ImportRunning);

    std::vector<std::vector<std::string>> live;
    int passes = 0;
    std::uint64_t before = import.LineBytesRead();
    while (ctx.mainPort.ImportRunning) {
      QVERIFY(passes < 1000);
      rig_.runtime().AppIdle();
      ++passes;
      const std::uint64_t after = import.LineBytesRead();
      QVERIFY2(after - before < kImportFeedBytesPerPass + kMaxImportLine,
               qPrintable(QString("pass %1 read %2 bytes").arg(passes).arg(after - before)));
      before = after;
      if (passes == 2) testing::ScreenShot(&dialog, "TF6_Form_garbage");
      if (live.size() < 4 && ctx.mainPort.ImportRunning) {
        // The exchange prints a report while the import is half-way.
        live.push_back(testing::ReportLines(static_cast<int>(live.size()), 10));
        exchange.Send(testing::Framed(live.back()));
        QVERIFY(testing::WaitUntil(
            [&] { return exchange.received == std::string(live.size(), '\x06'); }));
      }
    }
    QVERIFY2(passes > 4, qPrintable(QString::number(passes)));
    QCOMPARE(live.size(), std::size_t{4});
    // Every live report is in the store, among whatever the garbage became.
    std::size_t found = 0;
    for (const TDayIndexRecord& r : Index(rig_.data, "20240310")) {
      const ReportBody body = ReadStoredReport(rig_.data, r, ctx.tables.ExchangeNames);
      for (const auto& l : live) found += body.lines == l ? 1 : 0;
    }
    QCOMPARE(found, live.size());
    QVERIFY(form.close());
  }

  // A file without a single report (a sparse file, all NULs, as a disk
  // image or a crashed write leaves): the dialog reads it in slices while
  // the window stays live, finds nothing, says so and does not proceed;
  // nothing is filed, and Cancel takes the working copy away.
  void aFileWithoutReportsIsNothingToImport() {
    const std::string sparse = rig_.base() + "/sparse.img";
    { std::ofstream out(sparse, std::ios::binary); }
    QCOMPARE(::truncate(sparse.c_str(), 8 << 20), 0);
    QVERIFY(rig_.Start(testing::kNoPortIni));
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    const std::string workingCopy = rig_.data + kImportFileName;
    {
      TF6_Form dialog(ctx, form.program().portEngine(), &form);
      dialog.Button1Click(sparse);
      // The click read a slice: no copy of the whole file was made first.
      QVERIFY(dialog.reformatting());
      QVERIFY(!std::filesystem::exists(workingCopy + "tmp"));
      QVERIFY(std::filesystem::file_size(workingCopy) <= kReformatBytesPerSlice + kMaxImportLine);
      QVERIFY(testing::WaitUntil([&] { return !dialog.reformatting(); }));
      QCOMPARE(dialog.model().NbrRepsFound, std::string("Nbr Reports Found =        0"));
      auto* proceed = dialog.findChild<QPushButton*>("ProceedButton1");
      auto* note = dialog.findChild<QLabel*>("Note1");
      QVERIFY(!proceed->isEnabled());
      QVERIFY(!note->isHidden());
      QCOMPARE(note->text(),
               QString("No report was found in the file: there is nothing to import."));
      testing::ScreenShot(&dialog, "TF6_Form_nothing_found");
      dialog.ProceedButton1Click();
      QVERIFY(!ctx.mainPort.ImportRunning);
      for (int pass = 0; pass < 10; ++pass) rig_.runtime().AppIdle();
      QVERIFY(std::filesystem::exists(workingCopy));
      dialog.BitBtn1Click();
    }
    QVERIFY(!std::filesystem::exists(workingCopy));
    QCOMPARE(std::filesystem::file_size(sparse), std::uintmax_t{8 << 20});
    QDirIterator indexes(QString::fromStdString(rig_.data), {"*.IDX"}, QDir::Files,
                         QDirIterator::Subdirectories);
    QVERIFY2(!indexes.hasNext(), "something was filed");
    QVERIFY(form.close());
  }

  // The working copy cut while the import reads it: the import stops, and
  // the dialog, the message line and the error log say after how many
  // reports; removed while it is read, every report is still filed. At the
  // end, or at Cancel, the working copy is gone.
  void anImportWhoseFileIsCutMidwaySaysSo_data() {
    QTest::addColumn<bool>("cut");
    QTest::newRow("cut") << true;
    QTest::newRow("removed") << false;
  }
  void anImportWhoseFileIsCutMidwaySaysSo() {
    QFETCH(bool, cut);
    constexpr int kReports = 2000;
    std::string file;
    for (int i = 0; i < kReports; ++i) {
      std::vector<std::string> r = testing::ReportLines(i, 4);
      r[0].replace(r[0].find("2024-03-10"), 10, "2024-01-05");
      for (const std::string& l : r) file += l + "\r\n";
    }
    testing::WriteFile(rig_.base() + "/reports.txt", file);
    QVERIFY(rig_.Start(testing::kNoPortIni));
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    const std::string workingCopy = rig_.data + kImportFileName;
    {
      TF6_Form dialog(ctx, form.program().portEngine(), &form);
      dialog.Button1Click(rig_.base() + "/reports.txt");
      QVERIFY(testing::WaitUntil([&] { return !dialog.reformatting(); }));
      QCOMPARE(dialog.model().NbrRepsFound, "Nbr Reports Found =     " + std::to_string(kReports));
      dialog.ProceedButton1Click();
      for (int pass = 0; pass < 100; ++pass) rig_.runtime().AppIdle();
      const auto size = std::filesystem::file_size(workingCopy);
      // Cut half way, just before a report's ETX line: the report is read
      // whole but for its end.
      const std::size_t cutAt = testing::ReadFile(workingCopy).find("\x03\r\n", size / 2);
      if (cut) {
        std::filesystem::resize_file(workingCopy, cutAt);
      } else {
        std::filesystem::remove(workingCopy);
      }
      for (int pass = 0; pass < 3 * kReports && ctx.mainPort.ImportEndCountdown == 0; ++pass) {
        rig_.runtime().AppIdle();
      }
      QVERIFY(ctx.mainPort.ImportEndCountdown > 0);
      const std::vector<TDayIndexRecord> index = Index(rig_.data, "20240105");
      if (!cut) {
        QCOMPARE(index.size(), std::size_t{kReports});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));  // closed at the end
        QVERIFY(dialog.findChild<QLabel*>("Note1")->isHidden());
      } else {
        QVERIFY2(index.size() > 100 && index.size() < kReports,
                 qPrintable(QString::number(index.size())));
        const std::string said = "The import stopped after " + std::to_string(index.size()) +
                                 " reports: " + workingCopy + " ended at byte " +
                                 std::to_string(cutAt) + " of its " + std::to_string(size) +
                                 ": it was cut while it was read.";
        // The dialog stays to say it.
        QCOMPARE(dialog.result(), 0);
        auto* note = dialog.findChild<QLabel*>("Note1");
        QVERIFY(!note->isHidden());
        QCOMPARE(note->text().toStdString(), said);
        QVERIFY(!dialog.findChild<QPushButton*>("ProceedButton1")->isEnabled());
        QCOMPARE(form.statusLine(2)->text().toStdString(), said);
        const auto& logged = ctx.state.errorLog.Pending();
        QVERIFY(std::find(logged.begin(), logged.end(), said) != logged.end());
        testing::ScreenShot(&dialog, "TF6_Form_stopped_early");
        QVERIFY(std::filesystem::exists(workingCopy));
        dialog.BitBtn1Click();
      }
    }
    QVERIFY(!std::filesystem::exists(workingCopy));
    QVERIFY(std::filesystem::exists(rig_.base() + "/reports.txt"));
    // The next import files its own reports, and nothing of the report the
    // cut left half read.
    const std::size_t before = Index(rig_.data, "20240105").size();
    for (int t = 0; t < kImportEndTicks; ++t) testing::Tick100ms(*rig_.app);
    std::string next;
    for (int i = 0; i < 3; ++i) {
      for (const std::string& l : testing::ReportLines(5000 + i, 4)) next += l + "\r\n";
    }
    testing::WriteFile(rig_.base() + "/next.txt", next);
    {
      TF6_Form dialog(ctx, form.program().portEngine(), &form);
      dialog.Button1Click(rig_.base() + "/next.txt");
      QVERIFY(testing::WaitUntil([&] { return !dialog.reformatting(); }));
      dialog.ProceedButton1Click();
      for (int pass = 0; pass < 20 && ctx.mainPort.ImportEndCountdown == 0; ++pass) {
        rig_.runtime().AppIdle();
      }
    }
    QCOMPARE(Index(rig_.data, "20240310").size(), std::size_t{3});
    QCOMPARE(Index(rig_.data, "20240105").size(), before);
    QVERIFY(form.close());
  }

 private:
  // The main port's settings for an exchange listening on port.
  static std::string ExchangeIni(quint16 port) {
    return "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\n"
           "ComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort=" +
           std::to_string(port) + "\r\n";
  }

  // The start-up and the first opening of the port, four seconds later.
  bool StartConnected(testing::FakeExchange& exchange) {
    if (!rig_.Start(ExchangeIni(exchange.port()))) return false;
    TMainForm& form = *rig_.form;
    for (int i = 0; i < 4; ++i) rig_.runtime().Timer1SecTimer();
    return exchange.WaitForClient() &&
           testing::WaitUntil([&] { return form.program().portEngine().state().PortConnected; });
  }

  testing::FormRig rig_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::MainPortFormTest)
#include "main_port_qtest.moc"
