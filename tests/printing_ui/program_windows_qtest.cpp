// The main window with the printing and copying windows attached, as the
// program's main starts it: every command a key runs is registered; the help
// buttons open their topics; a print queue left over holds no reception; the
// printer font dialog starts upright with its advice inside it.
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/print_queue.h"
#include "core/store_paths.h"
#include "mainport/port_rig.h"
#include "mainwindow/key_command_map.h"
#include "mainwindow/ui/settings_dialogs.h"
#include "mainwindow/ui/trrndialogs.h"
#include "mainwindow_ui/form_rig.h"
#include "platform/file_names.h"
#include "platform/qt/help_topics.h"
#include "printing/qt/qt_printer.h"
#include "printing/ui/printing_ui.h"
#include "printing/ui/tbtnrightdlg1.h"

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
      WhenModal([&](QWidget& dialog) {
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
      rig_.form->Timer1SecTimer();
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
      rig_.form->Timer100MsecTimer();
      rig_.form->AppIdle();
      return FileExists(index);
    }));
    // Only the PDF stand-in: the queue went without a question.
    QVERIFY(!FileExists(rig_.data + kPrintQueueFileName));
    QVERIFY(!rig_.app->program().printing().queueQuestionPending());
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
  // Runs act on the next modal dialog once it shows.
  void WhenModal(std::function<void(QWidget&)> act) {
    auto* timer = new QTimer(this);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, [timer, act] {
      QWidget* w = QApplication::activeModalWidget();
      if (w == nullptr) return;
      timer->stop();
      timer->deleteLater();
      act(*w);
    });
    timer->start();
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

QTEST_MAIN(quorlen::ProgramWindowsTest)
#include "program_windows_qtest.moc"
