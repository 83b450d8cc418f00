// PCXTEST on DOS: the VGA planes read back through the graphics controller's
// read map, and the colours through the attribute controller and the DAC.
#include <stdio.h>

#include "platform/dos/dosrt.h"
#include "platform/machine.h"
#include "platform/platform.h"

void dump_screen(const char* path) {
  int16_t h = dos_create(path);
  if (h < 0) return;
  static uint8_t chunk[4800];
  for (u8 plane = 0; plane < 4; ++plane) {
    port_out(0x3CE, 4);  // read map select
    port_out(0x3CF, plane);
    for (u16 off = 0; off < 38400; off += sizeof chunk) {
      far_to_near(chunk, 0xA000, off, sizeof chunk);
      dos_write(h, chunk, sizeof chunk);
    }
  }
  uint8_t colours[48];
  for (u8 i = 0; i < 16; ++i) {
    dos_regs r = dos_regs_for(0x1007);  // read palette register BL -> BH
    r.ebx = i;
    dos_int86(0x10, &r);
    u8 dac = (u8)(r.ebx >> 8);
    r = dos_regs_for(0x1015);  // read DAC register BX -> DH red, CH green, CL blue
    r.ebx = dac;
    dos_int86(0x10, &r);
    colours[i * 3] = (u8)(r.edx >> 8);
    colours[i * 3 + 1] = (u8)(r.ecx >> 8);
    colours[i * 3 + 2] = (u8)r.ecx;
  }
  dos_write(h, colours, sizeof colours);
  dos_close(h);
  // The deepest use of the near heap and the stack so far (the kit's calls
  // included), for the record.
  char line[48];
  int n = snprintf(line, sizeof line, "heap %lu stack %lu\r\n", (unsigned long)dos_heap_peak(),
                   (unsigned long)dos_stack_peak());
  h = dos_create("MEMUSE.TXT");
  if (h < 0) return;
  dos_write(h, line, (uint16_t)n);
  dos_close(h);
}
