// Code page 437 on the terminal: UTF-8 of the glyph a PC's character ROM
// draws for each code (the table is common/cp437's), or, without UTF-8,
// line-drawing and ASCII stand-ins.
#include "common/cp437.h"
#include "platform/host/console_writer.h"

int cp437_utf8(uint8_t c, char* out) {
  uint32_t cp = cp437_glyph(c);
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (cp >> 12));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

// Without UTF-8: the VT100 line-drawing character (as the terminal's acsc
// names them) for the frames, arrows and blocks, and a plain ASCII look-alike
// for every code. Double lines become single ones there.
cp437_narrow cp437_fallback(uint8_t c) {
  if (c >= 0x20 && c < 0x7F) return {static_cast<char>(c), static_cast<char>(c)};
  if (c >= 0xB3 && c <= 0xDA) {
    // ACS: x vertical, q horizontal, l m k j corners, t u v w tees, n cross.
    static const char acs[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
    static const char ascii[] = "|+++++|||++++++++-++++++++=+++++++++++++";
    int i = c - 0xB3;
    char a = ascii[i];
    if (c == 0xBA) a = '|';
    if (c == 0xC4) a = '-';
    return {acs[i], a};
  }
  switch (c) {
    case 0x00: case 0xFF: return {' ', ' '};
    case 0x10: case 0x1A: return {'+', '>'};   // right arrows
    case 0x11: case 0x1B: return {',', '<'};   // left arrows
    case 0x18: case 0x1E: return {'-', '^'};   // up
    case 0x19: case 0x1F: return {'.', 'v'};   // down
    case 0xB0: case 0xB1: case 0xB2: return {'a', '#'};
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: return {'0', '#'};
    case 0xF8: return {'f', 'o'};
    case 0xF1: return {'g', '+'};
    case 0xF9: case 0xFA: case 0x07: return {'~', '.'};
    default: return {0, '?'};
  }
}
