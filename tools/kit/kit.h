// korvane-kit: the technician's kit on Linux. It makes image chains from raw
// ROM files and back, checks chains as an update would, and writes bootable
// rescue diskettes. The chain work runs korvane's own core (the chain reading
// and checking, the chain names) on a private virtual PC, so the kit never
// judges a chain differently from korvane.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "common/area_image.h"

// Exit statuses of the kit.
enum {
  kit_ok = 0,
  kit_refused = 1,  // check: an update would refuse the chain; other verbs: bad input
  kit_usage = 2     // the command line is wrong
};

// Prints "korvane-kit: <text>" on standard error.
void kit_error(const std::string& text);

// The command line after the verb: positional words and options. Options
// named in `with_value` take the next word.
struct kit_args {
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> options;
  bool has(const std::string& name) const;
  std::string get(const std::string& name) const;  // "" when absent
};
// "" or what is wrong (an unknown option, a value missing).
std::string kit_parse_args(int argc, char** argv, int first, const std::vector<std::string>& flags,
                           const std::vector<std::string>& with_value, kit_args* out);

// Whether `name` is a name DOS keeps as it is: at most 8 characters, and an
// optional dot with at most 3, of the characters DOS allows in names.
bool kit_dos_name(const std::string& name);
// The entry of `dir` whose name is `name` in any case, or "".
std::string kit_existing_name(const std::string& dir, const std::string& name);

// A flash area described for the core: from a machine profile's area, or
// from options.
struct kit_area {
  BIOS_info info;
  char reserved[16];  // what the service leaves in bios_res_str when it reads the area
};
// Area `number` of the machine folder `dir`'s profile, parsed by the virtual
// PC's own parser. "" or the error.
std::string kit_machine_area(const std::string& dir, const std::string& number, kit_area* out);

// The core's result of checking a chain.
struct kit_chain_file {
  std::string name;
  uint32_t start = 0, length = 0;
};
struct kit_check {
  uint8_t result = 0;  // image_result
  std::string message;  // the message korvane shows for the result ("" when ok)
  BIOS_info area;       // the area the chain was checked against
  std::vector<kit_chain_file> files;  // the files the chain's headers name, in order
};
// Checks the chain that begins at host path `first` for `area` (null: the
// area its first header describes) as an update's plan does. With `raw`,
// also hands back the area's bytes as the chain holds them.
kit_check kit_check_chain(const std::string& first, const BIOS_info* area,
                          std::vector<uint8_t>* raw);

// The verbs; each returns the exit status.
int kit_pack(int argc, char** argv);
int kit_unpack(int argc, char** argv);
int kit_check_verb(int argc, char** argv);
int kit_disk(int argc, char** argv);
