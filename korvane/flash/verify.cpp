// Verify: compares a flash area, piece by piece, with the data of an image
// file or of each file of a chain, and ends with PASSED or FAILED.
//
// The 64 KB read-back buffer holds two halves side by side: 32 KB of the
// file's data and the same 32 KB of flash, read by the service as a piece of
// its own. So a file of any length is compared with exactly the flash its
// header names, and a file whose data is shorter or longer than its
// file_data_len fails the verify instead of passing on what it happens to
// hold.
#include <string.h>

#include "common/owners.h"
#include "korvane/flash/area_table.h"
#include "korvane/flash/messages.h"
#include "korvane/flash/operations.h"
#include "korvane/image/dos_path.h"
#include "korvane/image/image_load.h"
#include "korvane/screens/file_dialog.h"
#include "korvane/screens/menus.h"
#include "korvane/screens/message_box.h"
#include "platform/dosfile.h"
#include "platform/flashsvc.h"

namespace {

const char text_verify_failed[] =
    "The Verify of the specified file and the FLASH memory area \n\tFAILED.";
const char text_verify_passed[] =
    "The Verify of the specified file and the FLASH memory area \n\tPASSED.";

const uint32_t readback_size = 65536;
const uint32_t half = readback_size / 2;

enum compare_result { data_same, data_differ, flash_read_failed };

void fail(const char* text) {
  wait_notice_hide_if_up();
  message_box(msg_error, text, 0);
}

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

void verify_area(void) {
  int16_t choice = area_menu_choose((int16_t)area_count, area_table, op_verify);
  if (choice < 0 || choice >= (int16_t)area_count) return;
  const BIOS_info* entry = &area_table[choice];

  char path[file_dialog_path_size];
  strcpy(path, entry->logical_area_type == 1 ? "*.bio" : "*.*");
  if (file_open_dialog(path) != -1) return;

  far_block_owner buffer(far_alloc(readback_size));
  if (!buffer.held()) {
    message_box(msg_error, text_no_memory, 0);
    return;
  }
  wait_notice_show();
  char dir[dos_path_size];
  dos_path_chain_dir(path, dir, sizeof dir);
  char current[dos_path_size];
  if (!dos_path_join(current, sizeof current, "", path)) current[0] = 0;

  // The first file's walk has found every further file; the later ones get
  // the header checks without walking the rest again. The bound stops a chain
  // that the walk did not cover (load-all areas) from going round for ever.
  uint32_t limit = image_chain_limit(entry);
  flag16 mismatch = 0;
  for (uint32_t files = 1;; ++files) {
    dos_file_owner file(dos_open(current, dos_read_only));
    if (!file.open()) {
      fail(text_file_not_found);
      return;
    }
    area_image header;
    memset(&header, 0, sizeof header);
    if (dos_read(file.get(), &header, sizeof header) != (int32_t)sizeof header) {
      fail(text_not_flash_file);
      return;
    }
    flag16 usable = files == 1 ? check_image_header(&header, current, entry, 0, -1, 0)
                               : check_image_fields(&header, entry, 0, -1, 0);
    if (!usable) return;  // reported, the notice taken down
    compare_result r = compare_data(file.get(), &header, buffer.get());
    if (r == flash_read_failed) {
      fail(text_flash_read_failed);
      return;
    }
    file.close();
    if (r == data_differ) {
      mismatch = -1;
      break;
    }
    if (header.last_file_ind) break;
    if (files >= limit || !image_next_path(&header, dir, current, sizeof current)) {
      fail(text_chain_not_flash);
      return;
    }
  }
  wait_notice_hide_if_up();
  if (mismatch)
    message_box(msg_error, text_verify_failed, 0);
  else
    message_box(msg_message, text_verify_passed, 0);
}
