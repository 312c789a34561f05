/*
 * Binds the widgets of the import dialog to an ImportDialogModel. Each handler calls into the
 * model first and then calls Refresh, which copies the model's fields into the widgets.
 * Reformatting runs as a chain of slices: BeginReformat runs the first one, and each unfinished
 * slice posts the next to the engine's poster until the model reports the end. The form is the
 * engine's import view from construction until destruction. Closing and Cancel both pass through
 * BitBtn1Click, so the model sees a single way out.
 */
#include "mainport/ui/tf6_form.h"
#include "platform/qt/latin1_text.h"
#include "platform/qt/local_text.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace quorlen {
// engine_ is declared before model_, so it is already bound when the model is built from the
// context, the engine's state and its import.
TF6_Form::TF6_Form(ProgramContext& ctx, MainPortEngine& engine, QWidget* parent)
    : QDialog(parent), engine_(engine), model_(ctx, engine.state(), engine.import()) {
  setObjectName("F6_Form");
  setWindowTitle("CTRL-F6 Include File");
  auto* grid = new QGridLayout(this);
  // With autoDefault off, Enter typed in the line edit or the combo box does not press a focused
  // button as the dialog's default.
  auto button = [this](const char* name, const char* text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  NbrRepsFound1 = new QLabel(this);
  NbrRepsFound1->setObjectName("NbrRepsFound1");
  NbrRepsDone1 = new QLabel(this);
  NbrRepsDone1->setObjectName("NbrRepsDone1");
  Note1 = new QLabel(this);
  Note1->setObjectName("Note1");
  Note1->setWordWrap(true);
  Note1->setStyleSheet("color: #a00000");
  Button1 = button("Button1", "Select Report File");
  Rep_lll = button("Rep_lll", "Submit rep.lll");
  ProceedButton1 = button("ProceedButton1", "Proceed");
  BitBtn1 = button("BitBtn1", "Cancel");
  Label1 = new QLabel("Exchange names which are not in the list,  and may have to be added.", this);
  Label1->setObjectName("Label1");
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  NameToBeAdded1 = new QLineEdit(this);
  NameToBeAdded1->setObjectName("NameToBeAdded1");
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  Button2 = button("Button2", "Add Exchange Name");
  Button4 = button("Button4", "Clear Exchange List");

  grid->addWidget(NbrRepsFound1, 0, 0, 1, 2);
  grid->addWidget(NbrRepsDone1, 1, 0, 1, 2);
  grid->addWidget(Note1, 2, 0, 1, 2);
  grid->addWidget(Button1, 3, 0);
  grid->addWidget(Rep_lll, 3, 1);
  grid->addWidget(Label1, 4, 0, 1, 2);
  grid->addWidget(ListBox1, 5, 0, 1, 2);
  grid->addWidget(new QLabel("Name to be added", this), 6, 0);
  grid->addWidget(NameToBeAdded1, 6, 1);
  grid->addWidget(new QLabel("Exch nbr.", this), 7, 0);
  grid->addWidget(ComboBox1, 7, 1);
  grid->addWidget(Button2, 8, 0);
  grid->addWidget(Button4, 8, 1);
  grid->addWidget(ProceedButton1, 9, 0);
  grid->addWidget(BitBtn1, 9, 1);

  connect(Button1, &QPushButton::clicked, this, [this] { ChooseFile(); });
  connect(Rep_lll, &QPushButton::clicked, this, [this] { Rep_lllClick(); });
  connect(ProceedButton1, &QPushButton::clicked, this, [this] { ProceedButton1Click(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  // The click passes the row to the model, then Refresh rebuilds the list from the model's names.
  connect(ListBox1, &QListWidget::itemClicked, this, [this] {
    model_.ListBox1Click(ListBox1->currentRow());
    Refresh();
  });
  // Only Button2 is updated here, not the whole form. Refresh clears and refills this same combo
  // box.
  connect(ComboBox1, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    model_.ComboBox1Change(text.toLatin1().toStdString());
    Button2->setEnabled(model_.Button2Enabled);
  });
  // textEdited fires only on the user's typing, so Refresh writing the field with setText does not
  // feed back into the model.
  connect(NameToBeAdded1, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_.NameToBeAdded = text.toLatin1().toStdString(); });
  connect(Button2, &QPushButton::clicked, this, [this] {
    model_.Button2Click(ListBox1->currentRow());
    Refresh();
  });
  connect(Button4, &QPushButton::clicked, this, [this] { model_.Button4Click(); });

  // The model is initialised before the form registers as the engine's view and before the first
  // Refresh shows the model's state.
  model_.FormCreate();
  engine_.SetImportView(this);
  Refresh();
}

// Unregistering keeps the engine from calling into a destroyed form.
TF6_Form::~TF6_Form() {
  engine_.SetImportView(nullptr);
}

void TF6_Form::Refresh() {
  NbrRepsFound1->setText(FromLatin1(model_.NbrRepsFound));
  NbrRepsDone1->setText(FromLatin1(model_.NbrRepsDone));
  NbrRepsDone1->setVisible(model_.NbrRepsDoneVisible);
  Note1->setText(FromLatin1(model_.Note));
  Note1->setVisible(!model_.Note.empty());
  Rep_lll->setEnabled(model_.RepLllEnabled);
  ProceedButton1->setEnabled(model_.ProceedEnabled);
  Label1->setVisible(model_.Label1Visible);
  // The selection survives the refill only while its row still exists. For example, row 3 with two
  // names left ends with no selection.
  const int row = ListBox1->currentRow();
  ListBox1->clear();
  for (const std::string& name : model_.ListBox1) ListBox1->addItem(FromLatin1(name));
  if (row >= 0 && row < ListBox1->count()) ListBox1->setCurrentRow(row);
  NameToBeAdded1->setText(FromLatin1(model_.NameToBeAdded));
  // The blocker lasts to the end of the method. It keeps the clear and refill from sending their
  // passing texts to ComboBox1Change.
  const QSignalBlocker block(ComboBox1);
  ComboBox1->clear();
  for (const std::string& item : model_.ComboBoxItems) ComboBox1->addItem(FromLatin1(item));
  ComboBox1->setEditText(FromLatin1(model_.ComboBoxText));
  ComboBox1->setEnabled(model_.ComboBoxEnabled);
  Button2->setEnabled(model_.Button2Enabled);
  // The error is cleared before the box opens, so a Refresh that runs during the modal box does
  // not show it twice. On the offscreen platform the error is dropped without a box.
  if (!model_.error.empty()) {
    const std::string message = model_.error;
    model_.error.clear();
    if (QGuiApplication::platformName() != "offscreen") {
      QMessageBox::warning(this, "Quorlen", FromLatin1(message));
    }
  }
}

void TF6_Form::ChooseFile() {
  // "*" and not "*.*": files without a dot are shown too.
  const QString chosen = QFileDialog::getOpenFileName(
      this, "Select Report File", FromLocal8(model_.StartFolder()), "All Files (*)");
  // An empty result means the file dialog was cancelled. The path goes to the model in the local
  // 8-bit encoding.
  if (!chosen.isEmpty()) Button1Click(Local8(chosen));
}

void TF6_Form::Button1Click(const std::string& chosen) {
  // A click while slices are still running is ignored.
  if (model_.Reformatting()) return;
  // The text is set first because the first slice runs before this call returns.
  NbrRepsFound1->setText("Reformatting the input file");
  BeginReformat(model_.Button1Start(chosen));
}

void TF6_Form::Rep_lllClick() {
  if (model_.Reformatting()) return;
  BeginReformat(model_.Rep_lllStart());
}

void TF6_Form::SetBusy(bool busy) {
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(Button1),
                     static_cast<QWidget*>(Rep_lll), static_cast<QWidget*>(BitBtn1)}) {
    if (busy) {
      w->setCursor(Qt::WaitCursor);
    } else {
      w->unsetCursor();
    }
  }
  Button1->setEnabled(!busy);
  // Rep_lll comes back only if the model still allows it.
  Rep_lll->setEnabled(!busy && model_.RepLllEnabled);
}

