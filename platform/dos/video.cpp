// BIOS video services (INT 10h), text video memory and the BIOS data area on DOS.
#include "platform/video.h"

#include "platform/dos/dosrt.h"

namespace {
// Loads AX with the BIOS function number in AH and its argument in AL; callers set the other
// registers themselves.
dos_regs video_regs(u32 ax) {
  dos_regs r = dos_regs_for(ax);
  return r;
}
// Results come back in r itself, so readers pick them out of r after the call.
void int10(dos_regs& r) { dos_int86(0x10, &r); }
}  // namespace

// The BIOS data area lies at segment 40h.
uint8_t bios_data_byte(uint16_t offset) { return peekb(0x40, offset); }
uint16_t bios_data_word(uint16_t offset) { return peekw(0x40, offset); }

// AH=00h, so the mode goes in AL: mode 3 gives AX=0003h.
void video_set_mode(uint8_t mode) {
  dos_regs r = video_regs(mode);
  int10(r);
}

// AH=0Fh returns the mode in AL, the column count in AH and the active page in BH; a null pointer
// skips that output.
uint8_t video_get_mode(uint8_t* columns, uint8_t* page) {
  dos_regs r = video_regs(0x0F00);
  int10(r);
  if (columns) *columns = ah_of(r);
  if (page) *page = (u8)(r.ebx >> 8);
  return (u8)r.eax;
}

void video_set_page(uint8_t page) {
  dos_regs r = video_regs(0x0500 | page);
  int10(r);
}

uint8_t video_ega_info(void) {
  dos_regs r = video_regs(0x1200);
  r.ebx = 0x10;
  int10(r);
  return (u8)r.ebx;
}

// AH=1Bh, BX=0 fills the buffer at ES:DI; the caller compares the returned AL with 1Bh to see
// whether the call is supported.
uint8_t video_state_info(uint8_t* buffer) {
  dos_regs r = video_regs(0x1B00);
  r.ebx = 0;
  r.edi = near_off(buffer);  // ES:DI = our data segment
  int10(r);
  return (u8)r.eax;
}

void video_select_scan_lines(uint8_t code) {
  dos_regs r = video_regs(0x1200 | code);
  r.ebx = 0x30;
  int10(r);
}

void video_load_8x8_font(void) {
  dos_regs r = video_regs(0x1112);
  r.ebx = 0;
  int10(r);
}

void video_alt_print_screen(void) {
  dos_regs r = video_regs(0x1200);
  r.ebx = 0x20;
  int10(r);
}

// BL=1 makes attribute bit 7 blink; BL=0 makes it a bright background.
void video_set_blink(uint8_t blink_on) {
  dos_regs r = video_regs(0x1003);
  r.ebx = blink_on ? 1 : 0;
  int10(r);
}

void video_set_cursor_shape(uint8_t start, uint8_t end) {
  dos_regs r = video_regs(0x0100);
  r.ecx = (u16)(start << 8 | end);
  int10(r);
}

void video_set_cursor_pos(uint8_t page, uint8_t row, uint8_t col) {
  dos_regs r = video_regs(0x0200);
  r.ebx = (u32)page << 8;
  r.edx = (u16)(row << 8 | col);
  int10(r);
}

void video_get_cursor(uint8_t page, uint8_t* row, uint8_t* col, uint8_t* start, uint8_t* end) {
  dos_regs r = video_regs(0x0300);
  r.ebx = (u32)page << 8;
  int10(r);
  if (row) *row = (u8)(r.edx >> 8);
  if (col) *col = (u8)r.edx;
  if (start) *start = (u8)(r.ecx >> 8);
  if (end) *end = (u8)r.ecx;
}

// AH=08h returns the character in AL and its attribute in AH, as one word: attribute << 8 |
// character.
uint16_t video_read_char_attr(uint8_t page) {
  dos_regs r = video_regs(0x0800);
  r.ebx = (u32)page << 8;
  int10(r);
  return lo16(r.eax);
}

// AH=09h writes count copies at the cursor and does not move the cursor.
void video_write_char_attr(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count) {
  dos_regs r = video_regs(0x0900 | ch);
  r.ebx = (u16)(page << 8 | attr);
  r.ecx = count;
  int10(r);
}

// A cell is a character byte followed by an attribute byte, so the byte count is count * 2.
void video_mem_write(uint16_t segment, uint16_t offset, const uint8_t* cells, uint16_t count) {
  near_to_far(segment, offset, cells, (u16)(count * 2));
}

void video_mem_read(uint16_t segment, uint16_t offset, uint8_t* cells, uint16_t count) {
  far_to_near(cells, segment, offset, (u16)(count * 2));
}

void video_mem_fill(uint16_t segment, uint16_t offset, uint8_t ch, uint8_t attr, uint16_t count) {
  u32 di = offset, cx = count;
  // STOSW stores AX little-endian, so ch lands on the even byte and attr on the odd byte; ES is
  // saved and put back around the fill.
  asm volatile("pushw %%es\n\tmov %w3,%%es\n\trep stosw\n\tpopw %%es"
               : "+D"(di), "+c"(cx)
               : "a"((u32)(attr << 8 | ch)), "r"(segment)
               : "memory");
}

void video_mem_fill_attr(uint16_t segment, uint16_t offset, uint8_t attr, uint16_t count) {
  // The attribute is the odd byte of each cell, so the characters stay as they are.
  for (u16 i = 0; i < count; ++i) pokeb(segment, (u16)(offset + i * 2 + 1), attr);
}

void video_mem_move(uint16_t segment, uint16_t dst_offset, uint16_t src_offset, uint16_t count) {
  if (!count || dst_offset == src_offset) return;
  u32 n = count;
  // Copying forward is safe when the destination lies below the source, because each source cell
  // is read before anything overwrites it (a scroll up).
  if (dst_offset < src_offset) {
    u32 si = src_offset, di = dst_offset;
    asm volatile(
        "pushw %%ds\n\tpushw %%es\n\tmov %w3,%%ds\n\tmov %w3,%%es\n\tcld\n\trep movsw\n\t"
        "popw %%es\n\tpopw %%ds"
        : "+S"(si), "+D"(di), "+c"(n)
        : "r"(segment)
        : "memory");
  } else {
    // Otherwise the copy starts at the last cell and runs backward with the direction flag set.
    // For example, count 80, dst 160 and src 0 start with SI=158 and DI=318. The CLD that follows
    // restores the forward direction the compiler assumes.
    u32 si = src_offset + (count - 1) * 2, di = dst_offset + (count - 1) * 2;
    asm volatile(
        "pushw %%ds\n\tpushw %%es\n\tmov %w3,%%ds\n\tmov %w3,%%es\n\tstd\n\trep movsw\n\tcld\n\t"
        "popw %%es\n\tpopw %%ds"
        : "+S"(si), "+D"(di), "+c"(n)
        : "r"(segment)
        : "memory");
  }
}
