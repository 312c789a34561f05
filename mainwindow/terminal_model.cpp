#include "mainwindow/terminal_model.h"

#include <vterm.h>

#include <algorithm>

namespace quorlen {

struct TerminalModel::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  VTermScreenCallbacks callbacks{};
};

namespace {

// A byte of report text as libvterm's UTF-8 input. C1 control codes have no
// glyph and would start escape sequences in 8-bit mode; they show as '?'.
void AppendLatin1(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0xA0) {
    out.push_back('?');
  } else {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string PenSequence(ColourPair pair) {
  return "\x1b[38;5;" + std::to_string(pair.fg & 0x0F) + "m\x1b[48;5;" +
         std::to_string(pair.bg & 0x0F) + "m";
}

VTermColor ToVt(std::uint8_t index) {
  const Rgb& c = StandardPalette()[index & 0x0F];
  VTermColor v;
  vterm_color_rgb(&v, c.r, c.g, c.b);
  return v;
}

std::uint8_t NearestIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  int best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    const Rgb& c = StandardPalette()[i];
    const long dr = c.r - r, dg = c.g - g, db = c.b - b;
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

TerminalModel::TerminalModel(int rows, int cols, std::size_t scrollbackLimit)
    : impl_(std::make_unique<Impl>()),
      rows_(std::max(rows, 1)),
      cols_(std::max(cols, 1)),
      scrollbackLimit_(scrollbackLimit) {
  impl_->vt = vterm_new(rows_, cols_);
  vterm_set_utf8(impl_->vt, 1);
  // Answers the emulation would send (device attributes and the like) are not
  // ours to send: the reception answers the exchange itself.
  vterm_output_set_callback(
      impl_->vt, [](const char*, size_t, void*) {}, nullptr);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  impl_->state = vterm_obtain_state(impl_->vt);
  impl_->callbacks.sb_pushline = [](int c, const VTermScreenCell* cells, void* user) {
    return PushLine(c, cells, user);
  };
  impl_->callbacks.sb_popline = [](int c, VTermScreenCell* cells, void* user) {
    return PopLine(c, cells, user);
  };
  vterm_screen_set_callbacks(impl_->screen, &impl_->callbacks, this);
  vterm_screen_reset(impl_->screen, 1);
  SetColours(defaults_);
}

TerminalModel::~TerminalModel() {
  vterm_free(impl_->vt);
}

void TerminalModel::Resize(int rows, int cols) {
  Settle();
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(impl_->vt, rows_, cols_);
  ++version_;
}

void TerminalModel::SetColourSwitch(bool on) {
  colourSwitch_ = on;
  detector_.Reset();
}

void TerminalModel::SetColours(ColourPair pair) {
  Settle();
  defaults_ = {static_cast<std::uint8_t>(pair.fg & 0x0F),
               static_cast<std::uint8_t>(pair.bg & 0x0F)};
  const VTermColor fg = ToVt(defaults_.fg);
  const VTermColor bg = ToVt(defaults_.bg);
  vterm_state_set_default_colors(impl_->state, &fg, &bg);
  ApplyPen(defaults_);
}

void TerminalModel::ApplyPen(ColourPair pair) {
  Feed(PenSequence(pair));
}

void TerminalModel::Feed(std::string_view vtBytes) {
  if (vtBytes.empty()) return;
  vterm_input_write(impl_->vt, vtBytes.data(), vtBytes.size());
  vterm_screen_flush_damage(impl_->screen);
  ++version_;
}

void TerminalModel::Write(std::string_view bytes) {
  // A piece with a sequence, or inside one, goes to the emulation at once,
  // after what waits.
  const bool now = sticky_ || sequence_ != Sequence::None ||
                   bytes.find_first_of("\x1b\x0e\x0f") != std::string_view::npos;
  if (now) {
    Settle();
    Scan(bytes);
  }
  std::string direct;
  std::string& pending = now ? direct : queued_;
  pending.reserve(pending.size() + bytes.size() + 16);
  for (char c : bytes) {
    if (colourSwitch_) {
      if (auto urgency = detector_.Feed(c)) {
        pending += PenSequence(pairs_[static_cast<std::size_t>(*urgency)]);
      }
    }
    AppendLatin1(pending, static_cast<unsigned char>(c));
    if (c == '\n' && !now) ++queuedLines_;
  }
  if (now) {
    Feed(direct);
    return;
  }
  ++version_;
  if (queuedLines_ > 2 * LinesKept()) Compact();
}

void TerminalModel::Scan(std::string_view bytes) {
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    switch (sequence_) {
      case Sequence::None:
        if (c == 0x1b) sequence_ = Sequence::Escape;
        if (c == 0x0e || c == 0x0f) sticky_ = true;  // another character set
        break;
      case Sequence::Escape:
        if (c == '[') {
          sequence_ = Sequence::Csi;
          csiPrivate_ = false;
        } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
          sequence_ = Sequence::String;
        } else if (c >= 0x20 && c <= 0x2f) {
          sticky_ = true;  // a character set designation
          sequence_ = Sequence::Intermediate;
        } else {
          sequence_ = Sequence::None;
        }
        break;
      case Sequence::Intermediate:
        if (c >= 0x30 && c <= 0x7e) sequence_ = Sequence::None;
        break;
      case Sequence::Csi:
        if (c >= 0x3c && c <= 0x3f) {
          csiPrivate_ = true;
        } else if (c >= 0x40 && c <= 0x7e) {
          // Modes and the scroll region change how line feeds scroll.
          if (csiPrivate_ || c == 'r' || c == 'h' || c == 'l') sticky_ = true;
          sequence_ = Sequence::None;
        } else if (c == 0x18 || c == 0x1a) {
          sequence_ = Sequence::None;
        } else if (c == 0x1b) {
          sequence_ = Sequence::Escape;
        }
        break;
      case Sequence::String:
        if (c == 0x07) sequence_ = Sequence::None;
        if (c == 0x1b) sequence_ = Sequence::StringEscape;
        break;
      case Sequence::StringEscape:
        sequence_ = c == '\\' ? Sequence::None : Sequence::String;
        break;
    }
  }
}

