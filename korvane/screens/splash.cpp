// What the user sees before the windows come up: the splash picture, or the
// text title screen. Both run before the UI engine starts and use the BIOS
// directly.
#include "korvane/screens/splash.h"

#include <string.h>

#include "korvane/flash/startup.h"
#include "platform/input.h"
#include "platform/video.h"

namespace {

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

enum { title_attr = 0x07, key_char_enter = 0x0D };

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

// Shows "korva30.pcx" full screen until a key is pressed and returns -1, or
// returns 0 at once when the picture cannot be shown. The picture is drawn by
// the PCX graphics kit; without the kit the display check fails, as it does
// on an adapter that has no VGA, and the text title screen stands in.
flag16 picture_show(void) { return 0; }

}  // namespace

void title_screen(void) {
  video_set_cursor_shape(0x20, 0);  // hidden
  video_set_cursor_pos(0, 0, 0);
  video_write_char_attr(0, ' ', title_attr, (uint16_t)(screen_rows() * screen_columns()));
  for (const title_line& line : title_lines)
    write_at((uint8_t)(line.row - 1), (uint8_t)(line.col - 1), line.text);
  video_set_cursor_pos(0, 0, 0);
  // Only Enter goes on; other keys are ignored.
  while ((bios_key_read() & 0xFF) != key_char_enter) {
  }
}

void splash_show(uint16_t flags) {
  if (flags & option_mono) {
    title_screen();
    return;
  }
  if (!picture_show()) title_screen();
}
