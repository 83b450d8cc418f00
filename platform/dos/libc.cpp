// The C library subset of the DOS machine: strings, character classes, the
// near heap, numbers, the compiler's helpers. Standard output is in stdio.cpp.
#include <assert.h>
#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/dos/dosrt.h"

extern "C" {

// ---------------------------------------------------------------- memory
void* memcpy(void* d, const void* s, size_t n) {
  // The string instruction advances d as an in-out operand, so the start address is saved in r
  // first and returned.
  void* r = d;
  asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
  return r;
}
void* memset(void* d, int c, size_t n) {
  // Only the low byte of c, in AL, is stored n times; d is advanced by the instruction, so r keeps
  // the start.
  void* r = d;
  asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
  return r;
}
void* memmove(void* d, const void* s, size_t n) {
  u8* dp = (u8*)d;
  const u8* sp = (const u8*)s;
  // A forward copy is correct when the destination is at or below the source or past its end.
  // Otherwise bytes go from the last one down, so each source byte is read before it is
  // overwritten: with s at 100, d at 102 and n of 4, a forward copy would clobber 102 and 103
  // before reading them.
  if (dp <= sp || dp >= sp + n) return memcpy(d, s, n);
  while (n--) dp[n] = sp[n];
  return d;
}
int memcmp(const void* a, const void* b, size_t n) {
  const u8* x = (const u8*)a;
  const u8* y = (const u8*)b;
  // Bytes compare as unsigned, so 0x80 against 0x01 gives 127, a positive result.
  for (; n; --n, ++x, ++y)
    if (*x != *y) return *x - *y;
  return 0;
}
void* memchr(const void* s, int c, size_t n) {
  const u8* p = (const u8*)s;
  for (; n; --n, ++p)
    if (*p == (u8)c) return (void*)p;
  return 0;
}

// ---------------------------------------------------------------- strings
size_t strlen(const char* s) {
  const char* p = s;
  while (*p) ++p;
  return p - s;
}
size_t strnlen(const char* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}
char* strcpy(char* d, const char* s) {
  char* r = d;
  while ((*d++ = *s++)) {
  }
  return r;
}
char* strncpy(char* d, const char* s, size_t n) {
  size_t i = 0;
  // When s has n or more characters, no terminator is written; a shorter s is padded with zeros up
  // to n.
  for (; i < n && s[i]; ++i) d[i] = s[i];
  for (; i < n; ++i) d[i] = 0;
  return d;
}
char* strcat(char* d, const char* s) {
  strcpy(d + strlen(d), s);
  return d;
}
char* strncat(char* d, const char* s, size_t n) {
  char* e = d + strlen(d);
  while (n-- && *s) *e++ = *s++;
  *e = 0;
  return d;
}
int strcmp(const char* a, const char* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  // Unsigned bytes make characters above 0x7F sort after all ASCII.
  return (u8)*a - (u8)*b;
}
int strncmp(const char* a, const char* b, size_t n) {
  for (; n; --n, ++a, ++b) {
    if (*a != *b) return (u8)*a - (u8)*b;
    // Equal characters that are both the terminator end the comparison as equal.
    if (!*a) break;
  }
  return 0;
}
int strncasecmp(const char* a, const char* b, size_t n) {
  for (; n; --n, ++a, ++b) {
    int x = tolower((u8)*a), y = tolower((u8)*b);
    if (x != y) return x - y;
    if (!x) break;
  }
  return 0;
}
// (size_t)-1 stands for no limit; the loop still stops at the first terminator.
int strcasecmp(const char* a, const char* b) { return strncasecmp(a, b, (size_t)-1); }
char* strchr(const char* s, int c) {
  for (;; ++s) {
    // The match test comes before the terminator test, so a search for 0 returns a pointer to the
    // terminator.
    if (*s == (char)c) return (char*)s;
    if (!*s) return 0;
  }
}
char* strrchr(const char* s, int c) {
  const char* r = 0;
  for (;; ++s) {
    // Each match overwrites r, so the last one wins; a search for 0 ends on the terminator.
    if (*s == (char)c) r = s;
    if (!*s) return (char*)r;
  }
}
char* strstr(const char* h, const char* n) {
  size_t len = strlen(n);
  for (; *h; ++h)
    if (!strncmp(h, n, len)) return (char*)h;
  // An empty needle matches at once, because strncmp over 0 bytes gives 0; an empty haystack skips
  // the loop and reaches this return with h at its start.
  return len ? 0 : (char*)h;
}
size_t strspn(const char* s, const char* accept) {
  size_t n = 0;
  while (s[n] && strchr(accept, s[n])) ++n;
  return n;
}
size_t strcspn(const char* s, const char* reject) {
  size_t n = 0;
  while (s[n] && !strchr(reject, s[n])) ++n;
  return n;
}
char* strpbrk(const char* s, const char* accept) {
  s += strcspn(s, accept);
  return *s ? (char*)s : 0;
}

// ---------------------------------------------------------------- ctype
int isupper(int c) { return c >= 'A' && c <= 'Z'; }
int islower(int c) { return c >= 'a' && c <= 'z'; }
int isalpha(int c) { return isupper(c) || islower(c); }
int isdigit(int c) { return c >= '0' && c <= '9'; }
int isalnum(int c) { return isalpha(c) || isdigit(c); }
// '\t' through '\r' covers tab, line feed, vertical tab, form feed and carriage return.
int isspace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
int isxdigit(int c) { return isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int isprint(int c) { return c >= 0x20 && c < 0x7F; }
int isgraph(int c) { return c > 0x20 && c < 0x7F; }
int ispunct(int c) { return isgraph(c) && !isalnum(c); }
// The classes are ASCII only: bytes above 0x7F belong to none of them.
int iscntrl(int c) { return (c >= 0 && c < 0x20) || c == 0x7F; }
int toupper(int c) { return islower(c) ? c - 'a' + 'A' : c; }
int tolower(int c) { return isupper(c) ? c - 'A' + 'a' : c; }

// ---------------------------------------------------------------- numbers
int abs(int v) { return v < 0 ? -v : v; }
long labs(long v) { return v < 0 ? -v : v; }

static int digit_value(char c) {
  if (isdigit((u8)c)) return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 is at least any base up to 36, so every digit loop stops on this character.
  return 99;
}
// Parses an unsigned magnitude; *overflow set when it does not fit 32 bits.
static unsigned long parse_unsigned(const char* s, char** end, int base, bool* negative,
                                    bool* overflow) {
  const char* p = s;
  while (isspace((u8)*p)) ++p;
  *negative = false;
  *overflow = false;
  if (*p == '+' || *p == '-') *negative = *p++ == '-';
  // "0x" counts as a prefix only when a hex digit follows. In "0xg" the prefix is rejected, base 0
  // falls back to octal, "0" is parsed and end points at the 'x'.
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      digit_value(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = p[0] == '0' ? 8 : 10;
  }
  unsigned long v = 0;
  const char* first = p;
  for (int d; (d = digit_value(*p)) < base; ++p) {
    // v * base + d overflows exactly when v exceeds (ULONG_MAX - d) / base. In base 10, v =
    // 429496729 with d = 6 gives a limit of 429496728, so overflow is flagged. Parsing goes on to
    // consume the remaining digits.
    if (v > (ULONG_MAX - d) / base) *overflow = true;
    v = v * base + d;
  }
  // Without digits, end gets the original s, before any spaces or sign.
  if (end) *end = (char*)(p == first ? s : p);
  return v;
}
unsigned long strtoul(const char* s, char** end, int base) {
  bool neg, over;
  unsigned long v = parse_unsigned(s, end, base, &neg, &over);
  if (over) return ULONG_MAX;
  // A minus sign negates in unsigned arithmetic, so "-1" yields ULONG_MAX.
  return neg ? -v : v;
}
long strtol(const char* s, char** end, int base) {
  bool neg, over;
  unsigned long v = parse_unsigned(s, end, base, &neg, &over);
  // A negative magnitude may be one more than LONG_MAX, so "-2147483648" gives LONG_MIN.
  if (neg) return (over || v > (unsigned long)LONG_MAX + 1) ? LONG_MIN : -(long)v;
  return (over || v > (unsigned long)LONG_MAX) ? LONG_MAX : (long)v;
}
long atol(const char* s) { return strtol(s, 0, 10); }
int atoi(const char* s) { return (int)strtol(s, 0, 10); }

static void swap_bytes(u8* a, u8* b, size_t n) {
  for (; n; --n, ++a, ++b) {
    u8 t = *a;
    *a = *b;
    *b = t;
  }
}

// Shell sort (gaps 1, 4, 13, 40, ...): no recursion, no extra memory, and
// fast enough for the lists a program sorts (a directory of files).
void qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
  u8* b = (u8*)base;
  size_t gap = 1;
  while (gap < count / 3) gap = gap * 3 + 1;
  for (; gap; gap /= 3)
    for (size_t i = gap; i < count; ++i)
      for (size_t j = i; j >= gap && compare(b + (j - gap) * size, b + j * size) > 0; j -= gap)
        swap_bytes(b + (j - gap) * size, b + j * size, size);
}

// ---------------------------------------------------------------- heap
// First fit over a list of blocks that covers the heap from end to end. A
// block is a 4-byte header (size with the used bit 0, including the header)
// and its payload; neighbours are merged on free.
extern char __heap_start[], __heap_end[];
// The first block header, which is set on the first malloc.
static u32* heap_first;
// The end of the heap; walks stop on reaching it.
static u32* heap_limit;
static u32 heap_peak;  // the highest end of a block in use, from the heap's start
}  // extern "C"

