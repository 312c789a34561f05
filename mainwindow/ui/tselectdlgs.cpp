/*
 * Builds a dialog of numbered radio buttons in columns beside a number box, and leaves the choice
 * to a SelectionNumberRule. A radio click writes its index into the box. OK hands the rule the box
 * text and the checked radio, Enter hands it the text and the zero-beyond-max flag, and Cancel or
 * Esc tells it the dialog was cancelled. The dialog accepts only when the rule agrees, so a
 * refused number keeps it open. TSFilter and TSelExch fill the list from the reference tables.
 */
#include "mainwindow/ui/tselectdlgs.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/small_routines.h"
#include "platform/qt/help_topics.h"
#include "platform/qt/latin1_text.h"

namespace quorlen {
namespace {

// Inclusive: the filter list holds entries 0..60, so the rule's maximum, items.size() - 1, is 60.
constexpr int kLastFilterChoice = 60;
constexpr int kLastExchangeChoice = 64;

}  // namespace

TSelectNumberDlg::TSelectNumberDlg(const char* name, const char* title, const char* boxName,
                                   const char* labelText, const std::vector<std::string>& items,
                                   int columns, int atOpen, int boxMax, bool zeroBeyondMaxOnEnter,
                                   int helpTopic, QWidget* parent)
    : QDialog(parent),
      rule_(static_cast<int>(items.size()) - 1, atOpen),
      zeroBeyondMaxOnEnter_(zeroBeyondMaxOnEnter) {
  setObjectName(name);
  setWindowTitle(title);
  auto* top = new QVBoxLayout(this);
  auto* listBox = new QGroupBox(this);
  auto* grid = new QGridLayout(listBox);
  grid->setVerticalSpacing(0);
  List = new QButtonGroup(this);
  // Rows are rounded up so every item fits: 61 filters in 3 columns give 21 rows. Item n goes to
  // row n % rows and column n / rows, so the list fills column by column, with items 0..20 in the
  // first column.
  const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* radio = new QRadioButton(FromLatin1(items[i]), listBox);
    // Focus stays in the number box, which the constructor focuses and selects at the end.
    radio->setFocusPolicy(Qt::NoFocus);
    const int n = static_cast<int>(i);
    grid->addWidget(radio, n % rows, n / rows);
    List->addButton(radio, n);
  }
  // An atOpen with no button of that id leaves no radio checked.
  if (QAbstractButton* b = List->button(atOpen)) b->setChecked(true);
  top->addWidget(listBox);

  auto* row = new QHBoxLayout;
  auto* label = new QLabel(labelText, this);
  // The box opens with atOpen in the same form a radio click writes.
  Number =
      new QLineEdit(FromLatin1(IntToStrPad(static_cast<std::uint16_t>(atOpen), 2, true)), this);
  Number->setObjectName(boxName);
  Number->setMaxLength(boxMax);
  Number->setMaximumWidth(60);
  row->addWidget(label);
  row->addWidget(Number);
  row->addStretch();
  auto* ok = new QPushButton("Ok", this);
  ok->setObjectName("OkBtn");
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("CancelBtn");
  row->addWidget(ok);
  row->addWidget(cancel);
  if (helpTopic != 0) {
    auto* help = new QPushButton("Help", this);
    help->setObjectName("Help");
    help->setAutoDefault(false);
    row->addWidget(help);
    connect(help, &QPushButton::clicked, this, [helpTopic] { ShowHelpTopic(helpTopic); });
  }
  // Enter belongs to the number box, never to a default button.
  ok->setAutoDefault(false);
  cancel->setAutoDefault(false);
  top->addLayout(row);

  // The rule reads the box text, so a click counts only through the number it writes here.
  connect(List, &QButtonGroup::idClicked, this, [this](int id) {
    Number->setText(FromLatin1(IntToStrPad(static_cast<std::uint16_t>(id), 2, true)));
  });
  connect(ok, &QPushButton::clicked, this, &TSelectNumberDlg::OkBtnClick);
  connect(cancel, &QPushButton::clicked, this, &TSelectNumberDlg::reject);
  Number->setFocus();
  Number->selectAll();
}

void TSelectNumberDlg::OkBtnClick() {
  // With no radio checked, checkedId gives -1.
  const int item = List->checkedId();
  if (rule_.Ok(Number->text().toLatin1().toStdString(), item)) accept();
}

void TSelectNumberDlg::EnterKey() {
  if (rule_.Enter(Number->text().toLatin1().toStdString(), zeroBeyondMaxOnEnter_)) accept();
}

// The rule learns of the cancel before the dialog closes.
void TSelectNumberDlg::reject() {
  rule_.Cancel();
  QDialog::reject();
}

void TSelectNumberDlg::keyPressEvent(QKeyEvent* event) {
  // Both Return and the keypad Enter end here and never reach QDialog's own key handling.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    EnterKey();
    return;
  }
  QDialog::keyPressEvent(event);
}

namespace {

// Entries 0..60, each numbered with its filter-table name.
std::vector<std::string> FilterItems(const ReferenceTables& t) {
  std::vector<std::string> items;
  for (int f = 0; f <= kLastFilterChoice; ++f) {
    items.push_back(NumberedLine(f, t.FilterTable[static_cast<std::size_t>(f)].Name));
  }
  return items;
}

// Entries 0..64, names cut to their first 18 characters.
std::vector<std::string> ExchangeItems(const ReferenceTables& t) {
  std::vector<std::string> items;
  for (int x = 0; x <= kLastExchangeChoice; ++x) {
    items.push_back(NumberedLine(
        x, std::string_view(t.ExchangeNames[static_cast<std::size_t>(x)]).substr(0, 18)));
  }
  return items;
}

}  // namespace

// Three columns, a two-character box, zero beyond the maximum on Enter, and help topic 1020.
TSFilter::TSFilter(const ReferenceTables& tables, QWidget* parent)
    : TSelectNumberDlg("SFilter", "Select Filter", "Filternbr", "Filter nbr.", FilterItems(tables),
                       3, tables.ActiveFilterNo, 2, true, 1020, parent) {}

// Help topic 0 adds no Help button. The box takes five characters, and Enter does not zero a
// number beyond the maximum.
TSelExch::TSelExch(const ReferenceTables& tables, QWidget* parent)
    : TSelectNumberDlg("SelExch", "Select Exchange", "ExchNbr", "Exchange nbr.",
                       ExchangeItems(tables), 2, tables.ExchangeFilter, 5, false, 0, parent) {}

}  // namespace quorlen
