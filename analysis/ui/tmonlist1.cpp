/*
 * Builds the editor dialog for monitor definitions and keeps its widgets in step with a
 * MonitorListModel. FromModel copies the model's items, edit fields and button states into the
 * widgets while the loading_ flag is set. Each spin box or text edit calls FieldsToModel, which
 * sends all ten numbers and both texts back through SetFields. The Change, New and Delete buttons
 * copy the fields over, let the model act, show any reason the model gives for refusing, and then
 * redraw with FromModel. OK asks the proceed question when the model needs one, and it accepts
 * only once WriteFile returns no reason.
 */
#include "analysis/ui/tmonlist1.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "platform/qt/latin1_text.h"
#include "platform/qt/latin1_validator.h"

namespace quorlen {

// The model is loaded from the work directory and shown before any signal is connected, so filling
// the widgets the first time never reaches the model.
TMonList1::TMonList1(const Clock& clock, DateTime& DefinitionsChangedAt, std::string WorkDir,
                     QWidget* parent)
    : QDialog(parent), model_(clock, DefinitionsChangedAt), workDir_(std::move(WorkDir)) {
  setWindowTitle("Monitor string list");
  resize(561, 549);
  auto* top = new QVBoxLayout(this);
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setFont(QFont("Monospace"));
  top->addWidget(CheckListBox1, 1);

  auto* panel = new QGridLayout;
  // The index order of the ten spin boxes has to match the values array in FromModel and the field
  // order in FieldsToModel; a spin moved in one place shows or stores the wrong field.
  for (int i = 0; i < 10; ++i) {
    spins[static_cast<std::size_t>(i)] = new QSpinBox(this);
    // Two digits are all the file keeps of a number.
    spins[static_cast<std::size_t>(i)]->setRange(0, kMonitorNumberMax);
  }
  EditLine1 = new QLineEdit(this);
  Verify2 = new QLineEdit(this);
  EditNote = new QLabel(this);
  EditNote->setObjectName("EditNote");
  EditNote->setWordWrap(true);
  QPalette notePalette = EditNote->palette();
  notePalette.setColor(QPalette::WindowText, Qt::darkRed);
  EditNote->setPalette(notePalette);
  // The texts are stored and matched as Latin-1, against stored report lines
  // of at most 255 characters: a longer text could never match once the day
  // is rebuilt from the store. A paste keeps what it can; what it loses is
  // said under the boxes.
  for (QLineEdit* e : {EditLine1, Verify2}) {
    const QString box = e == EditLine1 ? "Command Text" : "Verify Text";
    // Each box's validator reports what it cut from a paste or typing through EditNote, beginning
    // with the caption of the box it belongs to.
    auto* validator = new Latin1Validator(e, kMonitorTextMax, [this, box](const Latin1Fit& fit) {
      EditNote->setText(box + ": " + fit.Said(kMonitorTextMax) + ".");
    });
    e->setValidator(validator);
    // validators_[0] belongs to EditLine1 and validators_[1] to Verify2; FromModel relies on this
    // pairing when it sets each length limit.
    validators_[e == EditLine1 ? 0 : 1] = validator;
    e->setToolTip(
        QString("At most %1 characters: a stored report line holds no more.").arg(kMonitorTextMax));
  }
  // Puts three captions on grid row r and their widgets on row r + 1. For example, row(3, ...)
  // fills rows 3 and 4, which leaves rows 2, 5 and 8 for the full-width explanation lines.
  auto row = [&](int r, const char* a, const char* b, const char* c, QWidget* wa, QWidget* wb,
                 QWidget* wc) {
    panel->addWidget(new QLabel(a), r, 0);
    panel->addWidget(new QLabel(b), r, 1);
    panel->addWidget(new QLabel(c), r, 2);
    panel->addWidget(wa, r + 1, 0);
    panel->addWidget(wb, r + 1, 1);
    panel->addWidget(wc, r + 1, 2);
  };
  row(0, "Begin Line", "End Line", "Command Text", spins[0], spins[1], EditLine1);
  panel->addWidget(new QLabel("Verify String , with position relative to Command text."), 2, 0, 1,
                   3);
  row(3, "Begin Line", "End Line", "Verify Text", spins[2], spins[3], Verify2);
  panel->addWidget(new QLabel("Extract String 1 with position relative to Verify text."), 5, 0, 1,
                   3);
  row(6, "Extract line offset", "Text Start", "Text Length", spins[4], spins[5], spins[6]);
  panel->addWidget(new QLabel("Extract String 2 with position relative to Verify text."), 8, 0, 1,
                   3);
  row(9, "Extract line offset", "Text Start", "Text Length", spins[7], spins[8], spins[9]);
  panel->addWidget(EditNote, 12, 0, 1, 3);
  Change = new QPushButton("Change", this);
  New = new QPushButton("New", this);
  Delete1 = new QPushButton("Delete", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Change);
  buttons->addWidget(New);
  buttons->addWidget(Delete1);
  // The buttons go on grid row 11, and EditNote sits under them on row 12.
  panel->addLayout(buttons, 11, 0, 1, 3);
  top->addLayout(panel);
  OkBnt1 = new QPushButton("OK", this);
  BitBtn2 = new QPushButton("Cancel", this);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(OkBnt1);
  bottom->addWidget(BitBtn2);
  top->addLayout(bottom);

  // These are the default question and message boxes; setQuestion and setMessage replace them.
  ask_ = [this](const std::string& q) {
    return QMessageBox::warning(this, windowTitle(), FromLatin1(q),
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  say_ = [this](const std::string& m) { QMessageBox::warning(this, windowTitle(), FromLatin1(m)); };

  model_.LoadFile(workDir_);
  FromModel();

  for (QSpinBox* s : spins) {
    connect(s, &QSpinBox::valueChanged, this, [this] { FieldsToModel(); });
  }
  connect(EditLine1, &QLineEdit::textEdited, this, [this] { FieldsToModel(); });
  connect(Verify2, &QLineEdit::textEdited, this, [this] { FieldsToModel(); });
  // Selecting a row in the model and then redrawing loads that entry's fields into the editing
  // boxes.
  connect(CheckListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    model_.Select(CheckListBox1->row(item));
    FromModel();
    EditLine1->setFocus();
  });
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // Clearing the list and creating items in FromModel both emit itemChanged; the loading_ check
    // keeps those signals from being written back as check states.
    if (loading_) return;
    model_.SetChecked(CheckListBox1->row(item), item->checkState() == Qt::Checked);
  });
  connect(Change, &QPushButton::clicked, this, &TMonList1::ChangeClick);
  connect(New, &QPushButton::clicked, this, &TMonList1::NewClick);
  connect(Delete1, &QPushButton::clicked, this, &TMonList1::Delete1Click);
  connect(OkBnt1, &QPushButton::clicked, this, &TMonList1::OkBnt1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TMonList1::FromModel() {
  // setValue emits valueChanged, which calls FieldsToModel. Without this flag, the spins that are
  // already filled and the ones not yet filled would be sent to the model as a mix of new and old
  // fields.
  loading_ = true;
  CheckListBox1->clear();
  for (const MonitorListModel::Item& i : model_.items()) {
    auto* item = new QListWidgetItem(FromLatin1(i.text), CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(i.checked ? Qt::Checked : Qt::Unchecked);
  }
  if (model_.selected() >= 0) CheckListBox1->setCurrentRow(model_.selected());
  const MonitorEditFields& f = model_.fields();
  const int values[10] = {f.BeginLine1,       f.EndLine1,   f.BeginLine2,  f.EndLine2,
                          f.ExtractLineOffs3, f.TextStart3, f.TextLength3, f.ExtractLineOffs4,
                          f.TextStart4,       f.TextLength4};
  for (std::size_t k = 0; k < spins.size(); ++k) {
    spins[k]->setValue(values[k]);
    spins[k]->setEnabled(model_.fieldsEnabled);
  }
  for (std::size_t k = 0; k < 2; ++k) {
    // Typing stops at the longest text that can match; a longer one from the
    // file is shown whole, so that Change says why it is refused.
    const std::string& text = k == 0 ? f.EditLine1 : f.Verify2;
    // The limit is the larger of kMonitorTextMax and the stored text's length. A stored text
    // longer than the maximum keeps its own length as the limit, so it is shown whole, while a
    // short or empty text leaves the limit at kMonitorTextMax.
    validators_[k]->setMaxLength(static_cast<qsizetype>(std::max(kMonitorTextMax, text.size())));
    (k == 0 ? EditLine1 : Verify2)->setText(FromLatin1(text));
  }
  // Cleared on every refill, so a note about a paste does not carry over to another entry.
  EditNote->clear();
  EditLine1->setEnabled(model_.fieldsEnabled);
  Verify2->setEnabled(model_.fieldsEnabled);
  Change->setEnabled(model_.changeEnabled);
  Delete1->setEnabled(model_.deleteEnabled);
  New->setText(FromLatin1(model_.newCaption));
  loading_ = false;
}

void TMonList1::FieldsToModel() {
  if (loading_) return;
  MonitorEditFields f;
  f.BeginLine1 = spins[0]->value();
  f.EndLine1 = spins[1]->value();
  f.EditLine1 = Latin1Bytes(EditLine1->text());
  f.BeginLine2 = spins[2]->value();
  f.EndLine2 = spins[3]->value();
  f.Verify2 = Latin1Bytes(Verify2->text());
  f.ExtractLineOffs3 = spins[4]->value();
  f.TextStart3 = spins[5]->value();
  f.TextLength3 = spins[6]->value();
  f.ExtractLineOffs4 = spins[7]->value();
  f.TextStart4 = spins[8]->value();
  f.TextLength4 = spins[9]->value();
  model_.SetFields(f);
}

void TMonList1::Refused(const std::string& why) {
  // An empty reason means the model accepted the action; if say_ is empty, the reason is dropped.
  if (!why.empty() && say_) say_(why);
}

void TMonList1::ChangeClick() {
  // Copies the widgets into the model once more, so the model judges the values currently shown.
  FieldsToModel();
  Refused(model_.Change());
  FromModel();
}

void TMonList1::NewClick() {
  FieldsToModel();
  Refused(model_.New());
  FromModel();
  // Focus moves to the command text only when the model has enabled the fields.
  if (model_.fieldsEnabled) EditLine1->setFocus();
}

void TMonList1::Delete1Click() {
  model_.Delete();
  FromModel();
}

void TMonList1::OkBnt1Click() {
  // If the model needs a question, a No answer or an empty ask_ returns without writing anything
  // and leaves the dialog open.
  if (model_.OkNeedsQuestion() && !(ask_ && ask_(kProceedQuestion))) return;
  // A file that could not be written keeps the editor open with the edits.
  if (const std::string why = model_.WriteFile(workDir_); !why.empty()) {
    Refused(why);
    return;
  }
  // Reached only after WriteFile returns an empty reason, so Accepted always means the file was
  // written.
  accept();
}

}  // namespace quorlen
