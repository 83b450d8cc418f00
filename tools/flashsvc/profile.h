// The machine profile (machine.ini) as FLASHSVC.COM reads it: the same
// format as the host's virtual PC. Keys of [machine] and the DOS-level faults
// are accepted and have no effect here: on DOS the real machine decides.
#pragma once

#include <stdint.h>

#include "common/area_image.h"

// profile_path_max: the longest `contents` value (as on the host), and the
// room for the machine folder's full DOS path with its trailing backslash
// and zero.
enum { profile_max_areas = 19, profile_path_max = 80 };

struct profile_area {
  BIOS_info info;               // as function 01h hands it out
  // The area file as DOS names it: "\" between names, each name cut to 8.3;
  // relative to the machine folder, rooted ("\..." on the machine folder's
  // drive) or on a drive ("B:\...").
  char contents[profile_path_max + 1];
  uint16_t line;                // line of its [area N]
};

struct profile_faults {
  uint8_t area_info_fails;
  uint32_t read_fails;
  int16_t prepare_status;  // -1 = the judged verdict
  uint8_t prepare_carry;
  uint16_t reserve_kb;
  uint8_t before_reset;
  int32_t routine_size;    // -1 = the default
  uint32_t erase_fails;
  uint32_t program_fails;
  uint32_t verify_fails;
  char read_res_str[17];
};

struct profile {
  uint8_t present;
  uint8_t status;
  uint8_t version;
  uint8_t recovery;
  char system_id[4];
  uint8_t id_kind;
  uint8_t area_count;
  profile_area areas[profile_max_areas];
  profile_faults faults;
};

// Parses `len` bytes of `text` (it is changed). Returns 0, or writes
// "<file_name>:<line>: <what>" into `error` and returns -1.
int profile_parse(char* text, uint16_t len, const char* file_name, profile* out, char* error,
                  uint16_t error_size);
