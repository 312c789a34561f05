// The copying windows over their models, offscreen.
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "copying/copy_dialog_model.h"
#include "copying/copy_engine.h"
#include "copying/flat_files.h"
#include "copying/ui/copy_windows.h"
#include "copying/ui/tflatfile1.h"
#include "copying/ui/tqlaskdlg.h"
#include "copying/ui/ttabbednotebookdlg.h"
#include "core/program_context.h"
#include "core/small_routines.h"
#include "core/ui/main_window_services.h"
#include "platform/qt/tchangedisk.h"
#include "support/qtest_main.h"

namespace quorlen {
namespace {

// QUORLEN_SCREEN_DIR set: a window is saved there as a PNG.
void Save(QWidget& w, const char* name) {
  // Without QUORLEN_SCREEN_DIR, nothing is saved.
  const QByteArray dir = qgetenv("QUORLEN_SCREEN_DIR");
  if (!dir.isEmpty()) w.grab().save(QString::fromLocal8Bit(dir) + "/" + name);
}

// Closes the message box that stands now; its text.
QString CloseMessageBox() {
  // When no message box is modal, the text "no message box" is returned, and the caller's
  // contains() check then fails with that text.
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr) return "no message box";
  const QString text = box->text();
  box->close();
  return text;
}

}  // namespace

// Takes the addresses the desktop would open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public slots:
  // QDesktopServices calls this slot by the name "open" given to setUrlHandler.
  void open(const QUrl& url) { opened = url; }

 public:
  QUrl opened;
};

// Records beeps, terminal lines, the enabled state of "CopyFunction1" and whether the bottom line
// is shown; every other call does nothing.
class FakeMain : public MainWindowServices {
 public:
  class FakeViewer : public ReportViewerCommands {
   public:
    void StopSearch() override {}
    void OpenForChosenReport() override {}
    void ShowStoredReport(const TDayIndexRecord&) override {}
    void StepBack() override {}
    void ReturnToLiveView() override {}
  };

  void RaiseMainWindow() override {}
  void PlayWave(const std::string&) override {}
  void MessageBeep(std::uint32_t) override { ++beeps; }
  void Status() override {}
  QWidget* ParentWidget() override { return &widget; }
  std::string Title() override { return "Quorlen"; }
  void WriteTerminalLine(const std::string& text) override { lines.push_back(text); }
  void SetStatusLine(int, const std::string&) override {}
  void SetMenuItemEnabled(const std::string& item, bool enabled) override {
    // Only "CopyFunction1" is tracked; other menu items are ignored.
    if (item == "CopyFunction1") copyEnabled = enabled;
  }
  void SetMenuItemVisible(const std::string&, bool) override {}
  void ShowBottomLine(bool shown) override { bottomLine = shown; }
  int BottomLineHeight() override { return 20; }
  void FocusCurrentView() override {}
  std::vector<std::string> ShownReportLines() override { return {}; }
  ReportViewerCommands& Viewer() override { return viewer; }
  void StopSound() override {}
  void AnyKeyPressed() override {}
  void PassKeyOn(int, int) override {}
  void ToggleImport(bool) override {}

  FakeViewer viewer;
  QWidget widget;
  std::vector<std::string> lines;
  int beeps = 0;
  bool copyEnabled = true;
  bool bottomLine = false;
};

class CopyWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test gets a fresh clock set to 2024-03-12 10:00, a context whose WorkDir ends in a slash,
  // and windows and an engine; the windows are built first because the engine takes them as its
  // host, and Attach then hands the engine back to them.
  void init() {
    clock_ = std::make_unique<FakeClock>(DateTime{2024, 3, 12, 10, 0, 0, 0});
    ctx_ = std::make_unique<ProgramContext>(*clock_);
    ctx_->state.WorkDir = (dir_.path() + "/").toStdString();
    windows_ = std::make_unique<CopyWindows>(*ctx_, flat_, main_);
    engine_ = std::make_unique<CopyEngine>(*ctx_, flat_, *windows_);
    windows_->Attach(engine_.get(), nullptr);
  }
  // Torn down in reverse order, so the engine goes before the windows it refers to and the context
  // goes last.
  void cleanup() {
    engine_.reset();
    windows_.reset();
    ctx_.reset();
  }

  void progressShowsTheTotalsAndGoesAway() {
    CopyQueue& q = ctx_->copyQueue;
    q.CopyTotalReports = 200;
    q.CopyCurrentReport = 50;
    ctx_->viewer.ViewingMode = true;
    windows_->ShowProgressDialog();
    auto* dialog = dynamic_cast<TQLAskDlg*>(q.QLAskDlg);
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->windowTitle(), QString("Copy progress"));
    // The total is right-aligned after the label: 200 reports.
    QCOMPARE(dialog->TotalLabel->text(), QString(" Total reports    =          200"));
    // Current report 50 of 200 total gives 25.
    QCOMPARE(dialog->ProgressBar1->value(), 25);
    QVERIFY(!dialog->Gauge1->isVisible());
    QVERIFY(main_.bottomLine);
    // A print to file: the abort asks nothing and ends it.
    ctx_->printQueue.PrintToFile = true;
    // OK is the abort; with PrintToFile set, it ends the print without asking, frees the dialog
    // and hides the bottom line.
    QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
    QVERIFY(!ctx_->printQueue.PrintToFile);
    QVERIFY(q.QLAskDlg == nullptr);
    QVERIFY(!main_.bottomLine);
  }

  void copyDialogKeepsItsRules() {
    CopyDialogModel model(*ctx_, flat_, *windows_);
    model.FormCreate();
    std::string selDir;
    TTabbedNotebookDlg dialog(model, selDir, &main_.widget);
    QCOMPARE(dialog.windowTitle(), QString("Copying"));
    Save(dialog, "TTabbedNotebookDlg.png");
    dialog.CopyName1->clear();
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    // With the name cleared, OK does not accept, so result() stays 0.
    QCOMPARE(dialog.result(), 0);  // still open: no name
    dialog.Compressed1->setChecked(true);
    // Checking Compressed turns off the long-line cut option.
    QVERIFY(!dialog.CutLongLines1->isEnabled());
    dialog.NumberOfChars1->setText("100");
    dialog.TabbedNotebook1->setCurrentIndex(1);
    // Page index 1 is dialog mode 2, and the character count typed on the first page is carried
    // over to the second.
    QCOMPARE(model.CopyDialogMode, std::uint16_t{2});
    QCOMPARE(dialog.NumberOfChars2->text(), QString("100"));
    const std::string target = (dir_.path() + "/Print.TXT").toStdString();
    dialog.CopyName2->setText(QString::fromStdString(target));
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(ctx_->copyQueue.CopyTargetName, target);
  }

  void copyDialogHelpAndTheLastTarget() {
    ctx_->copyQueue.CopyTargetName = "/old/copy.txt";
    CopyDialogModel model(*ctx_, flat_, *windows_);
    model.FormCreate();
    std::string selDir;
    TTabbedNotebookDlg dialog(model, selDir, &main_.widget);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The last target is all selected: typing a new name replaces it.
    QCOMPARE(dialog.CopyName1->selectedText(), QString("/old/copy.txt"));
    QTest::keyClicks(dialog.CopyName1, "/new/x.txt");
    QCOMPARE(dialog.CopyName1->text(), QString("/new/x.txt"));
    dialog.TabbedNotebook1->setCurrentIndex(1);
    QCOMPARE(dialog.CopyName2->selectedText(), QString("/old/copy.txt"));

    // Help opens the copying topic of the shipped help page.
    QVERIFY(dialog.Help != nullptr && dialog.Help->isVisible());
    UrlCatcher catcher;
    // A browser is there: the address goes to the desktop, which the catcher
    // stands in for.
    qputenv("BROWSER", "true");
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    QTest::mouseClick(dialog.Help, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("file");
    qunsetenv("BROWSER");
    // The help link goes to the fragment topic1030, and the shipped help page is read to confirm
    // that this anchor exists and heads a section starting "Cop".
    QCOMPARE(catcher.opened.fragment(), QString("topic1030"));
    QFile page(QStringLiteral(QUORLEN_DATA_DIR) + "help/index.html");
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(page.readAll().contains("<h2 id=\"topic1030\">Cop"));
  }

  void aTargetThatCannotBeHadIsShownAndTheDialogStays() {
    QTemporaryDir out;
    // The link points to a file that does not exist, so it dangles.
    QFile::link(out.path() + "/victim", out.path() + "/link.txt");
    // Each case is a name typed, whether printing to a file is running, and a part of the message
    // the dialog must show.
    const struct {
      QString name;
      bool printToFileRuns;
      QString said;
    } cases[] = {
        {out.path() + "/no-folder/x.txt", false, "cannot be created: No such file or directory"},
        {out.path() + "/link.txt", false, "cannot be created: a symbolic link"},
        {out.path() + "/free.txt", true, "Printing to a file runs into /print/here.txt"},
    };
    for (const auto& c : cases) {
      ctx_->printQueue.PrintToFile = c.printToFileRuns;
      ctx_->copyQueue.CopyTargetName = "/print/here.txt";
      CopyDialogModel model(*ctx_, flat_, *windows_);
      model.FormCreate();
      std::string selDir;
      TTabbedNotebookDlg dialog(model, selDir, &main_.widget);
      dialog.show();
      dialog.CopyName1->setText(c.name);
      QString said;
      // A zero-delay timer fires inside the modal loop that the OK click opens; it saves the box,
      // reads its text and closes it, and &c - cases gives the case's index for the file name.
      QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget(); box != nullptr) {
          Save(*box, qPrintable("CopyTargetProblem-" + QString::number(&c - cases) + ".png"));
        }
        said = CloseMessageBox();
      });
      QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
      QVERIFY2(said.contains(c.said), qPrintable(said));
      QVERIFY(dialog.isVisible());  // still open to mend the name
      QCOMPARE(dialog.result(), 0);
      // Focus goes back to the name field, unless the dialog is not the active window, as can
      // happen offscreen.
      QVERIFY(dialog.CopyName1->hasFocus() || !dialog.isActiveWindow());
      QVERIFY(!ctx_->copyQueue.CopyQueueActive);
      if (c.printToFileRuns) {
        // A refusal because printing to a file is running leaves the stored target as it was.
        QCOMPARE(ctx_->copyQueue.CopyTargetName, std::string("/print/here.txt"));
        Save(dialog, "TTabbedNotebookDlg-refused.png");
      }
      dialog.reject();
    }
    ctx_->printQueue.PrintToFile = false;
  }

  void progressSaysWhereTheCopyGoes() {
    ctx_->copyQueue.CopyTargetName = "/data/out/week.txt";
    windows_->ShowProgressDialog();
    auto* dialog = dynamic_cast<TQLAskDlg*>(ctx_->copyQueue.QLAskDlg);
    QVERIFY(dialog != nullptr);
    // The label reads "Into: " followed by the stored target.
    QCOMPARE(dialog->TargetLabel->text(), QString("Into: /data/out/week.txt"));
    Save(*dialog, "TQLAskDlg.png");
    windows_->FreeProgressDialog();
  }

  void anExportSaysWhatItMade() {
    // With true, the outcome goes to the terminal with a leading space and also appears in a box;
    // with false, it goes to the terminal only.
    windows_->ShowExportOutcome("Flat File: no file made: no exchange has a name", true);
    QCOMPARE(main_.lines.back(), std::string(" Flat File: no file made: no exchange has a name"));
    // The box is found by its object name among the main widget's children; being non-modal, it
    // does not hold up the idle pass.
    auto* box = main_.widget.findChild<QMessageBox*>("FlatFileOutcome");
    QVERIFY(box != nullptr);
    QVERIFY2(!box->isModal(), "the idle pass goes on");
    QCOMPARE(box->text(), QString("Flat File: no file made: no exchange has a name"));
    Save(*box, "FlatFileOutcome.png");
    box->close();
    // The weekly export: the terminal only.
    windows_->ShowExportOutcome("Flat File: 2 file(s) made", false);
    QCOMPARE(main_.lines.back(), std::string(" Flat File: 2 file(s) made"));
  }

  void escapeCancels() {
    CopyDialogModel model(*ctx_, flat_, *windows_);
    model.FormCreate();
    std::string selDir;
    TTabbedNotebookDlg dialog(model, selDir, &main_.widget);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Escape counts as a cancel and sets DialogCancelled.
    QVERIFY(ctx_->state.DialogCancelled);
  }

  void changeDiskGivesTheNewName() {
    // The name is a path: its bytes are the system's (UTF-8 here), both ways.
    TChangeDisk dialog("Diskette Error !", "/old/n\xC3\xA4me.txt", &main_.widget);
    QCOMPARE(dialog.windowTitle(), QString("Diskette Error !"));
    QCOMPARE(dialog.CopyName1->text(), QString("/old/n") + QChar(0xE4) + "me.txt");
    dialog.CopyName1->setText(QString("/New/N") + QChar(0xC4) + "me.txt");
    QCOMPARE(dialog.TargetName(), std::string("/New/N\xC3\x84me.txt"));
  }

  void flatFileDialogOrdersAnExport() {
    ctx_->settings.preferences.FlatFileDoW = 4;
    FlatFileDialogModel model(ctx_->settings, ctx_->state, ctx_->tables, ctx_->clock, flat_);
    model.FormCreate();
    TFlatFile1 dialog(model, &main_.widget);
    // Day-of-week value 4 is shown as Wednesday and value 1 as Sunday.
    QCOMPARE(dialog.Daylabel->text(), QString("Wednesday"));
    Save(dialog, "TFlatFile1.png");
    dialog.SpinEdit1->setValue(1);
    QCOMPARE(dialog.Daylabel->text(), QString("Sunday"));
    dialog.DateTimePicker1->setDate(QDate(2024, 3, 4));
    QTest::mouseClick(dialog.DoNow1, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(model.DoNowPressed);
    // From 2024-03-04, the export runs to 2024-03-11, seven days later.
    QCOMPARE(DateStr(flat_.FlatFileFrom), std::string("20240304"));
    QCOMPARE(DateStr(flat_.FlatFileTo), std::string("20240311"));
    // Do Now stores the spin value back into the preferences.
    QCOMPARE(ctx_->settings.preferences.FlatFileDoW, std::uint8_t{1});
  }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<FakeClock> clock_;
  std::unique_ptr<ProgramContext> ctx_;
  FlatFileState flat_;
  FakeMain main_;
  std::unique_ptr<CopyWindows> windows_;
  std::unique_ptr<CopyEngine> engine_;
};

}  // namespace quorlen

// Runs the CopyWindowsTest slots through the shared test main.
QUORLEN_QTEST_MAIN(quorlen::CopyWindowsTest)
#include "copy_windows_qtest.moc"
