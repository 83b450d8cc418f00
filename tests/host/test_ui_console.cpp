// The terminal writer: from a changed cell buffer to the exact bytes written;
// and the CP437 glyphs.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>

#include <vector>

#include "common/cp437.h"
#include "platform/host/console_writer.h"

namespace {

struct UiTermWriter : ::testing::Test {
  std::vector<uint8_t> cells = std::vector<uint8_t>(80 * 50 * 2);
  term_writer writer;
  term_screen screen;

  void SetUp() override {
    for (size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
    screen.cells = cells.data();
    screen.rows = 25;
    screen.blink = false;
    screen.cursor_row = 25;  // parked below the screen
    screen.cursor_col = 0;
    screen.cursor_start = 3;
    screen.cursor_end = 7;
    screen.term_rows = 25;  // a terminal the size of the screen: no margins
    screen.term_cols = 80;
    render();  // the first, full frame
  }
  void put(int row, int col, uint8_t ch, uint8_t attr) {
    cells[(row * 80 + col) * 2] = ch;
    cells[(row * 80 + col) * 2 + 1] = attr;
  }
  std::string render() {
    std::string out;
    writer.render(screen, out);
    return out;
  }
};

TEST_F(UiTermWriter, FirstFrameRepaintsEveryCellOnce) {
  term_writer fresh;
  std::string out;
  fresh.render(screen, out);
  std::string expected = "\x1b[0m\x1b[2J";
  for (int r = 0; r < 25; ++r) {
    expected += "\x1b[" + std::to_string(r + 1) + "H";
    if (r == 0) expected += "\x1b[37;40m";
    expected += std::string(80, ' ');
  }
  expected += "\x1b[?25l";
  EXPECT_EQ(expected, out);
}

TEST_F(UiTermWriter, OnlyChangedCellsAndColourChanges) {
  EXPECT_EQ("", render());  // nothing changed: nothing written
  put(2, 5, 'A', 0x1E);     // yellow on blue: PC red/blue order swapped
  EXPECT_EQ("\x1b[3;6H\x1b[93;44mA", render());
  put(2, 6, 'B', 0x1E);
  put(2, 7, 'C', 0x1E);
  EXPECT_EQ("BC", render());  // the terminal cursor is already there
  put(2, 10, 'X', 0x1E);
  put(2, 15, 'Y', 0x1E);
  EXPECT_EQ("\x1b[2CX\x1b[4CY", render());
  put(3, 0, 'Z', 0x1F);  // only the foreground changes
  EXPECT_EQ("\x1b[4H\x1b[97mZ", render());
  put(3, 1, 0xC9, 0x9F);  // bit 7 with blinking off: bright background
  EXPECT_EQ("\x1b[104m\xE2\x95\x94", render());
  put(3, 2, 0x10, 0x4C);  // bright red on red
  EXPECT_EQ("\x1b[91;41m\xE2\x96\xBA", render());
  put(3, 2, 0x10, 0x4C);  // same cell, same contents: nothing
  EXPECT_EQ("", render());
  // A gap of up to three unchanged cells in the colours already set is
  // written again (a byte a cell) rather than moved over (CSI C, CSI n C);
  // a longer one is moved over.
  put(5, 0, 'P', 0x07);
  put(5, 2, 'Q', 0x07);
  put(5, 6, 'R', 0x07);
  put(5, 11, 'S', 0x07);
  EXPECT_EQ("\x1b[6H\x1b[37;40mP Q   R\x1b[4CS", render());
}

// A terminal that takes REP gets a run of one glyph as the glyph and CSI n b
// where that is shorter; the run stops at a cell already shown or of
// another character or colour.
TEST_F(UiTermWriter, RunsOfOneGlyphAreSentAsARepeat) {
  writer_terminal t;
  t.repeat = true;
  writer.set_terminal(t);
  std::string first = render();
  EXPECT_EQ(0u, first.find("\x1b[0m\x1b[2J\x1b[1H\x1b[37;40m \x1b[79b\x1b[2H \x1b[79b")) << first;

  const std::string line = "\xE2\x95\x90";  // double horizontal line
  put(3, 10, 0xC9, 0x1F);
  for (int c = 11; c < 31; ++c) put(3, c, 0xCD, 0x1F);
  put(3, 31, 0xBB, 0x1F);
  put(4, 10, 'x', 0x1F);
  put(4, 11, 'x', 0x1F);  // one repeat of an ASCII letter: cheaper written
  EXPECT_EQ("\x1b[4;11H\x1b[97;44m\xE2\x95\x94" + line + "\x1b[19b\xE2\x95\x97\x1b[5;11Hxx", render());

  // Cells already shown end a run: only the changed ones around them go out.
  for (int c = 11; c < 31; ++c) put(3, c, 0xCD, 0x1E);
  put(3, 20, 0xCD, 0x1F);
  put(3, 21, 0xCD, 0x1F);
  EXPECT_EQ("\x1b[4;12H\x1b[93m" + line + "\x1b[8b\x1b[2C" + line + "\x1b[8b", render());

  // The margins of a larger terminal too.
  screen.term_rows = 30;
  screen.term_cols = 101;
  std::string big = render();
  EXPECT_NE(std::string::npos, big.find("\x1b[1;1H \x1b[100b")) << big;
  EXPECT_NE(std::string::npos, big.find("\x1b[3;1H \x1b[9b\x1b[3;91H \x1b[10b")) << big;

  // Without REP the same run is sent glyph by glyph.
  term_writer plain;
  std::string out;
  plain.render(screen, out);
  EXPECT_EQ(std::string::npos, out.find('b'));
}

TEST_F(UiTermWriter, BlinkingAttributeWhileBlinkingIsOn) {
  screen.blink = true;
  put(0, 0, '*', 0x9F);
  EXPECT_EQ("\x1b[1H\x1b[5;97;44m*", render());
  put(0, 1, '*', 0x1F);
  EXPECT_EQ("\x1b[25m*", render());
}

TEST_F(UiTermWriter, CursorShapeAndParking) {
  screen.cursor_row = 5;
  screen.cursor_col = 10;
  EXPECT_EQ("\x1b[2 q\x1b[6;11H\x1b[?25h", render());  // overwrite shape 0307h: block
  screen.cursor_start = 6;
  EXPECT_EQ("\x1b[4 q", render());  // insert shape 0607h: underline
  screen.cursor_row = 25;
  EXPECT_EQ("\x1b[?25l", render());  // parked below the screen: hidden
  screen.cursor_row = 1;
  screen.cursor_start = 0x20;  // the BIOS's "no cursor" bit
  EXPECT_EQ("", render());
  EXPECT_TRUE(term_writer::cursor_is_block(3, 7));
  EXPECT_FALSE(term_writer::cursor_is_block(6, 7));
  EXPECT_FALSE(term_writer::cursor_is_block(13, 14));
  EXPECT_TRUE(term_writer::cursor_is_block(0, 15));
}

TEST_F(UiTermWriter, SmallTerminalGetsARequestThenAFullRepaint) {
  screen.term_rows = 20;
  screen.term_cols = 60;
  std::string out = render();
  EXPECT_EQ(0u, out.find("\x1b[0m\x1b[2J\x1b[?25l"));
  EXPECT_NE(std::string::npos, out.find("The screen needs 80 x 24 cells:"));
  EXPECT_NE(std::string::npos, out.find("please enlarge the terminal (now 60 x 20)."));
  EXPECT_NE(std::string::npos, out.find("Ctrl-C quits."));
  // Centred: the first line (31 characters) at column (60 - 31) / 2.
  EXPECT_NE(std::string::npos, out.find("\x1b[10;15HThe screen"));
  EXPECT_EQ("", render());  // the same size again: nothing new
  screen.term_rows = 25;
  screen.term_cols = 80;
  out = render();
  EXPECT_EQ(0u, out.find("\x1b[0m\x1b[2J\x1b[1H\x1b[37;40m"));
  EXPECT_GT(out.size(), 25u * 80u);
}

TEST_F(UiTermWriter, ATerminalOneRowShortShowsAllRowsButAnEmptyOne) {
  // 80 x 24, where most terminals open: the PC keeps 25 rows and the
  // terminal shows 24 of them.
  struct size_case {
    int rows, term_rows;
  } cases[] = {{25, 24}, {43, 42}, {50, 49}};
  for (const size_case& c : cases) {
    SCOPED_TRACE(c.rows);
    std::fill(cells.begin(), cells.end(), 0);
    for (size_t i = 0; i < cells.size(); i += 2) cells[i + 1] = 0x17;
    int last = c.rows - 1;
    put(0, 0, 'T', 0x1E);
    screen.rows = c.rows;
    screen.term_rows = c.term_rows;
    screen.cursor_row = last;  // on the row given up: hidden
    screen.cursor_col = 0;
    std::string out = render();
    // The last row is empty: the terminal shows the first rows, from the top.
    EXPECT_EQ(0, writer.origin_row());
    EXPECT_NE(std::string::npos, out.find("\x1b[1H\x1b[93;44mT"));
    EXPECT_EQ(std::string::npos, out.find("\x1b[" + std::to_string(c.rows) + "H"));
    EXPECT_NE(std::string::npos, out.find("\x1b[?25l"));
    put(last - 1, 5, 'W', 0x1E);
    EXPECT_EQ("\x1b[" + std::to_string(last) + ";6H\x1b[93mW", render());
    // A window reaches the last row: the title row is given up instead, and
    // the whole screen moves up one row.
    put(last, 3, 'B', 0x1E);
    out = render();
    EXPECT_EQ(-1, writer.origin_row());
    EXPECT_EQ(0u, out.find("\x1b[0m\x1b[2J"));
    EXPECT_EQ(std::string::npos, out.find("T"));
    EXPECT_NE(std::string::npos, out.find("\x1b[2 q\x1b[" + std::to_string(last) + "H\x1b[?25h"));
    put(last, 3, 'C', 0x1E);
    // The cursor, on the last row, goes back to the terminal's last row.
    EXPECT_EQ("\x1b[3C\x1b[93mC\x1b[" + std::to_string(last) + "H", render());
    // Two rows short is too small.
    screen.term_rows = c.rows - 2;
    EXPECT_NE(std::string::npos,
              render().find("The screen needs 80 x " + std::to_string(c.rows - 1) + " cells:"));
  }
}

TEST_F(UiTermWriter, TallerScreenRepaintsAll) {
  screen.rows = 50;
  screen.term_rows = 50;
  std::string out = render();
  EXPECT_EQ(0u, out.find("\x1b[0m\x1b[2J"));
  EXPECT_NE(std::string::npos, out.find("\x1b[50H"));
}

TEST_F(UiTermWriter, InvalidateRepaintsEverything) {
  writer.invalidate();
  std::string out = render();
  EXPECT_EQ(0u, out.find("\x1b[0m\x1b[2J\x1b[1H\x1b[37;40m"));
  // Every cell once, one move per row, the colour once, the cursor state.
  size_t moves = 0;
  for (int r = 1; r <= 25; ++r) moves += std::string("\x1b[" + std::to_string(r) + "H").size();
  EXPECT_EQ(8u + moves + 8u + 25u * 80u + 6u, out.size());
}

TEST_F(UiTermWriter, ALargerTerminalCentresTheScreenInQuietMargins) {
  screen.term_rows = 30;
  screen.term_cols = 101;
  put(0, 0, 'A', 0x1E);
  std::string out = render();
  // A new origin repaints everything: (30 - 25) / 2 rows and (101 - 80) / 2
  // columns of margin above and to the left.
  EXPECT_EQ(2, writer.origin_row());
  EXPECT_EQ(10, writer.origin_col());
  EXPECT_EQ(0u, out.find("\x1b[0m\x1b[2J\x1b[37;40m\x1b[1;1H" + std::string(101, ' ')));
  // A row of the screen: its margins left and right (11 columns on the right).
  EXPECT_NE(std::string::npos, out.find("\x1b[3;1H" + std::string(10, ' ') + "\x1b[3;91H" + std::string(11, ' ')));
  EXPECT_NE(std::string::npos, out.find("\x1b[30;1H" + std::string(101, ' ')));
  EXPECT_NE(std::string::npos, out.find("\x1b[3;11H\x1b[93;44mA"));
  // Changed cells and the cursor land at the same offset.
  put(2, 5, 'B', 0x1E);
  EXPECT_EQ("\x1b[5;16H\x1b[93;44mB", render());
  screen.cursor_row = 24;
  screen.cursor_col = 79;
  EXPECT_EQ("\x1b[2 q\x1b[27;90H\x1b[?25h", render());
  // Back to an exact fit: no margins, the screen at the top-left again.
  screen.term_rows = 25;
  screen.term_cols = 80;
  out = render();
  EXPECT_EQ(0, writer.origin_row());
  EXPECT_EQ(0u, out.find("\x1b[0m\x1b[2J\x1b[1H"));
}

TEST_F(UiTermWriter, MonochromeAttributes) {
  screen.mono = true;
  put(0, 0, 'r', 0x70);  // reverse
  put(0, 1, 'u', 0x01);  // underline
  put(0, 2, 'b', 0x0F);  // bright
  put(0, 3, 'h', 0x00);  // hidden
  EXPECT_EQ("\x1b[1H\x1b[30;47mr\x1b[4;37;40mu\x1b[24;97mb\x1b[30mh", render());
}

TEST(UiCp437, GlyphsOfEveryCode) {
  char buf[4];
  struct glyph_case { uint8_t code; const char* utf8; };
  const glyph_case cases[] = {
      {0x00, " "},  {0x01, "☺"}, {0x10, "►"}, {0x11, "◄"}, {0x18, "↑"}, {0x19, "↓"},
      {0x41, "A"},  {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x9B, "¢"}, {0xB0, "░"},
      {0xB2, "▓"},  {0xB3, "│"}, {0xBA, "║"}, {0xBB, "╗"}, {0xBC, "╝"}, {0xC4, "─"},
      {0xC7, "╟"},  {0xC8, "╚"}, {0xC9, "╔"}, {0xCD, "═"}, {0xB6, "╢"}, {0xDA, "┌"},
      {0xDB, "█"},  {0xE1, "ß"}, {0xE6, "µ"}, {0xF9, "∙"}, {0xFE, "■"}, {0xFF, "\xC2\xA0"},
  };
  for (const glyph_case& c : cases) {
    int n = cp437_utf8(c.code, buf);
    EXPECT_EQ(std::string(c.utf8), std::string(buf, static_cast<size_t>(n))) << static_cast<int>(c.code);
  }
  // Every code maps to a distinct code point except 00h and 20h (both blank).
  std::vector<uint32_t> seen;
  for (int c = 1; c < 256; ++c) {
    uint32_t cp = cp437_glyph(static_cast<uint8_t>(c));
    EXPECT_EQ(std::find(seen.begin(), seen.end(), cp), seen.end()) << c;
    seen.push_back(cp);
    // What the screen shows of a high code reads back as that code.
    if (c >= 0x80) EXPECT_EQ(cp437_from_unicode(cp), c) << c;
  }
}

}  // namespace
