/*
 * Builds the Filter Setup dialog over a FilterSetupModel that has three modes: choosing the groups
 * of a filter, editing filter names and editing group names. Each control only tells the model
 * what happened and then calls Refresh, which shows the widgets of the model's current mode and
 * refills them from it. OK and Cancel also go to the model, which decides whether the dialog
 * closes.
 */
#include "mainwindow/ui/tfilterdlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "mainwindow/ui/dialog_runner.h"
#include "mainwindow/ui/table_widgets.h"
#include "platform/qt/latin1_text.h"

namespace quorlen {

TFilterDlg::TFilterDlg(ReferenceTables& tables, const DialogRunner& runner, QWidget* parent)
    : QDialog(parent), runner_(runner), model_(tables) {
  setObjectName("FilterDlg");
  setWindowTitle("Filter Setup");
  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  top->addLayout(grid);
  auto* filterLabel = new QLabel("Filter :", this);
  FilterBox = new QComboBox(this);
  FilterBox->setObjectName("FilterBox");
  EditFilter = new QPushButton("Edit", this);
  EditFilter->setObjectName("EditFilter");
  EditFilter->setToolTip("Create/change/remove filter names");
  EditGrp = new QPushButton("Edit", this);
  EditGrp->setObjectName("EditGrp");
  EditGrp->setToolTip("Create/change/remove report groups");
  auto* availableLabel = new QLabel("Available groups", this);
  auto* arrow = new QLabel(">>", this);
  auto* selectedLabel = new QLabel("Selected groups", this);
  AvailableList = new QListWidget(this);
  AvailableList->setObjectName("AvailableList");
  SelectedList = new QListWidget(this);
  SelectedList->setObjectName("SelectedList");
  grid->addWidget(filterLabel, 0, 0);
  grid->addWidget(FilterBox, 0, 1);
  grid->addWidget(EditFilter, 0, 2);
  grid->addWidget(availableLabel, 1, 0, 1, 2);
  grid->addWidget(selectedLabel, 1, 3);
  grid->addWidget(AvailableList, 2, 0, 1, 2);
  grid->addWidget(arrow, 2, 2, Qt::AlignCenter);
  grid->addWidget(SelectedList, 2, 3);
  grid->addWidget(EditGrp, 3, 0);
  // The selection widgets are kept together so that Refresh can hide them all while a name grid
  // shows.
  selection_ = {filterLabel, FilterBox,     EditFilter,    EditGrp,     availableLabel,
                arrow,       selectedLabel, AvailableList, SelectedList};

  // Column 0 of each grid holds the read-only number and column 1 the editable name of at most
  // kNameBoxMax characters; the filter grid has 20 rows and the group grid 40.
  FilterGrid = MakeGrid(this, "FilterGrid", {"", "Filter Name"}, {30, 231}, 20, 1, kNameBoxMax);
  GroupGrid = MakeGrid(this, "GroupGrid", {"", "Group Name"}, {30, 231}, 40, 1, kNameBoxMax);
  top->addWidget(FilterGrid);
  top->addWidget(GroupGrid);
  FilterGrid->hide();
  GroupGrid->hide();

  const FootButtons b = AddFootButtons(this, top, "OKBtn", "CancelBtn", "Help", 1020, true);
  connect(FilterBox, &QComboBox::activated, this, [this](int index) {
    // Combo entry 0 is filter number kFirstUserFilter, so the index is shifted by that constant.
    model_.ChooseFilter(index + kFirstUserFilter);
    Refresh();
  });
  connect(AvailableList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // Groups are numbered from 1, one more than their row in the available list.
    model_.AddGroup(AvailableList->row(item) + 1);
    Refresh();
  });
  connect(SelectedList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // A selected group is removed by its text, not by its row.
    model_.RemoveGroup(item->text().toLatin1().toStdString());
    Refresh();
  });
  connect(EditFilter, &QPushButton::clicked, this, [this] {
    model_.EditFilterNames();
    Refresh();
  });
  connect(EditGrp, &QPushButton::clicked, this, [this] {
    model_.EditGroupNames();
    Refresh();
  });
  connect(b.ok, &QPushButton::clicked, this, &TFilterDlg::OKBtnClick);
  connect(b.cancel, &QPushButton::clicked, this, &TFilterDlg::CancelBtnClick);
  Refresh();
}

void TFilterDlg::Refresh() {
  using Mode = FilterSetupModel::Mode;
  const Mode mode = model_.mode();
  for (QWidget* w : selection_) w->setVisible(mode == Mode::SelectGroups);
  FilterGrid->setVisible(mode == Mode::FilterNames);
  GroupGrid->setVisible(mode == Mode::GroupNames);
  if (mode == Mode::SelectGroups) {
    FilterBox->clear();
    for (const std::string& item : model_.FilterBoxItems()) FilterBox->addItem(FromLatin1(item));
    FilterBox->setCurrentIndex(model_.filter() - kFirstUserFilter);
    // The available list's row survives the refill, so successive clicks keep the list where it
    // was. With no current row (-1), it falls back to row 0.
    const int availableRow = std::max(AvailableList->currentRow(), 0);
    AvailableList->clear();
    for (const std::string& item : model_.AvailableItems()) {
      AvailableList->addItem(FromLatin1(item));
    }
    AvailableList->setCurrentRow(availableRow);
    SelectedList->clear();
    for (const std::string& item : model_.SelectedItems()) {
      SelectedList->addItem(FromLatin1(item));
    }
    return;
  }
  QTableWidget* grid = mode == Mode::FilterNames ? FilterGrid : GroupGrid;
  const auto rows = model_.GridRows();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SetCell(grid, static_cast<int>(r), 0, std::to_string(rows[r].first), false);
    SetCell(grid, static_cast<int>(r), 1, rows[r].second, true);
  }
  grid->setFocus();
}

void TFilterDlg::OKBtnClick() {
  using Mode = FilterSetupModel::Mode;
  std::vector<std::string> names;
  // In the selection mode no names are read, and Ok gets an empty list.
  if (model_.mode() != Mode::SelectGroups) {
    QTableWidget* grid = model_.mode() == Mode::FilterNames ? FilterGrid : GroupGrid;
    for (int r = 0; r < grid->rowCount(); ++r) {
      const auto text = CellText(grid, r, 1);
      // A name that cannot be represented in Latin-1 stops OK, and the message gives its row
      // counted from 1.
      if (!text) {
        runner_.Tell(this, "The name in row " + QString::number(r + 1) +
                               " holds characters that cannot be stored; please correct it.");
        return;
      }
      names.push_back(*text);
    }
  }
  std::string refusal;
  // Ok fills refusal when it will not take the input; a refusal keeps the dialog open whatever
  // close says.
  const bool close = model_.Ok(names, refusal);
  if (!refusal.empty()) {
    runner_.Tell(this, FromLatin1(refusal));
    return;
  }
  if (close) {
    accept();
    return;
  }
  // When the model neither refuses nor closes, the dialog stays open and Refresh shows the model's
  // mode afresh.
  Refresh();
}

void TFilterDlg::CancelBtnClick() {
  // Cancel returns true when the dialog should close. The base class's reject is called because
  // this class's reject leads back here.
  if (model_.Cancel()) {
    QDialog::reject();
    return;
  }
  Refresh();
}

}  // namespace quorlen
