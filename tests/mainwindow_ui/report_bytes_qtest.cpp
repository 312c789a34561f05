// Latin-1 characters from 0x80 to 0xC0 ("°C µs § ½ « » ¿ À"), which the line
// code of the store's coded form reads as run codes, in a temperature alarm
// from the exchange, through the running program with the coded form on:
// the store keeps them, and every reader gives them back as the live
// terminal showed them: the viewer, the N7 expansion, the printout, a plain
// copy, a coded copy and the weekly export's archive, Vorpak on the day's
// data file and on the coded copy, the report server's client and the alarm
// e-mail.
#include <unistd.h>

#include <zip.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <filesystem>

#include "callout/callout_subsystem.h"
#include "copying/copy_host.h"
#include "copying/copy_subsystem.h"
#include "copying/dde_server.h"
#include "copying/flat_files.h"
#include "core/day_index.h"
#include "core/report_body.h"
#include "core/store_paths.h"
#include "decompressor/decode_report_file.h"
#include "links/links_subsystem.h"
#include "links/report_server.h"
#include "mainport/port_rig.h"
#include "printing/printer_choice.h"
#include "printing/qt/qt_printer.h"
#include "printing/ui/printing_ui.h"
#include "support/form_rig.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"
#include "support/smtp_sink.h"

