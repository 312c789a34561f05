#include "mainwindow/ui/table_widgets.h"

#include <QHeaderView>
#include <QLineEdit>

#include "mainwindow/ui/latin1_text.h"

namespace quorlen {

QWidget* MaxLengthDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(max_);
  return editor;
}

QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& titles,
                       const std::vector<int>& widths, int rows, int editable, int max) {
  auto* grid = new QTableWidget(rows, static_cast<int>(titles.size()), parent);
  grid->setObjectName(name);
  grid->setHorizontalHeaderLabels(titles);
  grid->verticalHeader()->hide();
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
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  grid->setItem(row, column, item);
}

std::optional<std::string> CellText(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return ToLatin1(item == nullptr ? QString() : item->text());
}

}  // namespace quorlen
