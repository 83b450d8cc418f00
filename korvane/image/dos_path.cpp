/*
 * Splits a DOS path into drive, directory, name and extension, each cut to fit its buffer, and
 * rebuilds paths from the parts: the chain directory is the drive and directory joined, and a join
 * fails whole rather than cutting.
 */
#include "korvane/image/dos_path.h"

#include <string.h>

#include "platform/dosfile.h"

static void copy_cut(char* out, uint16_t size, const char* from, uint16_t len) {
  // A part longer than the buffer is cut to size - 1 bytes, so the zero always fits.
  if (len >= size) len = size - 1;
  memcpy(out, from, len);
  out[len] = 0;
}

static flag16 has_drive(const char* path) {
  char c = path[0];
  return (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':') ? -1 : 0;
}

void dos_path_split(const char* path, dos_path_parts* parts) {
  memset(parts, 0, sizeof *parts);
  const char* p = path;
  if (has_drive(p)) {
    parts->drive[0] = p[0];
    parts->drive[1] = ':';
    p += 2;
  }
  const char* dir_end = p;  // one past the last separator
  // Either separator counts, and the directory keeps it: "C:\A\B.X" gives dir "\A\" and name "B".
  for (const char* q = p; *q; ++q)
    if (*q == '\\' || *q == '/') dir_end = q + 1;
  copy_cut(parts->dir, sizeof parts->dir, p, (uint16_t)(dir_end - p));
  const char* dot = 0;
  // Only dots after the directory count, and the last one wins: "A.B.C" gives name "A.B" and ext
  // ".C".
  for (const char* q = dir_end; *q; ++q)
    if (*q == '.') dot = q;
  if (!dot) dot = dir_end + strlen(dir_end);
  copy_cut(parts->name, sizeof parts->name, dir_end, (uint16_t)(dot - dir_end));
  copy_cut(parts->ext, sizeof parts->ext, dot, (uint16_t)strlen(dot));
}

void dos_path_chain_dir(const char* path, char* out, uint16_t size) {
  dos_path_parts parts;
  dos_path_split(path, &parts);
  out[0] = 0;
  if (!dos_path_join(out, size, parts.drive, parts.dir)) out[0] = 0;
}

bool dos_path_join(char* out, uint16_t size, const char* dir, const char* name) {
  size_t a = strlen(dir), b = strlen(name);
  if (a + b + 1 > size) {
    out[0] = 0;
    return false;
  }
  // memmove keeps a `dir` that is `out` itself intact.
  memmove(out, dir, a);
  memcpy(out + a, name, b);
  out[a + b] = 0;
  return true;
}

uint8_t dos_path_drive(const char* path) {
  if (has_drive(path)) {
    char c = path[0];
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    // For example "c:" gives 3.
    return (uint8_t)(c - 'A' + 1);
  }
  return (uint8_t)(dos_get_drive() + 1);
}
