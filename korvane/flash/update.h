// The update operation, in three steps that keep an erase from ever coming
// before a reason to stop: the image is planned (image_plan_build: every file
// of its chain read and checked), the service is asked (prepare_update: its
// routine, its verdict, its memory), and only then is the area erased and
// programmed (program_area). These cores are silent and return an op_result;
// the interactive update and the unattended recovery (korvane/app) turn it
// into the one message or the alarm.
#pragma once

#include "common/area_image.h"
#include "common/owners.h"
#include "korvane/flash/messages.h"
#include "korvane/image/image_chain.h"

// The blocks an update holds besides its image buffer. Owned by the update's
// frame, so every return frees them.
struct update_blocks {
  far_block_owner routine;  // the flash routine the service hands out
  far_block_owner scratch;  // the service's 1 KB scratch block
  far_block_owner reserve;  // the memory the service asked for; none when it asked for none
};

enum { scratch_block_size = 1024 };

// The service's part before anything is erased: its routine, its verdict on
// the planned image, the memory it asks for; with `override_routine` set the
// routine from BIOS<id>.TBL replaces its own. Changes no flash. op_ok, or
// why the update must stop.
uint8_t prepare_update(image_plan& plan, update_blocks& blocks, flag16 override_routine);

// Erases the area and programs every piece of the plan: the whole image in
// one call for a load-all area, else file by file, each further file loaded
// into the same buffer. `routine_mode` is what the routine is told in CH (1
// during the unattended recovery). op_ok, or what failed; the area is then
// erased and at most partly programmed.
uint8_t program_area(image_plan& plan, update_blocks& blocks, uint8_t routine_mode);

// Replaces the routine in `routine` by the one in BIOS<id>.TBL of the current
// directory; the block may grow and move. image_ok, or why it cannot be used.
image_result load_override_routine(uint16_t routine_size, far_block_owner& routine);

// The recovery image: A:\BIOS<id>.REC when it can be opened, else
// A:\BIOS.REC.
void recovery_image_path(char* path, uint16_t size);

// Resets the machine through the keyboard controller; returns only when the
// machine did not reset.
void reset_system(void);
// Returns once the keyboard controller accepts input, or after 4097 polls.
void wait_kbc_input_empty(void);
