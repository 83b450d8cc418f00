// The flash areas the service offers for file operations.
#pragma once

#include "common/area_image.h"

enum { max_areas = 19 };
extern BIOS_info area_table[max_areas];
extern uint16_t area_count;

// Asks the service for areas 1 to 19 in order, stopping at the first it does
// not know, and keeps those whose file_indicator is set. Returns the count.
uint16_t build_area_table(void);
