// The keys of the real main window: breaks and typed characters reach a
// loopback fake exchange; a paste becomes an import; Ctrl+F6 while an import
// ends; F6 goes back to the report the viewer was left on.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QtTest>

#include "core/day_index.h"
#include "core/report_body.h"
#include "core/store_paths.h"
#include "mainport/port_rig.h"
#include "mainwindow/ui/terminal_widget.h"
#include "support/form_rig.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"

namespace quorlen {

class KeysTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test starts its own program through rig_.Start, either directly or by way of Connect, so
  // init only prepares the rig and cleanup stops whatever is still running.
  void initTestCase() { rig_.InitTestCase(); }
  void init() { rig_.Init(); }
  void cleanup() { rig_.Stop(); }

  void shiftF2SendsABreakAndEchoesItsText() {
    testing::FakeExchange exchange;
    Connect(exchange, "");
    TMainForm& form = *rig_.form;
    form.TerminalKeyDown(Qt::Key_F2, Qt::ShiftModifier);
    QCOMPARE(form.statusLine(2)->text(), QString(" Shift-F9 = Start Man-Machine!!"));
    // The fake clock moves 60 ms before each 100 ms tick, so the break's timing goes forward
    // without waiting in real time.
    QVERIFY(testing::WaitUntil([&] {
      rig_.clock.AdvanceMs(60);
      testing::Tick100ms(*rig_.app);
      return exchange.received.find("NORVEX-A;") != std::string::npos;
    }));
    // The exchange gets exactly three bytes and then the break's text, with nothing before or
    // after.
    QCOMPARE(QByteArray::fromStdString(exchange.received).toHex(' '),
             QByteArray::fromStdString("\x18\xff\xf3NORVEX-A;").toHex(' '));
    std::string screen;
    TerminalModel& t = form.terminalModel();
    // The terminal holds the same text the exchange received, which shows that a break is echoed
    // on the screen.
    for (int row = 0; row < t.rows(); ++row) screen += t.RowText(row);
    QVERIFY(screen.find("NORVEX-A;") != std::string::npos);
    rig_.Stop();
  }

  // A break key pressed while the previous break still goes out (about
  // 1.1 s) waits its turn: Shift+F2 and, half a second later, Shift+F4 both
  // reach the exchange, in that order. Once eight wait, one more is refused
  // with a beep and the message line says so.
  void breakKeysPressedWhileABreakGoesOutWaitTheirTurn() {
    testing::FakeExchange exchange;
    Connect(exchange, "");
    TMainForm& form = *rig_.form;
    MainPort& port = form.program().portEngine().port();
    // run(ms) moves the fake clock in 50 ms steps with one tick per step, so run(500) is ten
    // steps.
    const auto run = [&](int ms) {
      for (int t = 0; t < ms; t += 50) {
        rig_.clock.AdvanceMs(50);
        testing::Tick100ms(*rig_.app);
      }
    };
    form.TerminalKeyDown(Qt::Key_F2, Qt::ShiftModifier);
    run(500);
    // Half a second into a break of about 1.1 s, the first one is still going out.
    QVERIFY(port.BreakRunning());
    form.TerminalKeyDown(Qt::Key_F4, Qt::ShiftModifier);
    // The Shift+F4 break does not start at once; it becomes the only one in the queue.
    QCOMPARE(port.BreaksWaiting(), std::size_t{1});
    QVERIFY(testing::WaitUntil([&] {
      run(50);
      return exchange.received.find("INIT-A;") != std::string::npos;
    }));
    // Both breaks arrive whole and in the order the keys were pressed, each with its own
    // three-byte lead.
    QCOMPARE(QByteArray::fromStdString(exchange.received).toHex(' '),
             QByteArray::fromStdString("\x18\xff\xf3NORVEX-A;\x18\xff\xf3INIT-A;").toHex(' '));

    // One going out and eight waiting: the tenth is refused and said.
    exchange.received.clear();
    // This makes kBreaksWaitingMax + 1 presses of Shift+F1: the first goes out at once, since
    // nothing else is running, and the rest fill the queue.
    for (std::size_t n = 0; n <= MainPort::kBreaksWaitingMax; ++n) {
      form.TerminalKeyDown(Qt::Key_F1, Qt::ShiftModifier);
    }
    QCOMPARE(port.BreaksWaiting(), MainPort::kBreaksWaitingMax);
    // The queue is full, so this break is dropped and the count stays the same.
    form.TerminalKeyDown(Qt::Key_F5, Qt::ShiftModifier);
    QCOMPARE(port.BreaksWaiting(), MainPort::kBreaksWaitingMax);
    // The tick puts the refusal on the message line.
    testing::Tick100ms(*rig_.app);
    QVERIFY2(form.statusLine(2)->text().contains("Not sent: the break for \"INIT-B;\""),
             qPrintable(form.statusLine(2)->text()));
    testing::ScreenShot(&form, "BreakRefused");
    const auto sent = [&] {
      // This counts each "NORVEX;" sent since the clear; "NORVEX-A;" does not match, and the clear
      // removed it anyway.
      std::size_t n = 0;
      for (std::size_t at = exchange.received.find("NORVEX;"); at != std::string::npos;
           at = exchange.received.find("NORVEX;", at + 1)) {
        ++n;
      }
      return n;
    };
    // Nine breaks of about 1.1 s each take around ten seconds of steps, which is why this wait
    // gets a longer limit than the others.
    QVERIFY(testing::WaitUntil(
        [&] {
          run(50);
          return sent() == MainPort::kBreaksWaitingMax + 1;
        },
        30000));
    QVERIFY(!port.BreakRunning());
    // The refused break never reaches the exchange, not even after the queue has emptied.
    QVERIFY(exchange.received.find("INIT-B;") == std::string::npos);
    rig_.Stop();
  }

