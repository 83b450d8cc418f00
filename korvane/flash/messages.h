// Texts that more than one part of korvane shows, exactly as the user sees
// them. A text shown in one place only stays beside its code.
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

// The one message of an image refusal.
const char* image_result_text(image_result result);
