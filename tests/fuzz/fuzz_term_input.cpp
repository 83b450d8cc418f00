// The terminal input parser on arbitrary bytes: split at arbitrary points,
// with arbitrary time between the pieces. Every event must be well formed.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "platform/host/term_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  term_input_parser p;
  std::vector<term_event> out;
  int64_t now = 0;
  size_t i = 0;
  // The first byte of each piece gives its length and the time before it.
  while (i < size) {
    uint8_t ctl = data[i++];
    size_t len = (size_t)(ctl & 0x1F) + 1;
    if (len > size - i) len = size - i;
    now += (ctl >> 5) * 20;
    p.feed(data + i, len, now, out);
    i += len;
    int64_t d = p.deadline();
    if (d >= 0 && (ctl & 0x80)) {
      now = d;
      p.expire(now, out);
    }
  }
  p.expire(now + 1000, out);
  if (p.deadline() >= 0 && p.deadline() < now) abort();
  for (const term_event& e : out) {
    switch (e.kind) {
      case term_event::key:
      case term_event::modifiers:
        break;
      case term_event::mouse:
        // A turned wheel is bit 7 alone, one notch (+1 or -1) in the
        // high byte; every other report has buttons in bits 0-2 only.
        if (e.conditions == 0x80) {
          if ((e.buttons & 0xF8) || ((e.buttons >> 8) != 0x01 && (e.buttons >> 8) != 0xFF)) abort();
        } else if (e.conditions == 0 || e.conditions > 0x7F || e.buttons > 7) {
          abort();
        }
        if (e.x < 0 || e.y < 0 || (e.x & 7) || (e.y & 7)) abort();
        break;
      default:
        abort();
    }
  }
  return 0;
}
