// The console of the virtual PC: where its text screen is shown.
//
// - The terminal console: /dev/tty in raw mode on the alternate screen. The
//   screen is drawn by the terminal writer, one write per frame, when the
//   owner of the frames (frames.h) calls console_present. A resize repaints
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
// Tests never call it and stay headless. The console writes to the terminal
// and reads only the answers to its own questions; keys are the keyboard's.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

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
// The program's first use of the screen: opens the console as
// console_auto_open() asked. True when the terminal console opened just now.
bool console_open_on_first_use();

// Brings the terminal up to date: one write of the changed cells, the
// cursor and any pending repaint (resize, resume); mouse reports on or off as
// asked. Nothing is written when nothing changed. Does nothing headless.
void console_present(bool mouse_reports);
// Whether the terminal is too small to show the text screen: a notice asks
// for a larger one, and keys typed meanwhile, unseen, must not act.
bool console_screen_hidden();
// The terminal's file descriptor (for the keyboard to read), -1 when
// headless.
int console_terminal_fd();
// Readable when the terminal was resized or the program resumed: a sleeping
// program wakes to repaint. -1 when headless.
int console_wake_fd();
// The key sequences the terminal's description names, with their key codes.
const std::vector<std::pair<std::string, uint16_t>>& console_terminal_keys();
// Where the last frame put the PC screen's top-left cell on the terminal.
int console_origin_row();
int console_origin_col();
// Bytes the user typed while the console waited for a terminal's answer;
// handed over once.
std::string console_take_typed_ahead();

struct term_screen;
// The video adapter's cells and cursor as the terminal writer takes them, for
// a terminal of the given size.
void console_screen_snapshot(term_screen* screen, int term_rows, int term_cols);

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
