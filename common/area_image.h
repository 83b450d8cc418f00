// The data image file header and the flash area description it embeds.
// Integers are little-endian and unaligned; strings are zero-terminated inside
// their fields.
#pragma once

#include "platform/types.h"

#pragma pack(push, 1)
struct BIOS_info {
  uint8_t logical_area_type;
  uint32_t logical_area_size;
  uint8_t file_indicator;   // nonzero: may be saved to and loaded from files
  uint8_t reboot_required;  // nonzero: reset the machine after an update
  uint8_t update_load_all;  // nonzero: a chain is programmed in one call
  char log_area_str[24];
};

struct area_image {
  char image_title[32];
  BIOS_info bios_info_data;
  char time_stamp[16];  // MM/DD/YY-HH:MM; byte 15 is the factory checksum
  uint32_t start_addr;
  uint32_t file_data_len;
  uint8_t log_area_type;
  uint8_t last_file_ind;  // nonzero: last (or only) file of a chain
  char flash_keyword[6];  // "FLASH"
  char next_file[16];
  char bios_res_str[16];
};
#pragma pack(pop)

static_assert(sizeof(BIOS_info) == 32, "BIOS_info is 32 bytes");
static_assert(sizeof(area_image) == 128, "area_image is 128 bytes");
static_assert(offsetof(area_image, bios_info_data) == 32, "layout");
static_assert(offsetof(area_image, time_stamp) == 64, "layout");
static_assert(offsetof(area_image, start_addr) == 80, "layout");
static_assert(offsetof(area_image, log_area_type) == 88, "layout");
static_assert(offsetof(area_image, flash_keyword) == 90, "layout");
static_assert(offsetof(area_image, next_file) == 96, "layout");
static_assert(offsetof(area_image, bios_res_str) == 112, "layout");

enum {
  area_image_size = 128,
  factory_checksum_offset = 79,
  // Stands in for a sum of 0, 1 or FFh, which factory tooling treats as unset.
  factory_checksum_substitute = 0x5A
};

// True when the header carries the "FLASH" keyword (first five characters).
bool image_has_keyword(const area_image* header);

// A flash service's verdict on an image it is asked to prepare, from its
// header and the area of the image's type (`has_area` false when the machine
// has none): 1 without the keyword, 4 without such an area, 3 when the
// image's bytes reach beyond the area's end, else 0. The virtual PC and
// FLASHSVC.COM both answer with it, so that the two machines cannot differ.
uint8_t flash_prepare_verdict(const area_image* header, bool has_area, uint32_t area_size);

// The factory checksum of a header: the sum of all bytes but byte 79, modulo
// 256, with 0, 1 and FFh replaced by the substitute. The header is unchanged.
uint8_t CalcFactoryCheckSum(area_image* header);
