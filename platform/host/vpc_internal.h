// State shared by the pieces of the virtual PC (not for tests or the core).
#pragma once

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "common/area_image.h"
#include "platform/host/vpc.h"

struct vpc_area {
  vpc_area_config config;
  std::string path;  // host path of the contents file, for messages
  std::string rel;   // the same under the machine folder, reached without links
  // The file's bytes as host_area_contents last read them (for tests); the
  // machine itself never holds an area in memory.
  std::vector<uint8_t> shown;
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

// The area files (vpc_area_file.cpp). Each call opens the file by its name
// for that call, checks that it holds the area's size and reads or writes
// only the bytes asked for. A write the file refuses leaves the file as it
// was (what reached it is put back). False, with the reason, when the call
// fails.
bool vpc_area_read(const vpc_area& area, uint32_t start, uint32_t len, uint8_t* out, std::string* why);
// Sets every byte of the area to FFh.
bool vpc_area_erase(const vpc_area& area, std::string* why);
// Programs `len` bytes at `start` as flash does (bits only go from 1 to 0);
// `verified`: the area now holds `src` there.
bool vpc_area_program(const vpc_area& area, uint32_t start, uint32_t len, const uint8_t* src, bool* verified,
                      std::string* why);

// ---------------------------------------------------------------- flash
// The machine's flash as the flash service (vpc_flash.cpp) uses it, one
// call at a time. The device (vpc_flash_device.cpp) does the work of a sound
// machine; the fault layer (vpc_faults.cpp) has the same calls, wraps the
// device and decides from the profile's [faults] whether a call fails or
// answers otherwise. The service only ever calls the wrapped device, so a
// fault is seeded in one place and the device knows nothing of faults.

// What the preparation call (03h) answers.
struct vpc_prepare_answer {
  bool carry = false;      // the call itself failed
  uint8_t verdict = 0;     // AH: 0 the image may be programmed, else why not
  uint16_t reserve_kb = 0;  // memory the caller must reserve for the routine
  bool before_reset = false;  // the routine must be called before a reset
};

struct vpc_flash_ops {
  // 01h: whether area `number` (1-based) is described.
  bool (*area_answers)(int number);
  // 02h, 03h: the bytes the flash routine needs; 0 when it cannot be had.
  uint16_t (*routine_size)();
  // 03h and the routine: the kilobytes the caller must reserve.
  uint16_t (*reserve_kb)();
  // 00h: `len` bytes at `start` of `area` into `out`, every call, also the
  // malformed ones (no area: null; a buffer too small: `out` null), which
  // fail without a reason. `res_str` (16 bytes) may be filled in.
  bool (*read)(const vpc_area* area, uint32_t start, uint32_t len, uint8_t* out, char* res_str,
               std::string* why);
  // 03h: the verdict on an image with `header`, `image_bytes` long.
  vpc_prepare_answer (*prepare)(const area_image& header, uint32_t image_bytes);
  // The routine's erase of a whole area; false with the reason.
  bool (*erase)(const vpc_area& area, std::string* why);
  // The routine's program call of `len` bytes at `start` from `src` (which
  // holds `src_len`): 0, 1 (failed, the reason in `why`) or 4 (written, but
  // the area does not hold `src`).
  uint8_t (*program)(const vpc_area& area, uint32_t start, uint32_t len, const uint8_t* src, uint32_t src_len,
                     std::string* why);
};

// The sound device: the area files of the machine's profile.
extern const vpc_flash_ops vpc_flash_device;
// The device with the profile's faults; what the flash service calls.
extern const vpc_flash_ops vpc_flash_with_faults;

// The area that answers for an image type (the lowest-numbered), or null.
vpc_area* vpc_area_of_type(uint8_t type);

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

// The faults of the machine's other parts, decided in vpc_faults.cpp too:
// Whether a DOS drive (0 = A:) is not ready by the profile's faults.
bool vpc_drive_not_ready(int drive);
// Counts bytes against disk_write_limit; returns how many of `len` may go.
uint32_t vpc_disk_write_budget(uint32_t len);
void vpc_disk_written(uint32_t len);
// Whether a fault sets the free bytes every drive reports (then in
// `free_bytes`).
bool vpc_disk_free_fault(uint64_t* free_bytes);
// Whether the keyboard controller's input buffer is full at the `reads`-th
// read of its status port.
bool vpc_kbc_busy(uint32_t reads);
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
// The same for `len` bytes that `fill` makes a piece at a time (`fill(out,
// offset, n)` writes the n bytes from `offset`), so that a file of 32 MiB
// never needs 32 MiB of memory.
bool vpc_create_whole_by(const std::string& folder, const std::string& rel, uint64_t len,
                         void (*fill)(uint8_t* out, uint64_t offset, size_t n, const void* context),
                         const void* context, std::string* error);
// Removes temporary files "<base>.tmp<pid>" in `folder` left by runs that
// were killed before they could.
void vpc_remove_stale_temps(const std::string& folder, const std::string& base);
