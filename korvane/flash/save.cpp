// The save's work: the room on the drive, the names of the chain, and the
// reading of the area into the chain's files.
#include "korvane/flash/save.h"

#include <string.h>

#include "korvane/flash/messages.h"
#include "korvane/image/image_chain.h"
#include "korvane/image/image_write.h"
#include "platform/dosfile.h"
#include "platform/flashsvc.h"

// Free bytes of a drive, 32-bit (a larger disk counts as full 4 GB); 0 when
// the drive cannot tell.
static flag16 free_bytes(uint8_t drive, uint32_t* out) {
  dos_disk_space space;
  if (dos_disk_free(drive, &space) != 0) return 0;
  uint32_t cluster = (uint32_t)space.sectors_per_cluster * space.bytes_per_sector;
  uint32_t clusters = space.available_clusters;
  *out = (clusters && cluster > 0xFFFFFFFFu / clusters) ? 0xFFFFFFFFu : cluster * clusters;
  return -1;
}

uint8_t save_prepare(const char* path, const BIOS_info* entry, save_job& job) {
  // Files: one per 64 KB piece; each takes a header besides its data.
  uint32_t size = entry->logical_area_size;
  job.count = image_chain_files(size);
  uint32_t needed = size + area_image_size * job.count;
  if (needed < size) needed = 0xFFFFFFFFu;
  uint32_t available;
  if (!free_bytes(dos_path_drive(path), &available) || needed > available) return op_disk_space;
  chain_names_init(&job.names, path);
  if (job.count > 1 && job.count - 1 > chain_names_capacity(&job.names)) return op_too_many_files;

  job.buffer.reset(far_alloc(image_single_buffer_size));
  if (!job.buffer.held()) return op_no_memory;
  if (!dos_path_join(job.path, sizeof job.path, "", path)) job.path[0] = 0;
  dos_path_chain_dir(path, job.dir, sizeof job.dir);
  image_chain_first(&job.header, entry, &job.names, job.count);
  return op_ok;
}

uint8_t save_write(save_job& job) {
  area_image header;
  memcpy(&header, &job.header, sizeof header);
  char current[dos_path_size];
  strcpy(current, job.path);
  for (uint32_t i = 0; i < job.count; ++i) {
    if (flash_read(&header, job.buffer.get(), area_image_size) != 0) return op_flash_read_failed;
    image_result r = image_write_file(current, job.buffer.get(), &header);
    if (r != image_ok) return r;
    if (i + 1 == job.count) break;
    if (!dos_path_join(current, sizeof current, job.dir, header.next_file))
      return image_cannot_create;
    image_chain_advance(&header, &job.names, i + 1, job.count);
  }
  return op_ok;
}
