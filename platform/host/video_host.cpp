// The host's video adapter: video memory, the BIOS video services the
// programs use and the BIOS data area bytes that describe the display.
#include "platform/host/video_host.h"

#include <string.h>

#include <algorithm>

#include "platform/host/frames.h"
#include "platform/host/graphics_host.h"
#include "platform/host/vpc.h"
#include "platform/video.h"

namespace {

// Cursor offsets step pages by this amount, so an 80 x 50 screen (8000 bytes) on page 0 shares its
// upper half with page 1.
constexpr int page_bytes = 0x1000;      // one 80 x 25 page; 80 x 50 spills into page 1
constexpr int memory_bytes = 0x8000;    // 32 KB of text memory at B800h (B000h on mono)
constexpr int max_pages = 8;

// The single adapter's whole state; every BIOS service and memory access below reads and changes
// this one instance, `card`.
struct adapter {
  host_display display = host_display::vga;
  uint8_t memory[memory_bytes];
  uint8_t mode = 3;
  int rows = 25;
  // Set by video_select_scan_lines and only read when a mode is set, where it picks the character
  // height.
  int scan_lines = 400;           // of the next mode set
  int char_height = 16;
  bool blink = true;
  uint8_t active_page = 0;
  uint8_t cursor_row[max_pages] = {};
  uint8_t cursor_col[max_pages] = {};
  uint8_t cursor_start = 6, cursor_end = 7;
  host_video_counters counts = {};
  bool initialised = false;
};

adapter card;

// VGA counts as EGA class too: only these adapters report rows and character height in the data
// area, change blink or load the 8x8 font.
bool is_ega_class() { return card.display == host_display::vga || card.display == host_display::ega; }

int default_scan_lines() {
  switch (card.display) {
    case host_display::vga: return 400;
    case host_display::ega: return 350;
    case host_display::mono: return 350;
    default: return 200;
  }
}

int default_char_height() {
  switch (card.display) {
    case host_display::vga: return 16;
    case host_display::ega: return 14;
    case host_display::mono: return 14;
    default: return 8;
  }
}

// video_set_mode drops any mode this rejects, e.g. mode 7 on a CGA or mode 13h on an EGA.
bool mode_supported(uint8_t mode) {
  switch (card.display) {
    case host_display::mono: return mode == 7;
    case host_display::cga: return mode <= 6;
    case host_display::ega: return mode <= 6 || (mode >= 0x0D && mode <= 0x10);
    case host_display::vga: return mode <= 7 || (mode >= 0x0D && mode <= 0x13);
  }
  return false;
}

// Modes 0-3 and 7; the 8x8 font load does nothing in any other mode.
bool text_mode(uint8_t mode) { return mode <= 3 || mode == 7; }

// The adapter the machine profile names; a VGA without a profile.
host_display profile_display() {
  if (!host_machine_loaded()) return host_display::vga;
  const std::string& d = host_machine_profile().display;
  if (d == "ega") return host_display::ega;
  if (d == "cga") return host_display::cga;
  if (d == "mono") return host_display::mono;
  return host_display::vga;
}

// Lazy start: the first call into the adapter resets it to the profile's display.
// host_video_counts and host_video_clear_counts skip this.
void ensure_initialised() {
  if (!card.initialised) host_video_reset(profile_display());
}

// Mode 7 answers at B000h and every other mode at B800h, but both use the same memory array.
uint16_t active_segment() { return card.mode == 7 ? 0xB000 : 0xB800; }

enum memory_use { reading, writing };

// The memory behind segment:offset, or null outside the adapter's text memory.
uint8_t* memory_at(uint16_t segment, uint32_t offset, uint32_t bytes, memory_use use) {
  ensure_initialised();
  if (use == writing) frames_screen_changed();
  else frames_screen_used();
  if (segment != active_segment()) return nullptr;
  if (offset + bytes > static_cast<uint32_t>(memory_bytes)) return nullptr;
  return card.memory + offset;
}

// Example: page 1, row 2, column 5 gives 4096 + (2 x 80 + 5) x 2 = 4426. The column is not checked
// here; video_read_char_attr checks it and the write leaves that to its memory bound.
uint32_t cursor_offset(uint8_t page) {
  return static_cast<uint32_t>(page) * page_bytes +
         (static_cast<uint32_t>(card.cursor_row[page]) * 80 + card.cursor_col[page]) * 2;
}

// Blank cells (a space, grey on black) everywhere; filled by doubling what is
// done, a few copies instead of a loop over every byte (every mode set does
// this).
void blank_memory() {
  card.memory[0] = 0x20;
  card.memory[1] = 0x07;
  for (int done = 2; done < memory_bytes; done *= 2)
    memcpy(card.memory + done, card.memory, static_cast<size_t>(std::min(done, memory_bytes - done)));
}

}  // namespace

