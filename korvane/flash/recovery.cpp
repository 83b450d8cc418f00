// What only the unattended recovery uses: the recovery image's path on drive
// A:, and the override routine (option $), a flash routine from BIOS<id>.TBL
// in the current directory that replaces the one the service hands out.
#include <stdio.h>
#include <string.h>

#include "common/owners.h"
#include "korvane/flash/startup.h"
#include "korvane/flash/update.h"
#include "korvane/image/dos_path.h"
#include "platform/platform.h"

enum { override_max_bytes = 32768, record_bytes = 16 };

void recovery_image_path(char* path, uint16_t size) {
  snprintf(path, size, "A:\\BIOS%s.REC", system_id);
  dos_file_owner probe(dos_open(path, dos_read_only));
  if (!probe.open()) snprintf(path, size, "A:\\BIOS.REC");
}

image_result load_override_routine(uint16_t routine_size, far_block_owner& routine) {
  char name[16];
  snprintf(name, sizeof name, "BIOS%s.TBL", system_id);
  dos_file_owner file(dos_open(name, dos_read_only));
  if (!file.open()) return image_file_not_found;

  area_image header;
  memset(&header, 0, sizeof header);
  int32_t got = dos_read(file.get(), &header, sizeof header);
  if (got != (int32_t)sizeof header || !image_has_keyword(&header) ||
      memcmp(header.bios_res_str, "OVERRIDE", 8) != 0)
    return image_invalid_first_file;

  // A routine must fit below 32 KB, and an empty one is no routine.
  uint32_t length = header.file_data_len;
  if (length == 0 || length >= override_max_bytes) return image_invalid_length;
  if (length > routine_size) {
    far_block grown = far_resize(routine.get(), length + 100);
    if (grown == no_block) return image_no_memory;
    routine.release();
    routine.reset(grown);
  }

  // Whole 16-byte records, as far as the buffer holds them; the count must
  // be the header's length exactly (a longer file fails as a shorter one does).
  uint32_t room = far_size(routine.get()) / record_bytes * record_bytes;
  int32_t read = far_file_read(file.get(), routine.get(), 0, room);
  uint32_t count = read < 0 ? 0 : (uint32_t)read / record_bytes * record_bytes;
  if (read < 0 || count != length) return image_invalid_length;
  return image_ok;
}
