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
// freed. A later file (`reuse` given) gets the header checks without the walk
// over the rest of the chain, which the first file's load has made.
far_block load_image(const char* path, int16_t unattended, far_block reuse,
                     const BIOS_info* entry, int16_t notice_flag);

// The pieces of a chain and the buffer of one file.
enum : uint32_t {
  image_piece_size = 65536,                  // data of every file but the last of a chain
  image_single_buffer_size = 65536 + 256     // header and one piece, with room to spare
};

// The header checks without the walk (keyword, type, start_addr of a first
// file), with the same messages: -1 usable, 0 after a failure message. The
// verify checks the later files of a chain with it, once the first file's
// walk has found them all.
flag16 check_image_fields(const area_image* header, const BIOS_info* entry,
                          int16_t unattended, int16_t notice_flag, int16_t first_file);

// The most files a chain for `entry` may have: the 64 KB pieces of its size
// (at least 1). A walk that finds more has met names that lead back.
uint32_t image_chain_limit(const BIOS_info* entry);

// The path of the file after `header`'s: `chain_dir` + its next_file. 0 (and
// `out` empty) when next_file is empty, fills its whole field, or names a
// drive or a directory, or when the path would not fit in `size` bytes.
flag16 image_next_path(const area_image* header, const char* chain_dir, char* out,
                       uint16_t size);
