#include "mainwindow/terminal_model.h"

#include <string.h>
#include <vterm.h>

#include <algorithm>
#include <optional>

namespace quorlen {

struct TerminalModel::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  VTermScreenCallbacks callbacks{};
  // Two rows as wide as the screen: the lines of a long run of plain text
  // that only pass through the screen on their way into the scroll-back are
  // written here, where a line feed moves one row, not the screen's (made
  // when first needed).
  VTerm* side = nullptr;
  VTermScreen* sideScreen = nullptr;
  VTermState* sideState = nullptr;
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

// The last pen in text that holds no sequences but pens (as PenSequence
// makes them): it begins at or before the last ESC. Empty when there is
// none.
std::string_view LastPen(std::string_view text) {
  const void* esc = ::memrchr(text.data(), '\x1b', text.size());
  if (esc == nullptr) return {};
  const auto last = static_cast<std::size_t>(static_cast<const char*>(esc) - text.data());
  const std::size_t p = text.rfind("\x1b[38;5;", last);
  if (p == std::string_view::npos) return {};
  const std::size_t end = text.find('m', text.find('m', p) + 1);
  return text.substr(p, end == std::string_view::npos ? std::string_view::npos : end + 1 - p);
}

// Hands bytes to an emulation in pieces: its parser puts a buffer as large
// as the rest of what it was handed on the stack for every run of text.
void InputWrite(VTerm* vt, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += TerminalModel::kFeedPiece) {
    const std::string_view piece = bytes.substr(at, TerminalModel::kFeedPiece);
    vterm_input_write(vt, piece.data(), piece.size());
  }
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
  if (impl_->side != nullptr) vterm_free(impl_->side);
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
  std::string pen = PenSequence(pair);
  guard_.Admit(pen, 0, cols_);
  Feed(pen);
}

void TerminalModel::Feed(std::string_view vtBytes) {
  if (vtBytes.empty()) return;
  InputWrite(impl_->vt, vtBytes);
  vterm_screen_flush_damage(impl_->screen);
  ++version_;
}

void TerminalModel::Write(std::string_view bytes) {
  // A piece with a sequence, or inside one, goes to the emulation at once,
  // after what waits.
  auto holds = [&bytes](char c) {
    return !bytes.empty() && ::memchr(bytes.data(), c, bytes.size()) != nullptr;
  };
  const bool now = guard_.ModesChanged() || guard_.InSequence() || holds('\x1b') || holds('\x0e') ||
                   holds('\x0f');
  if (now) Settle();
  std::string direct;
  std::string& pending = now ? direct : queued_;
  const std::size_t start = pending.size();
  pending.reserve(pending.size() + bytes.size() + 16);
  if (colourSwitch_) {
    // The urgency detector sees the first lines of each report (the rest
    // cannot change the colour); runs of ASCII between a change of colour
    // and the next go as they are.
    std::size_t run = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (!detector_.Watching()) {
        // The body of a report, or between reports: on to the next byte that
        // matters.
        while (i < bytes.size() && bytes[i] != '\x02' && bytes[i] != '\x03' &&
               static_cast<unsigned char>(bytes[i]) < 0x80) {
          ++i;
        }
        if (i == bytes.size()) break;
      }
      const auto c = static_cast<unsigned char>(bytes[i]);
      const std::optional<Urgency> urgency = detector_.Feed(static_cast<char>(c));
      if (!urgency && c < 0x80) continue;
      pending.append(bytes, run, i - run);
      if (urgency) pending += PenSequence(pairs_[static_cast<std::size_t>(*urgency)]);
      AppendLatin1(pending, c);
      run = i + 1;
    }
    pending.append(bytes, run, bytes.size() - run);
  } else {
    // Runs of ASCII go as they are.
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t run = at;
      while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
      pending.append(bytes, at, run - at);
      if (run < bytes.size()) AppendLatin1(pending, static_cast<unsigned char>(bytes[run++]));
      at = run;
    }
  }
  guard_.Admit(pending, start, cols_);
  // The guard keeps every line feed.
  if (!now) queuedLines_ += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  if (now) {
    Feed(direct);
    return;
  }
  ++version_;
  // Compacting copies what is kept: the queue may grow to several times
  // that first, so each byte is copied about once more at most.
  if (queuedLines_ > kCompactFactor * LinesKept()) Compact();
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
    const void* lf = ::memrchr(queued_.data(), '\n', at);
    if (lf == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(lf) - queued_.data());
    ++lines;
  }
  const std::size_t cr = lines < keep || at == 0 ? std::string::npos : queued_.rfind('\r', at - 1);
  if (cr == std::string::npos) return;
  const std::size_t cut = cr + 1;
  // The queue holds no sequences but the pens.
  const std::string pen(LastPen(std::string_view(queued_).substr(0, cut)));
  // The line feeds kept: the keep counted from the end, and any between the
  // cut and the first of them.
  queuedLines_ = keep + static_cast<std::size_t>(
                            std::count(queued_.begin() + static_cast<std::ptrdiff_t>(cut),
                                       queued_.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  queued_.replace(0, cut, pen);
}

void TerminalModel::Settle() {
  if (queued_.empty()) return;
  Compact();
  std::string bytes;
  bytes.swap(queued_);
  queuedLines_ = 0;
  FeedRun(bytes);
}

namespace {

// The SGR sequence that sets a pen to what state's pen is.
std::string PenOf(const VTermState* state) {
  std::string sgr = "\x1b[0";
  auto flag = [&](VTermAttr attr, const char* on) {
    VTermValue v{};
    vterm_state_get_penattr(state, attr, &v);
    if (v.boolean) sgr += on;
  };
  flag(VTERM_ATTR_BOLD, ";1");
  flag(VTERM_ATTR_ITALIC, ";3");
  flag(VTERM_ATTR_BLINK, ";5");
  flag(VTERM_ATTR_REVERSE, ";7");
  flag(VTERM_ATTR_STRIKE, ";9");
  VTermValue v{};
  vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v);
  if (v.number == 1) sgr += ";4";
  if (v.number == 2) sgr += ";21";
  if (v.number > 2) sgr += ";4:" + std::to_string(v.number);
  vterm_state_get_penattr(state, VTERM_ATTR_FONT, &v);
  if (v.number > 0) sgr += ";" + std::to_string(10 + v.number);
  auto colour = [&](VTermAttr attr, bool fg) {
    VTermValue c{};
    vterm_state_get_penattr(state, attr, &c);
    const std::string base = fg ? "3" : "4";
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c.color) : VTERM_COLOR_IS_DEFAULT_BG(&c.color)) {
      sgr += ";" + base + "9";
    } else if (VTERM_COLOR_IS_INDEXED(&c.color)) {
      sgr += ";" + base + "8;5;" + std::to_string(c.color.indexed.idx);
    } else {
      sgr += ";" + base + "8;2;" + std::to_string(c.color.rgb.red) + ";" +
             std::to_string(c.color.rgb.green) + ";" + std::to_string(c.color.rgb.blue);
    }
  };
  colour(VTERM_ATTR_FOREGROUND, true);
  colour(VTERM_ATTR_BACKGROUND, false);
  return sgr + "m";
}

