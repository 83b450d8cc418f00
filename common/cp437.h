// Code page 437, the PC's character set, against Unicode.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The Unicode glyph a PC draws for a code page 437 code: the letters, the
// line and block characters, and the symbols of the codes below 20h and 7Fh
// (00h is drawn blank).
uint32_t cp437_glyph(uint8_t c);

// The code page 437 character of a Unicode code point: the code point itself
// below 80h, a code from 80h up where the code page has the letter, -1 where
// it has none.
int cp437_from_unicode(uint32_t cp);

// Code page 437 of UTF-8 text: `len` bytes of `in` to at most `room`
// characters at `out`, each UTF-8 sequence one character (a visible "?" where
// the code page lacks it). A byte that starts no valid sequence is taken as a
// code page 437 character itself, as a file written on DOS holds them.
// Returns how many characters the text has, even beyond `room`.
size_t cp437_from_utf8(const char* in, size_t len, char* out, size_t room);
