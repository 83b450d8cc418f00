// DOSIO.COM: counts the file reads and writes (INT 21h AH=3Fh and 40h on
// handles 5 and up) of every program that follows, resident programs such
// as FLASHSVC included, for the tests that measure how many DOS calls a data
// transfer costs.
//   DOSIO       makes the counter resident (both counts start at 0)
//   DOSIO /R    prints "reads=N writes=M" and sets both counts back to 0
#include <stdio.h>
#include <string.h>

#include "platform/dos/dosrt.h"

extern "C" {
void dosio_int21(void);
extern u32 dosio_old21;
}

// The resident entry: counts, then passes the call on. AX=DBC7h answers
// 7CBDh with the counts in EBX (reads) and ECX (writes) and clears them.
asm(R"(
        .pushsection .text
        .globl  dosio_int21, dosio_old21
        .balign 4
dosio_old21:    .long 0
dosio_reads:    .long 0
dosio_writes:   .long 0
dosio_int21:
        cmpw    $0xDBC7, %ax
        je      3f
        cmpw    $5, %bx
        jb      9f
        cmpb    $0x3F, %ah
        jne     1f
        addl    $1, %cs:dosio_reads
        jmp     9f
1:      cmpb    $0x40, %ah
        jne     9f
        addl    $1, %cs:dosio_writes
9:      ljmpw   *%cs:dosio_old21
3:      movl    %cs:dosio_reads, %ebx
        movl    %cs:dosio_writes, %ecx
        movl    $0, %cs:dosio_reads
        movl    $0, %cs:dosio_writes
        movw    $0x7CBD, %ax
        iretw
        .popsection
)");

DOS_TRANSIENT int program_main(int argc, char** argv) {
  dos_regs r = dos_regs_for(0xDBC7);
  int21(r);
  bool resident = lo16(r.eax) == 0x7CBD;
  if (argc > 1 && (strcmp(argv[1], "/R") == 0 || strcmp(argv[1], "/r") == 0)) {
    if (!resident) {
      printf("DOSIO: not resident\n");
      return 1;
    }
    printf("reads=%lu writes=%lu\n", (unsigned long)r.ebx, (unsigned long)r.ecx);
    return 0;
  }
  if (resident) {
    printf("DOSIO: already resident\n");
    return 1;
  }
  dosio_old21 = dos_get_vector(0x21);
  dos_set_vector(0x21, ((u32)dos_get_cs() << 16) | near_off((const void*)&dosio_int21));
  printf("DOSIO: resident\n");
  fflush(stdout);
  r = dos_regs_for(0x4900);  // the environment goes
  r.es = peekw(_psp_seg, 0x2C);
  int21(r);
  pokew(_psp_seg, 0x2C, 0);
  extern char __end[];
  r = dos_regs_for(0x3100);
  r.edx = ((u32)__end + 15) >> 4;
  int21(r);
  return 0;
}
