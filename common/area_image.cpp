/*
 * Header checks shared by both flash services: the keyword test, the prepare verdict built on it,
 * and a one-byte checksum summed over all 128 header bytes.
 */
#include "common/area_image.h"

#include <string.h>

bool image_has_keyword(const area_image* header) {
  return strncmp(header->flash_keyword, "FLASH", 5) == 0;
}

uint8_t flash_prepare_verdict(const area_image* header, bool has_area, uint32_t area_size) {
  if (!image_has_keyword(header)) return 1;
  if (!has_area) return 4;
  // Widened to 64 bits, so start 0xFFFFFFF0 plus length 0x20 counts as past the area instead of
  // wrapping to 0x10.
  if ((unsigned long long)header->start_addr + header->file_data_len > area_size) return 3;
  return 0;
}

uint8_t CalcFactoryCheckSum(area_image* header) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(header);
  uint8_t remembered = bytes[factory_checksum_offset];
  bytes[factory_checksum_offset] = 0;
  uint8_t sum = 0;
  for (int i = 0; i < area_image_size; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  if (sum == 0 || sum == 1 || sum == 0xFF) sum = factory_checksum_substitute;
  bytes[factory_checksum_offset] = remembered;
  return sum;
}
