// The names of the files of a chain as a save writes them: the first file
// has the name typed; the others have the typed name (cut to 8 characters,
// as DOS cuts it) and a numbered extension made from the first two
// characters of the typed extension ("00" when it has fewer than two):
// name.bio, name.bi1 .. name.bi9, then name.b0A .. name.b0Z, name.b1A ..
// name.b9Z, name.bAA .. name.bZZ (a digit or letter, then a letter). A
// numbered name that is the first file's own name is skipped, so no file of
// a chain overwrites another.
#include "korvane/image/chain_names.h"

#include <string.h>

#include "korvane/image/dos_path.h"

namespace {

const uint16_t digit_names = 9;             // stem + 1 .. 9
const uint16_t letter_names = 36 * 26;      // first stem character + digit or letter + letter

char upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

// Candidate extension j (1 ..) of the numbering, without the dot.
void candidate(const char* stem, uint16_t j, char* out) {
  if (j <= digit_names) {
    out[0] = stem[0];
    out[1] = stem[1];
    out[2] = (char)('0' + j);
  } else {
    uint16_t k = (uint16_t)(j - digit_names - 1);
    uint16_t hi = (uint16_t)(k / 26);
    out[0] = stem[0];
    out[1] = (char)(hi < 10 ? '0' + hi : 'A' + hi - 10);
    out[2] = (char)('A' + k % 26);
  }
  out[3] = 0;
}

flag16 same_ext(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (upper(*a) != upper(*b)) return 0;
    if (!*a) return -1;
  }
}

}  // namespace

void chain_names_init(chain_names* names, const char* path) {
  memset(names, 0, sizeof *names);
  dos_path_parts parts;
  dos_path_split(path, &parts);
  size_t len = strlen(parts.name);
  if (len > 8) len = 8;
  memcpy(names->name, parts.name, len);
  // The typed extension as DOS keeps it: up to three characters after the dot.
  const char* ext = parts.ext[0] == '.' ? parts.ext + 1 : parts.ext;
  len = strlen(ext);
  if (len > 3) len = 3;
  memcpy(names->first_ext, ext, len);
  names->has_dot = parts.ext[0] == '.' ? -1 : 0;
  if (len >= 2) {
    names->stem[0] = ext[0];
    names->stem[1] = ext[1];
  } else {
    names->stem[0] = names->stem[1] = '0';
  }
  names->skip = 0;
  char c[4];
  for (uint16_t j = 1; j <= digit_names + letter_names; ++j) {
    candidate(names->stem, j, c);
    if (same_ext(c, names->first_ext)) {
      names->skip = j;
      break;
    }
  }
}

uint16_t chain_names_capacity(const chain_names* names) {
  return (uint16_t)(digit_names + letter_names - (names->skip ? 1 : 0));
}

bool chain_name(const chain_names* names, uint16_t index, char* out) {
  if (index == 0) {
    strcpy(out, names->name);
    if (names->has_dot) {
      strcat(out, ".");
      strcat(out, names->first_ext);
    }
    return true;
  }
  if (index > chain_names_capacity(names)) {
    out[0] = 0;
    return false;
  }
  uint16_t j = index;
  if (names->skip && j >= names->skip) ++j;
  char ext[4];
  candidate(names->stem, j, ext);
  strcpy(out, names->name);
  strcat(out, ".");
  strcat(out, ext);
  return true;
}

