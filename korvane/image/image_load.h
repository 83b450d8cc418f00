// Reading data image files: the checks of a header against the chosen area,
// the walk over the rest of a chain, and loading an image into a far block.
// Every failure is reported here, once, with message_box; callers only clean
// up.
#pragma once

#include "common/area_image.h"
#include "platform/farmem.h"

// Checks the keyword, the type against `entry` and (first_file set) a
// start_addr of 0, then walks the rest of the chain. -1 usable, 0 after a
// failure message. With notice_flag set the please-wait notice is taken down
// before any message and at the end of the walk.
flag16 check_image_header(const area_image* header, const char* path, const BIOS_info* entry,
                          int16_t unattended, int16_t notice_flag, int16_t first_file);

// Loads the file at `path` (and, for a load-all area, the rest of its chain)
// into `reuse`, or into a new buffer when `reuse` is no_block (the file is
// then the first of a chain). Returns the buffer, header at offset 0, or
// no_block after a failure message; the buffer, a reused one too, is then
// freed.
far_block load_image(const char* path, int16_t unattended, far_block reuse,
                     const BIOS_info* entry, int16_t notice_flag);
