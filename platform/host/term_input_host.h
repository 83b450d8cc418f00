// The host's keyboard and mouse: where keys and mouse reports come from on the
// virtual PC, and the hooks tests use to script them.
//
// With a terminal attached, bytes read from it go through the terminal input
// parser: keys fill the BIOS keyboard buffer, mouse reports go to the mouse
// driver (which calls the installed event handler, as a driver does at
// interrupt time) and modifier reports set the keyboard flags. Without one
// (headless), each time the program finds nothing to do (input_idle, or a
// wait for a key) the next item of the input script is delivered. The owner
// of the frames (frames.h) decides how long the program waits.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <stddef.h>
#include <stdint.h>

#include <string>

// Exit status of the virtual PC when a program waits for input that its
// script does not have (and when the script cannot be read).
enum { host_exit_input = 5 };

// Milliseconds of the host's monotonic clock: the real time that waits for
// the terminal and the input parser's timeouts are measured in (the virtual
// PC's own clock may run fast).
int64_t host_monotonic_ms();

// ---- Terminal ---------------------------------------------------------------
// The terminal to read (raw mode, non-blocking or not), handed over when the
// console opens it and -1 when it lets it go.
void host_input_attach_terminal(int fd);
// The key sequences the terminal's description names, with their key codes.
void host_input_terminal_keys(const std::vector<std::pair<std::string, uint16_t>>& keys);
// Whether the program has a mouse event handler installed (mouse reports
// are wanted from the terminal).
bool host_mouse_handler_installed();
int host_input_terminal();
// Bytes as a terminal sends them, arriving now (through the parser).
void host_input_terminal_bytes(const char* bytes, size_t count);
// Where the console shows the PC screen's top-left cell on the terminal
// (0-based): mouse reports are taken relative to it.
void host_input_terminal_origin(int row, int col);
// Whether the terminal shows the request for a larger one instead of the
// screen: keys typed there, unseen, are thrown away (Ctrl-C still leaves).
void host_input_screen_hidden(bool hidden);
// Waits for the terminal's input: at most `timeout_ms` (-1: no limit), less
// when a pending sequence (a lone ESC) is due first. True when input was
// delivered, the terminal went away, or `wake_fd` (may be -1) became
// readable or a signal arrived; false when the time ran out with nothing.
bool host_input_wait(int timeout_ms, int wake_fd);
// Without a terminal: delivers the next item of the input script (loading
// KORVANE_INPUT first); a script that has ended calls the handler set with
// host_script_on_exhausted, or ends the program with host_exit_input.
void host_input_script_step();

// ---- Immediate input ----------------------------------------------------------
// A key put into the BIOS buffer now, with the flags byte it came with.
void host_key_push(uint16_t code, uint8_t shift = 0);
// A report reaching the mouse driver now: condition mask (bit 0 moved, bits
// 1/2 left down/up, 3/4 right, 5/6 middle, 7 the wheel turned), button state
// (with bit 7, the wheel's signed count in the high byte), position in
// pixels.
void host_mouse_report(uint16_t conditions, uint16_t buttons, int16_t x, int16_t y);

// ---- Script (headless) ----------------------------------------------------------
void host_script_key(uint16_t code);
void host_script_keys(const uint16_t* codes, size_t count);
// Terminal bytes delivered as one read.
void host_script_bytes(const char* bytes);
// A left click (press and release) and its parts on a text cell; a press or
// release in another cell than the last report also reports the move.
void host_script_left_down(int row, int col);
void host_script_left_up(int row, int col);
void host_script_click(int row, int col);
// The keyboard flags change (e.g. Alt going down: 08h).
void host_script_shift(uint8_t flags);
// `count` clock ticks pass with nothing happening.
void host_script_ticks(int count);
size_t host_script_left();
// Appends a script given as text, one command a line ("#" starts a comment):
//   key 1C0D          a BIOS key code (hexadecimal)
//   text abc          characters typed one by one (through the terminal parser)
//   bytes \e[A        one read of terminal bytes; \e \r \n \t \s \\ \xHH
//   click 5 10        left press and release on row 5, column 10
//   down R C | up R C | move R C
//   ticks 18          clock ticks with nothing happening
//   shift 08          the keyboard flags byte (hexadecimal)
//   snap              the text screen, as the program has drawn it when it
//                     next waits for input, appended to the snap file
// Without a terminal, a program's input comes from the file named by the
// environment variable KORVANE_INPUT in this form. False (and nothing added)
// with the line and the fault in `error`.
bool host_script_load(const std::string& text, std::string* error);
// Called when the program waits for input and the script has nothing left.
// The default prints a message and exits with host_exit_input: a program (or
// test) that expects to finish must not hang.
void host_script_on_exhausted(void (*handler)());
// Snaps go to screens.txt in the machine folder: each a line "=== SNAP nn"
// (counting from 01 in a run) followed by every screen row as UTF-8 with its
// trailing blanks cut. When this hook is set, snaps are handed to it instead
// of written to the file (tests).
extern void (*host_snap_hook)(const std::string& snap);

// Empties the keyboard buffer, the script and the flags; the mouse driver is
// uninstalled and its state reset.
void host_input_reset();

// ---- Observing ----------------------------------------------------------------
struct host_mouse_state {
  bool installed;          // a program has reset the driver
  int visible_count;       // 0 = pointer visible, negative = hidden
  int16_t x, y;
  uint16_t buttons;
  uint16_t handler_mask, handler_segment, handler_offset;
  int16_t x_min, x_max, y_min, y_max;
};
host_mouse_state host_mouse_state_get();
// INT 33h calls made since the last reset of the counters, by function (AX).
uint32_t host_mouse_calls(uint16_t function);
uint32_t host_mouse_calls_total();
void host_mouse_clear_calls();
// Whether the mouse driver is there at all (the virtual PC has one unless
// told otherwise).
void host_mouse_set_present(bool present);
// INT 1Bh: true while the program's do-nothing handler is in place.
bool host_ctrl_break_neutralised();
