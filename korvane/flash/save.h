// The save of a flash area into a chain of image files, as two silent steps
// around the user's part: save_prepare checks that the save can be done and
// makes the first file's header, the user completes it (title, area size),
// and save_write reads the area and writes every file.
#pragma once

#include "common/area_image.h"
#include "common/owners.h"
#include "korvane/image/chain_names.h"
#include "korvane/image/dos_path.h"

// A save under way; a local of the save, passed by reference.
struct save_job {
  far_block_owner buffer;   // one header and one 64 KB piece
  chain_names names;
  char path[dos_path_size];  // the first file's
  char dir[dos_path_size];   // where every file of the chain goes
  uint32_t count;            // files of the chain
  area_image header;         // the first file's
};

// Checks that a save of `entry`'s area to `path` fits on the drive (in whole
// clusters, as DOS gives them to files) and that its files can be named,
// takes the buffer and makes the first header. Nothing is written.
// op_ok, op_disk_space, op_too_many_files or op_no_memory.
uint8_t save_prepare(const char* path, const BIOS_info* entry, save_job& job);

// Reads the area piece by piece and writes the chain from job.header as the
// user left it. op_ok, op_flash_read_failed, or an image_result of the write;
// after a failure the files this save made are removed again, so that no
// partial chain is left.
uint8_t save_write(save_job& job);
