#pragma once
// The colour dialog: the four urgency colour pairs, chosen on a grid of the
// 16 palette colours (left click text, right click background) with a sample
// report in the pair being edited.

#include <QDialog>

#include "mainwindow/palette.h"
#include "mainwindow/terminal_model.h"

class QTabBar;

namespace quorlen {

class TerminalWidget;

class ColorGrid : public QWidget {
  Q_OBJECT
 public:
  explicit ColorGrid(QWidget* parent = nullptr);
  void SetPair(ColourPair pair);
  ColourPair pair() const { return pair_; }
  QSize sizeHint() const override { return QSize(4 * 28, 4 * 28); }

 signals:
  // A click chose a colour: the grid's pair has changed.
  void chosen();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ColourPair pair_;
};

class TSelectColorForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSelectColorForm(const UrgencyPairs& current, QWidget* parent = nullptr);
  ~TSelectColorForm() override;

  // The eight settings as they stand in the dialog; taken by the caller after
  // the dialog closed with OK.
  const ColourWork& work() const { return ColourWork_; }
  // For tests: what a click on the grid does.
  void ClickGrid(std::uint8_t index, bool background);
  void SelectTab(Urgency tab);
  const TerminalModel& sample() const { return sample_; }

 private:
  void ReWriteScreen(ColourPair pair);
  Urgency CurrentTab() const;

  ColourWork ColourWork_;
  TerminalModel sample_;
  ColorGrid* ColorGrid1 = nullptr;
  QTabBar* ColorSelection1 = nullptr;
  TerminalWidget* Terminal = nullptr;
};

}  // namespace quorlen
