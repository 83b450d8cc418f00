// machine.ini for FLASHSVC.COM. An INI file: [section] lines, key = value
// lines, comments after ";" (also at the end of a line) and on lines starting
// with "#". Sections, keys and word values ignore case. Whatever is not
// known is an error naming the line, as on the host.
#include "tools/flashsvc/profile.h"

#include "platform/dos/dosrt.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace {

// Parse state shared by every check: the file name and current line for messages, and the caller's
// error buffer, which keeps only the first failure.
struct parser {
  const char* file;
  uint16_t line;
  char* error;
  uint16_t error_size;
  bool failed;

  // Writes the message only if nothing has failed yet, so later errors never overwrite the first.
  // It always returns false, so a check such as `parse_number(...) || p.bad(...)` yields false on
  // a bad value.
  DOS_TRANSIENT bool fail(const char* what, const char* a = "", const char* b = "", const char* c = "") {
    if (!failed)
      snprintf(error, error_size, "%s:%u: %s%s%s%s", file, (unsigned)line, what, a, b, c);
    failed = true;
    return false;
  }
  // Builds `bad value "V" for key (want)`: for example, `size = 0` gives `bad value "0" for size
  // (1 to 16777216)`.
  DOS_TRANSIENT bool bad(const char* key, const char* value, const char* want) {
    char what[48];
    snprintf(what, sizeof what, "\" for %s (%s)", key, want);
    return fail("bad value \"", value, what);
  }
};

// Skips leading spaces and tabs and cuts trailing ones in place. The result points into `s`, so
// the caller must use the returned pointer.
DOS_TRANSIENT char* trim(char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  char* e = s + strlen(s);
  while (e > s && (e[-1] == ' ' || e[-1] == '\t')) --e;
  *e = 0;
  return s;
}

// Lowercases in place; used on section names, keys and word values, which ignore case.
DOS_TRANSIENT void lower(char* s) {
  for (; *s; ++s) *s = (char)tolower((unsigned char)*s);
}

