// The PCX kit: a small, careful decoder of the PCX kinds the splash needs.
//
// The file is read in pieces into the work buffer (a far block) and taken
// from there a small chunk at a time; each scan line is decoded into a line
// buffer and turned into one colour number a pixel, which goes to the
// screen row by row. Every count in the file is checked before it is used:
// a run never writes past its scan line, a picture never past the screen or
// its own size, and reading stops at the file's end.
#include "korvane/screens/pcx.h"

#include <string.h>

#include "common/owners.h"
#include "platform/dosfile.h"
#include "platform/graphics.h"
#include "platform/video.h"

namespace {

enum {
  header_bytes = 128,
  max_line_bytes = 1024,   // all planes of one scan line
  chunk_bytes = 256,
  vga_palette_bytes = 769  // 0Ch and 256 triplets at the end of an 8-bit picture
};

enum picture_kind { kind_planar16, kind_packed16, kind_mono, kind_256 };

// The kit's settings between calls. Plain data: zero at program start.
struct kit_settings {
  far_block buffer;   // the caller's work buffer, or no_block for the kit's own
  uint16_t size;
  int16_t type;       // the selected display type + 1; 0 = none selected
};
kit_settings kit;

struct pcx_reader {
  int16_t handle;
  far_block buffer;
  uint16_t buffer_size;
  uint16_t buffer_len, buffer_pos;  // file bytes in the work buffer, next one
  uint8_t chunk[chunk_bytes];
  uint16_t chunk_len, chunk_pos;
  flag16 at_end;                    // the file has no more bytes (or failed)
  // From the header.
  uint8_t kind;
  uint16_t width, height;
  uint16_t line_bytes;              // bytes per plane per scan line
  uint8_t planes;
  uint8_t header_palette[48];
  uint8_t line[max_line_bytes];
};

uint16_t get_le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// The next byte of the file, or -1 at its end.
int16_t next_byte(pcx_reader* r) {
  if (r->chunk_pos == r->chunk_len) {
    if (r->buffer_pos == r->buffer_len) {
      if (r->at_end) return -1;
      int32_t got = far_file_read(r->handle, r->buffer, 0, r->buffer_size);
      if (got <= 0) {
        r->at_end = -1;
        return -1;
      }
      r->buffer_len = (uint16_t)got;
      r->buffer_pos = 0;
    }
    uint16_t n = (uint16_t)(r->buffer_len - r->buffer_pos);
    if (n > chunk_bytes) n = chunk_bytes;
    if (far_copy_out(r->buffer, r->buffer_pos, r->chunk, n) != 0) {
      r->at_end = -1;
      r->buffer_len = r->buffer_pos = 0;
      return -1;
    }
    r->buffer_pos = (uint16_t)(r->buffer_pos + n);
    r->chunk_len = n;
    r->chunk_pos = 0;
  }
  return r->chunk[r->chunk_pos++];
}

// Reads and checks the header. The reader's file and buffer are set.
int16_t read_header(pcx_reader* r) {
  uint8_t h[header_bytes];
  for (int i = 0; i < header_bytes; ++i) {
    int16_t b = next_byte(r);
    if (b < 0) return pcx_not_suitable;
    h[i] = (uint8_t)b;
  }
  if (h[0] != 0x0A || h[1] != 5 || h[2] != 1) return pcx_not_suitable;
  uint16_t xmin = get_le16(h + 4), ymin = get_le16(h + 6);
  uint16_t xmax = get_le16(h + 8), ymax = get_le16(h + 10);
  if (xmax < xmin || ymax < ymin) return pcx_not_suitable;
  uint32_t width = (uint32_t)(xmax - xmin) + 1, height = (uint32_t)(ymax - ymin) + 1;
  if (width > gfx_width || height > gfx_height) return pcx_not_suitable;
  uint8_t bits = h[3], planes = h[65];
  uint32_t needed;  // bytes of a plane's scan line that hold pixels
  if (bits == 1 && planes == 4) {
    r->kind = kind_planar16;
    needed = (width + 7) / 8;
  } else if (bits == 4 && planes == 1) {
    r->kind = kind_packed16;
    needed = (width + 1) / 2;
  } else if (bits == 1 && planes == 1) {
    r->kind = kind_mono;
    needed = (width + 7) / 8;
  } else if (bits == 8 && planes == 1) {
    r->kind = kind_256;
    needed = width;
  } else {
    return pcx_not_suitable;
  }
  uint16_t line_bytes = get_le16(h + 66);
  if (line_bytes < needed || (uint32_t)line_bytes * planes > max_line_bytes) return pcx_not_suitable;
  r->width = (uint16_t)width;
  r->height = (uint16_t)height;
  r->line_bytes = line_bytes;
  r->planes = planes;
  memcpy(r->header_palette, h + 16, sizeof r->header_palette);
  return pcx_ok;
}

// Decodes the next scan line into r->line. A run may go on from one plane to
// the next but never past the end of the line.
int16_t decode_line(pcx_reader* r) {
  uint16_t total = (uint16_t)(r->line_bytes * r->planes);
  uint16_t at = 0;
  while (at < total) {
    int16_t b = next_byte(r);
    if (b < 0) return pcx_not_suitable;
    uint16_t count = 1;
    if ((b & 0xC0) == 0xC0) {
      count = (uint16_t)(b & 0x3F);
      b = next_byte(r);
      if (b < 0) return pcx_not_suitable;
    }
    if (count > total - at) return pcx_not_suitable;
    memset(r->line + at, (uint8_t)b, count);
    at = (uint16_t)(at + count);
  }
  return pcx_ok;
}

// The colour number of each pixel of the decoded line (8-bit pictures: the
// byte itself).
void line_pixels(const pcx_reader* r, uint8_t* pixels) {
  const uint8_t* line = r->line;
  uint16_t w = r->width;
  switch (r->kind) {
    case kind_planar16: {
      const uint8_t* p0 = line;
      const uint8_t* p1 = line + r->line_bytes;
      const uint8_t* p2 = p1 + r->line_bytes;
      const uint8_t* p3 = p2 + r->line_bytes;
      for (uint16_t x = 0; x < w; ++x) {
        uint16_t i = (uint16_t)(x >> 3);
        uint8_t shift = (uint8_t)(7 - (x & 7));
        pixels[x] = (uint8_t)(((p0[i] >> shift) & 1) | (((p1[i] >> shift) & 1) << 1) |
                              (((p2[i] >> shift) & 1) << 2) | (((p3[i] >> shift) & 1) << 3));
      }
      break;
    }
    case kind_packed16:
      for (uint16_t x = 0; x < w; ++x)
        pixels[x] = (uint8_t)((x & 1) ? line[x >> 1] & 0x0F : line[x >> 1] >> 4);
      break;
    case kind_mono:
      for (uint16_t x = 0; x < w; ++x) pixels[x] = (uint8_t)((line[x >> 3] >> (7 - (x & 7))) & 1);
      break;
    default:
      memcpy(pixels, line, w);
      break;
  }
}

// Opens `name` for reading through the kit's work buffer (or `own`, the
// kit's own buffer, allocated here when the caller gave none).
int16_t reader_open(pcx_reader* r, const char* name, dos_file_owner& file, far_block_owner& own) {
  memset(r, 0, sizeof *r);
  if (kit.buffer != no_block) {
    r->buffer = kit.buffer;
    r->buffer_size = kit.size;
  } else {
    if (!own.held()) own.reset(far_alloc(pcx_own_buffer));
    if (!own.held()) return pcx_no_memory;
    r->buffer = own.get();
    r->buffer_size = pcx_own_buffer;
  }
  file.reset(dos_open(name, dos_read_only));
  if (!file.open()) return pcx_no_file;
  r->handle = file.get();
  return read_header(r);
}

// The colours of an 8-bit picture: which of its 256 palette entries its
// pixels use (bit per entry), and their number. Reads every scan line;
// with `tail` set, also what follows them, keeping the file's last
// vga_palette_bytes bytes there (a ring; `tail_start` is where it begins).
int16_t scan_256(pcx_reader* r, uint8_t* used, uint16_t* count, uint8_t* tail, uint16_t* tail_start,
                 uint32_t* tail_len, uint8_t* pixels) {
  memset(used, 0, 32);
  *count = 0;
  for (uint16_t y = 0; y < r->height; ++y) {
    int16_t rc = decode_line(r);
    if (rc != pcx_ok) return rc;
    line_pixels(r, pixels);
    for (uint16_t x = 0; x < r->width; ++x) {
      uint8_t v = pixels[x];
      uint8_t bit = (uint8_t)(1u << (v & 7));
      if (!(used[v >> 3] & bit)) {
        used[v >> 3] |= bit;
        if (++*count > 16) return pcx_not_suitable;
      }
    }
  }
  if (tail) {
    uint16_t pos = 0;
    uint32_t len = 0;
    for (;;) {
      int16_t b = next_byte(r);
      if (b < 0) break;
      tail[pos] = (uint8_t)b;
      pos = (uint16_t)(pos + 1 == vga_palette_bytes ? 0 : pos + 1);
      ++len;
    }
    *tail_start = len >= vga_palette_bytes ? pos : 0;
    *tail_len = len;
  }
  return pcx_ok;
}

// Colour numbers 0..15 for the used entries of an 8-bit picture, in the
// order of the entries.
void map_256(const uint8_t* used, uint8_t* map) {
  uint8_t next = 0;
  for (uint16_t v = 0; v < 256; ++v) {
    map[v] = 0;
    if (used[v >> 3] & (1u << (v & 7))) map[v] = next++;
  }
}

}  // namespace

