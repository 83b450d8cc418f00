// machine.ini: [section] lines, key = value lines, comments after ";" (also
// at the end of a line) and on lines starting with "#". Sections, keys and
// word values ignore case. Everything the parser does not know is an error
// that names the line, so that a typo never goes unnoticed.
//
// Written for both builds: no allocation, the text parsed in place, and
// nothing kept once it returns (FLASHSVC discards this code when it goes
// resident).
#include "common/machine_profile.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "common/cp437.h"

namespace {

// One code serves every [area N]; the number itself is kept apart in the parser's `area`, while
// these codes index section_names and section_seen.
enum section_kind : uint8_t { sec_none, sec_service, sec_machine, sec_area, sec_faults };
const char* const section_names[] = {"", "service", "machine", "area", "faults"};

// How a key's value is read and kept.
enum value_kind : uint8_t {
  v_number,     // lo to hi, into a field of `width` bytes
  v_kilobytes,  // lo to hi kilobytes, kept in bytes
  v_flag,       // yes or no
  v_blanked,    // text of up to hi characters, blank-padded (system_id)
  v_text,       // text of up to hi characters, zero-terminated (read_res_str)
  // One of four display words, kept as its position in the word list.
  v_display,
  // An area name, UTF-8 or code page 437, counted in code page characters.
  v_name,
  // A file path, checked by contents_problem and then by the caller's rule.
  v_contents,
  // Drive letters, uppercased and without repeats.
  v_drives,
};

// One row per key. Lookup matches section and name together, so a name could repeat across
// sections; lo and hi bound a number, or a text's length for the text kinds.
struct key_rule {
  uint8_t section;
  uint8_t kind;
  uint8_t width;    // bytes of the field
  uint16_t offset;  // of the field in machine_profile, or in profile_area for [area N]
  const char* name;
  uint32_t lo, hi;
  const char* want;  // the "(...)" of a bad value
};

// Gives the byte width and offset of any member, nested ones such as info.logical_area_size
// included, so one rule can write into the packed structures.
#define FIELD(type, f) (uint8_t) sizeof(((type*)0)->f), (uint16_t)offsetof(type, f)
#define PROFILE(section, kind, f) section, kind, FIELD(machine_profile, f)
#define AREA(kind, f) sec_area, kind, FIELD(profile_area, f)

// Bound for keys that name a call number: the whole 32-bit range.
const uint32_t calls = 0xFFFFFFFFu;

// disk_free_kb and disk_free_bytes write the same field and have separate duplicate flags, so both
// may appear and the later line wins; 4194303 KB times 1024 is 0xFFFFFC00, which still fits 32
// bits.
const key_rule key_rules[] = {
    {PROFILE(sec_service, v_flag, present), "present", 0, 1, "yes or no"},
    {PROFILE(sec_service, v_number, status), "status", 0, 255, "0 to 255"},
    {PROFILE(sec_service, v_number, version), "version", 0, 255, "0 to 255"},
    {PROFILE(sec_service, v_number, recovery), "recovery", 0, 255, "0 to 255"},
    {PROFILE(sec_service, v_number, id_kind), "id_kind", 0, 255, "0 to 255"},
    {PROFILE(sec_service, v_blanked, system_id), "system_id", 0, 4, "up to four characters"},
    {PROFILE(sec_machine, v_display, display), "display", 0, 0, "vga, ega, cga or mono"},
    {PROFILE(sec_machine, v_number, floppies), "floppies", 0, 2, "0 to 2"},
    {PROFILE(sec_machine, v_flag, virtual86), "virtual86", 0, 1, "yes or no"},
    {PROFILE(sec_machine, v_number, memory_kb), "memory_kb", 0, 16384, "0 to 16384"},
    {AREA(v_number, info.logical_area_type), "type", 0, 255, "0 to 255"},
    {AREA(v_number, info.logical_area_size), "size", 1, profile_area_size_max, "1 to 33554432"},
    {AREA(v_number, info.file_indicator), "file", 0, 255, "0 to 255"},
    {AREA(v_number, info.reboot_required), "reboot", 0, 255, "0 to 255"},
    {AREA(v_number, info.update_load_all), "load_all", 0, 255, "0 to 255"},
    {AREA(v_name, info.log_area_str), "name", 0, profile_name_max, "up to 24 characters"},
    {AREA(v_contents, contents), "contents", 0, profile_path_max, ""},
    {PROFILE(sec_faults, v_number, faults.area_info_fails), "area_info_fails", 0, 19,
     "an area number, 1 to 19"},
    {PROFILE(sec_faults, v_number, faults.read_fails), "read_fails", 0, calls, "a call number"},
    {PROFILE(sec_faults, v_number, faults.prepare_status), "prepare_status", 0, 255, "0 to 255"},
    {PROFILE(sec_faults, v_flag, faults.prepare_carry), "prepare_carry", 0, 1, "yes or no"},
    {PROFILE(sec_faults, v_number, faults.reserve_kb), "reserve_kb", 0, 65535, "0 to 65535"},
    {PROFILE(sec_faults, v_flag, faults.before_reset), "before_reset", 0, 1, "yes or no"},
    {PROFILE(sec_faults, v_number, faults.routine_size), "routine_size", 0, 65535, "0 to 65535"},
    {PROFILE(sec_faults, v_number, faults.erase_fails), "erase_fails", 0, calls, "a call number"},
    {PROFILE(sec_faults, v_number, faults.program_fails), "program_fails", 0, calls, "a call number"},
    {PROFILE(sec_faults, v_number, faults.verify_fails), "verify_fails", 0, calls, "a call number"},
    {PROFILE(sec_faults, v_kilobytes, faults.disk_free_bytes), "disk_free_kb", 0, 4194303,
     "0 to 4194303"},
    {PROFILE(sec_faults, v_number, faults.disk_free_bytes), "disk_free_bytes", 0, calls,
     "0 to 4294967295"},
    {PROFILE(sec_faults, v_number, faults.kbc_busy_reads), "kbc_busy_reads", 0, calls,
     "0 to 4294967295"},
    {PROFILE(sec_faults, v_number, faults.disk_write_limit), "disk_write_limit", 0, calls,
     "0 to 4294967295"},
    {PROFILE(sec_faults, v_drives, faults.not_ready), "not_ready", 0, 26, "drive letters"},
    {PROFILE(sec_faults, v_text, faults.read_res_str), "read_res_str", 0, 16, "up to 16 characters"},
};
const int key_count = sizeof key_rules / sizeof *key_rules;

// Carries the file name and line number for messages; `failed` stops the main loop, and only the
// first error's text is written.
struct parser {
  const char* file;
  unsigned line;
  char* error;
  size_t error_size;
  bool failed;

