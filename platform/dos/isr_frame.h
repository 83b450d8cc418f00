// The caller's registers as the entry stubs of isrstub.inc hand them to a C++
// handler: pushal order, then ES, DS and the IRET frame (42 bytes).
#pragma once

#include "platform/dos/dosrt.h"

struct dos_frame {
  u32 edi, esi, ebp, esp_, ebx, edx, ecx, eax;
  u16 es, ds, ip, cs, flags;
} __attribute__((packed));
static_assert(sizeof(dos_frame) == 42, "frame of the entry stubs");
