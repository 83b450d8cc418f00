// The machine profile: machine.ini of a machine folder.
//
// An INI file: [section] lines, key = value lines, comments after ";" (also
// at the end of a line) and on lines starting with "#". Sections, keys and
// word values ignore case. Everything the parser does not know is an error
// that names the line, so that a typo never goes unnoticed.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "platform/host/vpc.h"
#include "platform/host/vpc_internal.h"

namespace {

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::string lower(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

// Decimal or 0x-prefixed hexadecimal, within [lo, hi].
bool parse_number(const std::string& v, uint64_t lo, uint64_t hi, uint64_t* out) {
  if (v.empty() || v.size() > 20) return false;
  int base = 10;
  size_t i = 0;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) base = 16, i = 2;
  uint64_t n = 0;
  for (; i < v.size(); ++i) {
    int d;
    char c = v[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    if (n > (UINT64_MAX - (uint64_t)d) / (uint64_t)base) return false;
    n = n * (uint64_t)base + (uint64_t)d;
  }
  if (n < lo || n > hi) return false;
  *out = n;
  return true;
}

bool parse_bool(const std::string& v, bool* out) {
  std::string l = lower(v);
  if (l == "yes" || l == "true" || l == "on" || l == "1") return *out = true, true;
  if (l == "no" || l == "false" || l == "off" || l == "0") return *out = false, true;
  return false;
}

bool printable(const std::string& v) {
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// The longest `contents` value, here as under FLASHSVC on DOS.
constexpr size_t contents_max = 80;

bool is_sep(char c) { return c == '/' || c == '\\'; }

// What is wrong with a `contents` value (the "(...)" of the error), or "".
// The checks FLASHSVC makes on DOS come first, in its order and with its
// words, so that one bad value reads the same on both machines; then the ones
// only the virtual PC needs.
std::string contents_problem(const std::string& v) {
  if (v.size() > contents_max) return "a shorter file name";
  if (v.empty() || is_sep(v.back()) || v.back() == ':') return "a file name";
  bool drive = v.size() > 2 && v[1] == ':';
  if (drive && !is_sep(v[2])) return "\"\\\" after the drive letter";
  std::string last;
  int depth = 0;  // folders below the machine folder (or the drive's root)
  for (size_t i = drive ? 3 : 0; i <= v.size();) {
    size_t j = i;
    while (j < v.size() && !is_sep(v[j])) ++j;
    std::string c = v.substr(i, j - i);
    if (!c.empty() && c != "." && c != ".." && vpc_dos_short_name(c).empty()) return "DOS file names";
    if (!c.empty() && c != "." && c != ".." && vpc_dos_device_name(c)) return "a file name, not a device";
    if (c == "..") {
      // A drive's root has no parent; the machine folder's parent is no
      // longer the machine.
      if (depth == 0 && !drive && !is_sep(v[0])) return "a path that stays in the machine folder";
      if (depth > 0) --depth;
    } else if (!c.empty() && c != ".") {
      ++depth;
    }
    if (!c.empty()) last = c;
    i = j + 1;
  }
  if (last == "." || last == "..") return "a file name";
  // On DOS a path rooted without a drive is on the drive the machine folder
  // is on; Linux does not know which folder that drive is, and keeps a
  // machine's files in its folder.
  if (is_sep(v[0])) return "on Linux a path in the machine folder, on A:\\ or B:\\";
  char d = (char)toupper((unsigned char)v[0]);
  if (drive && d != 'A' && d != 'B')
    return std::string("A: or B:; the virtual PC has no fixed folder for ") + d + ":";
  return "";
}

struct parser {
  const char* file;
  int line = 0;
  std::string error;

  bool fail(const std::string& what) {
    if (error.empty()) error = std::string(file) + ":" + std::to_string(line) + ": " + what;
    return false;
  }
  bool bad(const std::string& key, const std::string& value, const char* want) {
    return fail("bad value \"" + value + "\" for " + key + " (" + want + ")");
  }
};

}  // namespace

std::string vpc_parse_profile(const char* text, size_t len, const char* file_name,
                              vpc_profile* out) {
  *out = vpc_profile();
  parser p;
  p.file = file_name;
  enum { none, service, machine, area, faults } section = none;
  vpc_area_config* cur_area = nullptr;
  vpc_area_config areas[20];
  bool area_seen[20] = {};
  bool section_seen[5] = {};
  int contents_line[20] = {};
  std::string seen_keys;  // "|key|" of the current section

  size_t pos = 0;
  // Editors on other systems save a UTF-8 byte-order mark at the start of
  // the file; it is not part of the first line.
  if (len >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
      (unsigned char)text[2] == 0xBF)
    pos = 3;
  while (pos < len && p.error.empty()) {
    size_t end = pos;
    while (end < len && text[end] != '\n') ++end;
    std::string raw(text + pos, end - pos);
    pos = end + 1;
    ++p.line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (raw.find('\0') != std::string::npos) {
      p.fail("malformed line");
      break;
    }
    std::string l = trim(raw);
    if (l.empty() || l[0] == '#' || l[0] == ';') continue;
    size_t semi = l.find(';');
    if (semi != std::string::npos) l = trim(l.substr(0, semi));

    if (l[0] == '[') {
      if (l.back() != ']') {
        p.fail("malformed section line");
        break;
      }
      std::string name = lower(trim(l.substr(1, l.size() - 2)));
      seen_keys.clear();
      cur_area = nullptr;
      int index;
      if (name == "service") section = service, index = 1;
      else if (name == "machine") section = machine, index = 2;
      else if (name == "faults") section = faults, index = 4;
      else if (name.compare(0, 4, "area") == 0 && name.size() > 4 &&
               (name[4] == ' ' || name[4] == '\t')) {
        uint64_t n;
        if (!parse_number(trim(name.substr(4)), 1, 19, &n)) {
          p.fail("area number must be 1 to 19: [" + name + "]");
          break;
        }
        if (area_seen[n]) {
          p.fail("duplicate section [area " + std::to_string(n) + "]");
          break;
        }
        area_seen[n] = true;
        section = area;
        cur_area = &areas[n];
        cur_area->number = (int)n;
        cur_area->line = p.line;
        continue;
      } else {
        p.fail("unknown section [" + name + "]");
        break;
      }
      if (section_seen[index]) {
        p.fail("duplicate section [" + name + "]");
        break;
      }
      section_seen[index] = true;
      continue;
    }

    size_t eq = l.find('=');
    if (eq == std::string::npos) {
      p.fail("malformed line (expected key = value)");
      break;
    }
    std::string key = lower(trim(l.substr(0, eq)));
    std::string value = trim(l.substr(eq + 1));
    if (key.empty()) {
      p.fail("malformed line (no key before \"=\")");
      break;
    }
    if (section == none) {
      p.fail("key \"" + key + "\" outside any section");
      break;
    }
    if (seen_keys.find("|" + key + "|") != std::string::npos) {
      p.fail("duplicate key \"" + key + "\"");
      break;
    }
    seen_keys += "|" + key + "|";
    if (!printable(value)) {
      p.fail("control character in the value of " + key);
      break;
    }
    uint64_t n = 0;
    bool b = false;
    auto num = [&](uint64_t lo, uint64_t hi, const char* want) {
      return parse_number(value, lo, hi, &n) || p.bad(key, value, want);
    };
    auto flag = [&]() { return parse_bool(value, &b) || p.bad(key, value, "yes or no"); };
    bool known = true;
    vpc_faults& f = out->faults;

    if (section == service) {
      if (key == "present") { if (flag()) out->present = b; }
      else if (key == "status") { if (num(0, 255, "0 to 255")) out->status = (uint8_t)n; }
      else if (key == "version") { if (num(0, 255, "0 to 255")) out->version = (uint8_t)n; }
      else if (key == "recovery") { if (num(0, 255, "0 to 255")) out->recovery = (uint8_t)n; }
      else if (key == "id_kind") { if (num(0, 255, "0 to 255")) out->id_kind = (uint8_t)n; }
      else if (key == "system_id") {
        if (value.size() > 4) p.bad(key, value, "up to four characters");
        else {
          memset(out->system_id, ' ', 4);
          memcpy(out->system_id, value.data(), value.size());
        }
      } else known = false;
    } else if (section == machine) {
      if (key == "display") {
        std::string d = lower(value);
        if (d == "vga" || d == "ega" || d == "cga" || d == "mono") out->display = d;
        else p.bad(key, value, "vga, ega, cga or mono");
      } else if (key == "floppies") { if (num(0, 2, "0 to 2")) out->floppies = (int)n; }
      else if (key == "virtual86") { if (flag()) out->virtual86 = b; }
      else if (key == "memory_kb") { if (num(0, 16384, "0 to 16384")) out->memory_kb = (uint32_t)n; }
      else known = false;
    } else if (section == area) {
      vpc_area_config& a = *cur_area;
      if (key == "type") { if (num(0, 255, "0 to 255")) a.type = (uint8_t)n; }
      else if (key == "size") { if (num(1, 16 << 20, "1 to 16777216")) a.size = (uint32_t)n; }
      else if (key == "file") { if (num(0, 255, "0 to 255")) a.file = (uint8_t)n; }
      else if (key == "reboot") { if (num(0, 255, "0 to 255")) a.reboot = (uint8_t)n; }
      else if (key == "load_all") { if (num(0, 255, "0 to 255")) a.load_all = (uint8_t)n; }
      else if (key == "name") {
        if (value.size() > 24) p.bad(key, value, "up to 24 characters");
        else a.name = value;
      } else if (key == "contents") {
        std::string problem = contents_problem(value);
        if (!problem.empty()) p.bad(key, value, problem.c_str());
        else a.contents = value, contents_line[a.number] = p.line;
      } else known = false;
    } else if (section == faults) {
      const uint64_t calls = 0xFFFFFFFFu;
      if (key == "area_info_fails") { if (num(0, 19, "an area number, 1 to 19")) f.area_info_fails = (int)n; }
      else if (key == "read_fails") { if (num(0, calls, "a call number")) f.read_fails = (uint32_t)n; }
      else if (key == "prepare_status") { if (num(0, 255, "0 to 255")) f.prepare_status = (int)n; }
      else if (key == "prepare_carry") { if (flag()) f.prepare_carry = b; }
      else if (key == "reserve_kb") { if (num(0, 65535, "0 to 65535")) f.reserve_kb = (uint16_t)n; }
      else if (key == "before_reset") { if (flag()) f.before_reset = b; }
      else if (key == "routine_size") { if (num(0, 65535, "0 to 65535")) f.routine_size = (int)n; }
      else if (key == "erase_fails") { if (num(0, calls, "a call number")) f.erase_fails = (uint32_t)n; }
      else if (key == "program_fails") { if (num(0, calls, "a call number")) f.program_fails = (uint32_t)n; }
      else if (key == "verify_fails") { if (num(0, calls, "a call number")) f.verify_fails = (uint32_t)n; }
      else if (key == "disk_free_kb") { if (num(0, 4194303, "0 to 4194303")) f.disk_free_bytes = (int64_t)n * 1024; }
      else if (key == "disk_free_bytes") { if (num(0, 0xFFFFFFFFu, "0 to 4294967295")) f.disk_free_bytes = (int64_t)n; }
      else if (key == "kbc_busy_reads") { if (num(0, 0xFFFFFFFFu, "0 to 4294967295")) f.kbc_busy_reads = (uint32_t)n; }
      else if (key == "disk_write_limit") { if (num(0, 0xFFFFFFFFu, "0 to 4294967295")) f.disk_write_limit = (int64_t)n; }
      else if (key == "not_ready") {
        std::string letters;
        for (char c : value) {
          char u = (char)toupper((unsigned char)c);
          if (u == ' ' || u == ',' || u == ':') continue;
          if (u < 'A' || u > 'Z') {
            letters = "!";
            break;
          }
          letters += u;
        }
        if (letters == "!") p.bad(key, value, "drive letters");
        else f.not_ready = letters;
      } else if (key == "read_res_str") {
        if (value.size() > 16) p.bad(key, value, "up to 16 characters");
        else f.read_res_str = value;
      } else known = false;
    }
    if (!known) {
      static const char* names[] = {"", "service", "machine", "area", "faults"};
      std::string sec = section == area ? "area " + std::to_string(cur_area->number) : names[section];
      p.fail("unknown key \"" + key + "\" in [" + sec + "]");
    }
  }
  // A floppy drive named by `contents` must be one the machine has, whatever
  // the order of the sections.
  for (int n = 1; n <= 19 && p.error.empty(); ++n) {
    const std::string& v = areas[n].contents;
    if (!contents_line[n] || v.size() < 2 || v[1] != ':') continue;
    int drive = toupper((unsigned char)v[0]) - 'A';
    if (drive < out->floppies) continue;
    p.line = contents_line[n];
    p.bad("contents", v,
          ("the machine has no drive " + std::string(1, (char)('A' + drive)) +
           ": with floppies = " + std::to_string(out->floppies))
              .c_str());
  }
  if (!p.error.empty()) return p.error;
  // The service answers area numbers in order; the first missing one ends them.
  for (int n = 1; n <= 19 && area_seen[n]; ++n) {
    vpc_area_config a = areas[n];
    if (a.contents.empty()) a.contents = "area" + std::to_string(n) + ".bin";
    out->areas.push_back(a);
  }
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
