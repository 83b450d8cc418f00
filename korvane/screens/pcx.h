// The PCX kit of the splash: display check, work buffer, graphics and text
// mode, the picture's palette and the picture itself, drawn through
// platform/graphics.h. Every operation returns 0 for success or a negative
// pcx_error.
//
// Pictures: PCX version 5, run-length encoded, at most 640 x 480, of one of
// these kinds: 4 planes of 1 bit (16 colours), 1 plane of 4 bits, 1 plane of
// 1 bit (each with the header's palette), or 1 plane of 8 bits with the
// 256-colour palette at the file's end, when its pixels use at most 16 of
// those colours. Anything else is not a suitable picture.
#pragma once

#include "platform/farmem.h"
#include "platform/types.h"

enum {
  pcx_display_vga16 = 7,      // VGA 640 x 480, 16 colours (BIOS mode 12h)
  pcx_display_types = 26,     // types 0..25 may be selected
  pcx_mode_text = 0,
  pcx_mode_graphics = 1,
  pcx_min_buffer = 2048,      // the smallest work buffer taken
  pcx_own_buffer = 4096,      // the kit's own buffer (set work buffer with size 0)
  pcx_palette_bytes = 800     // the palette buffer of read/set palette
};

enum pcx_error {
  pcx_ok = 0,
  pcx_no_display = -1,     // the display type cannot be shown on this adapter
  pcx_bad_type = -2,       // no such display type
  pcx_bad_buffer = -3,     // a work buffer smaller than pcx_min_buffer
  pcx_no_mode = -4,        // the mode could not be set
  pcx_no_file = -5,        // the file cannot be opened or read
  pcx_not_suitable = -6,   // not a suitable PCX picture
  pcx_no_memory = -7,      // no memory for the kit's own buffer
  pcx_bad_palette = -8     // the palette buffer holds no palette
};

// The palette buffer, as read palette fills it and set palette takes it:
// byte 0 the number of colours (0..16), then that many red, green, blue
// triplets of 0..255. The rest of the 800 bytes is work space.

// 0 when `type` can be shown on the installed adapter (only
// pcx_display_vga16, on a VGA).
int16_t pcx_check_display(int16_t type);
// The kit decodes through `buffer` (its first `size` bytes) from now on;
// size 0 goes back to the kit's own buffer. A size below pcx_min_buffer is
// refused and changes nothing. The caller keeps the block and must hand the
// kit size 0 before freeing it.
int16_t pcx_set_buffer(far_block buffer, uint16_t size);
// The display type the following calls use.
int16_t pcx_select_display(int16_t type);
// pcx_mode_graphics: the graphics mode of the selected type (mode 12h);
// pcx_mode_text: text mode 3.
int16_t pcx_set_mode(int16_t mode);
// The palette of the picture file `name` into `palette` (pcx_palette_bytes).
// On failure the buffer holds 0 colours.
int16_t pcx_read_palette(int16_t type, const char* name, uint8_t* palette);
// Loads the palette buffer's colours into the display from colour 0 on.
int16_t pcx_set_palette(const uint8_t* palette);
// Draws the picture file `name` with its top-left corner at (x, y) on
// display page `page` (only page 0 exists in mode 12h). Pixels that would
// fall off the screen are dropped. 0 only when the whole picture was decoded
// and drawn; a picture that turns out bad part-way may leave its upper rows
// drawn.
int16_t pcx_display_file(const char* name, int16_t x, int16_t y, int16_t page);
