#pragma once
// "Double Paging Control": the double-paging settings, the state the program
// assumes and the three command buttons over a DoublePagingModel. The window
// only moves its fields in and out of the model; refusals come back from the
// model as a message.

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <array>
#include <memory>

#include "links/double_paging.h"

class QMessageBox;

namespace quorlen {

class TDoublePaging1 : public QWidget, public DoublePagingWindowHandle {
  Q_OBJECT
 public:
  explicit TDoublePaging1(DoublePagingModel& model, QWidget* parent = nullptr);
  ~TDoublePaging1() override;

  // DoublePagingWindowHandle.
  void ShowAndRaise() override;
  void Changed() override;

  QLabel* Status1 = nullptr;
  QButtonGroup* DoublePagingExecuteVia1 = nullptr;  // ids 0 "NVXCOM", 1 "Kelpo"
  QButtonGroup* DeactivateTrigger1 = nullptr;       // ids 0 counter 654, 1 counter 655
  QLineEdit* DeactivateValue1 = nullptr;
  QLineEdit* ActivateValue1 = nullptr;
  QLineEdit* MMCUserid1 = nullptr;
  QLineEdit* MMCPassword1 = nullptr;
  QPushButton* DisplayStatusBtn1 = nullptr;
  QPushButton* ActivateDoublePaging1 = nullptr;
  QPushButton* DeactivateDoublePaging1 = nullptr;
  QPushButton* OkBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;

  // The text of the last refusal shown (empty: none yet).
  const QString& lastMessage() const { return lastMessage_; }
  // How long OK shows "Wait" before the window hides.
  int okWaitMs = 54 * 55;

 private:
  void ShowFields();
  void TakeFields();
  // Runs a model step with the window's fields; a refusal is shown.
  void Run(std::string (DoublePagingModel::*step)());
  void OkBtn1Click();
  void BitBtn2Click();
  void Refuse(const std::string& why);

  DoublePagingModel& model_;
  QString lastMessage_;
  QMessageBox* box_ = nullptr;
};

// The window over model, for DoublePagingSubsystem::SetWindowFactory.
std::unique_ptr<DoublePagingWindowHandle> MakeDoublePagingWindow(DoublePagingModel& model);

}  // namespace quorlen
