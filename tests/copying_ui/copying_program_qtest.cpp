// Copying in the running program: the main window started on a data folder
// with a stored report, its menu commands, Alt+F11, and copies ordered by a
// real client on the local socket: carried out by the idle passes, or
// refused with "0".
#include <unistd.h>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <map>
#include <sstream>

#include "apps/quorlen/qt_program.h"
#include "copying/copy_dialog_model.h"
#include "copying/copy_subsystem.h"
#include "copying/dde_server.h"
#include "copying/ui/copying_ui.h"
#include "copying/ui/tflatfile1.h"
#include "copying/ui/ttabbednotebookdlg.h"
#include "core/day_index.h"
#include "core/program_context.h"
#include "core/report_body.h"
#include "core/store_paths.h"
#include "mainwindow/ui/tmainform.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/qt/local_dde.h"
#include "support/copy_order_client.h"
#include "support/form_rig.h"
#include "support/modal.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"
#include "viewer/ui/tsearchform.h"

namespace quorlen {
namespace {

// Files one coded report of exchange 0 on day Day at Time below WorkDir.
void FileReport(const std::string& WorkDir, const std::string& Day, const std::string& Time,
                const std::vector<std::string>& lines) {
  TDayIndexRecord r;
  r.Date = Day;
  r.Time = Time;
  r.Group = 7;
  QDir().mkpath(QString::fromStdString(DayFolder(WorkDir, Day)));
  const std::vector<std::string> names(65);
  QVERIFY(StoreReportBody(DayDataFilePath(WorkDir, r, names), lines, BodyForm::kCoded, r).ok());
  DayIndexFile index;
  QCOMPARE(index.Open(DayIndexPath(WorkDir, Day), DayIndexFile::Mode::kCreate), 0);
  std::int32_t n = 0;
  QCOMPARE(index.Append(r, n), 0);
}

// The window tests' program with the copying windows, whose server hears copy
// orders sent to service.
QtProgramOptions WithCopying(const std::string& service) {
  QtProgramOptions options = testing::WindowTestOptions();
  options.copying = true;
  options.copyOrderService = service;
  return options;
}

}  // namespace

class CopyingProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { rig_.InitTestCase(); }
  void init() {
    rig_.Init();
    rig_.clock.Set({2024, 3, 12, 14, 5, 0, 0});
  }
  void cleanup() { rig_.Stop(); }

  void copyOrderedOverTheSocketIsWrittenByTheIdlePasses() {
    FileReport(rig_.data, "20240312", "100000", {"FIRST REPORT", "ITS SECOND LINE"});
    FileReport(rig_.data, "20240312", "110000", {"SECOND REPORT"});
    rig_.options = WithCopying("quorlen");
    QVERIFY(rig_.Start(testing::kNoPortIni));
    TMainForm& form = *rig_.form;
    rig_.runtime().setIdleRunning(false);
    CopyingUi& copying = *rig_.app->copying();
    QVERIFY2(copying.listenError().empty(), copying.listenError().c_str());
    QVERIFY(form.menuItem("CopyFunction1")->isEnabled());
    // "Flat File" is hidden while the exports are off; its command is there.
    QVERIFY(rig_.app->context().registry.HasMenuCommand("FlatFile2"));

    // A client of another program orders a copy of the day.
    const std::string target = out_.path().toStdString() + "/Day.TXT";
    QCOMPARE(
        testing::SendCopyOrder("Quorlen", "COPY " + target + " 20240312 000000 20240312 235959"),
        std::string("1"));
    QVERIFY(rig_.app->context().copyQueue.CopyQueueActive);

    // The registered copy batch runs in the idle passes until the copy ends.
    int passes = 0;
    while (rig_.app->context().copyQueue.CopyQueueActive && passes < 50) {
      rig_.runtime().AppIdle();
      QCoreApplication::processEvents();
      ++passes;
    }
    QVERIFY(!rig_.app->context().copyQueue.CopyQueueActive);
    const std::string copy = testing::ReadFile(target);
    QVERIFY(copy.find("FIRST REPORT\r\nITS SECOND LINE\r\n") != std::string::npos);
    QVERIFY(copy.find("SECOND REPORT") != std::string::npos);

    // The close ends the server: no further orders are heard.
    form.CloseWithoutQuestion();
    QVERIFY(!copying.dde().listening());
  }

