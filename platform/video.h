// BIOS video services, text video memory and the BIOS data area bytes.
//
// Every call here is one BIOS video service (INT 10h) or one access to text
// video memory / the BIOS data area; the UI engine builds its screen output on
// them. Rows and columns are character cells of display page 0 unless a page
// is given.
#pragma once

#include "platform/types.h"

// ---------------------------------------------------------------------------
// BIOS data area (segment 0040h).

enum bios_data_offset {
  bda_video_mode = 0x49,      // byte: current video mode
  bda_screen_columns = 0x4A,  // word: columns per row
  bda_cursor_pos_page0 = 0x50,  // word: column (low), row (high) of page 0
  bda_cursor_shape = 0x60,    // word: end line (low), start line (high)
  bda_crt_port = 0x63,        // word: CRT controller port, 3D4h colour, 3B4h mono
  bda_screen_rows = 0x84,     // byte: rows - 1 (EGA and later)
  bda_char_height = 0x85,     // word: scan lines per character (EGA and later)
  bda_ega_info = 0x87         // byte: EGA state; bit 3 set = EGA not the active display
};

uint8_t bios_data_byte(uint16_t offset);
uint16_t bios_data_word(uint16_t offset);

// ---------------------------------------------------------------------------
// Video modes and display setup.

// AH=00h. Bit 7 of `mode` keeps the screen contents (mode | 80h).
void video_set_mode(uint8_t mode);
// AH=0Fh: the current mode; `columns` and `page` may be null.
uint8_t video_get_mode(uint8_t* columns, uint8_t* page);
// AH=05h.
void video_set_page(uint8_t page);
// AX=1200h BL=10h (EGA information). Returns BL: 10h unchanged when there is no
// EGA or VGA, else the EGA memory code.
uint8_t video_ega_info(void);
// AH=1Bh BX=0: functionality and state information, 64 bytes into `buffer`.
// Returns AL (1Bh when the call is supported).
uint8_t video_state_info(uint8_t* buffer);
// AH=12h BL=30h: scan lines for the next mode set: 0 = 200, 1 = 350, 2 = 400.
void video_select_scan_lines(uint8_t code);
// AX=1112h BL=00h: load the 8 x 8 character set (43 or 50 rows).
void video_load_8x8_font(void);
// AX=1200h BL=20h: the alternate print-screen routine.
void video_alt_print_screen(void);
// AX=1003h: BL=1 attribute bit 7 blinks, BL=0 it selects a bright background.
void video_set_blink(uint8_t blink_on);

// ---------------------------------------------------------------------------
// The text cursor.

// AH=01h: the cursor's scan lines. A start line with bit 5 set (20h) hides it.
void video_set_cursor_shape(uint8_t start, uint8_t end);
// AH=02h. A row at or below the last screen row parks the cursor out of sight.
void video_set_cursor_pos(uint8_t page, uint8_t row, uint8_t col);
// AH=03h: position and shape; any out-pointer may be null.
void video_get_cursor(uint8_t page, uint8_t* row, uint8_t* col, uint8_t* start, uint8_t* end);

// ---------------------------------------------------------------------------
// Characters at the cursor, through the BIOS.

// AH=08h: character (low byte) and attribute (high byte) at the cursor.
uint16_t video_read_char_attr(uint8_t page);
// AH=09h: `count` copies of the character with the attribute from the cursor
// on; the cursor does not move.
void video_write_char_attr(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count);

// ---------------------------------------------------------------------------
// Text video memory: cells of two bytes (character, attribute) at `offset` =
// (row * 80 + column) * 2 in `segment` (B800h colour, B000h monochrome).

void video_mem_write(uint16_t segment, uint16_t offset, const uint8_t* cells, uint16_t count);
void video_mem_read(uint16_t segment, uint16_t offset, uint8_t* cells, uint16_t count);
// `count` cells of one character and attribute.
void video_mem_fill(uint16_t segment, uint16_t offset, uint8_t ch, uint8_t attr, uint16_t count);
// Only the attribute bytes of `count` cells.
void video_mem_fill_attr(uint16_t segment, uint16_t offset, uint8_t attr, uint16_t count);
// Moves `count` cells within video memory (overlapping ranges allowed).
void video_mem_move(uint16_t segment, uint16_t dst_offset, uint16_t src_offset, uint16_t count);
