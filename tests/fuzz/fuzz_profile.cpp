// Fuzz target: the machine profile parser, which the virtual PC and
// FLASHSVC.COM share (common/machine_profile.h), as each of them calls it.
//
// Each input is parsed twice: as raw text, and as a list of line choices from
// a vocabulary of sections, keys and values (so that random bytes reach the
// deep parts of the parser, not only "malformed line"). The parser must never
// crash, and what it returns must hold together.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/machine_profile.h"
#include "platform/host/vpc.h"

namespace {

// "fuzz.ini:<line>: <what>", line counted from 1
void check_error(const std::string& e) {
  if (e.compare(0, 9, "fuzz.ini:") != 0 || e.size() < 12 || e[9] < '1' || e[9] > '9') abort();
}

// As FLASHSVC calls it: no rule of its own, a 400-byte error, the text in
// place with one byte of room after it.
void check_shared(const std::string& text) {
  std::string work = text;
  machine_profile p;
  char error[400];
  memset(error, 0x55, sizeof error);
  if (machine_profile_parse(&work[0], work.size(), "fuzz.ini", nullptr, &p, error, sizeof error) != 0) {
    if (!memchr(error, 0, sizeof error)) abort();
    check_error(error);
    return;
  }
  if (p.area_count > profile_max_areas) abort();
  for (int i = 0; i < p.area_count; ++i) {
    const profile_area& a = p.areas[i];
    size_t n = strnlen(a.contents, sizeof a.contents);
    if (n == 0 || n > profile_path_max || a.info.logical_area_size == 0 ||
        a.info.logical_area_size > profile_area_size_max || a.line == 0)
      abort();
    char form[profile_path_max + 1];
    memset(form, 0x55, sizeof form);
    machine_contents_dos_form(a.contents, form);
    if (!memchr(form, 0, sizeof form) || strlen(form) > n || !form[0]) abort();
  }
  if (p.floppies > 2 || p.memory_kb > 16384 || p.display > display_mono) abort();
  if (strnlen(p.faults.read_res_str, 17) > 16 || strnlen(p.faults.not_ready, 27) > 26) abort();
}

// As the virtual PC calls it.
void check(const std::string& text) {
  check_shared(text);
  vpc_profile p;
  std::string e = vpc_parse_profile(text.data(), text.size(), "fuzz.ini", &p);
  if (!e.empty()) {
    check_error(e);
    return;
  }
  if (p.areas.size() > 19) abort();
  for (size_t i = 0; i < p.areas.size(); ++i) {
    const vpc_area_config& a = p.areas[i];
    if (a.number != (int)i + 1 || a.name.size() > 24 || a.contents.empty() ||
        a.contents.size() > 80 || a.size == 0 || a.size > profile_area_size_max)
      abort();
  }
  if (p.floppies < 0 || p.floppies > 2 || p.memory_kb > 16384) abort();
  if (p.faults.read_res_str.size() > 16) abort();
  for (char c : p.faults.not_ready)
    if (c < 'A' || c > 'Z') abort();
}

const char* const sections[] = {"[service]", "[machine]", "[faults]", "[area 1]", "[area 2]",
                                "[area 3]",  "[area 19]", "[area 20]", "[AREA  4]", "[area 0x2]", "[x]"};
const char* const keys[] = {"present", "status", "version", "recovery", "system_id", "id_kind",
                            "display", "floppies", "virtual86", "memory_kb", "type", "size",
                            "file", "reboot", "load_all", "name", "contents", "area_info_fails",
                            "read_fails", "prepare_status", "prepare_carry", "reserve_kb",
                            "before_reset", "routine_size", "erase_fails", "program_fails",
                            "verify_fails", "disk_free_kb", "disk_free_bytes", "disk_write_limit",
                            "not_ready", "read_res_str", "kbc_busy_reads", "bogus"};
const char* const values[] = {"0", "1", "2", "255", "256", "yes", "no", "vga", "mono", "0x10",
                              "33554432", "33554433", "Syst\xC3\xA8me \xE2\x82\xAC", "\xC3",
                              "AB", "ABCDE", "System BIOS", "123456789012345678901234567",
                              "a:b", "", "-1", "99999999999999999999999", "x.bin", "4294967295",
                              "B:\\x.bin", "c:\\x.bin", "sub\\..\\Lang.Bin", "\\root.bin",
                              "/tmp/x", "a:", "long_name_of_a_file.binary", "sub//x.",
                              "a123456789012345678901234567890123456789012345678901234567890"
                              "12345678901234567890"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check(std::string((const char*)data, size));
  std::string text;
  for (size_t i = 0; i + 2 < size; i += 3) {
    uint8_t kind = data[i] % 8;
    if (kind == 0) {
      text += sections[data[i + 1] % (sizeof sections / sizeof *sections)];
    } else if (kind == 7) {
      text += std::string((const char*)data + i + 1, 2);
    } else {
      text += keys[data[i + 1] % (sizeof keys / sizeof *keys)];
      text += kind == 6 ? " " : " = ";
      text += values[data[i + 2] % (sizeof values / sizeof *values)];
      if (kind == 5) text += " ; comment";
    }
    text += '\n';
  }
  check(text);
  return 0;
}
