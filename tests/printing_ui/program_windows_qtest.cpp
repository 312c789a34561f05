// The main window with the printing and copying windows attached, as the
// program's main starts it: every command a key runs is registered; the help
// buttons open their topics; a print queue left over holds no reception; the
// printer font dialog starts upright with its advice inside it.
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/print_queue.h"
#include "core/store_paths.h"
#include "mainport/port_rig.h"
#include "mainwindow/key_command_map.h"
#include "mainwindow/ui/settings_dialogs.h"
#include "mainwindow/ui/trrndialogs.h"
#include "platform/file_names.h"
#include "platform/qt/help_topics.h"
#include "platform/qt/status_panel.h"
#include "printing/print_engine.h"
#include "printing/qt/qt_printer.h"
#include "printing/ui/printing_ui.h"
#include "printing/ui/tbtnrightdlg1.h"
#include "support/form_rig.h"
#include "support/modal.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"
#include "support/store_fixture.h"

namespace quorlen {

// Takes the addresses the help buttons open, in place of a browser.
class HelpRecorder : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls.push_back(url); }
};

class ProgramWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { rig_.InitTestCase(); }
  void init() {
    rig_.Init();
    // The program as the executable puts it together, copying and printing
    // windows included.
    rig_.options.copying = true;
    rig_.options.copyOrderService = "quorlen-test-" + std::to_string(::getpid());
    rig_.options.printing = true;
  }
  void cleanup() { rig_.Stop(); }

  // A table of keys and the registered command each runs, then every key
  // the map knows in every state: whatever command it names through the
  // registry is registered once the program has started.
  void everyCommandAKeyNamesIsRegistered() {
    QVERIFY(rig_.Start(testing::kNoPortIni));
    const ServiceRegistry& registry = rig_.ctx().registry;
    const KeyState all{true, false, true};
    struct Row {
      KeyFace face;
      Key key;
      KeyMods mods;
      const char* command;
    } rows[] = {
        {KeyFace::Terminal, Key::F2, KeyMods::None, "ServerFilter"},
        {KeyFace::Terminal, Key::F3, KeyMods::None, "F3Filter1"},
        {KeyFace::Terminal, Key::F4, KeyMods::None, "F4Exch1"},
        {KeyFace::Terminal, Key::F12, KeyMods::None, "PaperKey"},
        {KeyFace::Terminal, Key::Left, KeyMods::None, "PaperKey"},
        {KeyFace::Viewer, Key::F12, KeyMods::None, "PaperKey"},
        {KeyFace::Viewer, Key::P, KeyMods::Alt, "Print1"},
        {KeyFace::Viewer, Key::O, KeyMods::Ctrl, "PrintJob1"},
        {KeyFace::Viewer, Key::F11, KeyMods::Alt, "FlatFileNow"},
    };
    for (const Row& r : rows) {
      const char* named = RegisteredCommandName(MapKey(r.face, r.key, r.mods, all).command);
      QVERIFY2(named != nullptr && std::string(named) == r.command, r.command);
      QVERIFY2(registry.HasMenuCommand(r.command), r.command);
    }
    const KeyState states[] = {{}, all, {true, true, false}};
    for (KeyFace face : {KeyFace::Terminal, KeyFace::Viewer}) {
      for (int k = 0; k <= static_cast<int>(Key::Other); ++k) {
        for (KeyMods mods : {KeyMods::None, KeyMods::Shift, KeyMods::Ctrl, KeyMods::Alt}) {
          for (const KeyState& s : states) {
            const char* named =
                RegisteredCommandName(MapKey(face, static_cast<Key>(k), mods, s).command);
            if (named == nullptr) continue;
            QVERIFY2(registry.HasMenuCommand(named), named);
          }
        }
      }
    }
  }

  // Each help button opens its topic, and the shipped page holds it.
  void helpButtonsOpenTheirTopics() {
    QVERIFY(rig_.Start(testing::kNoPortIni));
    HelpRecorder recorder;
    // A browser is there: the address goes to the desktop, which the
    // recorder stands in for.
    qputenv("BROWSER", "true");
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    struct Case {
      const char* dialog;
      int topic;
      std::function<void()> open;
    } cases[] = {
        {"RRN dialog", kRrnHelpTopic, [this] { rig_.form->settingsDialogs().RrnToGroupClick(); }},
        {"Printer Select", kPrinterSelectHelpTopic,
         [this] { rig_.ctx().registry.RunMenuCommand("Type1"); }},
        {"Printer font", kPrinterFontsHelpTopic,
         [this] { rig_.ctx().registry.RunMenuCommand("PrinterFonts"); }},
    };
    for (const Case& c : cases) {
      recorder.urls.clear();
      bool clicked = false;
      testing::WhenModal(this, [&](QWidget& dialog) {
        QPushButton* help = HelpButton(dialog);
        if (help != nullptr) {
          help->click();
          clicked = true;
        }
        dialog.close();
      });
      c.open();
      QVERIFY2(clicked, c.dialog);
      QVERIFY2(recorder.urls.size() == 1, c.dialog);
      QCOMPARE(recorder.urls[0].fragment(), "topic" + QString::number(c.topic));
      QVERIFY2(!HelpPageTopicUrl(QStringLiteral(QUORLEN_DATA_DIR) + "help/index.html", c.topic)
                    .isEmpty(),
               c.dialog);
    }
    QDesktopServices::unsetUrlHandler("file");
    qunsetenv("BROWSER");
  }

  // A print queue left by an earlier run: the exchange's report is filed
  // while the question about the queue (if one is asked at all) waits; with
  // only the PDF stand-in the queue goes without a question.
  void aLeftOverPrintQueueHoldsNoReception() {
    // With a printer the question would open (after the pass) inside this
    // test's event processing; the program's own test covers that case.
    if (RealPrinterInstalled(QtPrinterCatalog().Printers())) QSKIP("a printer is installed");
    testing::FakeExchange exchange;
    testing::WriteFile(rig_.data + kPrintQueueFileName, std::string(16, '\0'));
    QVERIFY(
        rig_.Start("[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMA\r\n"
                   "IPAddress=127.0.0.1\r\nIpPort=" +
                   std::to_string(exchange.port()) + "\r\n"));
    bool modal = false;
    for (int second = 1; second <= 4; ++second) {
      rig_.clock.AdvanceMs(1000);
      rig_.runtime().Timer1SecTimer();
      QApplication::processEvents();
      modal |= QApplication::activeModalWidget() != nullptr;
    }
    QVERIFY(!modal);
    QVERIFY(exchange.WaitForClient());
    exchange.Send(
        "\x02\r\n    NORTH             2024-03-10  11:59:00\r\n"
        "  *    SEQ=0001+  00100 FAKE EXCHANGE REPORT\r\n    LINE 2\r\n    LINE 3\r\n\x03\r\n");
    const std::string index = DayIndexPath(rig_.data, "20240310");
    QVERIFY(testing::WaitUntil([&] {
      testing::Tick100ms(*rig_.app);
      rig_.runtime().AppIdle();
      return FileExists(index);
    }));
    // Only the PDF stand-in: the queue went without a question.
    QVERIFY(!FileExists(rig_.data + kPrintQueueFileName));
    QVERIFY(!rig_.app->program().printing().queueQuestionPending());
  }

  // Reports from the exchange, printed from the viewer into the PDF stand-in
  // on A4 and on Letter, with each pair of fonts the printer settings may
  // name: the normal report's 80-character line, the wide report's
  // 152-character line and the longest line of an expanded N7 view (printed
  // at once, in the normal font) come back whole from the PDF, control
  // characters as the viewer shows them.
  void printoutsHoldEveryCharacter() {
    if (RealPrinterInstalled(QtPrinterCatalog().Printers())) QSKIP("a printer is installed");
    QString installed;  // an installed fixed-pitch family, named as it is
    for (const QString& f : QFontDatabase::families()) {
      if (QFontDatabase::isFixedPitch(f) && !QFontDatabase::isPrivateFamily(f)) {
        installed = f;
        break;
      }
    }
    QVERIFY(!installed.isEmpty());
    struct Fonts {
      std::string normal, wide;
      int size;
    } fonts[] = {
        {"Courier 10cpi", "Courier 17cpi", 12},  // the defaults
        {"Courier 12cpi", "Courier 17cpi", 12},
        {"Courier 15cpi", "Courier 20cpi", 12},
        {installed.toStdString(), installed.toStdString(), 14},
    };
    // Each line ends in its length, so a line cut short shows where.
    const auto line = [](const std::string& start, std::size_t length) {
      std::string l = start;
      const std::string end = " LEN" + std::to_string(length);
      for (int i = 0; l.size() + end.size() < length; ++i) l += static_cast<char>('0' + i % 10);
      return l + end;
    };
    const auto report = [](const char* time, const char* rrn, const std::string& text) {
      return std::string("\x02\r\n    NORTH             2024-03-10  ") + time +
             "\r\n  *    SEQ=0001+  " + rrn + " FAKE EXCHANGE REPORT\r\n" + text +
             "\r\n    LAST LINE\r\n\x03\r\n";
    };
    const std::string reports =
        report("11:57:00", "0121",
               "N7-SIGNALLING\r\nN7 MESSAGE\r\n  TIME = 10:15:00  MSG = RLC\r\n"
               "        DETAIL = 85 12 34 56 78 3F 0A 10 00\r\nEND\r\n" +
                   line("N7 VIEW \x07 ", 120)) +
        report("11:58:00", "0100", line("NORMAL \x01 BELL\x07 DEL\x7f ", 80)) +
        report("11:59:00", "0100", line("WIDE \x01 BELL\x07 ESC\x1b ", kPaperLineMax));
    struct Unset {
      ~Unset() { qunsetenv("PAPERSIZE"); }
    } unset;
    for (const char* paper : {"a4", "letter"}) {
      for (const Fonts& f : fonts) {
        const QByteArray name = QByteArray(paper) + " " + f.normal.c_str() + " / " + f.wide.c_str();
        qputenv("PAPERSIZE", paper);
        rig_.Init();
        std::error_code copied;  // the N7 texts the program ships
        std::filesystem::create_directories(rig_.data, copied);
        std::filesystem::copy(QUORLEN_DATA_DIR "n7", rig_.data + "n7", copied);
        QVERIFY2(!copied, copied.message().c_str());
        testing::FakeExchange exchange;
        QVERIFY(rig_.Start(
            "[Preferences]\r\nConfirmClose=FALSE\r\n[Port]\r\nComPort1=COMA\r\n"
            "IPAddress=127.0.0.1\r\nIpPort=" +
            std::to_string(exchange.port()) +
            "\r\n[TavikPrinter]\r\nPrinterName=PDF\r\nDirectPrint=FALSE\r\nPNameN=" + f.normal +
            "\r\nPNameW=" + f.wide + "\r\nPSizeN=" + std::to_string(f.size) + "\r\n"));
        for (int second = 1; second <= 4; ++second) {
          rig_.clock.AdvanceMs(1000);
          rig_.runtime().Timer1SecTimer();
        }
        QVERIFY2(exchange.WaitForClient(), name);
        exchange.Send(reports);
        QVERIFY2(testing::WaitUntil([&] {
                   testing::Tick100ms(*rig_.app);
                   rig_.runtime().AppIdle();
                   return testing::ReadDay(rig_.data, "20240310").size() == 3;
                 }),
                 name);
        QVERIFY(rig_.form->program().state().PrinterFound);

        // The viewer opens on the newest (wide) report; F8 steps to the
        // normal one. Both go through the print queue into one document.
        QStringList shown;
        for (int n = 0; n < 2; ++n) {
          rig_.form->F8prior2Click();
          shown << ShownLineWith("LEN");
          QVERIFY(rig_.ctx().registry.RunMenuCommand("Print1"));
        }
        testing::ScreenShot(rig_.form, "ViewerControlCharacters");
        for (int pass = 0; pass < 100 && rig_.ctx().printQueue.PrintQueueReadPos < 2; ++pass) {
          rig_.runtime().AppIdle();
        }
        QVERIFY(rig_.ctx().registry.RunMenuCommand("PaperKey"));
        rig_.runtime().Timer1SecTimer();
        rig_.runtime().Timer1SecTimer();
        // The print's result on the terminal, as the user reads it.
        testing::ScreenShot(rig_.form, "PrintResultOnTheTerminal");
        // A printout's long path shows whole, its file's name too.
        const QString said = rig_.form->statusLine(2)->text();
        const auto* line = dynamic_cast<const StatusPanel*>(rig_.form->statusLine(2));
        QVERIFY2(line != nullptr, "the message line paints a long text whole");
        QVERIFY2(said.startsWith("Printed to ") && said.endsWith(".pdf"), qPrintable(said));
        QTRY_COMPARE(line->shownText(), said);
        QVERIFY2(!rig_.app->program().printing().page().PrinterOpen, name);
        QCOMPARE(shown[0].size(), static_cast<qsizetype>(kPaperLineMax));
        QVERIFY2(PrintedLinesWith("LEN", paper, name) == shown, name);

        // The N7 report, expanded, is printed at once into a document of its own.
        rig_.clock.AdvanceMs(1000);
        rig_.form->F8prior2Click();
        rig_.form->menuItem("ExpandN71")->trigger();
        QVERIFY2(rig_.form->program().state().N7Expanded, name);
        QVERIFY(ShownLineWith("Release complete").size() > 0);
        const QString n7 = ShownLineWith("LEN");
        QVERIFY(rig_.ctx().registry.RunMenuCommand("Print1"));
        QVERIFY2(PrintedLinesWith("LEN", paper, name) == QStringList{n7}, name);

        for (const QString& l : shown + QStringList{n7}) {
          for (QChar c : l) QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7F, name);
        }
        rig_.form->Esc1Click();
        testing::ScreenShot(rig_.form, "PrintResultsOnTheLiveTerminal");
        rig_.Stop();
      }
    }
  }

  // The printer font dialog starts on an upright face of a fixed-pitch
  // family, with its advice and its Help button inside it.
  void theFontDialogStartsUprightWithItsAdvice() {
    QVERIFY(rig_.Start(testing::kNoPortIni));
    bool seen = false;
    rig_.app->printing()->setFontDialogShown([&](QFontDialog& dialog) {
      seen = true;
      // Closed once the checks below return, passed or not.
      struct Close {
        QFontDialog& d;
        ~Close() { QMetaObject::invokeMethod(&d, &QDialog::reject, Qt::QueuedConnection); }
      } close{dialog};
      const QFont start = dialog.currentFont();
      const QString face = QFontDatabase::styleString(start);
      QVERIFY2(QFontDatabase::font(start.family(), face, 12).style() == QFont::StyleNormal,
               qPrintable(start.family() + " " + face));
      QVERIFY2(start.style() == QFont::StyleNormal, qPrintable(start.family() + " " + face));
      QVERIFY(QFontDatabase::isFixedPitch(start.family()));
      // Only fixed-pitch families are offered.
      for (QListView* list : dialog.findChildren<QListView*>()) {
        if (list->model()->rowCount() == 0) continue;
        const QString first = list->model()->index(0, 0).data().toString();
        if (QFontDatabase::families().contains(first)) {
          for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QString family = list->model()->index(r, 0).data().toString();
            QVERIFY2(QFontDatabase::isFixedPitch(family), qPrintable(family));
          }
        }
      }
      auto* advice = dialog.findChild<QLabel*>("FontHelp");
      QVERIFY(advice != nullptr);
      QVERIFY(advice->text().startsWith("Printer fonts selection:"));
      dialog.show();
      QApplication::processEvents();
      QVERIFY2(advice->isVisible(), dialog.layout()->metaObject()->className());
      QVERIFY(dialog.rect().contains(advice->geometry()));
      QVERIFY(HelpButton(dialog) != nullptr);
      const QString dir = qEnvironmentVariable("QUORLEN_SCREENS_DIR");
      if (!dir.isEmpty()) dialog.grab().save(dir + "/PrinterFontDialog.png");
    });
    rig_.ctx().registry.RunMenuCommand("PrinterFonts");
    QVERIFY(seen);
  }

 private:
  static QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return "";
    return QString::fromUtf8(p.readAllStandardOutput());
  }

  // The first line of the report box holding text, as the box shows it.
  QString ShownLineWith(const QString& text) {
    for (QTextBlock b = rig_.form->viewBox()->document()->begin(); b.isValid(); b = b.next()) {
      if (b.text().contains(text)) return b.text();
    }
    return "";
  }

  // The lines holding text of the PDF the printer made last, as pdftotext
  // reads them back (blanks at their ends left out); empty when the PDF is
  // not on paper (pdfinfo's name of it: "A4", "letter"). With
  // QUORLEN_SCREENS_DIR set, the PDF is kept there to look at.
  QStringList PrintedLinesWith(const QString& text, const QString& paper, const QByteArray& name) {
    const QString pdf = QString::fromStdString(rig_.app->printing()->surface().pdfPath());
    const QString dir = qEnvironmentVariable("QUORLEN_SCREENS_DIR");
    if (!dir.isEmpty()) {
      QString kept = QString(name).replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
      while (QFile::exists(dir + "/Printout_" + kept + ".pdf")) kept += "+";
      QFile::copy(pdf, dir + "/Printout_" + kept + ".pdf");
    }
    if (!RunTool("pdfinfo", {pdf}).contains("(" + (paper == "a4" ? "A4" : paper) + ")")) return {};
    QStringList lines;
    for (const QString& l : RunTool("pdftotext", {"-layout", pdf, "-"}).split('\n')) {
      if (l.contains(text)) lines << l.trimmed();
    }
    return lines;
  }

  static QPushButton* HelpButton(QWidget& dialog) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
      if (b->text().remove('&') == "Help") return b;
    }
    return nullptr;
  }

  testing::FormRig rig_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::ProgramWindowsTest)
#include "program_windows_qtest.moc"
