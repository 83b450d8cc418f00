// Save: reads a flash area through the service and writes it into one data
// image file, or into a chain of files of 64 KB of data each (named by
// chain_names).
#include <string.h>

#include "common/owners.h"
#include "korvane/flash/area_table.h"
#include "korvane/flash/messages.h"
#include "korvane/flash/operations.h"
#include "korvane/image/chain_names.h"
#include "korvane/image/dos_path.h"
#include "korvane/image/image_load.h"
#include "korvane/screens/file_dialog.h"
#include "korvane/screens/image_dialogs.h"
#include "korvane/screens/menus.h"
#include "korvane/screens/message_box.h"
#include "platform/dosfile.h"
#include "platform/flashsvc.h"

namespace {

const char text_too_many_files[] =
    "The selected FLASH memory area is too large to be saved into FLASH Data Files.";

void fail(const char* text) {
  wait_notice_hide_if_up();
  message_box(msg_error, text, 0);
}

// Free bytes of a drive, 32-bit (a larger disk counts as full 4 GB); 0 when
// the drive cannot tell.
flag16 free_bytes(uint8_t drive, uint32_t* out) {
  dos_disk_space space;
  if (dos_disk_free(drive, &space) != 0) return 0;
  uint32_t cluster = (uint32_t)space.sectors_per_cluster * space.bytes_per_sector;
  uint32_t clusters = space.available_clusters;
  *out = (clusters && cluster > 0xFFFFFFFFu / clusters) ? 0xFFFFFFFFu : cluster * clusters;
  return -1;
}

}  // namespace

void save_area(void) {
  int16_t choice = area_menu_choose((int16_t)area_count, area_table, op_save);
  if (choice < 0 || choice >= (int16_t)area_count) return;
  const BIOS_info* entry = &area_table[choice];

  char path[file_dialog_path_size];
  strcpy(path, entry->logical_area_type == 1 ? "*.bio" : "*.*");
  if (file_save_dialog(path) != -1) return;

  // Files: one per 64 KB piece; each takes a header besides its data.
  uint32_t size = entry->logical_area_size;
  uint32_t count = size / image_piece_size + (size % image_piece_size ? 1 : 0);
  uint32_t needed = size + area_image_size * count;
  if (needed < size) needed = 0xFFFFFFFFu;
  uint32_t available;
  if (!free_bytes(dos_path_drive(path), &available) || needed > available) {
    message_box(msg_error, text_disk_space, 0);
    return;
  }
  chain_names names;
  chain_names_init(&names, path);
  if (count > 1 && count - 1 > chain_names_capacity(&names)) {
    message_box(msg_error, text_too_many_files, 0);
    return;
  }

  far_block_owner buffer(far_alloc(image_single_buffer_size));
  if (!buffer.held()) {
    message_box(msg_error, text_no_memory, 0);
    return;
  }

  area_image header;
  memset(&header, 0, sizeof header);
  memcpy(&header.bios_info_data, entry, sizeof header.bios_info_data);
  header.log_area_type = entry->logical_area_type;
  memcpy(header.flash_keyword, "FLASH", 6);
  // An empty area (no file at all) is treated like a single file: its header
  // names no next file, so the dialog does not announce one that is never
  // written.
  if (count <= 1) {
    header.last_file_ind = 0xFF;
    header.file_data_len = size;
  } else {
    chain_name(&names, 1, header.next_file);
    header.file_data_len = image_piece_size;
  }
  char shown[chain_name_size];
  chain_name(&names, 0, shown);
  if (image_info_dialog(&header, (int16_t)count, shown) != -1) return;

  wait_notice_show();
  char dir[dos_path_size];
  dos_path_chain_dir(path, dir, sizeof dir);
  char current[dos_path_size];
  if (!dos_path_join(current, sizeof current, "", path)) current[0] = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (flash_read(&header, buffer.get(), area_image_size) != 0) {
      fail(text_flash_read_failed);
      return;
    }
    dos_file_owner file(dos_create(current));
    if (!file.open()) {
      fail(text_file_not_found);
      return;
    }
    // Header and data in one write, every byte checked: a disk that fills up
    // is reported, not left as a short file that looks saved.
    far_copy_in(buffer.get(), 0, &header, sizeof header);
    uint32_t length = area_image_size + header.file_data_len;
    if (far_file_write(file.get(), buffer.get(), 0, length) != (int32_t)length ||
        file.close() != 0) {
      fail(text_disk_space);
      return;
    }
    if (i + 1 == count) break;

    if (!dos_path_join(current, sizeof current, dir, header.next_file)) {
      fail(text_file_not_found);
      return;
    }
    header.start_addr = (i + 1) * image_piece_size;
    if (i + 2 == count) {
      // The last piece follows the size the user left in the header, within
      // the one piece a file holds.
      uint32_t end = header.bios_info_data.logical_area_size;
      uint32_t rest = end > header.start_addr ? end - header.start_addr : 0;
      header.file_data_len = rest < image_piece_size ? rest : image_piece_size;
      memset(header.next_file, 0, sizeof header.next_file);
      header.last_file_ind = 0xFF;
    } else {
      memset(header.next_file, 0, sizeof header.next_file);
      chain_name(&names, (uint16_t)(i + 2), header.next_file);
      header.file_data_len = image_piece_size;
    }
  }
  wait_notice_hide_if_up();
}
