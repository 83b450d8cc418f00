// DOS services through INT 21h: files, directory search, drives, date and
// time, the critical-error handler and Ctrl-Break checking.
#include "platform/dosfile.h"

#include "platform/dos/dosrt.h"

extern "C" void dos_int24_fail();
void dos_hook_vector(u8 n, u32 farptr);
void dos_unhook_vector(u8 n);

namespace {
int16_t result(const dos_regs& r) { return carry(r) ? -(int16_t)lo16(r.eax) : (int16_t)lo16(r.eax); }
}  // namespace

int16_t dos_open(const char* path, uint8_t mode) {
  dos_regs r = dos_regs_for(0x3D00 | (mode & 3));
  r.edx = near_off(path);
  int21(r);
  return result(r);
}

int16_t dos_create(const char* path) {
  dos_regs r = dos_regs_for(0x3C00);
  r.ecx = 0;
  r.edx = near_off(path);
  int21(r);
  return result(r);
}

int16_t dos_close(int16_t handle) {
  dos_regs r = dos_regs_for(0x3E00);
  r.ebx = (u16)handle;
  int21(r);
  return carry(r) ? -(int16_t)lo16(r.eax) : 0;
}

int16_t dos_delete(const char* path) {
  dos_regs r = dos_regs_for(0x4100);
  r.edx = near_off(path);
  int21(r);
  return carry(r) ? (int16_t)lo16(r.eax) : 0;
}

int32_t dos_read(int16_t handle, void* buf, uint16_t len) {
  dos_regs r = dos_regs_for(0x3F00);
  r.ebx = (u16)handle;
  r.ecx = len;
  r.edx = near_off(buf);
  int21(r);
  return carry(r) ? -(int32_t)lo16(r.eax) : (int32_t)lo16(r.eax);
}

int16_t stdin_read_char(void) {
  char line[130];  // DOS's console line holds 128 characters with CR LF
  int32_t n = dos_read(0, line, sizeof line);
  return n > 0 ? (u8)line[0] : -1;
}

int32_t dos_write(int16_t handle, const void* buf, uint16_t len) {
  dos_regs r = dos_regs_for(0x4000);
  r.ebx = (u16)handle;
  r.ecx = len;
  r.edx = near_off(buf);
  int21(r);
  return carry(r) ? -(int32_t)lo16(r.eax) : (int32_t)lo16(r.eax);
}

// The search state lives in the record itself: it is the disk transfer area
// of the search, laid out as DOS lays it out.
int16_t dos_find_first(const char* pattern, uint16_t attrib, dos_find_data* found) {
  dos_regs r = dos_regs_for(0x1A00);
  r.edx = near_off(found);
  int21(r);
  r = dos_regs_for(0x4E00);
  r.ecx = attrib;
  r.edx = near_off(pattern);
  int21(r);
  return carry(r) ? (int16_t)lo16(r.eax) : 0;
}

int16_t dos_find_next(dos_find_data* found) {
  dos_regs r = dos_regs_for(0x1A00);
  r.edx = near_off(found);
  int21(r);
  r = dos_regs_for(0x4F00);
  int21(r);
  return carry(r) ? (int16_t)lo16(r.eax) : 0;
}

int16_t dos_disk_free(uint8_t drive, dos_disk_space* space) {
  dos_regs r = dos_regs_for(0x3600);
  r.edx = drive;
  int21(r);
  if (lo16(r.eax) == 0xFFFF) return -1;
  space->sectors_per_cluster = lo16(r.eax);
  space->available_clusters = lo16(r.ebx);
  space->bytes_per_sector = lo16(r.ecx);
  space->total_clusters = lo16(r.edx);
  return 0;
}

uint8_t dos_get_drive(void) {
  dos_regs r = dos_regs_for(0x1900);
  int21(r);
  return (u8)r.eax;
}

uint8_t dos_set_drive(uint8_t drive) {
  dos_regs r = dos_regs_for(0x0E00);
  r.edx = drive;
  int21(r);
  return (u8)r.eax;
}

int16_t dos_get_cwd(uint8_t drive, char* buf) {
  dos_regs r = dos_regs_for(0x4700);
  r.edx = drive;
  r.esi = near_off(buf);
  int21(r);
  return carry(r) ? (int16_t)lo16(r.eax) : 0;
}

int16_t dos_chdir(const char* path) {
  dos_regs r = dos_regs_for(0x3B00);
  r.edx = near_off(path);
  int21(r);
  return carry(r) ? (int16_t)lo16(r.eax) : 0;
}

int16_t dos_drive_removable(uint8_t drive) {
  dos_regs r = dos_regs_for(0x4408);
  r.ebx = drive;
  int21(r);
  if (carry(r)) return -(int16_t)lo16(r.eax);
  return lo16(r.eax) == 0 ? 1 : 0;
}

int16_t dos_drive_remote(uint8_t drive) {
  dos_regs r = dos_regs_for(0x4409);
  r.ebx = drive;
  int21(r);
  if (carry(r)) return -(int16_t)lo16(r.eax);
  return (r.edx & 0x1000) ? 1 : 0;
}

int16_t dos_drive_mapped_elsewhere(uint8_t drive) {
  dos_regs r = dos_regs_for(0x440E);
  r.ebx = drive;
  int21(r);
  if (carry(r)) return -(int16_t)lo16(r.eax);
  // AL: 0 when the device has this letter alone, else the letter (1 = A:)
  // it was last used by.
  u8 last = (u8)r.eax;
  return last != 0 && last != drive ? 1 : 0;
}

void dos_get_date(dos_date* date) {
  dos_regs r = dos_regs_for(0x2A00);
  int21(r);
  date->year = lo16(r.ecx);
  date->month = (u8)(r.edx >> 8);
  date->day = (u8)r.edx;
  date->weekday = (u8)r.eax;
}

void dos_get_time(dos_time* time) {
  dos_regs r = dos_regs_for(0x2C00);
  int21(r);
  time->hour = (u8)(r.ecx >> 8);
  time->minute = (u8)r.ecx;
  time->second = (u8)(r.edx >> 8);
  time->hundredths = (u8)r.edx;
}

// Installs nest: the program holds the handler for a whole run, and the
// file dialog's own install and remove around its drive test must not take
// it away.
static u16 g_critical_depth;

void critical_error_handler_install(void) {
  if (g_critical_depth++ == 0)
    dos_hook_vector(0x24, ((u32)dos_get_cs() << 16) | (u16)(u32)&dos_int24_fail);
}

void critical_error_handler_remove(void) {
  if (g_critical_depth == 0) return;
  if (--g_critical_depth == 0) dos_unhook_vector(0x24);
}

uint8_t dos_get_break_check(void) {
  dos_regs r = dos_regs_for(0x3300);
  int21(r);
  return (u8)r.edx;
}

// The BREAK state found before the program first changed it: dos_exit puts
// it back, whichever road leads there.
static u8 g_break_at_start;
static bool g_break_changed;

void dos_break_check_restore() {
  if (!g_break_changed) return;
  dos_set_break_check(g_break_at_start);
  g_break_changed = false;
}

void dos_set_break_check(uint8_t on) {
  if (!g_break_changed) {
    g_break_at_start = dos_get_break_check();
    g_break_changed = true;
  }
  dos_regs r = dos_regs_for(0x3301);
  r.edx = on ? 1 : 0;
  int21(r);
}
