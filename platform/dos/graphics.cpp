// VGA graphics on DOS: the display combination check, the palette through
// the BIOS, and pixels written into the four planes of mode 12h at A000h.
#include "platform/graphics.h"

#include "platform/dos/dosrt.h"
#include "platform/machine.h"

namespace {
enum {
  vga_segment = 0xA000,
  row_bytes = 80,
  seq_index = 0x3C4,  // sequencer: register 2 is the map mask (planes written)
  gc_index = 0x3CE    // graphics controller: register 8 is the bit mask
};

void map_mask(u8 planes) {
  port_out(seq_index, 2);
  port_out(seq_index + 1, planes);
}

void bit_mask(u8 bits) {
  port_out(gc_index, 8);
  port_out(gc_index + 1, bits);
}
}  // namespace

flag16 gfx_vga_present(void) {
  dos_regs r = dos_regs_for(0x1A00);
  dos_int86(0x10, &r);
  if ((u8)r.eax != 0x1A) return 0;
  u8 active = (u8)r.ebx;
  return (active == 7 || active == 8) ? -1 : 0;  // VGA with a mono or colour display
}

void gfx_set_palette(uint8_t first, uint8_t count, const uint8_t* rgb) {
  // Palette registers 0..15 -> DAC registers 0..15, border 0.
  u8 regs[17];
  for (u8 i = 0; i < 16; ++i) regs[i] = i;
  regs[16] = 0;
  dos_regs r = dos_regs_for(0x1002);
  r.edx = near_off(regs);
  dos_int86(0x10, &r);
  if (count > 16) count = 16;
  if (!count) return;
  r = dos_regs_for(0x1012);
  r.ebx = first;
  r.ecx = count;
  r.edx = near_off(rgb);
  dos_int86(0x10, &r);
}

void gfx_write_row(uint16_t x, uint16_t y, const uint8_t* pixels, uint16_t count) {
  if (y >= gfx_height || x >= gfx_width || count == 0) return;
  if (count > gfx_width - x) count = (uint16_t)(gfx_width - x);
  u16 first = (u16)(x >> 3), last = (u16)((x + count - 1) >> 3);
  // The row's bytes of each plane, then one copy per plane.
  u8 planes[4][row_bytes];
  u8 first_mask = 0, last_mask = 0;
  // Bit n of a colour number in byte n of a word: eight pixels shifted in
  // give the four planes' bytes at once.
  static const u32 spread[16] = {
      0x00000000, 0x00000001, 0x00000100, 0x00000101, 0x00010000, 0x00010001, 0x00010100, 0x00010101,
      0x01000000, 0x01000001, 0x01000100, 0x01000101, 0x01010000, 0x01010001, 0x01010100, 0x01010101};
  for (u16 b = first; b <= last; ++b) {
    if (b * 8 >= x && b * 8 + 8 <= x + count) {
      const uint8_t* px = pixels + (b * 8 - x);
      u32 acc = 0;
      for (u8 bit = 0; bit < 8; ++bit) acc = acc << 1 | spread[px[bit] & 15];
      planes[0][b] = (u8)acc;
      planes[1][b] = (u8)(acc >> 8);
      planes[2][b] = (u8)(acc >> 16);
      planes[3][b] = (u8)(acc >> 24);
      if (b == first) first_mask = 0xFF;
      if (b == last) last_mask = 0xFF;
      continue;
    }
    u8 p0 = 0, p1 = 0, p2 = 0, p3 = 0, mask = 0;
    for (u16 bit = 0; bit < 8; ++bit) {
      u16 px = (u16)(b * 8 + bit);
      u8 v = 0, in = 0;
      if (px >= x && px < x + count) {
        v = pixels[px - x];
        in = 1;
      }
      p0 = (u8)(p0 << 1 | (v & 1));
      p1 = (u8)(p1 << 1 | ((v >> 1) & 1));
      p2 = (u8)(p2 << 1 | ((v >> 2) & 1));
      p3 = (u8)(p3 << 1 | ((v >> 3) & 1));
      mask = (u8)(mask << 1 | in);
    }
    planes[0][b] = p0;
    planes[1][b] = p1;
    planes[2][b] = p2;
    planes[3][b] = p3;
    if (b == first) first_mask = mask;
    if (b == last) last_mask = mask;
  }
  u16 base = (u16)(y * row_bytes);
  // Whole bytes straight into each plane.
  u16 from = first_mask == 0xFF ? first : (u16)(first + 1);
  u16 to = last_mask == 0xFF ? last : (u16)(last - 1);
  if (first == last && first_mask != 0xFF) to = (u16)(from - 1);
  if (from <= to && to != 0xFFFF) {
    for (u8 p = 0; p < 4; ++p) {
      map_mask((u8)(1 << p));
      near_to_far(vga_segment, (u16)(base + from), &planes[p][from], (u16)(to - from + 1));
    }
  }
  // Partial bytes at the ends: the latches keep the pixels outside the mask.
  for (int end = 0; end < 2; ++end) {
    u16 b = end ? last : first;
    u8 mask = end ? last_mask : first_mask;
    if (mask == 0xFF || (end && first == last)) continue;
    bit_mask(mask);
    map_mask(0x0F);
    (void)peekb(vga_segment, (u16)(base + b));  // loads the latches
    for (u8 p = 0; p < 4; ++p) {
      map_mask((u8)(1 << p));
      pokeb(vga_segment, (u16)(base + b), planes[p][b]);
    }
  }
  bit_mask(0xFF);
  map_mask(0x0F);
}

void gfx_write_planes(uint16_t x8, uint16_t y, const uint8_t* planes, uint16_t stride, uint16_t count) {
  if (y >= gfx_height || x8 >= row_bytes || count == 0) return;
  u16 x = (u16)(x8 * 8);
  if (count > gfx_width - x) count = (uint16_t)(gfx_width - x);
  u16 whole = (u16)(count >> 3);
  u8 rest = (u8)(count & 7);
  u16 at = (u16)(y * row_bytes + x8);
  for (u8 p = 0; p < 4; ++p) {
    map_mask((u8)(1 << p));
    if (whole) near_to_far(vga_segment, at, planes + p * stride, whole);
  }
  if (rest) {
    // The last byte's pixels beyond the picture keep what the screen holds.
    bit_mask((u8)(0xFF00 >> rest));
    map_mask(0x0F);
    (void)peekb(vga_segment, (u16)(at + whole));
    for (u8 p = 0; p < 4; ++p) {
      map_mask((u8)(1 << p));
      pokeb(vga_segment, (u16)(at + whole), planes[p * stride + whole]);
    }
    bit_mask(0xFF);
  }
  map_mask(0x0F);
}