  // Writes "file:line: " and then the message; if the prefix alone fills the buffer, the message
  // is dropped. Returning false lets callers write `return p.fail(...)`.
  __attribute__((format(printf, 2, 3))) bool fail(const char* what, ...) {
    if (!failed && error_size) {
      int n = snprintf(error, error_size, "%s:%u: ", file, line);
      if (n >= 0 && (size_t)n < error_size) {
        va_list ap;
        va_start(ap, what);
        vsnprintf(error + n, error_size - n, what, ap);
        va_end(ap);
      }
    }
    failed = true;
    return false;
  }
  bool bad(const char* key, const char* value, const char* want) {
    return fail("bad value \"%s\" for %s (%s)", value, key, want);
  }
};

// Works in place: a zero ends the string after its last non-blank, and the result points past
// leading blanks; only spaces and tabs count.
char* trim(char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  char* e = s + strlen(s);
  while (e > s && (e[-1] == ' ' || e[-1] == '\t')) --e;
  *e = 0;
  return s;
}

// ASCII only; code page 437 letters from 80h up stay as they are.
char lower_char(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + ('a' - 'A')) : c; }
char upper_char(char c) { return c >= 'a' && c <= 'z' ? (char)(c - ('a' - 'A')) : c; }

void lower(char* s) {
  for (; *s; ++s) *s = lower_char(*s);
}

