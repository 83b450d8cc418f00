/* Start-up of a small-model MZ .EXE built with g++ -m16.
   The DOS loader sets CS:IP and SS:SP from the header (relocated) and
   DS = ES = PSP. The linker script puts SS at the data segment, so DS := SS.
   The data segment always spans 64 KB (data, bss, near heap, stack). */
        .code16
        .section .text.start,"ax",@progbits
        .globl  _start
_start:
        cli
        movw    %ss, %ax
        movw    %ax, %ds                /* DS = SS = data segment               */
        movw    %es, %bx                /* BX = PSP                             */
        movw    %ax, %es                /* ES = DS: the compiler's movs/stos    */
        movzwl  %sp, %esp               /* the upper half of ESP must be 0      */
        sti
        cld
        movw    %ax, %cs:__ds_seg       /* for interrupt and callback entries   */
        movw    $__bss_start, %di       /* zero .bss                            */
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %bx, _psp_seg
        /* keep only PSP + code + data segment: the rest is for far blocks */
        movw    %ds, %ax
        subw    %bx, %ax
        addw    $__dgroup_paras, %ax
        movw    %ax, %bx
        movw    _psp_seg, %es
        movb    $0x4a, %ah
        int     $0x21
        movw    %ds, %ax
        movw    %ax, %es
        xorl    %ebp, %ebp
        /* far vectors of a multi-segment program: relative -> absolute segment */
        movw    $__fvec_start, %si
3:      cmpw    $__fvec_end, %si
        jae     4f
        movw    %cs, %ax
        addw    %ax, 2(%si)
        addw    $4, %si
        jmp     3b
4:      movw    $__shadow_top, __shadow_sp
        /* static constructors (the core has none; tools may) */
        movw    $__init_array_start, %si
1:      cmpw    $__init_array_end, %si
        jae     2f
        pushw   %si
        calll   *(%si)
        popw    %si
        addw    $4, %si
        jmp     1b
2:      calll   dos_guard_termination
        calll   dos_crt_main            /* int dos_crt_main(void)               */
        movb    $0x4c, %ah
        int     $0x21

        .globl  __ds_seg
__ds_seg: .word 0

/* DOS ends a program by many roads (INT 21h/4Ch, Ctrl-C through INT 23h, a
   critical error answered Abort) and on each one jumps to the terminate
   address in the PSP, which dos_guard_termination (start.cpp) points here.
   By then DOS has closed the files, freed the program's memory (still
   intact: nothing has been given out since), made the parent current and
   switched to the parent's stack. dos_terminate_cleanup puts back what DOS
   does not; then every register and the flags go back as DOS set them and
   the parent's own terminate address follows. */
        .section .text.dos_terminate_entry,"ax",@progbits
        .globl  dos_terminate_entry, dos_parent_terminate
dos_terminate_entry:
        pushfw
        pushal
        pushw   %ds
        pushw   %es
        cli
        movw    %ss, %cs:parent_ss
        movw    %sp, %cs:parent_sp
        movw    %cs:__ds_seg, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss                /* the next move is interrupt-shadowed */
        movl    $__stack_top, %esp      /* the program's own stack is free now */
        movw    $__shadow_top, __shadow_sp
        sti
        cld
        calll   dos_terminate_cleanup
        cli
        movw    %cs:parent_ss, %ss
        movw    %cs:parent_sp, %sp
        popw    %es
        popw    %ds
        popal
        popfw
        ljmpw   *%cs:dos_parent_terminate
parent_ss: .word 0
parent_sp: .word 0
        .balign 2
dos_parent_terminate: .long 0

/* The return stack of calls between code segments (see tools/dosbuild). */
        .section .bss.shadow,"aw",@nobits
        .balign 4
        .globl  __shadow_base, __shadow_top
__shadow_base: .space 1024
__shadow_top:
        .section .data.shadow_sp,"aw",@progbits
        .balign 2
        .globl  __shadow_sp
__shadow_sp: .word 0
