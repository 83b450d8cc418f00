// The update operation: the image is planned (its whole chain read and
// checked), confirmed by the user, judged by the flash service, and only then
// is the area erased and programmed file by file (or whole, for a load-all
// area); an area that needs a reboot then resets the machine.
//
// Everything that can refuse the update comes before program_area, and
// program_area checks nothing that could have been checked before: once the
// erase has succeeded the area's old contents are gone.
#include "korvane/flash/update.h"

#include <string.h>

#include "korvane/flash/area_table.h"
#include "korvane/flash/messages.h"
#include "korvane/flash/operations.h"
#include "korvane/flash/startup.h"
#include "korvane/screens/file_dialog.h"
#include "korvane/screens/image_dialogs.h"
#include "korvane/screens/menus.h"
#include "korvane/screens/message_box.h"
#include "platform/platform.h"

static const char text_wrong_version[] =
    "The selected FLASH Data File is not the correct version to use for updating FLASH "
    "memory. Check the data file for validity.";
static const char text_video_conflict[] =
    "There is a conflict between FLASH memory and Video BIOS.  There may be address conflicts "
    "between 0C0000 or 0E0000 or both.\n\nRemove add-in modules that conflict at these "
    "addresses and retry the FLASH Update.";
static const char text_no_reserve[] =
    "Insufficient Memory to reserve memory requested by system BIOS. Free additional memory "
    "and try operation again";
static const char text_erase_failed[] =
    "The erasure of the FLASH memory failed. A hardware error exists in this system.";
static const char text_verify_failed[] =
    "The re-programmed area of FLASH memory failed to VERIFY. A hardware error condition "
    "exists.";
static const char text_program_failed[] =
    "The re-programming of FLASH memory FAILED. Failure of re-programming indicates a "
    "hardware error.";
static const char text_done[] =
    "Re-programming of the system FLASH memory has completed successfully. <ENTER> to return "
    "to the Main Menu.";
static const char text_done_reboot[] =
    "Re-programming of the system FLASH memory has completed successfully. Re-boot or reset "
    "the system now for the changes to take effect.\n<ENTER> to Re-boot or press reset.";

enum {
  verdict_not_for_system = 1, verdict_video_conflict = 5,
  routine_verify_failed = 4
};

static const char* update_result_text(uint8_t result) {
  switch (result) {
    case update_not_for_system:
    case update_no_routine: return text_not_for_system;
    case update_wrong_version: return text_wrong_version;
    case update_bad_size_or_address: return text_bad_size_or_address;
    case update_bad_type: return text_invalid_type;
    case update_video_conflict: return text_video_conflict;
    case update_no_memory: return text_no_memory;
    case update_no_reserve: return text_no_reserve;
    case update_erase_failed: return text_erase_failed;
    case update_program_failed: return text_program_failed;
    case update_verify_failed: return text_verify_failed;
    default: return image_result_text((image_result)result);
  }
}

void update_fail(uint8_t result, int16_t unattended) {
  if (!unattended) wait_notice_hide_if_up();
  message_box(msg_error, update_result_text(result), unattended);
}

// Whether the service put anything into the routine buffer, which starts
// zero-filled: a service that set carry has not, and running an empty buffer
// would run whatever follows it.
static flag16 routine_present(far_block routine) {
  uint8_t first[16];
  uint32_t size = far_size(routine);
  uint16_t n = size < sizeof first ? (uint16_t)size : (uint16_t)sizeof first;
  if (n == 0 || far_copy_out(routine, 0, first, n) != 0) return 0;
  for (uint16_t i = 0; i < n; ++i)
    if (first[i] != 0) return -1;
  return 0;
}

// The largest block between (kb + 65) and kb kilobytes that can be had, or
// none.
static far_block reserve_memory(uint16_t kb) {
  for (uint32_t try_kb = (uint32_t)kb + 65; try_kb >= kb; --try_kb) {
    far_block b = far_alloc(try_kb * 1024u);
    if (b != no_block) return b;
  }
  return no_block;
}

