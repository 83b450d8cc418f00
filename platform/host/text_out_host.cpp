// Standard output of the Linux programs: the PC's code page shown as the
// terminal's characters, as korvane's screen shows it.
#include <stdio.h>

#include "platform/host/console.h"
#include "platform/host/console_writer.h"
#include "platform/platform.h"

void print_pc_text(const char* text, uint16_t length) {
  const bool utf8 = console_locale_utf8();
  for (uint16_t i = 0; i < length; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    char glyph[4];
    if (utf8) {
      fwrite(glyph, 1, cp437_utf8(c, glyph), stdout);
    } else {
      putchar(cp437_fallback(c).ascii);
    }
  }
}

const char* program_file_extension(void) { return ""; }
