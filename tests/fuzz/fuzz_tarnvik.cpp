// Fuzz target: tarnvik as a whole, its command line and the file it names.
// The input's first bytes choose the argument (the image on C:, a path made
// of the input, help, none); the rest is the file. Whatever comes: status 0
// or 1, no DOS file left open, no far memory held.
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "platform/host/vpc.h"

int program_main(int argc, char** argv);

namespace {

fuzz_scratch scratch("fuzz_tarnvik");

void setup() {
  host_drives_reset(scratch.folder());
  // What tarnvik prints goes nowhere: the target looks at its status.
  int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 1);
  close(null_fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) ready = true, setup();
  uint8_t how = size ? data[0] : 0;
  size_t at = size ? 1 : 0;
  std::vector<std::string> args = {"TARNVIK.EXE"};
  switch (how & 7) {
    case 0: break;
    case 1: args.push_back("?"); break;
    default: args.push_back("C:\\IMAGE.BIO"); break;
    case 7: {  // a path of up to 24 input bytes, no host path
      std::string p;
      while (at < size && p.size() < 24 && data[at] != 0) p += (char)data[at++];
      if (at < size) ++at;
      if (!p.empty() && p[0] == '/') p[0] = '\\';
      if (p.size() > 1 && (p[0] | 0x20) == 'z' && p[1] == ':') p[0] = 'C';
      args.push_back(p);
      break;
    }
  }
  if (how & 8) args.push_back("extra");
  FILE* f = fopen((scratch.folder() + "/IMAGE.BIO").c_str(), "wb");
  if (!f) abort();
  fwrite(data + at, 1, size - at, f);
  fclose(f);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  uint32_t far_before = host_far_used();
  int status = program_main((int)args.size(), argv.data());
  fflush(stdout);
  if (status != 0 && status != 1) abort();
  if (host_dos_open_files() != 0) abort();
  if (host_far_used() != far_before) abort();
  host_drives_reset(scratch.folder());
  return 0;
}