int16_t pcx_check_display(int16_t type) {
  if (type < 0 || type >= pcx_display_types) return pcx_bad_type;
  if (type != pcx_display_vga16) return pcx_no_display;
  return gfx_vga_present() ? pcx_ok : pcx_no_display;
}

int16_t pcx_set_buffer(far_block buffer, uint16_t size) {
  if (size == 0) {
    kit.buffer = no_block;
    kit.size = 0;
    return pcx_ok;
  }
  if (size < pcx_min_buffer || buffer == no_block || far_size(buffer) < size) return pcx_bad_buffer;
  kit.buffer = buffer;
  kit.size = size;
  return pcx_ok;
}

int16_t pcx_select_display(int16_t type) {
  if (type < 0 || type >= pcx_display_types) return pcx_bad_type;
  kit.type = (int16_t)(type + 1);
  return pcx_ok;
}

int16_t pcx_set_mode(int16_t mode) {
  if (mode == pcx_mode_text) {
    video_set_mode(3);
    return bios_data_byte(bda_video_mode) == 3 ? pcx_ok : pcx_no_mode;
  }
  if (mode != pcx_mode_graphics) return pcx_no_mode;
  if (kit.type != pcx_display_vga16 + 1) return pcx_no_mode;
  video_set_mode(gfx_mode_vga16);
  return bios_data_byte(bda_video_mode) == gfx_mode_vga16 ? pcx_ok : pcx_no_mode;
}

