// VGA graphics on the virtual PC: the frame buffer of mode 12h, its palette
// and the calls of platform/graphics.h.
#include "platform/host/graphics_host.h"

#include <string.h>

#include <vector>

#include "platform/graphics.h"
#include "platform/host/frames.h"
#include "platform/host/video_host.h"

namespace {

// The single state every call below shares. The pixels hold one colour number per pixel, row after
// row. A colour number picks a palette register, which names a DAC entry.
struct vga_graphics {
  bool active = false;
  std::vector<uint8_t> pixels;
  uint8_t palette_regs[16] = {};
  uint8_t dac[256][3] = {};
  uint32_t generation = 0;
  // The rectangle every pixel written since the mode was set lies in
  // (right and bottom exclusive); empty while nothing was written.
  uint16_t left = 0, top = 0, right = 0, bottom = 0;
};

// A function-local static, built on the first call and kept for the program's life.
vga_graphics& vga() {
  static vga_graphics g;
  return g;
}

// The BIOS's mode 12h palette: the EGA's 16 colours through palette
// registers 0-5, 14h, 7, 38h-3Fh, and the 64 EGA colours in DAC 0-63
// (bits 0-2 two thirds of blue, green, red; bits 3-5 one third).
void default_palette(vga_graphics& g) {
  static const uint8_t regs[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                   0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  memcpy(g.palette_regs, regs, sizeof regs);
  memset(g.dac, 0, sizeof g.dac);
  for (int i = 0; i < 64; ++i) {
    // Red comes from bits 2 and 5 of the entry number, green from bits 1 and 4, and blue from bits
    // 0 and 3. Entry 14h (010100b) gives red 42, green 21 and blue 0. Entry 3Fh gives 63 in each
    // component.
    g.dac[i][0] = static_cast<uint8_t>(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
    g.dac[i][1] = static_cast<uint8_t>(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
    g.dac[i][2] = static_cast<uint8_t>((i & 1) * 42 + ((i >> 3) & 1) * 21);
  }
}

// Widens the written rectangle by `count` pixels of row y from x.
void note_drawn(vga_graphics& g, uint32_t x, uint32_t y, uint32_t count) {
  if (count == 0) return;
  // A right edge of 0 marks the empty rectangle, since any write with a nonzero count leaves it at
  // least 1. The first write therefore seeds left and top instead of keeping them at 0.
  if (g.right == 0) {
    g.left = static_cast<uint16_t>(x);
    g.top = static_cast<uint16_t>(y);
  }
  if (x < g.left) g.left = static_cast<uint16_t>(x);
  if (y < g.top) g.top = static_cast<uint16_t>(y);
  // For example, 40 pixels from x=600 move the right edge to 640.
  if (x + count > g.right) g.right = static_cast<uint16_t>(x + count);
  if (y + 1 > g.bottom) g.bottom = static_cast<uint16_t>(y + 1);
}

}  // namespace

void host_graphics_mode_set(uint8_t mode) {
  vga_graphics& g = vga();
  // Only gfx_mode_vga16 turns graphics on. Other modes drop the pixels but leave the palette as it
  // was.
  g.active = mode == gfx_mode_vga16;
  if (g.active) {
    g.pixels.assign(static_cast<size_t>(gfx_width) * gfx_height, 0);
    default_palette(g);
  } else {
    g.pixels.clear();
  }
  g.left = g.top = g.right = g.bottom = 0;
  g.generation++;
}

bool host_graphics_active() { return vga().active; }

const uint8_t* host_graphics_pixels() {
  vga_graphics& g = vga();
  // A buffer cleared by a non-graphics mode set comes back as zeros, so callers always get a full
  // gfx_width by gfx_height array.
  if (g.pixels.empty()) g.pixels.assign(static_cast<size_t>(gfx_width) * gfx_height, 0);
  return g.pixels.data();
}

void host_graphics_colour(uint8_t number, uint8_t* r, uint8_t* g, uint8_t* b) {
  vga_graphics& v = vga();
  // Masking with 15 keeps the index within the 16 registers, and a register's byte always falls
  // within the 256 DAC entries.
  const uint8_t* c = v.dac[v.palette_regs[number & 15]];
  *r = c[0];
  *g = c[1];
  *b = c[2];
}

void host_graphics_rgb(uint8_t* rgb48) {
  for (int i = 0; i < 16; ++i) {
    uint8_t c[3];
    host_graphics_colour(static_cast<uint8_t>(i), &c[0], &c[1], &c[2]);
    // Copies the top two bits into the low two bits: 63 becomes 255, 42 becomes 170 and 21 becomes
    // 85.
    for (int k = 0; k < 3; ++k) rgb48[i * 3 + k] = static_cast<uint8_t>((c[k] << 2) | (c[k] >> 4));
  }
}

uint32_t host_graphics_generation() { return vga().generation; }

bool host_graphics_drawn(uint16_t* left, uint16_t* top, uint16_t* right, uint16_t* bottom) {
  const vga_graphics& g = vga();
  *left = g.left;
  *top = g.top;
  *right = g.right;
  *bottom = g.bottom;
  return g.right != 0;
}

// ---------------------------------------------------------------------------
// platform/graphics.h

flag16 gfx_vga_present(void) { return host_video_display() == host_display::vga ? -1 : 0; }

void gfx_set_palette(uint8_t first, uint8_t count, const uint8_t* rgb) {
  // The screen counts as changed even when the bounds check below rejects the write.
  frames_screen_changed();
  vga_graphics& g = vga();
  // Palette registers become the identity, so colour n shows DAC entry n. Only entries below 256
  // are written, each cut to six bits.
  for (int i = 0; i < 16; ++i) g.palette_regs[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < count && first + i < 256; ++i)
    for (int k = 0; k < 3; ++k) g.dac[first + i][k] = rgb[i * 3 + k] & 0x3F;
  g.generation++;
}

void gfx_write_row(uint16_t x, uint16_t y, const uint8_t* pixels, uint16_t count) {
  frames_screen_changed();
  vga_graphics& g = vga();
  if (!g.active || y >= gfx_height || x >= gfx_width) return;
  // Clips the row at the right edge: x=630 with count 20 writes 10 pixels.
  if (count > gfx_width - x) count = static_cast<uint16_t>(gfx_width - x);
  uint8_t* row = g.pixels.data() + static_cast<size_t>(y) * gfx_width + x;
  for (uint16_t i = 0; i < count; ++i) row[i] = pixels[i] & 0x0F;
  note_drawn(g, x, y, count);
  g.generation++;
}

// x8 counts 8-pixel bytes, and the four bit planes lie stride bytes apart. Pixel i takes bit
// 7-(i&7) of byte i>>3 from each plane, and plane k gives bit k of the colour. Bits set in planes
// 0 and 2 give colour 5.
void gfx_write_planes(uint16_t x8, uint16_t y, const uint8_t* planes, uint16_t stride, uint16_t count) {
  frames_screen_changed();
  vga_graphics& g = vga();
  uint32_t x = static_cast<uint32_t>(x8) * 8;
  if (!g.active || y >= gfx_height || x >= gfx_width) return;
  if (count > gfx_width - x) count = static_cast<uint16_t>(gfx_width - x);
  uint8_t* row = g.pixels.data() + static_cast<size_t>(y) * gfx_width + x;
  for (uint16_t i = 0; i < count; ++i) {
    int shift = 7 - (i & 7), b = i >> 3;
    row[i] = static_cast<uint8_t>(((planes[b] >> shift) & 1) | (((planes[stride + b] >> shift) & 1) << 1) |
                                  (((planes[2 * stride + b] >> shift) & 1) << 2) |
                                  (((planes[3 * stride + b] >> shift) & 1) << 3));
  }
  note_drawn(g, x, y, count);
  g.generation++;
}