std::size_t TerminalModel::LinesKept() const {
  // From any row the cursor reaches the bottom within rows line feeds; then
  // rows more push every row it found there into the scroll-back, and the
  // scroll-back's limit more push them out of it.
  return 2 * static_cast<std::size_t>(rows_) + scrollbackLimit_ + 1;
}

void TerminalModel::Compact() {
  const std::size_t keep = LinesKept();
  if (queuedLines_ <= keep) return;
  // The cut follows a CR, where the cursor stands in column 0 with no wrap
  // pending, and at least keep line feeds follow it: nothing before it
  // survives them. Only the pen it set carries over.
  std::size_t lines = 0;
  std::size_t at = queued_.size();
  while (at > 0 && lines < keep) {
    if (queued_[--at] == '\n') ++lines;
  }
  const std::size_t cr = lines < keep || at == 0 ? std::string::npos : queued_.rfind('\r', at - 1);
  if (cr == std::string::npos) return;
  const std::size_t cut = cr + 1;
  std::string pen;
  // The queue holds no sequences but the pens, "ESC[38;5;<n>m ESC[48;5;<n>m".
  if (const std::size_t p = queued_.rfind("\x1b[38;5;", cut); p != std::string::npos && p < cut) {
    const std::size_t end = queued_.find('m', queued_.find('m', p) + 1);
    pen = queued_.substr(p, end + 1 - p);
  }
  queued_ = pen + queued_.substr(cut);
  queuedLines_ = static_cast<std::size_t>(std::count(queued_.begin(), queued_.end(), '\n'));
}

void TerminalModel::Settle() {
  if (queued_.empty()) return;
  Compact();
  std::string bytes;
  bytes.swap(queued_);
  queuedLines_ = 0;
  Feed(bytes);
}

int TerminalModel::scrollbackLines() const {
  Settled();
  return static_cast<int>(scrollback_.size());
}

void TerminalModel::Clear() {
  queued_.clear();
  queuedLines_ = 0;
  sticky_ = false;  // the reset below sets the modes back
  scrollback_.clear();
  vterm_screen_reset(impl_->screen, 1);
  const VTermColor fg = ToVt(defaults_.fg);
  const VTermColor bg = ToVt(defaults_.bg);
  vterm_state_set_default_colors(impl_->state, &fg, &bg);
  ApplyPen(defaults_);
  detector_.Reset();
  ++version_;
}

