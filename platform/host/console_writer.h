// The terminal writer: turns the virtual PC's text screen into the bytes that
// bring a terminal up to date. It remembers what the terminal shows, so each
// frame writes only the cells that changed, and colour codes only where the
// colour changes. Pure: no terminal is touched here (console.cpp does that).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Code page 437 -> the UTF-8 form (1..3 bytes) of its glyph (cp437_glyph).
int cp437_utf8(uint8_t c, char* out);
// A code shown without UTF-8: the VT100 line-drawing character that draws
// it (0 when there is none) and a plain ASCII look-alike.
struct cp437_narrow {
  char acs, ascii;
};
cp437_narrow cp437_fallback(uint8_t c);

// The VGA's sixteen colours (its default palette), 8 bits a component, and
// the nearest colour of xterm's 256 (the 6 x 6 x 6 cube and the grey ramp,
// never the 16 that each terminal's theme changes).
extern const uint8_t vga_rgb[16][3];
int colour_256(const int* rgb);

// How the terminal takes colours and characters.
enum class writer_colours { none, basic16, palette256, truecolor };
struct writer_terminal {
  writer_colours colours = writer_colours::basic16;
  bool utf8 = true;
  // Without UTF-8: the terminal's line-drawing set (acsc pairs, and the
  // sequences that switch it on and off); empty: plain ASCII.
  std::string acs_pairs, acs_on, acs_off;
  // Takes CSI n b (repeat the last character n times); used for runs of a
  // glyph in UTF-8 (frames, shadows, blank fills), where it saves the most.
  bool repeat = false;
};

struct term_screen {
  const uint8_t* cells = nullptr;  // 80 x rows cells, character then attribute
  int rows = 25;
  bool blink = true;               // attribute bit 7 blinks (else bright background)
  bool mono = false;               // monochrome adapter attributes
  // The hardware cursor: hidden when parked at or below the last row, or when
  // its start line has bit 5 set or lies below its end line.
  int cursor_row = 0, cursor_col = 0;
  int cursor_start = 6, cursor_end = 7;
  int term_rows = 25, term_cols = 80;  // the terminal's size
};

class term_writer {
 public:
  // Appends to `out` what makes the terminal show `screen`.
  void render(const term_screen& screen, std::string& out);
  // The terminal's contents are unknown (resize, resume, first frame): the
  // next frame repaints every cell.
  void invalidate();
  // What the terminal can show (default: the 16 ANSI colours, UTF-8).
  void set_terminal(const writer_terminal& t) {
    term_ = t;
    invalidate();
  }
  const writer_terminal& terminal() const { return term_; }

  // Whether a terminal of this size cannot show a screen of `rows` rows (it
  // then shows a request for a larger one).
  static bool too_small_for(int rows, int term_rows, int term_cols) {
    return term_cols < 80 || term_rows < rows - 1;
  }

  // Cursor shapes: a shape of three or more scan lines is shown as a block
  // (overwrite, 0307h), a thinner one as an underline (insert 0607h, DOS's
  // default 0D0Eh / 0607h).
  static bool cursor_is_block(int start, int end) { return end - start + 1 >= 3; }

 private:
  struct sgr {
    int fg = -1, bg = -1;  // PC colour 0..15, -1 unknown
    int blink = -1;
    int underline = -1;
  };
  static sgr attribute_colours(uint8_t attr, bool blink, bool mono);
  void set_sgr(const sgr& want, std::string& out);
  bool rewrite_cheaper(const uint8_t* src, const uint8_t* seen, int col, const term_screen& screen) const;
  int repeat_run(const uint8_t* src, uint8_t* seen, int col, std::string& out) const;
  void move_to(int row, int col, std::string& out);
  void too_small(const term_screen& screen, std::string& out);
  void paint_margins(const term_screen& screen, int rows, std::string& out);
  static int first_row_shown(const term_screen& screen, int rows);

 public:
  // Where the PC screen's top-left cell sits on the terminal (0-based): in a
  // terminal larger than the screen it is centred, the margins around it
  // painted in margin_colour.
  int origin_row() const { return origin_row_; }
  int origin_col() const { return origin_col_; }
  static constexpr int margin_colour = 0;  // black: the dark edge of a CRT

 private:
  int origin_row_ = 0, origin_col_ = 0;
  int first_ = 0, visible_ = 0;  // the PC rows the terminal shows
  writer_terminal term_;
  int acs_active_ = -1;  // the line-drawing set is switched on: -1 unknown
  void append_colour(int pc, bool background, std::string& out);
  void put_glyph(uint8_t ch, std::string& out);
  void leave_acs(std::string& out);

  std::vector<uint8_t> shown_;  // what the terminal shows, 80 x shown_rows_ cells
  int shown_rows_ = 0;
  bool valid_ = false;
  int cur_row_ = -1, cur_col_ = -1;  // terminal cursor, -1 unknown
  sgr sgr_;
  int cursor_visible_ = -1;          // -1 unknown
  int cursor_block_ = -1;
  bool small_shown_ = false;
  int small_rows_ = 0, small_cols_ = 0;
};
