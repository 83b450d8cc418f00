// The probe for a terminal's repeat, and the reading of its answers.
#include "platform/host/term_repeat.h"

#include <stdlib.h>

const char repeat_probe_text[] = "\x1b[H\xe2\x95\x90\x1b[2b\x1b[6n\x1b[c";
const char repeat_probe_clear[] = "\x1b[H\x1b[2K";

bool repeat_from_answer(const std::string& answer, bool* complete, std::string* rest) {
  bool repeats = false;
  *complete = false;
  rest->clear();
  size_t i = 0;
  while (i < answer.size()) {
    if (answer.compare(i, 2, "\x1b[") == 0) {
      size_t j = i + 2;
      bool device = j < answer.size() && answer[j] == '?';
      if (device) ++j;
      size_t digits = j;
      while (j < answer.size() && ((answer[j] >= '0' && answer[j] <= '9') || answer[j] == ';')) ++j;
      if (j == answer.size()) break;  // not all there yet: the rest is not input
      std::string params = answer.substr(digits, j - digits);
      size_t semicolon = params.find(';');
      // The cursor position: row ; column, the column the probe left.
      if (!device && answer[j] == 'R' && semicolon != std::string::npos && semicolon > 0) {
        repeats = atoi(params.c_str() + semicolon + 1) == 4;
        i = j + 1;
        continue;
      }
      if (device && answer[j] == 'c') {
        *complete = true;
        i = j + 1;
        continue;
      }
    }
    *rest += answer[i];
    ++i;
  }
  return repeats;
}
