// UITEST on the host's headless console: when the program first waits for a
// key, the screen is written to HOSTSNAP.TXT as KEYFEED's {SNAP} writes it
// on DOS, and Enter is fed.
#include <stdio.h>
#include <unistd.h>

#include "platform/host/host_main.h"
#include "platform/host/term_input_host.h"
#include "platform/host/video_host.h"
#include "platform/platform.h"

namespace {

void snap_then_enter() {
  static bool done = false;
  if (done) {
    fprintf(stderr, "uitest_host: the program waits for more keys\n");
    _exit(3);
  }
  done = true;
  FILE* f = fopen("HOSTSNAP.TXT", "wb");
  fprintf(f, "=== SNAP 01\r\n");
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
  host_script_key(0x1C0D);
}

}  // namespace

void simulate_click(int row, int col) { host_script_click(row, col); }
void report_memory() {}

int main(int argc, char** argv) {
  host_script_on_exhausted(snap_then_enter);
  return host_run_program(argc, argv, program_main, false);
}

// The roads out are DOS's; the host's program has none of them.
void end_by_road(const char*) {}
