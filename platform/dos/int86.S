/* void dos_int86(u32 intno, dos_regs* r)    regparm(0), called with calll.
   void dos_farcall(u32 target, dos_regs* r) target = segment << 16 | offset.
   dos_regs: eax 0, ebx 4, ecx 8, edx 12, esi 16, edi 20, ds 24, es 26, flags 28.
   INT n is made as pushf + lcall through the vector table, so no code is
   written at run time; the far call is the same without the pushf. The
   carry flag goes in as r->flags bit 0 (a BIOS that does not know a function
   may leave it as it was); every flag comes back in r->flags. */
        .code16
        .section .text.dos_int86,"ax",@progbits
        .globl  dos_int86, dos_farcall
dos_int86:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movzbw  8(%bp), %bx
        shlw    $2, %bx
        xorw    %ax, %ax
        movw    %ax, %es
        pushw   %es:2(%bx)              /* vector segment  (bp-18) */
        pushw   %es:(%bx)               /* vector offset   (bp-20) */
        movb    $1, %al                 /* 1 = push flags before the call */
        jmp     common
dos_farcall:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        pushw   10(%bp)                 /* target segment (bp-18) */
        pushw   8(%bp)                  /* target offset  (bp-20) */
        movb    $0, %al
common:
        movl    12(%bp), %ebx           /* dos_regs*               */
        pushl   %ebx                    /* (bp-24)                 */
        pushw   %ax                     /* (bp-26) kind            */
        pushw   28(%bx)                 /* (bp-28) flags in: CF    */
        movl    8(%bx), %ecx
        movl    12(%bx), %edx
        movl    16(%bx), %esi
        movl    20(%bx), %edi
        movw    26(%bx), %es
        pushw   24(%bx)                 /* ds for the call         */
        pushl   0(%bx)                  /* eax                     */
        movl    4(%bx), %ebx
        cmpb    $0, -26(%bp)
        popl    %eax
        popw    %ds
        je      1f
        btw     $0, -28(%bp)            /* the handler sees the caller's CF */
        pushfw
        cli
        jmp     2f
1:      btw     $0, -28(%bp)
2:      lcallw  *%ss:-20(%bp)
        /* stack: [flags in][kind][dos_regs*][off][seg][es][ds]... */
        pushfw
        pushw   %ds
        pushl   %ebx
        movw    %ss, %bx
        movw    %bx, %ds
        movw    %sp, %bx
        movl    12(%bx), %ebx           /* dos_regs* (above ebx, ds, flags, flags in, kind) */
        movl    %eax, 0(%bx)
        popl    %eax
        movl    %eax, 4(%bx)
        movl    %ecx, 8(%bx)
        movl    %edx, 12(%bx)
        movl    %esi, 16(%bx)
        movl    %edi, 20(%bx)
        popw    24(%bx)
        movw    %es, 26(%bx)
        popw    28(%bx)
        addw    $12, %sp                /* flags in, kind, dos_regs*, off, seg */
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        cld
        retl
