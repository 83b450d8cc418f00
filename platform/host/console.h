// The console of the virtual PC: where its text screen is shown.
//
// - The terminal console: /dev/tty in raw mode on the alternate screen. The
//   screen is drawn by the terminal writer, one write per frame, when the
//   program is about to wait for input (console_present). A resize repaints
//   everything; a terminal smaller than the screen shows a centred request
//   to enlarge it. The terminal is restored on exit and on fatal signals, and
//   entered again after a suspend (SIGTSTP/SIGCONT); pending input is dropped
//   on the way out so nothing reaches the shell.
// - The headless console: no terminal; tests read the screen back as text and
//   attributes.
//
// The console opens itself on the program's first use of the screen once
// console_auto_open() has been called (the host's start-up does): the
// terminal when standard input and output are terminals, headless otherwise.
// Tests never call it and stay headless.
#pragma once

#include <stdint.h>

#include <string>

enum class console_kind { none, headless, terminal };

void console_auto_open();
// Whether the program should take its monochrome look: NO_COLOR is set (and
// not empty), or it will run on a terminal whose description has no colours.
bool console_wants_monochrome();
// Opens the terminal console now; false (and headless) when there is no
// terminal to be had.
bool console_open_terminal();
void console_open_headless();
// Restores the terminal (if open). Safe to call more than once.
void console_close();
console_kind console_current();

// Brings the terminal up to date: one write of the changed cells, the
// cursor and any pending repaint (resize, resume). Called before waiting for
// input. Does nothing headless.
void console_present();
// Whether the terminal is too small to show the text screen: a notice asks
// for a larger one, and keys typed meanwhile, unseen, must not act.
bool console_screen_hidden();
// The terminal's file descriptor for reading input, -1 when headless.
int console_tty_fd();
// Bytes written to the terminal so far (benchmarks).
uint64_t console_bytes_written();

struct term_screen;
// The video adapter's cells and cursor as the terminal writer takes them, for
// a terminal of the given size.
void console_screen_snapshot(term_screen* screen, int term_rows, int term_cols);

// Called by the video adapter whenever the program uses the screen.
void console_touch();

// ---- Reading the screen back (any console) ----------------------------------
uint8_t console_char(int row, int col);
uint8_t console_attr(int row, int col);
// One row as UTF-8 text, all 80 columns (CP437 decoded; code 00h as a blank).
std::string console_row_text(int row);
// Columns [col, col + count) of a row, UTF-8.
std::string console_text(int row, int col, int count);
// Every row of the screen, each ended by "\n".
std::string console_screen_text();
int console_rows();

// Whether the user's locale writes UTF-8 (else the terminal gets plain ASCII
// and its line-drawing set).
bool console_locale_utf8();
