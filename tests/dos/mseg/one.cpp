/*
 * Segment one's side of MSEGTEST's calls: functions called from main, recursions that alternate
 * with segment two, a read of segment two's data, and a dispatch through pointers to functions of
 * its own segment.
 */
#include <stdarg.h>
#include <stdio.h>

#include "mseg.h"

int32_t one_sum8(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                 int32_t h) {
  // Each argument gets its own decimal digit, so one_sum8(1, 2, ..., 8) gives 87654321 and shows
  // the order the arguments arrived in.
  return a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f + 1000000 * g + 10000000 * h;
}
// one_ping and two_pong alternate and add 1 a call until n reaches 0, so one_ping(9) is 1009.
int32_t one_ping(int32_t n) { return n <= 0 ? 1000 : 1 + two_pong(n - 1); }
// g_shared is 42 from segment two, added to the 64-bit product.
uint64_t one_mul64(uint64_t a, uint32_t b) { return a * b + g_shared; }
static int32_t twice(int32_t x) { return 2 * x; }
static int32_t square(int32_t x) { return x * x; }
static int32_t (*const ops[])(int32_t) = {twice, square};
__attribute__((noinline)) int32_t one_dispatch(int32_t op, int32_t x) {
  switch (op) {
    case 0: return ops[0](x);
    case 1: return ops[1](x);
    // This case crosses segments: two_pong(7) is 1007, so the result is 7.
    case 2: return two_pong(x) - 1000;
    case 3: return x - 1;
    case 4: return x ^ 5;
    case 5: return x << 3;
    default: return -1;
  }
}
int one_format(char* buf, int size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, size, fmt, ap);
  va_end(ap);
  return n;
}
int32_t one_deep(int32_t n) { return n <= 0 ? 0 : 1 + two_deep(n - 1); }
int32_t one_inline(int32_t x) { return shared_inline(x) + scaled<5>(x); }
