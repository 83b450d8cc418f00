// The update operation: an image is loaded and checked, the flash service
// judges it and hands out its routine, the area is erased and programmed file
// by file (or whole, for a load-all area), and the user is told; an area that
// needs a reboot then resets the machine.
//
// Everything that can refuse the update (the image checks and the walk over
// the whole chain, the service's verdict, the memory) runs before the erase:
// once the erase has succeeded the area's old contents are gone.
#include "korvane/flash/update.h"

#include <string.h>

#include "korvane/flash/area_table.h"
#include "korvane/flash/messages.h"
#include "korvane/flash/operations.h"
#include "korvane/flash/startup.h"
#include "korvane/image/dos_path.h"
#include "korvane/image/image_load.h"
#include "korvane/screens/file_dialog.h"
#include "korvane/screens/image_dialogs.h"
#include "korvane/screens/menus.h"
#include "korvane/screens/message_box.h"
#include "platform/platform.h"

static const char text_not_for_system[] =
    "The selected FLASH Data File cannot be used for updating FLASH memory. Either this FLASH "
    "Data File is invalid for this system or the information contained in this File is "
    "corrupted.";
static const char text_wrong_version[] =
    "The selected FLASH Data File is not the correct version to use for updating FLASH "
    "memory. Check the data file for validity.";
static const char text_bad_size_or_address[] =
    "The selected FLASH Data Image has in invalid size or address. Check the FLASH Data File "
    "for validity.";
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
  verdict_not_for_system = 1, verdict_wrong_version = 2, verdict_bad_size = 3,
  verdict_bad_type = 4, verdict_video_conflict = 5,
  routine_verify_failed = 4
};

// Takes the please-wait notice down before a message (it is up only on the
// interactive road).
static void report(int16_t unattended, const char* text) {
  if (!unattended) wait_notice_hide_if_up();
  message_box(msg_error, text, unattended);
}

// The message for a verdict of flash_prepare that stops the update, or 0
// when the update may go on.
static const char* verdict_text(uint8_t verdict) {
  switch (verdict) {
    case verdict_not_for_system: return force_update ? 0 : text_not_for_system;
    case verdict_wrong_version: return text_wrong_version;
    case verdict_bad_size: return text_bad_size_or_address;
    case verdict_bad_type: return text_invalid_type;
    case verdict_video_conflict: return text_video_conflict;
    default: return 0;  // 0 accepted; 6 and above are not refusals
  }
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

uint16_t prepare_update(int16_t unattended, far_block image, update_blocks& blocks) {
  // A routine size of 0 means the service has no routine to give; there is
  // nothing to allocate, let alone to run.
  uint16_t routine_size = flash_routine_size();
  if (routine_size != 0) blocks.routine.reset(far_alloc(routine_size));
  blocks.scratch.reset(far_alloc(scratch_block_size));
  if (!blocks.routine.held() || !blocks.scratch.held()) {
    // No screen exists on the unattended road: the failure sounds the alarm
    // like every other failure of a recovery.
    report(unattended, text_no_memory);
    return update_status_no_memory;
  }

  flash_prepare_result asked;
  memset(&asked, 0, sizeof asked);
  uint8_t verdict =
      flash_prepare(blocks.routine.get(), image, blocks.scratch.get(), &asked);
  const char* refusal = verdict_text(verdict);
  // /f overrides the service's "not for this system", but never its failure
  // to hand over a routine.
  if (!refusal && verdict == verdict_not_for_system && !routine_present(blocks.routine.get()))
    refusal = text_not_for_system;
  if (refusal) {
    report(unattended, refusal);
    return verdict;
  }

  if (asked.before_reset == 0xFFFF) call_before_reset = -1;

  if (asked.reserve_kb != 0) {
    blocks.reserve.reset(reserve_memory(asked.reserve_kb));
    if (!blocks.reserve.held()) {
      report(unattended, text_no_reserve);
      return update_status_no_memory;
    }
  }

  if (unattended && use_override_routine &&
      !load_override_routine(routine_size, blocks.routine, unattended))
    return update_status_no_memory;

  uint8_t erased = flash_routine_call(blocks.routine.get(), routine_fn_erase, (uint8_t)unattended,
                                      blocks.reserve.get(), image, blocks.scratch.get());
  if (erased != 0) report(unattended, text_erase_failed);
  return erased;
}

flag16 program_image(int16_t unattended, const char* first_path, far_block_owner& image,
                     const BIOS_info* entry, update_blocks& blocks) {
  char chain_dir[dos_path_size];
  dos_path_chain_dir(first_path, chain_dir, sizeof chain_dir);
  for (;;) {
    uint8_t result =
        flash_routine_call(blocks.routine.get(), routine_fn_program, (uint8_t)unattended,
                           blocks.reserve.get(), image.get(), blocks.scratch.get());
    if (result != 0) {
      report(unattended, result == routine_verify_failed ? text_verify_failed
                                                         : text_program_failed);
      return 0;
    }
    area_image header;
    if (far_copy_out(image.get(), 0, &header, sizeof header) != 0) return 0;
    if (header.last_file_ind != 0 || entry->update_load_all != 0) return -1;

    // The next file's path is taken before the buffer is reused for it. The
    // first file's load walked the whole chain, so the name is usable; should
    // it not be, the empty path fails to open and says so.
    char next_path[dos_path_size];
    image_next_path(&header, chain_dir, next_path, sizeof next_path);
    image.reset(load_image(next_path, unattended, image.release(), entry, unattended ? 0 : -1));
    if (!image.held()) return 0;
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
  far_block_owner image(load_image(path, 0, no_block, entry, -1));
  wait_notice_hide_if_up();
  if (!image.held()) return;

  area_image header;
  if (far_copy_out(image.get(), 0, &header, sizeof header) != 0) return;
  if (image_confirm_dialog(&header) == 0) return;

  wait_notice_show();
  update_blocks blocks;
  if (prepare_update(0, image.get(), blocks) != 0) return;
  if (!program_image(0, path, image, entry, blocks)) return;
  wait_notice_hide_if_up();

  if (entry->reboot_required == 0) {
    message_box(msg_message, text_done, 0);
    return;
  }
  message_box(msg_message, text_done_reboot, 0);
  if (call_before_reset)
    flash_routine_call(blocks.routine.get(), routine_fn_before_reset, 0, blocks.reserve.get(),
                       image.get(), blocks.scratch.get());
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
