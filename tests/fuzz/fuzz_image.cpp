// Fuzz target: image headers and chains. Each input describes an area entry
// and a chain of up to six image files (headers, data lengths, next_file
// names, missing and cut-short files) that are put on the virtual drives C:
// and A:, which are served from memory; check_image_header and load_image
// then run on it. Whatever the files hold:
// no crash, far memory back where it was, no DOS file left open, every
// failure reported with exactly one message box, and a loaded image that
// holds what its first file holds.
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

#include "fuzz_reader.h"
#include "memory_drive.h"
#include "common/area_image.h"
#include "korvane/flash/startup.h"
#include "korvane/app/image_report.h"
#include "korvane/screens/menus.h"
#include "korvane/screens/message_box.h"
#include "platform/dosfile.h"
#include "platform/farmem.h"
#include "platform/host/console.h"
#include "platform/host/term_input_host.h"
#include "platform/host/video_host.h"
#include "platform/host/vpc.h"

namespace {

void remove_machine();

// A finding: the folder goes (abort runs no exit handlers), then the abort
// that libFuzzer reports with the input.
[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "fuzz_image: %s\n", what);
  remove_machine();
  abort();
}

using reader = fuzz_reader;

// ---------------------------------------------------------------- the machine

struct fuzz_machine {
  std::string root, machine, c, a;
  uint32_t far_base = 0;
  long boxes = 0;  // message boxes run (each waits for one key)
  bool boxes_counted = false;
};
fuzz_machine* g_machine;

// A message box waits for a key; Enter closes it. A clock tick passes with
// it, as it would while a person reads the box: a program that polls the
// clock within one tick is made to nap, which would cost each input a nap.
void answer_box() {
  ++g_machine->boxes;
  host_clock_advance_ms(55);
  host_key_push(0x1C0D);
}

void write_machine_file(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fail("cannot write a file of the virtual drive");
  if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
    fail("short write to the virtual drive");
  close(fd);
}

void remove_machine() {
  std::error_code ec;
  if (g_machine) std::filesystem::remove_all(g_machine->root, ec);
}

fuzz_machine& machine() {
  if (g_machine) return *g_machine;
  g_machine = new fuzz_machine;
  fuzz_machine& m = *g_machine;
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = std::string(base) + "/kv_fuzz_image_XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) fail("cannot make a temporary folder");
  m.root = buf.data();
  atexit(remove_machine);
  m.machine = m.root + "/m";
  m.c = m.root + "/c";
  m.a = m.machine + "/A";
  mkdir(m.machine.c_str(), 0755);
  mkdir(m.a.c_str(), 0755);
  write_machine_file(m.machine + "/machine.ini",
                     "[machine]\nmemory_kb = 640\n[area 1]\nsize = 16\nname = Fuzz\n");
  // The drives' files live in memory: no system call per file.
  memory_drive_mount(m.c);
  memory_drive_mount(m.a);
  memory_drive_mkdir(m.c + "/SUB");
  std::string error = host_machine_load(m.machine);
  if (!error.empty()) fail(error.c_str());
  host_drives_reset(m.c);
  if (const char* wrong = memory_drive_check(m.c + "/CHECK.BIN", "C:\\CHECK.BIN")) fail(wrong);
  // The screens run as in korvane, on a headless screen; every message box
  // is answered with Enter as soon as it waits for a key.
  console_open_headless();
  host_video_reset(host_display::vga);
  host_input_reset();
  host_script_on_exhausted(answer_box);
  screens_open(option_no_pointer);
  m.far_base = host_far_used();
  // Whether a message box waits for a key here or shows nothing (no screen):
  // only in the first case can boxes be counted.
  message_box(msg_error, "fuzz_image: probe", 0);
  m.boxes_counted = m.boxes == 1;
  m.boxes = 0;
  if (host_far_used() != m.far_base) fail("a message box left far memory allocated");
  return m;
}

// ---------------------------------------------------------------- the chain

enum { max_files = 6 };

