// Until the input side is linked in: weak placeholders so the window side links
// on its own. The input side's definitions replace them.
#include "korvane/ui/window/ui_records.h"

__attribute__((weak)) int16_t click_count;
__attribute__((weak)) void input_start(int16_t) {}
__attribute__((weak)) void input_stop(void) {}
