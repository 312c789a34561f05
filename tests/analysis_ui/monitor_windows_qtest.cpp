// The report monitor's windows on the offscreen platform: rows drawn from the
// monitor, keys and double clicks reaching the viewer, the editor writing the
// definitions. QUORLEN_SCREEN_DIR set: the windows are saved there as PNGs.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "analysis/analysis_subsystem.h"
#include "analysis/report_monitor.h"
#include "analysis/ui/tmonlist1.h"
#include "analysis/ui/toverview1.h"
#include "core/rrn_table.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"
#include "viewer/store_fixture.h"

namespace quorlen {

namespace {

struct FakeViewer : MonitorViewer {
  bool viewing = false;
  std::vector<TDayIndexRecord> shown;
  void OpenViewer() override { viewing = true; }
  void DisplayReport(const TDayIndexRecord& r) override { shown.push_back(r); }
  void Esc1Click() override {}
};

void Save(QWidget& w, const char* name) {
  const QByteArray dir = qgetenv("QUORLEN_SCREEN_DIR");
  if (!dir.isEmpty()) w.grab().save(QString::fromLocal8Bit(dir) + "/" + name);
}

}  // namespace

class MonitorWindowsTest : public QObject {
  Q_OBJECT

 private:
  void File(const std::string& time, const std::string& line, std::uint8_t exchange,
            const std::string& date = "20240310") {
    FileLines(time, {line, "RESULT: EXECUTED", "  LINE 0815"}, exchange, date);
  }
  // A report of the lines after its header line.
  void FileLines(const std::string& time, const std::vector<std::string>& body,
                 std::uint8_t exchange, const std::string& date = "20240310") {
    testing::FixtureReport r;
    r.date = date;
    r.time = time;
    r.exchange = exchange;
    r.lines = {"    EXCH  " + date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6) +
               "  " + time};
    r.lines.insert(r.lines.end(), body.begin(), body.end());
    testing::FileFixtureReport(dir_->path(), ctx_->tables.ExchangeNames, r);
  }
  // The 300-ms timer's rebuild of today's list, run to its end.
  void Rebuild() {
    for (int i = 0; i < 3; ++i) monitor_->Tick100ms();
    RunJobs();
  }
  void RunJobs() {
    while (monitor_->IdleStep()) {
    }
    QCoreApplication::processEvents();
  }
  QTableView* Grid(int i) { return window_->grids[static_cast<std::size_t>(i)]; }

  std::unique_ptr<testing::TempDir> dir_;
  std::unique_ptr<FakeClock> clock_;
  std::unique_ptr<ProgramContext> ctx_;
  std::unique_ptr<AnalysisSubsystem> analysis_;
  std::unique_ptr<ReportMonitor> monitor_;
  std::unique_ptr<TOverView1> window_;
  FakeViewer viewer_;

 private slots:
  void init() {
    dir_ = std::make_unique<testing::TempDir>();
    clock_ = std::make_unique<FakeClock>(DateTime{2024, 3, 10, 12, 0, 0, 0});
    ctx_ = std::make_unique<ProgramContext>(*clock_);
    ctx_->state.WorkDir = dir_->path();
    ctx_->settings.preferences.QuorlenName = "Site A";
    dir_->WriteFile(kRrnFileName, " 00000 00 00 N\r\n 00100 05 00 N\r\n");
    ReadRrnLstFromFile(ctx_->state, ctx_->tables);
    ctx_->tables.ExchangeNames.fill("");
    ctx_->tables.ExchangeNames[1] = "NORTH";
    ctx_->tables.ExchangeNames[2] = "SOUTH";
    dir_->WriteFile("Quorlen.Mon",
                    "| 01 | 02 | CRTE | 01 | 01 | RESULT | 00 | 03 | 07 | 00 | 00 | 00|+\r\n"
                    "| 01 | 01 | DISP | 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|+\r\n");
    analysis_ = std::make_unique<AnalysisSubsystem>(*ctx_, ctx_->registry);
    monitor_ = std::make_unique<ReportMonitor>(*ctx_, analysis_->state());
    viewer_ = FakeViewer{};
    monitor_->SetViewer(&viewer_);
    window_ =
        std::make_unique<TOverView1>(*monitor_, *clock_, ctx_->settings.terminal, ctx_->state);
    monitor_->FormCreate();
  }
  void cleanup() {
    window_.reset();
    monitor_.reset();
    analysis_.reset();
    ctx_.reset();
    dir_.reset();
  }