// Sets the power-on state: mode 7 on mono, mode 3 otherwise, the display's default scan lines and
// font height, blank memory and cleared counters, then passes the mode on to the graphics side.
void host_video_reset(host_display display) {
  card.display = display;
  card.initialised = true;
  card.mode = display == host_display::mono ? 7 : 3;
  card.scan_lines = default_scan_lines();
  card.char_height = default_char_height();
  card.rows = 25;
  card.blink = true;
  card.active_page = 0;
  memset(card.cursor_row, 0, sizeof card.cursor_row);
  memset(card.cursor_col, 0, sizeof card.cursor_col);
  card.cursor_start = static_cast<uint8_t>(card.char_height - 2);
  card.cursor_end = static_cast<uint8_t>(card.char_height - 1);
  card.counts = {};
  blank_memory();
  host_graphics_mode_set(card.mode);
}

host_display host_video_display() { ensure_initialised(); return card.display; }
const uint8_t* host_video_cells() { ensure_initialised(); return card.memory; }
int host_video_rows() { ensure_initialised(); return card.rows; }
bool host_video_blink() { ensure_initialised(); return card.blink; }
bool host_video_mono_attrs() { ensure_initialised(); return card.mode == 7; }
uint8_t host_video_mode() { ensure_initialised(); return card.mode; }

host_cursor host_video_cursor() {
  ensure_initialised();
  return host_cursor{card.cursor_row[0], card.cursor_col[0], card.cursor_start, card.cursor_end,
                     static_cast<uint8_t>(card.char_height)};
}

host_video_counters host_video_counts() { return card.counts; }
void host_video_clear_counts() { card.counts = {}; }

// ---------------------------------------------------------------------------
// BIOS data area.

uint8_t bios_data_byte(uint16_t offset) {
  ensure_initialised();
  switch (offset) {
    case bda_video_mode: return card.mode;
    case bda_screen_columns: return 80;
    case bda_screen_columns + 1: return 0;
    case bda_cursor_pos_page0: return card.cursor_col[0];
    case bda_cursor_pos_page0 + 1: return card.cursor_row[0];
    case bda_cursor_shape: return card.cursor_end;
    case bda_cursor_shape + 1: return card.cursor_start;
    case bda_crt_port: return card.mode == 7 ? 0xB4 : 0xD4;
    case bda_crt_port + 1: return 0x03;
    case bda_screen_rows: return is_ega_class() ? static_cast<uint8_t>(card.rows - 1) : 0;
    case bda_char_height: return is_ega_class() ? static_cast<uint8_t>(card.char_height) : 0;
    case bda_char_height + 1: return 0;
    // EGA state: the EGA is the active display on EGA and VGA machines.
    case bda_ega_info: return is_ega_class() ? 0x60 : 0x00;
    default: return 0;
  }
}

// Low byte from `offset`, high byte from the next, as little-endian memory lays out a word.
uint16_t bios_data_word(uint16_t offset) {
  return static_cast<uint16_t>(bios_data_byte(offset) | (bios_data_byte(offset + 1) << 8));
}

// ---------------------------------------------------------------------------
// Modes and display setup.

