#pragma once
// A status panel that shows its whole text at any width: a text longer than
// the panel goes on in a second line (broken at a blank where it can, inside
// a long word such as a path where it must), and the panel asks its layout
// for the height of the lines, so nothing is cut off and nothing waits in a
// tool tip.

#include <QLabel>
#include <QStringList>

namespace quorlen {

class StatusPanel : public QLabel {
 public:
  using QLabel::QLabel;

  // The text broken into the lines that width (pixels) holds.
  QStringList LinesAt(int width) const;
  // The text as it is painted at the panel's present size: the lines that
  // fit its height, one after the other. Equal to text() when it shows
  // whole.
  QString shownText() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The room inside the frame and the margin.
  QRect TextRect() const;
  int LineCountAt(int width) const;
  // How many lines a height holds (at least one).
  int FittingLines(int height) const;
};

}  // namespace quorlen
