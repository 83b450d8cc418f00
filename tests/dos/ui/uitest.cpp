// UITEST.EXE: the text UI engine on DOS, linked from the same code segments
// as KORVANE.EXE: a backdrop and a dialog with one button, run until a key
// ends it. The test feeds the keys and snaps the screen.
#include <stdio.h>

#include "korvane/ui/input/ui_input.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/platform.h"

int program_main(int, char**) {
  if (ui_start(0) != 0) {
    printf("ui_start failed\n");
    return 1;
  }
  ui_group backdrop{};
  backdrop.text = "\n\n   DOS UI TEST BACKDROP";
  int16_t back = win_create(style_backdrop, 0, "UITEST", &backdrop, nullptr);
  win_show(back);
  ui_group text{};
  text.text = "Hello from DOS.\nSecond line.";
  ui_button ok{};
  ok.text = "OK";
  ok.value = 7;
  ok.key = key_enter_code;
  int16_t h = win_create(style_dialog, 0, "MESSAGE", &text, &ok);
  int16_t shown = win_show(h);
  ui_event ev{};
  int16_t result = win_run(h, &ev);
  win_destroy(h);
  win_destroy(back);
  ui_stop();
  printf("handles %d %d shown %d result %d\n", back, h, shown, result);
  return 0;
}
