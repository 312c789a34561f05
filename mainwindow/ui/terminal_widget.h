#pragma once
// The view of a TerminalModel: paints its cells in the palette's colours with
// a fixed-pitch font, scrolls back through the model's scroll-back, and hands
// the keys typed on it to whoever listens. It knows nothing of reports.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <cstdint>

#include "mainwindow/palette.h"
#include "mainwindow/terminal_model.h"

namespace quorlen {

class TerminalWidget : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // The model must outlive the widget. With fitRows the model's rows follow
  // the widget's height; its columns stay as they are.
  explicit TerminalWidget(TerminalModel& model, bool fitRows = true, QWidget* parent = nullptr);

  void setTerminalFont(const QFont& font);
  void setPalette16(const PaletteTable& palette);
  // Colours of the area outside the cells.
  void setMarginColours(ColourPair pair);
  // A blank border of that many pixels round the cells, in the margin's
  // colours.
  void setInset(QSize inset);
  QSize inset() const { return inset_; }
  // Repaints when the model changed; keeps the view at the newest line unless
  // the user has scrolled back.
  void refresh();
  QSize cellSize() const { return cell_; }
  QSize sizeHint() const override;

 signals:
  // A key with text: the bytes typed (Latin-1).
  void textTyped(const QByteArray& bytes);
  // Every key, before anything else happens with it.
  void keyDown(int key, Qt::KeyboardModifiers modifiers);
  void keyUp(int key, Qt::KeyboardModifiers modifiers);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab goes to the terminal

 private:
  void UpdateScrollBars();
  QColor Colour(std::uint8_t index) const;

  TerminalModel& model_;
  bool fitRows_;
  PaletteTable palette_;
  ColourPair margin_{0, 15};
  QSize cell_{8, 16};
  QSize inset_{0, 0};
  int ascent_ = 12;
  std::uint64_t shownVersion_ = ~std::uint64_t{0};
};

}  // namespace quorlen
