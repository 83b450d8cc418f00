// Reading and checking the file chain of a data image. An update erases the
// whole area before it programs the first byte, so every file of the chain is
// opened and read here, before anything is erased, and checked as it will be
// programmed. Programming file by file reads each file again into the same
// buffer; the reads then only confirm that the file is still the one checked.
#include "korvane/image/image_chain.h"

#include <string.h>

#include "platform/dosfile.h"

namespace {

const uint32_t record_size = 16;

// Reads a 128-byte header; false when the file is too short for one.
bool read_header(int16_t handle, area_image* header) {
  memset(header, 0, sizeof *header);
  return dos_read(handle, header, sizeof *header) == (int32_t)sizeof *header;
}

// Every file of a chain carries the first file's title, area description,
// time stamp and type. The factory checksum byte (the time stamp's last) and
// what the service left in bios_res_str may differ from file to file.
bool same_chain(const area_image* a, const area_image* b) {
  return strncmp(a->image_title, b->image_title, sizeof a->image_title) == 0 &&
         memcmp(&a->bios_info_data, &b->bios_info_data, sizeof a->bios_info_data) == 0 &&
         strncmp(a->time_stamp, b->time_stamp, sizeof a->time_stamp - 1) == 0 &&
         a->log_area_type == b->log_area_type;
}

// Reads file `index` of the plan's chain from `path` into the plan's buffer
// and checks it as the piece that begins at `start`. Its data goes to
// `offset`; the file's header goes to the buffer's start too when the buffer
// holds this file's piece alone or first (each file programmed file by
// file, the first of a load-all chain).
image_result load_piece(image_plan& plan, const char* path, uint16_t index, uint32_t start,
                        uint32_t offset, area_image* header) {
  const bool first = index == 0;
  dos_file_owner file(dos_open(path, dos_read_only));
  if (!file.open()) return first ? image_file_not_found : image_chain_missing;
  if (!read_header(file.get(), header) || !image_has_keyword(header))
    return first ? image_not_flash_file : image_chain_not_flash;
  if (header->log_area_type != plan.entry->logical_area_type) return image_invalid_type;
  if (first) {
    if (header->start_addr != 0) return image_invalid_first_file;
  } else if (!same_chain(&plan.first, header) || header->start_addr != start) {
    return image_chain_not_flash;  // a piece of another image, or a gap or an overlap
  }

  // `start` never passes the area's end: each earlier piece was checked.
  const uint32_t area = plan.entry->logical_area_size;
  const uint32_t length = header->file_data_len;
  if (length > area - start) return image_bad_size_or_address;
  if (!plan.entry->update_load_all && length > image_piece_size) return image_invalid_length;
  if (first || !plan.entry->update_load_all)
    far_copy_in(plan.buffer.get(), 0, header, sizeof *header);
  return image_read_data(file.get(), plan.buffer.get(), offset, length,
                         start + length == area ? -1 : 0);
}

}  // namespace

image_result image_read_data(int16_t handle, far_block block, uint32_t offset, uint32_t length,
                             flag16 ends_area) {
  // A partial record is data only where the area itself ends on one: an area
  // whose size is no multiple of 16 is saved byte for byte.
  if (length % record_size != 0 && !ends_area) return image_invalid_length;
  uint32_t size = far_size(block);
  uint32_t room = offset < size ? size - offset : 0;
  if (length > room) return image_invalid_length;
  if (far_file_read(handle, block, offset, length) != (int32_t)length) return image_invalid_length;
  uint8_t more;
  return dos_read(handle, &more, 1) == 0 ? image_ok : image_invalid_length;
}

