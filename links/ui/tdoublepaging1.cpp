/*
 * Builds the Double Paging Control window over a DoublePagingModel and moves its fields in and out
 * of the model's DoublePagingFields. Each command button and OK first copies the edits into the
 * model with TakeFields, then runs the model's step. On an empty answer they reload every field
 * from the model with ShowFields. A non-empty answer is shown in one reused warning box, and the
 * edits stay in place. OK hides the window only after a timed wait; Cancel lets the model decide
 * the fields and hides at once.
 */
#include "links/ui/tdoublepaging1.h"
#include "platform/qt/latin1_text.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

namespace quorlen {
namespace {

// A group of two radio buttons, ids 0 and 1, side by side.
QButtonGroup* Choice(QGroupBox* box, const char* first, const char* second) {
  // The group is a child of box, so Qt frees it with the window; ids follow the loop order, so the
  // first caption is 0 and the second is 1.
  auto* group = new QButtonGroup(box);
  auto* row = new QHBoxLayout;
  int id = 0;
  for (const char* caption : {first, second}) {
    auto* b = new QRadioButton(caption, box);
    group->addButton(b, id++);
    row->addWidget(b);
  }
  // The cast relies on box already having a box layout; each caller sets a QVBoxLayout on its
  // group box before calling Choice.
  static_cast<QBoxLayout*>(box->layout())->addLayout(row);
  return group;
}

}  // namespace

TDoublePaging1::TDoublePaging1(DoublePagingModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model) {
  setWindowTitle("Double Paging Control");
  auto* top = new QVBoxLayout(this);
  Status1 = new QLabel(this);
  top->addWidget(Status1);

  auto* via = new QGroupBox("Select to which program the command should go", this);
  via->setLayout(new QVBoxLayout);
  DoublePagingExecuteVia1 = Choice(via, "NVXCOM", "Kelpo");
  top->addWidget(via);

  auto* deactivate =
      new QGroupBox("Select Deactivate Trigger         Threshold to deactivate ", this);
  deactivate->setLayout(new QVBoxLayout);
  DeactivateTrigger1 = Choice(deactivate, "Counter 654 PA START", "Counter 655 PA RETRY");
  DeactivateValue1 = new QLineEdit(deactivate);
  deactivate->layout()->addWidget(DeactivateValue1);
  top->addWidget(deactivate);

  auto* GroupBox1 =
      new QGroupBox("Activation Trigger                     Threshold to activate ", this);
  auto* activate = new QHBoxLayout(GroupBox1);
  activate->addWidget(new QLabel("Counter 654 START", GroupBox1));
  activate->addWidget(new QLabel("Threshold to Activate ", GroupBox1));
  ActivateValue1 = new QLineEdit(GroupBox1);
  activate->addWidget(ActivateValue1);
  top->addWidget(GroupBox1);

  auto* GroupBox2 = new QGroupBox("This userid should never be used for other purposes ", this);
  auto* login = new QGridLayout(GroupBox2);
  MMCUserid1 = new QLineEdit(GroupBox2);
  MMCPassword1 = new QLineEdit(GroupBox2);
  for (QLineEdit* e : {MMCUserid1, MMCPassword1}) e->setMaxLength(255);
  // The stored password is never shown; the edit holds a mask for it.
  MMCPassword1->setEchoMode(QLineEdit::Password);
  login->addWidget(new QLabel("MMC User Id", GroupBox2), 0, 0);
  login->addWidget(MMCUserid1, 0, 1);
  login->addWidget(new QLabel("MMC Password", GroupBox2), 1, 0);
  login->addWidget(MMCPassword1, 1, 1);
  top->addWidget(GroupBox2);

  auto* commands = new QHBoxLayout;
  DisplayStatusBtn1 = new QPushButton("Display Status of Double Paging", this);
  ActivateDoublePaging1 = new QPushButton("Activate Double Paging", this);
  DeactivateDoublePaging1 = new QPushButton("Deactivate Double Paging", this);
  for (QPushButton* b : {DisplayStatusBtn1, ActivateDoublePaging1, DeactivateDoublePaging1}) {
    commands->addWidget(b);
  }
  top->addLayout(commands);
  auto* closing = new QHBoxLayout;
  closing->addStretch();
  OkBtn1 = new QPushButton("OK", this);
  BitBtn2 = new QPushButton("Cancel", this);
  closing->addWidget(OkBtn1);
  closing->addWidget(BitBtn2);
  top->addLayout(closing);

  connect(DisplayStatusBtn1, &QPushButton::clicked, this,
          [this] { Run(&DoublePagingModel::DisplayStatusBtn1Click); });
  connect(ActivateDoublePaging1, &QPushButton::clicked, this,
          [this] { Run(&DoublePagingModel::ActivateDoublePaging1Click); });
  connect(DeactivateDoublePaging1, &QPushButton::clicked, this,
          [this] { Run(&DoublePagingModel::DeactivateDoublePaging1Click); });
  connect(OkBtn1, &QPushButton::clicked, this, &TDoublePaging1::OkBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TDoublePaging1::BitBtn2Click);
  // Loads the model's fields once, so the window opens showing the stored settings and state.
  ShowFields();
}

TDoublePaging1::~TDoublePaging1() = default;

void TDoublePaging1::ShowAndRaise() {
  show();
  raise();
  activateWindow();
}

void TDoublePaging1::Changed() {
  // Only the state: the fields may hold edits not yet taken.
  Status1->setText(FromLatin1(model_.Status1));
}

void TDoublePaging1::ShowFields() {
  const DoublePagingFields& f = model_.fields;
  // button() has no button for an id other than 0 or 1; TakeFields only ever writes 0 or 1 into
  // these two fields.
  DoublePagingExecuteVia1->button(f.ExecuteVia)->setChecked(true);
  DeactivateTrigger1->button(f.DeactivateTrigger)->setChecked(true);
  DeactivateValue1->setText(FromLatin1(f.DeactivateValue));
  ActivateValue1->setText(FromLatin1(f.ActivateValue));
  MMCUserid1->setText(FromLatin1(f.MMCUserid));
  MMCPassword1->setText(FromLatin1(f.MMCPassword));
  Changed();
}

void TDoublePaging1::TakeFields() {
  DoublePagingFields& f = model_.fields;
  // Any id but 1 is stored as 0, including -1 when no button is checked: an unchecked group saves
  // as its first choice.
  f.ExecuteVia = DoublePagingExecuteVia1->checkedId() == 1 ? 1 : 0;
  f.DeactivateTrigger = DeactivateTrigger1->checkedId() == 1 ? 1 : 0;
  f.DeactivateValue = Latin1Bytes(DeactivateValue1->text());
  f.ActivateValue = Latin1Bytes(ActivateValue1->text());
  f.MMCUserid = Latin1Bytes(MMCUserid1->text());
  f.MMCPassword = Latin1Bytes(MMCPassword1->text());
}

// The edits are taken first so the step acts on what the user sees; the step returns an empty
// string on success or the reason it refused.
void TDoublePaging1::Run(std::string (DoublePagingModel::*step)()) {
  TakeFields();
  const std::string why = (model_.*step)();
  if (!why.empty()) {
    Refuse(why);  // the edits stay for the user to mend
    return;
  }
  // On success every field is reloaded, showing whatever the step left in the model.
  ShowFields();
}

void TDoublePaging1::OkBtn1Click() {
  TakeFields();
  const std::string why = model_.OkBtn1Click();
  if (!why.empty()) {
    Refuse(why);
    return;
  }
  ShowFields();
  // The companion may read the new settings meanwhile: the window waits a
  // little before it goes, without holding the program.
  OkBtn1->setEnabled(false);
  OkBtn1->setText("Wait");
  // The timer's context is this window, so the lambda does not run after the window is destroyed;
  // until it runs, the disabled button blocks a second OK.
  QTimer::singleShot(okWaitMs, this, [this] {
    OkBtn1->setText("OK");
    OkBtn1->setEnabled(true);
    hide();
  });
}

// Cancel takes no edits: the model's BitBtn2Click decides what the fields hold, and ShowFields
// then overwrites whatever the user typed.
void TDoublePaging1::BitBtn2Click() {
  model_.BitBtn2Click();
  ShowFields();
  hide();
}

// The box is made on the first refusal and reused after that, so repeated refusals do not stack
// windows; open() shows it window-modal and returns without blocking the event loop.
void TDoublePaging1::Refuse(const std::string& why) {
  lastMessage_ = FromLatin1(why);
  if (box_ == nullptr) {
    box_ = new QMessageBox(QMessageBox::Warning, "Double Paging Control", lastMessage_,
                           QMessageBox::Ok, this);
  }
  box_->setText(lastMessage_);
  box_->open();
}

// The window has no parent, so the returned handle alone owns it.
std::unique_ptr<DoublePagingWindowHandle> MakeDoublePagingWindow(DoublePagingModel& model) {
  return std::make_unique<TDoublePaging1>(model);
}

}  // namespace quorlen
