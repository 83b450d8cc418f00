// The verify's work: the flash area compared, piece by piece, with the data
// of an image file or of each file of a chain.
#pragma once

#include "common/area_image.h"

// Compares `entry`'s area with the image at `path`. op_ok when every file's
// data equals the flash its header names, op_data_differ at the first
// difference (the files after it are not opened), else why the verify could
// not be made.
uint8_t verify_image(const char* path, const BIOS_info* entry);
