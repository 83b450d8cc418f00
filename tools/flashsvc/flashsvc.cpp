// FLASHSVC.COM <machine folder>: a resident BIOS flash service for DOS.
//
// Reads machine.ini and the area files of the folder (the virtual PC's
// format), hooks INT 15h and answers AH=DBh functions 00h-04h from them; every
// other AH goes on to the previous handler at once. The area files are the
// flash: they are read on each read, and erase and program write them back,
// so their contents stay between runs and move between the two machines.
// Function 03h copies the flash routine (platform/flash_routine.h) into the
// caller's buffer; the routine far-calls back into routine_entry below.
// Private function F0h answers the routine (AX, BX and ES only); F1h tells
// a second run that the service is already resident and where.
//
// FLASHSVC /U removes the resident copy again (when INT 15h still leads to
// it), so that one DOS session can try several machines.
//
// Exit status: 0 resident (or removed), 1 already resident (or nothing to
// remove), 2 usage, bad profile or area files (nothing stays resident).
#include <stdio.h>
#include <string.h>

#include "common/area_image.h"
#include "common/machine_profile.h"
#include "platform/dos/dosrt.h"
#include "platform/dosfile.h"
#include "platform/flash_routine.h"
#include "platform/dos/isr_frame.h"
#include "platform/platform.h"

// The interrupt and far-call entries of stubs.S and what they chain to.
extern "C" {
void int15_entry();
void routine_entry();
void break_entry();
void critical_entry();
extern u32 old15;
}