// Equality of whole strings, ignoring case: the loop stops at a mismatch or at a's end, and the
// last compare fails unless both ended, so "yes" does not match "yesno".
bool same_word(const char* a, const char* b) {
  while (*a && lower_char(*a) == lower_char(*b)) ++a, ++b;
  return lower_char(*a) == lower_char(*b);
}

// Decimal or 0x-prefixed hexadecimal within [lo, hi].
bool parse_number(const char* v, uint32_t lo, uint32_t hi, uint32_t* out) {
  size_t len = strlen(v);
  // "0x" alone is not hexadecimal: with a length of 2 the base stays 10 and 'x' is rejected.
  if (!len || len > 20) return false;
  uint32_t base = 10;
  size_t i = 0;
  if (len > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) base = 16, i = 2;
  uint32_t n = 0;
  for (; i < len; ++i) {
    uint32_t d;
    char c = lower_char(v[i]);
    if (c >= '0' && c <= '9') d = (uint32_t)(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = (uint32_t)(c - 'a' + 10);
    else return false;
    // Keeps n * base + d within 32 bits: for "4294967296", n is 429496729 at the last digit and
    // (4294967295 - 6) / 10 is 429496728, so it fails.
    if (n > (0xFFFFFFFFu - d) / base) return false;
    n = n * base + d;
  }
  if (n < lo || n > hi) return false;
  *out = n;
  return true;
}

bool parse_flag(const char* v, bool* out) {
  // The first four words read as false, the last four as true.
  static const char* const words[] = {"no", "false", "off", "0", "yes", "true", "on", "1"};
  for (int i = 0; i < 8; ++i)
    if (same_word(v, words[i])) return *out = i >= 4, true;
  return false;
}

// A number into a field of `width` bytes, whatever the byte order and
// alignment (BIOS_info is packed).
void store(uint8_t* field, uint8_t width, uint32_t n) {
  // Each width gets a copy of n of its own type, so memcpy puts the right bytes in the field on
  // any byte order, and no unaligned store occurs.
  uint8_t b = (uint8_t)n;
  uint16_t h = (uint16_t)n;
  int64_t q = n;
  const void* from = width == 1 ? (const void*)&b : width == 2 ? (const void*)&h
                   : width == 4 ? (const void*)&n : (const void*)&q;
  memcpy(field, from, width);
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

// The `c &&` keeps strchr from finding the list's terminating zero when c is 0.
bool name_char_ok(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c && strchr("!#$%&'()-@^_`{}~", c));
}

// What is wrong with a `contents` value (the "(...)" of the error), or null;
// `out` (profile_path_max + 1 bytes) gets the form DOS opens. The form is
// never longer than the value: names only get shorter, separators fewer.
const char* contents_problem(const char* v, char* out) {
  // Example: "c:/data//long_name.binary" gives "C:\data\long_nam.bin": only the drive letter is
  // uppercased, doubled separators collapse and each name is cut to 8.3.
  size_t n = strlen(v);
  *out = 0;
  // The length check comes before any write, so `out` never overflows.
  if (n > profile_path_max) return "a shorter file name";
  // An empty value, a trailing separator or a bare "C:" names no file.
  if (!n || is_sep(v[n - 1]) || v[n - 1] == ':') return "a file name";
  bool drive = n > 2 && v[1] == ':';
  // With a drive, the path must start at the root: "C:x" is rejected.
  if (drive && !is_sep(v[2])) return "\"\\\" after the drive letter";
  char* o = out;
  size_t i = 0;
  if (drive) {
    *o++ = upper_char(v[0]);
    *o++ = ':';
    i = 2;
  }
  if (is_sep(v[i])) *o++ = '\\';
  bool first = true, last_dots = false;
  // Relative: neither a drive nor a leading separator, so rooted at the machine folder.
  bool relative = !drive && !is_sep(v[i]);
  int depth = 0;  // folders below the machine folder (or the drive's root)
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
        // A drive's root has no parent; the machine folder's parent is no
        // longer the machine.
        if (depth == 0 && relative) return "a path that stays in the machine folder";
        if (depth > 0) --depth;
      }
    } else if (!dos_short_name(v + i, j - i, o)) {
      return "DOS file names";
    } else if (dos_device_name(o, strlen(o))) {
      return "a file name, not a device";
    } else {
      ++depth;
    }
    o += strlen(o);
    i = j;
  }
  *o = 0;
  return last_dots ? "a file name" : 0;
}

