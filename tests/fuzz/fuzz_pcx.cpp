// Fuzz target: the PCX kit. Each input is a picture file: either the raw
// bytes, or a header built from the first bytes (kind, size, bytes a line,
// now and then a wrong version, encoding or plane count) with the rest as
// the run-length data, and for 8-bit pictures a 256-colour palette behind
// it. The kit reads the palette and displays the file into the virtual PC's
// frame buffer, through its own buffer or a 2048-byte work buffer. Whatever
// the file holds: no crash, nothing drawn outside the picture's rectangle,
// only colour numbers 0..15, far memory back where it was, no DOS file left
// open.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvane/screens/pcx.h"
#include "platform/dosfile.h"
#include "platform/farmem.h"
#include "platform/graphics.h"
#include "platform/host/console.h"
#include "platform/host/graphics_host.h"
#include "platform/host/video_host.h"
#include "platform/host/vpc.h"

#include "fuzz_reader.h"

namespace {

std::string g_root;

void remove_folder() {
  std::error_code ec;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
}

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "fuzz_pcx: %s\n", what);
  remove_folder();
  abort();
}

using reader = fuzz_reader;

struct setup {
  std::string c;
  uint32_t far_base = 0;
  int16_t probe = 0;
  far_block work = no_block;
};

int16_t probe_handle() {
  int16_t h = dos_open("C:\\PROBE", dos_read_only);
  if (h < 0) fail("cannot open the probe file");
  dos_close(h);
  return h;
}

void write_host_file(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fail("cannot write a file of the virtual drive");
  if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) fail("short write");
  close(fd);
}

setup& machine() {
  static setup* s;
  if (s) return *s;
  s = new setup;
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = std::string(base) + "/kv_fuzz_pcx_XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) fail("cannot make a temporary folder");
  g_root = buf.data();
  atexit(remove_folder);
  s->c = g_root;
  write_host_file(s->c + "/PROBE", "");
  host_drives_reset(s->c);
  console_open_headless();
  host_video_reset(host_display::vga);
  s->work = far_alloc(2048);
  if (s->work == no_block) fail("no far memory for the work buffer");
  s->far_base = host_far_used();
  s->probe = probe_handle();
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

// The check of the whole frame, 300 000 pixels, is the target's own work,
// not the code under test: eight pixels at a time and without coverage
// tracing or address checks it costs little beside the decoding.
#if defined(__clang__)
#define KV_TARGET_ONLY __attribute__((no_sanitize("coverage", "address"), noinline))
#else
#define KV_TARGET_ONLY
#endif

KV_TARGET_ONLY const char* frame_fault(const uint8_t* fb, int w, int h) {
  uint64_t high = 0, outside = 0;
  for (int y = 0; y < gfx_height; ++y) {
    const uint8_t* row = fb + y * gfx_width;
    int from = y < h ? w : 0;  // where the picture's row ends
    for (int x = 0; x < gfx_width; x += 8) {
      uint64_t v;
      memcpy(&v, row + x, 8);
      high |= v & 0xF0F0F0F0F0F0F0F0ull;
      if (x + 8 <= from) continue;
      if (x < from) v &= ~0ull << (8 * (from - x));  // the picture's own pixels of this word
      outside |= v;
    }
  }
  if (high) return "a colour number above 15";
  if (outside) return "a pixel drawn outside the picture";
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup& m = machine();
  reader in{data, size};
  bool use_work = size > 0 && (data[size - 1] & 1);
  int w, h;
  std::string file = picture_file(in, &w, &h);
  write_host_file(m.c + "/FUZZ.PCX", file);
  pcx_set_buffer(use_work ? m.work : no_block, use_work ? 2048 : 0);
  if (pcx_select_display(pcx_display_vga16) != pcx_ok || pcx_set_mode(pcx_mode_graphics) != pcx_ok)
    fail("mode 12h cannot be set");
  uint8_t palette[pcx_palette_bytes];
  int16_t read = pcx_read_palette(pcx_display_vga16, "FUZZ.PCX", palette);
  if (read == pcx_ok ? palette[0] > 16 : palette[0] != 0) fail("palette buffer holds a wrong count");
  if (pcx_set_palette(palette) != pcx_ok) fail("a read palette is refused");
  pcx_display_file("FUZZ.PCX", 0, 0, 0);
  if (const char* wrong = frame_fault(host_graphics_pixels(), w, h)) fail(wrong);
  pcx_set_buffer(no_block, 0);
  if (host_far_used() != m.far_base) fail("far memory left allocated");
  if (probe_handle() != m.probe) fail("a DOS file left open");
  return 0;
}