  // A copy ordered into a second name of the day's data file is written as a
  // file of its own, and one into a second name of the exchange table is
  // refused: the stored reports and the table keep every byte, and every
  // report still reads.
  void copyOrderedIntoASecondNameOfAStoredFileLeavesItAsItWas() {
    std::vector<TDayIndexRecord> records;
    std::string dataFile;
    StartOnTwoReports("quorlen4", records, dataFile);
    if (QTest::currentTestFailed()) return;
    ProgramContext& ctx = rig_.app->context();
    const std::string table = rig_.data + "Quorlen.Exc";
    QVERIFY(!testing::ReadFile(table).empty());
    for (const std::string& stored : {dataFile, table}) {
      const std::string before = testing::ReadFile(stored);
      const std::string second = out_.path().toStdString() + "/second.txt";
      QFile::remove(QString::fromStdString(second));
      QCOMPARE(::link(stored.c_str(), second.c_str()), 0);
      const bool isTable = stored == table;
      QCOMPARE(
          testing::SendCopyOrder("quorlen4", "COPY " + second + " 20240312 000000 20240312 235959"),
          std::string(isTable ? "0" : "1"));
      for (int passes = 0; ctx.copyQueue.CopyQueueActive && passes < 50; ++passes) {
        rig_.runtime().AppIdle();
        QCoreApplication::processEvents();
      }
      QVERIFY(!ctx.copyQueue.CopyQueueActive);
      QCOMPARE(testing::ReadFile(stored), before);
      const std::string copy = testing::ReadFile(second);
      if (isTable) {
        QCOMPARE(copy, before);  // still the table's second name
        QVERIFY2(ctx.state.errorLog.Pending().back().find(
                     "a second name of the program's own file Quorlen.Exc") != std::string::npos,
                 ctx.state.errorLog.Pending().back().c_str());
        continue;
      }
      QVERIFY2(copy.find("FIRST REPORT\r\nITS SECOND LINE\r\n") != std::string::npos, copy.c_str());
      QVERIFY(copy.find("SECOND REPORT") != std::string::npos);
    }
    for (const TDayIndexRecord& r : records) {
      QVERIFY(ReadReportBody(dataFile, r).ok());
    }
    QCOMPARE(ReadReportBody(dataFile, records[1]).lines, std::vector<std::string>{"SECOND REPORT"});
    rig_.form->CloseWithoutQuestion();
  }

