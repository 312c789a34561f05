#pragma once
// "Exchange  List" (the exchange names) and "Delete Time" (each group's
// retention in months): grids checked by ExchangeNameRule and RetentionRule
// on OK; a refused cell keeps the dialog open.

#include <QDialog>
#include <array>

#include "mainwindow/table_dialogs_model.h"

class QTableWidget;

namespace quorlen {

struct DialogRunner;

class TExchangeDlg : public QDialog {
  Q_OBJECT
 public:
  TExchangeDlg(const ReferenceTables& tables, const DialogRunner& runner,
               QWidget* parent = nullptr);
  void OKBtnClick();
  // The names of exchanges 1..64 after OK.
  const std::vector<std::string>& names() const { return names_; }

  QTableWidget* Exchange = nullptr;

 private:
  const DialogRunner& runner_;
  std::vector<std::string> names_;
};

class TDeleteDlg : public QDialog {
  Q_OBJECT
 public:
  TDeleteDlg(const ReferenceTables& tables, const DialogRunner& runner, QWidget* parent = nullptr);
  void OKBtnClick();
  // The months of groups 0..40 after OK.
  const std::vector<std::uint8_t>& months() const { return months_; }

  QTableWidget* DeleteGrid = nullptr;

 private:
  const DialogRunner& runner_;
  std::vector<std::uint8_t> before_;
  std::vector<std::uint8_t> months_;
};

}  // namespace quorlen
