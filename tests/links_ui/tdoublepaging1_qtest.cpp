// The double-paging window over its model: the settings shown, the password
// masked, the command buttons queuing requests, refusals and OK's wait.

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QtTest>

#include "core/program_context.h"
#include "core/settings.h"
#include "links/ui/tdoublepaging1.h"
#include "support/qtest_main.h"

namespace quorlen {

// QtTest runs init before each slot and cleanup after it, so every test starts from a fresh
// context, temporary folder, model and shown window.
class TDoublePaging1Test : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void showsTheSettingsWithThePasswordMasked();
  void buttonsQueueRequestsAndBarsAreRefused();
  void okWritesWaitsAndHidesCancelDropsEdits();
  void theSubsystemMakesAndShowsIt();

 private:
  PreferencesSettings& pref() { return ctx_->settings.preferences; }
  // Valid only after CreateStartupLists in init has made the lists; this is the send queue that
  // the command buttons append their requests to.
  StringList& queue() { return *ctx_->lists.SendMsgQueue; }
  // The settings file in the temporary work folder: the command buttons must leave it absent and
  // OK must create it.
  bool SettingsWritten() const { return QFile::exists(dir_->path() + "/" + kSettingsFileName); }

  std::unique_ptr<QTemporaryDir> dir_;
  // Declared ahead of ctx_, which init builds over it.
  FakeClock clock_;
  std::unique_ptr<ProgramContext> ctx_;
  // Handed to the model in init, and the model clears it when deactivation is queued; it is a
  // fixture member so that it outlives the model.
  bool on_ = true;
  std::unique_ptr<DoublePagingModel> model_;
  std::unique_ptr<TDoublePaging1> window_;
};

void TDoublePaging1Test::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  ctx_ = std::make_unique<ProgramContext>(clock_);
  ctx_->state.WorkDir = dir_->path().toStdString() + "/";
  CreateStartupLists(*ctx_);
  pref().DoublePaging = true;
  pref().DoublePagingExecuteVia = 2;
  pref().ActivateValue = 1234;
  pref().MMCUserid = "OPER";
  pref().MMCPassword = "PW";
  on_ = true;
  model_ = std::make_unique<DoublePagingModel>(ctx_->settings, ctx_->state, ctx_->lists, on_);
  window_ = std::make_unique<TDoublePaging1>(*model_);
  // A short wait, so that QTRY_VERIFY sees the window hide well inside its timeout after OK.
  window_->okWaitMs = 30;
  window_->ShowAndRaise();
}

// Torn down in reverse order of building: the window before the model it shows, the model before
// the context it refers to, and the folder last.
void TDoublePaging1Test::cleanup() {
  window_.reset();
  model_.reset();
  ctx_.reset();
  dir_.reset();
}

void TDoublePaging1Test::showsTheSettingsWithThePasswordMasked() {
  TDoublePaging1& w = *window_;
  QCOMPARE(w.windowTitle(), QString("Double Paging Control"));
  QCOMPARE(w.Status1->text(), QString("Quorlen assumes DoublePaging is ON"));
  QCOMPARE(w.DoublePagingExecuteVia1->checkedId(), 0);  // 2 shows as "NVXCOM"
  QCOMPARE(w.DoublePagingExecuteVia1->checkedButton()->text(), QString("NVXCOM"));
  // The value is right-aligned in 14 characters: 10 spaces, then 1234.
  QCOMPARE(w.ActivateValue1->text(), QString(10, ' ') + "1234");
  QCOMPARE(w.MMCPassword1->echoMode(), QLineEdit::Password);
  // Eight stars whatever the stored password's length; PW has only two characters.
  QCOMPARE(w.MMCPassword1->text(), QString("********"));
  QVERIFY(!w.MMCPassword1->displayText().contains("PW"));
  // A picture of the window when QUORLEN_SCREENS names a folder.
  const QByteArray screens = qgetenv("QUORLEN_SCREENS");
  if (!screens.isEmpty()) w.grab().save(QString::fromLocal8Bit(screens) + "/double_paging.png");
}

