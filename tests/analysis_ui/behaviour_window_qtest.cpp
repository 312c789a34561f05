// The behaviour indicator on the real main window: made at start-up with its
// setting, shown by its menu item, freed and made again by the Preferences.
#include <QAction>
#include <QFontInfo>
#include <QListView>
#include <QPushButton>
#include <QtTest>

#include "analysis/ui/tbehaviorform.h"
#include "mainwindow/ui/settings_dialogs.h"
#include "mainwindow/ui/tpreferencesdlg.h"
#include "support/form_rig.h"
#include "support/qtest_main.h"

namespace quorlen {

constexpr const char* kIni =
    "[Preferences]\r\nConfirmClose=FALSE\r\nBehaviorValues=TRUE\r\n[Port]\r\nComPort1=COMB\r\n";

class BehaviourWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { rig_.InitTestCase(); }
  void init() { rig_.Init(); }
  void cleanup() { rig_.Stop(); }

  void madeHiddenAtStartUpAndShownByItsMenuItem() {
    QVERIFY(rig_.Start(kIni));
    TBehaviorForm* window = ShownByItsMenuItem();
    QVERIFY(window != nullptr);
    // The columns of the lines line up: a fixed-pitch font in every list.
    for (QListView* list :
         {window->BehaviorBox, window->ZoomBox1, window->ReloadBox, window->ReloadBox1}) {
      QVERIFY(QFontInfo(list->font()).fixedPitch());
    }
    window->HideBtnClick();
    QVERIFY(!window->isVisible());
  }

  // Hide stops the pop-up's blink colour as well as the sound.
  void hideClearsThePopUpBlinkColour() {
    QVERIFY(rig_.Start(kIni));
    TBehaviorForm* window = ShownByItsMenuItem();
    QVERIFY(window != nullptr);
    rig_.app->program().callOut().state().PopUpBlinkColour = 3;
    window->HideBtnClick();
    QCOMPARE(int{rig_.app->program().callOut().state().PopUpBlinkColour}, 0);
  }

  // The Reload page's day buttons put the last valid day back over a typed
  // text that is no date.
  void dayButtonsRestoreTheLastValidDay() {
    QVERIFY(rig_.Start(kIni));
    TBehaviorForm* window = ShownByItsMenuItem();
    QVERIFY(window != nullptr);
    QCOMPARE(window->DateInput->text(), QString("20240310"));
    window->SpinButton1DownClick();
    QCOMPARE(window->DateInput->text(), QString("20240309"));
    window->DateInput->setText("2024O3O8");
    window->SpinButton1DownClick();
    QCOMPARE(window->DateInput->text(), QString("20240309"));
    window->SpinButton1UpClick();
    window->SpinButton1UpClick();
    window->SpinButton1UpClick();  // tomorrow stays
    QCOMPARE(window->DateInput->text(), QString("20240311"));
  }

  void preferencesFreeAndMakeTheWindow() {
    QVERIFY(rig_.Start(kIni));
    AnalysisSubsystem& analysis = rig_.app->program().analysis();
    analysis.state().KpiTimers[4] = T_KpiTimer{true, 3, "20240310:1200;CATT=         1;"};
    QPointer<QWidget> first = dynamic_cast<QWidget*>(analysis.behaviourWindow());
    SwitchInPreferences();
    QVERIFY(first.isNull());  // freed
    QCOMPARE(analysis.behaviourWindow(), nullptr);
    QCOMPARE(analysis.behaviourLists(), nullptr);
    QVERIFY(!rig_.form->menuItem("Behavior1")->isVisible());
    QCOMPARE(analysis.state().KpiTimers[4].Text, std::string());

    SwitchInPreferences();
    QVERIFY(ShownByItsMenuItem() != nullptr);
  }

 private:
  // The behaviour window, hidden, then shown by its menu item (visible and
  // enabled); null when a check fails.
  TBehaviorForm* ShownByItsMenuItem() {
    auto* window = dynamic_cast<TBehaviorForm*>(rig_.app->program().analysis().behaviourWindow());
    if (window == nullptr) return nullptr;
    [&] { QVERIFY(!window->isVisible()); }();
    QAction* item = rig_.form->menuItem("Behavior1");
    [&] {
      QVERIFY(item->isVisible());
      QVERIFY(item->isEnabled());
    }();
    item->trigger();
    [&] { QVERIFY(window->isVisible()); }();
    return QTest::currentTestFailed() ? nullptr : window;
  }

  // The Preferences dialog with its "Show behavior screen" box clicked.
  void SwitchInPreferences() {
    SettingsDialogs& dialogs = rig_.form->settingsDialogs();
    dialogs.runner().driver = [](QDialog& d) {
      dynamic_cast<TPreferencesDlg&>(d).box("BehaviorBox1")->click();
      d.findChild<QPushButton*>("OKBtn")->click();
    };
    dialogs.PreferencesClick();
  }

  testing::FormRig rig_;
};

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::BehaviourWindowTest)
#include "behaviour_window_qtest.moc"