  void rowsKeysAndDoubleClick() {
    File("100000", "CRTE-SUB:SUB=123;", 1);
    File("100500", "nothing here", 2);
    File("101000", "DISP-SUB:SUB=9;", 2);
    window_->show();
    for (int i = 0; i < 3; ++i) monitor_->Tick100ms();  // the 300-ms timer rebuilds
    RunJobs();
    QCOMPARE(window_->windowTitle(), QString("Report Monitor Site A"));
    QTableView* g = Grid(kTodayAll);
    QCOMPARE(g->model()->rowCount(), 2);
    QCOMPARE(g->model()->headerData(1, Qt::Horizontal).toString(), QString("Date Time"));
    QCOMPARE(g->model()->index(0, 3).data().toString(), QString("CRTE-SUB:SUB=123;"));
    QCOMPARE(g->model()->index(0, 5).data().toString(), QString("SULT: E"));
    QCOMPARE(g->model()->index(1, 2).data().toString(), QString("SOUTH"));
    Save(*window_, "monitor_today_all.png");

    // Up on row 1 would show the heading row: nothing.
    monitor_->SelectRow(kTodayAll, 1);
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Up);
    QVERIFY(viewer_.shown.empty());
    // Down shows the row below before the selection moves.
    monitor_->SelectRow(kTodayAll, 1);
    QTest::keyClick(g, Qt::Key_Down);
    QCOMPARE(viewer_.shown.size(), std::size_t{1});
    QCOMPARE(viewer_.shown[0].Time, std::string("101000"));

    // A double click switches to the viewer first, then shows the row.
    viewer_.viewing = false;
    const QRect cell = g->visualRect(g->model()->index(0, 1));
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(viewer_.viewing);
    QCOMPARE(viewer_.shown.back().Time, std::string("100000"));

    // The exchange tab lists one exchange's rows.
    window_->PageControl1->setCurrentIndex(1);
    QTest::mouseClick(window_->steps[1], Qt::LeftButton);  // ">>" from empty: first, then next
    QCoreApplication::processEvents();
    QCOMPARE(window_->ComboBox1->currentText(), QString("SOUTH"));
    QCOMPARE(Grid(kTodayOne)->model()->rowCount(), 1);
    Save(*window_, "monitor_today_one.png");

    // Another day: the date picked, "Extract", then its one-exchange tab.
    File("090000", "CRTE-SUB:SUB=7;", 1, "20240309");
    File("091500", "DISP-SUB:SUB=8;", 2, "20240309");
    QCOMPARE(window_->DateTimePicker1->date(), QDate(2024, 3, 10));  // the program's today
    window_->PageControl1->setCurrentIndex(2);
    window_->DateTimePicker1->setDate(QDate(2024, 3, 9));
    QTest::mouseClick(window_->Extract1, Qt::LeftButton);
    RunJobs();
    QCOMPARE(Grid(kOtherAll)->model()->rowCount(), 2);
    QCOMPARE(Grid(kOtherAll)->model()->index(1, 1).data().toString(),
             QString("2024:03:09-09:15:00"));
    Save(*window_, "monitor_other_day_all.png");
    window_->PageControl1->setCurrentIndex(3);
    QTest::mouseClick(window_->steps[3], Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(window_->ComboBox2->currentText(), QString("SOUTH"));
    QCOMPARE(Grid(kOtherOne)->model()->rowCount(), 1);
    QCOMPARE(Grid(kOtherOne)->model()->index(0, 3).data().toString(), QString("DISP-SUB:SUB=8;"));
    Save(*window_, "monitor_other_day_one.png");

    // Closing only hides; the monitor records on.
    window_->close();
    QVERIFY(monitor_->MonitorHidden);
  }

