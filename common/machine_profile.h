// The machine profile: machine.ini of a machine folder. One parser for the
// Linux build's virtual PC and for FLASHSVC.COM on DOS, so that one folder
// means the same machine on both and a bad value reads the same on both.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/area_image.h"

enum {
  profile_max_areas = 19,
  profile_path_max = 80,    // the longest `contents` value
  profile_text_max = 8192,  // the longest machine.ini: FLASHSVC reads it in one piece
  profile_name_max = 24,    // characters of an area's name
};
// The largest area: 32 MiB, the common size of a PC's SPI flash.
const uint32_t profile_area_size_max = 33554432u;

enum profile_display : uint8_t { display_vga, display_ega, display_cga, display_mono };

struct profile_area {
  BIOS_info info;  // as function 01h hands it out; the name in code page 437
  // The area file as written in the profile ("areaN.bin" when not given).
  char contents[profile_path_max + 1];
  uint16_t line;           // line of its [area N]
  uint16_t contents_line;  // line of its `contents`; 0 when not given
};

// Faults for tests. Call counters count from 1 over one boot; 0 = never.
struct profile_faults {
  uint8_t area_info_fails;   // area number whose 01h call fails
  uint32_t read_fails;       // n-th 00h call fails
  int16_t prepare_status;    // AH of every 03h call; -1 = the judged verdict
  uint8_t prepare_carry;     // 03h sets carry with AH 0
  uint16_t reserve_kb;       // BX of 03h
  uint8_t before_reset;      // DX = FFFFh from 03h
  int32_t routine_size;      // BX of 02h; 0 = carry; -1 = the default
  uint32_t erase_fails;      // n-th erase call fails (AH 1)
  uint32_t program_fails;    // n-th program call fails (AH 1), area untouched
  uint32_t verify_fails;     // n-th program call writes, then reports AH 4
  // Faults of the virtual PC's own disks and ports (DOS has real ones).
  int64_t disk_free_bytes;   // free space every drive reports; -1 = real
  int64_t disk_write_limit;  // bytes all DOS writes together may write; -1 = none
  uint32_t kbc_busy_reads;   // reads of port 64h that find the controller busy
  char not_ready[27];        // drive letters that are not ready, upper case
  char read_res_str[17];     // left in bios_res_str by every 00h call
};

struct machine_profile {
  // [service]
  uint8_t present;
  uint8_t status;
  uint8_t version;
  uint8_t recovery;
  char system_id[4];  // blank-padded
  uint8_t id_kind;
  // [machine]: the virtual PC's; on DOS the real machine decides, and FLASHSVC
  // only checks them.
  uint8_t display;  // profile_display
  uint8_t floppies;
  uint8_t virtual86;
  uint16_t memory_kb;
  // [area N] from N = 1 up to the first missing number; the areas after it
  // were checked, but the service never answers them.
  uint8_t area_count;
  profile_area areas[profile_max_areas];
  profile_faults faults;
};

// A machine's own rule for a `contents` value the parser has found sound:
// the "(...)" of the error when this machine cannot reach the file, or null.
// `scratch` (`size` bytes) may hold the text.
typedef const char* (*machine_contents_rule)(const char* value, char* scratch, size_t size);

// Parses `len` bytes of `text`, which are changed: `text` has room for
// `len` + 1 bytes. `rule` may be null. Returns 0, or writes
// "<file_name>:<line>: <what>" into `error` (cut to `error_size`) and
// returns -1; `out` is then not to be used.
int machine_profile_parse(char* text, size_t len, const char* file_name,
                          machine_contents_rule rule, machine_profile* out, char* error,
                          size_t error_size);

// The form DOS opens of a `contents` value the parser accepted: "\" between
// names, each name cut to 8.3, the drive letter in upper case. `out` has
// room for profile_path_max + 1 bytes (the form is never longer).
void machine_contents_dos_form(const char* value, char* out);

// The name DOS makes of the `len` typed characters at `typed` (trailing
// blanks dropped, the name cut to 8 characters and the extension, up to a
// further dot, to 3, the case kept) into `out` (13 bytes); false when DOS
// makes none.
bool dos_short_name(const char* typed, size_t len, char* out);
// Whether a file name is one of DOS's devices (NUL, CON, ... with or without
// an extension), which are never files.
bool dos_device_name(const char* name, size_t len);

// The byte at `offset` of a new area file of area `area`: bytes that differ
// from offset to offset, from 64 KB piece to piece and from area to area, the
// same on every machine, so that a misplaced or lost piece is always noticed.
uint8_t pattern_byte(int area, uint32_t offset);