u32 dos_heap_peak() { return heap_peak; }

extern "C" {
enum { heap_used = 1, heap_header = 4 };

static void heap_init() {
  // The start is rounded up and the end down to 4 bytes, so every header is aligned and the low
  // two size bits are free for flags.
  u32 start = ((u32)__heap_start + 3) & ~3u;
  u32 end = (u32)__heap_end & ~3u;
  heap_first = (u32*)start;
  heap_limit = (u32*)end;
  *heap_first = end - start;
}
// The size without the used bit leads to the next header.
static inline u32* heap_next(u32* b) { return (u32*)((u8*)b + (*b & ~3u)); }

void* malloc(size_t size) {
  if (!heap_first) heap_init();
  if (size > 0xFFF0) return 0;
  // The header plus payload is rounded up to 4: a size of 5 needs 12.
  u32 need = (size + heap_header + 3) & ~3u;
  if (need < 8) need = 8;
  for (u32* b = heap_first; b < heap_limit; b = heap_next(b)) {
    if (*b & heap_used) continue;
    // merge free successors first, so freed neighbours serve big requests
    for (u32* n = heap_next(b); n < heap_limit && !(*n & heap_used); n = heap_next(b)) *b += *n;
    if (*b < need) continue;
    // A block is split only when the rest can hold a block of at least 8 bytes. Otherwise the
    // caller gets the whole block, up to 7 bytes larger.
    if (*b - need >= 8) {
      u32* rest = (u32*)((u8*)b + need);
      *rest = *b - need;
      *b = need;
    }
    *b |= heap_used;
    u32 top = (u32)((u8*)b + (*b & ~3u)) - (u32)heap_first;
    if (top > heap_peak) heap_peak = top;
    return b + 1;
  }
  return 0;
}
void free(void* p) {
  if (!p) return;
  u32* b = (u32*)p - 1;
  *b &= ~(u32)heap_used;
  // Only following free blocks are merged. A free block in front absorbs this one when malloc next
  // passes it.
  for (u32* n = heap_next(b); n < heap_limit && !(*n & heap_used); n = heap_next(b)) *b += *n;
}
void* calloc(size_t count, size_t size) {
  // This refuses a product above 0xFFF0 before count * size could wrap.
  if (size && count > 0xFFF0 / size) return 0;
  void* p = malloc(count * size);
  if (p) memset(p, 0, count * size);
  return p;
}
void* realloc(void* p, size_t size) {
  if (!p) return malloc(size);
  if (!size) {
    free(p);
    return 0;
  }
  u32* b = (u32*)p - 1;
  u32 have = (*b & ~3u) - heap_header;
  // A smaller or equal size keeps the block in place and never shrinks it.
  if (size <= have) return p;
  void* q = malloc(size);
  if (!q) return 0;  // the old block stays valid
  memcpy(q, p, have);
  free(p);
  return q;
}

[[noreturn]] void abort(void) {
  static const char msg[] = "abnormal program termination\r\n";
  dos_write_raw(2, msg, sizeof msg - 1);
  dos_exit(3);
}
[[noreturn]] void exit(int status) { dos_exit(status); }

[[noreturn]] void dos_assert_failed(const char* expr, const char* file, int line) {
  char msg[160];
  int n = snprintf(msg, sizeof msg, "assertion failed: %s, %s line %d\r\n", expr, file, line);
  // snprintf returns the untruncated length, so it is clamped to what the buffer holds without its
  // terminator.
  dos_write_raw(2, msg, (u16)(n < (int)sizeof msg ? n : (int)sizeof msg - 1));
  dos_exit(3);
}

// ---------------------------------------------------------------- compiler helpers
// 64-bit division: libgcc is 32-bit code and cannot be linked into -m16 code.
typedef unsigned long long u64;
static u64 udivmod64(u64 n, u64 d, u64* rem) {
  // Division by zero yields 0 for both quotient and remainder and does not trap.
  if (d == 0) {
    *rem = 0;
    return 0;
  }
  if ((n >> 32) == 0 && (d >> 32) == 0) {
    *rem = (u32)n % (u32)d;
    return (u32)n / (u32)d;
  }
  u64 q = 0, r = 0;
  // This is shift-subtract long division: one quotient bit per step, from bit 63 down.
  for (int i = 63; i >= 0; --i) {
    r = (r << 1) | ((n >> i) & 1);
    if (r >= d) {
      r -= d;
      q |= (u64)1 << i;
    }
  }
  *rem = r;
  return q;
}
u64 __udivmoddi4(u64 n, u64 d, u64* r) {
  u64 t;
  u64 q = udivmod64(n, d, &t);
  if (r) *r = t;
  return q;
}
long long __divmoddi4(long long n, long long d, long long* r) {
  u64 t;
  bool nq = (n < 0) != (d < 0);
  // Unsigned negation gives correct magnitudes even for the most negative value. The quotient
  // truncates toward zero and the remainder takes the dividend's sign: -7 / 2 gives -3 remainder
  // -1.
  u64 q = udivmod64(n < 0 ? -(u64)n : n, d < 0 ? -(u64)d : d, &t);
  if (r) *r = n < 0 ? -(long long)t : (long long)t;
  return nq ? -(long long)q : (long long)q;
}
u64 __udivdi3(u64 n, u64 d) {
  u64 r;
  return udivmod64(n, d, &r);
}
u64 __umoddi3(u64 n, u64 d) {
  u64 r;
  udivmod64(n, d, &r);
  return r;
}
long long __divdi3(long long n, long long d) { return __divmoddi4(n, d, 0); }
long long __moddi3(long long n, long long d) {
  long long r;
  __divmoddi4(n, d, &r);
  return r;
}

void __cxa_pure_virtual() { abort(); }
// The function registers nothing and reports success with 0, so destructors of statics never run.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }  // nothing runs at exit
void* __dso_handle;

// A call between code segments nested too deeply (see tools/dosbuild).
void __shadow_overflow() {
  static const char msg[] = "call nesting too deep\r\n";
  dos_write_raw(2, msg, sizeof msg - 1);
  dos_exit(3);
}
}  // extern "C"

// A failed allocation returns null from malloc; nothing is thrown.
void* operator new(size_t n) { return malloc(n); }
void* operator new[](size_t n) { return malloc(n); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
