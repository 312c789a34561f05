// The behaviour indicator window over its lists, offscreen.
#include <unistd.h>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "analysis/analysis_subsystem.h"
#include "analysis/behaviour_reload.h"
#include "analysis/behaviour_values.h"
#include "analysis/ui/tbehaviorform.h"
#include "core/day_index.h"
#include "core/folders.h"
#include "core/program_context.h"
#include "core/store_paths.h"
#include "platform/file_io.h"
#include "support/qtest_main.h"
#include "support/screenshots.h"
#include "support/temp_dir.h"

namespace quorlen {

// Records every forwarded key and counts each other call the form makes on its main window, so a
// test can check which main-window action a key or button reached; ChooseExchange always answers
// 0.
class FakeBehaviourMain : public BehaviourMainWindow {
 public:
  void ForwardKey(int key, Qt::KeyboardModifiers) override { keys.push_back(key); }
  void ToggleImport() override { ++imports; }
  void WriteTerminalSettings() override { ++settingsWritten; }
  void StopSound() override { ++stops; }
  void ClearPopUpBlinkColour() override { ++blinkCleared; }
  int ChooseExchange() override { return 0; }
  std::vector<int> keys;
  int imports = 0;
  int settingsWritten = 0;
  int stops = 0;
  int blinkCleared = 0;
};

// Builds one behaviour line in its fixed columns: the exchange padded to 18, the total "     400",
// the BHI right-aligned in three places, '%', the ssf text and " : --". For example, Line("EXCH5",
// 79, " 95%") puts "EXCH5" and 13 spaces before "     400  79% 95% : --".
std::string Line(const std::string& exchange, int bhi, const std::string& ssf) {
  std::string name = exchange;
  name.resize(18, ' ');
  std::string total = "     400";
  std::string b = std::to_string(bhi);
  // Left-pads the BHI to three characters, so 7 gives "  7" and 90 gives " 90".
  b.insert(0, 3 - b.size(), ' ');
  return "2004-03-16  10:15:00 " + name + total + " " + b + "%" + ssf + " : --";
}

class BehaviourFormTest : public QObject {
  Q_OBJECT

 private slots:
  // Makes a fresh fixture for each test. The reload and the form hold references into the context
  // and the lists, so they are made after them, and the form reports to main_.
  void init() {
    clock_ = std::make_unique<FakeClock>(DateTime{2004, 3, 16, 10, 30, 0, 0});
    ctx_ = std::make_unique<ProgramContext>(*clock_);
    ctx_->state.WorkDir = dir_.path();
    analysis_ = std::make_unique<AnalysisSubsystem>(*ctx_, ctx_->registry);
    lists_ = std::make_unique<BehaviourLists>();
    reload_ = std::make_unique<BehaviourReload>(ctx_->clock, ctx_->state, ctx_->tables,
                                                ctx_->settings, analysis_->state(), *lists_);
    form_ = std::make_unique<TBehaviorForm>(ctx_->clock, ctx_->settings, ctx_->state, ctx_->tables,
                                            *lists_, reload_.get(), main_);
  }
  // Everything goes in the reverse order of its making: the subsystem and
  // the window hold the context or its parts, and the context holds the clock.
  void cleanup() {
    form_.reset();
    reload_.reset();
    lists_.reset();
    analysis_.reset();
    ctx_.reset();
    clock_.reset();
  }

