// Fuzz target: DOS paths on the virtual PC's drives and the names of a saved
// chain. Each input is a run of operations (change of directory, directory
// search, open, create, mapping a path to the host, naming a chain) on paths
// made of its bytes, in a fixed tree with long and lower-case names. The
// tree is on the host, with a FIFO and links into and out of the drive, for
// one input in four (the first byte's low bits 0); the others run on the same
// tree without FIFO and links served from memory, at many times the speed.
// Whatever the paths: no DOS file left open, the current directory a DOS
// one, listed names valid 8.3 names, a chain's names all different, and
// nothing outside the drive's folder written.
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
#include "memory_drive.h"
#include "korvane/image/chain_names.h"
#include "platform/dosfile.h"
#include "platform/host/vpc.h"

namespace {

namespace fs = std::filesystem;

fuzz_scratch scratch("fuzz_dos_path");
std::string g_c, g_outside;
// The tree in memory, at a folder the host need not have.
const std::string g_memory_c = "/kv-fuzz-dos-path/c";
struct stat g_outside_st;

[[noreturn]] void fail(const char* what) { scratch.fail(what); }

void put(const std::string& path, const std::string& bytes) { scratch.write_file(path, bytes); }

void setup() {
  const std::string& root = scratch.folder();
  g_c = root + "/c";
  g_outside = root + "/outside";
  std::string m = root + "/m";
  for (const std::string& d : {g_c, g_outside, m, m + "/A", g_c + "/SUB", g_c + "/Sub2", g_c + "/Sub2/Deep",
                               g_c + "/NEW"})
    mkdir(d.c_str(), 0755);
  put(m + "/machine.ini", "[machine]\nfloppies = 1\n[area 1]\nsize = 16\n");
  put(g_outside + "/sentinel", "outside");
  memory_drive_mount(g_memory_c);
  for (const char* d : {"SUB", "Sub2", "Sub2/Deep", "NEW"}) memory_drive_mkdir(g_memory_c + "/" + d);
  for (const char* f : {"IMAGE.BIO", "lower.bio", "LongFileName.Bios", "name with space", "SUB/F1.BIO",
                        "Sub2/Deep/X.BIN", "A.B.C", "TOOLONGNAME.BIO"}) {
    put(g_c + "/" + f, "file");
    memory_drive_put(g_memory_c + "/" + f, "file", 4);
  }
  mkfifo((g_c + "/FIFO.BIO").c_str(), 0644);
  symlink((g_outside + "/sentinel").c_str(), (g_c + "/OUTLINK.BIO").c_str());
  symlink("IMAGE.BIO", (g_c + "/INLINK.BIO").c_str());
  symlink(g_outside.c_str(), (g_c + "/DIRLINK").c_str());
  stat(g_outside.c_str(), &g_outside_st);
  setenv("KORVANE_MACHINE", m.c_str(), 1);
  host_machine_ensure();
  host_drives_reset(g_memory_c);
  if (const char* wrong = memory_drive_check(g_memory_c + "/CHECK.BIN", "C:\\CHECK.BIN")) fail(wrong);
}

bool valid_83(const char* name) {
  size_t len = strlen(name);
  if (len == 0 || len > 12) return false;
  if (!strcmp(name, ".") || !strcmp(name, "..")) return true;
  const char* dot = strchr(name, '.');
  size_t base = dot ? (size_t)(dot - name) : len;
  if (base == 0 || base > 8 || (dot && (strchr(dot + 1, '.') || len - base - 1 > 3))) return false;
  for (const char* p = name; *p; ++p)
    if (*p != '.' && (*p <= ' ' || (*p >= 'a' && *p <= 'z') || strchr("\"*+,/:;<=>?[\\]|", *p))) return false;
  return true;
}

// The target's own bookkeeping, not the code under test: without coverage
// tracing it costs little beside the naming.
#if defined(__clang__)
#define KV_TARGET_ONLY __attribute__((no_sanitize("coverage")))
#else
#define KV_TARGET_ONLY
#endif

// The names of one chain seen so far, in an open-addressing table of their
// zero-padded bytes; a stamp per slot empties it for the next chain.
struct name_table {
  enum { slots = 2048 };
  uint64_t key[slots][2];
  uint32_t stamp[slots] = {0};
  uint32_t now = 0;
};

// False when `name` was seen in this chain already.
KV_TARGET_ONLY bool first_sight(name_table& t, const char* name) {
  uint64_t k[2] = {0, 0};
  memcpy(k, name, strnlen(name, chain_name_size));
  size_t slot = (size_t)((k[0] * 0x9E3779B97F4A7C15ull) ^ k[1]) % name_table::slots;
  while (t.stamp[slot] == t.now) {
    if (t.key[slot][0] == k[0] && t.key[slot][1] == k[1]) return false;
    slot = (slot + 1) % name_table::slots;
  }
  t.stamp[slot] = t.now;
  t.key[slot][0] = k[0];
  t.key[slot][1] = k[1];
  return true;
}

void empty_new_folder() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(g_c + "/NEW", ec)) fs::remove_all(e.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) ready = true, setup();
  bool on_host = size == 0 || (data[0] & 3) == 0;
  const std::string& c = on_host ? g_c : g_memory_c;
  host_drives_reset(c);
  bool created = false;
  size_t i = size ? 1 : 0;
  for (int ops = 0; i < size && ops < 16; ++ops) {
    uint8_t op = data[i++];
    std::string path;
    while (i < size && data[i] != 0 && path.size() < 100) path += (char)data[i++];
    if (i < size) ++i;
    // Z: and host paths are the whole host: the target stays on the tree.
    for (size_t k = 0; k + 1 < path.size(); ++k)
      if ((path[k] | 0x20) == 'z' && path[k + 1] == ':') path[k] = 'C';
    if (!path.empty() && path[0] == '/') path[0] = '\\';
    switch (op % 7) {
      case 0: {
        dos_chdir(path.c_str());
        char cwd[80];
        memset(cwd, 'x', sizeof cwd);
        if (dos_get_cwd(0, cwd) == 0 && (memchr(cwd, 0, 64) == nullptr)) fail("a current directory over 63 bytes");
        break;
      }
      case 1: {
        dos_find_data found;
        uint16_t attrib = (op & 8) ? dos_attr_directory : 0;
        int16_t e = dos_find_first(path.c_str(), attrib, &found);
        for (int n = 0; e == 0 && n < 32; ++n) {
          if (!memchr(found.name, 0, sizeof found.name) || !valid_83(found.name)) fail("a listed name DOS cannot have");
          e = dos_find_next(&found);
        }
        break;
      }
      case 2:
      case 3: {
        int16_t h = dos_open(path.c_str(), op % 7 == 2 ? dos_read_only : dos_read_write);
        if (h >= 0) {
          char buf[16];
          dos_read(h, buf, sizeof buf);
          dos_close(h);
        }
        break;
      }
      case 4: {
        std::string name;
        for (char c : path)
          if (c != '\\' && c != '/' && c != ':') name += c;
        int16_t h = dos_create(("C:\\NEW\\" + name).c_str());
        created = true;
        if (h >= 0) {
          dos_write(h, "x", 1);
          dos_close(h);
        }
        break;
      }
      case 5: {
        int error = 0;
        std::string host = host_map_path(path.c_str(), &error);
        bool on_c = !(path.size() > 1 && path[1] == ':') || (path[0] | 0x20) == 'c';
        if (!error && on_c && host.compare(0, c.size(), c) != 0) fail("a C: path mapped outside C:");
        break;
      }
      default: {
        chain_names names;
        chain_names_init(&names, path.c_str());
        uint16_t capacity = chain_names_capacity(&names);
        static name_table seen;
        ++seen.now;
        // The first names, where the numbering starts and skips the typed
        // extension, and the last ones, where it runs out.
        for (uint32_t k = 0; k <= capacity; k = k == 300 && capacity > 400 ? capacity - 100u : k + 1) {
          char out[chain_name_size];
          memset(out, 'x', sizeof out);
          if (!chain_name(&names, (uint16_t)k, out)) break;
          if (!memchr(out, 0, sizeof out)) fail("a chain name without its end");
          if (!first_sight(seen, out)) fail("two files of a chain with one name");
        }
        break;
      }
    }
  }
  if (host_dos_open_files() != 0) fail("a DOS file left open");
  struct stat st;
  if (stat(g_outside.c_str(), &st) != 0 || st.st_mtim.tv_nsec != g_outside_st.st_mtim.tv_nsec ||
      st.st_mtim.tv_sec != g_outside_st.st_mtim.tv_sec || fs::file_size(g_outside + "/sentinel") != 7)
    fail("written outside the drive");
  if (created && on_host) empty_new_folder();
  if (created && !on_host) memory_drive_remove_files(g_memory_c + "/NEW");
  return 0;
}
