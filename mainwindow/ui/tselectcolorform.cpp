/*
 * Lets the user pick foreground and background colour pairs for four urgency levels. The tab bar
 * chooses the level, ColorGrid shows the 16 palette colours as a 4 by 4 grid, and a sample
 * TerminalWidget draws ColourSampleText in the current pair. ColourWork_.pairs starts as a copy of
 * the current pairs. Changing tab shows that level's stored pair, and each grid pick is written
 * into the current tab's entry and the sample is redrawn.
 */
#include "mainwindow/ui/tselectcolorform.h"

#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "mainwindow/ui/terminal_widget.h"

namespace quorlen {

ColorGrid::ColorGrid(QWidget* parent) : QWidget(parent) {
  setToolTip("Left Click = Foreground, Right Click = Background");
  setMinimumSize(sizeHint());
}

void ColorGrid::SetPair(ColourPair pair) {
  pair_ = pair;
  update();
}

void ColorGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width() / 4, h = height() / 4;
  // Colour i sits at column i % 4 and row i / 4. The labels are black on bright colours (white:
  // 765 > 380) and white on dark ones (pure blue: 255).
  for (int i = 0; i < 16; ++i) {
    const Rgb& c = StandardPalette()[static_cast<std::size_t>(i)];
    const QRect r((i % 4) * w, (i / 4) * h, w, h);
    p.fillRect(r, QColor(c.r, c.g, c.b));
    const QColor mark = (c.r + c.g + c.b > 380) ? Qt::black : Qt::white;
    p.setPen(mark);
    if (i == pair_.fg) p.drawText(r, Qt::AlignTop | Qt::AlignLeft, "FG");
    if (i == pair_.bg) p.drawText(r, Qt::AlignBottom | Qt::AlignRight, "BG");
  }
}

void ColorGrid::mouseReleaseEvent(QMouseEvent* event) {
  // Clamping puts clicks on the right or bottom edge into the last cell. With a 200 pixel width, x
  // = 130 gives 130 / 50 = column 2.
  const int w = std::max(1, width() / 4), h = std::max(1, height() / 4);
  const int col = std::clamp(static_cast<int>(event->position().x()) / w, 0, 3);
  const int row = std::clamp(static_cast<int>(event->position().y()) / h, 0, 3);
  const auto index = static_cast<std::uint8_t>(row * 4 + col);
  if (event->button() == Qt::RightButton) {
    pair_.bg = index;
  } else if (event->button() == Qt::LeftButton) {
    pair_.fg = index;
  } else {
    return;
  }
  update();
  emit chosen();
}

TSelectColorForm::TSelectColorForm(const UrgencyPairs& current, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      sample_(kColourSampleRows, kColourSampleColumns, 0) {
  setObjectName("SelectColorForm");
  setWindowTitle("Select Terminal Colors");
  ColourWork_.pairs = current;

  ColorSelection1 = new QTabBar(this);
  ColorSelection1->setObjectName("ColorSelection1");
  for (const char* tab : {"Normal", "Low-Urgent", "Non-Urgent", "Urgent"}) {
    ColorSelection1->addTab(tab);
  }
  ColorGrid1 = new ColorGrid(this);
  ColorGrid1->setObjectName("ColorGrid1");
  Terminal = new TerminalWidget(sample_, false, this);
  Terminal->setObjectName("Terminal");
  Terminal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Terminal->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Terminal->setFocusPolicy(Qt::NoFocus);
  // Every cell of the sample in view, whatever frame the style draws, inside
  // a blank border of a column's width: the sample's lines end ("ALARM
  // STAT", the dashes) where the text ends, not at the box's edge.
  const QSize cell = Terminal->cellSize();
  const QSize inset(cell.width(), cell.height() / 2);
  Terminal->setInset(inset);
  // Room for the style's frame on both sides plus two pixels. With 8 by 16 cells the width is 8
  // per column plus 16 for the inset plus this frame.
  const int frame = 2 * Terminal->frameWidth() + 2;
  Terminal->setFixedSize(cell.width() * kColourSampleColumns + 2 * inset.width() + frame,
                         cell.height() * kColourSampleRows + 2 * inset.height() + frame);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("OKBtn");
  ok->setDefault(true);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("CancelBtn");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ColorSelection1);
  auto* row = new QHBoxLayout;
  row->addWidget(ColorGrid1);
  row->addWidget(Terminal);
  layout->addLayout(row);
  layout->addWidget(buttons);
  // The dialog keeps the size of its contents and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(ColorSelection1, &QTabBar::currentChanged, this,
          [this] { ReWriteScreen(ColourWork_.pairs[static_cast<std::size_t>(CurrentTab())]); });
  connect(ColorGrid1, &ColorGrid::chosen, this, [this] {
    // The sample is cleared, the pick is stored in the current tab's entry, and then the sample is
    // redrawn.
    sample_.Clear();
    ColourWork_.pairs[static_cast<std::size_t>(CurrentTab())] = ColorGrid1->pair();
    ReWriteScreen(ColorGrid1->pair());
  });
  ReWriteScreen(ColourWork_.pairs[0]);
}

TSelectColorForm::~TSelectColorForm() = default;

Urgency TSelectColorForm::CurrentTab() const {
  // An index of -1, when no tab is current, becomes 0 (Normal).
  return static_cast<Urgency>(std::clamp(ColorSelection1->currentIndex(), 0, 3));
}

// The grid marks, the sample's colours, the palette and the margins are all set before the text is
// written, so the text is drawn in the new pair.
void TSelectColorForm::ReWriteScreen(ColourPair pair) {
  ColorGrid1->SetPair(pair);
  sample_.SetColours(pair);
  Terminal->setPalette16(StandardPalette());
  Terminal->setMarginColours(pair);
  sample_.Write(ColourSampleText(CurrentTab()));
  Terminal->refresh();
}

void TSelectColorForm::ClickGrid(std::uint8_t index, bool background) {
  ColourPair pair = ColorGrid1->pair();
  (background ? pair.bg : pair.fg) = static_cast<std::uint8_t>(index & 0x0F);
  ColorGrid1->SetPair(pair);
  emit ColorGrid1->chosen();
}

void TSelectColorForm::SelectTab(Urgency tab) {
  // A change of index emits currentChanged, which redraws the sample for that tab.
  ColorSelection1->setCurrentIndex(static_cast<int>(tab));
}

}  // namespace quorlen
