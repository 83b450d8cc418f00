// What the user sees before the windows come up: the splash picture, or the
// text title screen. Both run before the UI engine starts and use the BIOS
// directly.
#include "korvane/screens/splash.h"

#include <string.h>

#include "common/owners.h"
#include "korvane/flash/startup.h"
#include "korvane/screens/pcx.h"
#include "platform/dosfile.h"
#include "platform/input.h"
#include "platform/video.h"

namespace {

// The picture is looked for in the current directory.
const char splash_file[] = "korva30.pcx";
enum { splash_work_bytes = 30000 };

struct title_line {
  uint8_t row, col;  // 1-based, as on a printed screen layout
  const char* text;
};

const title_line title_lines[] = {
    {8, 27, "Korvane"},
    {10, 34, "Release 3.0"},
    {16, 22, "Flash area update utility for PC firmware"},
    {24, 31, "<Enter> to continue"},
};

enum { title_attr = 0x07 };

void write_at(uint8_t row, uint8_t col, const char* text) {
  for (size_t i = 0; text[i] != 0; ++i) {
    video_set_cursor_pos(0, row, (uint8_t)(col + i));
    video_write_char_attr(0, (uint8_t)text[i], title_attr, 1);
  }
}

// The rows of the text screen as the BIOS keeps them; an adapter older than
// the EGA leaves the count at 0, and has 25.
uint16_t screen_rows(void) {
  uint8_t last = bios_data_byte(bda_screen_rows);
  return last >= 24 && last < 50 ? (uint16_t)(last + 1) : 25;
}

uint16_t screen_columns(void) {
  uint16_t cols = bios_data_word(bda_screen_columns);
  return cols >= 40 && cols <= 132 ? cols : 80;
}

}  // namespace

void title_screen(void) {
  video_set_cursor_shape(0x20, 0);  // hidden
  video_set_cursor_pos(0, 0, 0);
  video_write_char_attr(0, ' ', title_attr, (uint16_t)(screen_rows() * screen_columns()));
  for (const title_line& line : title_lines)
    write_at((uint8_t)(line.row - 1), (uint8_t)(line.col - 1), line.text);
  video_set_cursor_pos(0, 0, 0);
  stdin_read_char();  // a console line: echoed, then ignored
}

void splash_show(uint16_t flags) {
  if (flags & option_mono) {
    title_screen();
    return;
  }
  if (pcx_check_display(pcx_display_vga16) != pcx_ok) {
    title_screen();
    return;
  }
  // Without memory for the work buffer the kit decodes through its own.
  far_block_owner work(far_alloc(splash_work_bytes));
  if (work.held()) pcx_set_buffer(work.get(), splash_work_bytes);
  pcx_select_display(pcx_display_vga16);
  if (pcx_set_mode(pcx_mode_graphics) != pcx_ok) {
    pcx_set_buffer(no_block, 0);
    work.reset(no_block);
    title_screen();
    return;
  }
  // A palette that cannot be read leaves the colours as they are; the
  // display call then fails on the same file.
  uint8_t palette[pcx_palette_bytes];
  memset(palette, 0, sizeof palette);
  pcx_read_palette(pcx_display_vga16, splash_file, palette);
  pcx_set_palette(palette);
  int16_t shown = pcx_display_file(splash_file, 0, 0, 0);
  // One key ends the picture; an extended key (a cursor or function key)
  // comes as one code.
  if (shown == pcx_ok) bios_key_read();
  pcx_set_mode(pcx_mode_text);
  pcx_set_buffer(no_block, 0);
  work.reset(no_block);
  if (shown != pcx_ok) title_screen();
}
