// The update's work with the flash service: its routine and verdict
// (prepare_update), then the erase and the programming (program_area), and
// the reset through the keyboard controller.
//
// Everything that can refuse the update comes before program_area, and
// program_area checks nothing that could have been checked before: once the
// erase has succeeded the area's old contents are gone.
#include "korvane/flash/update.h"

#include <string.h>

#include "korvane/flash/messages.h"
#include "korvane/flash/startup.h"
#include "platform/platform.h"

enum {
  verdict_not_for_system = 1, verdict_video_conflict = 5,
  routine_verify_failed = 4
};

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
  if (routine_size == 0) return op_no_routine;
  blocks.routine.reset(far_alloc(routine_size));
  blocks.scratch.reset(far_alloc(scratch_block_size));
  if (!blocks.routine.held() || !blocks.scratch.held()) return op_no_memory;

  flash_prepare_result asked;
  memset(&asked, 0, sizeof asked);
  uint8_t verdict =
      flash_prepare(blocks.routine.get(), plan.buffer.get(), blocks.scratch.get(), &asked);
  if (verdict >= verdict_not_for_system && verdict <= verdict_video_conflict) {
    // /f overrides the service's "not for this system", but never its
    // failure to hand over a routine.
    if (verdict != verdict_not_for_system || !force_update ||
        !routine_present(blocks.routine.get()))
      return (uint8_t)(op_not_for_system + verdict - 1);
  }

  if (asked.before_reset == 0xFFFF) call_before_reset = -1;

  if (asked.reserve_kb != 0) {
    blocks.reserve.reset(reserve_memory(asked.reserve_kb));
    if (!blocks.reserve.held()) return op_no_reserve;
  }

  if (override_routine) {
    image_result r = load_override_routine(routine_size, blocks.routine);
    if (r != image_ok) return r;
  }
  return op_ok;
}

uint8_t program_area(image_plan& plan, update_blocks& blocks, uint8_t routine_mode) {
  if (flash_routine_call(blocks.routine.get(), routine_fn_erase, routine_mode,
                         blocks.reserve.get(), plan.buffer.get(), blocks.scratch.get()) != 0)
    return op_erase_failed;
  for (;;) {
    uint8_t result =
        flash_routine_call(blocks.routine.get(), routine_fn_program, routine_mode,
                           blocks.reserve.get(), plan.buffer.get(), blocks.scratch.get());
    if (result != 0)
      return result == routine_verify_failed ? op_verify_failed : op_program_failed;
    if (image_plan_at_end(plan)) return op_ok;
    image_result r = image_plan_load_next(plan);
    if (r != image_ok) return r;
  }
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
