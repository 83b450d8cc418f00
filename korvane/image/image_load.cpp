// Reading data image files: the header checks, the walk over a chain and the
// loading of an image (a whole chain for load-all areas) into one far block.
//
// Files are read in large blocks straight into the image buffer; the data
// length is still counted in whole 16-byte records, so a partial record at
// the end of a file is not counted.
#include "korvane/image/image_load.h"

#include <string.h>

#include "common/owners.h"
#include "korvane/flash/messages.h"
#include "korvane/image/dos_path.h"
#include "korvane/screens/message_box.h"
#include "platform/dosfile.h"

namespace {

const uint32_t record_size = 16;

void report(const char* text, int16_t unattended, int16_t notice_flag) {
  if (notice_flag) wait_notice_hide_if_up();
  message_box(msg_error, text, unattended);
}

// Reads a 128-byte header; 0 when the file is too short for one (the header
// is then zero where nothing was read).
flag16 read_header(int16_t handle, area_image* header) {
  memset(header, 0, sizeof *header);
  return dos_read(handle, header, sizeof *header) == (int32_t)sizeof *header ? -1 : 0;
}

// Reads the rest of the file into `block` from `offset` up to the block's
// end. *count = the bytes read in whole records; -1 when the file also ends
// there, 0 when it holds more than the block can take.
flag16 read_data(int16_t handle, far_block block, uint32_t offset, uint32_t* count) {
  uint32_t room = far_size(block) - offset;
  int32_t n = far_file_read(handle, block, offset, room);
  if (n < 0) n = 0;  // a read error: nothing counted
  *count = (uint32_t)n & ~(record_size - 1);
  if ((uint32_t)n < room) return -1;
  uint8_t more;
  return dos_read(handle, &more, 1) == 1 ? 0 : -1;
}

}  // namespace

uint32_t image_chain_limit(const BIOS_info* entry) {
  uint32_t size = entry->logical_area_size;
  uint32_t pieces = size / image_piece_size + (size % image_piece_size ? 1 : 0);
  return pieces ? pieces : 1;
}

flag16 image_next_path(const area_image* header, const char* chain_dir, char* out,
                       uint16_t size) {
  out[0] = 0;
  const char* name = header->next_file;
  size_t len = strnlen(name, sizeof header->next_file);
  if (len == 0 || len == sizeof header->next_file) return 0;
  for (size_t i = 0; i < len; ++i)
    if (name[i] == '\\' || name[i] == '/' || name[i] == ':') return 0;
  return dos_path_join(out, size, chain_dir, name);
}

flag16 check_image_fields(const area_image* header, const BIOS_info* entry,
                          int16_t unattended, int16_t notice_flag, int16_t first_file) {
  if (!image_has_keyword(header)) {
    report(text_not_flash_file, unattended, notice_flag);
    return 0;
  }
  if (header->log_area_type != entry->logical_area_type) {
    report(text_invalid_type, unattended, notice_flag);
    return 0;
  }
  if (first_file && header->start_addr != 0) {
    report(text_invalid_first_file, unattended, notice_flag);
    return 0;
  }
  return -1;
}

flag16 check_image_header(const area_image* header, const char* path, const BIOS_info* entry,
                          int16_t unattended, int16_t notice_flag, int16_t first_file) {
  if (!check_image_fields(header, entry, unattended, notice_flag, first_file)) return 0;
  if (header->last_file_ind || entry->update_load_all) return -1;

  // Every further file must exist and carry the keyword. A chain holds no
  // more files than the area has 64 KB pieces, so names that lead back to an
  // earlier file end the walk there.
  char dir[dos_path_size];
  char next[dos_path_size];
  dos_path_chain_dir(path, dir, sizeof dir);
  uint32_t limit = image_chain_limit(entry);
  area_image current;
  memcpy(&current, header, sizeof current);
  for (uint32_t files = 1;; ++files) {
    if (files >= limit || !image_next_path(&current, dir, next, sizeof next)) {
      report(text_chain_not_flash, unattended, notice_flag);
      return 0;
    }
    dos_file_owner file(dos_open(next, dos_read_only));
    if (!file.open()) {
      report(text_chain_missing, unattended, notice_flag);
      return 0;
    }
    if (!read_header(file.get(), &current) || !image_has_keyword(&current)) {
      report(text_chain_not_flash, unattended, notice_flag);
      return 0;
    }
    if (current.last_file_ind) break;
  }
  if (notice_flag) wait_notice_hide_if_up();
  return -1;
}