// Reads a value that is not a plain number into its field.
bool take_value(parser& p, const key_rule& r, const char* value, uint8_t* field,
                machine_contents_rule rule, profile_area* area) {
  size_t len = strlen(value);
  switch (r.kind) {
    case v_blanked:
      if (len > r.hi) return p.bad(r.name, value, r.want);
      // Blank-filled, then the text copied without a terminator.
      memset(field, ' ', r.width);
      memcpy(field, value, len);
      return true;
    case v_text:
      if (len > r.hi) return p.bad(r.name, value, r.want);
      memcpy(field, value, len + 1);
      return true;
    case v_display: {
      static const char* const names[] = {"vga", "ega", "cga", "mono"};
      for (uint8_t d = 0; d < 4; ++d)
        if (same_word(value, names[d])) return *field = d, true;
      return p.bad(r.name, value, r.want);
    }
    case v_name: {
      // Editors of today write UTF-8, DOS editors code page 437: each UTF-8
      // letter counts as one character and becomes the code page's.
      char name[profile_name_max];
      // The count is the full length even where the buffer ran out, so a long name is rejected
      // here before anything is copied.
      size_t count = cp437_from_utf8(value, len, name, sizeof name);
      if (count > r.hi) return p.bad(r.name, value, r.want);
      memset(field, 0, r.width);
      memcpy(field, name, count);
      return true;
    }
    case v_contents: {
      char scratch[profile_path_max + 1];
      const char* problem = contents_problem(value, scratch);
      // The caller's rule runs only on a value that passed, and gets the DOS form in scratch; the
      // field keeps the value as written.
      if (!problem && rule) problem = rule(value, scratch, sizeof scratch);
      if (problem) return p.bad(r.name, value, problem);
      memcpy(field, value, len + 1);
      area->contents_line = (uint16_t)p.line;
      return true;
    }
    case v_drives: {
      // Separators are skipped and repeats dropped, so at most 26 letters plus a zero: "a:, C d A"
      // gives "ACD". All 27 bytes are copied, so unused ones are zero.
      char letters[27] = "";
      size_t n = 0;
      for (const char* c = value; *c; ++c) {
        char u = upper_char(*c);
        if (u == ' ' || u == ',' || u == ':') continue;
        if (u < 'A' || u > 'Z') return p.bad(r.name, value, r.want);
        if (!memchr(letters, u, n)) letters[n++] = u;
      }
      memcpy(field, letters, sizeof letters);
      return true;
    }
  }
  return false;
}

bool take(parser& p, const key_rule& r, const char* value, machine_profile* out, int area,
          machine_contents_rule rule) {
  // Area 0 means the key is outside [area N]; `a` then stays null, and only area rules and the
  // contents kind use it.
  profile_area* a = area ? &out->areas[area - 1] : 0;
  uint8_t* field = (r.section == sec_area ? (uint8_t*)a : (uint8_t*)out) + r.offset;
  uint32_t n = 0;
  bool b;
  switch (r.kind) {
    case v_number:
    case v_kilobytes:
      if (!parse_number(value, r.lo, r.hi, &n)) return p.bad(r.name, value, r.want);
      // Range checked in kilobytes, then shifted to bytes.
      if (r.kind == v_kilobytes) n <<= 10;
      store(field, r.width, n);
      return true;
    case v_flag:
      if (!parse_flag(value, &b)) return p.bad(r.name, value, r.want);
      store(field, r.width, b);
      return true;
    default:
      return take_value(p, r, value, field, rule, a);
  }
}

// Linear search; the caller lowercases the key first, and the table's names are lowercase.
int find_key(uint8_t section, const char* key) {
  for (int k = 0; k < key_count; ++k)
    if (key_rules[k].section == section && !strcmp(key_rules[k].name, key)) return k;
  return -1;
}

