/* The INT 16h entry of KEYFEED.COM. */
#include "platform/dos/isrstub.inc"
        .text
        .globl  old16
        .balign 4
old16:  .long   0
        DOS_ISR_STUB int16_entry, int16_handler, old16
