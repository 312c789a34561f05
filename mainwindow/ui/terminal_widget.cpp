/*
 * Draws a TerminalModel on a scroll area. The vertical bar's maximum is the live screen and
 * smaller values reach back into the model's scroll-back; the horizontal bar pans across columns
 * wider than the view. The font sets the cell size that every paint, resize and scroll-bar range
 * divides by. refresh repaints only when the model's version has moved, and key events go out as
 * signals rather than into the model.
 */
#include "mainwindow/ui/terminal_widget.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace quorlen {

TerminalWidget::TerminalWidget(TerminalModel& model, bool fitRows, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), fitRows_(fitRows), palette_(StandardPalette()) {
  setFocusPolicy(Qt::StrongFocus);
  // Opaque painting is allowed because paintEvent fills the whole viewport before it draws any
  // cells.
  setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTerminalFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
          qOverload<>(&QWidget::update));
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(),
          qOverload<>(&QWidget::update));
}

void TerminalWidget::setTerminalFont(const QFont& font) {
  QFont f = font;
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  setFont(f);
  const QFontMetrics m(f);
  // A cell is as wide as "M" and as tall as a line, and never below 1 pixel, since the view
  // divides by these sizes.
  cell_ = QSize(std::max(1, m.horizontalAdvance(QLatin1Char('M'))), std::max(1, m.height()));
  ascent_ = m.ascent();
  UpdateScrollBars();
  viewport()->update();
}

void TerminalWidget::setPalette16(const PaletteTable& palette) {
  palette_ = palette;
  viewport()->update();
}

void TerminalWidget::setMarginColours(ColourPair pair) {
  margin_ = pair;
  viewport()->update();
}

void TerminalWidget::setInset(QSize inset) {
  inset_ = inset;
  UpdateScrollBars();
  viewport()->update();
}

QColor TerminalWidget::Colour(std::uint8_t index) const {
  // Only the low four bits choose the colour, so index 0x1F uses palette entry 15.
  const Rgb& c = palette_[index & 0x0F];
  return QColor(c.r, c.g, c.b);
}

QSize TerminalWidget::sizeHint() const {
  return QSize(cell_.width() * std::min(model_.cols(), 100) + 20, cell_.height() * 25 + 20);
}

void TerminalWidget::UpdateScrollBars() {
  QScrollBar* v = verticalScrollBar();
  // A view that is at the newest line before the range grows stays at the newest line, while one
  // scrolled back keeps its value. For example, max 500 at value 500 becomes max 501 at value 501.
  const bool atBottom = v->value() >= v->maximum();
  v->setRange(0, model_.scrollbackLines());
  v->setPageStep(std::max(1, model_.rows()));
  if (atBottom) v->setValue(v->maximum());
  QScrollBar* h = horizontalScrollBar();
  // For example, a 656-pixel viewport with an 8-pixel inset and 8-pixel cells shows (656 - 16) / 8
  // = 80 columns, so a 132-column model scrolls from 0 to 52.
  const int visibleCols = std::max(1, (viewport()->width() - 2 * inset_.width()) / cell_.width());
  h->setRange(0, std::max(0, model_.cols() - visibleCols));
  h->setPageStep(visibleCols);
}

void TerminalWidget::refresh() {
  // shownVersion_ starts at the largest 64-bit value, so the first call repaints for any model
  // version below it.
  if (model_.version() == shownVersion_) return;
  shownVersion_ = model_.version();
  UpdateScrollBars();
  viewport()->update();
}

void TerminalWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (fitRows_) {
    const int rows = std::max(1, (viewport()->height() - 2 * inset_.height()) / cell_.height());
    model_.Resize(rows, model_.cols());
  }
  UpdateScrollBars();
}

void TerminalWidget::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), Colour(margin_.bg));
  p.translate(inset_.width(), inset_.height());
  p.setClipRect(QRect(QPoint(0, 0), viewport()->size() - 2 * inset_));
  p.setFont(font());
  // back is how many lines the view is scrolled back; with back 3, the top row drawn is model row
  // -3, a scroll-back line.
  const int back = verticalScrollBar()->maximum() - verticalScrollBar()->value();
  const int firstCol = horizontalScrollBar()->value();
  // One more row and column than fit are drawn, so a partly visible cell at the edge is drawn too.
  const int visibleRows = viewport()->height() / cell_.height() + 1;
  const int visibleCols = viewport()->width() / cell_.width() + 1;
  QFont bold = font();
  bold.setBold(true);
  for (int y = 0; y < visibleRows; ++y) {
    const int row = y - back;
    if (row >= model_.rows()) break;
    int col = firstCol;
    const int lastCol = std::min(model_.cols(), firstCol + visibleCols);
    while (col < lastCol) {
      // One run of cells with the same colours and attributes.
      const TerminalCell first = model_.Cell(row, col);
      QString text;
      int end = col;
      for (; end < lastCol; ++end) {
        const TerminalCell c = model_.Cell(row, end);
        if (c.fg != first.fg || c.bg != first.bg || c.bold != first.bold ||
            c.underline != first.underline) {
          break;
        }
        // Characters beyond 16 bits are shown as '?'.
        text += c.ch < 0x10000 ? QChar(static_cast<char16_t>(c.ch)) : QChar('?');
      }
      const QRect rect((col - firstCol) * cell_.width(), y * cell_.height(),
                       (end - col) * cell_.width(), cell_.height());
      p.fillRect(rect, Colour(first.bg));
      p.setPen(Colour(first.fg));
      p.setFont(first.bold ? bold : font());
      for (int i = 0; i < text.size(); ++i) {
        // Each character goes at its own cell's x, so glyph widths cannot push later columns off
        // the grid. Spaces need no drawing because the run's background is already filled.
        if (text[i] == QChar(' ')) continue;
        p.drawText(rect.left() + i * cell_.width(), rect.top() + ascent_, QString(text[i]));
      }
      if (first.underline) {
        p.drawLine(rect.left(), rect.top() + ascent_ + 1, rect.right(), rect.top() + ascent_ + 1);
      }
      col = end;
    }
  }
  // The cursor, on the live screen only.
  if (back == 0 && hasFocus()) {
    const QRect cursor((model_.cursorCol() - firstCol) * cell_.width(),
                       model_.cursorRow() * cell_.height() + cell_.height() - 2, cell_.width(), 2);
    p.fillRect(cursor, Colour(model_.colours().fg));
  }
}

void TerminalWidget::keyPressEvent(QKeyEvent* event) {
  emit keyDown(event->key(), event->modifiers());
  const QString text = event->text();
  // Ctrl and Alt combinations and Esc give only keyDown, with no text bytes; characters outside
  // Latin-1 become '?' through toLatin1.
  if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
      event->key() != Qt::Key_Escape) {
    emit textTyped(text.toLatin1());
  }
  event->accept();
}

void TerminalWidget::keyReleaseEvent(QKeyEvent* event) {
  emit keyUp(event->key(), event->modifiers());
  event->accept();
}

}  // namespace quorlen
