#pragma once
// The pop-up window "Alarm": the current alarm lines and the reload of a
// day's alarm lines, over PopUpModel, which holds the rules. The reload runs
// in slices posted to the program's Poster, so the window stays live on a
// large day.

#include <QAbstractListModel>
#include <QColor>
#include <QWidget>
#include <functional>

#include "callout/popup_model.h"
#include "platform/post.h"
#include "platform/qt/window_front.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTabWidget;

namespace quorlen {

// A list box's lines, held by the pop-up model. The view learns of lines
// added at the end, and of renumbered ones, only at ShowNew: a list of a
// hundred thousand alarms is laid out when the window is drawn, not once for
// every alarm.
class AlarmLinesModel : public QAbstractListModel {
  Q_OBJECT
 public:
  AlarmLinesModel(const AlarmLineList& lines, QObject* parent);
  // The rows the view was told of.
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // The list was emptied or replaced as a whole.
  void Reset();
  // Rows for the lines added since, and the renumbered rows repainted; true
  // when rows were added.
  bool ShowNew();
  // Lines lo to hi took new numbers: repainted at the next ShowNew.
  void Renumbered(std::size_t lo, std::size_t hi);
  // Takes the row out of the view around erase, which takes its line out of
  // the list.
  void RemoveRow(int row, const std::function<void()>& erase);
  // The colour of the lines' text (the list's own when invalid).
  void SetTextColour(const QColor& colour);
  // Takes the first n rows out of the view around erase, which takes their
  // lines out of the list.
  void RemoveFirst(std::size_t n, const std::function<void()>& erase);

 private:
  const AlarmLineList& lines_;
  QColor textColour_;
  int shown_ = 0;
  bool renumbered_ = false;
  std::size_t lo_ = 0, hi_ = 0;
};

class TPopUpForm : public QWidget, public PopUpService {
  Q_OBJECT
 public:
  TPopUpForm(Clock& clock, Settings& settings, SharedState& shared, ViewerState& viewer,
             CallOutState& state, Poster& poster, PopUpHost* host, QWidget* parent = nullptr);
  ~TPopUpForm() override;

  PopUpModel& model() { return model_; }

  // PopUpService.
  int LineCount(Box box) const override;
  std::string Line(Box box, int index) const override;
  void AddAlarmLine(const std::string& line) override;
  bool RenumberLines(Box box, const std::string& Date, std::int32_t first,
                     const std::function<std::int32_t(std::int32_t)>& newNumber) override;
  void ShowNewLines() override;
  void BringToFront() override;
  bool AlarmToFront() override;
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
  // Under the current list: how many of its oldest lines were dropped, and
  // where they are listed (hidden while none was).
  QLabel* DroppedLabel = nullptr;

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
  // One slice of the reload, the next one posted until the list is whole.
  void ReloadSlice();
  void ShowLine(Box box);
  void ShowDropped();
  AlarmLinesModel* ListModel(Box box) { return box == Box::Alarm ? alarmModel_ : reloadModel_; }

  Settings& settings_;
  const SharedState& shared_;
  PopUpHost* host_;
  PopUpModel model_;
  AlarmLinesModel* alarmModel_ = nullptr;
  AlarmLinesModel* reloadModel_ = nullptr;
  Poster& poster_;
  bool reloadPosted_ = false;  // a slice waits in the poster
  AlarmFrontWindow* front_ = nullptr;
  // A hidden list scrolls to its newest line when it is shown.
  bool scrollWhenShown_ = false;
  // The current list's background: white, or the blink's colour.
  std::uint32_t boxColour_ = 0xFFFFFF;
};

}  // namespace quorlen
