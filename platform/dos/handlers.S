/* Small interrupt-time entries of the DOS machine.

   dos_int24_fail: the critical-error handler of the file dialogs. It enables
   interrupts and answers Fail (AL = 3), so that the DOS call fails instead of
   asking the user.
   dos_int1b_ignore: Ctrl-Break from the keyboard BIOS only enables interrupts
   and returns while the text UI runs.
   dos_int23_ignore: DOS's Ctrl-C exit does nothing while our vectors are in
   place (the program goes on).
   dos_mouse_entry: the INT 33h user event handler, far-called by the driver
   with AX = event mask, BX = buttons, CX = x, DX = y (pixels). It saves every
   32-bit register and DS/ES, loads our data segment, switches to a private
   stack and calls
     extern "C" regparm(0) void dos_mouse_event(u32 mask, u32 buttons, u32 x, u32 y). */
        .code16
        .section .text.dos_int24_fail,"ax",@progbits
        .globl  dos_int24_fail
dos_int24_fail:
        sti
        movb    $3, %al
        iretw

        .section .text.dos_int1b_ignore,"ax",@progbits
        .globl  dos_int1b_ignore
dos_int1b_ignore:
        sti
        iretw

        .section .text.dos_int23_ignore,"ax",@progbits
        .globl  dos_int23_ignore
dos_int23_ignore:
        clc
        iretw

        .section .text.dos_mouse_entry,"ax",@progbits
        .globl  dos_mouse_entry
dos_mouse_entry:
        pushal
        pushw   %ds
        pushw   %es
        pushfw
        cli
        cmpb    $0, %cs:mouse_busy      /* a driver that calls again while we run */
        jne     8f
        movb    $1, %cs:mouse_busy
        movw    %ss, %si
        movl    %esp, %edi
        movw    %cs:__ds_seg, %bp
        movw    %bp, %ds
        movw    %bp, %es
        movw    %bp, %ss                /* the next move is interrupt-shadowed */
        movl    $mouse_stack + MOUSE_STACK_SIZE, %esp
        pushl   %esi                    /* caller SS  */
        pushl   %edi                    /* caller ESP */
        movzwl  %dx, %edx
        pushl   %edx
        movzwl  %cx, %ecx
        pushl   %ecx
        movzwl  %bx, %ebx
        pushl   %ebx
        movzwl  %ax, %eax
        pushl   %eax
        cld
        calll   dos_mouse_event
        addl    $16, %esp
        popl    %edi
        popl    %esi
        cli
        movw    %si, %ss
        movl    %edi, %esp
        movb    $0, %cs:mouse_busy
8:      popfw
        popw    %es
        popw    %ds
        popal
        lretw
mouse_busy: .byte 0

        .equ    MOUSE_STACK_SIZE, 1024
        .section .bss.dos_mouse_stack,"aw",@nobits
        .balign 4
mouse_stack: .space MOUSE_STACK_SIZE
