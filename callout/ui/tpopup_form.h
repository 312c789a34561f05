#pragma once
// The pop-up window "Alarm": the current alarm lines and the reload of a
// day's alarm lines, over PopUpModel, which holds the rules. The reload runs
// in slices from a zero timer, so the window stays live on a large day.

#include <QAbstractListModel>
#include <QTimer>
#include <QWidget>

#include "callout/popup_model.h"

class QCheckBox;
class QLineEdit;
class QListView;
class QPushButton;
class QTabWidget;

namespace quorlen {

// A list box's lines, held by the pop-up model.
class AlarmLinesModel : public QAbstractListModel {
  Q_OBJECT
 public:
  AlarmLinesModel(std::vector<std::string>& lines, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  void Reset();
  void Appended();  // one line was added at the end
  void RowChanged(int row);

 private:
  std::vector<std::string>& lines_;
};

class TPopUpForm : public QWidget, public PopUpService {
  Q_OBJECT
 public:
  TPopUpForm(ProgramContext& ctx, CallOutState& state, PopUpHost* host, QWidget* parent = nullptr);
  ~TPopUpForm() override;

  PopUpModel& model() { return model_; }

  // PopUpService.
  int LineCount(Box box) const override;
  std::string Line(Box box, int index) const override;
  void SetLine(Box box, int index, const std::string& text) override;
  void AddAlarmLine(const std::string& line) override;
  void BringToFront() override;
  void ScrollToNewestLine() override;
  std::uint32_t AlarmBoxColour() override;
  void SetAlarmBoxColour(std::uint32_t rgb) override;
  void ApplyGeometry() override;
  void StoreGeometry() override;

  QTabWidget* PageCntl = nullptr;
  QListView *AlarmBox = nullptr, *ReloadBox = nullptr;
  QLineEdit* DateInput = nullptr;
  QPushButton *ClearBtn = nullptr, *ReloadBtn = nullptr, *HideBtn = nullptr, *StopBtn = nullptr,
              *SpinUp = nullptr, *SpinDown = nullptr;
  QCheckBox* PopupBringToFront1 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The saved rectangle is still the default one: nobody placed the window.
  bool NeverPlaced() const;
  void Acknowledge();  // blinking off, AlarmBox white
  void HideBtnClick();
  void ReloadBtnClick();
  void ShowLine(Box box);
  AlarmLinesModel* ListModel(Box box) { return box == Box::Alarm ? alarmModel_ : reloadModel_; }

  ProgramContext& ctx_;
  PopUpHost* host_;
  PopUpModel model_;
  AlarmLinesModel* alarmModel_ = nullptr;
  AlarmLinesModel* reloadModel_ = nullptr;
  QTimer reloadTimer_;
  bool shownOnce_ = false;
};

}  // namespace quorlen
