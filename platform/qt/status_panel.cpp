#include "platform/qt/status_panel.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>

namespace quorlen {

QStringList StatusPanel::LinesAt(int width) const {
  const QString all = text();
  if (all.isEmpty()) return {QString()};
  QTextLayout layout(all, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(width, 1));
    lines << all.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}

int StatusPanel::LineCountAt(int width) const {
  return static_cast<int>(LinesAt(width).size());
}

int StatusPanel::FittingLines(int height) const {
  // Every line a line spacing below the one before, the last one whole.
  const int spare = height - fontMetrics().height();
  return 1 + std::max(0, spare / std::max(1, fontMetrics().lineSpacing()));
}

QRect StatusPanel::TextRect() const {
  return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QString StatusPanel::shownText() const {
  const QRect r = TextRect();
  return LinesAt(r.width()).mid(0, FittingLines(r.height())).join(QString());
}

int StatusPanel::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  const int inner = width - m.left() - m.right() - 2 * margin();
  const int lines = LineCountAt(inner);
  // The last line as high as a line of its own, the others a line spacing.
  return (lines - 1) * fontMetrics().lineSpacing() + fontMetrics().height() + m.top() + m.bottom() +
         2 * margin();
}

QSize StatusPanel::sizeHint() const {
  // As wide as the text on one line; the layout may give less, and the
  // panel then takes more lines.
  const QMargins m = contentsMargins();
  const int width = fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin();
  return {std::max(width, minimumWidth()), heightForWidth(width)};
}

QSize StatusPanel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return {m.left() + m.right() + 2 * margin() + fontMetrics().averageCharWidth(),
          fontMetrics().height() + m.top() + m.bottom() + 2 * margin()};
}

void StatusPanel::paintEvent(QPaintEvent* event) {
  // The frame and background as QLabel draws them, then the lines.
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect r = TextRect();
  const QStringList lines = LinesAt(r.width()).mid(0, FittingLines(r.height()));
  const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
  const int high = fontMetrics().height();
  // One line centred as a label's text is; more from the top.
  int top = lines.size() == 1 ? r.top() + (r.height() - high) / 2 : r.top();
  for (const QString& line : lines) {
    style()->drawItemText(&painter, QRect(r.left(), top, r.width(), high),
                          static_cast<int>((align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
                          palette(), isEnabled(), line, foregroundRole());
    top += fontMetrics().lineSpacing();
  }
}

}  // namespace quorlen
