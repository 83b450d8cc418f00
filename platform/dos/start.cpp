// Start of a DOS program: the command line into argv, program_main, exit.
#include "platform/dos/dosrt.h"
#include "platform/platform.h"

extern "C" {
u16 _psp_seg;
}
void dos_stdio_flush();
void dos_restore_vectors();

void far_to_near(void* dst, u16 seg, u16 off, u16 n) {
  u32 si = off, cx = n;
  asm volatile("pushw %%ds\n\tmov %w3,%%ds\n\trep movsb\n\tpopw %%ds"
               : "+D"(dst), "+S"(si), "+c"(cx) : "r"(seg) : "memory");
}
void near_to_far(u16 seg, u16 off, const void* src, u16 n) {
  u32 di = off, cx = n;
  asm volatile("pushw %%es\n\tmov %w3,%%es\n\trep movsb\n\tpopw %%es"
               : "+D"(di), "+S"(src), "+c"(cx) : "r"(seg) : "memory");
}

u32 dos_get_vector(u8 n) {
  dos_regs r = dos_regs_for(0x3500 | n);
  int21(r);
  return ((u32)r.es << 16) | lo16(r.ebx);
}
void dos_set_vector(u8 n, u32 farptr) {
  dos_regs r = dos_regs_for(0x2500 | n);
  r.edx = lo16(farptr);
  r.ds = (u16)(farptr >> 16);
  int21(r);
}

// Vectors the program changed while it ran go back at any exit; the
// implementations register them here (see video.cpp, input.cpp).
namespace {
struct saved_vector {
  u8 number;
  u32 old;
};
saved_vector g_saved[8];
int g_saved_count;
}  // namespace

extern "C" void dos_int23_ignore();

namespace {
void hook(u8 n, u32 farptr) {
  for (int i = 0; i < g_saved_count; ++i)
    if (g_saved[i].number == n) {
      dos_set_vector(n, farptr);
      return;
    }
  if (g_saved_count == (int)(sizeof g_saved / sizeof g_saved[0])) return;
  g_saved[g_saved_count].number = n;
  g_saved[g_saved_count].old = dos_get_vector(n);
  ++g_saved_count;
  dos_set_vector(n, farptr);
}
// The keyboard BIOS notes a Ctrl-Break in bit 7 of 0040:0071h before it
// calls INT 1Bh. While our INT 1Bh ignored it, nothing took the note away;
// DOS looks at it on its next call and would act on a Ctrl-Break the program
// never took (FreeCOM asks "Terminate batch file?" after a normal end).
const u16 bios_data_seg = 0x40, bios_break_flag = 0x71;

void unhook(u8 n) {
  for (int i = 0; i < g_saved_count; ++i)
    if (g_saved[i].number == n) {
      dos_set_vector(n, g_saved[i].old);
      g_saved[i] = g_saved[--g_saved_count];
      if (n == 0x1B)
        pokeb(bios_data_seg, bios_break_flag, peekb(bios_data_seg, bios_break_flag) & 0x7F);
      return;
    }
}
}  // namespace

// While any vector leads into the program, Ctrl-C may not end it behind
// dos_exit's back (DOS would free the memory the vectors point into), so
// INT 23h is ignored until the last one is put back. INT 24h needs no such
// care: DOS itself puts back 22h to 24h from the PSP whenever a program ends,
// so the critical-error handler can stay in place for a whole run while
// Ctrl-C still ends the program where DOS reads the console for it.
static bool restored_by_dos(u8 n) { return n >= 0x22 && n <= 0x24; }

void dos_hook_vector(u8 n, u32 farptr) {
  hook(n, farptr);
  if (!restored_by_dos(n)) hook(0x23, ((u32)dos_get_cs() << 16) | (u16)(u32)&dos_int23_ignore);
}
void dos_unhook_vector(u8 n) {
  unhook(n);
  for (int i = 0; i < g_saved_count; ++i)
    if (!restored_by_dos(g_saved[i].number)) return;
  unhook(0x23);
}
void dos_restore_vectors() {
  while (g_saved_count) unhook(g_saved[g_saved_count - 1].number);
}

// In programs that use the mouse driver (input.cpp); weak, so that others
// do not pull it in.
void dos_input_cleanup() __attribute__((weak));
// In programs that change DOS's BREAK state (dosfile.cpp); weak likewise.
void dos_break_check_restore() __attribute__((weak));

// Everything the program changed outside itself that DOS does not put back
// when a program ends: the mouse driver's event handler, BREAK, INT 1Bh (and
// 23h/24h, which DOS restores anyway).
static void put_back_machine_state() {
  if (dos_input_cleanup) dos_input_cleanup();
  if (dos_break_check_restore) dos_break_check_restore();
  dos_restore_vectors();
}

