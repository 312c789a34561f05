/*
 * Builds the Preferences dialog from the PreferenceBoxes table and keeps each check box in step
 * with PreferencesModel. Each table entry gets one check box in the left or right panel. Each
 * click goes to the model first, then Refresh rereads the checked and enabled state of every box,
 * so one click can change other boxes too. OK asks the model for a server warning and accepts only
 * when there is none or the user agrees to it.
 */
#include "mainwindow/ui/tpreferencesdlg.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "mainwindow/ui/dialog_runner.h"
#include "mainwindow/ui/table_widgets.h"
#include "platform/qt/latin1_text.h"

namespace quorlen {

TPreferencesDlg::TPreferencesDlg(const Settings& settings, std::string workDir,
                                 const DialogRunner& runner, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      workDir_(std::move(workDir)),
      runner_(runner),
      model_(settings) {
  setObjectName("PreferencesDlg");
  setWindowTitle("Preferences");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
  auto* top = new QVBoxLayout(this);
  auto* panels = new QHBoxLayout;
  top->addLayout(panels);
  QVBoxLayout* columns[2];
  for (auto*& column : columns) {
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    column = new QVBoxLayout(panel);
    column->setSpacing(2);
    panels->addWidget(panel);
  }
  for (const PreferenceBox& b : PreferenceBoxes()) {
    auto* box = new QCheckBox(QString::fromLatin1(b.caption), this);
    box->setObjectName(b.name);
    // Indented entries are pushed right under the box above them.
    if (b.indented) box->setContentsMargins(18, 0, 0, 0);
    auto* row = new QHBoxLayout;
    if (b.indented) row->addSpacing(18);
    row->addWidget(box);
    columns[b.rightPanel ? 1 : 0]->addLayout(row);
    boxes_[b.name] = box;
    // The lambda keeps its own std::string copy of the name, used later to tell the model which
    // box was clicked.
    const std::string name = b.name;
    connect(box, &QCheckBox::clicked, this, [this, name](bool on) {
      model_.Click(name, on);
      Refresh();
    });
  }
  for (auto* column : columns) column->addStretch();
  const FootButtons b = AddFootButtons(this, top, "OKBtn", "CancelBtn", "BitBtn1", 1060, true);
  connect(b.ok, &QPushButton::clicked, this, &TPreferencesDlg::OKBtnClick);
  connect(b.cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The first states come from the model, not from the check boxes' defaults.
  Refresh();
}

void TPreferencesDlg::Refresh() {
  // Box i and the model's Checked(i) and Enabled(i) rely on the same order as PreferenceBoxes().
  for (std::size_t i = 0; i < PreferenceBoxes().size(); ++i) {
    QCheckBox* box = boxes_.at(PreferenceBoxes()[i].name);
    box->setChecked(model_.Checked(static_cast<int>(i)));
    box->setEnabled(model_.Enabled(static_cast<int>(i)));
  }
}

void TPreferencesDlg::OKBtnClick() {
  if (const auto warning = model_.ServerWarning(settings_, workDir_)) {
    // A No answer returns without accept(), leaving the dialog open with the user's choices.
    if (!runner_.Ask(this, FromLatin1(*warning))) return;
  }
  accept();
}

}  // namespace quorlen
