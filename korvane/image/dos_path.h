// DOS paths as the dialogs and the image operations take them apart: drive,
// directory, name and extension.
#pragma once

#include "platform/types.h"

enum { dos_path_size = 100 };  // the path buffers of the dialogs and operations

struct dos_path_parts {
  char drive[3];              // "C:" when the path begins with a letter and a colon, else ""
  char dir[dos_path_size];    // up to and including the last backslash or slash
  char name[dos_path_size];   // after the directory, up to the extension
  char ext[dos_path_size];    // from the last full stop after the directory, dot included
};

void dos_path_split(const char* path, dos_path_parts* parts);

// The chain directory of `path` (its drive and directory) into `out`.
void dos_path_chain_dir(const char* path, char* out, uint16_t size);

// `out` = `dir` followed by `name`; true when it fits in `size` bytes with the
// zero, else false and `out` empty.
bool dos_path_join(char* out, uint16_t size, const char* dir, const char* name);

// The drive a path is on, 1 = A: : its drive letter, or the current drive
// when it has none.
uint8_t dos_path_drive(const char* path);