[[noreturn]] void dos_exit(int status) {
  dos_stdio_flush();
  put_back_machine_state();
  dos_regs r = dos_regs_for(0x4C00 | (u8)status);
  int21(r);
  for (;;) {
  }
}

// The roads out that do not pass dos_exit: INT 21h/4Ch or INT 20h from
// anywhere, Ctrl-C when DOS's INT 23h ends the program, a critical error that
// DOS ends with Abort (it makes Fail an Abort where Fail is not allowed).
// DOS takes each one through the terminate address in the PSP (offset 0Ah),
// which it also copies to INT 22h; an .EXE points it at
// dos_terminate_entry (crt0_exe.S), which calls dos_terminate_cleanup and
// goes on to the address found here. The resident .COM tools do not: their
// vectors must stay when they go resident (and their start-up has neither).
extern "C" {
void dos_terminate_entry() __attribute__((weak));
extern char dos_parent_terminate[] __attribute__((weak));  // code segment: seg << 16 | off
}

static const u16 psp_terminate_address = 0x0A;

extern "C" void dos_guard_termination() {
  u16 cs = dos_get_cs();
  u16 at = near_off(dos_parent_terminate);
  asm volatile("cli" ::: "memory");
  pokew(cs, at, peekw(_psp_seg, psp_terminate_address));
  pokew(cs, (u16)(at + 2), peekw(_psp_seg, psp_terminate_address + 2));
  pokew(_psp_seg, psp_terminate_address, near_off((const void*)&dos_terminate_entry));
  pokew(_psp_seg, psp_terminate_address + 2, cs);
  asm volatile("sti" ::: "memory");
}

// Runs on the program's own stack once DOS has ended it (the parent is the
// current process): after dos_exit nothing is left to put back.
extern "C" void dos_terminate_cleanup() {
  put_back_machine_state();
  // DOS set INT 22h from our PSP; it names the parent's address again, as it
  // would have without us.
  u16 cs = dos_get_cs();
  u16 at = near_off(dos_parent_terminate);
  dos_set_vector(0x22, ((u32)peekw(cs, (u16)(at + 2)) << 16) | peekw(cs, at));
}

namespace {
char g_tail[128];
char g_path[128];
}  // namespace

int dos_parse_cmdline(char** argv, int max_args) {
  // The environment block: "NAME=value\0" ... "\0", a word count, the path.
  u16 env = peekw(_psp_seg, 0x2C);
  int argc = 0;
  g_path[0] = 0;
  if (env) {
    u16 o = 0;
    while (o < 0x7F00 && peekb(env, o) != 0) {
      while (o < 0x7F00 && peekb(env, o) != 0) ++o;
      ++o;
    }
    ++o;
    if (peekw(env, o) >= 1) {
      o += 2;
      int i = 0;
      while (i < (int)sizeof g_path - 1 && (g_path[i] = (char)peekb(env, o + i)) != 0) ++i;
      g_path[i] = 0;
    }
  }
  argv[argc++] = g_path;
  u16 len = peekb(_psp_seg, 0x80);
  if (len > 126) len = 126;
  far_to_near(g_tail, _psp_seg, 0x81, len);
  g_tail[len] = 0;
  char* p = g_tail;
  while (argc < max_args) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p || *p == '\r') break;
    char* out = p;
    argv[argc++] = out;
    bool quoted = false;
    while (*p && *p != '\r' && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '"') {
        quoted = !quoted;
        ++p;
        continue;
      }
      *out++ = *p++;
    }
    bool end = !*p || *p == '\r';
    if (!end) ++p;
    *out = 0;
    if (end) break;
  }
  argv[argc] = 0;
  return argc;
}

// The stack's free part is filled with a mark at start, so that the deepest
// use can be measured afterwards (dos_stack_peak).
extern char __heap_end[];
static const u8 stack_mark = 0xA5;

static void stack_mark_fill() {
  u8* p = (u8*)__heap_end;
  u8* sp;
  asm volatile("movl %%esp, %0" : "=r"(sp));
  while (p < sp - 64) *p++ = stack_mark;
}

u32 dos_stack_peak() {
  const u8* p = (const u8*)__heap_end;
  while (p < (const u8*)0xFFFE && *p == stack_mark) ++p;
  return 0xFFFE - (u32)p;
}

extern "C" int dos_crt_main() {
  stack_mark_fill();
  static char* argv[34];
  int argc = dos_parse_cmdline(argv, 33);
  dos_exit(program_main(argc, argv));
}
