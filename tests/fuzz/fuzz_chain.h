// The header a save writes for piece `index` of a chain of `count` files
// over an area of `area` bytes, with the names F0.BIO, F1.BIO, ...: what
// the fuzz targets of the verify and the update start from before they spoil
// it.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "common/area_image.h"

inline area_image fuzz_chain_header(const BIOS_info& entry, uint32_t area, int index, int count) {
  area_image h;
  memset(&h, 0, sizeof h);
  strcpy(h.image_title, "Fuzz image");
  h.bios_info_data = entry;
  memcpy(h.time_stamp, "12/14/26-18:00", 14);
  memcpy(h.flash_keyword, "FLASH", 6);
  h.log_area_type = entry.logical_area_type;
  h.start_addr = (uint32_t)index * 65536u;
  uint32_t rest = area > h.start_addr ? area - h.start_addr : 0;
  h.file_data_len = rest < 65536 ? rest : 65536;
  h.last_file_ind = index == count - 1 ? 0xFF : 0;
  if (index + 1 < count) snprintf(h.next_file, sizeof h.next_file, "F%d.BIO", index + 1);
  return h;
}