int16_t pcx_read_palette(int16_t type, const char* name, uint8_t* palette) {
  palette[0] = 0;
  if (type != pcx_display_vga16) return pcx_bad_type;
  pcx_reader r;
  dos_file_owner file;
  far_block_owner own;
  int16_t rc = reader_open(&r, name, file, own);
  if (rc != pcx_ok) return rc;
  if (r.kind != kind_256) {
    uint8_t colours = r.kind == kind_mono ? 2 : 16;
    memcpy(palette + 1, r.header_palette, colours * 3u);
    palette[0] = colours;
    return pcx_ok;
  }
  // The 256 colours follow the pixels: read through to the end, keeping the
  // last bytes in the buffer; the 16 colours replace them at the end.
  uint8_t used[32];
  uint16_t count, start;
  uint32_t len;
  uint8_t* tail = palette + 1;
  static_assert(1 + vga_palette_bytes <= pcx_palette_bytes, "palette work space");
  uint8_t pixels[gfx_width];
  rc = scan_256(&r, used, &count, tail, &start, &len, pixels);
  if (rc != pcx_ok) return rc;
  if (len < vga_palette_bytes || tail[start] != 0x0C) return pcx_not_suitable;
  uint8_t map[256];
  map_256(used, map);
  uint8_t rgb[48];
  memset(rgb, 0, sizeof rgb);
  for (uint16_t v = 0; v < 256; ++v) {
    if (!(used[v >> 3] & (1u << (v & 7)))) continue;
    for (uint16_t c = 0; c < 3; ++c) {
      uint16_t at = (uint16_t)(start + 1 + v * 3 + c);
      if (at >= vga_palette_bytes) at = (uint16_t)(at - vga_palette_bytes);
      rgb[map[v] * 3 + c] = tail[at];
    }
  }
  memcpy(palette + 1, rgb, sizeof rgb);
  palette[0] = 16;
  return pcx_ok;
}

