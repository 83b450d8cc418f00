// Fuzz target: the verify loop (verify_image). Each input describes an area
// and a chain of image files on drive C: (or in C:\SUB), made as a save
// writes them, so that their data is the area's, and then spoiled the ways
// chains and files go wrong (a data byte changed, data cut short or grown,
// lengths, starts, types and keywords changed, a header cut, a file missing,
// next_file naming itself, an earlier file, a missing one or nothing, the
// last-file mark moved), with memory now and then too short for the
// read-back buffer. Whatever the files hold: no crash, no DOS file left
// open, far memory back where it was, a well-made chain PASSED, and a PASSED
// only when every file the chain reaches holds, byte for byte and no byte
// more, the flash its header names.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_chain.h"
#include "fuzz_reader.h"
#include "fuzz_scratch.h"
#include "common/area_image.h"
#include "korvane/flash/messages.h"
#include "korvane/flash/verify.h"
#include "platform/farmem.h"
#include "platform/host/vpc.h"

namespace {

fuzz_scratch scratch("fuzz_verify");

[[noreturn]] void fail(const char* what) { scratch.fail(what); }

using reader = fuzz_reader;

uint8_t area_byte(uint32_t p) { return (uint8_t)(0x5A ^ (p * 7) ^ (p >> 8) ^ (p >> 16) * 3); }

// The areas, one of each size, area i of type i + 1: the machine boots once,
// as the verify reads the areas and never writes them.
const uint32_t area_sizes[] = {16, 4096, 65536, 65552, 131072, 65536 + 4096, 32768, 200000};
enum { area_kinds = 8 };

struct machine_state {
  std::string m, c;
  std::vector<uint8_t> bytes;  // the largest area's bytes; each area holds their beginning
};

machine_state& machine() {
  static machine_state s;
  if (s.m.empty()) {
    s.m = scratch.folder() + "/m";
    s.c = scratch.folder() + "/c";
    mkdir(s.m.c_str(), 0755);
    mkdir(s.c.c_str(), 0755);
    mkdir((s.c + "/SUB").c_str(), 0755);
    s.bytes.resize(200000);
    for (uint32_t p = 0; p < s.bytes.size(); ++p) s.bytes[p] = area_byte(p);
    std::string ini = "[machine]\nmemory_kb = 640\n";
    for (int i = 0; i < area_kinds; ++i) {
      char section[96];
      snprintf(section, sizeof section, "[area %d]\ntype = %d\nsize = %u\nname = Fuzz\n", i + 1, i + 1,
               area_sizes[i]);
      ini += section;
      scratch.write_file(s.m + "/area" + std::to_string(i + 1) + ".bin", s.bytes.data(), area_sizes[i]);
    }
    scratch.write_file(s.m + "/machine.ini", ini.data(), ini.size());
    std::string error = host_machine_load(s.m);
    if (!error.empty()) fail(error.c_str());
  }
  host_drives_reset(s.c);
  host_events_clear();
  return s;
}

enum { max_files = 5 };

struct chain_file {
  std::string name;
  area_image header;
  std::vector<uint8_t> data;  // what follows the header in the file
  int header_bytes = 128;
  bool missing = false;
};

// Where the chain lies and the path verify_image is given for its first file.
struct place {
  const char* folder;  // "" or "SUB"
  std::string path;
};

place choose_place(reader& r) {
  uint8_t k = r.byte();
  switch (k < 128 ? 0 : k % 6) {
    case 0: return {"", "C:\\F0.BIO"};
    case 1: return {"", "F0.BIO"};
    case 2: return {"", "f0.bio"};
    case 3: return {"SUB", "C:\\SUB\\F0.BIO"};
    case 4: return {"SUB", "SUB\\.\\F0.BIO"};
    default: return {"", "C:F0.BIO"};
  }
}

// The file a chain's next_file leads to, as the harness sees the folder:
// only plain names of the chain's own files, without regard to case and
// with trailing blanks dropped, as DOS drops them; -1 for anything else.
int resolve(const char next[16], const std::vector<chain_file>& files) {
  if (!memchr(next, 0, 16)) return -1;
  std::string name = next;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (size_t i = 0; i < files.size(); ++i)
    if (!files[i].missing && strcasecmp(name.c_str(), files[i].name.c_str()) == 0) return (int)i;
  return -1;
}

// Whether a verify that PASSED is right: the chain from its first file ends
// at a last-file mark, and every file on the way holds exactly the area's
// bytes at the place its header names. Null, or what is wrong.
const char* passed_wrongly(const std::vector<chain_file>& files, const uint8_t* bytes, uint32_t area) {
  int i = 0;
  for (int steps = 0; steps <= 2 * max_files; ++steps) {
    if (i < 0) return "a chain that leads to no file of its own PASSED";
    const chain_file& f = files[i];
    if (f.missing || f.header_bytes != 128) return "a missing or cut file PASSED";
    uint32_t start = f.header.start_addr, len = f.header.file_data_len;
    if (f.data.size() != len) return "a file whose data is not file_data_len bytes PASSED";
    if ((uint64_t)start + len > area) return "a file naming flash beyond the area PASSED";
    if (len && memcmp(f.data.data(), bytes + start, len) != 0) return "a file unlike the flash PASSED";
    if (f.header.last_file_ind) return nullptr;
    i = resolve(f.header.next_file, files);
  }
  return "a chain that never ends PASSED";
}

void remove_chain(const machine_state& s) {
  for (const char* folder : {"", "/SUB"})
    for (int i = 0; i < max_files; ++i) unlink((s.c + folder + "/F" + std::to_string(i) + ".BIO").c_str());
}

void run(const uint8_t* data, size_t size) {
  reader r{data, size};
  machine_state& s = machine();
  uint8_t kind = r.byte() % area_kinds;
  uint32_t area = area_sizes[kind];

  BIOS_info entry;
  memset(&entry, 0, sizeof entry);
  entry.logical_area_type = (uint8_t)(kind + 1);
  entry.logical_area_size = area;
  entry.file_indicator = 1;
  strcpy(entry.log_area_str, "Fuzz");

  place where = choose_place(r);
  uint8_t hog_pick = r.byte();

  // The chain a save writes: one file per 64 KB piece, each with the area's
  // bytes of its piece.
  int count = (int)((area + 65535) / 65536);
  if (count > max_files) count = max_files;
  std::vector<chain_file> files(count);
  bool spoiled = false;
  for (int i = 0; i < count; ++i) {
    chain_file& f = files[i];
    f.name = "F" + std::to_string(i) + ".BIO";
    area_image& h = f.header;
    h = fuzz_chain_header(entry, area, i, count);
    f.data.assign(s.bytes.data() + h.start_addr, s.bytes.data() + h.start_addr + h.file_data_len);
  }
  // Then spoiled, a few times over.
  for (int round = 0; round < 3; ++round) {
    uint8_t spoil = r.byte();
    if (spoil < 112) break;
    spoiled = true;
    chain_file& f = files[r.byte() % count];
    area_image& h = f.header;
    static const int32_t deltas[] = {-16, -1, 1, 16, -65536, 65536, 15, -32768};
    switch (spoil % 16) {
      case 0:
        if (!f.data.empty()) f.data[r.u16() % f.data.size()] ^= (uint8_t)(1 + r.byte() % 255);
        break;
      case 1: {
        int64_t len = (int64_t)f.data.size() + deltas[r.byte() % 4];
        f.data.resize(len < 0 ? 0 : (size_t)len, 0xFF);
        break;
      }
      case 2: h.file_data_len += (uint32_t)deltas[r.byte() % 8]; break;
      case 3: h.file_data_len = r.u32(); break;
      case 4: h.start_addr += (uint32_t)deltas[r.byte() % 8]; break;
      case 5: h.start_addr = r.u32(); break;
      case 6: h.log_area_type = r.byte(); break;
      case 7: h.flash_keyword[r.byte() % 6] = (char)r.byte(); break;
      case 8: h.last_file_ind = r.byte(); break;
      case 9: f.header_bytes = r.byte() % 128; break;
      case 10: f.missing = true; break;
      case 11: snprintf(h.next_file, sizeof h.next_file, "F%d.BIO", r.byte() % (max_files + 1)); break;
      case 12: snprintf(h.next_file, sizeof h.next_file, "f%d.bio", r.byte() % (max_files + 1)); break;
      case 13: {
        static const char* const names[] = {"", "MISSING.BIO", "..\\F1.BIO", "SUB\\F1.BIO", "C:F1.BIO", "F1.BIO ",
                                            "F1", "*.BIO"};
        memset(h.next_file, 0, sizeof h.next_file);
        strcpy(h.next_file, names[r.byte() % 8]);
        break;
      }
      case 14: memset(h.next_file, 'F', sizeof h.next_file); break;  // no terminator
      default: {
        // Data of its own, and a header that says so: right length, wrong bytes.
        uint32_t len = r.byte() * 16u;
        f.data.assign(len, (uint8_t)r.byte());
        h.file_data_len = len;
        break;
      }
    }
  }

  std::string folder = s.c + (where.folder[0] ? "/" + std::string(where.folder) : "");
  for (const chain_file& f : files) {
    if (f.missing) continue;
    std::vector<uint8_t> bytes(f.header_bytes + (f.header_bytes == 128 ? f.data.size() : 0));
    if (f.header_bytes) memcpy(bytes.data(), &f.header, f.header_bytes);
    if (f.header_bytes == 128 && !f.data.empty()) memcpy(bytes.data() + 128, f.data.data(), f.data.size());
    scratch.write_file(folder + "/" + f.name, bytes.data(), bytes.size());
  }

  // Memory short now and then: the read-back buffer does not fit.
  uint32_t full_limit = host_far_limit();
  bool short_memory = hog_pick >= 240;
  if (short_memory) host_far_set_limit(host_far_used() + (uint32_t)(hog_pick & 15) * 4096);
  uint32_t far_before = host_far_used();

  uint8_t result = verify_image(where.path.c_str(), &entry);

  host_far_set_limit(full_limit);
  if (host_far_used() != far_before) fail("far memory left allocated");
  if (host_dos_open_files() != 0) fail("a DOS file left open");
  if (result == op_ok) {
    if (const char* wrong = passed_wrongly(files, s.bytes.data(), area)) fail(wrong);
  } else if (!spoiled && !short_memory) {
    fail("a well-made chain did not pass");
  }
  remove_chain(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run(data, size);
  return 0;
}