  // A day of 50,000 matches: today's list keeps the newest rows and says
  // how many older ones it dropped and where the whole day is listed.
  void largeDayRebuild() {
    // One coded body, 50,000 index records pointing at it.
    File("000000", "CRTE-X", 1);
    const std::vector<TDayIndexRecord> one = testing::ReadDay(dir_->path(), "20240310");
    QCOMPARE(one.size(), std::size_t{1});
    std::string bytes;
    for (int i = 0; i < 50000; ++i) {
      TDayIndexRecord r = one[0];
      char t[16];
      std::snprintf(t, sizeof t, "%02d%02d%02d", i / 3600 % 24, i / 60 % 60, i % 60);
      r.Time = t;
      bytes += EncodeDayIndexRecord(r);
    }
    const std::string indexPath = DayIndexPath(dir_->path(), "20240310");
    dir_->WriteFile(indexPath.substr(dir_->path().size()), bytes);
    monitor_->ExtractAllMonRecordsOfDay();
    int passes = 0;
    while (monitor_->IdleStep()) ++passes;
    QCoreApplication::processEvents();
    QVERIFY(passes >= 50000 / kMonitorBatch);
    QVERIFY(!monitor_->RebuildRunning);
    const QAbstractItemModel* today = Grid(kTodayAll)->model();
    QCOMPARE(today->rowCount(), kTodayRowLimit);
    QCOMPARE(today->index(kTodayRowLimit - 1, 1).data().toString(), QString("2024:03:10-13:53:19"));
    QCOMPARE(today->index(0, 1).data().toString(), QString("2024:03:10-11:06:40"));
    QCOMPARE(window_->panels[1]->text(),
             QString("Today's list keeps the newest %1 rows: %2 older dropped (the day's monitor "
                     "file keeps them; \"Other Day All\" lists the whole day from tomorrow)")
                 .arg(kTodayRowLimit)
                 .arg(50000 - kTodayRowLimit));
    Save(*window_, "monitor_today_bounded.png");
  }

  void editorWritesAndRefuses() {
    DateTime changed;
    TMonList1 editor(*clock_, changed, dir_->path());
    QCOMPARE(editor.windowTitle(), QString("Monitor string list"));
    QCOMPARE(editor.CheckListBox1->count(), 2);
    std::vector<std::string> said;
    editor.setMessage([&](const std::string& m) { said.push_back(m); });
    editor.setQuestion([](const std::string&) { return true; });
    QTest::mouseClick(editor.New, Qt::LeftButton);
    QCOMPARE(editor.New->text(), QString("Store New"));
    QCOMPARE(editor.spins[1]->maximum(), 99);
    QTest::keyClicks(editor.EditLine1, "a|b");
    QTest::mouseClick(editor.New, Qt::LeftButton);
    QCOMPARE(said.size(), std::size_t{1});
    editor.EditLine1->clear();
    QTest::keyClicks(editor.EditLine1, "abc-def");
    QTest::mouseClick(editor.New, Qt::LeftButton);
    QCOMPARE(editor.CheckListBox1->count(), 3);
    editor.show();
    Save(editor, "monitor_editor.png");
    QTest::mouseClick(editor.OkBnt1, Qt::LeftButton);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    const std::string text = dir_->ReadFile("Quorlen.Mon");
    QVERIFY(text.find("| 01 | 05 | ABC-DEF| 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|+\r\n") !=
            std::string::npos);
  }