void set_defaults(machine_profile* out) {
  memset(out, 0, sizeof *out);
  out->present = 1;
  out->version = 2;
  memcpy(out->system_id, "DEMO", 4);
  out->id_kind = 1;
  out->display = display_vga;
  out->floppies = 1;
  out->memory_kb = 460;  // what KORVANE.EXE gets in DOSBox with FLASHSVC resident
  // These four faults start at -1 rather than the zero every other field gets.
  out->faults.prepare_status = -1;
  out->faults.routine_size = -1;
  out->faults.disk_free_bytes = -1;
  out->faults.disk_write_limit = -1;
}

// Runs when the [area N] line is read, so keys after it override these; contents defaults to
// "area1.bin" for area 1.
void area_defaults(profile_area* a, unsigned number, unsigned line) {
  memset(a, 0, sizeof *a);
  a->info.logical_area_type = 1;
  a->info.logical_area_size = 131072;
  a->info.file_indicator = 1;
  memcpy(a->info.log_area_str, "System BIOS", 11);
  snprintf(a->contents, sizeof a->contents, "area%u.bin", number);
  a->line = (uint16_t)line;
}

}  // namespace

// The text is changed in place (zeros at line ends, ";" and "="), and a last line without a
// newline gets its zero at text[len], so that byte must be writable. Returns 0, or -1 with the
// message in `error`.
int machine_profile_parse(char* text, size_t len, const char* file_name,
                          machine_contents_rule rule, machine_profile* out, char* error,
                          size_t error_size) {
  set_defaults(out);
  parser p = {file_name, 0, error, error_size, false};
  uint8_t section = sec_none;
  int area = 0;  // N of the current [area N]
  bool area_seen[profile_max_areas + 1] = {};
  bool section_seen[5] = {};
  // Cleared at each section line, so the same key may repeat across sections but not within one.
  bool key_seen[key_count] = {};

  size_t pos = 0;
  // Editors on other systems save a UTF-8 byte-order mark at the start of
  // the file; it is not part of the first line.
  if (len >= 3 && (uint8_t)text[0] == 0xEF && (uint8_t)text[1] == 0xBB && (uint8_t)text[2] == 0xBF)
    pos = 3;
  while (pos < len && !p.failed) {
    size_t end = pos;
    while (end < len && text[end] != '\n') ++end;
    char* raw = text + pos;
    // Tested before the line is cut, since a zero inside it would end the string early and hide
    // the rest.
    bool has_nul = memchr(raw, 0, end - pos) != 0;
    // Drops the '\r' of a CRLF line end.
    if (end > pos && text[end - 1] == '\r') text[end - 1] = 0;
    text[end] = 0;
    pos = end + 1;
    ++p.line;
    if (has_nul) return p.fail("malformed line"), -1;
    char* l = trim(raw);
    if (!*l || *l == '#' || *l == ';') continue;
    // Any ";" cuts the line, inside a value as well, so a value cannot hold one.
    if (char* semi = strchr(l, ';')) {
      *semi = 0;
      l = trim(l);
    }

    if (*l == '[') {
      size_t n = strlen(l);
      // The line starts with '[', so n is at least 1 here.
      if (l[n - 1] != ']') return p.fail("malformed section line"), -1;
      l[n - 1] = 0;
      char* name = trim(l + 1);
      lower(name);
      memset(key_seen, 0, sizeof key_seen);
      area = 0;
      // A blank must follow "area": "[area1]" and "[areas]" fall through to unknown sections.
      // After lowering, "[Area 0x3]" gives area 3.
      if (!strncmp(name, "area", 4) && (name[4] == ' ' || name[4] == '\t')) {
        uint32_t num;
        if (!parse_number(trim(name + 4), 1, profile_max_areas, &num))
          return p.fail("area number must be 1 to 19: [%s]", name), -1;
        if (area_seen[num]) return p.fail("duplicate section [area %u]", (unsigned)num), -1;
        area_seen[num] = true;
        section = sec_area;
        area = (int)num;
        // Defaults go in at the section line, before its keys.
        area_defaults(&out->areas[num - 1], num, p.line);
        continue;
      }
      section = sec_none;
      for (uint8_t s = sec_service; s <= sec_faults; ++s)
        if (s != sec_area && !strcmp(name, section_names[s])) section = s;
      if (section == sec_none) return p.fail("unknown section [%s]", name), -1;
      if (section_seen[section]) return p.fail("duplicate section [%s]", name), -1;
      section_seen[section] = true;
      continue;
    }

    char* eq = strchr(l, '=');
    if (!eq) return p.fail("malformed line (expected key = value)"), -1;
    *eq = 0;
    char* key = trim(l);
    char* value = trim(eq + 1);
    lower(key);
    if (!*key) return p.fail("malformed line (no key before \"=\")"), -1;
    if (section == sec_none) return p.fail("key \"%s\" outside any section", key), -1;
    int k = find_key(section, key);
    // Duplicates are found before the value is checked; an unknown key is reported only after the
    // control-character check.
    if (k >= 0 && key_seen[k]) return p.fail("duplicate key \"%s\"", key), -1;
    if (k >= 0) key_seen[k] = true;
    // trim has removed the outer tabs; a tab inside a value is rejected here.
    for (const char* c = value; *c; ++c)
      if ((uint8_t)*c < 0x20 || *c == 0x7F) return p.fail("control character in the value of %s", key), -1;
    if (k < 0) {
      if (area) return p.fail("unknown key \"%s\" in [area %d]", key, area), -1;
      return p.fail("unknown key \"%s\" in [%s]", key, section_names[section]), -1;
    }
    if (!take(p, key_rules[k], value, out, area, rule)) return -1;
  }
  // The service answers area numbers in order; the first missing one ends them.
  while (out->area_count < profile_max_areas && area_seen[out->area_count + 1]) ++out->area_count;
  return 0;
}

