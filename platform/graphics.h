// VGA graphics for the splash picture: the 640 x 480 16-colour mode (BIOS
// mode 12h, set and left with video_set_mode), its palette and its pixels.
// The PCX kit (korvane/screens/pcx) decodes pictures and draws them through
// these calls.
#pragma once

#include "platform/types.h"

enum {
  gfx_mode_vga16 = 0x12,  // BIOS mode 12h: 640 x 480, 16 colours, 4 planes
  gfx_width = 640,
  gfx_height = 480
};

// -1 when the active display adapter is a VGA (INT 10h AX=1A00h reports a
// VGA display combination), else 0.
flag16 gfx_vga_present(void);

// Loads `count` colours (at most 16) from `first` on: the attribute
// controller's palette registers 0..15 point at DAC registers 0..15, and DAC
// register first + i gets rgb[3 i .. 3 i + 2], each 0..63 (the DAC's six
// bits). Only meaningful in mode 12h.
void gfx_set_palette(uint8_t first, uint8_t count, const uint8_t* rgb);

// Writes `count` pixels of row `y` from column `x` on, one colour number
// (0..15, upper bits ignored) a byte. Pixels outside the screen are dropped.
void gfx_write_row(uint16_t x, uint16_t y, const uint8_t* pixels, uint16_t count);

// Writes row `y` from column x8 * 8 on from four plane rows: `planes` holds
// plane 0's bytes, plane 1's `stride` bytes further on, and so on; bit 7 of
// a byte is its leftmost pixel. `count` pixels are written (the last byte's
// unused low bits change nothing); pixels outside the screen are dropped.
// The same pixels as gfx_write_row, without the unpacking.
void gfx_write_planes(uint16_t x8, uint16_t y, const uint8_t* planes, uint16_t stride, uint16_t count);