bool SamePen(const VTermState* a, const VTermState* b) {
  for (int attr = VTERM_ATTR_BOLD; attr < VTERM_N_ATTRS; ++attr) {
    VTermValue va{}, vb{};
    vterm_state_get_penattr(a, static_cast<VTermAttr>(attr), &va);
    vterm_state_get_penattr(b, static_cast<VTermAttr>(attr), &vb);
    if (attr == VTERM_ATTR_FOREGROUND || attr == VTERM_ATTR_BACKGROUND) {
      if (!vterm_color_is_equal(&va.color, &vb.color)) return false;
    } else if (va.number != vb.number) {
      return false;
    }
  }
  return true;
}

}  // namespace

void TerminalModel::FeedRun(std::string_view bytes) {
  // Plain text (the queue holds nothing else but pens) moves the cursor
  // down and along its row only, and touches no row but the cursor's. So
  // once the cursor stands in column 0 of the bottom row, on a row a line
  // feed has just brought in, each line of the run pushes one row into the
  // scroll-back, and the screen at the run's end shows only what its last
  // rows wrote: the lines between are written on the side rows instead, and
  // what they push goes to the scroll-back in the same order. (A screen of
  // one row pushes nothing: the emulation clears its row.)
  const auto rows = static_cast<std::size_t>(rows_);
  constexpr std::string_view kCrLf = "\r\n";
  // Where the screen takes over again: after a CR LF followed by more line
  // feeds than rows, so every row the screen shows then is written after it.
  std::size_t to = std::string_view::npos;
  std::size_t feeds = 0;
  for (std::size_t at = bytes.size(); rows_ > 1 && !guard_.ModesChanged() && at > 0;) {
    const void* lf = ::memrchr(bytes.data(), '\n', at);
    if (lf == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
    if (++feeds > rows && at > 0 && bytes[at - 1] == '\r') {
      to = at + 1;
      break;
    }
  }
  // Where the side rows take over: after a CR LF fed with the cursor on the
  // bottom row, which it reaches within rows line feeds.
  std::size_t from = 0;
  bool ready = false;
  for (int line = 0; to != std::string_view::npos && line <= rows_ && !ready; ++line) {
    const std::size_t crlf = bytes.find(kCrLf, from);
    if (crlf == std::string_view::npos || crlf + 2 >= to) break;
    VTermPos pos;
    vterm_state_get_cursorpos(impl_->state, &pos);
    Feed(bytes.substr(from, crlf + 2 - from));
    from = crlf + 2;
    ready = pos.row == rows_ - 1;
  }
  if (ready) {
    VTermPos pos;
    vterm_state_get_cursorpos(impl_->state, &pos);
    ready = pos.row == rows_ - 1 && pos.col == 0 &&
            static_cast<std::size_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                                bytes.begin() + static_cast<std::ptrdiff_t>(to),
                                                '\n')) >= rows;
  }
  if (!ready || !StartSide()) {
    Feed(bytes.substr(from));
    return;
  }
  // The rows above the cursor go into the scroll-back now, as the run's
  // first line feeds would push them.
  std::vector<VTermScreenCell> cells(static_cast<std::size_t>(cols_));
  for (int row = 0; row < rows_ - 1; ++row) {
    for (int col = 0; col < cols_; ++col) {
      vterm_screen_get_cell(impl_->screen, VTermPos{row, col},
                            &cells[static_cast<std::size_t>(col)]);
    }
    KeepLine(cols_, cells.data());
  }
  const std::string_view middle = bytes.substr(from, to - from);
  InputWrite(impl_->side, middle);
  // The row above the side rows' cursor is the run's last whole row: it
  // goes into the scroll-back as the next line feed would push it.
  for (int col = 0; col < cols_; ++col) {
    vterm_screen_get_cell(impl_->sideScreen, VTermPos{0, col},
                          &cells[static_cast<std::size_t>(col)]);
  }
  KeepLine(cols_, cells.data());
  // The screen's pen as the side rows' now is: pens are the only sequences
  // in the run. The row the cursor stands on is the one the last line feed
  // brought in, cleared with that pen; the rows above it are written again
  // by the rest, and pushed before that (already pushed from the side rows).
  std::string resume(LastPen(middle));
  resume += "\x1b[2K";
  Feed(resume);
  stalePushes_ = rows - 1;
  Feed(bytes.substr(to));
  stalePushes_ = 0;
}

