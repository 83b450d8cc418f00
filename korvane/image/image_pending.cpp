// TEMPORARY while image loading, verify and save are being built; replaced by them.
#include "korvane/flash/operations.h"
#include "korvane/image/image_load.h"

flag16 check_image_header(const area_image*, const char*, const BIOS_info*, int16_t, int16_t,
                          int16_t) { return 0; }
far_block load_image(const char*, int16_t, far_block reuse, const BIOS_info*, int16_t) {
  if (reuse != no_block) far_free(reuse);
  return no_block;
}
void verify_area(void) {}
void save_area(void) {}
