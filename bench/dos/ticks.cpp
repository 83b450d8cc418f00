// TICKS.COM FILE LABEL: appends "LABEL TICKS" to FILE, TICKS being the BIOS
// tick count (0040:006Ch, 18.2 a second). bench_dos brackets each timed
// piece of a batch with two of these, so the time is the guest's own clock,
// not the emulator's start-up; the program is a few hundred bytes, so its
// own load costs next to nothing between two stamps.
#include <stdio.h>
#include <string.h>

#include "platform/dos/dosrt.h"
#include "platform/dosfile.h"

int program_main(int argc, char** argv) {
  if (argc != 3) {
    printf("usage: TICKS FILE LABEL\n");
    return 2;
  }
  u32 ticks = peekl(0x40, 0x6C);  // one 32-bit read: the timer interrupt cannot split it
  char line[64];
  int n = snprintf(line, sizeof line, "%.40s %lu\r\n", argv[2], (unsigned long)ticks);
  int16_t h = dos_open(argv[1], dos_write_only);
  if (h < 0) h = dos_create(argv[1]);
  if (h < 0) return 1;
  dos_regs r = dos_regs_for(0x4202);  // to the end
  r.ebx = (u16)h;
  int21(r);
  bool ok = dos_write(h, line, (uint16_t)n) == n;
  return dos_close(h) == 0 && ok ? 0 : 1;
}