TerminalCell TerminalModel::Convert(const void* raw) const {
  const auto& vc = *static_cast<const VTermScreenCell*>(raw);
  TerminalCell cell;
  cell.ch = vc.chars[0] == 0 ? U' ' : static_cast<char32_t>(vc.chars[0]);
  auto index = [&](const VTermColor& col, bool isFg) -> std::uint8_t {
    if (isFg ? VTERM_COLOR_IS_DEFAULT_FG(&col) : VTERM_COLOR_IS_DEFAULT_BG(&col)) {
      return isFg ? defaults_.fg : defaults_.bg;
    }
    if (VTERM_COLOR_IS_INDEXED(&col)) return static_cast<std::uint8_t>(col.indexed.idx & 0x0F);
    return NearestIndex(col.rgb.red, col.rgb.green, col.rgb.blue);
  };
  cell.fg = index(vc.fg, true);
  cell.bg = index(vc.bg, false);
  if (vc.attrs.reverse) std::swap(cell.fg, cell.bg);
  cell.bold = vc.attrs.bold;
  cell.underline = vc.attrs.underline != 0;
  return cell;
}

int TerminalModel::PushLine(int cols, const void* cells, void* user) {
  auto* self = static_cast<TerminalModel*>(user);
  if (self->scrollbackLimit_ == 0) return 1;
  const auto* vc = static_cast<const VTermScreenCell*>(cells);
  std::vector<TerminalCell> line;
  line.reserve(static_cast<std::size_t>(cols));
  for (int i = 0; i < cols; ++i) line.push_back(self->Convert(&vc[i]));
  self->scrollback_.push_back(std::move(line));
  while (self->scrollback_.size() > self->scrollbackLimit_) self->scrollback_.pop_front();
  return 1;
}

int TerminalModel::PopLine(int cols, void* cells, void* user) {
  auto* self = static_cast<TerminalModel*>(user);
  if (self->scrollback_.empty()) return 0;
  auto* vc = static_cast<VTermScreenCell*>(cells);
  const std::vector<TerminalCell>& line = self->scrollback_.back();
  for (int i = 0; i < cols; ++i) {
    VTermScreenCell& out = vc[i];
    out = VTermScreenCell{};
    out.width = 1;
    const TerminalCell src =
        i < static_cast<int>(line.size()) ? line[static_cast<std::size_t>(i)] : TerminalCell{};
    out.chars[0] = src.ch;
    vterm_color_indexed(&out.fg, src.fg);
    vterm_color_indexed(&out.bg, src.bg);
    out.attrs.bold = src.bold;
    out.attrs.underline = src.underline ? 1 : 0;
  }
  self->scrollback_.pop_back();
  return 1;
}

TerminalCell TerminalModel::Cell(int row, int col) const {
  Settled();
  if (col < 0 || col >= cols_) return TerminalCell{U' ', defaults_.fg, defaults_.bg};
  if (row < 0) {
    const int back = -row;
    if (back > static_cast<int>(scrollback_.size())) {
      return TerminalCell{U' ', defaults_.fg, defaults_.bg};
    }
    const auto& line = scrollback_[scrollback_.size() - static_cast<std::size_t>(back)];
    if (col < static_cast<int>(line.size())) return line[static_cast<std::size_t>(col)];
    return TerminalCell{U' ', defaults_.fg, defaults_.bg};
  }
  if (row >= rows_) return TerminalCell{U' ', defaults_.fg, defaults_.bg};
  VTermScreenCell vc{};
  VTermPos pos{row, col};
  vterm_screen_get_cell(impl_->screen, pos, &vc);
  return Convert(&vc);
}

std::string TerminalModel::RowText(int row) const {
  std::string out;
  out.reserve(static_cast<std::size_t>(cols_));
  for (int c = 0; c < cols_; ++c) {
    const char32_t ch = Cell(row, c).ch;
    out.push_back(ch < 256 ? static_cast<char>(ch) : '?');
  }
  return out;
}

int TerminalModel::cursorRow() const {
  Settled();
  VTermPos pos;
  vterm_state_get_cursorpos(impl_->state, &pos);
  return pos.row;
}

int TerminalModel::cursorCol() const {
  Settled();
  VTermPos pos;
  vterm_state_get_cursorpos(impl_->state, &pos);
  return pos.col;
}

}  // namespace quorlen
