// PCXTEST PICTURE DUMP [ROUNDS [TIMEFILE]]: the splash's kit calls on PICTURE (the
// 30000-byte work buffer, mode 12h, its palette, the display at 0,0, ROUNDS
// times), then the screen as the machine holds it into DUMP: the four VGA
// planes (38400 bytes each) and the 16 colours as the display shows them
// (DAC values, six bits). The same program runs on DOS (the VGA read back)
// and on the host (its frame buffer); the dumps must be equal. TIMEFILE
// (TIME.TXT) gets the clock ticks the displays took.
#include <stdio.h>
#include <string.h>

#include "korvane/screens/pcx.h"
#include "platform/platform.h"

// Per machine: writes the planes and colours of the screen to `path`.
void dump_screen(const char* path);

namespace {
int number(const char* s) {
  int n = 0;
  while (*s >= '0' && *s <= '9') n = n * 10 + (*s++ - '0');
  return n;
}
}  // namespace

int program_main(int argc, char** argv) {
  if (argc < 3) {
    printf("usage: PCXTEST picture dump [rounds]\n");
    return 2;
  }
  int rounds = argc > 3 ? number(argv[3]) : 1;
  if (rounds < 1) rounds = 1;
  int16_t check = pcx_check_display(pcx_display_vga16);
  far_block work = far_alloc(30000);
  int16_t buffer = pcx_set_buffer(work, 30000);
  pcx_select_display(pcx_display_vga16);
  int16_t mode = pcx_set_mode(pcx_mode_graphics);
  uint8_t palette[pcx_palette_bytes];
  memset(palette, 0, sizeof palette);
  int16_t read = pcx_read_palette(pcx_display_vga16, argv[1], palette);
  pcx_set_palette(palette);
  uint32_t t0 = bios_tick_count();
  int16_t shown = 0;
  for (int i = 0; i < rounds; ++i) shown = pcx_display_file(argv[1], 0, 0, 0);
  uint32_t t1 = bios_tick_count();
  dump_screen(argv[2]);
  pcx_set_mode(pcx_mode_text);
  pcx_set_buffer(no_block, 0);
  far_free(work);
  printf("check %d buffer %d mode %d palette %d colours %d display %d\n", check, buffer, mode, read,
         palette[0], shown);
  char line[40];
  int n = snprintf(line, sizeof line, "ticks %lu rounds %d\r\n", (unsigned long)(t1 - t0), rounds);
  int16_t h = dos_create(argc > 4 ? argv[4] : "TIME.TXT");
  if (h >= 0) {
    dos_write(h, line, (uint16_t)n);
    dos_close(h);
  }
  return shown == pcx_ok ? 0 : 1;
}
