// UITEST.EXE: the text UI engine on DOS, linked from the same code segments
// as KORVANE.EXE: a backdrop and a dialog with one button, run until a key
// ends it. The test feeds the keys and snaps the screen.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "korvane/ui/input/ui_input.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/platform.h"

// A left click on a text cell, delivered as the mouse driver delivers it
// (uitest_dos.cpp, uitest_host.cpp).
void simulate_click(int row, int col);
// DOS: the near heap's and the stack's deepest use go to MEMUSE.TXT.
void report_memory();
// Ends the program by one of the roads DOS offers (uitest_dos.cpp); returns
// only when the road did not end it (or is not known here).
void end_by_road(const char* road);

// The cell where `text` starts on the screen, or false.
static bool find_on_screen(const char* text, int* row, int* col) {
  uint8_t cells[160];
  int n = (int)strlen(text);
  for (int r = 0; r < 25; ++r) {
    video_mem_read(0xB800, (uint16_t)(r * 160), cells, 80);
    for (int c = 0; c + n <= 80; ++c) {
      int i = 0;
      while (i < n && cells[(c + i) * 2] == (uint8_t)text[i]) ++i;
      if (i == n) {
        *row = r;
        *col = c;
        return true;
      }
    }
  }
  return false;
}

// With the argument "click", the dialog is ended by a mouse click on its
// button instead of a key; with "abort", the program ends abnormally while
// the engine runs (BREAK off, vectors hooked), as an assertion would end it;
// with "end ROAD", DOS ends it by that road while the engine runs (see
// uitest_dos.cpp), and exit status 4 says that the program went on.
int program_main(int argc, char** argv) {
  bool click = argc > 1 && strcmp(argv[1], "click") == 0;
  if (argc > 1 && strcmp(argv[1], "abort") == 0) {
    if (ui_start(0) == 0) abort();
    return 1;
  }
  if (argc > 2 && strcmp(argv[1], "end") == 0) {
    if (ui_start(0) != 0) return 1;
    end_by_road(argv[2]);
    ui_stop();
    printf("still running after %s\n", argv[2]);
    return 4;
  }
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
  int row = -1, col = -1;
  if (click && find_on_screen("OK", &row, &col)) simulate_click(row, col);
  ui_event ev{};
  int16_t result = win_run(h, &ev);
  win_destroy(h);
  win_destroy(back);
  ui_stop();
  printf("handles %d %d shown %d result %d kind %d", back, h, shown, result, ev.kind);
  if (click) printf(" click at %d %d", row, col);
  printf("\n");
  report_memory();
  return 0;
}
