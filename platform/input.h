// BIOS keyboard, the INT 33h mouse driver, the Ctrl-Break vector and the idle
// point of the input loop.
#pragma once

#include "platform/types.h"

// ---- BIOS keyboard (INT 16h) --------------------------------------------
// Key codes are scan code << 8 | character, as function 00h returns them.

// Function 00h: takes the next key from the keyboard buffer, waiting for one.
uint16_t bios_key_read(void);
// Function 01h: -1 when a key is waiting in the buffer (it stays there), else 0.
flag16 bios_key_waiting(void);
// Function 02h: the keyboard flags byte (0040:0017): bit 0 right Shift,
// bit 1 left Shift, bit 2 Ctrl, bit 3 Alt, bit 4 Scroll Lock, bit 5 Num Lock,
// bit 6 Caps Lock, bit 7 Insert.
uint8_t bios_shift_flags(void);
// Empties the keyboard buffer (0040:001Ah/001Ch): keys typed ahead are gone.
void bios_key_buffer_clear(void);

// ---- Mouse driver (INT 33h) ---------------------------------------------
// Positions are driver pixels: 8 per text cell in text modes.

// AX=0000h: resets the driver. Returns the status (0 = no driver,
// FFFFh = driver installed) and stores the number of buttons.
uint16_t mouse_reset(uint16_t* buttons);
// AX=0001h / AX=0002h: the driver counts hides and shows; the pointer is
// visible while the count is 0.
void mouse_show_pointer(void);
void mouse_hide_pointer(void);
// AX=0004h.
void mouse_set_position(int16_t x, int16_t y);
// AX=0005h: press data of one button (0 left, 1 right, 2 middle). Returns the
// button state (bit 0 left, bit 1 right, bit 2 middle down); stores the
// presses counted since the last call and the position of the last press.
uint16_t mouse_button_presses(uint16_t button, uint16_t* presses, int16_t* x, int16_t* y);
// AX=0007h / AX=0008h: the range the pointer may move in.
void mouse_set_horizontal_range(int16_t min, int16_t max);
void mouse_set_vertical_range(int16_t min, int16_t max);
// AX=0014h: installs the event handler at segment:offset for the conditions
// in `mask` and returns the previous mask, segment and offset.
void mouse_swap_event_handler(uint16_t mask, uint16_t segment, uint16_t offset,
                              uint16_t* old_mask, uint16_t* old_segment, uint16_t* old_offset);
// The far address of the program's own mouse entry: the interrupt-time stub
// that switches to a private stack and calls pointer_callback(conditions,
// buttons, x, y) with the driver's AX, BX, CX and DX.
void mouse_entry_address(uint16_t* segment, uint16_t* offset);

// ---- Ctrl-Break ------------------------------------------------------------
// Saves the INT 1Bh vector and points it at a handler that only enables
// interrupts and returns, so that Ctrl-Break does nothing; restore puts the
// saved vector back. (DOS break checking: dos_get/set_break_check.)
void ctrl_break_vector_neutralise(void);
void ctrl_break_vector_restore(void);

// ---- Idle point --------------------------------------------------------------
// Called by the input loop after a pass that found nothing to do. A PC returns
// at once (the loop is a busy poll); the host waits there, with its screen
// brought up to date, until input arrives or something is due (while a mouse
// button is held, the next clock tick).
void input_idle(void);
