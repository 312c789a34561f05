/*
 * Builds the access-list dialog over an AccessListModel made from the settings and the shared
 * state. The grid only shows the model's rows: a double click or a printable key calls the model's
 * Toggle, then the whole grid is redrawn. New, Edit and Delete call the model's Open to fill the
 * entry panel, then disable the grid and the main buttons until the panel's OK or Cancel hands
 * over to PanelOk or PanelCancel and ClosePanel enables them again. The dialog's OK copies the
 * activity box into the model, saves it and keeps any warning the save returns before accepting.
 */
#include "links/ui/tsecurityform.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QVBoxLayout>

#include "platform/qt/help_topics.h"
#include "platform/qt/latin1_text.h"

namespace quorlen {
TSecurityForm::TSecurityForm(Settings& settings, SharedState& state, QWidget* parent)
    : QDialog(parent), model_(settings, state) {
  setWindowTitle("Handle Security IP Address list.");
  auto* top = new QVBoxLayout(this);
  CheckBox1 = new QCheckBox("Security list active", this);
  CheckBox1->setChecked(model_.securityActive);
  top->addWidget(CheckBox1);
  top->addWidget(
      new QLabel(".- activate each entry with a double click on the first field!", this));
  AccessGrid = new QTableWidget(this);
  AccessGrid->setColumnCount(3);
  AccessGrid->setHorizontalHeaderLabels({"Active?", "Ip Address", "Description"});
  AccessGrid->setColumnWidth(0, 50);
  AccessGrid->setColumnWidth(1, 176);
  AccessGrid->setColumnWidth(2, 318);
  AccessGrid->verticalHeader()->hide();
  // No in-place editing: the cells change only through the model and ShowGrid, so every edit of an
  // entry goes through the panel.
  AccessGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AccessGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  top->addWidget(AccessGrid, 1);
  connect(AccessGrid, &QTableWidget::cellDoubleClicked, this, [this](int r, int) {
    // The clicked row becomes the model's current entry before Toggle runs, so the toggle acts on
    // that row even if another one was current.
    model_.current = r;
    model_.Toggle();
    ShowGrid();
  });
  connect(AccessGrid, &QTableWidget::currentCellChanged, this, [this](int r, int, int, int) {
    // Qt passes -1 when there is no current cell, for example after the rows are cleared; the
    // model then keeps its last valid row.
    if (r >= 0) model_.current = r;
  });

  // The entry's fields one under the other, each as wide as its text needs:
  // on one row with the task and the buttons they were cut short.
  InputPanel = new QWidget(this);
  auto* panel = new QGridLayout(InputPanel);
  TaskLabel = new QLabel(InputPanel);
  QFont bold = TaskLabel->font();
  bold.setBold(true);
  TaskLabel->setFont(bold);
  IpAddress1 = new QLineEdit(InputPanel);
  // Wide enough for the longest dotted quad plus a space, with 12 pixels more as margin.
  IpAddress1->setMinimumWidth(IpAddress1->fontMetrics().horizontalAdvance("255.255.255.255 ") + 12);
  Description1 = new QLineEdit(InputPanel);
  // At least thirty 'x' characters wide; the field spans columns 1 and 2, and column 2's stretch
  // lets it grow past that.
  Description1->setMinimumWidth(Description1->fontMetrics().horizontalAdvance(QString(30, 'x')));
  OkBtn2 = new QPushButton("OK", InputPanel);
  CancelBtn2 = new QPushButton("Cancel", InputPanel);
  panel->addWidget(TaskLabel, 0, 0, 1, 3);
  panel->addWidget(new QLabel("Ip Address :", InputPanel), 1, 0);
  panel->addWidget(IpAddress1, 1, 1, Qt::AlignLeft);
  panel->addWidget(new QLabel("Description :", InputPanel), 2, 0);
  panel->addWidget(Description1, 2, 1, 1, 2);
  auto* entryButtons = new QHBoxLayout;
  entryButtons->addStretch();
  entryButtons->addWidget(OkBtn2);
  entryButtons->addWidget(CancelBtn2);
  panel->addLayout(entryButtons, 3, 0, 1, 3);
  panel->setColumnStretch(2, 1);
  // Hidden until OpenPanel shows it below the grid.
  InputPanel->hide();
  top->addWidget(InputPanel);

  auto* buttons = new QHBoxLayout();
  OKBtn = new QPushButton("OK", this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  NewBtn = new QPushButton("New", this);
  EditBtn = new QPushButton("Edit", this);
  DeleteBtn = new QPushButton("Delete", this);
  HelpBtn = new QPushButton("Help", this);
  for (QPushButton* b : {OKBtn, CancelBtn, NewBtn, EditBtn, DeleteBtn, HelpBtn})
    buttons->addWidget(b);
  top->addLayout(buttons);
  connect(NewBtn, &QPushButton::clicked, this,
          [this] { OpenPanel(AccessListModel::Mode::New, "Create New Entry"); });
  connect(EditBtn, &QPushButton::clicked, this,
          [this] { OpenPanel(AccessListModel::Mode::Edit, "Edit Entry"); });
  connect(DeleteBtn, &QPushButton::clicked, this,
          [this] { OpenPanel(AccessListModel::Mode::Delete, "Deleting Entry"); });
  connect(OkBtn2, &QPushButton::clicked, this, [this] {
    // The fields are read before ClosePanel hides them, and ShowGrid runs last so the grid shows
    // the model after PanelOk; Cancel leaves the grid as it was.
    model_.PanelOk(Latin1Bytes(IpAddress1->text()), Latin1Bytes(Description1->text()));
    ClosePanel();
    ShowGrid();
  });
  connect(CancelBtn2, &QPushButton::clicked, this, [this] {
    model_.PanelCancel();
    ClosePanel();
  });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  // Save is called only from OKBtnClick, so Cancel closes the dialog without saving.
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpTopic(kSecurityHelpTopic); });
  resize(580, 360);
  ShowGrid();
}