struct image_file {
  std::string name;  // as written in the chain folder
  area_image header;
  uint32_t data_len = 0;
  int header_bytes = 128;  // fewer: the file is cut inside its header
  bool missing = false;
  bool loop = false;  // next_file names an earlier file
};

uint8_t data_byte(int file, uint32_t offset) {
  return (uint8_t)(file * 37 + offset * 7 + (offset >> 8) + (offset >> 16) * 3);
}

// Characters of made-up names: no "/" (a host path) and no "Z" (the host's
// root drive), so that no made-up name reaches beyond the virtual drives.
char name_char(uint8_t b) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYabcf.\\:?*~ _-0123456789";
  return alphabet[b % (sizeof alphabet - 1)];
}

// next_file of file `i` of `count`.
void choose_next(reader& r, int i, const std::vector<image_file>& files, char out[16]) {
  char canonical[16];
  snprintf(canonical, sizeof canonical, "F%d.BIO", i + 1);
  std::string name;
  uint8_t pick = r.byte();
  bool raw = false;
  switch (pick < 96 ? 0 : pick % 16) {
    case 0: name = canonical; break;
    case 1: name = files[i].name; break;                 // itself
    case 2: name = files[r.byte() % (i + 1)].name; break;  // an earlier file
    case 3: name = "MISSING.BIO"; break;
    case 4: name = ""; break;
    case 5: name = "f" + std::string(canonical + 1); break;
    case 6: name = "SUB"; break;
    case 7: name = std::string("..\\") + canonical; break;
    case 8: name = std::string("SUB\\") + canonical; break;
    case 9: name = std::string("C:") + canonical; break;
    case 10: name = std::string("\\") + canonical; break;
    case 11: raw = true; break;
    case 12: {
      size_t len = r.byte() % 16;
      for (size_t k = 0; k < len; ++k) name += name_char(r.byte());
      break;
    }
    case 13: name = std::string("A:\\") + canonical; break;
    case 14: name = "LONGNAMEXX.BIOS"; break;
    default: name = "F?.BIO"; break;
  }
  memset(out, 0, 16);
  if (raw) {
    for (int k = 0; k < 16; ++k) out[k] = name_char(r.byte());  // no terminator
  } else {
    memcpy(out, name.data(), name.size() < 15 ? name.size() : 15);
  }
}

uint32_t choose_data_len(reader& r) {
  static const uint32_t edges[] = {65520, 65535, 65536, 65537, 65664, 65680, 65792, 70000};
  uint8_t k = r.byte();
  switch (k % 8) {
    case 4: return r.byte() * 16u + 1 + r.byte() % 15;  // a partial last record
    case 5: return edges[r.byte() % 8];
    case 6: return 0;
    case 7: return r.u16();
    default: return r.byte() * 16u;
  }
}

// Sizes up to the 16 MiB a service reports; beyond that only for areas loaded
// whole, where the size itself is the hazard (a buffer of size + 128 bytes)
// and no chain is walked: a chain may have as many files as the area has
// 64 KB pieces, and a looping chain of 65536 files costs a second an input.
uint32_t choose_area_size(reader& r, bool load_all) {
  static const uint32_t sizes[] = {65536, 16,     4096,    65535,   65537,
                                   131072, 200000, 1048576, 16777216, 0};
  uint8_t k = r.byte();
  if (k % 11 == 10) return load_all ? r.u32() : r.u32() % 16777217;
  return sizes[k % 11 % 10];
}

// The folder the first path names, as a DOS prefix and the host folder
// behind it ("" when the prefix cannot name a folder).
struct place {
  std::string prefix, host;
};

place choose_place(reader& r, const fuzz_machine& m) {
  uint8_t k = r.byte();
  switch (k < 128 ? 0 : k % 10) {
    case 0: return {"", m.c};
    case 1: return {"C:\\", m.c};
    case 2: return {"SUB\\", m.c + "/SUB"};
    case 3: return {"C:\\SUB\\", m.c + "/SUB"};
    case 4: return {"A:\\", m.a};
    case 5: return {"C:SUB\\", m.c + "/SUB"};
    case 6: return {"\\SUB\\.\\", m.c + "/SUB"};
    case 7: return {"B:\\", ""};
    case 8: return {"SUB/", m.c + "/SUB"};
    default: {
      // A long directory: the chain folder joined with a next_file name may
      // no longer fit a path buffer.
      std::string prefix = "SUB\\";
      for (int n = r.byte() % 50; n > 0; --n) prefix += ".\\";
      return {prefix, m.c + "/SUB"};
    }
  }
}

