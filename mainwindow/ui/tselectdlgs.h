#pragma once
// "Select Filter" (F3) and "Select Exchange" (F4): a list of radio buttons and
// a number box. The number typed or picked follows SelectionNumberRule.

#include <QDialog>

#include "mainwindow/table_dialogs_model.h"

class QButtonGroup;
class QLineEdit;

namespace quorlen {

class TSelectNumberDlg : public QDialog {
  Q_OBJECT
 public:
  // items: the list's texts, numbered from 0; columns of the list.
  TSelectNumberDlg(const char* name, const char* title, const char* boxName, const char* label,
                   const std::vector<std::string>& items, int columns, int atOpen, int boxMax,
                   bool zeroBeyondMaxOnEnter, int helpTopic, QWidget* parent);

  const SelectionNumberRule& rule() const { return rule_; }
  void OkBtnClick();
  void EnterKey();
  void reject() override;  // Esc and Cancel

  QButtonGroup* List = nullptr;
  QLineEdit* Number = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  SelectionNumberRule rule_;
  bool zeroBeyondMaxOnEnter_;
};

// Filters 0..60; the number box takes two characters.
class TSFilter : public TSelectNumberDlg {
  Q_OBJECT
 public:
  TSFilter(const ReferenceTables& tables, QWidget* parent = nullptr);
};

// Exchanges 0..64 with the first 18 characters of their names.
class TSelExch : public TSelectNumberDlg {
  Q_OBJECT
 public:
  TSelExch(const ReferenceTables& tables, QWidget* parent = nullptr);
};

}  // namespace quorlen
