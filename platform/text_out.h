// Program text for standard output: the messages of the command-line programs.
#pragma once

#include "platform/types.h"

// Writes `length` bytes of text in the PC's code page (437) to standard
// output. Every byte shows as its glyph: a header string that holds control
// bytes (an escape sequence, a bell, a carriage return) is shown, never acted
// on by the terminal. On DOS the bytes go out as they are.
void print_pc_text(const char* text, uint16_t length);

// The extension a program's file carries on this machine (".exe" on DOS,
// nothing on Linux), for usage lines that name the program's file.
const char* program_file_extension(void);
