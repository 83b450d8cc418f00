// State shared by the pieces of the virtual PC (not for tests or the core).
#pragma once

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/host/vpc.h"

struct vpc_area {
  vpc_area_config config;
  std::string path;  // host path of the contents file, for messages
  std::string rel;   // the same under the machine folder, reached without links
  std::vector<uint8_t> data;  // the file's bytes as last read or written
  // The file as the machine last saw it: a file replaced or changed behind
  // the machine's back is noticed and read again (the file is the one truth).
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t mtime_ns = 0;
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

// Makes an area's bytes the file's as it is now: when the file was replaced
// or changed since the machine last read or wrote it, it is read again.
// False, with the reason, when the file cannot be read or no longer holds
// the area's size.
bool vpc_area_current(vpc_area& area, std::string* why);
// Writes `len` bytes at `start` of an area into its file in place (FFh when
// `bytes` is null), then into the area's bytes. A write that fails leaves
// both as they were (what reached the file is written back) and returns
// false with the reason. The caller has made the area current.
bool vpc_area_write(vpc_area& area, uint32_t start, uint32_t len, const uint8_t* bytes, std::string* why);

// Far block access for the flash service: the bytes of a block, or null.
uint8_t* vpc_far_data(uint16_t block, uint32_t* size);
void vpc_far_reset(uint32_t limit_bytes);

// The name DOS makes of a typed file name (cut to 8.3, case kept), or "" when
// it makes none.
std::string vpc_dos_short_name(const std::string& typed);

// Whether a name is one of DOS's devices (NUL, CON, ... with or without an
// extension), which are never files.
bool vpc_dos_device_name(const std::string& name);

// Closes every DOS file handle and forgets every search.
void vpc_dos_reset_files();
// The host file descriptor behind a DOS handle, or -1.
int host_dos_handle_fd(int16_t handle);

// Whether a DOS drive (0 = A:) is not ready by the profile's faults.
bool vpc_drive_not_ready(int drive);
// Counts bytes against disk_write_limit; returns how many of `len` may go.
uint32_t vpc_disk_write_budget(uint32_t len);
void vpc_disk_written(uint32_t len);
// What a write on a DOS handle may write: the budget above, and the room left
// on a diskette.
uint32_t vpc_write_allowance(int16_t handle, uint32_t len);

// ---------------------------------------------------------------- storage
// (vpc_store.cpp): the DOS drives' file calls, served by the store mounted
// on the path's folder (vpc_store.h) or by the host.

struct vpc_store;
const vpc_store* vpc_store_for(const std::string& path);
int vpc_stat(const std::string& path, struct stat* st);
int vpc_lstat(const std::string& path, struct stat* st);
// The names in a folder without "." and ".."; false when it cannot be read.
bool vpc_list(const std::string& dir, std::vector<std::string>* names);
// Whether a file a search found may be written (else it is read-only).
bool vpc_writable(const std::string& path, const struct stat& st);
// A store's free space; false for a host folder.
bool vpc_free_bytes(const std::string& path, uint64_t* total, uint64_t* avail);
ssize_t vpc_read(int fd, void* buf, size_t len);
ssize_t vpc_write(int fd, const void* buf, size_t len);
off_t vpc_lseek(int fd, off_t offset, int whence);
int vpc_ftruncate(int fd, off_t len);
int vpc_fstat(int fd, struct stat* st);
int vpc_close(int fd);

// ---------------------------------------------------------------- host files
// (vpc_files.cpp)

// Opens `rel` (names separated by "/" or "\\") under the folder `root`
// without following a link at any step and without going above `root`; only
// a regular file opens (a FIFO is not waited on). -1 with errno otherwise
// (ELOOP: a link on the way).
int vpc_open_beneath(const std::string& root, const std::string& rel, int flags, mode_t mode = 0);
// Opens a host path, links followed, when it is a regular file; -1 with
// errno (EINVAL: not a file, EISDIR: a folder) otherwise. Never opens a
// FIFO or a device.
int vpc_open_regular(const std::string& path, int flags);
// Removes the regular file `rel` beneath `root`, reached without following
// any link; 0, or -1 with errno (EACCES for what is no regular file).
int vpc_unlink_beneath(const std::string& root, const std::string& rel);
// Reads a regular file, at most `limit` bytes; `too_long` when it holds more.
bool vpc_read_bounded(const std::string& path, size_t limit, std::string* out, bool* too_long);
// pwrite until all is written; false with errno. `written`: how much was.
bool vpc_pwrite_all(int fd, const uint8_t* p, size_t len, uint64_t offset, size_t* written = nullptr);
// Creates `rel` under `folder` (no link followed) holding `data`, whole or
// not at all. The error names `folder/rel`.
bool vpc_create_whole(const std::string& folder, const std::string& rel, const void* data, size_t len,
                      std::string* error);
// Removes temporary files "<base>.tmp<pid>" in `folder` left by runs that
// were killed before they could.
void vpc_remove_stale_temps(const std::string& folder, const std::string& base);