namespace {

const u16 default_routine_size = 2048;
const u8 failed = 1;
const u16 version = 1;

// The longest full path (drive, folders, name) DOS opens: "C:\", 63 more
// characters of folders as DOS keeps a current directory, "\" and an 8.3 name.
const unsigned dos_path_max = 79;

machine_profile g_profile;
char g_folder[profile_path_max];  // a full DOS path with a trailing backslash
// An area file's full path, built for each call: the folder and a contents
// value always fit, so nothing is ever cut; install refuses a path too long
// for DOS (check_area_files).
char g_path[sizeof g_folder + profile_path_max];
u8 g_buf[2048];                   // area file pieces
u32 g_read_calls, g_erase_calls, g_program_calls;

void set_ax(dos_frame* f, u16 v) { f->eax = (f->eax & 0xFFFF0000u) | v; }
void set_ah(dos_frame* f, u8 v) { f->eax = (f->eax & 0xFFFF00FFu) | ((u32)v << 8); }
void set_bx(dos_frame* f, u16 v) { f->ebx = (f->ebx & 0xFFFF0000u) | v; }
void set_dx(dos_frame* f, u16 v) { f->edx = (f->edx & 0xFFFF0000u) | v; }
void answer(dos_frame* f, bool carry_set, u8 ah) {
  set_ah(f, ah);
  if (carry_set) f->flags |= dos_flag_carry;
  else f->flags &= ~dos_flag_carry;
}
u32 linear(u16 seg, u32 off) { return ((u32)seg << 4) + (u16)off; }

// Files are opened in our own process, whoever called the service, with our
// own Ctrl-C (ignored) and critical-error (fail the call) handlers: the
// caller's would end the process DOS takes for the current one, ours. The
// caller's process and handlers come back afterwards.
struct own_psp {
  u16 saved;
  u32 saved_break, saved_critical;
  own_psp() {
    dos_regs r = dos_regs_for(0x5100);
    int21(r);
    saved = lo16(r.ebx);
    saved_break = dos_get_vector(0x23);
    saved_critical = dos_get_vector(0x24);
    dos_set_vector(0x23, ((u32)dos_get_cs() << 16) | near_off((const void*)&break_entry));
    dos_set_vector(0x24, ((u32)dos_get_cs() << 16) | near_off((const void*)&critical_entry));
    set(_psp_seg);
  }
  ~own_psp() {
    set(saved);
    dos_set_vector(0x24, saved_critical);
    dos_set_vector(0x23, saved_break);
  }
  static void set(u16 psp) {
    dos_regs r = dos_regs_for(0x5000);
    r.ebx = psp;
    int21(r);
  }
};

// An area file's full path. A path rooted without a drive is on the machine
// folder's drive, fixed at install: the current drive changes under the
// service as its callers move about (korvane's file dialogs do).
const char* area_path(const profile_area& a) {
  size_t keep = a.contents[1] == ':' ? 0 : a.contents[0] == '\\' ? 2 : strlen(g_folder);
  memcpy(g_path, g_folder, keep);
  strcpy(g_path + keep, a.contents);
  return g_path;
}

profile_area* area_of_type(u8 type) {
  for (int i = 0; i < g_profile.area_count; ++i)
    if (g_profile.areas[i].info.logical_area_type == type) return &g_profile.areas[i];
  return 0;
}
int area_number(const profile_area* a) { return (int)(a - g_profile.areas) + 1; }

bool seek(int16_t h, u32 pos) {
  dos_regs r = dos_regs_for(0x4200);
  r.ebx = (u16)h;
  r.ecx = pos >> 16;
  r.edx = pos & 0xFFFF;
  int21(r);
  return !carry(r);
}

// Reads [start, start + len) of an area file straight into memory at `dst`
// (linear), in DOS calls as large as a segment allows in whole sectors: a
// call costs the caller time of its own (DOSBox charges up to a millisecond
// of guest time each), and whole sectors keep the next read on a sector
// boundary, which DOS can move straight into the caller's memory.
const u16 area_read_piece = 0xFE00;

bool area_read(const profile_area& a, u32 start, u32 len, u32 dst) {
  own_psp psp;
  int16_t h = dos_open(area_path(a), dos_read_only);
  if (h < 0) return false;
  bool ok = seek(h, start);
  for (u32 done = 0; ok && done < len;) {
    u32 want = len - done > area_read_piece ? area_read_piece : len - done;
    dos_regs r = dos_regs_for(0x3F00);
    r.ebx = (u16)h;
    r.ecx = want;
    r.ds = lin_seg(dst + done);
    r.edx = lin_off(dst + done);
    int21(r);
    ok = !carry(r) && lo16(r.eax) == want;
    done += want;
  }
  dos_close(h);
  return ok;
}

// The log of routine calls, events.log in the machine folder (as on the host).
void event(const char* line) {
  own_psp psp;
  char path[profile_path_max + 12];
  snprintf(path, sizeof path, "%sevents.log", g_folder);
  int16_t h = dos_open(path, dos_write_only);
  if (h < 0) h = dos_create(path);
  if (h < 0) return;
  dos_regs r = dos_regs_for(0x4202);  // to the end
  r.ebx = (u16)h;
  int21(r);
  dos_write(h, line, (u16)strlen(line));
  dos_write(h, "\r\n", 2);
  dos_close(h);
}

// Erase: every byte of the area becomes FFh.
bool area_erase(const profile_area& a) {
  own_psp psp;
  int16_t h = dos_open(area_path(a), dos_read_write);
  if (h < 0) return false;
  memset(g_buf, 0xFF, sizeof g_buf);
  bool ok = true;
  for (u32 done = 0; ok && done < a.info.logical_area_size;) {
    u32 n = a.info.logical_area_size - done;
    if (n > sizeof g_buf) n = sizeof g_buf;
    ok = dos_write(h, g_buf, (u16)n) == (int32_t)n;
    done += n;
  }
  return dos_close(h) == 0 && ok;
}

// Program: flash cells only go from 1 to 0, so each byte becomes old AND new;
// then what was written is compared with the image. 0, 4 (not as the image)
// or 1 (the file could not be written).
u8 area_program(const profile_area& a, u32 start, u32 len, u32 src) {
  own_psp psp;
  int16_t h = dos_open(area_path(a), dos_read_write);
  if (h < 0) return failed;
  u8 image[256];
  bool verified = true, ok = true;
  for (u32 done = 0; ok && done < len;) {
    u16 n = len - done > sizeof g_buf ? (u16)sizeof g_buf : (u16)(len - done);
    ok = seek(h, start + done) && dos_read(h, g_buf, n) == n;
    for (u16 i = 0; ok && i < n; i += sizeof image) {
      u16 m = (u16)(n - i) > sizeof image ? (u16)sizeof image : (u16)(n - i);
      u32 at = src + done + i;
      far_to_near(image, lin_seg(at), lin_off(at), m);
      for (u16 j = 0; j < m; ++j) {
        g_buf[i + j] &= image[j];
        verified &= g_buf[i + j] == image[j];
      }
    }
    ok = ok && seek(h, start + done) && dos_write(h, g_buf, n) == n;
    done += n;
  }
  ok = dos_close(h) == 0 && ok;
  return !ok ? failed : verified ? 0 : 4;
}

// ---------------------------------------------------------------- INT 15h AH=DBh
void fn_read(dos_frame* f) {
  u32 call = ++g_read_calls;
  area_image h;
  far_to_near(&h, f->ds, lo16(f->esi), sizeof h);
  profile_area* a = area_of_type(h.log_area_type);
  bool ok = g_profile.present && call != g_profile.faults.read_fails && a &&
            (unsigned long long)h.start_addr + h.file_data_len <= a->info.logical_area_size &&
            area_read(*a, h.start_addr, h.file_data_len, linear(f->es, f->edi));
  if (ok && g_profile.faults.read_res_str[0]) {
    char res[16] = {};
    memcpy(res, g_profile.faults.read_res_str, strlen(g_profile.faults.read_res_str));
    near_to_far(f->ds, lo16(f->esi) + 112, res, sizeof res);
  }
  answer(f, !ok, ok ? 0 : failed);
}

void fn_area_info(dos_frame* f) {
  u8 n = (u8)f->ecx;
  bool ok = g_profile.present && n >= 1 && n <= g_profile.area_count &&
            n != g_profile.faults.area_info_fails;
  if (ok) {
    f->es = dos_get_ds();
    f->edi = (f->edi & 0xFFFF0000u) | near_off(&g_profile.areas[n - 1].info);
  }
  answer(f, !ok, ok ? 0 : failed);
}

u16 routine_size() {
  if (!g_profile.present) return 0;
  return g_profile.faults.routine_size >= 0 ? (u16)g_profile.faults.routine_size
                                            : default_routine_size;
}

void fn_routine_size(dos_frame* f) {
  u16 size = routine_size();
  if (size) set_bx(f, size);
  answer(f, size == 0, size ? 0 : failed);
}

void fn_prepare(dos_frame* f) {
  const profile_faults& ft = g_profile.faults;
  if (!g_profile.present || ft.prepare_carry) {
    answer(f, true, 0);  // carry with AH 0: the caller reads 1
    return;
  }
  area_image h;
  far_to_near(&h, f->ds, lo16(f->esi), sizeof h);
  profile_area* a = area_of_type(h.log_area_type);
  u8 verdict = flash_prepare_verdict(&h, a != nullptr, a ? a->info.logical_area_size : 0);
  if (ft.prepare_status >= 0) verdict = (u8)ft.prepare_status;

  u16 size = routine_size();
  u32 dst = linear(f->es, f->edi);
  memset(g_buf, 0, sizeof g_buf);
  for (u16 done = 0; done < size;) {
    u16 n = (u16)(size - done) > sizeof g_buf ? (u16)sizeof g_buf : (u16)(size - done);
    near_to_far(lin_seg(dst + done), lin_off(dst + done), g_buf, n);
    done += n;
  }
  u8 routine[flash_routine_size_min];
  flash_routine_build(routine, "standard");
  near_to_far(lin_seg(dst), lin_off(dst), routine,
              size < sizeof routine ? size : (u16)sizeof routine);
  set_bx(f, ft.reserve_kb);
  set_dx(f, ft.before_reset ? 0xFFFF : 0);
  answer(f, false, verdict);
}

void fn_service_info(dos_frame* f) {
  if (!g_profile.present) {
    answer(f, true, 0x86);
    return;
  }
  const machine_profile& p = g_profile;
  set_ax(f, (u16)(p.status << 8 | p.version));
  f->ecx = (f->ecx & 0xFFFF0000u) | (u16)(p.recovery << 8 | p.id_kind);
  set_bx(f, (u16)((u8)p.system_id[1] << 8 | (u8)p.system_id[0]));
  set_dx(f, (u16)((u8)p.system_id[3] << 8 | (u8)p.system_id[2]));
  answer(f, false, p.status);
}

}  // namespace

