// Fuzz target: the override routine loader (option /$,
// load_override_routine). Each input is a system id, the size of the routine
// the service handed out, now and then memory too short for a routine to
// grow, and the file BIOS<id>.TBL in the current directory: a header built
// from the input (keyword, "OVERRIDE" mark, file_data_len) or taken raw, then
// the routine's bytes; or no such file, or a folder of that name. Whatever
// the file holds: no crash, no DOS file left open, the routine's block alive
// (moved or not) and, once freed, far memory back where it was; and a loaded
// routine only from a file that has the keyword and the mark, a length of
// whole 16-byte records below 32 KB that its data holds exactly, and that
// data in the block.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_reader.h"
#include "fuzz_scratch.h"
#include "common/area_image.h"
#include "common/owners.h"
#include "korvane/flash/startup.h"
#include "korvane/flash/update.h"
#include "platform/farmem.h"
#include "platform/host/vpc.h"

namespace {

fuzz_scratch scratch("fuzz_override");

[[noreturn]] void fail(const char* what) { scratch.fail(what); }

using reader = fuzz_reader;

const std::string& drive_c() {
  static std::string c;
  if (!c.empty()) return c;
  std::string m = scratch.folder() + "/m";
  c = scratch.folder() + "/c";
  mkdir(m.c_str(), 0755);
  mkdir(c.c_str(), 0755);
  scratch.write_file(m + "/machine.ini", "[machine]\nmemory_kb = 640\n[area 1]\nsize = 16\n");
  std::string error = host_machine_load(m);
  if (!error.empty()) fail(error.c_str());
  return c;
}

uint8_t routine_byte(uint32_t k) { return (uint8_t)(k * 11 + (k >> 8) + 3); }

uint16_t choose_routine_size(reader& r) {
  static const uint16_t sizes[] = {81, 128, 2048, 4096, 16, 32752, 32768, 65535};
  uint8_t k = r.byte();
  return k % 9 == 8 ? (uint16_t)(1 + r.u16() % 65535) : sizes[k % 9];
}

uint32_t choose_length(reader& r, uint32_t data_len) {
  static const uint32_t lengths[] = {0, 16, 32752, 32768, 32767, 65536, 0xFFFFFFF0u, 48};
  uint8_t k = r.byte();
  switch (k % 8) {
    case 5: return lengths[r.byte() % 8];
    case 6: return data_len + (uint32_t)(int32_t)(int8_t)r.byte();
    case 7: return r.u32();
    default: return data_len / 16 * 16;
  }
}

uint32_t choose_data_len(reader& r) {
  uint8_t k = r.byte();
  switch (k % 8) {
    case 5: return 1 + r.u16() % 40000;
    case 6: return r.byte() * 16u + 1 + r.byte() % 15;  // a partial last record
    case 7: return 32752 + r.byte() % 48;
    default: return 16u * (1 + r.byte());
  }
}

void run(const uint8_t* data, size_t size) {
  const std::string& c = drive_c();
  host_drives_reset(c);
  reader r{data, size};

  static const char* const ids[] = {"DEMO", "AB12", "AB", "", "X Y", "a.b", "1234"};
  uint8_t id_pick = r.byte();
  memset(system_id, 0, 6);
  strcpy(system_id, ids[id_pick % 7]);
  std::string file_name = "BIOS" + std::string(system_id) + ".TBL";
  uint16_t routine_size = choose_routine_size(r);
  uint8_t hog_pick = r.byte();

  // The file.
  uint8_t how = r.byte();
  uint32_t data_len = choose_data_len(r);
  area_image h;
  memset(&h, 0, sizeof h);
  std::string file;
  if (how >= 240) {
    file.assign((const char*)r.p, r.n);  // raw bytes
  } else {
    strcpy(h.image_title, "Override");
    memcpy(h.flash_keyword, "FLASH", 6);
    memcpy(h.bios_res_str, "OVERRIDE", 8);
    h.file_data_len = choose_length(r, data_len);
    if (how & 1) h.flash_keyword[r.byte() % 6] = (char)r.byte();
    if (how & 2) h.bios_res_str[r.byte() % 16] = (char)r.byte();
    file.assign((const char*)&h, sizeof h);
    if (how & 4) file.resize(r.byte() % sizeof h);  // cut inside its header
    for (uint32_t k = 0; k < data_len && file.size() >= sizeof h; ++k) file += (char)routine_byte(k);
  }
  std::string host = c + "/" + file_name;
  bool folder = how >= 224 && how < 240;
  bool missing = how >= 208 && how < 224;
  if (folder) mkdir(host.c_str(), 0755);
  else if (!missing) scratch.write_file(host, file);

  uint32_t full_limit = host_far_limit();
  uint32_t far_base = host_far_used();
  image_result result;
  {
    far_block_owner routine(far_alloc(routine_size));
    if (!routine.held()) fail("no far memory for the routine");
    far_fill(routine.get(), 0, 0xEE, routine_size);
    // Memory short: the routine cannot grow.
    if (hog_pick >= 192) host_far_set_limit(host_far_used() + (uint32_t)(hog_pick & 63) * 512);
    result = load_override_routine(routine_size, routine);
    host_far_set_limit(full_limit);

    if (host_dos_open_files() != 0) fail("a DOS file left open");
    if (!routine.held() || far_size(routine.get()) == 0) fail("the routine's block is gone");
    if (result == image_ok) {
      if (folder || missing || file.size() < sizeof h) fail("a routine loaded from no file");
      area_image got;
      memcpy(&got, file.data(), sizeof got);
      if (!image_has_keyword(&got) || memcmp(got.bios_res_str, "OVERRIDE", 8) != 0)
        fail("a routine loaded from a file without the keyword or the mark");
      uint32_t len = got.file_data_len;
      uint32_t held = (uint32_t)file.size() - (uint32_t)sizeof got;
      uint32_t room = far_size(routine.get()) / 16 * 16;
      if (len == 0 || len >= 32768 || len % 16 != 0) fail("a routine of a length the loader must refuse");
      if ((held < room ? held : room) / 16 * 16 != len) fail("a routine whose file holds other than its length");
      std::vector<uint8_t> loaded(len);
      for (uint32_t at = 0; at < len; at += 4096) {
        uint16_t n = (uint16_t)(len - at < 4096 ? len - at : 4096);
        far_copy_out(routine.get(), at, loaded.data() + at, n);
      }
      if (memcmp(loaded.data(), file.data() + sizeof got, len) != 0) fail("the routine is not the file's");
    } else if (result != image_file_not_found && result != image_invalid_first_file &&
               result != image_invalid_length && result != image_no_memory) {
      fail("a result the loader does not give");
    }
  }
  if (host_far_used() != far_base) fail("far memory not back where it was");
  if (folder) rmdir(host.c_str());
  else unlink(host.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run(data, size);
  return 0;
}
