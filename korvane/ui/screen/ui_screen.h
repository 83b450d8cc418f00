// Text screen output: the only code that writes to the text screen.
//
// Every operation works either on video memory directly or, when
// int10_output is -1, cell by cell through the BIOS video service (keeping
// the cursor where it was). Each one hides the mouse pointer while it works.
// Nothing is clipped: callers keep positions inside the screen.
#pragma once

#include "platform/types.h"

// 10 VGA, 20 EGA, 30 colour CGA, 40 monochrome.
int16_t detect_display(void);
// The BIOS video mode (0040:0049).
uint8_t current_mode(void);

void put_text(const char* text, int16_t length, int16_t row, int16_t col, uint8_t attr);
void put_chars(uint8_t ch, uint8_t attr, int16_t count, int16_t row, int16_t col);
void put_attr(uint8_t attr, int16_t count, int16_t row, int16_t col);
void fill_rect(uint8_t ch, int16_t top, int16_t left, int16_t width, int16_t rows, uint8_t attr);
void attr_rect(uint8_t attr, int16_t top, int16_t left, int16_t width, int16_t rows);
// Buffers hold rows x columns cells, row after row, character then attribute.
void save_rect(int16_t top, int16_t left, int16_t rows, int16_t cols, uint8_t* buffer);
void restore_rect(const uint8_t* buffer, int16_t top, int16_t left, int16_t rows, int16_t cols);
// A zero-filled malloc'ed copy of the rectangle, or null (nothing saved) when
// memory is short. The caller frees it.
uint8_t* save_rect_new(int16_t top, int16_t left, int16_t rows, int16_t cols);
void scroll_rect_up(int16_t top, int16_t left, int16_t rows, int16_t width, uint8_t attr);
void scroll_rect_down(int16_t top, int16_t left, int16_t rows, int16_t width, uint8_t attr);

// The PC speaker at `frequency` Hz for `ticks` clock ticks (18.2 a second).
void tone(uint16_t frequency, uint16_t ticks);
// 50 Hz for 2 ticks: refused input.
void error_beep(void);
// Waits until the DOS clock has ticked `ticks` times.
void wait_ticks(uint16_t ticks);
