/* The entries of FLASHSVC.COM: INT 15h (AH=DBh only; every other AH goes
   on at once) and the far call of the flash routine. */
#include "platform/dos/isrstub.inc"
        .text
        .globl  old15
        .balign 4
old15:  .long   0
        DOS_ISR_STUB_AH int15_entry, int15_handler, old15, 0xDB
        DOS_FAR_STUB    routine_entry, routine_handler

/* For the length of a service call: Ctrl-C is ignored (an IRET tells DOS to
   go on) and a critical error fails the DOS call (AL = 3) instead of ending
   the process DOS believes is running, which is ours. */
        .globl  break_entry, critical_entry
break_entry:
        iretw
critical_entry:
        movb    $3, %al
        iretw