uint8_t prepare_update(image_plan& plan, update_blocks& blocks, flag16 override_routine) {
  // A routine size of 0 means the service has no routine to give: the image
  // cannot be programmed here, whatever memory is free.
  uint16_t routine_size = flash_routine_size();
  if (routine_size == 0) return update_no_routine;
  blocks.routine.reset(far_alloc(routine_size));
  blocks.scratch.reset(far_alloc(scratch_block_size));
  if (!blocks.routine.held() || !blocks.scratch.held()) return update_no_memory;

  flash_prepare_result asked;
  memset(&asked, 0, sizeof asked);
  uint8_t verdict =
      flash_prepare(blocks.routine.get(), plan.buffer.get(), blocks.scratch.get(), &asked);
  if (verdict >= verdict_not_for_system && verdict <= verdict_video_conflict) {
    // /f overrides the service's "not for this system", but never its
    // failure to hand over a routine.
    if (verdict != verdict_not_for_system || !force_update ||
        !routine_present(blocks.routine.get()))
      return (uint8_t)(update_not_for_system + verdict - 1);
  }

  if (asked.before_reset == 0xFFFF) call_before_reset = -1;

  if (asked.reserve_kb != 0) {
    blocks.reserve.reset(reserve_memory(asked.reserve_kb));
    if (!blocks.reserve.held()) return update_no_reserve;
  }

  if (override_routine) {
    image_result r = load_override_routine(routine_size, blocks.routine);
    if (r != image_ok) return r;
  }
  return update_ok;
}

uint8_t program_area(image_plan& plan, update_blocks& blocks, uint8_t routine_mode) {
  if (flash_routine_call(blocks.routine.get(), routine_fn_erase, routine_mode,
                         blocks.reserve.get(), plan.buffer.get(), blocks.scratch.get()) != 0)
    return update_erase_failed;
  for (;;) {
    uint8_t result =
        flash_routine_call(blocks.routine.get(), routine_fn_program, routine_mode,
                           blocks.reserve.get(), plan.buffer.get(), blocks.scratch.get());
    if (result != 0)
      return result == routine_verify_failed ? update_verify_failed : update_program_failed;
    if (image_plan_at_end(plan)) return update_ok;
    image_result r = image_plan_load_next(plan);
    if (r != image_ok) return r;
  }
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
  if (result != update_ok) {
    update_fail(result, 0);
    return;
  }
  wait_notice_hide_if_up();
  if (image_confirm_dialog(&plan.first) == 0) return;

  wait_notice_show();
  update_blocks blocks;
  result = prepare_update(plan, blocks, 0);
  if (result == update_ok) result = program_area(plan, blocks, 0);
  if (result != update_ok) {
    update_fail(result, 0);
    return;
  }
  wait_notice_hide_if_up();

  if (entry->reboot_required == 0) {
    message_box(msg_message, text_done, 0);
    return;
  }
  message_box(msg_message, text_done_reboot, 0);
  if (call_before_reset)
    flash_routine_call(blocks.routine.get(), routine_fn_before_reset, 0, blocks.reserve.get(),
                       plan.buffer.get(), blocks.scratch.get());
  reset_system();
}

void update_area(int16_t unattended) {
  if (unattended)
    recovery_update();
  else
    interactive_update();
}

enum {
  pic_master_mask = 0x21, pic_slave_mask = 0xA1,
  kbc_data = 0x60, kbc_command = 0x64,
  kbc_input_full = 0x02,
  kbc_write_output = 0xD1, kbc_output_a20_no_reset = 0xDF, kbc_pulse_reset = 0xFE,
  kbc_polls = 4097
};

void wait_kbc_input_empty(void) {
  for (uint16_t i = 0; i < kbc_polls; ++i)
    if ((port_in(kbc_command) & kbc_input_full) == 0) return;
}

void reset_system(void) {
  // Keyboard and mouse interrupts stay off while the controller is busy with
  // our commands.
  uint8_t slave = port_in(pic_slave_mask);
  port_out(pic_slave_mask, slave | 0x10);
  uint8_t master = port_in(pic_master_mask);
  port_out(pic_master_mask, master | 0x02);
  wait_kbc_input_empty();
  port_out(kbc_command, kbc_write_output);
  wait_kbc_input_empty();
  port_out(kbc_data, kbc_output_a20_no_reset);
  wait_kbc_input_empty();
  port_out(pic_master_mask, master);
  port_out(pic_slave_mask, slave);
  port_out(kbc_command, kbc_pulse_reset);
}
