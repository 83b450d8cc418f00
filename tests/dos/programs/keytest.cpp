// KEYTEST.COM: a DOS test program for the key feeder. Writes a line into text
// video memory, then reads keys through INT 16h (peek with 01h, read with
// 00h) and prints each code, until Esc.
#include <stdio.h>

#include "platform/input.h"
#include "platform/platform.h"
#include "platform/video.h"

int program_main(int, char**) {
  static const char title[] = "KEYTEST SCREEN";
  uint8_t cells[2 * sizeof title];
  for (unsigned i = 0; i + 1 < sizeof title; ++i) {
    cells[2 * i] = (uint8_t)title[i];
    cells[2 * i + 1] = 0x1F;
  }
  video_mem_write(0xB800, (10 * 80 + 30) * 2, cells, sizeof title - 1);
  for (;;) {
    while (!bios_key_waiting()) {
    }
    uint16_t key = bios_key_read();
    printf("key %04X\n", key);
    if (key == 0x011B) return 0;
  }
}