extern "C" DOS_ASMCALL u32 int15_handler(dos_frame* f) {
  switch ((u8)f->eax) {
    case 0x00: fn_read(f); break;
    case 0x01: fn_area_info(f); break;
    case 0x02: fn_routine_size(f); break;
    case 0x03: fn_prepare(f); break;
    case 0x04: fn_service_info(f); break;
    case flash_routine_entry_function:
      set_ax(f, flash_routine_entry_signature);
      f->es = dos_get_cs();
      set_bx(f, near_off((const void*)&routine_entry));
      f->flags &= ~dos_flag_carry;  // AX, BX and ES only: the routine keeps the rest
      break;
    case flash_routine_entry_function + 1:  // for FLASHSVC /U
      set_ax(f, flash_routine_entry_signature);
      f->es = dos_get_cs();
      set_bx(f, near_off(&old15));
      f->ecx = (f->ecx & 0xFFFF0000u) | version;
      f->flags &= ~dos_flag_carry;
      break;
    default:
      answer(f, true, 0x86);  // not a function of this service
  }
  return 0;
}

// The flash routine's far call: AX = function, CH = unattended, ES:DI =
// reserve, DS:SI = image, BX:DX = scratch; the answer is AH.
extern "C" DOS_ASMCALL u32 routine_handler(dos_frame* f) {
  // The routine's name, from the header before its far call.
  char name[flash_routine_name_max + 1] = "?";
  u16 start = f->ip - flash_routine_return_offset;
  char head[flash_routine_header_size];
  far_to_near(head, f->cs, start + flash_routine_header_offset, sizeof head);
  if (!memcmp(head, flash_routine_magic, sizeof flash_routine_magic)) {
    memcpy(name, head + sizeof flash_routine_magic, flash_routine_name_max);
    name[flash_routine_name_max] = 0;
  }
  u16 function = lo16(f->eax);
  static const char* fn_names[] = {"erase", "program", "before_reset"};
  char ev[160];
  int n = function <= 2 ? snprintf(ev, sizeof ev, "routine name=%s fn=%s", name, fn_names[function])
                        : snprintf(ev, sizeof ev, "routine name=%s fn=%u", name, function);
  u8 ah = failed;
  const profile_faults& ft = g_profile.faults;
  area_image h;
  far_to_near(&h, f->ds, lo16(f->esi), sizeof h);
  profile_area* a = area_of_type(h.log_area_type);
  const char* fault = 0;
  if (function == 2) {
    ah = 0;
  } else if (function > 2) {
    fault = "no such function";
  } else {
    n += snprintf(ev + n, sizeof ev - n, " unattended=%u", (unsigned)(u8)(f->ecx >> 8));
    if (ft.reserve_kb && f->es == 0) fault = "no reserve block";
    else if (!a) fault = "no area of the image's type";
  }
  if (!fault && function == 0) {
    n += snprintf(ev + n, sizeof ev - n, " area=%d", area_number(a));
    if (++g_erase_calls == ft.erase_fails) fault = "fault";
    else ah = area_erase(*a) ? 0 : failed;
  } else if (!fault && function == 1) {
    u32 start = h.start_addr, len = h.file_data_len;
    if (a->info.update_load_all) start = 0, len = a->info.logical_area_size;
    n += snprintf(ev + n, sizeof ev - n, " area=%d start=%lu len=%lu", area_number(a),
                  (unsigned long)start, (unsigned long)len);
    u32 call = ++g_program_calls;
    if (call == ft.program_fails) fault = "fault";
    else if ((unsigned long long)start + len > a->info.logical_area_size) fault = "outside the area";
    else {
      ah = area_program(*a, start, len, linear(f->ds, f->esi) + sizeof(area_image));
      if (ah == 0 && call == ft.verify_fails) ah = 4;
    }
  }
  if (fault) {
    ah = failed;
    snprintf(ev + n, sizeof ev - n, " result=1 (%s)", fault);
  } else if (function != 2) {
    snprintf(ev + n, sizeof ev - n, " result=%u", (unsigned)ah);
  }
  event(ev);
  set_ah(f, ah);
  return 0;
}

