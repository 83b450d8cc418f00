/* The INT 16h and INT 33h entries of KEYFEED.COM. */
#include "platform/dos/isrstub.inc"
        .text
        .globl  old16, old33
        .balign 4
old16:  .long   0
old33:  .long   0
        DOS_ISR_STUB int16_entry, int16_handler, old16
        DOS_ISR_STUB int33_entry, int33_handler, old33
