// State shared by the pieces of the virtual PC (not for tests or the core).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/vpc.h"

struct vpc_area {
  vpc_area_config config;
  std::string path;  // host path of the contents file
  std::vector<uint8_t> data;
  int fd = -1;  // the contents file, kept open for program calls; a whole store closes it
};

struct vpc_machine {
  bool loaded = false;
  std::string folder;
  std::string events_path;
  int events_fd = -1;  // events.log, open for appending while the machine is up
  vpc_profile profile;
  std::vector<vpc_area> areas;  // service numbers 1..n without a gap
  // call counters of this boot
  uint32_t read_calls = 0;
  uint32_t erase_calls = 0;
  uint32_t program_calls = 0;
  int64_t disk_written = 0;
};

vpc_machine& vpc_state();

// Writes an area's contents back to its file (temporary file, then rename).
// Returns false when the file cannot be written; the error goes to stderr.
bool vpc_area_store(vpc_area& area);
// Writes bytes [start, start + len) of an area back into its file in place
// (as flash keeps what a program call wrote, whatever happens next); the
// whole file, through a temporary file, when it is not as the machine left it.
bool vpc_area_store_range(vpc_area& area, uint32_t start, uint32_t len);

// Far block access for the flash service: the bytes of a block, or null.
uint8_t* vpc_far_data(uint16_t block, uint32_t* size);
void vpc_far_reset(uint32_t limit_bytes);

// The name DOS makes of a typed file name (cut to 8.3, case kept), or "" when
// it makes none.
std::string vpc_dos_short_name(const std::string& typed);

// Closes every DOS file handle and forgets every search.
void vpc_dos_reset_files();
// The host file descriptor behind a DOS handle, or -1.
int16_t host_dos_handle_fd(int16_t handle);

// Whether a DOS drive (0 = A:) is not ready by the profile's faults.
bool vpc_drive_not_ready(int drive);
// Counts bytes against disk_write_limit; returns how many of `len` may go.
uint32_t vpc_disk_write_budget(uint32_t len);
void vpc_disk_written(uint32_t len);
// What a write on a DOS handle may write: the budget above, and the room left
// on a diskette.
uint32_t vpc_write_allowance(int16_t handle, uint32_t len);
