#pragma once
// A status panel whose text may be longer than the panel: it keeps the text
// whole (text() and the tooltip) and paints it cut in the middle, so both the
// start of a message and the end of a long path (a printout's file name) are
// read.

#include <QLabel>

namespace quorlen {

class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // The text as it is painted at the label's present width.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorlen
