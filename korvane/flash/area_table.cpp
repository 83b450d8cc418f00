/*
 * Builds the table of areas the service offers for file use, packing the kept ones from index 0
 * with no gaps for skipped numbers.
 */
#include "korvane/flash/area_table.h"

#include <string.h>

#include "platform/platform.h"

BIOS_info area_table[max_areas];
uint16_t area_count;

uint16_t build_area_table(void) {
  uint16_t count = 0;
  for (uint8_t n = 1; n <= max_areas; ++n) {
    BIOS_info info;
    memset(&info, 0, sizeof info);
    // A failing info call ends the scan, so later area numbers are never asked.
    if (flash_area_info(n, &info) != 0) break;
    if (info.file_indicator == 0) continue;
    BIOS_info& entry = area_table[count];
    entry.logical_area_type = info.logical_area_type;
    entry.logical_area_size = info.logical_area_size;
    entry.file_indicator = info.file_indicator;
    entry.reboot_required = info.reboot_required;
    entry.update_load_all = info.update_load_all;
    memcpy(entry.log_area_str, info.log_area_str, sizeof entry.log_area_str);
    ++count;
  }
  return count;
}