image_result image_plan_build(const char* path, const BIOS_info* entry, image_plan& plan) {
  plan.entry = entry;
  plan.files = 0;
  plan.loaded = 0;
  plan.loaded_end = 0;
  plan.next_path[0] = 0;
  memset(&plan.first, 0, sizeof plan.first);
  dos_path_chain_dir(path, plan.chain_dir, sizeof plan.chain_dir);

  uint32_t size = image_single_buffer_size;
  if (entry->update_load_all) {
    size = entry->logical_area_size + area_image_size;
    if (size < area_image_size) size = 0xFFFFFFFFu;  // no machine has that much
  }
  plan.buffer.reset(far_alloc(size));
  if (!plan.buffer.held()) return image_no_memory;

  char current[dos_path_size];
  if (!dos_path_join(current, sizeof current, "", path)) current[0] = 0;
  const uint32_t limit = image_chain_limit(entry);
  uint32_t start = 0;
  uint32_t offset = area_image_size;
  area_image header;
  for (uint16_t index = 0;; ++index) {
    image_result r = load_piece(plan, current, index, start, offset, &header);
    if (r != image_ok) return r;
    if (index == 0) memcpy(&plan.first, &header, sizeof header);
    start += header.file_data_len;
    if (entry->update_load_all) offset += header.file_data_len;
    if (header.last_file_ind) {
      plan.files = (uint16_t)(index + 1);
      break;
    }
    // A chain holds no more files than the area has 64 KB pieces, so names
    // that lead back to an earlier file end the walk there.
    if (index + 1u >= limit || !image_next_path(&header, plan.chain_dir, current, sizeof current))
      return image_chain_not_flash;
  }
  // What is erased is the whole area: an image that does not fill it would
  // leave part of it erased.
  if (start != entry->logical_area_size) return image_bad_size_or_address;

  if (!entry->update_load_all && plan.files > 1) {
    // The buffer holds the last file; the service judges, and programming
    // starts with, the first.
    if (!dos_path_join(current, sizeof current, "", path)) current[0] = 0;
    image_result r = load_piece(plan, current, 0, 0, area_image_size, &header);
    if (r != image_ok) return r;
    if (memcmp(&header, &plan.first, sizeof header) != 0) return image_changed;
  }
  plan.loaded = 0;
  plan.loaded_end = plan.first.file_data_len;
  image_next_path(&plan.first, plan.chain_dir, plan.next_path, sizeof plan.next_path);
  return image_ok;
}

bool image_plan_at_end(const image_plan& plan) {
  return plan.entry->update_load_all || plan.loaded + 1u >= plan.files;
}

image_result image_plan_load_next(image_plan& plan) {
  if (image_plan_at_end(plan)) return image_changed;
  const uint16_t index = (uint16_t)(plan.loaded + 1);
  const bool last = index + 1u == plan.files;
  area_image header;
  if (load_piece(plan, plan.next_path, index, plan.loaded_end, area_image_size, &header) != image_ok ||
      (header.last_file_ind != 0) != last)
    return image_changed;
  if (!last && !image_next_path(&header, plan.chain_dir, plan.next_path, sizeof plan.next_path))
    return image_changed;
  plan.loaded = index;
  plan.loaded_end += header.file_data_len;
  if (last && plan.loaded_end != plan.entry->logical_area_size) return image_changed;
  return image_ok;
}

image_result image_check_fields(const area_image* header, const BIOS_info* entry,
                                flag16 first_file) {
  if (!image_has_keyword(header)) return image_not_flash_file;
  if (header->log_area_type != entry->logical_area_type) return image_invalid_type;
  if (first_file && header->start_addr != 0) return image_invalid_first_file;
  return image_ok;
}

image_result image_walk_chain(const area_image* header, const char* path,
                              const BIOS_info* entry) {
  if (header->last_file_ind || entry->update_load_all) return image_ok;
  char dir[dos_path_size];
  char next[dos_path_size];
  dos_path_chain_dir(path, dir, sizeof dir);
  const uint32_t limit = image_chain_limit(entry);
  area_image current;
  memcpy(&current, header, sizeof current);
  for (uint32_t files = 1;; ++files) {
    if (files >= limit || !image_next_path(&current, dir, next, sizeof next))
      return image_chain_not_flash;
    dos_file_owner file(dos_open(next, dos_read_only));
    if (!file.open()) return image_chain_missing;
    if (!read_header(file.get(), &current) || !image_has_keyword(&current))
      return image_chain_not_flash;
    if (current.last_file_ind) return image_ok;
  }
}

uint32_t image_chain_limit(const BIOS_info* entry) {
  uint32_t size = entry->logical_area_size;
  uint32_t pieces = size / image_piece_size + (size % image_piece_size ? 1 : 0);
  return pieces ? pieces : 1;
}

bool image_next_path(const area_image* header, const char* chain_dir, char* out,
                       uint16_t size) {
  out[0] = 0;
  const char* name = header->next_file;
  size_t len = strnlen(name, sizeof header->next_file);
  if (len == 0 || len == sizeof header->next_file) return false;
  for (size_t i = 0; i < len; ++i)
    if (name[i] == '\\' || name[i] == '/' || name[i] == ':') return false;
  return dos_path_join(out, size, chain_dir, name);
}
