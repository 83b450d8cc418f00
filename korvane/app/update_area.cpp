// The update as the user meets it: from the main menu (the area, the file,
// VERIFY IMAGE, the please-wait notice, one message at the end) or, when the
// firmware asks for a recovery at start-up, with no screen at all, the
// speaker as the only channel: the endless alarm on every failure, two short
// beeps when done. The work itself is the cores' (flash/update): the plan, the
// service, the erase and the programming.
#include <string.h>

#include "korvane/app/operations.h"
#include "korvane/flash/area_table.h"
#include "korvane/flash/messages.h"
#include "korvane/flash/startup.h"
#include "korvane/flash/update.h"
#include "korvane/screens/file_dialog.h"
#include "korvane/screens/image_dialogs.h"
#include "korvane/screens/menus.h"
#include "korvane/screens/message_box.h"
#include "platform/platform.h"

static const char text_done[] =
    "Re-programming of the system FLASH memory has completed successfully. <ENTER> to return "
    "to the Main Menu.";
static const char text_done_reboot[] =
    "Re-programming of the system FLASH memory has completed successfully. Re-boot or reset "
    "the system now for the changes to take effect.\n<ENTER> to Re-boot or press reset.";

enum { alarm = 1, done_signal = 0 };

// The one report of a failed update: a message box, or during the recovery
// (no screen) the endless alarm.
static void update_fail(uint8_t result, int16_t unattended) {
  if (!unattended) wait_notice_hide_if_up();
  message_box(msg_error, op_result_text(result), unattended);
}

static const char* file_pattern(uint8_t area_type) {
  switch (area_type) {
    case 1: return "*.bio";
    case 3: return "*.usr";
    case 4: return "*.lng";
    default: return "*.*";
  }
}

static void interactive_update(void) {
  int16_t chosen = area_menu_choose((int16_t)area_count, area_table, op_update);
  if (chosen < 0 || chosen >= (int16_t)area_count) return;  // "Return to Main Menu"
  const BIOS_info* entry = &area_table[chosen];

  char path[file_dialog_path_size];
  strcpy(path, file_pattern(entry->logical_area_type));
  if (file_open_dialog(path) != -1) return;

  wait_notice_show();
  image_plan plan;
  uint8_t result = image_plan_build(path, entry, plan);
  if (result != op_ok) {
    update_fail(result, op_interactive);
    return;
  }
  wait_notice_hide_if_up();
  if (image_confirm_dialog(&plan.first) == 0) return;

  wait_notice_show();
  update_blocks blocks;
  result = prepare_update(plan, blocks, 0);
  if (result == op_ok) result = program_area(plan, blocks, op_interactive);
  if (result != op_ok) {
    update_fail(result, op_interactive);
    return;
  }
  wait_notice_hide_if_up();

  if (entry->reboot_required == 0) {
    message_box(msg_message, text_done, op_interactive);
    return;
  }
  message_box(msg_message, text_done_reboot, op_interactive);
  if (call_before_reset)
    flash_routine_call(blocks.routine.get(), routine_fn_before_reset, op_interactive,
                       blocks.reserve.get(), plan.buffer.get(), blocks.scratch.get());
  reset_system();
}

static void recovery_update(void) {
  // Without an area there is nothing to recover into; an all-zero entry
  // would only send the image to no area at all.
  if (area_count == 0) speaker_signal(alarm);
  const BIOS_info* entry = &area_table[0];

  char path[dos_path_size];
  recovery_image_path(path, sizeof path);
  image_plan plan;
  update_blocks blocks;
  uint8_t result = image_plan_build(path, entry, plan);
  if (result == op_ok) result = prepare_update(plan, blocks, use_override_routine);
  if (result == op_ok) result = program_area(plan, blocks, op_unattended);
  if (result != op_ok) {
    update_fail(result, op_unattended);
    return;
  }
  speaker_signal(done_signal);
}

void update_area(int16_t unattended) {
  if (unattended)
    recovery_update();
  else
    interactive_update();
}
