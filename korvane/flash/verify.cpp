// The verify's work: a flash area compared, piece by piece, with the data of
// an image file or of each file of a chain.
//
// The 64 KB read-back buffer holds two halves side by side: 32 KB of the
// file's data and the same 32 KB of flash, read by the service as a piece of
// its own. So a file of any length is compared with exactly the flash its
// header names, and a file whose data is shorter or longer than its
// file_data_len fails the verify instead of passing on what it happens to
// hold.
#include <string.h>

#include "common/owners.h"
#include "korvane/flash/messages.h"
#include "korvane/flash/verify.h"
#include "korvane/image/dos_path.h"
#include "korvane/image/image_chain.h"
#include "platform/dosfile.h"
#include "platform/flashsvc.h"

namespace {

const uint32_t readback_size = 65536;
const uint32_t half = readback_size / 2;

enum compare_result { data_same, data_differ, flash_read_failed };

// Compares the data of `file` (positioned after its header) with the flash
// piece its header names.
compare_result compare_data(int16_t file, const area_image* header, far_block buffer) {
  area_image piece;
  memcpy(&piece, header, sizeof piece);
  uint32_t left = header->file_data_len;
  uint32_t at = header->start_addr;
  // The service reads (and so judges) the piece of every file, an empty one
  // too: a header that names no data, or names it outside the area, is not
  // a match just because there is nothing to compare.
  do {
    uint32_t n = left < half ? left : half;
    piece.start_addr = at;
    piece.file_data_len = n;
    if (flash_read(&piece, buffer, half) != 0) return flash_read_failed;
    if (n == 0) break;
    if (far_file_read(file, buffer, 0, n) != (int32_t)n) return data_differ;  // ends early
    if (far_compare(buffer, 0, buffer, half, n) >= 0) return data_differ;
    left -= n;
    at += n;
  } while (left);
  uint8_t more;
  return dos_read(file, &more, 1) == 1 ? data_differ : data_same;  // data beyond its length
}

}  // namespace

uint8_t verify_image(const char* path, const BIOS_info* entry) {
  far_block_owner buffer(far_alloc(readback_size));
  if (!buffer.held()) return op_no_memory;
  char dir[dos_path_size];
  dos_path_chain_dir(path, dir, sizeof dir);
  char current[dos_path_size];
  if (!dos_path_join(current, sizeof current, "", path)) current[0] = 0;

  // The first file's walk finds every further file before anything is
  // compared; the later ones get the header checks without walking the rest
  // again. The bound stops a chain that the walk did not cover (load-all
  // areas) from going round for ever.
  uint32_t limit = image_chain_limit(entry);
  for (uint32_t files = 1;; ++files) {
    dos_file_owner file(dos_open(current, dos_read_only));
    if (!file.open()) return image_file_not_found;
    area_image header;
    memset(&header, 0, sizeof header);
    if (dos_read(file.get(), &header, sizeof header) != (int32_t)sizeof header)
      return image_not_flash_file;
    image_result checked = image_check_fields(&header, entry, 0);
    if (checked == image_ok && files == 1) checked = image_walk_chain(&header, current, entry);
    if (checked != image_ok) return checked;
    compare_result r = compare_data(file.get(), &header, buffer.get());
    if (r == flash_read_failed) return op_flash_read_failed;
    if (r == data_differ) return op_data_differ;
    if (header.last_file_ind) return op_ok;
    if (files >= limit || !image_next_path(&header, dir, current, sizeof current))
      return image_chain_not_flash;
  }
}