// Decimal or 0x-prefixed hexadecimal within [lo, hi].
DOS_TRANSIENT bool parse_number(const char* v, uint32_t lo, uint32_t hi, uint32_t* out) {
  // Empty values and values longer than 20 characters are refused before any digit is read.
  size_t len = strlen(v);
  if (!len || len > 20) return false;
  unsigned base = 10;
  size_t i = 0;
  // A bare "0x" (length 2) stays decimal, so its 'x' is refused as a digit.
  if (len > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) base = 16, i = 2;
  uint32_t n = 0;
  for (; i < len; ++i) {
    unsigned d;
    char c = v[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Refuses a value that would pass 32 bits before it can wrap: for "4294967296", the last step
    // has n = 429496729 and d = 6, and (4294967295 - 6) / 10 = 429496728 < n.
    if (n > (0xFFFFFFFFu - d) / base) return false;
    n = n * base + d;
  }
  // The range is checked only after the whole string has been read, so "0x10" with hi = 15 fails
  // here.
  if (n < lo || n > hi) return false;
  *out = n;
  return true;
}

DOS_TRANSIENT bool is_sep(char c) { return c == '\\' || c == '/'; }

// The `c &&` is needed because strchr also finds the terminating zero, which would make 0 count as
// a name character.
DOS_TRANSIENT bool name_char_ok(unsigned char c) {
  return isalnum(c) || (c && strchr("!#$%&'()-@^_`{}~", c));
}

// The name DOS makes of the `len` typed characters at `t`: trailing blanks
// dropped, the name cut to 8 characters and the extension (up to a further
// dot) to 3, the case kept; false when DOS makes none. The host's virtual PC
// cuts names by the same rule.
DOS_TRANSIENT bool dos_name(const char* t, size_t len, char* out) {
  while (len && t[len - 1] == ' ') --len;
  // The base runs up to the first dot and the extension up to the next dot, so "a.b.c" becomes
  // "a.b".
  size_t base = 0;
  while (base < len && t[base] != '.') ++base;
  size_t ext_at = base < len ? base + 1 : len, ext = 0;
  while (ext_at + ext < len && t[ext_at + ext] != '.') ++ext;
  // For example, "bigfilename.text" gives base 11 and extension 4, which are cut to
  // "bigfilen.tex".
  if (base > 8) base = 8;
  if (ext > 3) ext = 3;
  // A name that starts with a dot (".txt") has no base and is refused.
  if (!base) return false;
  // Each character is copied before it is checked. On false, `out` holds a partial name, and the
  // caller then discards it.
  for (size_t i = 0; i < base; ++i)
    if (!name_char_ok((unsigned char)(*out++ = t[i]))) return false;
  if (ext) *out++ = '.';
  for (size_t i = 0; i < ext; ++i)
    if (!name_char_ok((unsigned char)(*out++ = t[ext_at + i]))) return false;
  *out = 0;
  return true;
}

// Whether an 8.3 name is one of DOS's devices, with or without an extension:
// an area is kept in a file, never sent to a device.
DOS_TRANSIENT bool device_name(const char* name) {
  // Compared in uppercase against the typed base only, so "com1.txt" matches COM1 but "COM10" and
  // "CO" do not.
  static const char* const devices[] = {"NUL", "CON", "AUX", "PRN", "COM1", "COM2",
                                        "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  size_t base = 0;
  while (name[base] && name[base] != '.') ++base;
  for (const char* d : devices) {
    size_t i = 0;
    while (i < base && d[i] && toupper((unsigned char)name[i]) == d[i]) ++i;
    if (i == base && !d[i]) return true;
  }
  return false;
}

// A `contents` value in the form DOS opens (profile_area::contents), or what
// is wrong with it (the "(...)" of the error). The host's virtual PC makes
// the same checks in the same order and says the same.
DOS_TRANSIENT const char* contents_form(const char* v, char* out) {
  size_t n = strlen(v);
  // The length is checked first, so an over-long value is reported as too long even if it is also
  // malformed in other ways.
  if (n > profile_path_max) return "a shorter file name";
  // "B:" and "dir\" name no file and are refused here. A value with a drive always needs a
  // separator right after the colon.
  if (!n || is_sep(v[n - 1]) || v[n - 1] == ':') return "a file name";
  bool drive = n > 2 && v[1] == ':';
  if (drive && !is_sep(v[2])) return "\"\\\" after the drive letter";
  // Never longer than the value: names only get shorter, separators fewer.
  char* o = out;
  size_t i = 0;
  if (drive) {
    *o++ = (char)toupper((unsigned char)v[0]);
    *o++ = ':';
    i = 2;
  }
  // A leading separator makes the path rooted and is kept as a single backslash.
  if (is_sep(v[i])) *o++ = '\\';
  bool first = true, last_dots = false;
  // Only a relative path can climb out of the machine folder. For rooted and drive paths, ".." at
  // depth 0 stays at the root.
  bool relative = !drive && !is_sep(v[i]);
  int depth = 0;  // folders below the machine folder (or the drive's root)
  // Runs of separators collapse and "/" becomes "\": "data//Sub/bigfilename.bin" becomes
  // "data\Sub\bigfilen.bin".
  while (i < n) {
    while (i < n && is_sep(v[i])) ++i;
    if (i == n) break;
    size_t j = i;
    while (j < n && !is_sep(v[j])) ++j;
    if (!first) *o++ = '\\';
    first = false;
    last_dots = v[i] == '.' && (j - i == 1 || (j - i == 2 && v[i + 1] == '.'));
    if (last_dots) {  // "." and "..": DOS's own folders
      memcpy(o, v + i, j - i);
      o[j - i] = 0;
      if (j - i == 2) {
        // The machine folder's parent is no longer the machine.
        if (depth == 0 && relative) return "a path that stays in the machine folder";
        if (depth > 0) --depth;
      }
    } else if (!dos_name(v + i, j - i, o)) {
      return "DOS file names";
    } else if (device_name(o)) {
      return "a file name, not a device";
    } else {
      ++depth;
    }
    o += strlen(o);
    i = j;
  }
  *o = 0;
  // A path ending in "." or ".." names a folder, not a file.
  return last_dots ? "a file name" : 0;
}

DOS_TRANSIENT bool parse_bool(const char* v, bool* out) {
  char l[8];
  // Accepted words are at most 7 characters; longer values fail without being copied.
  if (strlen(v) >= sizeof l) return false;
  strcpy(l, v);
  lower(l);
  if (!strcmp(l, "yes") || !strcmp(l, "true") || !strcmp(l, "on") || !strcmp(l, "1")) return *out = true, true;
  if (!strcmp(l, "no") || !strcmp(l, "false") || !strcmp(l, "off") || !strcmp(l, "0")) return *out = false, true;
  return false;
}

}  // namespace

DOS_TRANSIENT int profile_parse(char* text, uint16_t len, const char* file_name, profile* out, char* error,
                  uint16_t error_size) {
  // Defaults are set before parsing, so every key in the file only overrides them.
  memset(out, 0, sizeof *out);
  out->present = 1;
  out->version = 2;
  memcpy(out->system_id, "DEMO", 4);
  out->id_kind = 1;
  // -1 cannot come from the file (it takes 0 to 255 here, 0 to 65535 for routine_size), so it
  // marks a field that was not set.
  out->faults.prepare_status = -1;
  out->faults.routine_size = -1;

  parser p = {file_name, 0, error, error_size, false};
  enum { none, service, machine, area, faults } section = none;
  // Indexed by the area number 1 to 19; slot 0 is unused.
  profile_area areas[20];
  bool area_seen[20] = {};
  bool section_seen[5] = {};
  char seen_keys[400];  // "|key|" of the current section
  seen_keys[0] = 0;
  int cur_area = 0;
  memset(areas, 0, sizeof areas);

  uint16_t pos = 0;
  while (pos < len && !p.failed) {
    uint16_t end = pos;
    while (end < len && text[end] != '\n') ++end;
    char* raw = text + pos;
    // Checked before the terminator at `end` is written, so an embedded zero byte is caught
    // instead of silently cutting the line short.
    bool has_nul = memchr(raw, 0, end - pos) != 0;
    text[end] = 0;  // the buffer has room for one byte more than `len`
    pos = end + 1;
    ++p.line;
    size_t rl = strlen(raw);
    // Drops the CR of a CRLF line end.
    if (rl && raw[rl - 1] == '\r') raw[rl - 1] = 0;
    if (has_nul) {
      p.fail("malformed line");
      break;
    }
    char* l = trim(raw);
    if (!*l || *l == '#' || *l == ';') continue;
    // A ";" anywhere ends the line, so values cannot contain ";".
    char* semi = strchr(l, ';');
    if (semi) {
      *semi = 0;
      l = trim(l);
    }

    if (*l == '[') {
      size_t n = strlen(l);
      // `l` is not empty here, so n is at least 1. A lone "[" fails because its last character is
      // "[" itself.
      if (l[n - 1] != ']') {
        p.fail("malformed section line");
        break;
      }
      l[n - 1] = 0;
      char* name = trim(l + 1);
      lower(name);
      seen_keys[0] = 0;
      cur_area = 0;
      int index;
      if (!strcmp(name, "service")) section = service, index = 1;
      else if (!strcmp(name, "machine")) section = machine, index = 2;
      else if (!strcmp(name, "faults")) section = faults, index = 4;
      else if (!strncmp(name, "area", 4) && (name[4] == ' ' || name[4] == '\t')) {
        uint32_t num;
        if (!parse_number(trim(name + 4), 1, 19, &num)) {
          p.fail("area number must be 1 to 19: [", name, "]");
          break;
        }
        if (area_seen[num]) {
          p.fail("duplicate section [", name, "]");
          break;
        }
        area_seen[num] = true;
        section = area;
        cur_area = (int)num;
        // Area defaults are set at its header; the keys that follow in the section overwrite them.
        profile_area& a = areas[num];
        a.line = p.line;
        a.info.logical_area_type = 1;
        a.info.logical_area_size = 131072;
        a.info.file_indicator = 1;
        strcpy(a.info.log_area_str, "System BIOS");
        snprintf(a.contents, sizeof a.contents, "area%u.bin", (unsigned)num);
        // Areas skip `section_seen`, because `area_seen` has already checked them per number.
        continue;
      } else {
        p.fail("unknown section [", name, "]");
        break;
      }
      if (section_seen[index]) {
        p.fail("duplicate section [", name, "]");
        break;
      }
      section_seen[index] = true;
      continue;
    }

    // Only the first "=" splits the line, so a value may contain "=".
    char* eq = strchr(l, '=');
    if (!eq) {
      p.fail("malformed line (expected key = value)");
      break;
    }
    *eq = 0;
    char* key = trim(l);
    char* value = trim(eq + 1);
    lower(key);
    if (!*key) {
      p.fail("malformed line (no key before \"=\")");
      break;
    }
    if (section == none) {
      p.fail("key \"", key, "\" outside any section");
      break;
    }
    char mark[40];
    // The longest key that fits `mark` is 37 characters, since `mark` also holds two bars and a
    // zero. No known key is that long, so a longer one is reported as unknown.
    if (strlen(key) > sizeof mark - 3) {
      p.fail("unknown key \"", key, "\"");
      break;
    }
    snprintf(mark, sizeof mark, "|%s|", key);
    // The bars make each match a whole key, so "read" would not match inside "|read_fails|".
    if (strstr(seen_keys, mark)) {
      p.fail("duplicate key \"", key, "\"");
      break;
    }
    if (strlen(seen_keys) + strlen(mark) < sizeof seen_keys) strcat(seen_keys, mark);
    // Keys pass the duplicate check before their value is screened. Any byte below 20h or 7Fh
    // fails, so tabs inside a value are refused.
    for (const char* c = value; *c; ++c)
      if ((unsigned char)*c < 0x20 || *c == 0x7F) {
        p.fail("control character in the value of ", key);
        break;
      }
    if (p.failed) break;

    uint32_t n = 0;
    bool b = false;
    // On a bad value, `num` and `flag` report it and return false, so the store that follows is
    // skipped.
    auto num = [&](uint32_t lo, uint32_t hi, const char* want) {
      return parse_number(value, lo, hi, &n) || p.bad(key, value, want);
    };
    auto flag = [&]() { return parse_bool(value, &b) || p.bad(key, value, "yes or no"); };
    auto is = [&](const char* k) { return !strcmp(key, k); };
    bool known = true;
    profile_faults& f = out->faults;

    if (section == service) {
      if (is("present")) { if (flag()) out->present = b; }
      else if (is("status")) { if (num(0, 255, "0 to 255")) out->status = (uint8_t)n; }
      else if (is("version")) { if (num(0, 255, "0 to 255")) out->version = (uint8_t)n; }
      else if (is("recovery")) { if (num(0, 255, "0 to 255")) out->recovery = (uint8_t)n; }
      else if (is("id_kind")) { if (num(0, 255, "0 to 255")) out->id_kind = (uint8_t)n; }
      else if (is("system_id")) {
        // Padded with spaces to four bytes, with no terminating zero.
        if (strlen(value) > 4) p.bad(key, value, "up to four characters");
        else {
          memset(out->system_id, ' ', 4);
          memcpy(out->system_id, value, strlen(value));
        }
      } else known = false;
    } else if (section == machine) {
      // The real machine decides these on DOS; they are checked all the same.
      if (is("display")) {
        char d[8];
        // A value too long for `d` becomes empty and so fails every comparison. Nothing is stored,
        // since only the check matters here.
        if (strlen(value) < sizeof d) strcpy(d, value); else d[0] = 0;
        lower(d);
        if (strcmp(d, "vga") && strcmp(d, "ega") && strcmp(d, "cga") && strcmp(d, "mono"))
          p.bad(key, value, "vga, ega, cga or mono");
      } else if (is("floppies")) num(0, 2, "0 to 2");
      else if (is("virtual86")) flag();
      else if (is("memory_kb")) num(0, 16384, "0 to 16384");
      else known = false;
    } else if (section == area) {
      profile_area& a = areas[cur_area];
      if (is("type")) { if (num(0, 255, "0 to 255")) a.info.logical_area_type = (uint8_t)n; }
      else if (is("size")) { if (num(1, 16u << 20, "1 to 16777216")) a.info.logical_area_size = n; }
      else if (is("file")) { if (num(0, 255, "0 to 255")) a.info.file_indicator = (uint8_t)n; }
      else if (is("reboot")) { if (num(0, 255, "0 to 255")) a.info.reboot_required = (uint8_t)n; }
      else if (is("load_all")) { if (num(0, 255, "0 to 255")) a.info.update_load_all = (uint8_t)n; }
      else if (is("name")) {
        if (strlen(value) > 24) p.bad(key, value, "up to 24 characters");
        else {
          // Zeroed first so the name is padded with zeros up to the field's size.
          memset(a.info.log_area_str, 0, sizeof a.info.log_area_str);
          memcpy(a.info.log_area_str, value, strlen(value));
        }
      } else if (is("contents")) {
        char form[sizeof a.contents];
        const char* problem = contents_form(value, form);
        if (problem) p.bad(key, value, problem);
        else strcpy(a.contents, form);
      } else known = false;
    } else if (section == faults) {
      const uint32_t calls = 0xFFFFFFFFu;
      if (is("area_info_fails")) { if (num(0, 19, "an area number, 1 to 19")) f.area_info_fails = (uint8_t)n; }
      else if (is("read_fails")) { if (num(0, calls, "a call number")) f.read_fails = n; }
      else if (is("prepare_status")) { if (num(0, 255, "0 to 255")) f.prepare_status = (int16_t)n; }
      else if (is("prepare_carry")) { if (flag()) f.prepare_carry = b; }
      else if (is("reserve_kb")) { if (num(0, 65535, "0 to 65535")) f.reserve_kb = (uint16_t)n; }
      else if (is("before_reset")) { if (flag()) f.before_reset = b; }
      else if (is("routine_size")) { if (num(0, 65535, "0 to 65535")) f.routine_size = (int32_t)n; }
      else if (is("erase_fails")) { if (num(0, calls, "a call number")) f.erase_fails = n; }
      else if (is("program_fails")) { if (num(0, calls, "a call number")) f.program_fails = n; }
      else if (is("verify_fails")) { if (num(0, calls, "a call number")) f.verify_fails = n; }
      // Faults of the host's disks; DOS has its own disks.
      else if (is("disk_free_kb")) num(0, 4194303, "0 to 4194303");
      else if (is("disk_free_bytes") || is("disk_write_limit") || is("kbc_busy_reads"))
        num(0, 0xFFFFFFFFu, "0 to 4294967295");
      else if (is("not_ready")) {
        for (const char* c = value; *c; ++c) {
          char u = (char)toupper((unsigned char)*c);
          if (u == ' ' || u == ',' || u == ':') continue;
          if (u < 'A' || u > 'Z') {
            p.bad(key, value, "drive letters");
            break;
          }
        }
      } else if (is("read_res_str")) {
        // 16 characters plus the zero fit `read_res_str[17]`.
        if (strlen(value) > 16) p.bad(key, value, "up to 16 characters");
        else strcpy(f.read_res_str, value);
      } else known = false;
    }
    if (!known) {
      char sec[16];
      static const char* names[] = {"", "service", "machine", "area", "faults"};
      // The message names the section as written, for example `unknown key "foo" in [area 3]`.
      if (section == area) snprintf(sec, sizeof sec, "area %d", cur_area);
      else strcpy(sec, names[section]);
      char tail[32];
      snprintf(tail, sizeof tail, "\" in [%s]", sec);
      p.fail("unknown key \"", key, tail);
    }
  }
  if (p.failed) return -1;
  // Areas are answered in order of their numbers; the first missing one ends them.
  for (int n = 1; n <= 19 && area_seen[n]; ++n) out->areas[out->area_count++] = areas[n];
  return 0;
}
