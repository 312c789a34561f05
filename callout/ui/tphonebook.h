#pragma once
// The "Phone Book" dialog: its widgets over PhonebookController, which holds
// every rule. Enter in the list or an edit is OK.

#include <QDialog>

#include "callout/phonebook.h"

class QLineEdit;
class QListWidget;

namespace quorlen {

class TPhonebook : public QDialog {
  Q_OBJECT
 public:
  // lastName: the program's LastPhonebookName.
  TPhonebook(const std::string& phoneBookFile, std::string& lastName, QWidget* parent = nullptr);

  PhonebookController& controller() { return pb_; }
  QListWidget* ListBox1 = nullptr;
  QLineEdit *Name1 = nullptr, *TelNbr11 = nullptr, *TelNbr21 = nullptr, *SMSNbr1 = nullptr,
            *Email1 = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Show();  // the controller's state into the widgets
  void Take();  // the edits into the controller
  void Tell(const PhonebookMessage& m);
  void OkBtnClick();

  PhonebookController pb_;
};

}  // namespace quorlen
