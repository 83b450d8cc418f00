// The save's work: the room on the drive, the names of the chain, and the
// reading of the area into the chain's files.
#include "korvane/flash/save.h"

#include <string.h>

#include "korvane/flash/messages.h"
#include "korvane/image/image_chain.h"
#include "korvane/image/image_write.h"
#include "platform/dosfile.h"
#include "platform/flashsvc.h"

// DOS gives a file whole clusters: a file takes its bytes rounded up to the
// drive's cluster, so a chain that fits by its bytes can still be a few
// clusters short. The clusters the `count` files of an area of `size` bytes
// take, each a header and its piece.
static uint32_t chain_clusters(uint32_t size, uint32_t count, uint32_t cluster) {
  if (count == 0) return 0;
  uint32_t full = (uint32_t)image_piece_size + area_image_size;
  uint32_t last = size - (count - 1) * (uint32_t)image_piece_size + area_image_size;
  uint32_t per_full = (full + cluster - 1) / cluster;
  return (count - 1) * per_full + (last + cluster - 1) / cluster;
}

// Whether the chain fits on the drive, counted in clusters as DOS allocates
// them; 0 also when the drive cannot tell its free space.
static flag16 chain_fits(uint8_t drive, uint32_t size, uint32_t count) {
  dos_disk_space space;
  if (dos_disk_free(drive, &space) != 0) return 0;
  uint32_t cluster = (uint32_t)space.sectors_per_cluster * space.bytes_per_sector;
  if (cluster == 0) return 0;
  return chain_clusters(size, count, cluster) <= space.available_clusters ? -1 : 0;
}

uint8_t save_prepare(const char* path, const BIOS_info* entry, save_job& job) {
  // Files: one per 64 KB piece; each takes a header besides its data.
  uint32_t size = entry->logical_area_size;
  job.count = image_chain_files(size);
  if (!chain_fits(dos_path_drive(path), size, job.count)) return op_disk_space;
  chain_names_init(&job.names, path);
  if (job.count > 1 && job.count - 1 > chain_names_capacity(&job.names)) return op_too_many_files;

  job.buffer.reset(far_alloc(image_single_buffer_size));
  if (!job.buffer.held()) return op_no_memory;
  if (!dos_path_join(job.path, sizeof job.path, "", path)) job.path[0] = 0;
  dos_path_chain_dir(path, job.dir, sizeof job.dir);
  image_chain_first(&job.header, entry, &job.names, job.count);
  return op_ok;
}

// The path of file `index` of the job's chain; false when it cannot be made.
static bool save_file_path(const save_job& job, uint32_t index, char* out) {
  if (index == 0) {
    strcpy(out, job.path);
    return out[0] != 0;
  }
  char name[chain_name_size];
  if (!chain_name(&job.names, (uint16_t)index, name)) return false;
  return dos_path_join(out, dos_path_size, job.dir, name);
}

// A save that stopped part way leaves no chain behind: the first `count`
// files, which it made, are removed again.
static void save_remove(const save_job& job, uint32_t count) {
  char path[dos_path_size];
  for (uint32_t i = 0; i < count; ++i)
    if (save_file_path(job, i, path)) dos_delete(path);
}

uint8_t save_write(save_job& job) {
  area_image header;
  memcpy(&header, &job.header, sizeof header);
  char current[dos_path_size];
  for (uint32_t i = 0; i < job.count; ++i) {
    if (!save_file_path(job, i, current)) {
      save_remove(job, i);
      return image_cannot_create;
    }
    if (flash_read(&header, job.buffer.get(), area_image_size) != 0) {
      save_remove(job, i);
      return op_flash_read_failed;
    }
    image_result r = image_write_file(current, job.buffer.get(), &header);
    if (r != image_ok) {
      // A file that was made but not written whole goes too.
      save_remove(job, r == image_write_failed ? i + 1 : i);
      return r;
    }
    if (i + 1 < job.count) image_chain_advance(&header, &job.names, i + 1, job.count);
  }
  return op_ok;
}
