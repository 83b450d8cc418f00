/* Start-up of a .COM program (tiny model: CS = DS = SS = ES = PSP, ORG 100h).
   Used by the resident tools; the stack stays at the top of the segment
   until a tool goes resident and runs on its private stacks. */
        .code16
        .section .text.start,"ax",@progbits
        .globl  _start
_start:
        cld
        movzwl  %sp, %esp
        movw    %cs, %ax
        movw    %ax, %cs:__ds_seg
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %cs, _psp_seg
        xorl    %ebp, %ebp
        movw    $__init_array_start, %si
1:      cmpw    $__init_array_end, %si
        jae     2f
        pushw   %si
        calll   *(%si)
        popw    %si
        addw    $4, %si
        jmp     1b
2:      calll   dos_crt_main
        movb    $0x4c, %ah
        int     $0x21

        .globl  __ds_seg
__ds_seg: .word 0
