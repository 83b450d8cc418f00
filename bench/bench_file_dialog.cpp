// Terminal output of the file open dialog: bytes the terminal writer sends
// (the terminal console writes exactly these, one write per frame) for the
// dialog's first paint, for moving the file list's selection by one line
// within the visible rows, and for a move that scrolls the list by a line.
// The dialog runs for real over a folder of 40 files, driven by keys.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "korvane/screens/file_dialog.h"
#include "korvane/ui/input/ui_input.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/host/console.h"
#include "platform/host/console_writer.h"
#include "platform/host/term_input_host.h"
#include "platform/host/video_host.h"
#include "platform/host/vpc.h"

namespace fs = std::filesystem;

namespace {

term_writer* writer;
size_t frame_bytes() {
  term_screen s;
  console_screen_snapshot(&s, 25, 80);
  std::string out;
  writer->render(s, out);
  return out.size();
}

std::vector<std::function<void()>> steps;
void next_step() {
  if (steps.empty()) {
    fprintf(stderr, "bench_file_dialog: the dialog waits after the last step\n");
    exit(1);
  }
  auto f = steps.front();
  steps.erase(steps.begin());
  f();
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/bench_fdlgXXXXXX";
  fs::path dir = mkdtemp(tmpl);
  fs::create_directories(dir / "m");
  fs::create_directories(dir / "c" / "IMAGES");
  std::ofstream(dir / "m" / "machine.ini") << "[machine]\nfloppies = 1\n";
  for (int i = 0; i < 40; ++i) {
    char name[16];
    snprintf(name, sizeof name, "F%04d.BIO", i);
    std::ofstream(dir / "c" / name) << "x";
  }
  std::string error = host_machine_load((dir / "m").string());
  if (!error.empty()) {
    fprintf(stderr, "bench_file_dialog: %s\n", error.c_str());
    return 1;
  }
  host_drives_reset((dir / "c").string());
  console_open_headless();
  host_video_reset(host_display::vga);
  host_input_reset();
  no_mouse = -1;
  if (ui_start(dflag_no_pointer) != 0) return 1;
  term_writer w;
  writer = &w;
  int16_t bd = win_create(style_backdrop, 0, "Korvane R3.0", nullptr, nullptr);
  win_show(bd);
  size_t backdrop = frame_bytes();

  size_t paint = 0, focus = 0, move = 0, move_back = 0, scroll = 0;
  host_script_on_exhausted(next_step);
  steps = {
      [&] {
        paint = frame_bytes();
        host_script_key(key_tab);  // to the file list
      },
      [&] {
        focus = frame_bytes();
        host_script_key(key_down);
      },
      [&] {
        move = frame_bytes();
        host_script_key(key_up);
      },
      [&] {
        move_back = frame_bytes();
        for (int i = 0; i < 6; ++i) host_script_key(key_down);  // to the last visible line
      },
      [&] {
        frame_bytes();
        host_script_key(key_down);  // the list scrolls by one line
      },
      [&] {
        scroll = frame_bytes();
        host_script_key(key_esc);
      },
  };
  char name[file_dialog_path_size] = "*.bio";
  file_open_dialog(name);
  ui_stop();
  host_machine_unload();
  fs::remove_all(dir);

  printf("file dialog: backdrop %zu bytes; dialog first paint %zu bytes; focus to the file list %zu bytes\n",
         backdrop, paint, focus);
  printf("file dialog: file list selection one line down %zu bytes, back up %zu bytes (%.2f %% of the "
         "dialog's first paint); one line down that scrolls the list %zu bytes\n",
         move, move_back, 100.0 * (move > move_back ? move : move_back) / paint, scroll);
  printf("RESULT | file list, one line down (bytes) | %zu | -\n", move);
  return 0;
}
