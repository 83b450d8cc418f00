// The pieces of the update operation that the interactive update and the
// unattended recovery share. Every failure is reported where it is found,
// once, through message_box with the caller's unattended flag; callers only
// clean up (the owners do it).
#pragma once

#include "common/area_image.h"
#include "common/owners.h"

// The blocks an update holds besides its image buffer. Owned by the update's
// frame, so every return frees them.
struct update_blocks {
  far_block_owner routine;  // the flash routine the service hands out
  far_block_owner scratch;  // the service's 1 KB scratch block
  far_block_owner reserve;  // the memory the service asked for; none when it asked for none
};

enum { update_status_no_memory = 0xFF, scratch_block_size = 1024 };

// Obtains the flash routine and the service's verdict on the image in
// `image`, reserves the memory the service asks for and erases the area.
// Returns the update status: 0 when the area is erased and programming may
// start; otherwise the failure has been reported and nothing was erased
// unless the erase itself failed.
uint16_t prepare_update(int16_t unattended, far_block image, update_blocks& blocks);

// Programs the image in `image` (already loaded from `first_path` and
// accepted by prepare_update) into `entry`'s area: the whole image in one call
// for a load-all area, else file by file, each further file of the chain
// loaded into the same buffer. 0 when every file is programmed; otherwise the
// failure has been reported. `image` holds the buffer still in use (or none).
flag16 program_image(int16_t unattended, const char* first_path, far_block_owner& image,
                     const BIOS_info* entry, update_blocks& blocks);

// Replaces the routine in `routine` by the one in BIOS<id>.TBL of the current
// directory; the block may grow and move. -1 done, 0 after a failure message.
flag16 load_override_routine(uint16_t routine_size, far_block_owner& routine,
                             int16_t unattended);

// The unattended road of update_area: the recovery image from drive A: into
// the first area, no screen, the alarm on every failure, two beeps at the end.
void recovery_update(void);

// Resets the machine through the keyboard controller; returns only when the
// machine did not reset.
void reset_system(void);
// Returns once the keyboard controller accepts input, or after 4097 polls.
void wait_kbc_input_empty(void);
