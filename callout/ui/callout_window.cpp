/*
 * Shows the engine store's call-out log and drives the dialogue from a keypad. CallOutLogModel
 * presents the store's CallOutLogList as a Qt list model by installing the list's
 * beginChange/endChange hooks, so every append, drop or clear reaches the view as a row-level
 * change. TAlarmctr1 builds the window once. Attach swaps the model: the old one is deleted, which
 * removes its hooks, and a new one is made on the new engine's list. While no engine is attached,
 * Clear and the keypad do nothing.
 */
#include "callout/ui/callout_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "callout/alarm_center.h"

namespace quorlen {

CallOutLogModel::CallOutLogModel(CallOutLogList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {
  // One row in or out per line: a busy call-out log costs the same per line
  // however long the list is.
  using Change = CallOutLogList::Change;
  // Called before the list changes, so Lines().size() is still the old count: with 5 lines an
  // Append inserts row 5, DropFirst removes row 0, and Clear resets the model.
  list_.beginChange = [this](Change c) {
    const int rows = static_cast<int>(list_.Lines().size());
    if (c == Change::Append) beginInsertRows({}, rows, rows);
    if (c == Change::DropFirst) beginRemoveRows({}, 0, 0);
    if (c == Change::Clear) beginResetModel();
  };
  list_.endChange = [this](Change c) {
    if (c == Change::Append) endInsertRows();
    if (c == Change::DropFirst) endRemoveRows();
    if (c == Change::Clear) endResetModel();
  };
}

// Removes the hooks so the list never calls into a deleted model; because assignment replaces the
// hooks, only the latest model on a list is told of changes.
CallOutLogModel::~CallOutLogModel() {
  list_.beginChange = nullptr;
  list_.endChange = nullptr;
}

int CallOutLogModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has rows.
  return parent.isValid() ? 0 : static_cast<int>(list_.Lines().size());
}

QVariant CallOutLogModel::data(const QModelIndex& index, int role) const {
  // Any role other than display, and any row out of range, yields an empty QVariant.
  if (role != Qt::DisplayRole || index.row() < 0 ||
      index.row() >= static_cast<int>(list_.Lines().size())) {
    return {};
  }
  return QString::fromLatin1(list_.Lines()[static_cast<std::size_t>(index.row())]);
}

TAlarmctr1::TAlarmctr1(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("Alarmctr1");
  setWindowTitle("Call-Out");
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  ListBox1 = new QListView(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setMinimumWidth(420);
  left->addWidget(ListBox1);
  auto* clear = new QPushButton("Clear List", this);
  clear->setObjectName("BtnClear");
  connect(clear, &QPushButton::clicked, this, [this] {
    // Cleared through the store's list, so the model hears of it as a Clear change and resets
    // itself.
    if (engine_ != nullptr) engine_->store().ListBox1.Clear();
  });
  left->addWidget(clear);
  layout->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  auto* pad = new QGridLayout;
  const char* keys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
  const char* names[] = {"Btn1", "Btn2", "Btn3", "Btn4",    "Btn5", "Btn6",
                         "Btn7", "Btn8", "Btn9", "BtnStar", "Btn0", "BtnHash"};
  for (int i = 0; i < 12; ++i) {
    auto* b = new QPushButton(keys[i], this);
    b->setObjectName(names[i]);
    b->setFixedSize(40, 32);
    // The label's first character is the DTMF key handed to the engine, as if a caller had pressed
    // it on the telephone.
    const char key = keys[i][0];
    connect(b, &QPushButton::clicked, this, [this, key] {
      if (engine_ != nullptr) engine_->TapiDevice1TapiDTMF1(key);
    });
    // Three keys per row: i = 9 ("*") lands on row 3, column 0, and "#" on row 3, column 2.
    pad->addWidget(b, i / 3, i % 3);
  }
  right->addLayout(pad);
  const char* legend[] = {"0 : Begin from start",     "1 : Name",          "2 : Explain keys",
                          "3 : Proceed with reports", "4 : First reports", "5 : Previous report",
                          "6 : Next report",          "7 : End call (X2)", "8 : How many reports"};
  for (int i = 0; i < 9; ++i) {
    auto* l = new QLabel(legend[i], this);
    l->setObjectName(QString("Label%1").arg(i + 1));
    right->addWidget(l);
  }
  right->addStretch();
  layout->addLayout(right);
  resize(720, 360);
}

TAlarmctr1::~TAlarmctr1() = default;

void TAlarmctr1::Attach(AlarmCenter* engine) {
  engine_ = engine;
  // The old model is deleted first; its destructor unhooks it from the old engine's list before
  // the pointer moves on.
  delete model_;
  model_ = nullptr;
  if (engine_ == nullptr) return;
  // Parented to the window, so the window deletes it too when it has not been replaced.
  model_ = new CallOutLogModel(engine_->store().ListBox1, this);
  ListBox1->setModel(model_);
}

void TAlarmctr1::ShowAndRaise() {
  show();
  raise();
  activateWindow();
}

}  // namespace quorlen