far_block load_image(const char* path, int16_t unattended, far_block reuse,
                     const BIOS_info* entry, int16_t notice_flag) {
  const int16_t first_file = reuse == no_block ? -1 : 0;
  far_block_owner buffer(reuse);
  if (!buffer.held()) {
    uint32_t size = image_single_buffer_size;
    if (entry->update_load_all) {
      size = entry->logical_area_size + area_image_size;
      if (size < area_image_size) size = 0xFFFFFFFFu;  // no machine has that much
    }
    buffer.reset(far_alloc(size));
    if (!buffer.held()) {
      report(text_no_memory, unattended, notice_flag);
      return no_block;
    }
  }
  dos_file_owner file(dos_open(path, dos_read_only));
  if (!file.open()) {
    report(text_file_not_found, unattended, notice_flag);
    return no_block;
  }

  // The header goes to the start of the buffer; a file too short for one is
  // no image at all.
  far_fill(buffer.get(), 0, 0, area_image_size);
  area_image header;
  memset(&header, 0, sizeof header);
  int32_t got = far_file_read(file.get(), buffer.get(), 0, area_image_size);
  far_copy_out(buffer.get(), 0, &header, sizeof header);
  if (got != (int32_t)area_image_size) {
    report(text_not_flash_file, unattended, notice_flag);
    return no_block;
  }
  // A reused buffer holds a later file of a chain being programmed file by
  // file: the first file's load walked the whole chain before anything was
  // erased, so this file's own fields are checked without walking the rest
  // again (each file of a 256-file chain would walk all that follow it).
  flag16 usable = first_file
                      ? check_image_header(&header, path, entry, unattended, notice_flag, -1)
                      : check_image_fields(&header, entry, unattended, notice_flag, 0);
  if (!usable) return no_block;

  uint32_t count;
  flag16 ends = read_data(file.get(), buffer.get(), area_image_size, &count);
  if (!ends || count != header.file_data_len) {
    report(text_invalid_length, unattended, notice_flag);
    return no_block;
  }
  file.close();
  if (!entry->update_load_all || header.last_file_ind) return buffer.release();

  // Load-all: the data of every further file follows in chain order.
  char dir[dos_path_size];
  char next[dos_path_size];
  dos_path_chain_dir(path, dir, sizeof dir);
  uint32_t limit = image_chain_limit(entry);
  uint32_t offset = area_image_size + count;
  area_image current;
  memcpy(&current, &header, sizeof current);
  for (uint32_t files = 1;; ++files) {
    if (files >= limit || !image_next_path(&current, dir, next, sizeof next)) {
      report(text_chain_not_flash, unattended, notice_flag);
      return no_block;
    }
    file.reset(dos_open(next, dos_read_only));
    if (!file.open()) {
      report(text_chain_missing, unattended, notice_flag);
      return no_block;
    }
    if (!read_header(file.get(), &current) || !image_has_keyword(&current)) {
      report(text_chain_not_flash, unattended, notice_flag);
      return no_block;
    }
    ends = read_data(file.get(), buffer.get(), offset, &count);
    if (!ends || count != current.file_data_len) {
      report(text_invalid_length, unattended, notice_flag);
      return no_block;
    }
    file.close();
    offset += count;
    if (current.last_file_ind) break;
  }
  return buffer.release();
}
