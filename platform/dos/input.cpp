// BIOS keyboard (INT 16h), the INT 33h mouse driver and the Ctrl-Break
// vector on DOS.
#include "platform/input.h"

#include "platform/dos/dosrt.h"

// The UI engine's pointer handler, called from the mouse entry stub.
void pointer_callback(uint16_t conditions, uint16_t buttons, int16_t x, int16_t y);

extern "C" {
void dos_mouse_entry();
void dos_int1b_ignore();
}
void dos_hook_vector(u8 n, u32 farptr);
void dos_unhook_vector(u8 n);

extern "C" DOS_ASMCALL void dos_mouse_event(u32 mask, u32 buttons, u32 x, u32 y) {
  pointer_callback((uint16_t)mask, (uint16_t)buttons, (int16_t)x, (int16_t)y);
}

namespace {
void int16(dos_regs& r) { dos_int86(0x16, &r); }
void int33(dos_regs& r) { dos_int86(0x33, &r); }
}  // namespace

uint16_t bios_key_read(void) {
  dos_regs r = dos_regs_for(0x0000);
  int16(r);
  return lo16(r.eax);
}

flag16 bios_key_waiting(void) {
  dos_regs r = dos_regs_for(0x0100);
  r.flags = dos_flag_zero;
  int16(r);
  return (r.flags & dos_flag_zero) ? 0 : -1;
}

void bios_key_buffer_clear(void) {
  // The buffer is empty when its head reaches its tail; the keyboard
  // interrupt moves the tail, so it must not run in between.
  __asm__ volatile("pushfl\n\tcli" ::: "memory");
  pokew(0x40, 0x1A, peekw(0x40, 0x1C));
  __asm__ volatile("popfl" ::: "memory");
}

uint8_t bios_shift_flags(void) {
  dos_regs r = dos_regs_for(0x0200);
  int16(r);
  return (u8)r.eax;
}

uint16_t mouse_reset(uint16_t* buttons) {
  // A vector of 0000:0000 or one pointing at an IRET means no driver at all.
  u32 v = dos_get_vector(0x33);
  if (!v || peekb((u16)(v >> 16), (u16)v) == 0xCF) {
    if (buttons) *buttons = 0;
    return 0;
  }
  dos_regs r = dos_regs_for(0x0000);
  int33(r);
  if (buttons) *buttons = lo16(r.ebx);
  return lo16(r.eax);
}

namespace {
// Shows not yet matched by a hide: an end that skips the UI's own stop hides
// the pointer as often.
int g_pointer_shows;
}  // namespace

void mouse_show_pointer(void) {
  dos_regs r = dos_regs_for(0x0001);
  int33(r);
  ++g_pointer_shows;
}

void mouse_hide_pointer(void) {
  dos_regs r = dos_regs_for(0x0002);
  int33(r);
  --g_pointer_shows;
}

void mouse_set_position(int16_t x, int16_t y) {
  dos_regs r = dos_regs_for(0x0004);
  r.ecx = (u16)x;
  r.edx = (u16)y;
  int33(r);
}

uint16_t mouse_button_presses(uint16_t button, uint16_t* presses, int16_t* x, int16_t* y) {
  dos_regs r = dos_regs_for(0x0005);
  r.ebx = button;
  int33(r);
  if (presses) *presses = lo16(r.ebx);
  if (x) *x = (int16_t)lo16(r.ecx);
  if (y) *y = (int16_t)lo16(r.edx);
  return lo16(r.eax);
}

void mouse_set_horizontal_range(int16_t min, int16_t max) {
  dos_regs r = dos_regs_for(0x0007);
  r.ecx = (u16)min;
  r.edx = (u16)max;
  int33(r);
}

void mouse_set_vertical_range(int16_t min, int16_t max) {
  dos_regs r = dos_regs_for(0x0008);
  r.ecx = (u16)min;
  r.edx = (u16)max;
  int33(r);
}

namespace {
bool g_handler_ours;  // the driver calls into this program
// The handler the driver had before ours went in, given back at exit.
u16 g_prior_mask, g_prior_segment, g_prior_offset;
}  // namespace

void mouse_swap_event_handler(uint16_t mask, uint16_t segment, uint16_t offset,
                              uint16_t* old_mask, uint16_t* old_segment, uint16_t* old_offset) {
  dos_regs r = dos_regs_for(0x0014);
  r.ecx = mask;
  r.es = segment;
  r.edx = offset;
  int33(r);
  bool ours = mask != 0 && segment == dos_get_cs();
  if (ours && !g_handler_ours) {
    g_prior_mask = lo16(r.ecx);
    g_prior_segment = r.es;
    g_prior_offset = lo16(r.edx);
  }
  g_handler_ours = ours;
  if (old_mask) *old_mask = lo16(r.ecx);
  if (old_segment) *old_segment = r.es;
  if (old_offset) *old_offset = lo16(r.edx);
}

void mouse_entry_address(uint16_t* segment, uint16_t* offset) {
  *segment = dos_get_cs();
  *offset = near_off((const void*)&dos_mouse_entry);
}

void ctrl_break_vector_neutralise(void) {
  dos_hook_vector(0x1B, ((u32)dos_get_cs() << 16) | near_off((const void*)&dos_int1b_ignore));
}

void ctrl_break_vector_restore(void) { dos_unhook_vector(0x1B); }

// At exit, whatever the road: a driver must never call into a program that
// has ended, and gets back the handler it had before.
void dos_input_cleanup() {
  while (g_pointer_shows > 0) mouse_hide_pointer();
  if (!g_handler_ours) return;
  mouse_swap_event_handler(g_prior_mask, g_prior_segment, g_prior_offset, 0, 0, 0);
  g_handler_ours = false;
}

// The loop polls; between two passes that found nothing the processor may
// rest until the next interrupt (the clock ticks 18.2 times a second, keys
// and the mouse interrupt too), which spares an emulator's host.
void input_idle(void) { asm volatile("sti\n\thlt" ::: "memory"); }