  // Quorlen.Mon and the reports are Latin-1: the grid shows the bytes as
  // Latin-1, the editor lists them so, and a definition changed without a
  // typed character is stored with its own bytes, so the rebuild after OK
  // still finds the report.
  void latin1DefinitionsKeepTheirBytes() {
    const std::string stoerung = "ST\xD6RUNG", verif = "V\xC9RIF";
    dir_->WriteFile("Quorlen.Mon", "| 00 | 05 | " + stoerung + " | 01 | 02 | " + verif +
                                       " | 00 | 01 | 10 | 00 | 00 | 00|+\r\n");
    FileLines("100000", {"CMD " + stoerung + "-ALPHA X", verif + " here", "  LINE 0815"}, 1);
    window_->show();
    Rebuild();
    const QString shownCommand = QString("ST") + QChar(0xD6) + "RUNG-ALPHA";
    const QString shownExtract = QChar('V') + QString(QChar(0xC9)) + "RIF here";
    QTableView* g = Grid(kTodayAll);
    QCOMPARE(g->model()->rowCount(), 1);
    QCOMPARE(g->model()->index(0, 3).data().toString(), shownCommand);
    QCOMPARE(g->model()->index(0, 5).data().toString(), shownExtract);
    testing::ScreenShot(window_.get(), "monitor_latin1");

    // Menu > Commands: the item selected, Change without typing, OK.
    bool edited = false;
    QTimer::singleShot(0, this, [&] {
      auto* editor = qobject_cast<TMonList1*>(QApplication::activeModalWidget());
      QVERIFY(editor != nullptr);
      editor->setQuestion([](const std::string&) { return true; });
      QCOMPARE(editor->CheckListBox1->count(), 1);
      QListWidgetItem* item = editor->CheckListBox1->item(0);
      QVERIFY2(item->text().contains(QString("ST") + QChar(0xD6) + "RUNG"),
               qPrintable(item->text()));
      QVERIFY(item->text().contains(QString("V") + QChar(0xC9) + "RIF"));
      QTest::mouseClick(editor->CheckListBox1->viewport(), Qt::LeftButton, {},
                        editor->CheckListBox1->visualItemRect(item).center());
      QCOMPARE(editor->EditLine1->text(), QString("ST") + QChar(0xD6) + "RUNG");
      testing::ScreenShot(editor, "monitor_editor_latin1");
      QTest::mouseClick(editor->Change, Qt::LeftButton);
      QTest::mouseClick(editor->OkBnt1, Qt::LeftButton);
      edited = true;
    });
    window_->CommandList1Click();
    QVERIFY(edited);
    QCOMPARE(dir_->ReadFile("Quorlen.Mon"), "| 00 | 05 |" + stoerung + "| 01 | 02 | " + verif +
                                                "| 00 | 01 | 10| 00 | 00 | 00|+\r\n");
    Rebuild();
    QCOMPARE(g->model()->rowCount(), 1);
    QCOMPARE(g->model()->index(0, 3).data().toString(), shownCommand);
  }

