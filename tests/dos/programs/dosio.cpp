// DOSIO.COM: counts the file reads and writes (INT 21h AH=3Fh and 40h on a
// handle that names a file, not a device such as the console) of every
// program that follows, resident programs such as FLASHSVC included, for the
// tests that measure how many DOS calls a data transfer costs. FLASHSVC
// works under its own PSP, whose files take handles 0 to 4 (it closed the
// ones it inherited), so the handle's number cannot tell a file from the
// console: DOS's device information (AX=4400h) does. The shell's own reads
// and writes are not counted: FreeCOM reads a batch file through INT 21h, a
// line per read, between the commands a test counts (DOSBox's shell reads
// it without INT 21h). DOS's current PSP (in its swappable data area, INT
// 21h AX=5D06h) tells the shell's calls, made under the PSP of DOSIO's
// parent, from a program's.
// It also keeps, for the first 8 memory allocations (AH=48h) since the last
// reading, the paragraphs asked for and the largest block DOS had free at
// that moment: what a program such as KORVANE.EXE really gets for its far
// blocks.
//   DOSIO       makes the counter resident (both counts start at 0)
//   DOSIO /R    prints "reads=N writes=M" and sets both counts back to 0
//               (its own line not counted)
//   DOSIO /M    prints "alloc asked=P largest=Q" (paragraphs) a line per
//               allocation kept, and forgets them; then "resident NAME=P" for
//               each resident program in DOS's memory chain (its blocks,
//               their arena headers included), so that a test can tell what
//               its own helpers take
#include <stdio.h>
#include <string.h>

#include "platform/dos/dosrt.h"

extern "C" {
void dosio_int21(void);
extern u32 dosio_old21;
extern u16 dosio_allocs;
extern u16 dosio_alloc_log[16];  // asked, largest; asked, largest; ...
extern u32 dosio_current_psp;    // far address of DOS's current PSP word
extern u16 dosio_shell_psp;      // the shell's PSP; FFFFh counts every call
}

// The resident entry: counts, then passes the call on. AX=DBC7h answers
// 7CBDh with the counts in EBX (reads) and ECX (writes) and clears them.
asm(R"(
        .pushsection .text
        .globl  dosio_int21, dosio_old21, dosio_current_psp, dosio_shell_psp
        .balign 4
dosio_old21:    .long 0
dosio_current_psp: .long 0
dosio_shell_psp: .word 0xFFFF
dosio_reads:    .long 0
dosio_writes:   .long 0
dosio_allocs:   .word 0
dosio_alloc_log: .fill 16, 2, 0
dosio_int21:
        cmpw    $0xDBC7, %ax
        je      3f
        cmpb    $0x48, %ah
        je      4f
        cmpb    $0x3F, %ah
        je      1f
        cmpb    $0x40, %ah
        jne     9f
1:      pushw   %ds
        pushw   %si
        ldsw    %cs:dosio_current_psp, %si
        movw    (%si), %si
        cmpw    %cs:dosio_shell_psp, %si
        popw    %si
        popw    %ds
        je      9f              /* the shell's own call */
        pushw   %ax
        pushw   %dx
        movw    $0x4400, %ax    /* the handle's device information */
        pushfw
        lcallw  *%cs:dosio_old21
        jnc     2f
        movb    $0x80, %dl      /* no such handle: not counted */
2:      testb   $0x80, %dl      /* a device */
        popw    %dx
        popw    %ax
        jnz     9f
        cmpb    $0x3F, %ah
        jne     5f
        addl    $1, %cs:dosio_reads
        jmp     9f
5:      addl    $1, %cs:dosio_writes
9:      ljmpw   *%cs:dosio_old21
3:      movl    %cs:dosio_reads, %ebx
        movl    %cs:dosio_writes, %ecx
        movl    $0, %cs:dosio_reads
        movl    $0, %cs:dosio_writes
        movw    $0x7CBD, %ax
        iretw
4:      cmpw    $8, %cs:dosio_allocs
        jae     9b
        pushw   %ax
        pushw   %bx
        pushw   %si
        movw    %cs:dosio_allocs, %si
        shlw    $2, %si
        movw    %bx, %cs:dosio_alloc_log(%si)
        movw    $0xFFFF, %bx   /* DOS answers with the largest free block */
        pushfw
        lcallw  *%cs:dosio_old21
        movw    %bx, %cs:dosio_alloc_log+2(%si)
        incw    %cs:dosio_allocs
        popw    %si
        popw    %bx
        popw    %ax
        jmp     9b
        .popsection
)");

