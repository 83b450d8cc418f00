// The terminal writer: changed cells of the text screen -> terminal bytes.
#include "platform/host/console_writer.h"

#include <stdio.h>
#include <string.h>

namespace {

constexpr int columns = 80;
constexpr int max_rows = 50;

// The PC orders colours blue, green, red; ANSI red, green, blue.
int ansi_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

// Small non-negative numbers of the escape sequences, without printf.
int format_number(char* buf, int n) {
  char tmp[12];
  int len = 0;
  do {
    tmp[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && len < 11);
  for (int i = 0; i < len; ++i) buf[i] = tmp[len - 1 - i];
  return len;
}

void append_number(std::string& out, int n) {
  char buf[12];
  out.append(buf, static_cast<size_t>(format_number(buf, n)));
}

}  // namespace

const uint8_t vga_rgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

int colour_256(const int* rgb) {
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  static const int steps[6] = {0, 95, 135, 175, 215, 255};
  int r = level(rgb[0]), g = level(rgb[1]), b = level(rgb[2]);
  int cube = 16 + 36 * r + 6 * g + b;
  long cube_err = 0, grey_err = 0;
  int cr[3] = {steps[r], steps[g], steps[b]};
  int avg = (rgb[0] + rgb[1] + rgb[2]) / 3;
  int gi = avg > 238 ? 23 : (avg - 3) / 10;
  if (gi < 0) gi = 0;
  int gv = 8 + gi * 10;
  for (int k = 0; k < 3; ++k) {
    cube_err += static_cast<long>(rgb[k] - cr[k]) * (rgb[k] - cr[k]);
    grey_err += static_cast<long>(rgb[k] - gv) * (rgb[k] - gv);
  }
  return grey_err < cube_err ? 232 + gi : cube;
}

// A colour as this terminal takes it. The terminal's own first 16 colours
// follow its theme (xterm's default black is white on many desktops), so
// where there is more than that the VGA's exact colours are asked for.
void term_writer::append_colour(int pc, bool background, std::string& out) {
  switch (term_.colours) {
    case writer_colours::truecolor:
      out += background ? "48;2;" : "38;2;";
      append_number(out, vga_rgb[pc][0]);
      out += ';';
      append_number(out, vga_rgb[pc][1]);
      out += ';';
      append_number(out, vga_rgb[pc][2]);
      return;
    case writer_colours::palette256: {
      int rgb[3] = {vga_rgb[pc][0], vga_rgb[pc][1], vga_rgb[pc][2]};
      out += background ? "48;5;" : "38;5;";
      append_number(out, colour_256(rgb));
      return;
    }
    default: {
      int a = ansi_colour(pc);
      append_number(out, background ? (a < 8 ? 40 + a : 100 + a - 8) : (a < 8 ? 30 + a : 90 + a - 8));
      return;
    }
  }
}

void term_writer::leave_acs(std::string& out) {
  if (acs_active_ != 0 && !term_.utf8 && !term_.acs_pairs.empty()) out += term_.acs_off;
  acs_active_ = 0;
}

void term_writer::put_glyph(uint8_t ch, std::string& out) {
  if (term_.utf8) {
    char glyph[4];
    int n = cp437_utf8(ch, glyph);
    out.append(glyph, static_cast<size_t>(n));
    return;
  }
  cp437_narrow g = cp437_fallback(ch);
  char acs = 0;
  if (g.acs && g.acs != g.ascii && !term_.acs_pairs.empty()) {
    for (size_t i = 0; i + 1 < term_.acs_pairs.size(); i += 2)
      if (term_.acs_pairs[i] == g.acs) {
        acs = term_.acs_pairs[i + 1];
        break;
      }
  }
  int want = acs ? 1 : 0;
  if (want != acs_active_) {
    out += want ? term_.acs_on : term_.acs_off;
    acs_active_ = want;
  }
  out += acs ? acs : g.ascii;
}

term_writer::sgr term_writer::attribute_colours(uint8_t attr, bool blink, bool mono) {
  sgr s;
  s.blink = (blink && (attr & 0x80)) ? 1 : 0;
  s.underline = 0;
  if (mono) {
    // The monochrome adapter: 00h/08h hidden, 70h reverse, xxx1 underline,
    // bit 3 bright.
    int base = attr & 0x77;
    if (base == 0x00) {
      s.fg = 0;
      s.bg = 0;
    } else if (base == 0x70) {
      s.fg = 0;
      s.bg = (!blink && (attr & 0x80)) ? 15 : 7;
    } else {
      s.fg = (attr & 0x08) ? 15 : 7;
      s.bg = 0;
      s.underline = (attr & 0x07) == 1 ? 1 : 0;
    }
    return s;
  }
  s.fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  if (!blink && (attr & 0x80)) bg |= 8;
  s.bg = bg;
  return s;
}

void term_writer::set_sgr(const sgr& want, std::string& out) {
  if (want.blink == sgr_.blink && want.underline == sgr_.underline && want.fg == sgr_.fg &&
      want.bg == sgr_.bg)
    return;
  if (term_.colours == writer_colours::none) {
    // No colours: light on dark is plain, a lighter background reverse, a
    // bright foreground bold, as a monochrome screen shows them.
    auto light = [](int pc) { return pc == 7 || pc >= 9 ? 1 : 0; };
    out += "\x1b[0";
    if (want.fg >= 8 && want.fg != want.bg) out += ";1";
    if (want.underline == 1) out += ";4";
    if (want.blink == 1) out += ";5";
    if (want.bg >= 0 && light(want.bg) > light(want.fg)) out += ";7";
    out += 'm';
    sgr_ = want;
    return;
  }
  size_t start = out.size();
  out += "\x1b[";
  auto sep = [&out, start] {
    if (out.size() > start + 2) out += ';';
  };
  if (want.blink != sgr_.blink) {
    sep();
    out += want.blink ? "5" : "25";
  }
  if (want.underline != sgr_.underline) {
    sep();
    out += want.underline ? "4" : "24";
  }
  if (want.fg != sgr_.fg) {
    sep();
    append_colour(want.fg, false, out);
  }
  if (want.bg != sgr_.bg) {
    sep();
    append_colour(want.bg, true, out);
  }
  out += 'm';
  sgr_ = want;
}

// Row and column are the PC screen's; the terminal's are offset by the origin.
void term_writer::move_to(int row, int col, std::string& out) {
  if (row == cur_row_ && col == cur_col_) return;
  if (row == cur_row_ && cur_col_ >= 0 && col > cur_col_) {
    int n = col - cur_col_;
    out += "\x1b[";
    if (n > 1) append_number(out, n);
    out += 'C';
  } else {
    out += "\x1b[";
    append_number(out, row + origin_row_ + 1);
    if (col + origin_col_ > 0) {
      out += ';';
      append_number(out, col + origin_col_ + 1);
    }
    out += 'H';
  }
  cur_row_ = row;
  cur_col_ = col;
}

void term_writer::invalidate() {
  valid_ = false;
  cur_row_ = cur_col_ = -1;
  sgr_ = sgr();
  cursor_visible_ = -1;
  cursor_block_ = -1;
  acs_active_ = -1;
}

void term_writer::too_small(const term_screen& screen, std::string& out) {
  if (small_shown_ && small_rows_ == screen.term_rows && small_cols_ == screen.term_cols) return;
  origin_row_ = origin_col_ = 0;  // the message is placed in terminal cells
  leave_acs(out);
  out += "\x1b[0m\x1b[2J\x1b[?25l";
  sgr_ = sgr();
  sgr_.blink = sgr_.underline = 0;
  cursor_visible_ = 0;
  // Keys typed while this shows are thrown away (the console drops them):
  // the notice says so, and how to leave without seeing the screen.
  char lines[3][96];
  snprintf(lines[0], sizeof lines[0], "The screen needs %d x %d cells:", columns, screen.rows - 1);
  snprintf(lines[1], sizeof lines[1], "please enlarge the terminal (now %d x %d).", screen.term_cols,
           screen.term_rows);
  snprintf(lines[2], sizeof lines[2], "Keys are ignored until then; Ctrl-C quits.");
  int top = screen.term_rows / 2 - 1;
  if (top < 0) top = 0;
  for (int i = 0; i < 3 && top + i < screen.term_rows; ++i) {
    int len = static_cast<int>(strlen(lines[i]));
    if (len > screen.term_cols) len = screen.term_cols;
    int col = (screen.term_cols - len) / 2;
    cur_row_ = cur_col_ = -1;
    move_to(top + i, col, out);
    out.append(lines[i], static_cast<size_t>(len));
  }
  cur_row_ = cur_col_ = -1;
  small_shown_ = true;
  small_rows_ = screen.term_rows;
  small_cols_ = screen.term_cols;
  valid_ = false;
}

// Blanks in the margin colour on every terminal cell outside the PC screen
// (after a full clear; a 2J alone would leave the terminal's own colour).
void term_writer::paint_margins(const term_screen& screen, int rows, std::string& out) {
  if (screen.term_rows == rows && screen.term_cols == columns) return;
  int top = origin_row_ + first_;  // the terminal row of the first row shown
  sgr margin;
  margin.fg = 7;
  margin.bg = margin_colour;
  margin.blink = margin.underline = 0;
  set_sgr(margin, out);
  std::string blanks;
  for (int r = 0; r < screen.term_rows; ++r) {
    bool inside = r >= top && r < top + rows;
    int spans[2][2] = {{0, inside ? origin_col_ : screen.term_cols},
                       {inside ? origin_col_ + columns : screen.term_cols, screen.term_cols}};
    for (auto& span : spans) {
      int width = span[1] - span[0];
      if (width <= 0) continue;
      out += "\x1b[";
      append_number(out, r + 1);
      out += ';';
      append_number(out, span[0] + 1);
      out += 'H';
      if (term_.repeat && width > 4) {
        out += " \x1b[";
        append_number(out, width - 1);
        out += 'b';
        continue;
      }
      blanks.assign(static_cast<size_t>(width), ' ');
      out += blanks;
    }
  }
  cur_row_ = cur_col_ = -1;
}

namespace {

// Whether a row holds nothing: every cell the same character and attribute
// (the backdrop's fill below the last window).
bool row_is_empty(const uint8_t* cells, int row) {
  const uint8_t* p = cells + row * columns * 2;
  for (int c = 1; c < columns; ++c)
    if (p[2 * c] != p[0] || p[2 * c + 1] != p[1]) return false;
  return true;
}

}  // namespace

int term_writer::first_row_shown(const term_screen& screen, int rows) {
  // A terminal one row shorter than the PC's screen (80 x 24, the size most
  // terminals open at, for the 25 rows of the PC) shows all rows but one.
  // The last row is given up while it is empty, as it is below every
  // window of the program; once a window reaches it, the first row (the
  // title line) is given up instead, so the window stays whole.
  if (screen.term_rows >= rows) return 0;
  return row_is_empty(screen.cells, rows - 1) ? 0 : 1;
}

// Whether an unchanged cell at the cursor, with a changed one close after it
// on the row, is better written again than moved over: moving forward takes
// three or four bytes (CSI C, CSI n C), an ASCII character in the colours
// already set one byte each.
bool term_writer::rewrite_cheaper(const uint8_t* src, const uint8_t* seen, int col,
                                  const term_screen& screen) const {
  if (!term_.utf8) return false;  // the line-drawing set may be switched on
  constexpr int longest_gap = 3;
  for (int c = col; c < columns && c < col + longest_gap + 1; ++c) {
    uint8_t ch = src[2 * c], attr = src[2 * c + 1];
    if (seen[2 * c] != ch || seen[2 * c + 1] != attr) return c > col;
    if (c == col + longest_gap || ch < 0x20 || ch > 0x7E) return false;
    sgr want = attribute_colours(attr, screen.blink, screen.mono);
    if (want.fg != sgr_.fg || want.bg != sgr_.bg || want.blink != sgr_.blink || want.underline != sgr_.underline)
      return false;
  }
  return false;
}

// After the glyph at `col` was written: the cells right of it that are to
// be written with the same character and attribute are sent as one repeat
// (CSI n b) when that is shorter than the glyphs. Returns the last column
// written.
int term_writer::repeat_run(const uint8_t* src, uint8_t* seen, int col, std::string& out) const {
  if (!term_.repeat || !term_.utf8) return col;
  uint8_t ch = src[2 * col], attr = src[2 * col + 1];
  int end = col + 1;
  while (end < columns && src[2 * end] == ch && src[2 * end + 1] == attr &&
         (!valid_ || seen[2 * end] != ch || seen[2 * end + 1] != attr))
    ++end;
  int times = end - col - 1;
  if (times <= 0) return col;
  char glyph[4], digits[12];
  int glyph_bytes = cp437_utf8(ch, glyph);
  if (3 + format_number(digits, times) >= glyph_bytes * times) return col;
  out += "\x1b[";
  append_number(out, times);
  out += 'b';
  for (int c = col + 1; c < end; ++c) {
    seen[2 * c] = ch;
    seen[2 * c + 1] = attr;
  }
  return end - 1;
}

void term_writer::render(const term_screen& screen, std::string& out) {
  int rows = screen.rows;
  if (rows > max_rows) rows = max_rows;
  if (rows < 1) rows = 1;
  if (too_small_for(rows, screen.term_rows, screen.term_cols)) {
    too_small(screen, out);
    return;
  }
  if (small_shown_) {
    small_shown_ = false;
    invalidate();
  }
  if (shown_.size() != static_cast<size_t>(columns * max_rows * 2))
    shown_.assign(static_cast<size_t>(columns * max_rows * 2), 0);
  if (rows != shown_rows_) invalidate();
  int first = first_row_shown(screen, rows);
  int visible = rows - (screen.term_rows < rows ? 1 : 0);
  int origin_row = (screen.term_rows - visible) / 2 - first, origin_col = (screen.term_cols - columns) / 2;
  if (origin_row != origin_row_ || origin_col != origin_col_ || first != first_ || visible != visible_) {
    origin_row_ = origin_row;
    origin_col_ = origin_col;
    first_ = first;
    visible_ = visible;
    invalidate();
  }

  if (!valid_) {
    leave_acs(out);
    out += "\x1b[0m\x1b[2J";
    sgr_ = sgr();
    sgr_.blink = sgr_.underline = 0;
    cur_row_ = cur_col_ = -1;
    paint_margins(screen, visible, out);
  }

  for (int r = first; r < first + visible; ++r) {
    const uint8_t* src = screen.cells + r * columns * 2;
    uint8_t* seen = shown_.data() + r * columns * 2;
    for (int c = 0; c < columns; ++c) {
      uint8_t ch = src[2 * c], attr = src[2 * c + 1];
      if (valid_ && seen[2 * c] == ch && seen[2 * c + 1] == attr &&
          !(r == cur_row_ && c == cur_col_ && rewrite_cheaper(src, seen, c, screen)))
        continue;
      move_to(r, c, out);
      set_sgr(attribute_colours(attr, screen.blink, screen.mono), out);
      put_glyph(ch, out);
      seen[2 * c] = ch;
      seen[2 * c + 1] = attr;
      c = repeat_run(src, seen, c, out);
      // Past the last column the terminal's cursor position is not certain.
      if (c + 1 < columns) cur_col_ = c + 1;
      else cur_row_ = cur_col_ = -1;
    }
  }
  valid_ = true;
  shown_rows_ = rows;

  bool cursor_shown = screen.cursor_row >= first && screen.cursor_row < first + visible && screen.cursor_col >= 0 &&
                 screen.cursor_col < columns && !(screen.cursor_start & 0x20) &&
                 screen.cursor_start <= screen.cursor_end;
  if (cursor_shown) {
    int block = cursor_is_block(screen.cursor_start, screen.cursor_end) ? 1 : 0;
    if (block != cursor_block_) {
      out += block ? "\x1b[2 q" : "\x1b[4 q";
      cursor_block_ = block;
    }
    move_to(screen.cursor_row, screen.cursor_col, out);
    if (cursor_visible_ != 1) {
      out += "\x1b[?25h";
      cursor_visible_ = 1;
    }
  } else if (cursor_visible_ != 0) {
    out += "\x1b[?25l";
    cursor_visible_ = 0;
  }
}