  // The Copy dialog, opened from the menu, given one of the program's own
  // files as its target (the day's data file and index, a table, the
  // settings; on either page) says why in its message and stays open to
  // mend the name: nothing is asked about the file, nothing is copied or
  // printed, the file keeps every byte and every report still reads.
  void theCopyDialogRefusesTheProgramsOwnFiles() {
    std::vector<TDayIndexRecord> records;
    std::string dataFile;
    StartOnTwoReports("quorlen5", records, dataFile);
    if (QTest::currentTestFailed()) return;
    ProgramContext& ctx = rig_.app->context();
    // The data folder reached through a link of the user's.
    const QString viaLink = out_.path() + "/data";
    QVERIFY(QFile::link(QString::fromStdString(rig_.data), viaLink));

    const struct {
      std::string target;
      bool printPage;
      const char* said;
    } cases[] = {
        {dataFile, false, "cannot be created: a file of the report store"},
        {viaLink.toStdString() + "/M202403/Day12/20240312.IDX", false,
         "cannot be created: a file of the report store"},
        {rig_.data + "Quorlen.Exc", false, "cannot be created: the program's own file Quorlen.Exc"},
        {rig_.data + "quorlenc.ini", true,
         "cannot be created: the program's own file Quorlenc.INI"},
    };
    for (const auto& c : cases) {
      std::map<std::string, std::string> before;
      for (const std::string& f : {dataFile, DayIndexPath(rig_.data, "20240312"),
                                   rig_.data + "Quorlen.Exc", rig_.data + "Quorlenc.INI"}) {
        before[f] = testing::ReadFile(f);
      }
      QString said;
      bool stayed = false;
      testing::WhenModal(this, [&](QWidget& w) {
        auto* dialog = qobject_cast<TTabbedNotebookDlg*>(&w);
        if (dialog == nullptr) return;
        dialog->BeginDate1->setText("20240312");
        dialog->BeginTime1->setText("000000");
        dialog->EndDate1->setText("20240312");
        dialog->EndTime1->setText("235959");
        dialog->TabbedNotebook1->setCurrentIndex(c.printPage ? 1 : 0);
        QLineEdit* name = c.printPage ? dialog->CopyName2 : dialog->CopyName1;
        name->setText(QString::fromStdString(c.target));
        // The message stands over the dialog while OK is handled.
        QTimer::singleShot(0, this, [&] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (box == nullptr) return;
          said = box->text();
          testing::ScreenShot(box, "CopyDialogRefusesOwnFile-" + QString::number(&c - cases));
          box->close();
        });
        dialog->OKBtn->click();
        stayed = dialog->isVisible() && dialog->result() == 0;
        dialog->reject();
      });
      rig_.form->menuItem("CopyFunction1")->trigger();
      QVERIFY2(said.contains(QString::fromStdString(c.target)) && said.contains(c.said),
               qPrintable(said));
      QVERIFY(stayed);
      QVERIFY(!ctx.copyQueue.CopyQueueActive);
      QVERIFY(!ctx.printQueue.PrintToFile);
      for (int pass = 0; pass < 5; ++pass) rig_.runtime().AppIdle();
      for (const auto& [f, bytes] : before) QVERIFY2(testing::ReadFile(f) == bytes, f.c_str());
      std::string logged = testing::ReadFile(rig_.data + "Errorlog.txt");
      for (const std::string& line : ctx.state.errorLog.Pending()) logged += line;
      QVERIFY2(logged.find(c.target + " cannot be created") != std::string::npos, logged.c_str());
    }
    for (const TDayIndexRecord& r : records) QVERIFY(ReadReportBody(dataFile, r).ok());
    QCOMPARE(ReadReportBody(dataFile, records[0]).lines,
             (std::vector<std::string>{"FIRST REPORT", "ITS SECOND LINE"}));
    rig_.form->CloseWithoutQuestion();
  }

  // A COPY order while printing goes into a file is answered "0" over the
  // socket, and so is one whose target is a planted link or whose dates are
  // no dates; the print file keeps its target.
  void refusedOrdersAreAnsweredNo() {
    FileReport(rig_.data, "20240312", "100000", {"THE ONLY REPORT"});
    rig_.options = WithCopying("quorlen3");
    QVERIFY(rig_.Start(testing::kNoPortIni));
    TMainForm& form = *rig_.form;
    rig_.runtime().setIdleRunning(false);
    CopyingUi& copying = *rig_.app->copying();
    ProgramContext& ctx = rig_.app->context();

    const std::string print = out_.path().toStdString() + "/print.txt";
    CopyDialogModel dialog(ctx, rig_.app->program().copying().flat(), copying.windows());
    dialog.FormCreate();
    dialog.TabbedNotebook1Click(2);
    dialog.fields.CopyName2 = print;
    QVERIFY(dialog.OKBtnClick());
    dialog.Closed(true);
    QVERIFY(ctx.printQueue.PrintToFile);

    const std::string victim = out_.path().toStdString() + "/victim";
    testing::WriteFile(victim, "not to be touched");
    QVERIFY(QFile::link(QString::fromStdString(victim), out_.path() + "/planted"));
    const std::string planted = out_.path().toStdString() + "/planted";
    const std::string other = out_.path().toStdString() + "/other.txt";
    const struct {
      std::string macro;
      const char* logged;
    } orders[] = {
        {"COPY " + other + " 20240312 000000 20240312 235959", "Printing to a file runs into"},
        {"COPY " + planted + " 20240312 000000 20240312 235959", "a symbolic link"},
        {"COPY " + other + " 99999999 999999 00000000 000000", "first day \"99999999\""},
    };
    for (const auto& o : orders) {
      if (std::string(o.logged) != "Printing to a file runs into")
        ctx.printQueue.PrintToFile = false;
      QCOMPARE(testing::SendCopyOrder("quorlen3", o.macro), std::string("0"));
      QVERIFY2(ctx.state.errorLog.Pending().back().find(o.logged) != std::string::npos,
               ctx.state.errorLog.Pending().back().c_str());
      QVERIFY(!ctx.copyQueue.CopyQueueActive);
    }
    QCOMPARE(testing::ReadFile(victim), std::string("not to be touched"));
    QVERIFY(!QFile::exists(QString::fromStdString(other)));
    form.CloseWithoutQuestion();
  }

  // The fields of a COPY order are taken as written or the order is refused
  // with "0" and the field named in the error log: a number is never cut or
  // wrapped to fit, nor read up to a letter. A target holding a control
  // character is refused, and the log shows the character by its code.
  void copyOrderFieldsAreTakenWholeOrRefused() {
    FileReport(rig_.data, "20240312", "100000", {"THE ONLY REPORT"});
    rig_.options = WithCopying("quorlen4");
    QVERIFY(rig_.Start(testing::kNoPortIni));
    rig_.runtime().setIdleRunning(false);
    ProgramContext& ctx = rig_.app->context();
    const std::string target = out_.path().toStdString() + "/fields.txt";
    const std::string period = " 20240312 000000 20240312 235959";
    const struct {
      std::string words;
      const char* refused;  // what the log names; nullptr: accepted
    } cases[] = {
        {period, nullptr},
        {period + " 61 64 FALSE 999", nullptr},
        {" 202403121 000000 20240312 235959", "first day \"202403121\""},
        {" 20240312 0000000 20240312 235959", "first time \"0000000\""},
        {" 20240312 000000 20240312 2359590", "last time \"2359590\""},
        {period + " 65537 0", "filter \"65537\""},
        {period + " 62 0", "filter \"62\""},
        {period + " abc 0", "filter \"ABC\""},
        {period + " 1x 0", "filter \"1X\""},
        {period + " 0 65600", "exchange \"65600\""},
        {period + " 0 65", "exchange \"65\""},
        {period + " 0 0 FALSE 40000", "width \"40000\""},
        {period + " 0 0 FALSE 80a", "width \"80A\""},
    };
    for (const auto& c : cases) {
      const std::string macro = "COPY " + target + c.words;
      ctx.state.errorLog.EndRepeats();  // each refusal on a line of its own
      QCOMPARE(testing::SendCopyOrder("quorlen4", macro), std::string(c.refused ? "0" : "1"));
      if (c.refused != nullptr) {
        const std::string& line = ctx.state.errorLog.Pending().back();
        QVERIFY2(line.find(c.refused) != std::string::npos, (macro + "\n" + line).c_str());
        QVERIFY(!ctx.copyQueue.CopyQueueActive);
        continue;
      }
      for (int passes = 0; ctx.copyQueue.CopyQueueActive && passes < 50; ++passes) {
        rig_.runtime().AppIdle();
        QCoreApplication::processEvents();
      }
      QVERIFY(!ctx.copyQueue.CopyQueueActive);
      // Filter 61 and exchange 64 pass no report of exchange 0.
      QCOMPARE(testing::ReadFile(target).find("THE ONLY REPORT") != std::string::npos,
               c.words == period);
      QFile::remove(QString::fromStdString(target));
    }

    const std::string withNul = out_.path().toStdString() + std::string("/a\0b.txt", 8);
    QCOMPARE(testing::SendCopyOrder("quorlen4", "COPY " + withNul + period), std::string("0"));
    std::string none;
    QCOMPARE(ctx.state.errorLog.Flush(rig_.clock.Now(), none), 0);
    const std::string log = testing::ReadFile(rig_.data + "Errorlog.txt");
    QVERIFY2(log.find("/a<00>b.txt refused: target holds a control character") != std::string::npos,
             log.c_str());
    QVERIFY(log.find('\0') == std::string::npos);
    QVERIFY(!QFile::exists(out_.path() + "/a"));
    rig_.form->CloseWithoutQuestion();
  }

  // Alt+F11 is the viewer's key (also from the search form), and only where
  // the exports are on; "Copy" stays off while the export it raised is due,
  // whatever refreshes the menu.
  void altF11RaisesTheWeeklyExportFromTheViewer() {
    rig_.options = WithCopying("quorlen2");
    // No named exchange: the weekly export is over at once.
    testing::WriteFile(rig_.data + "Quorlen.Exc", "");
    QVERIFY(rig_.Start(testing::kNoPortIni));
    TMainForm& form = *rig_.form;
    rig_.runtime().setIdleRunning(false);
    FlatFileState& flat = rig_.app->program().copying().flat();
    PreferencesSettings& prefs = rig_.app->context().settings.preferences;
    QAction* copy = form.menuItem("CopyFunction1");
    QVERIFY(rig_.app->context().registry.HasMenuCommand("FlatFileNow"));

    prefs.FlatFileFlag = false;
    QTest::keyClick(form.viewBox(), Qt::Key_F11, Qt::AltModifier);
    QVERIFY(!flat.FlatFileWeeklyDue);
    QVERIFY2(copy->isEnabled(), "with the exports off nothing would give \"Copy\" back");
    // ... and the message line says why nothing happens.
    QCOMPARE(form.statusLine(2)->text(), QString(kFlatFileExportOff));

    prefs.FlatFileFlag = true;
    form.TerminalKeyDown(Qt::Key_F11, Qt::AltModifier);
    QVERIFY2(!flat.FlatFileWeeklyDue, "not a key of the live view");
    QTest::keyClick(form.viewBox(), Qt::Key_F11, Qt::AltModifier);
    QVERIFY(flat.FlatFileWeeklyDue);
    QVERIFY(flat.FlatFileWeekRaised);
    QVERIFY(!copy->isEnabled());
    form.RefreshMenu();
    QVERIFY2(!copy->isEnabled(), "a refresh of the menu keeps it off during the export");

    flat.FlatFileWeeklyDue = flat.FlatFileWeekRaised = false;
    QVERIFY(form.searchForm() != nullptr);
    QTest::keyClick(form.searchForm(), Qt::Key_F11, Qt::AltModifier);
    QVERIFY2(flat.FlatFileWeeklyDue, "the search form hands the viewer's keys on");
    // The export runs (no named exchange: it is over at once) and "Copy" is back.
    rig_.runtime().AppIdle();
    QVERIFY(!flat.FlatFileWeeklyDue);
    form.RefreshMenu();
    QVERIFY(copy->isEnabled());
  }

  // "Do Now" on a fresh folder, where no exchange has a name yet: the box
  // that tells the outcome says where exchanges are named, whole.
  void aFlatFileExportWithoutNamesSaysWhereExchangesAreNamed() {
    rig_.options = WithCopying("quorlen3");
    testing::WriteFile(rig_.data + "Quorlen.Exc", "");
    QVERIFY(rig_.Start(testing::kNoPortIni));
    TMainForm& form = *rig_.form;
    rig_.app->context().settings.preferences.FlatFileFlag = true;
    bool ordered = false;
    QTimer::singleShot(0, &form, [&] {
      auto* dialog = qobject_cast<TFlatFile1*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      QTest::mouseClick(dialog->DoNow1, Qt::LeftButton);
      ordered = true;
    });
    QVERIFY(rig_.app->context().registry.RunMenuCommand("FlatFile2"));
    QVERIFY(ordered);
    QMessageBox* box = nullptr;
    for (int pass = 0; pass < 50 && box == nullptr; ++pass) {
      rig_.runtime().AppIdle();
      box = form.findChild<QMessageBox*>("FlatFileOutcome");
    }
    QVERIFY(box != nullptr);
    QVERIFY2(box->text().endsWith("; exchanges are named under Menu, Exchanges"),
             qPrintable(box->text()));
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    QVERIFY(label != nullptr);
    QTRY_VERIFY2(label->isVisible() && label->heightForWidth(label->width()) <= label->height(),
                 "the text is cut");
    testing::ScreenShot(box, "FlatFileDoNowOnAFreshFolder");
    box->close();
  }

 private:
  // Two reports of 2024-03-12 (10:00 and 11:00, in one data file), and the
  // program started on them with the copying windows, hearing copy orders
  // sent to service; the day's index records and the data file.
  void StartOnTwoReports(const std::string& service, std::vector<TDayIndexRecord>& records,
                         std::string& dataFile) {
    FileReport(rig_.data, "20240312", "100000", {"FIRST REPORT", "ITS SECOND LINE"});
    FileReport(rig_.data, "20240312", "110000", {"SECOND REPORT"});
    rig_.options = WithCopying(service);
    QVERIFY(rig_.Start(testing::kNoPortIni));
    rig_.runtime().setIdleRunning(false);
    QCOMPARE(ReadDayIndex(DayIndexPath(rig_.data, "20240312"), records), 0);
    QCOMPARE(records.size(), std::size_t{2});
    dataFile = DayDataFilePath(rig_.data, records[0], std::vector<std::string>(65));
  }

  testing::FormRig rig_;
  QTemporaryDir out_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::CopyingProgramTest)
#include "copying_program_qtest.moc"
