#include <vector>

#include "platform/host/console.h"
#include "platform/host/host_main.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // NO_COLOR, or a terminal without colours: korvane's own monochrome look,
  // as /m gives it (an option after the others changes no other option).
  std::vector<char*> args(argv, argv + argc);
  static char mono[] = "/m";
  if (console_wants_monochrome()) args.push_back(mono);
  args.push_back(nullptr);
  return host_run_program(static_cast<int>(args.size()) - 1, args.data(), program_main, true);
}