  void sevenBitTypingSendsEvenParityAndNoEsc() {
    testing::FakeExchange exchange;
    // With seven data bits, each character goes out with an even-parity bit in the top bit.
    Connect(exchange, "DataBits1=7\r\n");
    rig_.app->program().analysis().state().AlarmBeepCycle = 3;
    const std::pair<int, QString> keys[] = {{Qt::Key_A, "A"},
                                            {Qt::Key_C, "C"},
                                            {Qt::Key_Ccedilla, QString(QChar(0xE7))},
                                            {Qt::Key_Eacute, QString(QChar(0xE9))},
                                            {Qt::Key_Escape, QString(QChar(27))}};
    for (const auto& [key, text] : keys) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
      QApplication::sendEvent(rig_.form->terminalWidget(), &press);
    }
    // Any typed key resets the alarm beep cycle to zero.
    QCOMPARE(rig_.app->program().analysis().state().AlarmBeepCycle, std::int16_t{0});
    QVERIFY(testing::WaitUntil([&] { return exchange.received.size() >= 4; }));
    // This short wait lets a fifth byte, such as an Esc, arrive if one were sent.
    QTest::qWait(20);
    // 'A' (0x41) already has two bits set, so it goes out unchanged. 'C' (0x43) has three, so it
    // gains the top bit and becomes 0xC3. The low seven bits of é are 0x69, four bits set, so é
    // goes out as 0x69.
    QCOMPARE(QByteArray::fromStdString(exchange.received).toHex(' '), QByteArray("41 c3 e7 69"));
    rig_.Stop();
  }

  void pasteIsImportedAndF6ReturnsToTheReportLeft() {
    QVERIFY(
        rig_.Start("[Preferences]\r\nConfirmClose=FALSE\r\nShowWith00=TRUE\r\n"
                   "[Port]\r\nComPort1=COMB\r\n"));
    TMainForm& form = *rig_.form;
    ProgramContext& ctx = rig_.ctx();
    const std::string h1 = "    EXCHA             2024-03-05  12:39:49";
    const std::string h2 = "    EXCHB             2024-03-05  12:39:49";
    // The paste holds two reports, each starting at an exchange header line.
    form.PasteClipboard(
        QString::fromStdString(h1 + "\r\nA\r\nB\r\nC\r\n" + h2 + "\r\nD\r\nE\r\nF"));
    const std::string rep = rig_.data + "rep.lll";
    // The import file gets a 0x02 line before each header and one more at the start, then a 0x03
    // line at the end; every line ends in CRLF, including the last one pasted.
    const std::string expected = "\x02\r\n\x02\r\n" + h1 + "\r\nA\r\nB\r\nC\r\n\x02\r\n" + h2 +
                                 "\r\nD\r\nE\r\nF\r\n\x03\r\n";
    QCOMPARE(testing::ReadFile(rep), expected);
    QVERIFY(ctx.mainPort.ImportRunning);
    // During the import a paste leaves its file alone.
    form.PasteClipboard("X");
    QCOMPARE(testing::ReadFile(rep), expected);
    // Idle passes and ticks take turns until the import ends, with at most 300 rounds.
    for (int pass = 0; pass < 300 && ctx.mainPort.ImportRunning; ++pass) {
      rig_.runtime().AppIdle();
      testing::Tick100ms(*rig_.app);
    }
    QVERIFY(!ctx.mainPort.ImportRunning);
    std::vector<TDayIndexRecord> index;
    ReadDayIndex(DayIndexPath(rig_.data, "20240305"), index);
    // There is one day-index record for each pasted report.
    QCOMPARE(index.size(), std::size_t{2});
    const ReportBody second = ReadStoredReport(rig_.data, index[1], ctx.tables.ExchangeNames);
    QVERIFY(second.ok());
    QCOMPARE(second.lines.back(), std::string("F"));

    // Ctrl+F6 while an import ends says why it does nothing.
    std::vector<std::string> boxes;
    rig_.app->dialogs().setErrorBox([&](const std::string& text) { boxes.push_back(text); });
    // A countdown of 57 appears in the message as "  5", padded to three characters.
    ctx.mainPort.ImportEndCountdown = 57;
    form.F6IncludeClick();
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0], std::string("Import procedure is still busy, please wait   5 seconds "
                                   "and try again\n\r"));
    // Resetting the countdown keeps the later F6 from being refused for the same reason.
    ctx.mainPort.ImportEndCountdown = 0;

    // The viewer at the first report with filter 7, left with Esc, back with F6.
    SelectFilter(ctx.tables, 7);
    // Each step of the viewer finishes before the next key, so the two presses settle on the first
    // report, EXCHA.
    form.F8prior2Click();
    form.viewer().FinishSteps();
    form.F8prior2Click();
    form.viewer().FinishSteps();
    QVERIFY(form.viewBox()->toPlainText().contains("EXCHA"));
    form.Esc1Click();
    QVERIFY(!ctx.viewer.ViewingMode);
    // Leaving the viewer also clears the active filter to 0.
    QCOMPARE(int{ctx.tables.ActiveFilterNo}, 0);
    form.TerminalKeyDown(Qt::Key_F6, Qt::NoModifier);
    form.viewer().FinishSteps();
    QVERIFY(ctx.viewer.ViewingMode);
    // F6 brings back both the viewing mode and the filter that was active when the viewer was
    // left.
    QCOMPARE(int{ctx.tables.ActiveFilterNo}, 7);
    QVERIFY2(form.viewBox()->toPlainText().contains("EXCHA"),
             qPrintable(form.viewBox()->toPlainText()));
    form.Esc1Click();
    rig_.Stop();
  }

  // Esc closes the report server's window as Cancel does, from whichever
  // of its fields has the keyboard; the server goes on listening.
  void escapeClosesTheServerWindow() {
    // A port of its own: the default one may be held by a test running
    // beside this one.
    std::uint16_t port = 0;
    {
      // The probe listens on a port the system picks and releases it when it goes out of scope, so
      // the server can take that port.
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
      port = probe.serverPort();
    }
    QVERIFY(rig_.Start("[Preferences]\r\nConfirmClose=FALSE\r\nServerActive=TRUE\r\nServerPort=" +
                       std::to_string(port) + "\r\n[Port]\r\nComPort1=COMB\r\n"));
    ServiceRegistry& registry = rig_.ctx().registry;
    QWidget* server = nullptr;
    // The window is reopened from the menu before each field is tried, because each Esc hides it.
    for (const char* field : {"HostPort1", "ServerBox", "OkBtn"}) {
      QVERIFY(registry.RunMenuCommand("Server11"));
      server = TopLevel("quorlen::TServer1");
      QVERIFY(server != nullptr && server->isVisible());
      QWidget* focus = server->findChild<QWidget*>(field);
      QVERIFY2(focus != nullptr, field);
      QTest::keyClick(focus, Qt::Key_Escape);
      QVERIFY2(!server->isVisible(), field);
    }
    // Hiding the window leaves the server object in place and still listening.
    QVERIFY(rig_.form->program().links().server() != nullptr);
    QVERIFY(rig_.form->program().links().server()->listening());
  }

 private:
  void Connect(testing::FakeExchange& exchange, const std::string& portLines) {
    QVERIFY(
        rig_.Start("[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMA\r\n"
                   "IPAddress=127.0.0.1\r\nIpPort=" +
                   std::to_string(exchange.port()) + "\r\n" + portLines));
    // Four one-second ticks run the start-up before the exchange is expected to see a client.
    for (int i = 0; i < 4; ++i) rig_.runtime().Timer1SecTimer();
    QVERIFY(exchange.WaitForClient());
    // The client connecting is not enough; the test also waits until the engine itself counts the
    // port as connected.
    QVERIFY(testing::WaitUntil(
        [&] { return rig_.form->program().portEngine().state().PortConnected; }));
  }

  // This compares the full class name, namespace included, and returns the first match or null.
  static QWidget* TopLevel(const char* className) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (QString(w->metaObject()->className()) == className) return w;
    }
    return nullptr;
  }

  testing::FormRig rig_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::KeysTest)
#include "keys_qtest.moc"
