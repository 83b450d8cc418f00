// MEMTEST.COM: the conventional memory a program started next would find.
// Walks DOS's memory chain and prints
//   free=<bytes> largest=<bytes>
// free: every free block plus this program's own (a .COM owns the largest
// block, which the next program gets back), largest: the biggest of them.
#include <stdio.h>

#include "platform/dos/dosrt.h"

int program_main(int, char**) {
  dos_regs r = dos_regs_for(0x5200);  // the list of lists: the first block at ES:[BX-2]
  int21(r);
  u16 mcb = peekw(r.es, (u16)(lo16(r.ebx) - 2));
  unsigned long free_bytes = 0, largest = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    u8 kind = peekb(mcb, 0);
    u16 owner = peekw(mcb, 1), paras = peekw(mcb, 3);
    if (kind != 'M' && kind != 'Z') {
      printf("broken memory chain at %04X\n", mcb);
      return 1;
    }
    if (owner == 0 || owner == _psp_seg) {
      unsigned long bytes = (unsigned long)paras * 16;
      free_bytes += bytes;
      if (bytes > largest) largest = bytes;
    }
    if (kind == 'Z' || mcb >= 0x9FFF) break;
    mcb = (u16)(mcb + paras + 1);
  }
  printf("free=%lu largest=%lu\n", free_bytes, largest);
  return 0;
}
