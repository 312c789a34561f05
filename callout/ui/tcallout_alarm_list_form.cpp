/*
 * Shows the call-out alarm list in a read-only ten-column grid with no headers. ShowGrid replaces
 * the whole content with the rows it is given and widens columns to fit their texts, but never
 * narrows a column below its base width.
 */
#include "callout/ui/tcallout_alarm_list_form.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace quorlen {
namespace {

// The base width of each of the ten columns, also the least width ShowGrid leaves a column at.
constexpr int kColumnWidths[] = {26, 90, 36, 102, 64, 42, 46, 52, 47, 46};

}  // namespace

TCalloutAlarmListForm::TCalloutAlarmListForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("CalloutAlarmListForm");
  setWindowTitle("Callout Alarm List");
  auto* layout = new QVBoxLayout(this);
  StringGrid1 = new QTableWidget(0, 10, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();  // every collected row is a data row
  StringGrid1->verticalHeader()->hide();    // and there is no fixed column
  StringGrid1->verticalHeader()->setMinimumSectionSize(16);
  StringGrid1->verticalHeader()->setDefaultSectionSize(
      std::max(16, StringGrid1->fontMetrics().height() + 2));
  for (int c = 0; c < 10; ++c) StringGrid1->setColumnWidth(c, kColumnWidths[c]);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(StringGrid1);
  resize(696, 480);
}

void TCalloutAlarmListForm::ShowGrid(const std::vector<AlarmGridRow>& grid) {
  // The row count follows the grid given, so rows from a longer earlier list are dropped.
  StringGrid1->setRowCount(static_cast<int>(grid.size()));
  for (int r = 0; r < static_cast<int>(grid.size()); ++r) {
    for (int c = 0; c < 10; ++c) {
      StringGrid1->setItem(r, c,
                           new QTableWidgetItem(QString::fromLatin1(
                               grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])));
    }
  }
  // The columns keep their widths, or grow to show their texts whole.
  for (int c = 0; c < 10; ++c) {
    // Fitted to its contents first, then held at the base width if narrower: a text 40 wide makes
    // column 0 40 wide, while one 10 wide leaves it at 26.
    StringGrid1->resizeColumnToContents(c);
    StringGrid1->setColumnWidth(c, std::max(kColumnWidths[c], StringGrid1->columnWidth(c)));
  }
}

}  // namespace quorlen
