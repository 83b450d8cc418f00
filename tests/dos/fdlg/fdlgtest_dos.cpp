// FDLGTEST on DOS: the memory figures.
#include <stdio.h>

#include "platform/dos/dosrt.h"
#include "platform/platform.h"

void report_memory(const char* file) {
  // The largest block DOS could still give (INT 21h AH=48h asked for 1 MB).
  dos_regs r = dos_regs_for(0x4800);
  r.ebx = 0xFFFF;
  int21(r);
  unsigned long free_bytes = (unsigned long)lo16(r.ebx) * 16;
  char line[96];
  int n = snprintf(line, sizeof line, "heap %lu stack %lu free %lu\r\n",
                   (unsigned long)dos_heap_peak(), (unsigned long)dos_stack_peak(), free_bytes);
  int16_t h = dos_create(file);
  if (h < 0) return;
  dos_write(h, line, (uint16_t)n);
  dos_close(h);
}
