// FDLGTEST on the host's headless console: each time the program waits for a
// key, the screen is appended to HOSTSNAP.TXT as KEYFEED's {SNAP} writes it
// on DOS, and the keys of the next step are fed. The steps are the ones the
// DOS test's KEYFEED script gives.
#include <stdio.h>
#include <unistd.h>

#include "platform/host/host_main.h"
#include "platform/host/term_input_host.h"
#include "platform/host/video_host.h"
#include "platform/platform.h"

namespace {

void snap(unsigned number) {
  FILE* f = fopen("HOSTSNAP.TXT", number == 1 ? "wb" : "ab");
  fprintf(f, "=== SNAP %02u\r\n", number);
  const uint8_t* cells = host_video_cells();
  for (int y = 0; y < host_video_rows(); ++y) {
    char line[82];
    int n = 0;
    for (int x = 0; x < 80; ++x) {
      uint8_t c = cells[(y * 80 + x) * 2];
      line[n++] = c ? (char)c : ' ';
    }
    while (n && line[n - 1] == ' ') --n;
    fwrite(line, 1, n, f);
    fputs("\r\n", f);
  }
  fclose(f);
}

// {SNAP}{TAB}{TAB}{DOWN}{DOWN}{ENTER}{SNAP}{STAB}{ENTER}
void next_step() {
  static int step = 0;
  switch (step++) {
    case 0: {
      snap(1);
      const uint16_t keys[] = {0x0F09, 0x0F09, 0x5000, 0x5000, 0x1C0D};
      host_script_keys(keys, 5);
      break;
    }
    case 1: {
      snap(2);
      const uint16_t keys[] = {0x0F00, 0x1C0D};
      host_script_keys(keys, 2);
      break;
    }
    default:
      fprintf(stderr, "fdlgtest_host: the program waits for more keys\n");
      _exit(3);
  }
}

}  // namespace

void report_memory(const char*) {}

int main(int argc, char** argv) {
  host_script_on_exhausted(next_step);
  return host_run_program(argc, argv, program_main, false);
}
