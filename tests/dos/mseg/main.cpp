// MSEGTEST.EXE: a program of three code segments whose calls cross between
// them in every way the core may use; prints one result a line.
#include <stdio.h>
#include <string.h>

#include "mseg.h"
#include "platform/platform.h"

int program_main(int, char**) {
  printf("sum8 %ld\n", (long)one_sum8(1, 2, 3, 4, 5, 6, 7, 8));
  printf("ping %ld\n", (long)one_ping(9));
  uint64_t m = one_mul64(0x123456789ULL, 1000);
  printf("mul64 %lu %lu\n", (unsigned long)(uint32_t)(m >> 32), (unsigned long)(uint32_t)m);
  printf("dispatch %ld %ld %ld\n", (long)one_dispatch(0, 7), (long)one_dispatch(1, 7),
         (long)one_dispatch(2, 7));
  char buf[64];
  int n = one_format(buf, sizeof buf, "%s-%d-%x-%c-%lu-%s", "a", -5, 255, 'z', 4000000000ul, "end");
  printf("format %d %s\n", n, buf);
  pair p = two_make_pair(11, 22);
  printf("pair %ld %ld %ld\n", (long)p.a, (long)p.b, (long)p.pad[5]);
  printf("deep %ld\n", (long)two_deep(200));
  printf("shared %ld\n", (long)g_shared);
  printf("inline %ld %ld\n", (long)(shared_inline(4) + scaled<5>(2)), (long)one_inline(4));
  return 0;
}