namespace {

// The folder as a full DOS path with a trailing backslash.
DOS_TRANSIENT bool full_folder(const char* arg, char* out) {
  char given[profile_path_max];
  if (strlen(arg) + 2 > sizeof given) return false;
  strcpy(given, arg);
  size_t n = strlen(given);
  while (n > 3 && (given[n - 1] == '\\' || given[n - 1] == '/')) given[--n] = 0;
  char canon[128];
  dos_regs r = dos_regs_for(0x6000);  // truename
  r.esi = near_off(given);
  r.edi = near_off(canon);
  int21(r);
  if (carry(r)) return false;
  n = strlen(canon);
  if (n + 2 > profile_path_max) return false;
  strcpy(out, canon);
  if (n && out[n - 1] != '\\') strcat(out, "\\");
  return true;
}

// Each area file must exist with the area's size; a missing one is created.
DOS_TRANSIENT bool check_area_files(const char* ini, char* error, u16 error_size) {
  for (int i = 0; i < g_profile.area_count; ++i) {
    const profile_area& a = g_profile.areas[i];
    const char* path = area_path(a);
    u32 size = a.info.logical_area_size;
    if (strlen(path) > dos_path_max) {
      snprintf(error, error_size, "%s:%u: area file %s is longer than DOS can open (%u characters, at most %u)",
               ini, (unsigned)a.line, path, (unsigned)strlen(path), dos_path_max);
      return false;
    }
    if (a.contents[0] == '\\' && g_folder[1] != ':') {
      snprintf(error, error_size, "%s:%u: area file %s is rooted, but the machine folder is on no drive letter",
               ini, (unsigned)a.line, a.contents);
      return false;
    }
    // A drive DOS lacks (DOS's truename calls it a missing path).
    bool no_drive = path[1] == ':' && dos_drive_remote((u8)(path[0] - 'A' + 1)) == -15;
    char canon[128];
    dos_regs t = dos_regs_for(0x6000);  // truename: DOS takes the path, or says why not
    t.esi = near_off(path);
    t.edi = near_off(canon);
    if (!no_drive) int21(t);
    if (no_drive || carry(t)) {
      if (no_drive || lo16(t.eax) == 15)
        snprintf(error, error_size, "%s:%u: area file %s is on a drive DOS does not have", ini,
                 (unsigned)a.line, path);
      else
        snprintf(error, error_size, "%s:%u: area file %s is no path DOS can open (error %u)", ini,
                 (unsigned)a.line, path, (unsigned)lo16(t.eax));
      return false;
    }
    int16_t h = dos_open(path, dos_read_only);
    if (h >= 0) {
      dos_regs r = dos_regs_for(0x4202);
      r.ebx = (u16)h;
      int21(r);
      u32 have = ((u32)lo16(r.edx) << 16) | lo16(r.eax);
      dos_close(h);
      if (have != size) {
        snprintf(error, error_size,
                 "%s:%u: area file %s holds %lu bytes, not the area's %lu (remove it to start the "
                 "area afresh)",
                 ini, (unsigned)a.line, path, (unsigned long)have, (unsigned long)size);
        return false;
      }
      continue;
    }
    // A big area takes a while to write (32 MiB: 40 s in DOSBox).
    printf("FLASHSVC: creating area file %s (%lu KB)\n", path, (unsigned long)((size + 1023) / 1024));
    fflush(stdout);
    h = dos_create(path);
    bool ok = h >= 0;
    for (u32 done = 0; ok && done < size;) {
      u16 n = size - done > (u32)sizeof g_buf ? (u16)sizeof g_buf : (u16)(size - done);
      for (u16 j = 0; j < n; ++j) g_buf[j] = pattern_byte(i + 1, done + j);
      ok = dos_write(h, g_buf, n) == n;
      done += n;
    }
    if (h >= 0 && dos_close(h) != 0) ok = false;
    if (!ok) {
      snprintf(error, error_size, "%s:%u: area file %s cannot be created", ini, (unsigned)a.line,
               path);
      return false;
    }
  }
  return true;
}

// The resident copy's segment and where it keeps the previous INT 15h
// vector, or false when none is resident.
DOS_TRANSIENT bool resident_copy(u16* segment, u16* old_vector_at) {
  dos_regs r = dos_regs_for(0xDB00 | (flash_routine_entry_function + 1));
  r.flags = dos_flag_carry;
  dos_int86(0x15, &r);
  if (carry(r) || lo16(r.eax) != flash_routine_entry_signature) return false;
  *segment = r.es;
  *old_vector_at = lo16(r.ebx);
  return true;
}

// FLASHSVC /U: the resident copy goes, when INT 15h still leads to it.
DOS_TRANSIENT int uninstall() {
  u16 seg, at;
  if (!resident_copy(&seg, &at)) {
    printf("FLASHSVC: not resident; nothing removed.\n");
    return 1;
  }
  if ((u16)(dos_get_vector(0x15) >> 16) != seg) {
    printf("FLASHSVC: another program has hooked INT 15h since; not removed.\n");
    return 1;
  }
  dos_set_vector(0x15, peekl(seg, at));
  dos_regs r = dos_regs_for(0x4900);
  r.es = seg;  // the resident program's PSP: a .COM runs in it
  int21(r);
  printf("FLASHSVC: removed.\n");
  return 0;
}

}  // namespace

