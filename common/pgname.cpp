/*
 * Strips directories and the extension from a path into Pgmnm: "C:\DOS\KORVANE.EXE" gives
 * "KORVANE".
 */
#include "common/pgname.h"

char Pgmnm[pgname_size];

void set_pgname(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  int n = 0;
  while (base[n] && base[n] != '.' && n < pgname_size - 1) {
    Pgmnm[n] = base[n];
    ++n;
  }
  Pgmnm[n] = 0;
}
