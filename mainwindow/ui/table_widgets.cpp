/*
 * Building blocks shared by the table dialogs: a delegate that caps line-edit length, a row of OK,
 * Cancel and Help buttons whose Help opens a topic, a grid factory, and cell setters and getters
 * that convert between Latin-1 std::string and QString.
 */
#include "mainwindow/ui/table_widgets.h"

#include <QHeaderView>
#include <QLineEdit>

#include "platform/qt/help_topics.h"
#include "platform/qt/latin1_text.h"

namespace quorlen {

QWidget* MaxLengthDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  // Only line-edit editors get the limit; any other editor is returned as the base delegate made
  // it.
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(max_);
  return editor;
}

FootButtons AddFootButtons(QWidget* dialog, QBoxLayout* into, const char* okName,
                           const char* cancelName, const char* helpName, int topic,
                           bool okDefault) {
  // The buttons are children of the dialog and the row is added to into; the caller connects OK
  // and Cancel itself.
  auto* row = new QHBoxLayout;
  row->addStretch();
  FootButtons b{new QPushButton("OK", dialog), new QPushButton("Cancel", dialog),
                new QPushButton("Help", dialog)};
  b.ok->setObjectName(okName);
  b.cancel->setObjectName(cancelName);
  b.help->setObjectName(helpName);
  for (QPushButton* button : {b.ok, b.cancel, b.help}) {
    // Auto-default is off on all three so Enter does not press whichever button has focus; OK
    // becomes the default only when okDefault is set.
    button->setAutoDefault(false);
    row->addWidget(button);
  }
  b.ok->setDefault(okDefault);
  into->addLayout(row);
  // The topic is captured by value, and the dialog as context ends the connection along with the
  // dialog.
  QObject::connect(b.help, &QPushButton::clicked, dialog, [topic] { ShowHelpTopic(topic); });
  return b;
}

QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& titles,
                       const std::vector<int>& widths, int rows, int editable, int max) {
  // The column count comes from the titles; if widths is shorter only the leading columns are
  // sized, and the last column stretches.
  auto* grid = new QTableWidget(rows, static_cast<int>(titles.size()), parent);
  grid->setObjectName(name);
  grid->setHorizontalHeaderLabels(titles);
  grid->verticalHeader()->hide();
  // Only the one editable column gets the length limit; the delegate is a child of the grid and
  // dies with it.
  grid->setItemDelegateForColumn(editable, new MaxLengthDelegate(max, grid));
  for (std::size_t c = 0; c < widths.size(); ++c) {
    grid->setColumnWidth(static_cast<int>(c), widths[c]);
  }
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  return grid;
}

void SetCell(QTableWidget* grid, int row, int column, const std::string& text, bool editable) {
  auto* item = new QTableWidgetItem(FromLatin1(text));
  // A read-only cell loses just the editable flag and keeps the other defaults.
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  grid->setItem(row, column, item);
}

std::optional<std::string> CellText(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  // A cell that was never set reads as an empty text; the optional comes from ToLatin1 unchanged.
  return ToLatin1(item == nullptr ? QString() : item->text());
}

}  // namespace quorlen
