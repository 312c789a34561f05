/*
 * Shows a ServerFilter's exchanges and groups as two checkable lists and passes the user's ticks
 * and button presses on to it. The form sets itself as the filter's view when built and clears
 * that in its destructor, so the filter reaches FilterChanged only while the form exists.
 * FilterChanged refills both lists, the two labels and the Save button from the filter. A tick
 * calls CheckExchange or CheckGroup with the row number, and each button calls one filter command
 * directly.
 */
#include "links/ui/tserverfilterform1.h"
#include "platform/qt/latin1_text.h"
#include "platform/qt/window_frame.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorlen {
namespace {

// Fills list with the items, keeping its scroll position.
template <std::size_t N>
void Show(QListWidget* list, const std::array<ServerFilter::Item, N>& items) {
  // Signals are blocked so that setting texts and check states here does not reach the itemChanged
  // handlers, which would report the shown state back to the filter as if the user had ticked it.
  const QSignalBlocker block(list);
  // Items are rebuilt only when the count differs; otherwise the existing ones are reused, so the
  // list keeps its scroll position and current row across updates.
  if (list->count() != static_cast<int>(N)) {
    list->clear();
    for (std::size_t i = 0; i < N; ++i) list->addItem(QString());
  }
  for (std::size_t i = 0; i < N; ++i) {
    QListWidgetItem* item = list->item(static_cast<int>(i));
    // Without ItemIsSelectable, rows can be ticked but not selected.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setText(FromLatin1(items[i].text));
    item->setCheckState(items[i].checked ? Qt::Checked : Qt::Unchecked);
  }
}

}  // namespace

TServerFilterForm1::TServerFilterForm1(ServerFilter& filter, QWidget* parent)
    : QWidget(parent), filter_(filter) {
  setWindowTitle("Server Filter");
  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  Label1 = new QLabel("Exchanges to be monitored", this);
  Label2 = new QLabel("Groups to be monitored", this);
  ExchangeList1 = new QListWidget(this);
  GroupList1 = new QListWidget(this);
  ExchangeList1->setObjectName("ExchangeList1");
  GroupList1->setObjectName("GroupList1");
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Label2, 0, 1);
  grid->addWidget(ExchangeList1, 1, 0);
  grid->addWidget(GroupList1, 1, 1);
  top->addLayout(grid, 1);

  auto* labels = new QHBoxLayout();
  UpdatingLabel1 = new QLabel(this);
  Saved1 = new QLabel(this);
  labels->addWidget(UpdatingLabel1);
  labels->addStretch(1);
  labels->addWidget(Saved1);
  top->addLayout(labels);

  auto* buttons = new QHBoxLayout();
  GetNamesAndStates1 = new QPushButton("Get Names and States", this);
  Button1 = new QPushButton("Save States", this);
  ActivateAll1 = new QPushButton("Activate All", this);
  Button2 = new QPushButton("De-Activate All", this);
  Hide1 = new QPushButton("Hide", this);
  for (QPushButton* b : {GetNamesAndStates1, Button1, ActivateAll1, Button2, Hide1}) {
    buttons->addWidget(b);
  }
  top->addLayout(buttons);

  connect(ExchangeList1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // The row is the index into the filter's array, because Show keeps list rows and array entries
    // in the same order.
    filter_.CheckExchange(ExchangeList1->row(item), item->checkState() == Qt::Checked);
  });
  connect(GroupList1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    filter_.CheckGroup(GroupList1->row(item), item->checkState() == Qt::Checked);
  });
  connect(GetNamesAndStates1, &QPushButton::clicked, this, [this] { filter_.GetNamesAndStates(); });
  connect(Button1, &QPushButton::clicked, this, [this] { filter_.SaveStates(); });
  connect(ActivateAll1, &QPushButton::clicked, this, [this] { filter_.ActivateAll(); });
  connect(Button2, &QPushButton::clicked, this, [this] { filter_.DeactivateAll(); });
  connect(Hide1, &QPushButton::clicked, this, [this] { hide(); });

  resize(620, 480);
  // Centred with its frame, at the size its layout gives it, when it shows.
  OpenCentred(this);
  // Set before the first FilterChanged, so the first fill and every later change take the same
  // path.
  filter_.SetView(this);
  FilterChanged();
}

TServerFilterForm1::~TServerFilterForm1() {
  // The filter is left without a pointer to this form once it is destroyed.
  filter_.SetView(nullptr);
}

void TServerFilterForm1::FilterChanged() {
  Show(ExchangeList1, filter_.exchanges());
  Show(GroupList1, filter_.groups());
  UpdatingLabel1->setText(FromLatin1(filter_.updatingText()));
  Saved1->setText(FromLatin1(filter_.savedText()));
  // Save States can be pressed only while the filter's saveEnabled allows it.
  Button1->setEnabled(filter_.saveEnabled());
}

}  // namespace quorlen
