// The file chain of a data image, read and checked whole before anything is
// done with it. Everything here is silent: it returns a result code, and the
// operation's front end turns the code into its one message (or the alarm).
#pragma once

#include "common/area_image.h"
#include "common/owners.h"
#include "korvane/image/dos_path.h"

// Why an image cannot be used. Each code has one message (flash/messages).
enum image_result : uint8_t {
  image_ok = 0,
  image_no_memory,
  image_file_not_found,       // the first file cannot be opened
  image_not_flash_file,       // the first file has no header with the keyword
  image_invalid_type,         // a file's type is not the area's
  image_invalid_first_file,   // the first file does not begin the area
  image_invalid_length,       // a file's data is not file_data_len bytes
  image_chain_missing,        // a further file cannot be opened
  image_chain_not_flash,      // a further file is no part of this chain
  image_bad_size_or_address,  // the pieces do not cover the area exactly
  image_changed,              // a planned file is no longer what the check found
  image_cannot_create,        // a file of a chain being written cannot be made
  image_write_failed,         // a write came up short (the disk is full)
  image_result_count
};

// The pieces of a chain and the buffer of one file.
enum : uint32_t {
  image_piece_size = 65536,                  // data of every file but the last of a saved chain
  image_single_buffer_size = 65536 + 256     // header and one piece, with room to spare
};

// An image an update can program: every file of its chain was opened and
// read, and the pieces follow each other from the area's start to its end.
// The buffer holds the first file (header, then data) of a chain programmed
// file by file, or the first header and the data of every file for a
// load-all area. A local of the update, passed by reference.
struct image_plan {
  far_block_owner buffer;
  const BIOS_info* entry;
  char chain_dir[dos_path_size];
  area_image first;  // the first file's header
  uint16_t files;    // files in the chain
  // Programming file by file: the file the buffer holds, where its piece
  // ends, and the path of the file after it.
  uint16_t loaded;
  uint32_t loaded_end;
  char next_path[dos_path_size];
};

// Reads and checks the whole chain that begins at `path` for `entry`'s area:
// each file as it will be programmed (keyword, type, its piece against the
// area and the bytes really in the file, its header against the first
// file's), and the chain as a whole (no gap, no overlap, the whole area, a
// bounded number of files). image_ok, or the first reason to refuse.
image_result image_plan_build(const char* path, const BIOS_info* entry, image_plan& plan);

// Programming file by file: loads the next file of the plan into the buffer.
// image_changed when it is no longer the file the plan checked.
image_result image_plan_load_next(image_plan& plan);

// True when the buffer holds the plan's last piece (always for load-all areas).
bool image_plan_at_end(const image_plan& plan);

// A header's own fields against the chosen area: the keyword, the type and,
// for a first file, a start_addr of 0.
image_result image_check_fields(const area_image* header, const BIOS_info* entry,
                                flag16 first_file);

// The walk the verify relies on: every further file of the chain after
// `header` (read from `path`) exists and carries the keyword. Nothing but the
// headers is read.
image_result image_walk_chain(const area_image* header, const char* path,
                              const BIOS_info* entry);

// Reads the data of an open file, positioned after its header, into `block`
// from `offset`: image_ok when the file holds exactly `length` more bytes
// (whole 16-byte records, unless the piece is the last of the area:
// `ends_area`), else image_invalid_length.
image_result image_read_data(int16_t handle, far_block block, uint32_t offset, uint32_t length,
                             flag16 ends_area);

// The most files a chain for `entry` may have: the 64 KB pieces of its size
// (at least 1). A walk that finds more has met names that lead back.
uint32_t image_chain_limit(const BIOS_info* entry);

// The path of the file after `header`'s: `chain_dir` + its next_file. false (and
// `out` empty) when next_file is empty, fills its whole field, or names a
// drive or a directory, or when the path would not fit in `size` bytes.
bool image_next_path(const area_image* header, const char* chain_dir, char* out,
                       uint16_t size);
