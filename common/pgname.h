// The program's base name, for the usage texts of both programs.
#pragma once

enum { pgname_size = 14 };
extern char Pgmnm[pgname_size];

// Fills Pgmnm with the characters of `path` after its last backslash or "/"
// up to the first "." (cut to fit).
void set_pgname(const char* path);
