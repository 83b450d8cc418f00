// Fuzz target: the PCX kit. Each input is a picture file: either the raw
// bytes, or a header built from the first bytes (kind, size, bytes a line,
// now and then a wrong version, encoding or plane count) with the rest as
// the run-length data, and for 8-bit pictures a 256-colour palette behind
// it. The file is put on drive C:, which is served from memory. The kit
// reads the palette and displays the file into the virtual PC's frame
// buffer, through its own buffer or a 2048-byte work buffer. Whatever the
// file holds: no crash, nothing drawn outside the picture's rectangle (the
// frame buffer keeps the rectangle of all pixels written since the mode was
// set), far memory back where it was, no DOS file left open.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "korvane/screens/pcx.h"
#include "platform/dosfile.h"
#include "platform/farmem.h"
#include "platform/graphics.h"
#include "platform/host/console.h"
#include "platform/host/graphics_host.h"
#include "platform/host/video_host.h"
#include "platform/host/vpc.h"

#include "fuzz_reader.h"
#include "memory_drive.h"

namespace {

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "fuzz_pcx: %s\n", what);
  abort();
}

using reader = fuzz_reader;

// Drive C: lives in memory, at a folder the host need not have.
const char drive_c[] = "/kv-fuzz-pcx/c";

struct setup {
  uint32_t far_base = 0;
  far_block work = no_block;
};

setup& machine() {
  static setup* s;
  if (s) return *s;
  s = new setup;
  memory_drive_mount(drive_c);
  host_drives_reset(drive_c);
  if (const char* wrong = memory_drive_check(std::string(drive_c) + "/CHECK.BIN", "C:\\CHECK.BIN")) fail(wrong);
  console_open_headless();
  host_video_reset(host_display::vga);
  s->work = far_alloc(2048);
  if (s->work == no_block) fail("no far memory for the work buffer");
  s->far_base = host_far_used();
  return *s;
}

// The file an input stands for, and the rectangle the picture may cover.
std::string picture_file(reader& in, int* width, int* height) {
  uint8_t how = in.byte();
  *width = gfx_width;
  *height = gfx_height;
  if (how & 1) return std::string(reinterpret_cast<const char*>(in.p), in.n);
  static const uint8_t kinds[4][2] = {{1, 4}, {4, 1}, {1, 1}, {8, 1}};
  const uint8_t* kind = kinds[(how >> 2) & 3];
  uint16_t xmin = in.byte() & 3, ymin = in.byte() & 3;
  int w = 1 + in.u16() % 700, h = 1 + in.u16() % 520;
  if (how & 0x40) {  // small pictures now and then, so whole ones get drawn
    w = 1 + w % 24;
    h = 1 + h % 6;
  }
  int needed = kind[0] == 1 ? (w + 7) / 8 : kind[0] == 4 ? (w + 1) / 2 : w;
  int bpl = needed + (int)(in.byte() % 4) - 1;
  std::string hdr(128, '\0');
  hdr[0] = 0x0A;
  hdr[1] = (how & 0x10) ? (char)in.byte() : 5;
  hdr[2] = (how & 0x20) ? (char)in.byte() : 1;
  hdr[3] = (char)kind[0];
  hdr[4] = (char)xmin;
  hdr[6] = (char)ymin;
  hdr[8] = (char)((xmin + w - 1) & 0xFF);
  hdr[9] = (char)((xmin + w - 1) >> 8);
  hdr[10] = (char)((ymin + h - 1) & 0xFF);
  hdr[11] = (char)((ymin + h - 1) >> 8);
  for (int i = 0; i < 48; ++i) hdr[16 + i] = (char)in.byte();
  hdr[65] = (how & 0x80) ? (char)(in.byte() % 6) : (char)kind[1];
  hdr[66] = (char)(bpl & 0xFF);
  hdr[67] = (char)((bpl >> 8) & 0xFF);
  std::string data(reinterpret_cast<const char*>(in.p), in.n);
  if (kind[0] == 8 && (how & 2)) {
    std::string pal(769, '\0');
    pal[0] = 0x0C;
    for (int i = 1; i < 769; ++i) pal[i] = (char)(i * 13);
    data += pal;
  }
  *width = w;
  *height = h;
  return hdr + data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup& m = machine();
  reader in{data, size};
  bool use_work = size > 0 && (data[size - 1] & 1);
  int w, h;
  std::string file = picture_file(in, &w, &h);
  memory_drive_put(std::string(drive_c) + "/FUZZ.PCX", file.data(), file.size());
  // The drive serves the file as put, through the read the kit uses.
  int16_t handle = dos_open("FUZZ.PCX", dos_read_only);
  if (handle < 0) fail("the picture put on the drive cannot be opened");
  uint32_t head = file.size() < 2048 ? (uint32_t)file.size() : 2048;
  if (far_file_read(handle, m.work, 0, 2048) != (int32_t)head) fail("the drive gives other than the file's length");
  uint8_t got[64];
  uint16_t n = (uint16_t)(head < sizeof got ? head : sizeof got);
  far_copy_out(m.work, 0, got, n);
  if (n && memcmp(got, file.data(), n) != 0) fail("the drive gives other than the file's bytes");
  dos_close(handle);
  pcx_set_buffer(use_work ? m.work : no_block, use_work ? 2048 : 0);
  if (pcx_select_display(pcx_display_vga16) != pcx_ok || pcx_set_mode(pcx_mode_graphics) != pcx_ok)
    fail("mode 12h cannot be set");
  uint8_t palette[pcx_palette_bytes];
  int16_t read = pcx_read_palette(pcx_display_vga16, "FUZZ.PCX", palette);
  if (read == pcx_ok ? palette[0] > 16 : palette[0] != 0) fail("palette buffer holds a wrong count");
  if (pcx_set_palette(palette) != pcx_ok) fail("a read palette is refused");
  pcx_display_file("FUZZ.PCX", 0, 0, 0);
  uint16_t left, top, right, bottom;
  if (host_graphics_drawn(&left, &top, &right, &bottom) && (right > w || bottom > h))
    fail("a pixel drawn outside the picture");
  pcx_set_buffer(no_block, 0);
  if (host_far_used() != m.far_base) fail("far memory left allocated");
  if (host_dos_open_files() != 0) fail("a DOS file left open");
  return 0;
}
