/*
 * Segment two's side: the shared data, the other half of both recursions, and a pair returned by
 * value.
 */
#include <string.h>

#include "mseg.h"

int32_t g_shared = 42;
int32_t two_pong(int32_t n) { return n <= 0 ? 1000 : 1 + one_ping(n - 1); }
pair two_make_pair(int32_t a, int32_t b) {
  pair p;
  memset(&p, 0, sizeof p);
  p.a = a;
  p.b = b;
  p.pad[5] = one_sum8(1, 1, 1, 1, 1, 1, 1, 1);
  return p;
}
int32_t two_deep(int32_t n) { return n <= 0 ? 0 : 1 + one_deep(n - 1); }
