// Fuzz target: booting a machine folder (host_machine_load). The input's
// first byte plants odd entries in the folder (area files of wrong sizes,
// FIFOs, links to a device and out of the folder, a long-named file); the
// rest is machine.ini. Whatever the folder holds: the boot returns (a FIFO
// is never waited on), nothing outside the machine folder changes, and a
// machine that boots holds in each area exactly its file's bytes.
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fuzz_scratch.h"
#include "platform/host/vpc.h"
#include "platform/host/vpc_internal.h"

namespace {

namespace fs = std::filesystem;

fuzz_scratch scratch("fuzz_machine");
std::string g_m, g_outside;
struct stat g_outside_st;

[[noreturn]] void fail(const char* what) { scratch.fail(what); }

void put(const std::string& path, const std::string& bytes) { scratch.write_file(path, bytes); }

void setup() {
  g_m = scratch.folder() + "/m";
  g_outside = scratch.folder() + "/outside";
  mkdir(g_outside.c_str(), 0755);
  put(g_outside + "/sentinel", std::string(64, 's'));
  stat(g_outside.c_str(), &g_outside_st);
}

bool outside_unchanged() {
  struct stat st, f;
  if (stat(g_outside.c_str(), &st) != 0 || stat((g_outside + "/sentinel").c_str(), &f) != 0) return false;
  return st.st_mtim.tv_sec == g_outside_st.st_mtim.tv_sec && st.st_mtim.tv_nsec == g_outside_st.st_mtim.tv_nsec &&
         f.st_size == 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) ready = true, setup();
  if (size == 0 || size > 9000) return 0;
  uint8_t plant = data[0];
  std::string ini(reinterpret_cast<const char*>(data + 1), size - 1);
  // Large areas only cost time here; the parser's own target covers them.
  vpc_profile profile;
  if (vpc_parse_profile(ini.data(), ini.size(), "machine.ini", &profile).empty())
    for (const vpc_area_config& a : profile.areas)
      if (a.size > 262144) return 0;

  std::error_code ec;
  fs::remove_all(g_m, ec);
  mkdir(g_m.c_str(), 0755);
  put(g_m + "/machine.ini", ini);
  static const uint32_t sizes[] = {64, 4096, 63, 0};
  if (plant & 1) put(g_m + "/area1.bin", std::string(sizes[(plant >> 1) & 3], 'x'));
  if (plant & 8) mkfifo((g_m + ((plant & 16) ? "/events.log" : "/area1.bin")).c_str(), 0644);
  if (plant & 32) symlink((g_outside + "/sentinel").c_str(), (g_m + ((plant & 16) ? "/area2.bin" : "/events.log")).c_str());
  if (plant & 64) symlink((plant & 16) ? "/dev/zero" : g_outside.c_str(), (g_m + ((plant & 2) ? "/A" : "/area3.bin")).c_str());
  if (plant & 128) {
    mkdir((g_m + "/sub").c_str(), 0755);
    put(g_m + ((plant & 4) ? "/sub/languagearea.binary" : "/sub/LANG.BIN"), std::string(64, 'l'));
  }

  std::string error = host_machine_load(g_m);
  if (!outside_unchanged()) fail("a file outside the machine folder changed");
  if (error.empty()) {
    for (int n = 1;; ++n) {
      const std::vector<uint8_t>* bytes = host_area_contents(n);
      if (!bytes) break;
      const vpc_area& a = vpc_state().areas[n - 1];
      if (bytes->size() != a.config.size) fail("an area of the wrong size");
      if (a.path.compare(0, g_m.size() + 1, g_m + "/") != 0) fail("an area file outside the machine folder");
      std::string file;
      bool too_long;
      if (!vpc_read_bounded(a.path, a.config.size, &file, &too_long) || too_long ||
          file.size() != bytes->size() || memcmp(file.data(), bytes->data(), file.size()) != 0)
        fail("an area that is not its file");
    }
    host_machine_unload();
  } else if (host_machine_loaded()) {
    fail("a machine that failed to boot is up");
  }
  return 0;
}