void TF6_Form::BeginReformat(bool started) {
  // When nothing started, Refresh shows whatever the model set, such as an error.
  if (!started) {
    Refresh();
    return;
  }
  SetBusy(true);
  // One slice now, the rest posted to the program's Poster: the dialog stays
  // live.
  ReformatSlice();
}

void TF6_Form::ReformatSlice() {
  if (!model_.Reformatting()) return;  // cancelled meanwhile
  // A false result means more work remains: the progress count is shown and the next slice is
  // posted. The QPointer makes a posted slice do nothing once the dialog is deleted.
  if (!model_.ReformatStep()) {
    NbrRepsFound1->setText(FromLatin1(model_.NbrRepsFound));
    engine_.poster().Post([self = QPointer<TF6_Form>(this)] {
      if (self) self->ReformatSlice();
    });
    return;
  }
  SetBusy(false);
  Refresh();
  // The follow-up action runs only when the model has enabled Proceed, and only after the widgets
  // show the final state.
  if (model_.ProceedEnabled && afterReformat_) afterReformat_();
  emit reformatted();
}

// Escape and the window's close button take the same path as the Cancel button.
void TF6_Form::reject() {
  BitBtn1Click();
}

void TF6_Form::ProceedButton1Click() {
  model_.ProceedButton1Click();
  Refresh();
}

void TF6_Form::BitBtn1Click() {
  // The model is told first, so a slice still posted finds Reformatting() false and stops.
  // QDialog::reject is called by name to avoid re-entering this class's reject.
  model_.BitBtn1Click();
  SetBusy(false);
  QDialog::reject();
}

void TF6_Form::ImportStoppedEarly(const std::string& text) {
  model_.StoppedEarly(text);
  Refresh();
}

// The status text is not used. repaint() draws the count at once instead of waiting for the event
// loop.
void TF6_Form::ShowImportCount(const std::string&, const std::string& dialogText) {
  model_.ShowDone(dialogText);
  NbrRepsDone1->setText(FromLatin1(dialogText));
  NbrRepsDone1->repaint();
}

}  // namespace quorlen
