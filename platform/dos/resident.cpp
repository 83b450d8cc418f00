// Staying resident, for our .COM tools (the flash service, the key feeder,
// the test call counter): the environment block goes back to DOS, and the
// program keeps its memory up to the end of its .bss. What lies beyond (the
// stack) is given back, so a tool keeps nothing on it that it needs later.
#include "platform/dos/dosrt.h"

[[noreturn]] void dos_stay_resident(void) {
  dos_regs r = dos_regs_for(0x4900);
  r.es = peekw(_psp_seg, 0x2C);
  int21(r);
  pokew(_psp_seg, 0x2C, 0);
  extern char __end[];
  r = dos_regs_for(0x3100);
  r.edx = ((u32)__end + 15) >> 4;
  int21(r);
  for (;;) {
  }
}