int16_t pcx_set_palette(const uint8_t* palette) {
  uint8_t colours = palette[0];
  if (colours > 16) return pcx_bad_palette;
  uint8_t dac[48];
  for (uint16_t i = 0; i < colours * 3u; ++i) dac[i] = (uint8_t)(palette[1 + i] >> 2);
  if (colours) gfx_set_palette(0, colours, dac);
  return pcx_ok;
}

int16_t pcx_display_file(const char* name, int16_t x, int16_t y, int16_t page) {
  if (page != 0) return pcx_bad_type;
  if (kit.type != pcx_display_vga16 + 1) return pcx_bad_type;
  if (x < 0 || y < 0) return pcx_not_suitable;
  pcx_reader r;
  dos_file_owner file;
  far_block_owner own;
  int16_t rc = reader_open(&r, name, file, own);
  if (rc != pcx_ok) return rc;
  uint8_t pixels[gfx_width];
  uint8_t map[256];
  if (r.kind == kind_256) {
    // Only a picture of at most 16 colours can be shown; that is known after
    // a first pass, before anything is drawn.
    uint8_t used[32];
    uint8_t tail[vga_palette_bytes];
    uint16_t count, start;
    uint32_t len;
    rc = scan_256(&r, used, &count, tail, &start, &len, pixels);
    if (rc != pcx_ok) return rc;
    if (len < vga_palette_bytes || tail[start] != 0x0C) return pcx_not_suitable;
    map_256(used, map);
    rc = reader_open(&r, name, file, own);
    if (rc != pcx_ok) return rc;
  }
  for (uint16_t row = 0; row < r.height; ++row) {
    rc = decode_line(&r);
    if (rc != pcx_ok) return rc;
    uint32_t screen_y = (uint32_t)y + row;
    if (r.kind == kind_planar16 && (x & 7) == 0) {
      // The file's planes are the screen's: no unpacking.
      if (screen_y < gfx_height && (uint16_t)x < gfx_width)
        gfx_write_planes((uint16_t)(x >> 3), (uint16_t)screen_y, r.line, r.line_bytes, r.width);
      continue;
    }
    line_pixels(&r, pixels);
    if (r.kind == kind_256)
      for (uint16_t i = 0; i < r.width; ++i) pixels[i] = map[pixels[i]];
    if (screen_y < gfx_height && (uint16_t)x < gfx_width) {
      uint16_t count = r.width;
      if ((uint32_t)x + count > gfx_width) count = (uint16_t)(gfx_width - x);
      gfx_write_row((uint16_t)x, (uint16_t)screen_y, pixels, count);
    }
  }
  return pcx_ok;
}