bool TerminalModel::StartSide() {
  if (impl_->side == nullptr) {
    impl_->side = vterm_new(2, cols_);
    vterm_set_utf8(impl_->side, 1);
    vterm_output_set_callback(
        impl_->side, [](const char*, size_t, void*) {}, nullptr);
    impl_->sideScreen = vterm_obtain_screen(impl_->side);
    impl_->sideState = vterm_obtain_state(impl_->side);
    vterm_screen_set_callbacks(impl_->sideScreen, &impl_->callbacks, this);
  }
  int sideRows = 0, sideCols = 0;
  vterm_get_size(impl_->side, &sideRows, &sideCols);
  if (sideCols != cols_) vterm_set_size(impl_->side, 2, cols_);
  vterm_screen_reset(impl_->sideScreen, 1);
  const VTermColor fg = ToVt(defaults_.fg);
  const VTermColor bg = ToVt(defaults_.bg);
  vterm_state_set_default_colors(impl_->sideState, &fg, &bg);
  // The screen's pen, then two line feeds: the second scrolls, and the row
  // it brings in is cleared as the screen's was. The rows it pushes, and
  // the next line feed pushes, are no rows of the screen's.
  const std::string pen = PenOf(impl_->state);
  InputWrite(impl_->side, pen);
  if (!SamePen(impl_->state, impl_->sideState)) return false;
  stalePushes_ = 2;
  InputWrite(impl_->side, "\n\n");
  return true;
}

int TerminalModel::scrollbackLines() const {
  Settled();
  return static_cast<int>(scrollback_.size());
}

void TerminalModel::Clear() {
  queued_.clear();
  queuedLines_ = 0;
  guard_.ScreenReset();  // the reset below sets the modes back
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
  if (self->stalePushes_ > 0) {
    --self->stalePushes_;  // pushed already from the side rows, or theirs
    return 1;
  }
  self->KeepLine(cols, cells);
  return 1;
}

void TerminalModel::KeepLine(int cols, const void* cells) {
  if (scrollbackLimit_ == 0) return;
  const auto* vc = static_cast<const VTermScreenCell*>(cells);
  std::vector<TerminalCell> line;
  line.reserve(static_cast<std::size_t>(cols));
  for (int i = 0; i < cols; ++i) line.push_back(Convert(&vc[i]));
  scrollback_.push_back(std::move(line));
  while (scrollback_.size() > scrollbackLimit_) scrollback_.pop_front();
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