DOS_TRANSIENT int program_main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '?' || !strcmp(argv[1], "/?")) {
    printf("FLASHSVC: the BIOS flash service of a machine folder, resident.\n"
           "Usage: FLASHSVC <folder with machine.ini>   install\n"
           "       FLASHSVC /U                          remove\n");
    return 2;
  }
  if (!strcasecmp(argv[1], "/U")) return uninstall();
  u16 seg, at;
  if (resident_copy(&seg, &at)) {
    printf("FLASHSVC: already resident; nothing installed.\n");
    return 1;
  }
  if (!full_folder(argv[1], g_folder)) {
    printf("FLASHSVC: %s: not a usable folder; not installed.\n", argv[1]);
    return 2;
  }
  char ini[profile_path_max + 12];
  snprintf(ini, sizeof ini, "%smachine.ini", g_folder);
  char text[profile_text_max + 1];  // on the stack, which does not stay resident
  int16_t h = dos_open(ini, dos_read_only);
  if (h < 0) {
    printf("FLASHSVC: %s: cannot read the machine profile; not installed.\n", ini);
    return 2;
  }
  int32_t len = dos_read(h, text, sizeof text - 1);
  char extra;
  bool too_long = len == (int32_t)sizeof text - 1 && dos_read(h, &extra, 1) == 1;
  dos_close(h);
  if (len < 0 || too_long) {
    printf("FLASHSVC: %s: %s; not installed.\n", ini,
           len < 0 ? "cannot read the machine profile" : "the profile is over 8192 bytes");
    return 2;
  }
  char error[400];  // room to quote a bad value of a few hundred characters
  if (machine_profile_parse(text, (u16)len, ini, 0, &g_profile, error, sizeof error) != 0) {
    printf("FLASHSVC: %s\nFLASHSVC: not installed.\n", error);
    return 2;
  }
  // The resident service opens the files in the form DOS opens.
  for (int i = 0; i < g_profile.area_count; ++i) {
    profile_area& a = g_profile.areas[i];
    char form[sizeof a.contents];
    machine_contents_dos_form(a.contents, form);
    strcpy(a.contents, form);
  }
  if (!check_area_files(ini, error, sizeof error)) {
    printf("FLASHSVC: %s\nFLASHSVC: not installed.\n", error);
    return 2;
  }
  {  // a fresh log of routine calls
    char path[profile_path_max + 12];
    snprintf(path, sizeof path, "%sevents.log", g_folder);
    int16_t e = dos_create(path);
    if (e >= 0) dos_close(e);
  }
  old15 = dos_get_vector(0x15);
  dos_set_vector(0x15, ((u32)dos_get_cs() << 16) | near_off((const void*)&int15_entry));
  printf("FLASHSVC: flash service of %s resident (%u areas, system id %.4s).\n", g_folder,
         (unsigned)g_profile.area_count, g_profile.system_id);
  fflush(stdout);

  // The handles inherited from the shell (standard input, output, error,
  // AUX and PRN, and a file the output was redirected to) are closed: a
  // resident program that kept them would hold DOS's file table entries for
  // good, and each install would take more. The service opens its own files.
  for (u16 handle = 0; handle < 5; ++handle) {
    dos_regs c = dos_regs_for(0x3E00);
    c.ebx = handle;
    int21(c);
  }
  dos_stay_resident();
}
