// PCXTEST on the host: the virtual PC's frame buffer as VGA planes, and its
// colours.
#include <stdio.h>

#include "platform/graphics.h"
#include "platform/host/graphics_host.h"
#include "platform/host/host_main.h"
#include "platform/platform.h"

// Packs the frame buffer, one colour index a pixel, into four bit planes of gfx_width*gfx_height/8
// bytes each, followed by the 16 colours as RGB triples, in the same layout as the dump the DOS
// build writes.
void dump_screen(const char* path) {
  FILE* f = fopen(path, "wb");
  if (!f) return;
  const uint8_t* fb = host_graphics_pixels();
  for (int plane = 0; plane < 4; ++plane)
    for (int i = 0; i < gfx_width * gfx_height / 8; ++i) {
      uint8_t b = 0;
      // The leftmost pixel lands in the byte's top bit, and each plane takes one bit of the index:
      // index 5 sets the pixel's bit in planes 0 and 2.
      for (int bit = 0; bit < 8; ++bit) b = (uint8_t)(b << 1 | ((fb[i * 8 + bit] >> plane) & 1));
      fputc(b, f);
    }
  for (int i = 0; i < 16; ++i) {
    uint8_t c[3];
    host_graphics_colour((uint8_t)i, &c[0], &c[1], &c[2]);
    fwrite(c, 1, 3, f);
  }
  fclose(f);
}

int main(int argc, char** argv) { return host_run_program(argc, argv, program_main, false); }
