// Standard output of the DOS programs: the bytes are already in the PC's
// code page, and DOS (or whatever standard output is redirected to) shows them.
#include "platform/platform.h"
#include <stdio.h>

void print_pc_text(const char* text, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) putchar(static_cast<unsigned char>(text[i]));
}

const char* program_file_extension(void) { return ".exe"; }