// The verdict is ignored; for a value that fails, `out` holds only what was written before the
// stop.
void machine_contents_dos_form(const char* value, char* out) { contents_problem(value, out); }

// Trailing spaces go; the base runs to the first dot and is cut to 8, the extension to the next
// dot and is cut to 3, so "readme.text.old" gives "readme.tex", case kept. An empty base or a bad
// character returns false, with `out` possibly partly written.
bool dos_short_name(const char* t, size_t len, char* out) {
  while (len && t[len - 1] == ' ') --len;
  size_t base = 0;
  while (base < len && t[base] != '.') ++base;
  size_t ext_at = base < len ? base + 1 : len, ext = 0;
  while (ext_at + ext < len && t[ext_at + ext] != '.') ++ext;
  if (base > 8) base = 8;
  if (ext > 3) ext = 3;
  if (!base) return false;
  for (size_t i = 0; i < base; ++i)
    if (!name_char_ok((unsigned char)(*out++ = t[i]))) return false;
  if (ext) *out++ = '.';
  for (size_t i = 0; i < ext; ++i)
    if (!name_char_ok((unsigned char)(*out++ = t[ext_at + i]))) return false;
  *out = 0;
  return true;
}

// Compares only the part before the first dot, ignoring case: "Lpt1.dat" matches, while "COM" does
// not, since "COM1" has a character left.
bool dos_device_name(const char* name, size_t len) {
  static const char* const devices[] = {"NUL",  "CON",  "AUX",  "PRN",  "COM1", "COM2",
                                        "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  size_t base = 0;
  while (base < len && name[base] != '.') ++base;
  for (const char* d : devices) {
    size_t i = 0;
    while (i < base && d[i] && upper_char(name[i]) == d[i]) ++i;
    if (i == base && !d[i]) return true;
  }
  return false;
}

// A fixed mix of multiplies, shifts and xors: the same area and offset always give the same byte,
// and the area is multiplied in before mixing, so areas differ.
uint8_t pattern_byte(int area, uint32_t offset) {
  uint32_t x = (uint32_t)area * 0x9E3779B1u + offset;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  x *= 0x297A2D39u;
  x ^= x >> 15;
  return (uint8_t)x;
}
