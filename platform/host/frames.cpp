// The owner of the terminal's frames and of the program's waits: when a frame
// goes out, how long the program sleeps at its idle point, and the terminal's
// hand-over between the console (output) and the keyboard (input).
#include "platform/host/frames.h"

#include <time.h>

#include <string>

#include "platform/host/console.h"
#include "platform/host/graphics_host.h"
#include "platform/host/term_input_host.h"
#include "platform/host/vpc.h"
#include "platform/input.h"

namespace {

// One clock tick, rounded up to whole milliseconds: the pace of a held
// button's repeat, which the program counts in clock ticks.
constexpr int tick_ms = 55;

struct frames_state {
  bool changed = false;  // the screen changed since the last frame
};

frames_state& fs() {
  static frames_state s;
  return s;
}

// The terminal console has just opened: the keyboard reads what it reads,
// with the keys its description names.
void hand_over_terminal() {
  host_input_terminal_keys(console_terminal_keys());
  host_input_attach_terminal(console_terminal_fd());
}

// Brings the terminal up to date and tells the keyboard what the frame
// changed for it: where the screen sits (mouse reports are relative to it),
// whether it is hidden behind the request for a larger terminal (keys typed
// there are thrown away), and keys typed while the terminal was asked about
// pictures.
void present() {
  fs().changed = false;
  if (console_terminal_fd() < 0) return;
  console_present(host_mouse_handler_installed());
  host_input_terminal_origin(console_origin_row(), console_origin_col());
  host_input_screen_hidden(console_screen_hidden());
  std::string typed = console_take_typed_ahead();
  if (!typed.empty()) host_input_terminal_bytes(typed.data(), typed.size());
}

// Whether something is due without input: the program counts clock ticks
// while a mouse button is held (the repeat of an arrow), so the wait ends at
// the next tick; otherwise nothing is due and only input ends it. (The
// keyboard itself wakes for a lone ESC whose time runs out.)
int due_in_ms() { return host_mouse_state_get().buttons != 0 ? tick_ms : -1; }

void wait_on_terminal() {
  int due = due_in_ms();
  int64_t until = due < 0 ? -1 : host_monotonic_ms() + due;
  for (;;) {
    int left = -1;
    if (until >= 0) {
      int64_t l = until - host_monotonic_ms();
      left = l > 0 ? (int)l : 0;
    }
    if (host_input_wait(left, console_wake_fd())) return;
    if (until >= 0 && host_monotonic_ms() >= until) return;
  }
}

}  // namespace

void frames_screen_used() {
  if (console_open_on_first_use()) hand_over_terminal();
}

void frames_screen_changed() {
  frames_screen_used();
  fs().changed = true;
}

void frames_before_work() {
  // A picture is drawn while its file is read, piece by piece: it goes out
  // whole when the program waits, not once for every piece.
  if (fs().changed && !host_graphics_active()) present();
}

void host_terminal_restore() {
  host_input_attach_terminal(-1);
  console_close();
}

// The idle point: the program found nothing to do. On a terminal the frame
// goes out and the program sleeps until there is something to do; without
// one the next item of the input script is delivered.
void input_idle(void) {
  if (host_input_terminal() >= 0) {
    present();
    wait_on_terminal();
    return;
  }
  host_input_script_step();
}