void TSecurityForm::ShowGrid() {
  const auto& rows = model_.rows();
  // The row count follows the model, and every cell gets a new item; the table owns its items and
  // deletes the one each setItem replaces.
  AccessGrid->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i);
    AccessGrid->setItem(r, 0, new QTableWidgetItem(FromLatin1(rows[i].active)));
    AccessGrid->setItem(r, 1, new QTableWidgetItem(FromLatin1(rows[i].address)));
    AccessGrid->setItem(r, 2, new QTableWidgetItem(FromLatin1(rows[i].description)));
  }
}

void TSecurityForm::OpenPanel(AccessListModel::Mode mode, const char* task) {
  std::string address;
  std::string description;
  // Open gets the mode and gives back, through address and description, the text the panel starts
  // with.
  model_.Open(mode, address, description);
  IpAddress1->setText(FromLatin1(address));
  Description1->setText(FromLatin1(description));
  TaskLabel->setText(task);
  // The casts give the initializer list one element type. With these disabled only the panel's
  // fields, its OK and Cancel, and Help can be used, so only one entry is open at a time.
  for (QWidget* w : {static_cast<QWidget*>(OKBtn), static_cast<QWidget*>(CancelBtn),
                     static_cast<QWidget*>(NewBtn), static_cast<QWidget*>(EditBtn),
                     static_cast<QWidget*>(DeleteBtn), static_cast<QWidget*>(AccessGrid)}) {
    w->setEnabled(false);
  }
  InputPanel->show();
  IpAddress1->setFocus();
}

void TSecurityForm::ClosePanel() {
  InputPanel->hide();
  for (QWidget* w : {static_cast<QWidget*>(OKBtn), static_cast<QWidget*>(CancelBtn),
                     static_cast<QWidget*>(NewBtn), static_cast<QWidget*>(EditBtn),
                     static_cast<QWidget*>(DeleteBtn), static_cast<QWidget*>(AccessGrid)}) {
    w->setEnabled(true);
  }
}

void TSecurityForm::OKBtnClick() {
  // The box is read only here: ticking it does nothing until OK.
  model_.securityActive = CheckBox1->isChecked();
  // The warning is kept even when the dialog is hidden, so a caller can read warning() after exec;
  // the message box appears only for a visible dialog.
  warning_ = FromLatin1(model_.Save());
  if (!warning_.isEmpty() && isVisible()) QMessageBox::warning(this, windowTitle(), warning_);
  // Reached after a warning too: a warning does not keep the dialog open.
  accept();
}

void TSecurityForm::keyPressEvent(QKeyEvent* e) {
  // A character key typed in the grid toggles the current entry.
  if (AccessGrid->hasFocus() && !e->text().isEmpty() && e->text()[0].isPrint()) {
    model_.Toggle();
    ShowGrid();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace quorlen
