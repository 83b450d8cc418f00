// The PCX kit's decoder on the virtual PC: the time to display korva30.pcx
// (640 x 480, 16 colours, 4 planes) into the frame buffer, through the
// splash's 30000-byte work buffer and through the kit's own 4096 bytes,
// against the time to read the same file's bytes through the DOS calls in
// the same run.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "korvane/screens/pcx.h"
#include "platform/dosfile.h"
#include "platform/farmem.h"
#include "platform/host/console.h"
#include "platform/host/video_host.h"
#include "platform/host/vpc.h"

namespace {
double now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / ("kv_bench_pcx_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  std::string top = std::filesystem::path(__FILE__).parent_path().parent_path().string();
  std::string cmd = "python3 '" + top + "/tools/splash/make_splash.py' '" + dir + "/korva30.pcx'";
  if (system(cmd.c_str()) != 0) {
    fprintf(stderr, "bench_pcx: cannot make the picture\n");
    return 1;
  }
  host_drives_reset(dir);
  console_open_headless();
  host_video_reset(host_display::vga);
  pcx_select_display(pcx_display_vga16);
  pcx_set_mode(pcx_mode_graphics);
  const int rounds = 50;
  far_block work = far_alloc(30000);
  double t_work = 0, t_own = 0, t_read = 0;
  for (int r = 0; r < rounds; ++r) {
    pcx_set_buffer(work, 30000);
    double t0 = now_ms();
    if (pcx_display_file("korva30.pcx", 0, 0, 0) != pcx_ok) return 1;
    double t1 = now_ms();
    pcx_set_buffer(no_block, 0);
    if (pcx_display_file("korva30.pcx", 0, 0, 0) != pcx_ok) return 1;
    double t2 = now_ms();
    int16_t h = dos_open("korva30.pcx", dos_read_only);
    char buf[4096];
    while (dos_read(h, buf, sizeof buf) > 0) {
    }
    dos_close(h);
    double t3 = now_ms();
    t_work += t1 - t0;
    t_own += t2 - t1;
    t_read += t3 - t2;
  }
  far_free(work);
  printf("pcx display 640x480x16 (30000-byte work buffer): %.3f ms\n", t_work / rounds);
  printf("pcx display 640x480x16 (kit's own 4096 bytes):   %.3f ms\n", t_own / rounds);
  printf("reading the same file through dos_read:         %.3f ms (ratio %.1f)\n", t_read / rounds,
         t_work / t_read);
  printf("RESULT | splash picture decode (ms) | %.2f | -\n", t_work / rounds);
  std::filesystem::remove_all(dir);
  return 0;
}
