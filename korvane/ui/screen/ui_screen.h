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

// The UI's own copy of the screen. DOS may write a message of its own over
// the screen during a call (FreeDOS's "Run chkdsk", a drive prompt), through
// the BIOS teletype, which moves the cursor and scrolls at the last row.
// While the copy is kept (from screen_copy_start, once ui_start has set the
// mode and line count, to screen_copy_stop), every cell written above goes
// into it too and save_rect reads from it, so nothing DOS wrote reaches a
// window's saved background.
void screen_copy_start(void);
void screen_copy_stop(void);
// Places the cursor of page 0 for the UI; every placement while the copy is
// kept goes through here, so that a cursor found elsewhere means that
// someone wrote to the screen behind the UI's back.
void screen_cursor_to(int16_t row, int16_t col);
// When the cursor is not where the UI left it, the screen is written again
// from the copy and the cursor put back. Called before the UI waits for input
// and before a window is shown.
void screen_repair(void);

// The PC speaker at `frequency` Hz for `ticks` clock ticks (18.2 a second).
void tone(uint16_t frequency, uint16_t ticks);
// 50 Hz for 2 ticks: refused input.
void error_beep(void);
// Waits until the DOS clock has ticked `ticks` times.
void wait_ticks(uint16_t ticks);
