// Calls between the code segments of MSEGTEST.EXE (one file a segment).
#pragma once
#include <stdint.h>

struct pair {
  int32_t a, b;
  int32_t pad[6];
};

// Emitted out of line in every segment that calls it: each gets its own copy.
__attribute__((noinline)) inline int32_t shared_inline(int32_t x) { return x * 3 + 1; }
template <int N>
__attribute__((noinline)) int32_t scaled(int32_t x) { return x * N; }

// Segment "one".
int32_t one_inline(int32_t x);  // shared_inline and scaled<5> in segment one
int32_t one_sum8(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                 int32_t h);
int32_t one_ping(int32_t n);  // mutual recursion with two_pong
uint64_t one_mul64(uint64_t a, uint32_t b);
int32_t one_dispatch(int32_t op, int32_t x);  // function pointers inside its own segment
int one_format(char* buf, int size, const char* fmt, ...);  // variadic, calls vsnprintf in base
int32_t one_deep(int32_t n);
// Segment "two".
int32_t two_pong(int32_t n);
pair two_make_pair(int32_t a, int32_t b);  // returned through a hidden pointer
int32_t two_deep(int32_t n);  // nests calls between segments n deep
extern int32_t g_shared;      // data of segment two, read everywhere
