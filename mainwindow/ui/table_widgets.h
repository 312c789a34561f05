#pragma once
// Small pieces the table dialogs share: a grid whose editable cells take at
// most a given number of characters, and reading a cell as Latin-1.

#include <QBoxLayout>
#include <QPushButton>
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

// The row of OK, Cancel and Help at a dialog's foot, under the object names
// given; Help opens the help page at topic. With okDefault, Enter presses OK;
// otherwise no button takes Enter (the grids and boxes have their own use).
struct FootButtons {
  QPushButton* ok;
  QPushButton* cancel;
  QPushButton* help;
};
FootButtons AddFootButtons(QWidget* dialog, QBoxLayout* into, const char* okName,
                           const char* cancelName, const char* helpName, int topic, bool okDefault);

// A grid of `rows` rows; column `editable` takes at most max characters,
// the other columns are read-only.
QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& titles,
                       const std::vector<int>& widths, int rows, int editable, int max);
void SetCell(QTableWidget* grid, int row, int column, const std::string& text, bool editable);
// The cell's text as Latin-1; nothing when it holds a character beyond.
std::optional<std::string> CellText(const QTableWidget* grid, int row, int column);

}  // namespace quorlen