  // A typed character is stored as its Latin-1 byte; one without a Latin-1
  // byte is not taken, a paste keeps the letters around it, and the dialog
  // says what it left out; the command text stops at what a stored report
  // line can hold, and says so; a longer one from the file is refused with
  // the reason.
  void editorTakesLatin1AndWhatCanMatch() {
    const std::string longText(300, 'L');
    dir_->WriteFile("Quorlen.Mon",
                    "| 01 | 05 | " + longText + " | 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|+\r\n");
    DateTime changed;
    TMonList1 editor(*clock_, changed, dir_->path());
    std::vector<std::string> said;
    editor.setMessage([&](const std::string& m) { said.push_back(m); });
    editor.setQuestion([](const std::string&) { return true; });
    editor.show();

    QTest::mouseClick(editor.New, Qt::LeftButton);
    // Typed as a keyboard types them, whatever their key.
    for (QChar c : QString("PR") + QChar(0xFC) + "F" + QChar(0x3A9) + "X") {
      QTest::sendKeyEvent(QTest::Click, editor.EditLine1, Qt::Key_unknown, QString(c), {});
    }
    QCOMPARE(editor.EditLine1->text(), QString("PR") + QChar(0xFC) + "FX");
    QVERIFY2(editor.EditNote->text().contains(QChar(0x3A9)), qPrintable(editor.EditNote->text()));
    QTest::mouseClick(editor.New, Qt::LeftButton);
    QVERIFY(said.empty());
    QVERIFY(editor.EditNote->text().isEmpty());

    // A paste: the Latin-1 letters stay, the euro sign alone goes, and the
    // note under the boxes names it.
    QTest::mouseClick(editor.New, Qt::LeftButton);
    editor.EditLine1->insert(QString("PREIS ") + QChar(0x20AC) + " " + QChar(0xE9) + "T" +
                             QChar(0xE9));
    QCOMPARE(editor.EditLine1->text(), QString("PREIS  ") + QChar(0xE9) + "T" + QChar(0xE9));
    QVERIFY(editor.EditNote->isVisible());
    QVERIFY2(editor.EditNote->text().contains(QChar(0x20AC)), qPrintable(editor.EditNote->text()));
    testing::ScreenShot(&editor, "monitor_editor_paste_dropped");
    QTest::mouseClick(editor.New, Qt::LeftButton);

    // 300 characters pasted: 255 stay, and the note says the rest was cut.
    QTest::mouseClick(editor.New, Qt::LeftButton);
    editor.EditLine1->insert(QString(300, 'A'));
    QCOMPARE(editor.EditLine1->text().size(), qsizetype{255});
    QVERIFY2(editor.EditNote->text().contains("Cut to 255 characters (45 more left out)"),
             qPrintable(editor.EditNote->text()));
    testing::ScreenShot(&editor, "monitor_editor_long");
    QTest::mouseClick(editor.New, Qt::LeftButton);
    QVERIFY(said.empty());

    // The definition from the file: shown whole, refused on Change.
    const int row = [&] {
      for (int i = 0; i < editor.CheckListBox1->count(); ++i) {
        if (editor.CheckListBox1->item(i)->text().contains("LLLL")) return i;
      }
      return -1;
    }();
    QVERIFY(row >= 0);
    QListWidgetItem* item = editor.CheckListBox1->item(row);
    QTest::mouseClick(editor.CheckListBox1->viewport(), Qt::LeftButton, {},
                      editor.CheckListBox1->visualItemRect(item).center());
    QCOMPARE(editor.EditLine1->text().size(), qsizetype{300});
    QTest::mouseClick(editor.Change, Qt::LeftButton);
    QCOMPARE(said.size(), std::size_t{1});
    QVERIFY2(said[0].find("at most 255 characters") != std::string::npos, said[0].c_str());
    QTest::mouseClick(editor.Delete1, Qt::LeftButton);

    QTest::mouseClick(editor.OkBnt1, Qt::LeftButton);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    const std::string text = dir_->ReadFile("Quorlen.Mon");
    QVERIFY(text.find("| 01 | 05 | PR\xFC"
                      "FX| 00 |") != std::string::npos);
    QVERIFY(text.find("| 01 | 05 | " + std::string(255, 'A') + "| 00 |") != std::string::npos);
    QVERIFY(text.find(longText) == std::string::npos);
  }

  // OK on a folder where "Quorlen.Mon" cannot be written: the editor stays
  // open with its edits and says which file and why.
  void editorStaysOpenWhenTheFileCannotBeWritten() {
    DateTime changed;
    const std::string gone = dir_->path() + "gone/";
    TMonList1 editor(*clock_, changed, gone);
    std::vector<std::string> said;
    editor.setMessage([&](const std::string& m) { said.push_back(m); });
    editor.setQuestion([](const std::string&) { return true; });
    QTest::mouseClick(editor.New, Qt::LeftButton);
    QTest::keyClicks(editor.EditLine1, "abc-def");
    QTest::mouseClick(editor.New, Qt::LeftButton);
    QCOMPARE(editor.CheckListBox1->count(), 1);
    editor.show();
    QTest::mouseClick(editor.OkBnt1, Qt::LeftButton);
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.result(), 0);
    QCOMPARE(said.size(), std::size_t{1});
    QVERIFY2(said[0].find(gone + "Quorlen.Mon") != std::string::npos, said[0].c_str());
    QVERIFY2(said[0].find("No such file") != std::string::npos, said[0].c_str());
    QCOMPARE(editor.CheckListBox1->count(), 1);  // the edits stay
  }
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::MonitorWindowsTest)
#include "monitor_windows_qtest.moc"
