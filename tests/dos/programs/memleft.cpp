// MEMLEFT.COM: leaves a chosen amount of conventional memory to the programs
// that follow, for the tests of the least memory KORVANE.EXE works in.
//   MEMLEFT K   stays resident, holding all memory but a free block of K KB
//               (the largest one left, where the next program loads);
//               prints "largest=B" (bytes) as DOS then reports it
// Exit status 0 (resident), 1 when less than K KB is free, 2 for usage. It
// stays until the machine is restarted.
#include <stdio.h>
#include <stdlib.h>

#include "platform/dos/dosrt.h"

void dos_stdio_flush();

namespace {

const u16 own_paragraphs = 0x1000;  // the program's 64 KB segment

// The largest block DOS can give, in paragraphs.
u16 largest_free() {
  dos_regs r = dos_regs_for(0x4800);
  r.ebx = 0xFFFF;
  int21(r);
  return lo16(r.ebx);
}

}  // namespace

int program_main(int argc, char** argv) {
  if (argc != 2) {
    printf("usage: MEMLEFT KB\n");
    return 2;
  }
  u32 want = (u32)atol(argv[1]) * 64;  // paragraphs
  // A .COM owns the largest block: give back all of it but its segment.
  dos_regs r = dos_regs_for(0x4A00);
  r.es = _psp_seg;
  r.ebx = own_paragraphs;
  int21(r);
  u16 largest = largest_free();
  if (largest < want) {
    printf("only %u KB free\n", (unsigned)(largest / 64));
    return 1;
  }
  // The filler takes the low part; the rest, behind its own arena header,
  // stays free.
  if (largest > want + 1) {
    r = dos_regs_for(0x4800);
    r.ebx = largest - want - 1;
    int21(r);
    if (carry(r)) return 1;
  }
  printf("largest=%lu\n", (unsigned long)largest_free() * 16);
  dos_stdio_flush();
  r = dos_regs_for(0x3100);
  r.edx = own_paragraphs;
  int21(r);
  return 1;
}
