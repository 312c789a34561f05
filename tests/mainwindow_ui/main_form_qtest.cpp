// The main window on the offscreen platform: start-up on a fresh data
// directory, its early stops, the countdowns, local messages, menus and
// shutdown's files and log lines.
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QtTest>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "apps/quorlen/qt_program.h"
#include "core/day_index.h"
#include "core/folders.h"
#include "core/program_context.h"
#include "core/report_body.h"
#include "core/store_paths.h"
#include "mainport/port_rig.h"
#include "mainwindow/ui/tdefragform.h"
#include "mainwindow/ui/terminal_widget.h"
#include "mainwindow/ui/tmainform.h"
#include "mainwindow/ui/tselectcolorform.h"
#include "platform/clock.h"
#include "platform/copy_data.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "platform/qt/local_messages.h"
#include "support/form_rig.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"

namespace quorlen {
namespace {

// The live terminal's screen as text, one line per row.
QString TerminalText(TMainForm& form) {
  QString text;
  for (int r = 0; r < form.terminalModel().rows(); ++r) {
    text += QString::fromLatin1(form.terminalModel().RowText(r).c_str()) + "\n";
  }
  return text;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { rig_.InitTestCase(); }

  void init() {
    rig_.Init(testing::FormRig::Idle::kRuns);
    // What ships beside the program.
    for (const char* f :
         {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc", "Quorlen.Snd", "n7/ssf.txt", "n7/si.txt"}) {
      rig_.WriteProgramFile(f, std::string("shipped ") + f + "\r\n");
    }
    rig_.clock.Set({2024, 3, 2, 14, 5, 0, 0});
  }

  void cleanup() { rig_.Stop(); }

  void startUpOnAFreshDataDirectory() {
    const std::string data = rig_.base() + "/plant/Data";
    testing::WriteFile(rig_.programDir() + "vemra.exe", "");
    QCOMPARE(rig_.Launch(rig_.Args({data})), StartupOutcome::Complete);
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    const std::string dir = data + "/";
    QCOMPARE(ctx.state.WorkDir, dir);
    // The support files came in; the program folder's preferences were written.
    for (const char* f : {"Quorlen.Rrn", "Quorlen.Fil", "Quorlen.Exc", "Quorlen.Snd", "n7/ssf.txt",
                          "n7/si.txt", "Vemra.exe"}) {
      QVERIFY2(FileExists(FindFileNoCase(dir, f)), f);
    }
    QVERIFY(testing::ReadFile(rig_.programDir() + "Quorlenc.INI").find("[Preferences]") !=
            std::string::npos);
    QCOMPARE(testing::ReadFile(dir + "Errorlog.txt"),
             std::string("2024 03 02 14:05 : Quorlen Program Opened\r\n"));
    QVERIFY(FileExists(dir + ".Quorlen.lock"));
    // The exchange and filter files were read and written back at once.
    QCOMPARE(testing::ReadFile(dir + "Quorlen.Exc").substr(0, 22),
             std::string("EXCH00=All Exchanges\r\n"));
    QVERIFY(testing::ReadFile(dir + "Quorlen.Fil").find("REPORTGROUPDELETETIME40=") !=
            std::string::npos);
    // The window as the start-up leaves it.
    QCOMPARE(form.windowTitle(), QString("Quorlen"));
    QCOMPARE(form.statusLine(0)->text(), QString("On Line "));
    QCOMPARE(form.statusLine(1)->text(), QString("Waiting!"));
    QVERIFY(form.bottomLine()->toolTip().contains("KB Free"));
    QCOMPARE(ctx.state.StatusChanged, false);
    QVERIFY(ctx.state.SharedListsCreated);
    QVERIFY(!form.program().state().ComFeedBusy);
    QVERIFY(form.menuItem("About1")->isEnabled());
    QVERIFY(!form.menuItem("Print1")->isVisible());
    QVERIFY(!form.menuItem("Defrag1")->isVisible());
    QVERIFY(!form.menuItem("CallOut11")->isVisible());  // call-out is off
    QVERIFY(form.menuItem("Filters")->isEnabled());     // Filter Setup
    QCOMPARE(form.menuItem("ExitF41")->text(), QString("E&xit             Alt-F4"));
    bool statistics = false;
    for (QAction* a : form.searchMenu()->actions()) statistics |= a->text() == "Statistics";
    QVERIFY(statistics);
    // The terminal is cleared in the start-up's colours (black on white).
    QCOMPARE(form.terminalModel().Cell(0, 0).bg, std::uint8_t{15});
    QCOMPARE(form.terminalModel().cursorRow(), 0);

    // The countdowns: printer at once, the saved layout after 3 s, the port after 4.
    QCOMPARE(form.program().state().SizeToFontTimer, std::int16_t{3});
    QCOMPARE(form.program().state().OpenPortFirstTime, std::int16_t{4});
    QSignalSpy laidOut(&form, &TMainForm::laidOut);
    rig_.Seconds(3);
    QCOMPARE(laidOut.count(), 1);
    QVERIFY(form.program().state().LayoutReady);
    QVERIFY(form.isVisible());
    QVERIFY(!form.program().state().StartupInitPrinter);

    // Shutdown: no question asked, preferences and log line written.
    ctx.settings.preferences.ConfirmClose = false;
    ctx.state.ErrorLocation = "Communicate+ ";
    rig_.clock.Set({2024, 3, 2, 16, 30, 0, 0});
    QVERIFY(form.close());
    QVERIFY(ctx.state.Closing);
    const std::string log = testing::ReadFile(dir + "Errorlog.txt");
    // The pending location first, as a line of its own, then the closing line.
    const std::string tail = "Communicate+ \r\n2024 03 02 16:30 : Quorlen Program closed\r\n";
    QCOMPARE(log.substr(log.size() - tail.size()), tail);
    const std::string ini = testing::ReadFile(dir + "Quorlenc.INI");
    QVERIFY(ini.find("[Preferences]") != std::string::npos);
    QVERIFY(ini.find("ScreenWidth=") != std::string::npos);  // the layout was stored
  }

  // While a print goes to a file the panel shows the file and the queue's
  // position; while a copy runs, the free space of the copy's target.
  void theStatusPanelSpeaksOfTheRunningCopyOrPrintToFile() {
    QVERIFY(rig_.Start(testing::kNoPortIni));
    TMainForm& form = *rig_.form;
    ProgramContext& ctx = rig_.ctx();
    ctx.printQueue.PrintToFile = true;
    ctx.printQueue.PrintQueueReadPos = 7;
    ctx.copyQueue.CopyTargetName = "print.txt";
    form.ShowStatusLines();
    QVERIFY2(form.statusLine(3)->text().startsWith("print.txt  7 "),
             qPrintable(form.statusLine(3)->text()));
    ctx.printQueue.PrintToFile = false;
    ctx.copyQueue.CopyQueueActive = true;
    ctx.copyQueue.CopyState = 3;
    ctx.copyQueue.CopyTargetFile.FreeKB = 1234;
    form.ShowStatusLines();
    QVERIFY2(form.statusLine(3)->text().endsWith(" 1.234 KB Free"),
             qPrintable(form.statusLine(3)->text()));
    ctx.copyQueue.CopyQueueActive = false;
    ctx.copyQueue.CopyState = 0;
  }

  // The mnemonic translator through the running program: its file is loaded
  // by the 1-second timer six seconds after the start, its table is dumped on
  // the terminal, and the next stored report carries the translation.
  void theMnemonicFileIsLoadedSixSecondsAfterTheStart() {
    const std::string& data = rig_.data;
    testing::WriteFile(data + "Quorlen.Mnm",
                       "; operators' translations\r\n||100\r\nALM1|Power supply failure\r\n");
    QVERIFY(rig_.Start());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    for (int second = 1; second <= 6; ++second) {
      QCOMPARE(ctx.mnemonics.MnemEntryCount(), std::int16_t{-1});
      rig_.clock.AdvanceSeconds(1);
      rig_.runtime().Timer1SecTimer();
    }
    QCOMPARE(ctx.mnemonics.MnemEntryCount(), std::int16_t{0});
    const QString terminal = TerminalText(form);
    QVERIFY2(terminal.contains("---"), qPrintable(terminal));
    QVERIFY(terminal.contains("00100 00000 00000 00"));
    QVERIFY(terminal.contains("\"ALM1\"->\"Power supply failure\""));

    TThreadStringList report;
    for (const char* line : {"\x02", "    NORTH             2024-03-02  14:05:00",
                             "  *    SEQ=0001+  0100 TEST", "    ALM1 RAISED", "    END"}) {
      report.Add(line);
    }
    rig_.app->program().storeWriter().PutReportInFile(report, 0, ReportOrigin::MainPort(false));
    std::vector<TDayIndexRecord> index;
    ReadDayIndex(DayIndexPath(data, "20240302"), index);
    QCOMPARE(index.size(), std::size_t{1});
    QCOMPARE(index[0].Rrn, std::uint16_t{100});
    const ReportBody body = ReadStoredReport(data, index[0], ctx.tables.ExchangeNames);
    QVERIFY(body.ok());
    QCOMPARE(body.lines.at(2), std::string("    ALM1||Power supply failure|| RAISED"));
  }

  void anEmptyFilterSixtyBecomesTheDefaultFilter() {
    const std::string& data = rig_.data;
    testing::WriteFile(data + "Quorlen.Fil", "FILTER60=" + std::string(40, '0') + " : \r\n" +
                                                 "REPORTGROUPDELETETIME01=13,1,Alarms\r\n");
    testing::WriteFile(data + "Quorlenc.INI", "[Preferences]\r\nDefaultFilter=TRUE\r\n");
    QVERIFY(rig_.Start());
    ProgramContext& ctx = rig_.ctx();
    QCOMPARE(ctx.tables.ActiveFilterNo, std::uint8_t{60});
    QCOMPARE(ctx.tables.ActiveFilterMask, std::string(40, '1'));
    const std::string fil = testing::ReadFile(data + "Quorlen.Fil");
    QVERIFY(fil.find("FILTER60=" + std::string(40, '1') + " : Default Filter") !=
            std::string::npos);
    QCOMPARE(int{ctx.tables.GroupRetention[1]}, 13);
  }

  // A starred report is drawn in its urgency colours exactly while the
  // setting Color is on: from the start-up, and again after a settings change
  // renews the palette.
  void theUrgencyColoursFollowTheColourSettingFromTheStartOn() {
    const std::string& data = rig_.data;
    testing::WriteFile(data + "Quorlenc.INI", "[Preferences]\r\nColor=TRUE\r\n");
    QVERIFY(rig_.Start());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    // One star: the Low-Urgent pair, black on silver.
    const std::string report =
        "\x02\r\n    NORTH   2024-03-02  14:05:00\r\n  *    SEQ=0001\r\n\x03";
    // The background of the 'S' of SEQ in the report just written.
    const auto seqBackground = [&form, &report] {
      TerminalModel& t = form.terminalModel();
      t.Clear();
      t.Write(report);  // as the port shows what it received
      for (int r = 0; r < t.rows(); ++r) {
        const std::size_t at = t.RowText(r).find("SEQ=");
        if (at != std::string::npos) return t.Cell(r, static_cast<int>(at)).bg;
      }
      return std::uint8_t{255};
    };
    QCOMPARE(seqBackground(), std::uint8_t{7});

    ctx.settings.preferences.Color = false;
    form.RenewPalette();
    QCOMPARE(seqBackground(), std::uint8_t{15});
    ctx.settings.preferences.Color = true;
    form.RenewPalette();
    QCOMPARE(seqBackground(), std::uint8_t{7});
  }

  void aSettingsFileOfNonsenseStillStarts() {
    const std::string& data = rig_.data;
    std::string junk = "[Preferences\r\n=\r\nColor=maybe\r\nFontFgColor=99999999999\r\n";
    for (int i = 0; i < 2000; ++i) junk.push_back(static_cast<char>((i * 37) % 256));
    junk += "\r\n[TavikTerminal]\r\nScreenLeft=-30000\r\nScreenTop=abc\r\n";
    testing::WriteFile(data + "Quorlenc.INI", junk);
    QVERIFY(rig_.Start());
    ProgramContext& ctx = rig_.ctx();
    QCOMPARE(ctx.settings.terminal.ScreenLeft, std::int16_t{0});  // off the screen: 0
    QVERIFY(ctx.settings.preferences.FontFgColor < 16);
  }

  void theQuestionAtCloseCanKeepTheProgramRunning() {
    QVERIFY(rig_.Start());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    int asked = 0;
    rig_.app->dialogs().setConfirmCloseAnswer([&] {
      ++asked;
      return false;
    });
    QVERIFY(!form.close());
    QCOMPARE(asked, 1);
    QVERIFY(!ctx.state.Closing);
    QCOMPARE(Count(testing::ReadFile(ctx.state.WorkDir + "Errorlog.txt"), "closed"), 0);
    // The viewer only returns to the live view.
    ctx.viewer.ViewingMode = true;
    QVERIFY(!form.close());
    QVERIFY(!ctx.viewer.ViewingMode);
    QCOMPARE(asked, 1);
    // SIGTERM's road: no question.
    form.CloseWithoutQuestion();
    QCOMPARE(asked, 1);
    QVERIFY(ctx.state.Closing);
    QCOMPARE(Count(testing::ReadFile(ctx.state.WorkDir + "Errorlog.txt"), "Quorlen Program closed"),
             1);
  }

  void aDiskFullStopWithTheViewerShownStillClosesTheProgram() {
    rig_.idleRuns = false;
    QVERIFY(rig_.Start());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    // The close question is on and would be answered No: the stop asks none.
    ctx.settings.preferences.ConfirmClose = true;
    int questions = 0;
    rig_.app->dialogs().setConfirmCloseAnswer([&] {
      ++questions;
      return false;
    });
    ctx.viewer.ViewingMode = true;
    ctx.state.DiskFull = true;
    rig_.runtime().AppIdle();
    QVERIFY(form.program().state().DiskFullStopPending);
    // The message stays 11 seconds on the program's clock; the 100-ms tick
    // after that asks for the close.
    rig_.clock.AdvanceMs(10900);
    rig_.runtime().Timer100MsecTimer();
    QVERIFY(ctx.viewer.ViewingMode);
    const auto pauseEnds = [&] {
      rig_.clock.AdvanceSeconds(11);
      rig_.runtime().Timer100MsecTimer();
    };
    // The close request of the pause's end only leaves the viewer ...
    pauseEnds();
    QVERIFY(!ctx.state.Closing);
    QVERIFY(!ctx.viewer.ViewingMode);
    // ... so the idle passes are not held for good: the next one stops again
    // (the message is written a second time), and that close goes through.
    QVERIFY(!form.program().state().DiskFullStopPending);
    rig_.runtime().AppIdle();
    QVERIFY(form.program().state().DiskFullStopPending);
    int messages = 0;
    for (int row = 0; row < form.terminalModel().rows(); ++row) {
      messages += Count(form.terminalModel().RowText(row), "Disk full");
    }
    QCOMPARE(messages, 2);
    pauseEnds();
    QVERIFY(ctx.state.Closing);
    QCOMPARE(questions, 0);
    QCOMPARE(Count(testing::ReadFile(ctx.state.WorkDir + "Errorlog.txt"), "Quorlen Program closed"),
             1);
  }

  // A data folder that cannot be made, or that cannot be written, stops the
  // start-up: the error boxes, then the reason stays on the terminal, and
  // nothing is set up to receive. Tests run as root, so the read-only folder
  // is faked.
  void anUnusableDataDirectoryStopsTheStartUp_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("reason");
    // Paths below the test's temporary folder, written "@".
    QTest::newRow("missing") << "@/new/Data" << QStringList() << QString();
    QTest::newRow("cannot be created")
        << "@/file/Data"
        << QStringList{"Error creating directory! @/file", "Error creating directory! @/file/Data"}
        << "@/file: Not a directory";
    QTest::newRow("read-only") << "@/ro" << QStringList() << "@/ro: Permission denied";
  }

  void anUnusableDataDirectoryStopsTheStartUp() {
    QFETCH(QString, folder);
    QFETCH(QStringList, boxes);
    QFETCH(QString, reason);
    const QString base = QString::fromStdString(rig_.base());
    folder.replace("@", base);
    boxes.replaceInStrings("@", base);
    reason.replace("@", base);
    testing::WriteFile(rig_.base() + "/file", "x");
    testing::WriteFile(rig_.base() + "/ro/old", "x");
    TMainForm& form = rig_.Open();
    std::vector<std::string> shown;
    rig_.app->dialogs().setErrorBox([&](const std::string& t) { shown.push_back(t); });
    StartupArgs args = rig_.Args({folder.toStdString()});
    const std::string ro = rig_.base() + "/ro";
    args.DataFolderCheck = [&](const std::string& f) { return f == ro ? EACCES : 0; };
    const auto outcome = rig_.Launch(args);
    ProgramContext& ctx = rig_.ctx();
    if (reason.isEmpty()) {
      QCOMPARE(outcome, StartupOutcome::Complete);
      QVERIFY(shown.empty());
      return;
    }
    QCOMPARE(outcome, StartupOutcome::BadDataDirectory);
    QCOMPARE(shown.size(), std::size_t(boxes.size() + 1));
    for (int i = 0; i < boxes.size(); ++i) QCOMPARE(QString::fromStdString(shown[i]), boxes[i]);
    QCOMPARE(
        QString::fromStdString(shown.back()),
        "Bad data storage directory! " + folder + "/\n\r Fatal Error, Exit Program!!!!\n" + reason);
    QVERIFY(TerminalText(form).contains(reason));
    QVERIFY(!form.program().state().Timer1SecOn);
    QVERIFY(!ctx.state.SharedListsCreated);
    QCOMPARE(form.program().state().OpenPortFirstTime,
             std::int16_t{0});  // the port is never opened
  }

  void missingReferenceFilesAndAWrongClockStopAfterTheMessage() {
    const std::string& data = rig_.data;
    QFile::remove(QString::fromStdString(rig_.programDir() + "Quorlen.Fil"));
    {
      QCOMPARE(rig_.Launch(rig_.Args({data})), StartupOutcome::ReferenceMissing);
      TMainForm& form = *rig_.form;
      QCOMPARE(form.terminalModel().RowText(0).substr(0, data.size() + 30),
               "File " + data + " Quorlen.fil not found !!");
      QVERIFY(!form.program().state().Timer1SecOn);
      QVERIFY(form.program().state().ComFeedBusy);  // no feed runs
      QVERIFY(!FileExists(data + "Errorlog.txt") ||
              testing::ReadFile(data + "Errorlog.txt").find("Opened") == std::string::npos);
      rig_.Stop();
    }
    testing::WriteFile(data + "Quorlen.Fil", "");
    rig_.clock.Set({1999, 1, 16, 12, 0, 0, 0});
    QCOMPARE(rig_.Launch(rig_.Args({data})), StartupOutcome::ClockWrong);
    TMainForm& form = *rig_.form;
    QCOMPARE(form.terminalModel().RowText(0).substr(0, 51),
             std::string("Set first Date and Time, then restart program!!!!!!"));
  }

  void aSecondCopyOnTheSameDataDirectoryRaisesTheFirst() {
    QVERIFY(rig_.Start());
    TMainForm& first = *rig_.form;
    first.showMinimized();
    const std::unique_ptr<QtProgram> app2 = rig_.MakeProgram();
    QCOMPARE(app2->Start(rig_.Args({rig_.data})), StartupOutcome::SecondCopy);
    QVERIFY(app2->context().state.Closing);
    QTRY_VERIFY(!first.isMinimized());
    // "/skip" lets a copy run anyway.
    const std::unique_ptr<QtProgram> app3 = rig_.MakeProgram();
    QCOMPARE(app3->Start(rig_.Args({"/skip", rig_.data})), StartupOutcome::Complete);
  }

  void modemSharingMessagesReachTheWindow() {
    QVERIFY(rig_.Start());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    QVERIFY(SendCopyData("Quorlen Quorlen", kModemSharingMessage,
                         CopyDataPayload{"", kModemTakenCode}.EncodeAsString()));
    QTRY_VERIFY(form.program().state().ModemTaken);
    QCOMPARE(form.program().state().ModemTakenSeconds, std::int16_t{120});
    // Command requests go out one per tick of the send timer.
    LocalMessageServer nvxcom;
    QVERIFY(nvxcom.ListenAsWindow("NVXCom"));
    QSignalSpy got(&nvxcom, &LocalMessageServer::messageReceived);
    ctx.lists.SendMsgQueue->push_back("NVXCom|7|4323|DISPLAY-CONN:EN=1-2;");
    rig_.runtime().SendMsgTimerTimer();
    QTRY_COMPARE(got.count(), 1);
    QCOMPARE(got[0][0].toUInt(), 4323u);
    QCOMPARE(got[0][1].toByteArray().size(), 260);
  }

  void theIdlePassRunsOnTheEventLoop() {
    QVERIFY(rig_.Start());
    ProgramContext& ctx = rig_.ctx();
    TMainForm& form = *rig_.form;
    SetStatus(ctx.state, "Viewing");
    ctx.viewer.ViewingMode = true;
    RunLoop(300);  // a real event loop, which waits for events and so runs idle passes
    QVERIFY(!ctx.state.StatusChanged);
    QCOMPARE(form.statusLine(0)->text(), QString("Viewing "));
  }

  // The program's work runs on its runtime, not on the main window: with
  // the window hidden and every timer it owns stopped, the links still take
  // an exchange's reports, file them and acknowledge each.
  void theLinksFileAndAcknowledgeWithTheWindowHiddenAndItsTimersStopped() {
    testing::FakeExchange exchange;
    rig_.idleRuns = false;
    testing::WriteFile(rig_.data + "Quorlen.Exc", "EXCH01=NORTH\r\n");
    QVERIFY(
        rig_.Start("[Preferences]\r\nConfirmClose=FALSE\r\nUseMulti=TRUE\r\n[Port]\r\n"
                   "ComPort1=COMB\r\n[MultiPort]\r\nSocket01Active=TRUE\r\n"
                   "Socket01Address=127.0.0.1\r\nSocket01Port=" +
                   std::to_string(exchange.port()) + "\r\n"));
    TMainForm& form = *rig_.form;
    QtRuntime& runtime = rig_.runtime();
    // The start-up countdowns by hand: the layout, the links.
    for (int i = 0; i < 6; ++i) runtime.Timer1SecTimer();
    runtime.setTimersRunning(true);
    runtime.setIdleRunning(true);
    // The seconds stay the test's: their keep-alive ACK would mix with the
    // reports' ACKs.
    runtime.SetSecondTimerRunning(false);
    form.hide();
    for (QTimer* timer : form.findChildren<QTimer*>()) timer->stop();
    // From here the clock goes in step with the real time.
    QElapsedTimer real;
    real.start();
    qint64 clockAt = 0;
    QTimer clockTimer;
    QObject::connect(&clockTimer, &QTimer::timeout, [&] {
      rig_.clock.AdvanceMs(real.elapsed() - clockAt);
      clockAt = real.elapsed();
    });
    clockTimer.start(20);
    // The links' supervisor opens the link at its next second; the links'
    // pump does it a moment later.
    runtime.Timer1SecTimer();
    QVERIFY(exchange.WaitForClient());

    std::string stream;
    for (int i = 0; i < 3; ++i) stream += testing::Framed(testing::ReportLines(i, 8));
    exchange.Send(stream);
    std::vector<TDayIndexRecord> index;
    QVERIFY(testing::WaitUntil([&] {
      // The links file under the day of the clock.
      return ReadDayIndex(DayIndexPath(rig_.data, "20240302"), index) == 0 && index.size() == 3;
    }));
    QVERIFY(testing::WaitUntil([&] { return exchange.received == "\x06\x06\x06"; }));
    QVERIFY(!form.isVisible());
    runtime.setTimersRunning(false);
  }

  void theCompactionRunsInItsWindowAndEnds() {
    const std::string& data = rig_.data;
    QVERIFY(rig_.Start());
    TMainForm& form = *rig_.form;
    MainFormCompaction& compaction = rig_.app->compaction();
    const std::string body(3000, 'x');
    QVERIFY(CreateQuorlenPath(data + "M202403/Day02").ok);
    QCOMPARE(WriteFileAtomic(data + "M202403/Day02/20240302.01", body), 0);
    rig_.runtime().Timer5MinutesTimer();  // started today: nothing
    QVERIFY(compaction.window() == nullptr);
    rig_.clock.Set({2024, 3, 3, 0, 5, 0, 0});
    rig_.runtime().Timer5MinutesTimer();
    rig_.clock.Set({2024, 3, 3, 4, 5, 0, 0});
    rig_.runtime().Timer5MinutesTimer();
    QVERIFY(compaction.window() != nullptr);
    QCOMPARE(compaction.window()->windowTitle(),
             QString("Defragmenting the Quorlen files of the previous day"));
    QCOMPARE(form.program().compaction().DefragDay, std::string("20240302"));
    QVERIFY(form.program().compaction().DefragRunning);
    // Stepped on its own timer; the run paces itself off the (fake) clock.
    for (int i = 0; i < 200 && compaction.window() != nullptr; ++i) {
      rig_.clock.AdvanceMs(1000);
      QTest::qWait(20);
    }
    QVERIFY(compaction.window() == nullptr);
    QVERIFY(form.program().compaction().DefragDone);
    QVERIFY(!form.program().compaction().DefragRunning);
    std::string text;
    QCOMPARE(ReadWholeFile(data + "M202403/Day02/20240302.01", text), 0);
    QVERIFY(text == body);
    QCOMPARE(ReadWholeFile(data + "DefragLog.txt", text), 0);
    QVERIFY(text.find("Defragmenting Files from 20240302 Ended") != std::string::npos);
  }

  // The hidden "Defrag1" item runs the program's command: yesterday's files
  // are listed in the compaction window at once.
  void theDefragItemShowsTheCompactionWindow() {
    const std::string& data = rig_.data;
    QVERIFY(rig_.Start());
    TMainForm& form = *rig_.form;
    MainFormCompaction& compaction = rig_.app->compaction();
    QVERIFY(CreateQuorlenPath(data + "M202403/Day01").ok);
    QCOMPARE(WriteFileAtomic(data + "M202403/Day01/20240301.01", std::string(3000, 'x')), 0);
    form.menuItem("Defrag1")->trigger();
    QVERIFY(compaction.window() != nullptr);
    QVERIFY(compaction.window()->isVisible());
    for (int i = 0; i < 50 && compaction.window()->files()->count() == 0; ++i) {
      rig_.clock.AdvanceMs(1000);
      form.program().StepCompaction();
    }
    QVERIFY(compaction.window()->files()->count() > 0);
    QVERIFY(compaction.window()->files()->item(0)->text().endsWith("20240301.01"));
    testing::ScreenShot(compaction.window(), "compaction_window");
  }

  void theTerminalPaintsItsCellsInThePalette() {
    TerminalModel model(4, 20, 10);
    model.SetColours({4, 11});  // navy on yellow
    model.Write("\x1b[38;5;15m\x1b[48;5;9mX");
    TerminalWidget widget(model, false);
    widget.resize(300, 120);
    widget.refresh();
    const QImage image = widget.viewport()->grab().toImage();
    const QSize cell = widget.cellSize();
    QCOMPARE(image.pixelColor(cell.width() * 5, cell.height() / 2), QColor(255, 255, 0));
    QCOMPARE(image.pixelColor(1, 1), QColor(255, 0, 0));  // the red cell of X
  }

  void aReportWaitingInTheInboxIsFiledByAnIdlePass() {
    const std::string& data = rig_.data;
    QVERIFY(rig_.Start());
    ProgramContext& ctx = rig_.ctx();
    StringList report{"\x02", "    STR24             2024-03-02  14:05:49  MO",
                      "***                 1107", "    ALARM REPORT", "\x03"};
    ctx.state.StoreBusy = true;  // the store writer is busy: the report waits
    QCOMPARE(rig_.app->program().inbox().Offer(report, 0, ReportOrigin::MainPort(false)),
             Offered::kKept);
    ctx.state.StoreBusy = false;
    RunLoop(300);
    QCOMPARE(rig_.app->program().inbox().Waiting(), std::size_t{0});
    QVERIFY(FileExists(FindFileNoCase(data + "M202403/Day02/", "20240302.IDX")));
  }

  void colourDialogStoresThePairOfItsTab() {
    TSelectColorForm dialog(kDefaultUrgencyPairs);
    QCOMPARE(dialog.sample().RowText(2).substr(0, 3), std::string("   "));
    dialog.SelectTab(Urgency::Urgent);
    QCOMPARE(dialog.sample().RowText(2).substr(0, 3), std::string("***"));
    QCOMPARE(dialog.sample().Cell(0, 0).bg, std::uint8_t{9});  // the Urgent pair, white on red
    dialog.ClickGrid(11, false);
    dialog.ClickGrid(4, true);
    QCOMPARE(dialog.work().pairs[3], (ColourPair{11, 4}));
    QCOMPARE(dialog.sample().Cell(0, 0).bg, std::uint8_t{4});
    dialog.SelectTab(Urgency::Normal);  // tab changes change nothing
    QCOMPARE(dialog.work().pairs[0], kDefaultUrgencyPairs[0]);
    testing::ScreenShot(&dialog, "TSelectColorForm");
  }

 private:
  static void RunLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }

  testing::FormRig rig_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::MainFormTest)
#include "main_form_qtest.moc"
