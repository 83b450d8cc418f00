// What ended an operation, as the silent cores return it, and the texts the
// front ends show for it, exactly as the user sees them.
#pragma once

#include "korvane/image/image_chain.h"

extern const char text_no_memory[];           // a block could not be allocated
extern const char text_file_not_found[];      // a file cannot be opened
extern const char text_not_flash_file[];      // no "FLASH" keyword
extern const char text_invalid_type[];        // image type differs from the area's
extern const char text_invalid_first_file[];  // start_addr not 0, or a bad override file
extern const char text_invalid_length[];      // data length differs from file_data_len
extern const char text_flash_read_failed[];   // flash_read failed
extern const char text_disk_space[];          // not enough free space (or a short write)
extern const char text_chain_missing[];       // a further file of a chain cannot be opened
extern const char text_chain_not_flash[];     // a further file is no image, or the chain leads back
extern const char text_bad_size_or_address[];  // pieces outside the area, or not the whole area
extern const char text_not_for_system[];      // the service's verdict 1, or no routine to run
extern const char text_image_changed[];       // a file changed between the check and programming

// What ended an operation: an image_result (below op_not_for_system), or one
// of these.
enum op_result : uint8_t {
  op_ok = 0,
  op_not_for_system = 0x20,  // the service's verdicts 1 to 5 on an image
  op_wrong_version,
  op_bad_size_or_address,
  op_bad_type,
  op_video_conflict,
  op_no_routine,       // the service has no routine to give
  op_no_memory,        // a block could not be allocated
  op_no_reserve,       // no room for the memory the service asked for
  op_erase_failed,     // the area's old contents are gone from here on
  op_program_failed,
  op_verify_failed,    // the routine's own check after programming
  op_flash_read_failed,
  op_disk_space,       // a save does not fit on its drive
  op_too_many_files,   // an area larger than a chain can name
  op_data_differ       // a verify found the area unlike the image
};

// The one message of an image refusal.
const char* image_result_text(image_result result);
// The one message of any result but op_ok.
const char* op_result_text(uint8_t result);
