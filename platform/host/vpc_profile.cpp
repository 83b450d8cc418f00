// The machine profile of the virtual PC: machine.ini read by the parser
// FLASHSVC uses on DOS (common/machine_profile.h), with the virtual PC's own
// rules for where area files may be.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "common/machine_profile.h"
#include "platform/host/vpc.h"
#include "platform/host/vpc_internal.h"

namespace {

// On DOS a path rooted without a drive is on the drive the machine folder
// is on; Linux does not know which folder that drive is, and keeps a
// machine's files in its folder and its floppy folders.
const char* host_contents_rule(const char* value, char* scratch, size_t size) {
  if (value[0] == '/' || value[0] == '\\') return "on Linux a path in the machine folder, on A:\\ or B:\\";
  char d = (char)toupper((unsigned char)value[0]);
  if (strlen(value) > 2 && value[1] == ':' && d != 'A' && d != 'B') {
    snprintf(scratch, size, "A: or B:; the virtual PC has no fixed folder for %c:", d);
    return scratch;
  }
  return nullptr;
}

const char* const display_names[] = {"vga", "ega", "cga", "mono"};

}  // namespace

std::string vpc_parse_profile(const char* text, size_t len, const char* file_name,
                              vpc_profile* out) {
  *out = vpc_profile();
  std::string work(text, len);  // parsed in place
  // Room for any message: it quotes at most one line of the text.
  std::string error(len + strlen(file_name) + 200, '\0');
  machine_profile m;
  if (machine_profile_parse(&work[0], len, file_name, host_contents_rule, &m, &error[0], error.size()) != 0) {
    error.resize(strlen(error.c_str()));
    return error;
  }
  // A floppy drive named by `contents` must be one the machine has, whatever
  // the order of the sections.
  for (int i = 0; i < profile_max_areas; ++i) {
    const profile_area& a = m.areas[i];
    const char* v = a.contents;
    if (!a.contents_line || strlen(v) < 2 || v[1] != ':') continue;
    int drive = toupper((unsigned char)v[0]) - 'A';
    if (drive < m.floppies) continue;
    snprintf(&error[0], error.size(),
             "%s:%u: bad value \"%s\" for contents (the machine has no drive %c: with floppies = %u)",
             file_name, (unsigned)a.contents_line, v, 'A' + drive, (unsigned)m.floppies);
    error.resize(strlen(error.c_str()));
    return error;
  }
  out->present = m.present;
  out->status = m.status;
  out->version = m.version;
  out->recovery = m.recovery;
  memcpy(out->system_id, m.system_id, 4);
  out->id_kind = m.id_kind;
  out->display = display_names[m.display];
  out->floppies = m.floppies;
  out->virtual86 = m.virtual86;
  out->memory_kb = m.memory_kb;
  for (int i = 0; i < m.area_count; ++i) {
    const profile_area& a = m.areas[i];
    vpc_area_config c;
    c.number = i + 1;
    c.line = a.line;
    c.type = a.info.logical_area_type;
    c.size = a.info.logical_area_size;
    c.file = a.info.file_indicator;
    c.reboot = a.info.reboot_required;
    c.load_all = a.info.update_load_all;
    c.name.assign(a.info.log_area_str, strnlen(a.info.log_area_str, sizeof a.info.log_area_str));
    c.contents = a.contents;
    out->areas.push_back(c);
  }
  const profile_faults& f = m.faults;
  vpc_faults& o = out->faults;
  o.area_info_fails = f.area_info_fails;
  o.read_fails = f.read_fails;
  o.prepare_status = f.prepare_status;
  o.prepare_carry = f.prepare_carry;
  o.reserve_kb = f.reserve_kb;
  o.before_reset = f.before_reset;
  o.routine_size = f.routine_size;
  o.erase_fails = f.erase_fails;
  o.program_fails = f.program_fails;
  o.verify_fails = f.verify_fails;
  o.disk_free_bytes = f.disk_free_bytes;
  o.disk_write_limit = f.disk_write_limit;
  o.kbc_busy_reads = f.kbc_busy_reads;
  o.not_ready = f.not_ready;
  o.read_res_str = f.read_res_str;
  return "";
}

const char* vpc_demo_profile_text() {
  return
      "; The Korvane demo machine. Every key is optional; the values shown for\n"
      "; [service] and [machine] are the defaults. Comments start with \";\" or \"#\".\n"
      "\n"
      "[service]\n"
      "present = yes        ; no: the flash service is missing\n"
      "status = 0           ; nonzero: updating not supported\n"
      "version = 2\n"
      "recovery = 0         ; nonzero: the machine asks for an unattended recovery\n"
      "system_id = DEMO     ; up to four characters\n"
      "id_kind = 1\n"
      "\n"
      "[machine]\n"
      "display = vga        ; vga, ega, cga or mono\n"
      "floppies = 1         ; A: is the folder A next to this file\n"
      "virtual86 = no\n"
      "memory_kb = 460      ; DOS memory left for far blocks\n"
      "\n"
      "[area 1]\n"
      "type = 1\n"
      "size = 131072\n"
      "file = 1\n"
      "reboot = 1\n"
      "load_all = 0\n"
      "name = System BIOS\n"
      "contents = area1.bin\n"
      "\n"
      "[area 2]\n"
      "type = 2\n"
      "size = 8192\n"
      "file = 0             ; not offered for files\n"
      "reboot = 0\n"
      "load_all = 0\n"
      "name = Boot Block\n"
      "contents = area2.bin\n"
      "\n"
      "[area 3]\n"
      "type = 3\n"
      "size = 65536\n"
      "file = 1\n"
      "reboot = 0\n"
      "load_all = 1\n"
      "name = User Binary Area\n"
      "contents = area3.bin\n"
      "\n"
      "[area 4]\n"
      "type = 4\n"
      "size = 32768\n"
      "file = 1\n"
      "reboot = 0\n"
      "load_all = 0\n"
      "name = Language Area\n"
      "contents = area4.bin\n"
      "\n"
      "[faults]             ; see the README for the keys\n";
}
