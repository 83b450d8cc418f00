// The real-mode runtime shared by platform/dos and the resident tools:
// register sets for interrupt and far calls, segment access, the program's
// PSP. Small model: DS = SS = ES = the one data segment; int, long and
// pointers are 32 bits wide under -m16, but only the low 16 bits of a data
// pointer are an offset into the data segment.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;

// Routines written in assembly take their arguments on the stack.
#define DOS_ASMCALL __attribute__((regparm(0)))
// In a resident .COM program: code that runs only before the program goes
// resident; it lies after everything that stays (see tools/dosbuild).
#define DOS_TRANSIENT __attribute__((section(".transient_text"), noinline))

// Registers in and out of an interrupt or far call. flags: CF bit 0, ZF bit 6.
struct dos_regs {
  u32 eax, ebx, ecx, edx, esi, edi;
  u16 ds, es, flags;
};
enum { dos_flag_carry = 0x01, dos_flag_zero = 0x40 };

extern "C" {
// INT n through the vector table with every register of `r`.
DOS_ASMCALL void dos_int86(u32 intno, dos_regs* r);
// Far call to segment:offset (`target` = seg << 16 | off) with every register of `r`.
DOS_ASMCALL void dos_farcall(u32 target, dos_regs* r);
extern u16 _psp_seg;   // the program's PSP
extern u16 __ds_seg;   // the data segment, kept in the code segment for entries
}

static inline u16 dos_get_ds() { u16 v; asm volatile("mov %%ds,%0" : "=r"(v)); return v; }
static inline u16 dos_get_cs() { u16 v; asm volatile("mov %%cs,%0" : "=r"(v)); return v; }
// The data-segment offset of a near object.
static inline u16 near_off(const void* p) { return (u16)(u32)p; }

// A register set for DOS calls: segment registers = our data segment.
static inline dos_regs dos_regs_for(u32 ax) {
  dos_regs r = {};
  r.eax = ax;
  r.ds = r.es = dos_get_ds();
  return r;
}
static inline u16 lo16(u32 v) { return (u16)v; }
static inline u8 ah_of(const dos_regs& r) { return (u8)(r.eax >> 8); }
static inline bool carry(const dos_regs& r) { return (r.flags & dos_flag_carry) != 0; }
// INT 21h with `r`.
static inline void int21(dos_regs& r) { dos_int86(0x21, &r); }

static inline u8 peekb(u16 seg, u16 off) {
  u8 v;
  asm volatile("pushw %%es\n\tmov %w1,%%es\n\tmovb %%es:(%k2),%0\n\tpopw %%es"
               : "=q"(v) : "r"(seg), "r"((u32)off) : "memory");
  return v;
}
static inline u16 peekw(u16 seg, u16 off) {
  u16 v;
  asm volatile("pushw %%es\n\tmov %w1,%%es\n\tmovw %%es:(%k2),%0\n\tpopw %%es"
               : "=r"(v) : "r"(seg), "r"((u32)off) : "memory");
  return v;
}
static inline u32 peekl(u16 seg, u16 off) {
  u32 v;
  asm volatile("pushw %%es\n\tmov %w1,%%es\n\tmovl %%es:(%k2),%0\n\tpopw %%es"
               : "=r"(v) : "r"(seg), "r"((u32)off) : "memory");
  return v;
}
static inline void pokeb(u16 seg, u16 off, u8 v) {
  asm volatile("pushw %%es\n\tmov %w0,%%es\n\tmovb %2,%%es:(%k1)\n\tpopw %%es"
               :: "r"(seg), "r"((u32)off), "q"(v) : "memory");
}
static inline void pokew(u16 seg, u16 off, u16 v) {
  asm volatile("pushw %%es\n\tmov %w0,%%es\n\tmovw %2,%%es:(%k1)\n\tpopw %%es"
               :: "r"(seg), "r"((u32)off), "r"(v) : "memory");
}

// Copies of at most 0xFFFF bytes between near memory and seg:off.
void far_to_near(void* dst, u16 seg, u16 off, u16 n);
void near_to_far(u16 seg, u16 off, const void* src, u16 n);
// seg:off of a linear address, with off < 16.
static inline u16 lin_seg(u32 lin) { return (u16)(lin >> 4); }
static inline u16 lin_off(u32 lin) { return (u16)(lin & 15); }

// Interrupt vectors (INT 21h AH=35h/25h). Far pointer = seg << 16 | off.
u32 dos_get_vector(u8 n);
void dos_set_vector(u8 n, u32 farptr);

// Raw console output for the runtime's own messages (stdout handle).
void dos_write_raw(u16 handle, const void* buf, u16 n);
// Ends the program with `status` after flushing standard output.
[[noreturn]] void dos_exit(int status);
// Ends a .COM program and keeps it in memory up to the end of its .bss
// (INT 21h AH=31h), its environment block freed.
[[noreturn]] void dos_stay_resident(void);
// The most the near heap and the stack have held so far (bytes).
u32 dos_heap_peak();
u32 dos_stack_peak();
// argv from the PSP command tail (quotes group words) and the program path
// from the environment block. Returns argc; argv[argc] = 0.
int dos_parse_cmdline(char** argv, int max_args);