namespace quorlen {
namespace {

// The characters as the exchange prints them (Latin-1), and as text.
const std::string kCharacters =
    "\xB0"
    "C \xB5s \xA7 \xBD \xAB \xBB \xBF \xC0";
const std::string kLine = "    ROOM 4 TEMPERATURE 41" + kCharacters;
const QString kLineText = QString::fromLatin1(kLine.c_str());

using testing::SmtpSink;

// A loopback port nobody listens on.
std::uint16_t FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// The single entry of a ZIP archive, read back with libzip.
std::string ArchiveEntry(const std::string& path) {
  int error = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (za == nullptr) return {};
  std::string data;
  zip_stat_t st;
  if (zip_get_num_entries(za, 0) == 1 && zip_stat_index(za, 0, 0, &st) == 0) {
    data.resize(static_cast<std::size_t>(st.size));
    zip_file_t* f = zip_fopen_index(za, 0, 0);
    if (f == nullptr ||
        zip_fread(f, data.data(), data.size()) != static_cast<zip_int64_t>(st.size)) {
      data.clear();
    }
    if (f != nullptr) zip_fclose(f);
  }
  zip_close(za);
  return data;
}

// The lines of text (split at CR LF, CR or LF) that hold what.
std::vector<std::string> LinesWith(const std::string& text, const std::string& what) {
  std::vector<std::string> found;
  for (const std::string& line : SplitTextLines(text)) {
    if (line.find(what) != std::string::npos) found.push_back(line);
  }
  return found;
}

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// What the closing note quotes: the line as a reader gave it back.
void Show(const char* reader, const std::string& line) {
  qInfo("%s: \"%s\"\n    %s", reader, QString::fromLatin1(line.c_str()).toUtf8().constData(),
        Hex(line).c_str());
}

// Vorpak's text of a file (with the control characters' lines).
std::string Vorpak(const std::string& input, const std::string& output) {
  ReportFileDecoder decoder;
  const DecodeResult result = decoder.DecodeReportFile(input, output, true);
  if (!result.ok()) return "Vorpak failed: " + result.message;
  return testing::ReadFile(output);
}

}  // namespace

class ReportBytesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    rig_.InitTestCase();
    shipped_ = qEnvironmentVariable("QUORLEN_DATA_DIR").toStdString();
    QVERIFY2(!shipped_.empty(), "QUORLEN_DATA_DIR names no folder of shipped texts");
  }
  void init() {
    rig_.Init();
    rig_.options.copying = true;
    rig_.options.copyOrderService = "quorlen-bytes-" + std::to_string(::getpid());
    rig_.options.printing = true;
  }
  void cleanup() { rig_.Stop(); }

  // The alarm e-mail's body goes as 8-bit text to a server that takes it,
  // else quoted-printable.
  void everyReaderGivesTheCharactersBack_data() {
    QTest::addColumn<QStringList>("serverOptions");
    QTest::addColumn<QString>("transferEncoding");
    QTest::newRow("8-bit mail server") << QStringList{} << "8bit";
    QTest::newRow("7-bit mail server") << QStringList{"--no-8bitmime"} << "quoted-printable";
  }

  void everyReaderGivesTheCharactersBack() {
    QFETCH(QStringList, serverOptions);
    QFETCH(QString, transferEncoding);
    // The print part writes into the PDF stand-in, which a real printer
    // would take the place of.
    if (RealPrinterInstalled(QtPrinterCatalog().Printers())) QSKIP("a printer is installed");
    SmtpSink mail(serverOptions);
    QVERIFY(mail.port > 0);
    testing::FakeExchange exchange;
    const std::uint16_t serverPort = FreePort();
    std::error_code copied;
    std::filesystem::copy(shipped_ + "n7", rig_.programDir() + "n7", copied);
    QVERIFY2(!copied, copied.message().c_str());
    // RRN 121 (an N7 trace) in group 1, which the weekly export takes.
    testing::WriteFile(rig_.data + "Quorlen.Rrn", " 00000 00 00 N\r\n 00121 01 00 N\r\n");
    testing::WriteFile(rig_.data + "Quorlen.Str", "TROOM+TEMPERATURE|Room temperature\r\n");
    testing::WriteFile(rig_.data + "Quorlen.sch",
                       "2024, 03, 01, 08:00 Mar,Fri 1) Ann 2) Bob 3) 111 4)  5)  6)  7) "
                       "ann@site.test 8) bob@site.test 9)  10) \r\n");
    QVERIFY(rig_.Start(
        "[Preferences]\r\nConfirmClose=FALSE\r\nCompress=TRUE\r\nZippedReports=FALSE\r\n"
        "AlarmCtrActive=TRUE\r\nServerActive=TRUE\r\nServerPort=" +
        std::to_string(serverPort) +
        "\r\nFlatFileFlag=TRUE\r\n"
        "[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort=" +
        std::to_string(exchange.port()) +
        "\r\n[TavikPrinter]\r\nPrinterName=PDF\r\nDirectPrint=FALSE\r\n"
        "[CallOut]\r\nDoEmails=TRUE\r\nEmailViaDun=FALSE\r\nDoVoiceCallOut=FALSE\r\n"
        "DoPaging=FALSE\r\nSendToOtherPC=FALSE\r\nModemSharedEmail=FALSE\r\n"
        "ModemSharedVoice=FALSE\r\nModemSharedPager=FALSE\r\nEmailServer=127.0.0.1:" +
        std::to_string(mail.port) +
        "\r\nOwnEmailAddress=quorlen@site.test\r\nHelpDeskEmailAddress=desk@site.test\r\n"));
    Program& program = rig_.app->program();
    ProgramContext& ctx = rig_.ctx();
    QVERIFY(ctx.settings.preferences.Compress && !ctx.settings.preferences.ZippedReports);
    for (int second = 1; second <= 4; ++second) {
      rig_.clock.AdvanceMs(1000);
      rig_.runtime().Timer1SecTimer();
    }
    QVERIFY(exchange.WaitForClient());

    // A client of the report server, there before the report comes.
    ReportServer* server = program.links().server();
    QVERIFY(server != nullptr && server->listening());
    QTcpSocket client;
    std::string forwarded;
    QObject::connect(&client, &QTcpSocket::readyRead,
                     [&] { forwarded += client.readAll().toStdString(); });
    client.connectToHost(QHostAddress::LocalHost, serverPort);
    QVERIFY(testing::WaitUntil([&] {
      rig_.runtime().Timer10MsecTimer();
      return server->connectionCount() == 1;
    }));

    exchange.Send(
        "\x02\r\n    NORTH             2024-03-10  11:59:00\r\n"
        "***    SEQ=0001+  0121 TEMPERATURE ALARM\r\n" +
        kLine +
        "\r\nN7-SIGNALLING\r\nN7 MESSAGE\r\n  TIME = 10:15:00  MSG = RLC\r\n"
        "        DETAIL = 85 12 34 56 78 3F 0A 10 00\r\nEND\r\n\x03\r\n");
    const std::string indexPath = DayIndexPath(rig_.data, "20240310");
    std::vector<TDayIndexRecord> index;
    QVERIFY(testing::WaitUntil([&] {
      testing::Tick100ms(*rig_.app);
      rig_.runtime().AppIdle();
      return ReadDayIndex(indexPath, index) == 0 && index.size() == 1;
    }));
    const std::string dataPath = DayDataFilePath(rig_.data, index[0], ctx.tables.ExchangeNames);

    // The report server's client.
    QVERIFY(testing::WaitUntil([&] {
      rig_.runtime().Timer10MsecTimer();
      return forwarded.find('\x03') != std::string::npos;
    }));
    QCOMPARE(LinesWith(forwarded, "ROOM 4"), std::vector<std::string>{kLine});

    // The alarm e-mail, from the call-out's own copy of the report.
    QVERIFY(program.callOut().state().CallOutBusy);
    QElapsedTimer guard;
    guard.start();
    while (program.callOut().state().CallOutBusy && guard.elapsed() < 20000) {
      for (int i = 0; i < 200 && program.Idle(); ++i) {
      }
      QTest::qWait(10);
    }
    QVERIFY(!program.callOut().state().CallOutBusy);
    const QJsonObject sent = mail.Message(1);
    QVERIFY(!sent.isEmpty());
    const std::vector<std::string> mailed =
        LinesWith(sent["body"].toString().toLatin1().toStdString(), "ROOM 4");
    QCOMPARE(mailed, std::vector<std::string>{kLine});
    QCOMPARE(sent["headers"]["Content-Transfer-Encoding"].toString(), transferEncoding);
    Show(("alarm e-mail (" + transferEncoding + ")").toUtf8().constData(), mailed[0]);

    // The viewer.
    TMainForm& form = *rig_.form;
    form.F8prior2Click();
    const QString shown = ShownLineWith("ROOM 4");
    QCOMPARE(shown, kLineText);
    Show("viewer", shown.toLatin1().toStdString());
    testing::ScreenShot(&form, "viewer_latin1_characters");

    // The printout of the viewed report, through the print queue.
    QVERIFY(ctx.registry.RunMenuCommand("Print1"));
    for (int pass = 0; pass < 100 && ctx.printQueue.PrintQueueReadPos < 1; ++pass) {
      rig_.runtime().AppIdle();
    }
    QVERIFY(ctx.registry.RunMenuCommand("PaperKey"));
    rig_.runtime().Timer1SecTimer();
    rig_.runtime().Timer1SecTimer();
    QVERIFY(!program.printing().page().PrinterOpen);
    const QString pdf = QString::fromStdString(rig_.app->printing()->surface().pdfPath());
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", pdf, "-"});
    QVERIFY(pdftotext.waitForFinished(30000));
    const std::vector<std::string> printed = LinesWith(
        QString::fromUtf8(pdftotext.readAllStandardOutput()).toLatin1().toStdString(), "ROOM 4");
    QCOMPARE(printed, std::vector<std::string>{kLine});
    Show("printout (pdftotext)", printed[0]);

    // The N7 expansion keeps the report's lines as they are.
    form.menuItem("ExpandN71")->trigger();
    QVERIFY(program.state().N7Expanded);
    QVERIFY(!ShownLineWith("Release complete").isEmpty());
    QCOMPARE(ShownLineWith("ROOM 4"), kLineText);
    form.Esc1Click();

    // Copies of the day: plain text and coded, ordered as another program
    // does; then the export's archive.
    const QTemporaryDir out;
    const std::string plainCopy = out.path().toStdString() + "/plain.txt";
    const std::string codedCopy = out.path().toStdString() + "/coded.cpy";
    for (const auto& [target, coded] : {std::pair{plainCopy, false}, std::pair{codedCopy, true}}) {
      QVERIFY(program.copying().ddeServer().Execute(
          "COPY " + target + " 20240310 000000 20240310 235959 0 0 " + (coded ? "TRUE" : "FALSE")));
      for (int pass = 0; pass < 50 && ctx.copyQueue.CopyQueueActive; ++pass) {
        rig_.runtime().AppIdle();
      }
      QVERIFY(!ctx.copyQueue.CopyQueueActive);
    }
    const std::vector<std::string> fromCopy = LinesWith(testing::ReadFile(plainCopy), "ROOM 4");
    QCOMPARE(fromCopy, std::vector<std::string>{kLine});
    Show("plain copy", fromCopy[0]);
    const std::vector<std::string> fromCodedCopy =
        LinesWith(Vorpak(codedCopy, codedCopy + ".txt"), "ROOM 4");
    QCOMPARE(fromCodedCopy, std::vector<std::string>{kLine});
    Show("Vorpak on the coded copy", fromCodedCopy[0]);

    NoCopyWindows windows;
    FlatFileDialogModel flatDialog(ctx.settings, ctx.state, ctx.tables, ctx.clock,
                                   program.copying().flat());
    flatDialog.FormCreate();
    flatDialog.DateTimePicker1 = flatDialog.DateTimePicker2 = {2024, 3, 10, 0, 0, 0, 0};
    flatDialog.DoNow1Click();
    flatDialog.ClosedWithOk(windows);
    for (int pass = 0; pass < 50 && program.copying().flat().FlatFileDoNow; ++pass) {
      rig_.runtime().AppIdle();
    }
    const std::string archived = ArchiveEntry(rig_.data + "FlatFiles/NORTH_20240310_20240310.zip");
    QCOMPARE(LinesWith(archived, "ROOM 4"), std::vector<std::string>{kLine});

    // Vorpak on the day's data file.
    const std::vector<std::string> fromStore =
        LinesWith(Vorpak(dataPath, out.path().toStdString() + "/day.txt"), "ROOM 4");
    QCOMPARE(fromStore, std::vector<std::string>{kLine});
    Show("Vorpak on the data file", fromStore[0]);
    // Filed in the plain block form, which every reader takes from the
    // report's own record.
    QVERIFY(BodyFormOf(index[0].Flags) == BodyForm::kPlain);
  }

 private:
  // The first line of the viewer holding text, as it shows it.
  QString ShownLineWith(const QString& text) {
    for (QTextBlock b = rig_.form->viewBox()->document()->begin(); b.isValid(); b = b.next()) {
      if (b.text().contains(text)) return b.text();
    }
    return "";
  }

  testing::FormRig rig_;
  std::string shipped_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::ReportBytesTest)
#include "report_bytes_qtest.moc"