// Walks DOS's memory arena chain: every block owned by a program other than
// this one and the shell's, with the name DOS keeps in its program's block.
DOS_TRANSIENT static void print_residents() {
  dos_regs r = dos_regs_for(0x5200);
  int21(r);
  u16 mcb = peekw(r.es, lo16(r.ebx) - 2);
  struct owner { u16 psp; u16 paragraphs; char name[9]; } owners[12];
  int count = 0;
  for (int guard = 0; guard < 500; ++guard) {
    u8 kind = peekb(mcb, 0);
    if (kind != 'M' && kind != 'Z') break;
    u16 psp = peekw(mcb, 1), size = peekw(mcb, 3);
    if (psp > 8 && psp != _psp_seg) {
      int i = 0;
      while (i < count && owners[i].psp != psp) ++i;
      if (i == count && count < 12) {
        owners[count].psp = psp;
        owners[count].paragraphs = 0;
        far_to_near(owners[count].name, psp - 1, 8, 8);
        owners[count].name[8] = 0;
        ++count;
      }
      if (i < count) owners[i].paragraphs += size + 1;
    }
    if (kind == 'Z') break;
    mcb += size + 1;
  }
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < 8; ++k)
      if ((u8)owners[i].name[k] < 0x21) owners[i].name[k] = 0;
    if (owners[i].name[0]) printf("resident %s=%u\n", owners[i].name, owners[i].paragraphs);
  }
}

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
    fflush(stdout);
    // Our own line went to a file when the output is redirected: the counts
    // start again after it.
    r = dos_regs_for(0xDBC7);
    int21(r);
    return 0;
  }
  if (argc > 1 && (strcmp(argv[1], "/M") == 0 || strcmp(argv[1], "/m") == 0)) {
    if (!resident) {
      printf("DOSIO: not resident\n");
      return 1;
    }
    u32 v = dos_get_vector(0x21);  // the resident copy's data, beside its entry
    u16 seg = (u16)(v >> 16);
    u16 base = (u16)(v - near_off((const void*)&dosio_int21));
    asm volatile("cli");
    u16 n = peekw(seg, base + near_off(&dosio_allocs));
    u16 log[16];
    far_to_near(log, seg, base + near_off(dosio_alloc_log), sizeof log);
    pokew(seg, base + near_off(&dosio_allocs), 0);
    asm volatile("sti");
    for (u16 i = 0; i < n && i < 8; ++i)
      printf("alloc asked=%u largest=%u\n", log[2 * i], log[2 * i + 1]);
    print_residents();
    return 0;
  }
  if (resident) {
    printf("DOSIO: already resident\n");
    return 1;
  }
  dos_regs sda = dos_regs_for(0x5D06);
  int21(sda);
  if (!(sda.flags & dos_flag_carry)) {
    dosio_current_psp = ((u32)sda.ds << 16) | (u16)(lo16(sda.esi) + 0x10);
    dosio_shell_psp = peekw(_psp_seg, 0x16);  // the parent: the shell that runs us
  }
  dosio_old21 = dos_get_vector(0x21);
  dos_set_vector(0x21, ((u32)dos_get_cs() << 16) | near_off((const void*)&dosio_int21));
  printf("DOSIO: resident\n");
  fflush(stdout);
  dos_stay_resident();
}
