// Fuzz target: the update road on the virtual PC. Each input describes an
// area (its size, load-all or file by file) and a chain of image files on
// drive C:, mostly well made and then spoiled the ways chains go wrong (cut
// short or grown, another type, another start, a header from another save, a
// cut header, a missing file, names that lead elsewhere). The update's cores
// then run on it as korvane runs them: image_plan_build, prepare_update,
// program_area. Whatever the files hold, either the plan refuses and nothing
// was erased (no erase in the event log, the area file byte for byte as
// before), or the update succeeds and every byte of the area is the byte that
// a file of the chain holds for that place.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_chain.h"
#include "fuzz_reader.h"
#include "fuzz_scratch.h"
#include "memory_drive.h"
#include "common/area_image.h"
#include "korvane/flash/update.h"
#include "korvane/image/image_chain.h"
#include "platform/farmem.h"
#include "platform/host/vpc.h"

namespace {

fuzz_scratch scratch("fuzz_update");

[[noreturn]] void fail(const char* what) { scratch.fail(what); }

using reader = fuzz_reader;

// The area file's bytes, read into a buffer kept across inputs (a fresh
// 200 KB string per input cost more than the update under test).
const std::string& read_area_file(const std::string& path) {
  static std::string bytes;
  bytes.resize(262144);
  int fd = open(path.c_str(), O_RDONLY);
  ssize_t n = fd >= 0 ? pread(fd, &bytes[0], bytes.size(), 0) : -1;
  if (fd >= 0) close(fd);
  bytes.resize(n > 0 ? (size_t)n : 0);
  return bytes;
}

const std::string& root() {
  static bool made = false;
  if (!made) {
    mkdir((scratch.folder() + "/m").c_str(), 0755);
    // The chain's files live in memory: no system call per file.
    memory_drive_mount(scratch.folder() + "/c");
    made = true;
  }
  return scratch.folder();
}

uint8_t data_byte(int file, uint32_t offset) {
  return (uint8_t)(file * 41 + offset * 13 + (offset >> 8) + (offset >> 16) * 5 + 1);
}

// The target's own byte work, not the code under test: outside coverage
// tracing it costs little beside the update.
#if defined(__clang__)
#define KV_TARGET_ONLY __attribute__((no_sanitize("coverage")))
#else
#define KV_TARGET_ONLY
#endif

uint8_t area_byte(uint32_t p) { return (uint8_t)(0xA5 ^ (p * 3)); }

// Bytes made once: the area's bytes before any update, and each file's data
// (up to the longest a file is given).
KV_TARGET_ONLY const std::string& area_bytes(uint32_t size) {
  static std::string made;
  if (made.size() < size) {
    made.resize(size);
    for (uint32_t p = 0; p < size; ++p) made[p] = (char)area_byte(p);
  }
  return made;
}

KV_TARGET_ONLY const std::string& file_bytes(int file, uint32_t len) {
  static std::string made[8];
  std::string& d = made[file];
  if (d.size() < len) {
    d.resize(len);
    for (uint32_t k = 0; k < len; ++k) d[k] = (char)data_byte(file, k);
  }
  return d;
}

enum { max_files = 5 };

struct chain_file {
  area_image header;
  uint32_t data_len = 0;  // bytes of data written after the header
  int header_bytes = 128;
  bool missing = false;
};

// Whether every byte of the area comes from the file whose piece holds its
// place: each file marks the places it explains, then every place must be
// marked.
KV_TARGET_ONLY bool all_explained(const std::string& after, const std::vector<chain_file>& files) {
  static std::vector<uint8_t> explained;
  explained.assign(after.size(), 0);
  for (size_t i = 0; i < files.size(); ++i) {
    const chain_file& f = files[i];
    if (f.missing || f.header_bytes != 128) continue;
    uint32_t start = f.header.start_addr;
    if (start >= after.size()) continue;
    uint64_t len = std::min<uint64_t>({f.header.file_data_len, f.data_len, after.size() - start});
    const std::string& data = file_bytes((int)i, (uint32_t)len);
    if (memcmp(after.data() + start, data.data(), len) == 0) {
      memset(explained.data() + start, 1, len);
      continue;
    }
    for (uint32_t k = 0; k < len; ++k)
      if (after[start + k] == data[k]) explained[start + k] = 1;
  }
  return memchr(explained.data(), 0, explained.size()) == nullptr;
}

bool programmed = false;  // the last input changed the area: the next puts it back

void run(const uint8_t* data, size_t size) {
  const std::string& r0 = root();
  const std::string m = r0 + "/m", c = r0 + "/c";
  reader r{data, size};

  static const uint32_t sizes[] = {65536, 16, 17, 4096, 65537, 131072, 196608, 200000};
  uint8_t e = r.byte();
  uint32_t area = sizes[e & 7];
  bool load_all = (e >> 3) & 1;
  char ini[160];
  snprintf(ini, sizeof ini, "[machine]\nmemory_kb = 640\n[area 1]\nsize = %u\nload_all = %d\nname = Fuzz\n",
           area, load_all ? 1 : 0);
  // The machine boots again when its area changes size or kind. After an
  // input that programmed the area, its file gets its old bytes back in
  // place: the virtual PC reads the file at every call, so that is the area
  // as a boot would find it, at a fraction of a boot's cost.
  static std::string booted_ini;
  const char* before = area_bytes(area).data();
  if (booted_ini != ini) {
    scratch.write_file(m + "/machine.ini", ini, strlen(ini));
    scratch.write_file(m + "/area1.bin", before, area);
    std::string error = host_machine_load(m);
    if (!error.empty()) fail(error.c_str());
    booted_ini = ini;
  } else if (programmed) {
    int fd = open((m + "/area1.bin").c_str(), O_WRONLY);
    if (fd < 0 || pwrite(fd, before, area, 0) != (ssize_t)area) fail("cannot put the area file back");
    close(fd);
  }
  host_drives_reset(c);
  static bool drive_checked = false;
  if (!drive_checked) {
    if (const char* wrong = memory_drive_check(c + "/CHECK.BIN", "C:\\CHECK.BIN")) fail(wrong);
    drive_checked = true;
  }
  host_events_clear();

  BIOS_info entry;
  memset(&entry, 0, sizeof entry);
  entry.logical_area_type = 1;
  entry.logical_area_size = area;
  entry.file_indicator = 1;
  entry.update_load_all = load_all ? 1 : 0;
  strcpy(entry.log_area_str, "Fuzz");

  // A well-made chain: one file per 64 KB piece, then spoiled.
  int pieces = (int)((area + 65535) / 65536);
  uint8_t count_pick = r.byte();
  int count = count_pick < 200 ? pieces : 1 + count_pick % max_files;
  if (count > max_files) count = max_files;
  std::vector<chain_file> files(count);
  for (int i = 0; i < count; ++i) {
    chain_file& f = files[i];
    area_image& h = f.header;
    h = fuzz_chain_header(entry, area, i, count);
    f.data_len = h.file_data_len;

    uint8_t spoil = r.byte();
    if (spoil < 160) continue;
    static const int32_t deltas[] = {-16, -1, 1, 16, -65536, 65536, 15, -15};
    switch (spoil % 16) {
      case 0: f.data_len += (uint32_t)deltas[r.byte() % 8]; break;
      case 1: h.file_data_len += (uint32_t)deltas[r.byte() % 8]; break;
      case 2: h.file_data_len = r.u32(); break;
      case 3: h.start_addr += (uint32_t)deltas[r.byte() % 8]; break;
      case 4: h.start_addr = r.u32(); break;
      case 5: h.log_area_type = r.byte(); break;
      case 6: h.image_title[0] = (char)r.byte(); break;
      case 7: h.time_stamp[r.byte() % 16] = (char)r.byte(); break;
      case 8: h.bios_info_data.logical_area_size ^= 1u << (r.byte() % 32); break;
      case 9: h.last_file_ind = r.byte(); break;
      case 10: f.header_bytes = r.byte() % 128; break;
      case 11: f.missing = true; break;
      case 12: snprintf(h.next_file, sizeof h.next_file, "F%d.BIO", r.byte() % (max_files + 1)); break;
      case 13: h.flash_keyword[r.byte() % 6] = (char)r.byte(); break;
      case 14: h.time_stamp[15] = (char)r.byte(); memset(h.bios_res_str, r.byte(), 8); break;  // may differ
      default: f.data_len = r.byte() * 16u; h.file_data_len = f.data_len; break;
    }
  }
  for (int i = 0; i < count; ++i) {
    const chain_file& f = files[i];
    if (f.missing) continue;
    static std::string bytes;
    bytes.assign((const char*)&f.header, (size_t)f.header_bytes);
    if (f.header_bytes == 128 && f.data_len < (1u << 20)) bytes.append(file_bytes(i, f.data_len).data(), f.data_len);
    memory_drive_put(c + "/F" + std::to_string(i) + ".BIO", bytes.data(), bytes.size());
  }

  uint32_t far_before = host_far_used();
  uint8_t result;
  {
    image_plan plan;
    update_blocks blocks;
    result = image_plan_build("C:\\F0.BIO", &entry, plan);
    if (result == image_ok) {
      result = prepare_update(plan, blocks, 0);
      if (result != op_ok) fail("a planned image was refused by a service without faults");
      result = program_area(plan, blocks, 0);
      if (result != op_ok) fail("a planned image failed to program without faults");
    }
  }
  if (host_far_used() != far_before) fail("far memory left allocated");
  if (host_dos_open_files() != 0) fail("a file left open");

  bool erased = false;
  for (const std::string& ev : host_events())
    if (ev.find("fn=erase") != std::string::npos) erased = true;
  const std::string& after = read_area_file(m + "/area1.bin");
  if (after.size() != area) fail("the area file changed its size");
  if (result != image_ok) {
    if (erased) fail("a refused image was erased");
    if (memcmp(after.data(), before, area) != 0) fail("a refused image changed the area");
  } else {
    if (!all_explained(after, files)) fail("a programmed byte comes from no file of the chain");
  }
  programmed = result == image_ok;
  memory_drive_remove_files();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run(data, size);
  return 0;
}