void video_set_mode(uint8_t mode) {
  ensure_initialised();
  frames_screen_changed();
  card.counts.bios_calls++;
  uint8_t m = mode & 0x7F;
  if (!mode_supported(m)) return;  // the BIOS ignores modes the adapter lacks
  card.mode = m;
  card.rows = 25;
  card.active_page = 0;
  // 400 lines or more give 16, 350-399 give 14, fewer give 8; e.g. an EGA after selecting code 0
  // (200 lines) gets an 8-line font.
  card.char_height = card.scan_lines >= 350 ? (card.scan_lines >= 400 ? 16 : 14) : 8;
  if (!is_ega_class()) card.char_height = default_char_height();
  card.blink = true;
  memset(card.cursor_row, 0, sizeof card.cursor_row);
  memset(card.cursor_col, 0, sizeof card.cursor_col);
  card.cursor_start = static_cast<uint8_t>(card.char_height - 2);
  card.cursor_end = static_cast<uint8_t>(card.char_height - 1);
  if (!(mode & 0x80)) blank_memory();
  host_graphics_mode_set(m);
}

// The column count is always 80; either pointer may be null.
uint8_t video_get_mode(uint8_t* columns, uint8_t* page) {
  ensure_initialised();
  card.counts.bios_calls++;
  if (columns) *columns = 80;
  if (page) *page = card.active_page;
  return card.mode;
}

// Pages 8 and up are ignored. host_video_cursor always reports page 0's cursor, whatever page is
// active.
void video_set_page(uint8_t page) {
  ensure_initialised();
  card.counts.bios_calls++;
  frames_screen_changed();
  if (page < max_pages) card.active_page = page;
}

uint8_t video_ega_info(void) {
  ensure_initialised();
  card.counts.bios_calls++;
  return is_ega_class() ? 0x03 : 0x10;  // 256 KB of EGA memory, or BL unchanged
}

// `buffer` must hold 64 bytes, all zeroed before mode, columns, rows and character height go at
// offsets 4, 5, 22h and 23h; the 1Bh return marks the service as present.
uint8_t video_state_info(uint8_t* buffer) {
  ensure_initialised();
  card.counts.bios_calls++;
  if (card.display != host_display::vga) return 0x00;  // AL unchanged: no such service
  memset(buffer, 0, 64);
  buffer[4] = card.mode;
  buffer[5] = 80;
  buffer[0x22] = static_cast<uint8_t>(card.rows);
  buffer[0x23] = static_cast<uint8_t>(card.char_height);
  return 0x1B;
}

// VGA: code 0 gives 200 lines, 1 gives 350, any other 400. EGA: 0 gives 200, any other 350. Other
// adapters keep their value, which only takes effect at the next mode set.
void video_select_scan_lines(uint8_t code) {
  ensure_initialised();
  card.counts.bios_calls++;
  if (card.display == host_display::vga) {
    card.scan_lines = code == 0 ? 200 : code == 1 ? 350 : 400;
  } else if (card.display == host_display::ega) {
    card.scan_lines = code == 0 ? 200 : 350;  // an EGA has no 400-line mode
  }
}

// Rows come from scan lines / 8, held within 25..50: 400 lines give 50, 350 give 43, 200 give 25.
// Memory is not cleared.
void video_load_8x8_font(void) {
  ensure_initialised();
  card.counts.bios_calls++;
  frames_screen_changed();
  if (!is_ega_class() || !text_mode(card.mode)) return;
  card.char_height = 8;
  card.rows = card.scan_lines / 8;
  if (card.rows > 50) card.rows = 50;
  if (card.rows < 25) card.rows = 25;
  card.cursor_start = 6;
  card.cursor_end = 7;
}

void video_alt_print_screen(void) {
  ensure_initialised();
  card.counts.bios_calls++;
}

// Only EGA-class adapters switch between blink and bright backgrounds; the call still counts and
// marks the screen changed.
void video_set_blink(uint8_t blink_on) {
  ensure_initialised();
  card.counts.bios_calls++;
  frames_screen_changed();
  if (is_ega_class()) card.blink = blink_on != 0;
}

// ---------------------------------------------------------------------------
// Cursor.

void video_set_cursor_shape(uint8_t start, uint8_t end) {
  ensure_initialised();
  card.counts.bios_calls++;
  frames_screen_changed();
  card.cursor_start = start;
  card.cursor_end = end;
}

