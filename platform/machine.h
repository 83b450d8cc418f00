// The hardware of the PC: I/O ports, the processor's machine status word,
// busy waits, the BIOS equipment list.
#pragma once

#include "platform/types.h"

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// The processor's machine status word (SMSW); bit 0 = protection enabled.
uint16_t machine_status_word(void);

// A busy wait of `count` loop rounds, as the speaker signals count them. The
// machine may time it instead; off phases of twice the count last twice as long.
void machine_busy_wait(uint32_t count);

// BIOS INT 11h.
uint16_t bios_equipment_list(void);

// The BIOS tick count (0040:006Ch): 18.2 ticks a second since midnight.
uint32_t bios_tick_count(void);
