// The input of a fuzz target, read front to back; an exhausted input reads
// as zeros, which each target decodes to its plainest case.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct fuzz_reader {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  uint16_t u16() {
    uint16_t low = byte();
    return (uint16_t)(low | byte() << 8);
  }
  uint32_t u32() {
    uint32_t low = u16();
    return low | (uint32_t)u16() << 16;
  }
};
