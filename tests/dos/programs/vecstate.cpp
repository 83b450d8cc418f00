// VECSTATE.COM: prints the machine state a program may change and must give
// back when it ends, by any road: the Ctrl-Break, Ctrl-C and critical-error
// vectors, DOS's BREAK state, the keyboard BIOS's break note and the mouse
// driver's event handler. The tests run it before and after a program and
// compare the two lines; a batch that reaches the second one also went on.
//   1B=ssss:oooo 23=ssss:oooo 24=ssss:oooo break=on|off note=0|1 mouse=...
// mouse= is "none" without a driver, else mmmm@ssss:oooo (mask, handler).
#include <stdio.h>

#include "platform/dos/dosrt.h"

namespace {

void print_vector(u8 n) {
  u32 v = dos_get_vector(n);
  printf("%02X=%04X:%04X ", n, (unsigned)(v >> 16), (unsigned)(v & 0xFFFF));
}

}  // namespace

int program_main(int, char**) {
  print_vector(0x1B);
  print_vector(0x23);
  print_vector(0x24);
  dos_regs r = dos_regs_for(0x3300);
  int21(r);
  printf("break=%s note=%u ", (r.edx & 0xFF) ? "on" : "off", (unsigned)(peekb(0x40, 0x71) >> 7));
  // No driver: a null vector, or one that points at an IRET.
  u32 v = dos_get_vector(0x33);
  if (!v || peekb((u16)(v >> 16), (u16)v) == 0xCF) {
    printf("mouse=none\n");
    return 0;
  }
  // Function 14h swaps handlers: swap in none, read the old one, swap it back.
  r = dos_regs_for(0x0014);
  r.ecx = 0;
  r.es = 0;
  r.edx = 0;
  dos_int86(0x33, &r);
  dos_regs back = dos_regs_for(0x0014);
  back.ecx = r.ecx;
  back.es = r.es;
  back.edx = r.edx;
  dos_int86(0x33, &back);
  printf("mouse=%04X@%04X:%04X\n", (unsigned)lo16(r.ecx), (unsigned)r.es, (unsigned)lo16(r.edx));
  return 0;
}
