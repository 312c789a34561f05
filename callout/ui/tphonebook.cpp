/*
 * Builds the phone book dialog: a name list beside five edits and a row of buttons. Each button
 * and list click follows one pattern: Take copies the edits into the controller, the controller's
 * handler runs, Tell reports its message, and Show writes the controller's list, selection and
 * record back into every widget. The controller decides everything; this code only moves text and
 * shows messages.
 */
#include "callout/ui/tphonebook.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "callout/ui/dial_string_validator.h"

namespace quorlen {

TPhonebook::TPhonebook(const std::string& phoneBookFile, std::string& lastName, QWidget* parent)
    : QDialog(parent), pb_(phoneBookFile, lastName) {
  setObjectName("Phonebook");
  setWindowTitle("Phone Book");
  auto* layout = new QHBoxLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setMinimumWidth(160);
  layout->addWidget(ListBox1);
  auto* right = new QVBoxLayout;
  auto* form = new QFormLayout;
  auto edit = [this, form](const char* name, const char* label, int max) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setMaxLength(max);
    form->addRow(label, e);
    return e;
  };
  Name1 = edit("Name1", "Name", 30);
  TelNbr11 = edit("TelNbr11", "Tel Nbr 1", 20);
  TelNbr21 = edit("TelNbr21", "Tel Nbr 2", 20);
  // Only the two telephone edits get the dial-string validator; the SMS number is left unchecked.
  TelNbr11->setValidator(NewDialStringValidator(this));
  TelNbr21->setValidator(NewDialStringValidator(this));
  Email1 = edit("Email1", "Emails(delimited by ';')", 160);
  SMSNbr1 = edit("SMSNbr1", "SMS nbr.", 20);
  right->addLayout(form);
  auto* buttons = new QHBoxLayout;
  auto button = [this, buttons](const char* name, const char* caption, auto&& action) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // With no auto-default button, Enter falls through to keyPressEvent, which treats it as OK.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, action);
    buttons->addWidget(b);
  };
  button("InsertBtn", "&Insert", [this] {
    Take();
    Tell(pb_.InsertBtnClick());
    Show();
  });
  button("ModifyBtn", "&Modify", [this] {
    Take();
    Tell(pb_.ModifyBtnClick());
    Show();
  });
  button("DeleteBtn", "&Delete", [this] {
    // The confirmation is handed to the controller as a callback, which returns true only on Yes.
    Tell(pb_.DeleteBtnClick([this](const std::string& q) {
      return QMessageBox::question(this, "Confirm", QString::fromLatin1(q)) == QMessageBox::Yes;
    }));
    Show();
  });
  button("ClearBtn", "C&lear", [this] {
    pb_.ClearBtnClick();
    Show();
  });
  button("OkBtn", "&OK", [this] { OkBtnClick(); });
  button("Cancelbtn", "&Cancel", [this] {
    pb_.CancelbtnClick();
    reject();
  });
  right->addLayout(buttons);
  layout->addLayout(right);
  // The clicked row goes to the controller, which loads that entry; Show then refreshes the edits.
  connect(ListBox1, &QListWidget::itemClicked, this, [this] {
    pb_.ListBox1Click(ListBox1->currentRow());
    Show();
  });
  // FormCreate must run before the first Show so the widgets start from the controller's loaded
  // state.
  pb_.FormCreate();
  Show();
  Name1->setFocus();
}

void TPhonebook::Show() {
  // The list is rebuilt from scratch on every Show, so its order always matches the controller's
  // items.
  ListBox1->clear();
  for (const std::string& n : pb_.items) ListBox1->addItem(QString::fromLatin1(n));
  ListBox1->setCurrentRow(pb_.selected);
  const PhonebookRecord& r = pb_.edits;
  Name1->setText(QString::fromLatin1(r.Name));
  TelNbr11->setText(QString::fromLatin1(r.TelNbr1));
  TelNbr21->setText(QString::fromLatin1(r.TelNbr2));
  Email1->setText(QString::fromLatin1(r.Email));
  SMSNbr1->setText(QString::fromLatin1(r.SMSNbr));
}

void TPhonebook::Take() {
  // Characters outside Latin-1 are lost when converted.
  auto text = [](QLineEdit* e) { return e->text().toLatin1().toStdString(); };
  // The values follow the record's field order: Name, TelNbr1, TelNbr2, Email, SMSNbr.
  pb_.edits = {text(Name1), text(TelNbr11), text(TelNbr21), text(Email1), text(SMSNbr1)};
}

void TPhonebook::Tell(const PhonebookMessage& m) {
  // Only Beep and Error produce any response; other message kinds show nothing.
  if (m.kind == PhonebookMessage::Beep) QApplication::beep();
  if (m.kind == PhonebookMessage::Error) {
    if (m.focusName) Name1->setFocus();
    QMessageBox::critical(this, "Phone Book", QString::fromLatin1(m.text));
  }
}

void TPhonebook::OkBtnClick() {
  Take();
  Tell(pb_.OkBtnClick());
  accept();
}

void TPhonebook::keyPressEvent(QKeyEvent* event) {
  // Both Return and Enter trigger OK before QDialog's own key handling can see them.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OkBtnClick();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace quorlen
