// Fuzz target: the terminal's answers to the picture query (a kitty graphics
// reply and the device attributes) and to the repeat probe (a cursor
// position and the device attributes), as they arrive piece by piece with
// keys typed in between. Whatever comes: what is handed back as typed input is
// the answer's own bytes in their order, and once the attributes are there
// a longer answer does not change the verdict's completeness.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "platform/host/console_picture.h"
#include "platform/host/term_repeat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool truecolor = data[0] & 1;
  std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
  bool complete_before = false, repeat_complete_before = false;
  auto is_subsequence = [](const std::string& rest, const std::string& of) {
    size_t j = 0;
    for (char c : rest) {
      while (j < of.size() && of[j] != c) ++j;
      if (j == of.size()) return false;
      ++j;
    }
    return true;
  };
  for (size_t cut = 0; cut <= answer.size(); cut += 1 + answer.size() / 8) {
    std::string part = answer.substr(0, cut), rest;
    bool complete;
    picture_protocol p = picture_protocol_from_answer(part, truecolor, &complete, &rest);
    if (p != picture_protocol::kitty && p != picture_protocol::sixel &&
        p != (truecolor ? picture_protocol::half_blocks_truecolor : picture_protocol::half_blocks_256))
      abort();
    // The rest is a subsequence of the answer.
    if (!is_subsequence(rest, part)) abort();
    if (complete_before && !complete) abort();
    complete_before = complete;

    repeat_from_answer(part, &complete, &rest);
    if (!is_subsequence(rest, part)) abort();
    if (repeat_complete_before && !complete) abort();
    repeat_complete_before = complete;
  }
  return 0;
}
