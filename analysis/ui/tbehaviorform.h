#pragma once
// The behaviour indicator window "Behavior Indicator": the live behaviour
// lines ("Current") and a reloaded day ("Reload"), coloured by the alarm
// threshold. A thin adapter: the lines, the zoom and the reload live in
// BehaviourLists and BehaviourReload; the list views follow their models.

#include <QAbstractListModel>
#include <QWidget>
#include <functional>
#include <string>

#include "analysis/behaviour_reload.h"
#include "analysis/behaviour_steps.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace quorlen {

class BehaviourReload;

// One behaviour list as a list model: its lines, red where the threshold is
// not met.
class BehaviourListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  BehaviourListModel(BehaviourList& list, const std::int16_t& threshold, QObject* parent);
  ~BehaviourListModel() override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  BehaviourList& list() { return list_; }
  // The colours follow a new threshold.
  void Repaint();

 signals:
  // The list's selection may have moved: the view follows it.
  void selectionMoved();

 private:
  // Rows added, removed or repainted as the change says.
  void Apply(const BehaviourList::Change& change);

  BehaviourList& list_;
  const std::int16_t& threshold_;
  int shown_ = 0;  // the rows the view was told of
};

// What the window asks of the main window.
class BehaviourMainWindow {
 public:
  virtual ~BehaviourMainWindow() = default;
  // A key the window does not handle itself (function keys, any key stops
  // the beeps).
  virtual void ForwardKey(int key, Qt::KeyboardModifiers modifiers) = 0;
  // Ctrl+F6: the report import starts or stops.
  virtual void ToggleImport() = 0;
  // The terminal settings are written (geometry, threshold).
  virtual void WriteTerminalSettings() = 0;
  // The alarm sound stops (the beep cycle and a playing wave).
  virtual void StopSound() = 0;
  // The pop-up window's blink loses its colour (the window was hidden).
  virtual void ClearPopUpBlinkColour() = 0;
  // The exchange choice of the main window; the chosen exchange index.
  virtual int ChooseExchange() = 0;
};

class TBehaviorForm : public QWidget, public BehaviourWindow {
  Q_OBJECT
 public:
  TBehaviorForm(Clock& clock, Settings& settings, SharedState& shared, ReferenceTables& tables,
                BehaviourLists& lists, BehaviourReload* reload, BehaviourMainWindow& main,
                QWidget* parent = nullptr);
  ~TBehaviorForm() override;

  // BehaviourWindow
  void ShowAndRaise() override;

  // The handlers, also for tests.
  void HideBtnClick();
  void StopBtnClick();
  void SpinButton2DownClick();
  void SpinButton2UpClick();
  void BehaviorBoxDblClick();
  void Zoom1Click();
  void Save1Click();
  void ReloadBtnClick();
  void Cancel1Click();
  void SpinButton1DownClick();
  void SpinButton1UpClick();
  void ExchangeSelectClick();
  // The reload ended or moved on: captions and progress follow.
  void ReloadProgress() override;

  // Save's questions, replaceable in tests: the file chosen ("" cancels),
  // and the append answer (Yes append, No overwrite, Cancel nothing).
  enum class AppendAnswer { kYes, kNo, kCancel };
  std::function<std::string(const std::string& title)> chooseSaveFile;
  std::function<AppendAnswer()> askAppend;

  QTabWidget* PageCntl = nullptr;
  QLineEdit* BehaviorAlarmValueText = nullptr;
  QPushButton* Zoom1 = nullptr;
  QListView* BehaviorBox = nullptr;
  QListView* ZoomBox1 = nullptr;
  QLineEdit* DateInput = nullptr;
  QPushButton* ReloadBtn = nullptr;
  QPushButton* Cancel1 = nullptr;
  QPushButton* ExchangeSelect = nullptr;
  QLabel* ReloadStatus = nullptr;
  QListView* ReloadBox = nullptr;
  QListView* ReloadBox1 = nullptr;
  QPushButton* HideBtn = nullptr;
  QPushButton* StopBtn = nullptr;
  QPushButton* Save1 = nullptr;
  QCheckBox* BehaviorBringToFront1 = nullptr;
  QCheckBox* PlaySound1 = nullptr;
  QCheckBox* DoBhiOverView = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QListView* MakeList(BehaviourListModel* model);
  void Front(QListView* view);
  void ShowThreshold();
  // The window's frame into the settings.
  void StoreFrame();
  // Its saved place, taken when it shows.
  void RestorePlace();
  void PageChanged(int page);
  void SyncSelection(QListView* view);
  void DayButton(int direction);

  Clock& clock_;
  Settings& settings_;
  SharedState& shared_;
  ReferenceTables& tables_;
  BehaviourLists& lists_;
  BehaviourReload* reload_;
  BehaviourMainWindow& main_;
  BehaviourListModel* behaviorModel_;
  BehaviourListModel* zoomModel_;
  BehaviourListModel* reloadModel_;
  BehaviourListModel* reload1Model_;
  QStackedWidget* currentStack_ = nullptr;
  QStackedWidget* reloadStack_ = nullptr;
  int page_ = 0;
  ReloadDayButtons days_;
};

}  // namespace quorlen
