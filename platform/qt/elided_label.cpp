#include "platform/qt/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace quorlen {

QString ElidedLabel::shownText() const {
  const int width = contentsRect().width() - 2 * margin() - 2 * indent();
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(width, 0));
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
  if (fontMetrics().horizontalAdvance(text()) <= contentsRect().width() - 2 * margin()) {
    QLabel::paintEvent(event);
    return;
  }
  // The frame as QLabel draws it, then the cut text in the label's own place.
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, r, QStyle::visualAlignment(layoutDirection(), alignment()),
                        palette(), isEnabled(), shownText(), foregroundRole());
}

}  // namespace quorlen
