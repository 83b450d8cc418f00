// Fuzz target: korvane's command line. The input is split at zero bytes into
// arguments. An accepted line sets exactly the options it names; anything
// else asks for the usage text.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "korvane/flash/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"KORVANE.EXE"};
  std::string cur;
  for (size_t i = 0; i < size && args.size() < 32; ++i) {
    if (data[i] == 0) {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += (char)data[i];
    }
  }
  args.push_back(cur);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  display_flags = 0;
  force_update = 0;
  use_override_routine = 0;
  flag16 usage = read_command_line((int)args.size(), argv.data());
  if (usage != 0 && usage != -1) abort();
  if (usage) return 0;
  uint16_t want = 0;
  bool f = false, dollar = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a[0] != '/') continue;
    switch (a.size() > 1 ? a[1] : 0) {
      case 'm': case 'M': want |= option_mono; break;
      case 'p': case 'P': want |= option_no_pointer; break;
      case 't': case 'T': want |= option_tall; break;
      case 'b': case 'B': want |= option_bios; break;
      case 'f': case 'F': f = true; break;
      case '$': dollar = true; break;
      default: abort();  // accepted an unknown option
    }
  }
  if (display_flags != want || (force_update != 0) != f || (use_override_routine != 0) != dollar) abort();
  return 0;
}
