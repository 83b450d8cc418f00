// LIBCTEST: the C library subset the core uses, printed case by case. The
// same source runs on DOS (our library) and on Linux (glibc); the test
// compares the two outputs.
#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"

namespace {

// Each field is printed between brackets so that padding, justification and truncation show in the
// output that is compared with glibc's.
void formats() {
  printf("[%s] [%10s] [%-10s] [%.3s] [%-6.2s] [%c] [%3c] [%-3c] [%%]\n", "abc", "right", "left",
         "precision", "xyz", 'Q', 'r', 'l');
  printf("[%d] [%d] [%d] [%i] [%5d] [%-5d] [%05d] [%+d] [% d] [%.4d] [%8.3d]\n", 0, -1, 12345, 42,
         7, 7, -42, 9, 9, 5, -5);
  printf("[%d] [%d] [%ld] [%ld]\n", INT_MAX, INT_MIN, (long)2147483647, (long)-2147483647 - 1);
  printf("[%u] [%lu] [%x] [%X] [%lx] [%08lx] [%#x] [%#o] [%o]\n", 4000000000u, 4294967295ul,
         0xbeefu, 0xbeefu, 0x12345678ul, 0xabcul, 255u, 8u, 0u);
  // A star takes the width or precision from the next argument, so 6 pads 12 to six places and 2
  // keeps "tr" of "trim"; a zero precision prints nothing for the value 0.
  printf("[%*d] [%-*d] [%.*s] [%.0d]\n", 6, 12, 6, 12, 2, "trim", 0);
  printf("[%hd] [%hu] [%hhu]\n", (short)-3, (unsigned short)65535, (unsigned char)200);
  printf("[%lld] [%llu] [%llx]\n", -1234567890123ll, 18446744073709551615ull, 0x123456789abcull);
  printf("tab\there\nempty line follows\n\n");
  char buf[16];
  // snprintf returns the length the whole text would have: 25 for "a rather long text-123456",
  // while buf keeps its first 15 characters and a terminator.
  int n = snprintf(buf, sizeof buf, "%s-%d", "a rather long text", 123456);
  printf("snprintf %d [%s]\n", n, buf);
  // "00042" needs 5 characters, but size 5 leaves room for 4, so buf holds "0004" and n is still
  // 5.
  n = snprintf(buf, 5, "%05d", 42);
  printf("snprintf %d [%s]\n", n, buf);
  // Size 1 leaves room only for the terminator, so buf is empty and n is 1.
  n = snprintf(buf, 1, "x");
  printf("snprintf %d [%s]\n", n, buf);
  // A null buffer with size 0 only measures the text, giving 3.
  n = snprintf(nullptr, 0, "%d", 123);
  printf("snprintf %d\n", n);
  sprintf(buf, "%c%c%c", 'a', 'b', 'c');
  puts(buf);
  putchar('!');
  putchar('\n');
  fputs("fputs line\n", stdout);
}

void strings() {
  char a[32] = "Hello";
  strcat(a, ", World");
  // strncat appends at most 3 characters and then a terminator: "Hello, World!!!", 15 long.
  strncat(a, "!!!???", 3);
  printf("cat [%s] len %u\n", a, (unsigned)strlen(a));
  char b[8];
  memset(b, 'x', sizeof b);
  // strncpy pads with NULs up to 5 bytes, so b[2] to b[4] are 0 and b[5] keeps its 'x'.
  strncpy(b, "ab", 5);
  printf("strncpy %d %d %d %c\n", b[2], b[3], b[4], b[5]);
  printf("cmp %d %d %d %d\n", strcmp("abc", "abd") < 0, strcmp("b", "a") > 0, strcmp("x", "x"),
         strncmp("abcdef", "abcxyz", 3));
  printf("chr [%s] [%s] [%s] %d\n", strchr("a.b.c", '.'), strrchr("a.b.c", '.'),
         strstr("find the needle", "needle"), strchr("abc", 'z') == nullptr);
  // Searching for 0 finds the terminator, which is 3 past the start.
  printf("chr0 %d spn %u cspn %u pbrk [%s]\n", (int)(strchr("abc", 0) - "abc" == 3),
         (unsigned)strspn("aabbc", "ab"), (unsigned)strcspn("hello world", " "),
         strpbrk("key=value", "=:"));
  // memcmp goes on past the embedded NUL, so 'c' against 'd' decides.
  printf("mem %d %d\n", memcmp("ab\0c", "ab\0d", 4) < 0, memcmp("same", "same", 4));
  char m[16] = "0123456789";
  // Overlapping forward move: "0123456789" becomes "0101234589", then the backward move gives
  // "1234534589".
  memmove(m + 2, m, 6);
  printf("memmove [%s]\n", m);
  memmove(m, m + 3, 5);
  printf("memmove [%s]\n", m);
  printf("memchr %d\n", (int)((const char*)memchr("abcdef", 'd', 6) - "abcdef"));
  printf("upper [%c%c%c%c] lower [%c%c]\n", toupper('a'), toupper('Z'), toupper('5'),
         toupper(0xE1), tolower('Q'), tolower('q'));
  printf("ctype %d%d%d%d%d%d\n", !!isdigit('7'), !!isalpha('_'), !!isspace('\t'), !!isupper('a'),
         !!isxdigit('F'), !!isalnum('z'));
}

void numbers() {
  char* end;
  // atoi skips leading blanks and stops at the first non-digit, so "  -45x" gives -45 and "abc"
  // gives 0.
  printf("atoi %d %d %d\n", atoi("123"), atoi("  -45x"), atoi("abc"));
  long v = strtol("0x1f rest", &end, 16);
  printf("strtol %ld [%s]\n", v, end);
  // Base 0 reads the leading 0 as octal, so "077" is 63.
  v = strtol("077", &end, 0);
  printf("strtol %ld [%s]\n", v, end);
  v = strtol("99999999999999999999", &end, 10);
  printf("strtol overflow %d\n", v == LONG_MAX);
  unsigned long u = strtoul("4294967295", &end, 10);
  printf("strtoul %lu [%s]\n", u, end);
  // With no digits, strtol returns 0 and end points back at "zz".
  v = strtol("zz", &end, 10);
  printf("strtol none %ld [%s]\n", v, end);
  printf("abs %d %ld\n", abs(-5), labs(-70000L));
}

int by_value(const void* a, const void* b) {
  int x = *(const int*)a, y = *(const int*)b;
  // Comparing rather than subtracting keeps the result from overflowing.
  return x < y ? -1 : x > y;
}

void sorting() {
  static int v[300];
  unsigned seed = 12345;
  for (int i = 0; i < 300; ++i) {
    // A fixed-seed generator with wrapping unsigned arithmetic yields the same 300 values in
    // -500..499 on both platforms.
    seed = seed * 1103515245u + 12345u;
    v[i] = (int)((seed >> 8) % 1000) - 500;
  }
  qsort(v, 300, sizeof v[0], by_value);
  bool sorted = true;
  long sum = 0;
  for (int i = 0; i < 300; ++i) {
    if (i) sorted &= v[i - 1] <= v[i];
    sum += v[i];
  }
  printf("qsort %s first %d last %d sum %ld\n", sorted ? "sorted" : "NOT SORTED", v[0], v[299], sum);
  // Zero or one element must leave the array as it is.
  qsort(v, 0, sizeof v[0], by_value);
  qsort(v, 1, sizeof v[0], by_value);
}

void heap() {
  char* p[40];
  for (int i = 0; i < 40; ++i) {
    p[i] = (char*)malloc(100 + i * 10);
    memset(p[i], i, 100 + i * 10);
  }
  bool ok = true;
  // Freeing every even block leaves holes, and the odd blocks must still hold their fill.
  for (int i = 0; i < 40; i += 2) free(p[i]);
  for (int i = 1; i < 40; i += 2)
    for (int j = 0; j < 100 + i * 10; ++j) ok &= p[i][j] == i;
  char* big = (char*)malloc(20000);  // merged free space
  ok &= big != nullptr;
  for (int i = 1; i < 40; i += 2) free(p[i]);
  free(big);
  int* z = (int*)calloc(100, sizeof(int));
  for (int i = 0; i < 100; ++i) ok &= z[i] == 0;
  // Growing the block must keep its first 100 zeroed ints; z[99] is the last of them.
  z = (int*)realloc(z, 400 * sizeof(int));
  ok &= z != nullptr && z[99] == 0;
  free(z);
  printf("heap %s\n", ok ? "ok" : "BAD");
}

}  // namespace

int program_main(int, char**) {
  formats();
  strings();
  numbers();
  sorting();
  heap();
  return 0;
}
