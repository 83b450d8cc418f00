// The names of the files of a chain, as a save writes them.
#pragma once

#include "platform/types.h"

enum { chain_name_size = 13 };  // an 8.3 name and its zero

struct chain_names {
  char name[9];       // the typed name, at most 8 characters
  char first_ext[4];  // the typed extension without its dot, at most 3 characters
  char stem[2];       // what every numbered extension starts with
  flag16 has_dot;     // the typed name has a dot (possibly with nothing after it)
  uint16_t skip;      // the numbered extension equal to first_ext, 0 when none
};

// From the path the user typed.
void chain_names_init(chain_names* names, const char* path);
// How many files after the first can be named.
uint16_t chain_names_capacity(const chain_names* names);
// The name (no drive, no directory) of file `index` of the chain, 0 being the
// first: true, or false (and `out` empty) beyond the capacity. `out` holds
// chain_name_size bytes.
bool chain_name(const chain_names* names, uint16_t index, char* out);