  // The table pins BehaviourLineRed at the threshold 80. A BHI of 79 with an ssf of 95% is red,
  // and so is 85 with 70%. A BHI of 85 with a blank ssf is not red, and neither is 80 with 80%.
  void coloursFollowTheThreshold() {
    struct {
      int bhi;
      const char* ssf;
      bool red;
    } const cases[] = {
        {79, " 95%", true}, {85, " 70%", true}, {85, "   %", false}, {80, " 80%", false}};
    for (const auto& c : cases) {
      QCOMPARE(BehaviourLineRed(Line("EXCH5", c.bhi, c.ssf), 80), c.red);
    }
    lists_->BehaviorBox.Add(Line("EXCH5", 79, " 95%"));
    const QModelIndex row = form_->BehaviorBox->model()->index(0, 0);
    // The list model colours the row with the same rule, using the form's alarm value.
    QCOMPARE(row.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    ctx_->settings.terminal.BehaviorAlarmValue = 11;
    // From 11, five down clicks would reach 6, but the value stops at 10 and the label shows "
    // 10".
    for (int i = 0; i < 5; ++i) form_->SpinButton2DownClick();
    QCOMPARE(ctx_->settings.terminal.BehaviorAlarmValue, std::int16_t{10});
    QCOMPARE(form_->BehaviorAlarmValueText->text(), QString(" 10"));
    // At the threshold 10 the same row turns black: changing the alarm value recolours rows
    // already listed.
    QCOMPARE(row.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    ctx_->settings.terminal.BehaviorAlarmValue = 100;
    // At 100 an up click leaves the value at 100.
    form_->SpinButton2UpClick();
    QCOMPARE(ctx_->settings.terminal.BehaviorAlarmValue, std::int16_t{100});
  }

  void zoomOnTheSelectedExchangeAndNewLinesJoinIt() {
    // Two of the three lines are NORTH, so zooming on row 2 gathers both NORTH lines into
    // ZoomBox1.
    for (const char* ex : {"NORTH", "SOUTH", "NORTH"})
      lists_->BehaviorBox.Add(Line(ex, 90, "   %"));
    form_->show();
    form_->BehaviorBox->setCurrentIndex(form_->BehaviorBox->model()->index(2, 0));
    QCOMPARE(lists_->BehaviorBox.Selected(), 2);
    QTest::keyClick(form_->BehaviorBox, Qt::Key_Return);
    QCOMPARE(lists_->ZoomMode, 1);
    QCOMPARE(lists_->ZoomBox1.Count(), std::size_t{2});
    QCOMPARE(form_->Zoom1->text(), QString("UnZoom"));
    // A second click on the zoom button ends the zoom. It empties ZoomBox1 and turns the button
    // text back to "Zoom".
    form_->Zoom1Click();
    QCOMPARE(lists_->ZoomMode, 0);
    QCOMPARE(lists_->ZoomBox1.Count(), std::size_t{0});
    QCOMPARE(form_->Zoom1->text(), QString("Zoom"));
  }

  void deleteActsAtOnceAndOtherKeysGoToTheMainWindow() {
    for (int i = 0; i < 3; ++i) lists_->BehaviorBox.Add(Line("EXCH5", 90 + i, "   %"));
    form_->show();
    form_->BehaviorBox->setCurrentIndex(form_->BehaviorBox->model()->index(2, 0));
    ctx_->state.StoreBusy = true;  // nothing to wait for: one thread
    // Delete removes the selected last row without waiting on StoreBusy. The selection moves to
    // the new last row, 1.
    QTest::keyClick(form_->BehaviorBox, Qt::Key_Delete);
    QCOMPARE(lists_->BehaviorBox.Count(), std::size_t{2});
    QCOMPARE(lists_->BehaviorBox.Selected(), 1);
    // F8 is not handled by the form, so it goes to the main window's ForwardKey.
    QTest::keyClick(form_->BehaviorBox, Qt::Key_F8);
    QCOMPARE(main_.keys, std::vector<int>{Qt::Key_F8});
    // Ctrl+F6 on the hide button reaches the main window's ToggleImport.
    QTest::keyClick(form_->HideBtn, Qt::Key_F6, Qt::ControlModifier);
    QCOMPARE(main_.imports, 1);
  }

  void saveAsksBeforeAppending() {
    lists_->BehaviorBox.Add(Line("EXCH5", 77, "   %"));
    const std::string path = dir_ / "saved.txt";
    std::string title;
    // The hook answers in place of a file dialog and keeps the title it was asked with.
    form_->chooseSaveFile = [&](const std::string& t) {
      title = t;
      return path;
    };
    const std::string record =
        "2004-03-16 ; 10:15:00 ; EXCH5               ;    400 ;  77% ;  : -- ;  ; \r\n";
    form_->Save1Click();
    QCOMPARE(title, std::string("Save this list to a file (1)"));
    QCOMPARE(dir_.ReadFile("saved.txt"), record);
    // Once the file exists, each save asks about appending. Yes adds a second record, Cancel
    // leaves the file as it was, and No overwrites it with one record.
    for (auto [answer, expected] :
         {std::pair{TBehaviorForm::AppendAnswer::kYes, record + record},
          std::pair{TBehaviorForm::AppendAnswer::kCancel, record + record},
          std::pair{TBehaviorForm::AppendAnswer::kNo, record}}) {
      // The answer is copied into the hook because the form keeps the hook after this loop pass
      // ends.
      form_->askAppend = [a = answer] { return a; };
      form_->Save1Click();
      QCOMPARE(dir_.ReadFile("saved.txt"), expected);
    }
  }

  // A list saved over a link is refused with the reason, and one added to a
  // file with a second name or to the program's own day file is too: what
  // they lead to keeps its bytes.
  void saveNeverWritesThroughALinkOrASecondName() {
    lists_->BehaviorBox.Add(Line("EXCH5", 77, "   %"));
    dir_.WriteFile("kept.txt", "the user's own");
    // The symbolic link and the hard link both lead to kept.txt, so a write through either would
    // change its bytes.
    QCOMPARE(::symlink((dir_ / "kept.txt").c_str(), (dir_ / "link.txt").c_str()), 0);
    QCOMPARE(::link((dir_ / "kept.txt").c_str(), (dir_ / "second.txt").c_str()), 0);
    // The program's own record of a day, in its data folder.
    dir_.WriteFile("BHI/20240312.TXT", "the day's records");
    using Answer = TBehaviorForm::AppendAnswer;
    const struct {
      const char* name;
      Answer answer;
      const char* why;
    } cases[] = {{"link.txt", Answer::kNo, ": a symbolic link"},
                 {"second.txt", Answer::kYes, ": a second name of another file"},
                 {"BHI/20240312.TXT", Answer::kYes, ": a file of the behaviour records"}};
    for (const auto& c : cases) {
      const std::string path = dir_ / c.name;
      form_->chooseSaveFile = [path](const std::string&) { return path; };
      form_->askAppend = [a = c.answer] { return a; };
      QString shown;
      // The refusal box is modal, so Save1Click does not return while it is open. This zero timer
      // runs inside the box's event loop, reads its text, takes a screenshot and closes it.
      QTimer::singleShot(0, form_.get(), [&shown, name = c.name] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // With no box open, shown stays empty and the check below fails, printing that empty text.
        if (box == nullptr) return;
        shown = box->text();
        testing::ScreenShot(box, "BehaviourSaveRefused_" + QString(name).replace('/', '_'));
        box->close();
      });
      form_->Save1Click();
      QCoreApplication::processEvents();  // no look for a box after this one
      QVERIFY2(shown.endsWith(c.why), qPrintable(shown));
    }
    // Both files the refused saves led to still hold their bytes.
    QCOMPARE(dir_.ReadFile("kept.txt"), std::string("the user's own"));
    QCOMPARE(dir_.ReadFile("BHI/20240312.TXT"), std::string("the day's records"));
  }

  void cancelStopsALongReloadDrivenByTheIdleTimer() {
    // A day of 50,000 records, none of them behaviour reports: the reload
    // walks the whole index a slice at a time.
    TDayIndexRecord rec;
    rec.Date = "20040316";
    rec.Time = "101500";
    rec.Rrn = 100;
    std::string index;
    // All 50,000 records are the same, so the reload finds nothing to list and just counts through
    // them.
    for (int i = 0; i < 50000; ++i) index += EncodeDayIndexRecord(rec);
    const std::string path = DayIndexPath(ctx_->state.WorkDir, "20040316");
    // Creates the index folder, the path up to its last slash, before the index file is written.
    QVERIFY(CreateQuorlenPath(path.substr(0, path.rfind('/') + 1)).ok);
    QCOMPARE(WriteFileAtomic(path, index), 0);
    // The idle pass as the program's runtime runs it while work is left
    // (`QtRuntime`'s idle driver): a zero timer.
    QTimer idle;
    idle.setInterval(0);
    connect(&idle, &QTimer::timeout, this, [this] {
      // The lambda does nothing once the reload stops, so the timer can keep firing after Cancel
      // without effect.
      if (!reload_->Running()) return;
      // Each pass handles 50 records, so 500 done means at least ten passes of the timer.
      reload_->Step(50);
      form_->ReloadProgress();
    });
    idle.start();
    form_->show();
    form_->PageCntl->setCurrentIndex(1);
    form_->DateInput->setText("20040316");
    QTest::mouseClick(form_->ReloadBtn, Qt::LeftButton);
    QVERIFY(reload_->Running());
    QVERIFY(!form_->ReloadBtn->isEnabled());
    QVERIFY(form_->Cancel1->isVisible());
    // QTRY_VERIFY runs the event loop while it waits, which lets the zero timer drive the reload
    // as the window does at run time.
    QTRY_VERIFY(reload_->Done() >= 500);  // the timer fires and the window stays live
    QVERIFY(form_->ReloadStatus->text().endsWith(" / 50000"));
    QTest::mouseClick(form_->Cancel1, Qt::LeftButton);
    QTRY_VERIFY(!reload_->Running());
    // Cancel stopped the reload before it reached the end of the index.
    QVERIFY(reload_->Done() < 50000);
    // Stopping also clears the subsystem's running flag and gives the Reload button back its
    // enabled state and text.
    QVERIFY(!analysis_->state().BehaviorReloadRunning);
    QVERIFY(form_->ReloadBtn->isEnabled());
    QVERIFY(!form_->Cancel1->isVisible());
    QCOMPARE(form_->ReloadBtn->text(), QString("Reload"));
  }

  // In its narrow default width the Reload page shows the whole date and
  // its commands, and the check boxes their whole texts.
  void theDefaultWidthCutsNoControlShort() {
    form_->show();
    form_->PageCntl->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const QFontMetrics fm(form_->DateInput->font());
    // The date box must be wider than the eight digits drawn in its own font.
    QVERIFY(form_->DateInput->width() > fm.horizontalAdvance("20040316"));
    for (QWidget* w : std::initializer_list<QWidget*>{form_->ReloadBtn, form_->ExchangeSelect,
                                                      form_->BehaviorBringToFront1,
                                                      form_->PlaySound1, form_->DoBhiOverView}) {
      // Each control must be at least as wide as its size hint, so that none of its text is cut.
      QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
    }
    testing::ScreenShot(form_.get(), "behaviour_reload_default_width");
  }

  void screenshot() {
    for (int i = 0; i < 12; ++i) {
      // Twelve lines cycle through three exchanges, with BHIs 70 to 92, and odd rows carry a 95%
      // ssf.
      lists_->BehaviorBox.Add(Line(i % 3 == 0   ? "STOCKHOLM"
                                   : i % 3 == 1 ? "NORTH"
                                                : "SOUTH",
                                   70 + i * 2, i % 2 ? " 95%" : "   %"));
    }
    // The size is set before show so that the window opens at 640 by 420 for the screenshot.
    ctx_->settings.terminal.BehaviorScreenWidth = 640;
    ctx_->settings.terminal.BehaviorScreenHeight = 420;
    form_->show();
    lists_->BehaviorBox.SelectLast();
    QCoreApplication::processEvents();
    testing::ScreenShot(form_.get(), "behaviour_current");
    // The Reload page with a reloaded day.
    for (int i = 0; i < 9; ++i) {
      lists_->ReloadBox.Add(Line(i % 2 ? "NORTH" : "SOUTH", 76 + i * 3, i % 3 ? " 92%" : "   %"));
    }
    lists_->ReloadBox.SelectLast();
    form_->PageCntl->setCurrentIndex(1);
    form_->DateInput->setText("20040316");
    QCoreApplication::processEvents();
    testing::ScreenShot(form_.get(), "behaviour_reload");
  }

 private:
  testing::TempDir dir_;
  std::unique_ptr<FakeClock> clock_;
  std::unique_ptr<ProgramContext> ctx_;
  std::unique_ptr<AnalysisSubsystem> analysis_;
  std::unique_ptr<BehaviourLists> lists_;
  std::unique_ptr<BehaviourReload> reload_;
  // main_ is declared before form_, so it is destroyed after the form, which holds a reference to
  // it. dir_ comes first and is destroyed last, after everything that used the folder.
  FakeBehaviourMain main_;
  std::unique_ptr<TBehaviorForm> form_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::BehaviourFormTest)
#include "behaviour_form_qtest.moc"