// File `file` as it is put on the drive: its header (or the first bytes of
// it), then its data. The data is made once per file, up to the longest
// length; the header goes in front of it.
void put_file(const std::string& path, int file, const area_image& h, int header_bytes, uint32_t data_len) {
  static std::vector<uint8_t> made[max_files];
  std::vector<uint8_t>& d = made[file];
  if (d.size() < 128 + (size_t)data_len) {
    d.resize(128 + std::max<size_t>(data_len, 70000));
    for (uint32_t k = 0; k + 128 < d.size(); ++k) d[128 + k] = data_byte(file, k);
  }
  memcpy(d.data(), &h, 128);
  memory_drive_put(path, d.data(), header_bytes == 128 ? 128 + (size_t)data_len : (size_t)header_bytes);
}

void run(const uint8_t* data, size_t size) {
  fuzz_machine& m = machine();
  reader r{data, size};

  BIOS_info entry;
  memset(&entry, 0, sizeof entry);
  uint8_t e = r.byte();
  entry.logical_area_type = (uint8_t)(1 + (e & 3));
  entry.update_load_all = (e >> 2) & 1;
  entry.file_indicator = 1;
  entry.logical_area_size = choose_area_size(r, entry.update_load_all);
  strcpy(entry.log_area_str, "Fuzz");
  int16_t notice = (e >> 3) & 1 ? -1 : 0;
  int16_t check_first = (e >> 4) & 1 ? -1 : 0;
  bool reuse = (e >> 5) & 1;
  uint8_t hog_pick = r.byte();

  place where = choose_place(r, m);
  int count = 1 + r.byte() % max_files;
  std::vector<image_file> files(count);
  for (int i = 0; i < count; ++i) {
    image_file& f = files[i];
    f.name = i == 0 && (r.byte() & 7) == 7 ? "f0.bio" : "F" + std::to_string(i) + ".BIO";
    area_image& h = f.header;
    memset(&h, 0, sizeof h);
    // One title for the whole chain, as a save writes it; now and then one
    // from another save.
    snprintf(h.image_title, sizeof h.image_title, "Fuzz image");
    if (r.byte() == 0xFE) h.image_title[0] = 'f';
    h.bios_info_data = entry;
    memcpy(h.time_stamp, "12/13/26-18:00", 14);
    memcpy(h.flash_keyword, "FLASH", 6);
    h.log_area_type = entry.logical_area_type;
    h.start_addr = (uint32_t)i * 65536u;
    h.last_file_ind = i == count - 1;
    f.data_len = choose_data_len(r);
    uint8_t len_pick = r.byte();
    switch (len_pick % 8) {
      case 5: h.file_data_len = f.data_len; break;
      case 6: h.file_data_len = (f.data_len & ~15u) + 16; break;
      case 7: h.file_data_len = r.u32(); break;
      default: h.file_data_len = f.data_len & ~15u; break;
    }
    uint8_t flags = r.byte();
    if (flags < 128) flags = 0;
    if (flags & 1) memcpy(h.flash_keyword, (flags & 64) ? "FLASx" : "flash", 6);
    if (flags & 2) h.log_area_type = r.byte();
    if (flags & 4) h.start_addr = r.u32();
    if (flags & 8) h.last_file_ind = r.byte();
    if (flags & 16) f.header_bytes = r.byte() % 128;
    if (flags & 32) f.missing = true;
    choose_next(r, i, files, h.next_file);
    if (r.byte() == 0xFF) memset(h.flash_keyword + 5, 'X', 1);  // keyword without its zero
  }

  // The files: the chain in the folder of the first path, a decoy of the
  // first file in the other folder.
  std::string folder = where.host.empty() ? m.c : where.host;
  for (int i = 0; i < count; ++i) {
    const image_file& f = files[i];
    if (f.missing) continue;
    put_file(folder + "/" + f.name, i, f.header, f.header_bytes, f.data_len);
  }
  if (r.byte() & 1) memory_drive_put((folder == m.c ? m.c + "/SUB" : m.c) + "/F0.BIO", "decoy", 5);

  std::string path = where.prefix + files[0].name;
  host_drives_reset(m.c);

  // Memory short, so that the allocations meet a shortage: `leave` less 16
  // bytes left, as if a block held the rest (without the cost of one).
  uint32_t full_limit = host_far_limit();
  if (hog_pick >= 224) {
    uint32_t used = host_far_used();
    uint32_t leave = (hog_pick & 1) ? 65792 + 32 * (hog_pick & 6) : (uint32_t)(hog_pick & 31) * 4096;
    // With nothing in use and nothing to leave, no memory is left at all
    // (not a limit wrapped round to 4 GB).
    if (full_limit > used + leave + 16) host_far_set_limit(used + leave >= 16 ? used + leave - 16 : 0);
  }
  uint32_t far_before = host_far_used();

  // check_image_header on the first file's header as generated.
  // With the notice flag set the caller has the please-wait notice up; a
  // failure takes it down before its message.
  m.boxes = 0;
  if (notice) wait_notice_show();
  flag16 usable = check_image_header(&files[0].header, path.c_str(), &entry, 0, notice, check_first);
  if (!usable && wait_notice_up()) fail("check_image_header failed with the notice up");
  wait_notice_hide_if_up();
  if (host_far_used() != far_before) fail("check_image_header left far memory allocated");
  if (host_dos_open_files() != 0) fail("check_image_header left a file open");
  if (usable != 0 && usable != -1) fail("check_image_header returned neither 0 nor -1");
  if (m.boxes_counted && m.boxes != (usable ? 0 : 1)) fail("check_image_header: not one message per failure");

  // load_image, into a new buffer or a reused one.
  m.boxes = 0;
  far_block given = no_block;
  if (reuse) {
    given = far_alloc(65792);
    if (given != no_block) far_fill(given, 0, 0xEE, 65792);
  }
  if (notice) wait_notice_show();
  far_block image = load_image(path.c_str(), 0, given, &entry, notice);
  if (image == no_block && wait_notice_up()) fail("load_image failed with the notice up");
  wait_notice_hide_if_up();
  if (m.boxes_counted && m.boxes != (image == no_block ? 1 : 0))
    fail("load_image: not one message per failure");
  if (host_dos_open_files() != 0) fail("load_image left a file open");
  const image_file& first = files[0];
  if (image != no_block) {
    // Loaded: the first file was there whole and the buffer holds it.
    if (first.missing || first.header_bytes != 128 || where.host.empty())
      fail("load_image loaded a file that cannot be read");
    if (!reuse && check_first && !usable) fail("load_image accepted what check_image_header refused");
    uint32_t size = far_size(image);
    uint32_t len = first.header.file_data_len;
    if (size < 128 || len > size - 128) fail("load_image: the buffer is smaller than the data");
    area_image got;
    far_copy_out(image, 0, &got, sizeof got);
    if (memcmp(&got, &first.header, sizeof got) != 0) fail("load_image: the header is not the file's");
    if (len > first.data_len) fail("load_image: more data than the file holds");
    uint8_t chunk[4096];
    for (uint32_t off = 0; off < len; off += sizeof chunk) {
      uint16_t n = (uint16_t)(len - off < sizeof chunk ? len - off : sizeof chunk);
      far_copy_out(image, 128 + off, chunk, n);
      for (uint16_t k = 0; k < n; ++k)
        if (chunk[k] != data_byte(0, off + k)) fail("load_image: the data is not the file's");
    }
    far_free(image);
  }
  if (host_far_used() != far_before) fail("load_image left far memory allocated");

  host_far_set_limit(full_limit);
  if (host_far_used() != m.far_base) fail("far memory not back at its start");
  memory_drive_remove_files();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run(data, size);
  return 0;
}
