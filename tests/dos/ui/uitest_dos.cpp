// UITEST on DOS: a click delivered the way the mouse driver delivers one, by
// a far call to the program's mouse entry with the driver's registers (and
// the driver's own data segment, here the BIOS data area's).
#include <stdio.h>

#include "platform/dos/dosrt.h"
#include "platform/platform.h"

static void driver_event(uint16_t conditions, uint16_t buttons, int x, int y) {
  uint16_t seg, off;
  mouse_entry_address(&seg, &off);
  dos_regs r = {};
  r.eax = conditions;
  r.ebx = buttons;
  r.ecx = (uint32_t)x;
  r.edx = (uint32_t)y;
  r.esi = 0x1234;
  r.edi = 0x5678;
  r.ds = r.es = 0x40;
  dos_farcall((u32)seg << 16 | off, &r);
}

void simulate_click(int row, int col) {
  driver_event(0x02, 1, col * 8, row * 8);  // left down
  driver_event(0x04, 0, col * 8, row * 8);  // left up
}

void report_memory() {
  char line[80];
  int n = snprintf(line, sizeof line, "heap %lu stack %lu\r\n", (unsigned long)dos_heap_peak(),
                   (unsigned long)dos_stack_peak());
  int16_t h = dos_create("MEMUSE.TXT");
  if (h < 0) return;
  dos_write(h, line, (uint16_t)n);
  dos_close(h);
}
