/* The entries of FLASHSVC.COM: INT 15h (AH=DBh only; every other AH goes
   on at once) and the far call of the flash routine. */
#include "platform/dos/isrstub.inc"
        .text
        .globl  old15
        .balign 4
old15:  .long   0
        DOS_ISR_STUB_AH int15_entry, int15_handler, old15, 0xDB
        DOS_FAR_STUB    routine_entry, routine_handler