void TDoublePaging1Test::buttonsQueueRequestsAndBarsAreRefused() {
  TDoublePaging1& w = *window_;
  // Activate first takes every field into the settings, so the shown button 0 replaces the stored
  // 2, as the check below shows.
  QTest::mouseClick(w.ActivateDoublePaging1, Qt::LeftButton);
  QCOMPARE(queue().size(), std::size_t{1});
  QCOMPARE(queue().back(), std::string("NVXCom|00001|4323|OPER|PW|MODIFY-MSC-DATA:PAGRETRY=1;"));
  QVERIFY(!SettingsWritten());  // the buttons take the fields in memory only
  QCOMPARE(pref().DoublePagingExecuteVia, std::int16_t{0});

  QTest::mouseClick(w.DeactivateDoublePaging1, Qt::LeftButton);
  QCOMPARE(queue().back(), std::string("NVXCom|00001|4323|OPER|PW|MODIFY-MSC-DATA:PAGRETRY=0;"));
  // Deactivation clears the model's flag, and the status line follows it.
  QVERIFY(!on_);
  QCOMPARE(w.Status1->text(), QString("Quorlen assumes DoublePaging is OFF"));

  // A bar would shift the receiver's fields: refused, nothing taken or sent,
  // the edit left for the user to mend.
  w.MMCUserid1->setText("OP|ER");
  QTest::mouseClick(w.DisplayStatusBtn1, Qt::LeftButton);
  QCOMPARE(queue().size(), std::size_t{2});
  QVERIFY(w.lastMessage().contains("|"));
  QCOMPARE(pref().MMCUserid, std::string("OPER"));
  QCOMPARE(w.MMCUserid1->text(), QString("OP|ER"));
  // The refusal is a message box owned by the window and still open after the click returns; it is
  // closed before the next attempt.
  auto* box = w.findChild<QMessageBox*>();
  QVERIFY(box != nullptr && box->isVisible());
  box->close();
  // A bar in the password is refused the same way: the queue stays at two and the stored password
  // is unchanged.
  w.MMCPassword1->setText("p|w");
  w.MMCUserid1->setText("OPER");
  QTest::mouseClick(w.DisplayStatusBtn1, Qt::LeftButton);
  QCOMPARE(queue().size(), std::size_t{2});
  QCOMPARE(pref().MMCPassword, std::string("PW"));

  w.MMCPassword1->setText("NEWPW");
  // Via button 1 makes the request start with Kelpo instead of NVXCom; the new password goes into
  // the request and the field shows stars again.
  w.DoublePagingExecuteVia1->button(1)->setChecked(true);
  QTest::mouseClick(w.DisplayStatusBtn1, Qt::LeftButton);
  QCOMPARE(queue().back(), std::string("Kelpo|00001|4323|OPER|NEWPW|DISPLAY-MSC-DATA;"));
  QCOMPARE(w.MMCPassword1->text(), QString("********"));
}

void TDoublePaging1Test::okWritesWaitsAndHidesCancelDropsEdits() {
  TDoublePaging1& w = *window_;
  // OK reads the leading number from the text, so " -5x" gives -5, and rewrites the field
  // right-aligned in 14 characters: 12 spaces, then -5.
  w.DeactivateValue1->setText(" -5x");
  QTest::mouseClick(w.OkBtn1, Qt::LeftButton);
  QCOMPARE(pref().DeactivateValue, -5);
  QVERIFY(SettingsWritten());
  // During okWaitMs the button reads Wait and is disabled; after the wait the window hides and the
  // button is restored.
  QCOMPARE(w.OkBtn1->text(), QString("Wait"));
  QVERIFY(!w.OkBtn1->isEnabled());
  QCOMPARE(w.DeactivateValue1->text(), QString(12, ' ') + "-5");
  QTRY_VERIFY(w.isHidden());
  QCOMPARE(w.OkBtn1->text(), QString("OK"));
  QVERIFY(w.OkBtn1->isEnabled());
  // OK writes the settings but queues no request.
  QVERIFY(queue().empty());

  w.ShowAndRaise();
  w.MMCUserid1->setText("SOMEONE");
  // Cancel hides at once and reloads the fields from the settings, dropping the typed user id.
  QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
  QVERIFY(w.isHidden());
  QCOMPARE(w.MMCUserid1->text(), QString("OPER"));
  QCOMPARE(pref().MMCUserid, std::string("OPER"));
}

void TDoublePaging1Test::theSubsystemMakesAndShowsIt() {
  // The fixture's window is destroyed so that the only visible TDoublePaging1 found below is the
  // one the subsystem makes.
  window_.reset();
  DoublePagingSubsystem sub(ctx_->settings, ctx_->state, ctx_->lists, ctx_->registry, on_);
  sub.SetWindowFactory(MakeDoublePagingWindow);
  // Reaching this startup phase makes the window through the factory and shows it.
  sub.Startup(StartupPhase::ProgramPreferencesRead);
  TDoublePaging1* shown = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<TDoublePaging1*>(w); d != nullptr && d->isVisible()) shown = d;
  }
  QVERIFY(shown != nullptr);
  shown->hide();
  // The menu command shows the hidden window again.
  QVERIFY(ctx_->registry.RunMenuCommand("DoublePaging2"));
  QVERIFY(shown->isVisible());
  // The one status request, 20 s on, hidden or not.
  shown->hide();
  // Twenty runs of every one-second work item stand for 20 s; exactly one status request is queued
  // although the window is hidden.
  for (int s = 0; s < 20; ++s) {
    for (auto* work : ctx_->registry.InOrder(Period::Tick1s, {})) work->run();
  }
  QCOMPARE(queue().size(), std::size_t{1});
  // Frees the windows the subsystem made before it and the context go out of scope.
  sub.Close(ClosePhase::FreeWindows);
}

}  // namespace quorlen

QUORLEN_QTEST_MAIN(quorlen::TDoublePaging1Test)
#include "tdoublepaging1_qtest.moc"
