/*
 * Two grid dialogs edit reference tables: the names of exchanges 1..64 and each group's retention
 * in months. OK reads every row in order. The first refused row is reported through the
 * DialogRunner and selected, and the dialog stays open. The results are stored, and the dialog
 * accepted, only when every row passes. The delete dialog also asks once for each group whose
 * months change to 0.
 */
#include "mainwindow/ui/ttabledlgs.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/small_routines.h"
#include "mainwindow/ui/dialog_runner.h"
#include "mainwindow/ui/table_widgets.h"
#include "platform/qt/latin1_text.h"

namespace quorlen {
namespace {

// Grid row n - 1 shows exchange n, so ExchangeNames[0] never appears in this grid.
constexpr int kExchangeRows = 64;

// Row numbers and month values are both shown in this form.
std::string Two(int n) {
  return IntToStrPad(static_cast<std::uint16_t>(n), 2, true);
}

}  // namespace

TExchangeDlg::TExchangeDlg(const ReferenceTables& tables, const DialogRunner& runner,
                           QWidget* parent)
    : QDialog(parent), runner_(runner) {
  setObjectName("ExchangeDlg");
  setWindowTitle("Exchange  List");
  auto* top = new QVBoxLayout(this);
  Exchange = MakeGrid(this, "Exchange", {"", " Exchange Name(1..18 Chars)"}, {20, 209},
                      kExchangeRows, 1, static_cast<int>(kExchangeNameMax));
  for (int n = 1; n <= kExchangeRows; ++n) {
    SetCell(Exchange, n - 1, 0, Two(n), false);
    SetCell(Exchange, n - 1, 1, tables.ExchangeNames[static_cast<std::size_t>(n)], true);
  }
  top->addWidget(Exchange);
  const FootButtons b = AddFootButtons(this, top, "OKBtn", "CancelBtn", "Help", 1040, false);
  connect(b.ok, &QPushButton::clicked, this, &TExchangeDlg::OKBtnClick);
  connect(b.cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(300, 420);
}

void TExchangeDlg::OKBtnClick() {
  std::vector<std::string> names;
  // The loop stops at the first refused row, so later rows are not checked until that one is
  // corrected.
  for (int n = 1; n <= kExchangeRows; ++n) {
    const auto cell = CellText(Exchange, n - 1, 1);
    std::string refusal;
    // A cell without a value is one whose text cannot be stored.
    if (!cell) {
      refusal = "The name in row " + std::to_string(n) +
                " holds characters that cannot be stored; please correct it.";
    } else {
      // The name is normalised before the check, so the rule judges the name as it would be
      // stored.
      names.push_back(ExchangeNameRule::Normalise(*cell));
      refusal = ExchangeNameRule::Refusal(n, names.back());
    }
    if (!refusal.empty()) {
      runner_.Tell(this, FromLatin1(refusal));
      Exchange->setCurrentCell(n - 1, 1);
      return;
    }
  }
  // names_ changes only once all 64 rows pass; a refusal leaves the previous result as it was.
  names_ = std::move(names);
  accept();
}

TDeleteDlg::TDeleteDlg(const ReferenceTables& tables, const DialogRunner& runner, QWidget* parent)
    : QDialog(parent), runner_(runner) {
  setObjectName("DeleteDlg");
  setWindowTitle("Delete Time");
  auto* top = new QVBoxLayout(this);
  // The months column says what its numbers are.
  DeleteGrid =
      MakeGrid(this, "DeleteGrid", {"", "Group", "Months"}, {24, 188, 24}, kGroupCount, 2, 2);
  for (int g = 0; g < kGroupCount; ++g) {
    const auto at = static_cast<std::size_t>(g);
    SetCell(DeleteGrid, g, 0, Two(g), false);
    SetCell(DeleteGrid, g, 1, tables.GroupNames[at], false);
    SetCell(DeleteGrid, g, 2, Two(tables.GroupRetention[at]), true);
    // The opening months are kept so OK can tell a newly typed 0 from one already there.
    before_.push_back(tables.GroupRetention[at]);
  }
  top->addWidget(DeleteGrid);
  const FootButtons b = AddFootButtons(this, top, "OKBtn", "CancelBtn", "Help", 1050, false);
  connect(b.ok, &QPushButton::clicked, this, &TDeleteDlg::OKBtnClick);
  connect(b.cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Wide enough for the last column's title beside the scroll bar.
  resize(std::max(290, 24 + 188 + DeleteGrid->fontMetrics().horizontalAdvance("Months") + 70), 420);
}

void TDeleteDlg::OKBtnClick() {
  std::vector<std::uint8_t> months;
  std::vector<int> zeroGroups;
  for (int g = 0; g < kGroupCount; ++g) {
    // A cell without readable text goes to the rule as "?".
    const std::string cell = CellText(DeleteGrid, g, 2).value_or("?");
    const auto value = RetentionRule::Read(cell);
    if (!value) {
      runner_.Tell(this, FromLatin1(RetentionRule::Refusal(g, cell)));
      DeleteGrid->setCurrentCell(g, 2);
      return;
    }
    // Only a newly typed 0 asks: it erases every earlier day of the group.
    if (*value == 0 && before_[static_cast<std::size_t>(g)] != 0) zeroGroups.push_back(g);
    months.push_back(*value);
  }
  // The questions come only after every row has been read, one per group in grid order. Answering
  // no selects that cell and stores nothing.
  for (int g : zeroGroups) {
    if (!runner_.Ask(this,
                     FromLatin1("A delete time of 0 months erases every earlier day of group " +
                                Two(g) + ". Keep 0 for this group?"))) {
      DeleteGrid->setCurrentCell(g, 2);
      return;
    }
  }
  months_ = std::move(months);
  accept();
}

}  // namespace quorlen
