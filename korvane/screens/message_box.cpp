// The message box and the please-wait notice. Both fill the engine's
// descriptor records and leave size, placement and wrapping to the engine.
#include "korvane/screens/message_box.h"

#include <string.h>

#include "korvane/flash/startup.h"
#include "korvane/ui/input/ui_input.h"
#include "korvane/ui/window/ui_window.h"

namespace {

// One box is on screen at a time (it is modal), so the records are shared.
ui_group box_group;
ui_button continue_button;

ui_group notice_group;
int16_t notice_handle;
flag16 notice_shown;

const char notice_text[] = "\n ** Please Wait **\n";

}  // namespace

void message_box(int16_t kind, const char* text, int16_t unattended) {
  box_group.next = box_group.prev = 0;
  box_group.text = text;
  box_group.indent = 0;
  box_group.items = 0;

  const char* title;
  int16_t style;
  if (kind == msg_message) {
    title = "Message";
    style = style_dialog;
  } else if (kind == msg_warning) {
    title = "Warning";
    style = style_warning;
  } else {
    title = "ERROR";
    style = style_error;
  }

  // During the unattended recovery no screen runs: a failure ends in the
  // alarm, which sounds until the machine is reset.
  if (unattended == 1) speaker_signal(1);

  continue_button.next = continue_button.prev = 0;
  continue_button.text = "Continue";
  continue_button.value = 0;
  continue_button.help = "<Enter> to continue";
  continue_button.key = (int16_t)key_enter_code;

  int16_t handle = win_create(style, 0, title, &box_group, &continue_button);
  if (handle < first_handle) return;  // the engine could not make the box
  win_show(handle);
  ui_event ev;
  memset(&ev, 0, sizeof ev);
  win_run(handle, &ev);
  win_destroy(handle);
}

void wait_notice_show(void) {
  // One notice at a time: a second one would lose the first one's handle and
  // leave it on screen for good.
  if (notice_shown) return;
  notice_group.next = notice_group.prev = 0;
  notice_group.indent = 0;
  notice_group.items = 0;
  notice_group.text = notice_text;
  notice_handle = win_create(style_dialog, 0, 0, &notice_group, 0);
  notice_shown = -1;
  if (notice_handle >= first_handle) win_show(notice_handle);
}

void wait_notice_hide(void) {
  if (notice_handle >= first_handle) win_destroy(notice_handle);
  notice_handle = 0;
  notice_shown = 0;
}

bool wait_notice_up(void) { return notice_shown != 0; }

void wait_notice_hide_if_up(void) {
  if (notice_shown) wait_notice_hide();
}
