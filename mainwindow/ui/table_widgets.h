#pragma once
// Small pieces the table dialogs share: a grid whose editable cells take at
// most a given number of characters, and reading a cell as Latin-1.

#include <QStyledItemDelegate>
#include <QTableWidget>
#include <optional>
#include <string>

namespace quorlen {

class MaxLengthDelegate : public QStyledItemDelegate {
 public:
  MaxLengthDelegate(int max, QObject* parent) : QStyledItemDelegate(parent), max_(max) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;

 private:
  int max_;
};

// A grid of `rows` rows; column `editable` takes at most max characters,
// the other columns are read-only.
QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& titles,
                       const std::vector<int>& widths, int rows, int editable, int max);
void SetCell(QTableWidget* grid, int row, int column, const std::string& text, bool editable);
// The cell's text as Latin-1; nothing when it holds a character beyond.
std::optional<std::string> CellText(const QTableWidget* grid, int row, int column);

}  // namespace quorlen