// Row and column are stored without range checks; a bad page is silently skipped.
void video_set_cursor_pos(uint8_t page, uint8_t row, uint8_t col) {
  ensure_initialised();
  card.counts.bios_calls++;
  frames_screen_changed();
  if (page >= max_pages) return;
  card.cursor_row[page] = row;
  card.cursor_col[page] = col;
}

void video_get_cursor(uint8_t page, uint8_t* row, uint8_t* col, uint8_t* start, uint8_t* end) {
  ensure_initialised();
  card.counts.bios_calls++;
  if (page >= max_pages) page = 0;
  if (row) *row = card.cursor_row[page];
  if (col) *col = card.cursor_col[page];
  if (start) *start = card.cursor_start;
  if (end) *end = card.cursor_end;
}

// ---------------------------------------------------------------------------
// Characters at the cursor.

uint16_t video_read_char_attr(uint8_t page) {
  // A cursor column of 80 or more returns 0, and a row that puts the offset past the memory's end
  // also returns 0.
  ensure_initialised();
  card.counts.bios_calls++;
  if (page >= max_pages || card.cursor_col[page] >= 80) return 0;
  uint32_t off = cursor_offset(page);
  if (off + 2 > static_cast<uint32_t>(memory_bytes)) return 0;
  return static_cast<uint16_t>(card.memory[off] | (card.memory[off + 1] << 8));
}

// The cursor does not move; with a large count the cells run on across row ends and stop only at
// the end of text memory.
void video_write_char_attr(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count) {
  ensure_initialised();
  frames_screen_changed();
  card.counts.bios_calls++;
  if (page >= max_pages) return;
  uint32_t off = cursor_offset(page);
  for (uint16_t i = 0; i < count && off + 2 <= static_cast<uint32_t>(memory_bytes); ++i, off += 2) {
    card.memory[off] = ch;
    card.memory[off + 1] = attr;
  }
}

// ---------------------------------------------------------------------------
// Video memory.

void video_mem_write(uint16_t segment, uint16_t offset, const uint8_t* cells, uint16_t count) {
  card.counts.memory_accesses++;
  uint8_t* p = memory_at(segment, offset, static_cast<uint32_t>(count) * 2, writing);
  if (p) memcpy(p, cells, static_cast<size_t>(count) * 2);
}

// A range outside the active segment's memory reads as FFh in every byte.
void video_mem_read(uint16_t segment, uint16_t offset, uint8_t* cells, uint16_t count) {
  card.counts.memory_accesses++;
  uint8_t* p = memory_at(segment, offset, static_cast<uint32_t>(count) * 2, reading);
  if (p) memcpy(cells, p, static_cast<size_t>(count) * 2);
  else memset(cells, 0xFF, static_cast<size_t>(count) * 2);  // no memory answers there
}

void video_mem_fill(uint16_t segment, uint16_t offset, uint8_t ch, uint8_t attr, uint16_t count) {
  card.counts.memory_accesses++;
  uint8_t* p = memory_at(segment, offset, static_cast<uint32_t>(count) * 2, writing);
  if (!p) return;
  for (uint16_t i = 0; i < count; ++i) {
    p[2 * i] = ch;
    p[2 * i + 1] = attr;
  }
}

void video_mem_fill_attr(uint16_t segment, uint16_t offset, uint8_t attr, uint16_t count) {
  card.counts.memory_accesses++;
  uint8_t* p = memory_at(segment, offset, static_cast<uint32_t>(count) * 2, writing);
  if (!p) return;
  for (uint16_t i = 0; i < count; ++i) p[2 * i + 1] = attr;
}

// Both ranges must lie in memory or nothing moves; memmove keeps overlapping scrolls correct. The
// frames are told of both a change and a use.
void video_mem_move(uint16_t segment, uint16_t dst_offset, uint16_t src_offset, uint16_t count) {
  card.counts.memory_accesses++;
  uint32_t bytes = static_cast<uint32_t>(count) * 2;
  uint8_t* d = memory_at(segment, dst_offset, bytes, writing);
  uint8_t* s = memory_at(segment, src_offset, bytes, reading);
  if (d && s) memmove(d, s, bytes);
}
