#include "korvane/image/image_write.h"

#include <string.h>

#include "common/owners.h"
#include "platform/dosfile.h"

uint32_t image_chain_files(uint32_t size) {
  return size / image_piece_size + (size % image_piece_size ? 1 : 0);
}

void image_chain_first(area_image* header, const BIOS_info* entry, const chain_names* names,
                       uint32_t count) {
  memset(header, 0, sizeof *header);
  memcpy(&header->bios_info_data, entry, sizeof header->bios_info_data);
  header->log_area_type = entry->logical_area_type;
  memcpy(header->flash_keyword, "FLASH", 6);
  // An empty area (no file at all) is treated like a single file: its header
  // names no next file, so the dialog does not announce one that is never
  // written.
  if (count <= 1) {
    header->last_file_ind = 0xFF;
    header->file_data_len = entry->logical_area_size;
  } else {
    chain_name(names, 1, header->next_file);
    header->file_data_len = image_piece_size;
  }
}

void image_chain_advance(area_image* header, const chain_names* names, uint32_t index,
                         uint32_t count) {
  header->start_addr = index * image_piece_size;
  memset(header->next_file, 0, sizeof header->next_file);
  if (index + 1 == count) {
    uint32_t end = header->bios_info_data.logical_area_size;
    uint32_t rest = end > header->start_addr ? end - header->start_addr : 0;
    header->file_data_len = rest < image_piece_size ? rest : image_piece_size;
    header->last_file_ind = 0xFF;
  } else {
    chain_name(names, (uint16_t)(index + 1), header->next_file);
    header->file_data_len = image_piece_size;
  }
}

image_result image_write_file(const char* path, far_block buffer, const area_image* header) {
  dos_file_owner file(dos_create(path));
  if (!file.open()) return image_cannot_create;
  // Header and data in one write, every byte checked: a disk that fills up
  // is reported, not left as a short file that looks saved.
  far_copy_in(buffer, 0, header, sizeof *header);
  uint32_t length = area_image_size + header->file_data_len;
  if (far_file_write(file.get(), buffer, 0, length) != (int32_t)length || file.close() != 0)
    return image_write_failed;
  return image_ok;
}
