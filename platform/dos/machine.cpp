// The PC's hardware on DOS: ports, the machine status word, the BIOS tick
// count and equipment list, and the speaker's busy wait.
#include "platform/machine.h"

#include "platform/dos/dosrt.h"

uint8_t port_in(uint16_t port) {
  u8 v;
  asm volatile("inb %w1, %0" : "=a"(v) : "Nd"(port));
  return v;
}

void port_out(uint16_t port, uint8_t value) { asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port)); }

uint16_t machine_status_word(void) {
  u16 msw;
  asm volatile("smsw %0" : "=r"(msw));
  return msw;
}

uint32_t bios_tick_count(void) { return peekl(0x40, 0x6C); }

// Timed by the BIOS clock instead of counted: 18000h rounds make one tick
// (55 ms), so the alarm's on phase (17FFFh) lasts one tick and its off phase
// (2FFFEh) two, whatever the processor's speed. Each wait ends on a tick
// change, so consecutive phases keep their proportions.
void machine_busy_wait(uint32_t count) {
  u32 ticks = (count + 0x17FFF) / 0x18000;
  while (ticks--) {
    u32 t = bios_tick_count();
    while (bios_tick_count() == t) {
    }
  }
}

uint16_t bios_equipment_list(void) {
  dos_regs r = dos_regs_for(0);
  dos_int86(0x11, &r);
  return lo16(r.eax);
}
