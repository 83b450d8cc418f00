// Writing the file chain of a data image, as a save does: the headers of its
// files one after the other, and each file made and written whole.
#pragma once

#include "common/area_image.h"
#include "korvane/image/chain_names.h"
#include "korvane/image/image_chain.h"

// The files a chain for an area of `size` bytes has: one per 64 KB piece
// (none for an empty area).
uint32_t image_chain_files(uint32_t size);

// The first file's header of a chain of `count` files for `entry`'s area,
// named by `names`; title and time stamp are left empty.
void image_chain_first(area_image* header, const BIOS_info* entry, const chain_names* names,
                       uint32_t count);

// Turns the header of file `index` - 1 into that of file `index` of `count`:
// its start, its length (the last file's follows the area size in the
// header's bios_info_data, within one piece) and the name of the file after.
void image_chain_advance(area_image* header, const chain_names* names, uint32_t index,
                         uint32_t count);

// Makes the file at `path` (an existing one is cut to nothing) and writes
// `header` and its file_data_len bytes of data, which `buffer` holds after
// the room of a header. image_ok, image_cannot_create, or image_write_failed
// when a write or the close comes up short.
image_result image_write_file(const char* path, far_block buffer, const area_image* header);
