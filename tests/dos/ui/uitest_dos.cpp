// UITEST on DOS: a click delivered the way the mouse driver delivers one, by
// a far call to the program's mouse entry with the driver's registers (and
// the driver's own data segment, here the BIOS data area's).
#include <stdio.h>
#include <string.h>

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

// The roads by which DOS ends a program behind its back, for the tests that
// the vectors and BREAK come back on each:
//   exit4c    INT 21h AX=4C05h from the middle of the program;
//   ctrlc     a Ctrl-C that DOS finds during a call while BREAK is ON and
//             INT 23h is the caller's again (DOS's default ends the program);
//   critabort a write to drive B: (a write-protected diskette) whose critical
//             error is answered Abort, as DOS itself answers a Fail it does
//             not allow.
namespace {
u8 g_abort_handler[3] = {0xB0, 0x02, 0xCF};  // mov al, 2; iret
}

void end_by_road(const char* road) {
  if (strcmp(road, "exit4c") == 0) {
    dos_regs r = dos_regs_for(0x4C05);
    int21(r);
  } else if (strcmp(road, "ctrlc") == 0) {
    // The INT 23h the program was started with, as DOS keeps it in the PSP.
    dos_set_vector(0x23, peekl(_psp_seg, 0x0E));
    dos_regs r = dos_regs_for(0x3301);
    r.edx = 1;
    int21(r);
    r = dos_regs_for(0x0500);  // the keyboard buffer gets Ctrl-C
    r.ecx = 0x2E03;
    dos_int86(0x16, &r);
    r = dos_regs_for(0x0B00);  // input status: DOS looks for Ctrl-C
    int21(r);
  } else if (strcmp(road, "critabort") == 0) {
    critical_error_handler_install();
    dos_set_vector(0x24, ((u32)dos_get_ds() << 16) | near_off(g_abort_handler));
    int16_t h = dos_create("B:\\ROAD.TMP");
    if (h >= 0) dos_close(h);
  }
}
