// Terminal output of the text UI:
//  1. bytes the real screens send through a pseudo-terminal (80 x 25,
//     xterm-256color): the first frame of the main menu with its help box,
//     and each Down in the main menu, an area menu and the file list of a
//     folder of 500 files; beside them `dialog` (a menu, and its file
//     selection over the same folder) and `mc` (its file panel over the same
//     folder) doing the same move, where they are installed. A frame is
//     what arrives after a key until the terminal has been quiet for a
//     while. A Down in the main menu also brings the help text of the entry
//     it lands on, which dialog's menu has not: the menu's own bytes are
//     counted apart and are what compares with dialog. The pty answers
//     korvane's start-up question whether it repeats characters as xterm
//     does (yes).
//  2. CPU time of a full 80 x 50 repaint through the terminal writer,
//     against copying the same cells (the floor of any writer).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "korvane/ui/screen/ui_screen.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/host/console.h"
#include "platform/host/console_writer.h"
#include "platform/host/video_host.h"

namespace fs = std::filesystem;

namespace {

double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

double now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

term_screen current_screen(int term_rows) {
  term_screen s;
  console_screen_snapshot(&s, term_rows, 80);
  return s;
}

// A program on a pseudo-terminal of 25 x 80.
struct pty_program {
  int master = -1;
  pid_t pid = -1;

  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& cwd) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      unsetenv("COLORTERM");
      unsetenv("NO_COLOR");
      for (const std::string& e : env) putenv(strdup(e.c_str()));
      if (chdir(cwd.c_str()) != 0) _exit(127);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(strdup(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    return true;
  }
  // The bytes that arrive until the terminal has been quiet for `quiet_ms`
  // (at most `max_ms` in all).
  std::string frame;  // the bytes the last settle read
  bool probe_answered = false;
  size_t settle(double quiet_ms = 250, double max_ms = 5000) {
    size_t total = 0;
    frame.clear();
    double start = now_ms(), last = start;
    for (;;) {
      double now = now_ms();
      if (now - last >= quiet_ms || now - start >= max_ms) break;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[65536];
      ssize_t got = read(master, buf, sizeof buf);
      if (got <= 0) break;
      total += (size_t)got;
      frame.append(buf, (size_t)got);
      last = now_ms();
      // korvane asks whether the terminal repeats characters; answer as
      // xterm does (the probe's character repeated twice: column 4).
      if (!probe_answered && frame.find("\x1b[6n\x1b[c") != std::string::npos) {
        const char answer[] = "\x1b[1;4R\x1b[?62;22c";
        if (write(master, answer, sizeof answer - 1) == (ssize_t)sizeof answer - 1) probe_answered = true;
      }
    }
    return total;
  }
  size_t key(const std::string& bytes) {
    if (write(master, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) return 0;
    return settle();
  }
  ~pty_program() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }
};

struct move_figures {
  size_t first = 0;     // the frame before the moves
  size_t below = 0;     // of the typical move, the bytes written below row `split_row`
  double per_move = 0;  // the mean
  size_t median = 0;    // the typical move (no scrolling)
  size_t largest = 0;   // a move that scrolls, where some do
  bool ran = false;
};

// The bytes of a frame that are written below `row` (1-based): each cursor
// address (ESC [ row ; col H) starts a run that belongs to its row.
size_t bytes_below(const std::string& frame, int row) {
  size_t below = 0;
  int at = 0;
  for (size_t i = 0; i < frame.size();) {
    int r, c, n = 0;
    if (frame[i] == '\x1b' && sscanf(frame.c_str() + i, "\x1b[%d;%dH%n", &r, &c, &n) == 2 && n > 0) {
      at = r;
    } else {
      n = 1;
    }
    if (at > row) below += (size_t)n;
    i += (size_t)n;
  }
  return below;
}

// `moves` times the key, each frame counted; with `split_row`, the typical
// move's bytes below that row are counted apart.
void measure_moves(pty_program& p, const std::string& key, int moves, move_figures* f, int split_row = 0) {
  std::vector<size_t> sizes;
  std::vector<std::pair<size_t, size_t>> split;
  for (int i = 0; i < moves; ++i) {
    sizes.push_back(p.key(key));
    split.emplace_back(sizes.back(), split_row ? bytes_below(p.frame, split_row) : 0);
  }
  if (sizes.empty()) return;
  std::sort(split.begin(), split.end());
  f->below = split[split.size() / 2].second;
  size_t sum = 0;
  for (size_t n : sizes) sum += n;
  f->per_move = (double)sum / sizes.size();
  std::sort(sizes.begin(), sizes.end());
  f->median = sizes[sizes.size() / 2];
  f->largest = sizes.back();
  f->ran = true;
}

bool installed(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

// Down as xterm sends it with the keypad in application mode, which every
// program measured here (curses ones too) switches on.
const char* down_key = "\x1bOB";


// korvane started on `machine`: `to_screen` are the keys that lead to the
// screen measured (the last one's frame is its first), `then` a key pressed
// before the moves, and `moves` Downs are counted.
move_figures korvane_moves(const std::string& bin, const fs::path& machine, const std::vector<std::string>& to_screen,
                           int moves, int split_row = 0, const char* then = nullptr) {
  move_figures f;
  pty_program p;
  if (!p.start({bin}, {"KORVANE_MACHINE=" + machine.string()}, machine)) return f;
  if (p.settle(400, 5000) == 0) return f;
  for (const std::string& k : to_screen) f.first = p.key(k);
  if (then) p.key(then);
  measure_moves(p, down_key, moves, &f, split_row);
  return f;
}

// The title, then the main menu (its first frame), Down among its four
// entries. Below the menu's window (its last row at 80 x 25) is the help
// box, which shows the help of the entry the Down lands on.
const int main_menu_last_row = 12;
move_figures korvane_main_menu(const std::string& bin, const fs::path& machine) {
  return korvane_moves(bin, machine, {"\r"}, 8, main_menu_last_row);
}

// Save opens the area menu of six areas; Down among them.
move_figures korvane_area_menu(const std::string& bin, const fs::path& machine) {
  return korvane_moves(bin, machine, {"\r", down_key, "\r"}, 5);
}

// Update, the first area, the file dialog over C:\ of 500 files; Tab to the
// file list, then Down 30 times (it scrolls after its eighth row).
move_figures korvane_file_list(const std::string& bin, const fs::path& machine) {
  return korvane_moves(bin, machine, {"\r", down_key, down_key, "\r", "\r"}, 30, 0, "\t");
}

move_figures dialog_menu(const fs::path& cwd) {
  move_figures f;
  if (!installed("dialog")) return f;
  pty_program p;
  if (!p.start({"dialog", "--title", "MAIN MENU", "--menu", "Choose an action:", "12", "50", "4", "1",
                "Verify FLASH Memory Area with a File", "2", "Save FLASH Memory Area to a File", "3",
                "Update FLASH Memory Area from a File", "4", "Exit Program"},
               {}, cwd))
    return f;
  f.first = p.settle(400, 5000);
  measure_moves(p, down_key, 3, &f);
  return f;
}

// dialog's file selection moves its focus oddly between its parts; its
// menu of the same 500 names, 14 rows shown, is the list that compares.
move_figures dialog_file_list(const fs::path& folder) {
  move_figures f;
  if (!installed("dialog")) return f;
  std::vector<std::string> args = {"dialog", "--no-items", "--menu", "Files:", "20", "70", "14"};
  char name[32];
  for (int i = 0; i < 500; ++i) {
    snprintf(name, sizeof name, "IMG%04d.BIO", i);
    args.push_back(name);
  }
  pty_program p;
  if (!p.start(args, {}, folder)) return f;
  f.first = p.settle(400, 5000);
  measure_moves(p, down_key, 30, &f);
  return f;
}

move_figures mc_file_list(const fs::path& folder, const fs::path& home) {
  move_figures f;
  if (!installed("mc")) return f;
  pty_program p;
  if (!p.start({"mc", "--nosubshell", "--nomouse", folder.string(), folder.string()},
               {"HOME=" + home.string(), "MC_SKIN=default"}, folder))
    return f;
  f.first = p.settle(600, 8000);
  measure_moves(p, down_key, 30, &f);
  return f;
}

std::string korvane_path() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = 0;
  fs::path bin = fs::path(self).parent_path().parent_path() / "korvane";
  return fs::exists(bin) ? bin.string() : "";
}

void print_move(const char* what, const move_figures& f) {
  if (!f.ran) {
    printf("paint: %s: not run (not installed)\n", what);
    return;
  }
  printf("paint: %s: first frame %zu bytes; per Down %zu bytes typically (%.2f %% of the first frame), "
         "%.0f on average, %zu at most\n",
         what, f.first, f.median, f.first ? 100.0 * f.median / f.first : 0.0, f.per_move, f.largest);
}

int real_screens() {
  std::string bin = korvane_path();
  if (bin.empty()) {
    printf("paint: korvane not found beside the bench folder\n");
    return 1;
  }
  char tmpl[] = "/tmp/bench_paint.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  fs::path top = tmpl;
  fs::path machine = top / "machine", folder = top / "files", home = top / "home";
  fs::create_directories(machine);
  fs::create_directories(folder);
  fs::create_directories(home);
  {
    std::ofstream ini(machine / "machine.ini");
    for (int a = 1; a <= 6; ++a) ini << "[area " << a << "]\ntype = " << a << "\nsize = 65536\nname = Area " << a << "\n";
  }
  char name[32];
  for (int i = 0; i < 500; ++i) {
    snprintf(name, sizeof name, "IMG%04d.BIO", i);
    std::ofstream(machine / name) << "x";
    std::ofstream(folder / name) << "x";
  }
  move_figures main_menu = korvane_main_menu(bin, machine);
  move_figures area_menu = korvane_area_menu(bin, machine);
  move_figures file_list = korvane_file_list(bin, machine);
  move_figures d_menu = dialog_menu(folder);
  move_figures d_files = dialog_file_list(folder);
  move_figures mc_files = mc_file_list(folder, home);
  fs::remove_all(top);

  print_move("korvane main menu (with its help box)", main_menu);
  print_move("korvane area menu of six areas", area_menu);
  print_move("korvane file list of 500 files", file_list);
  print_move("dialog --menu of the same four entries", d_menu);
  print_move("dialog --menu of the 500 names", d_files);
  print_move("mc file panel over the 500 files", mc_files);
  if (!main_menu.ran || !file_list.ran) return 1;
  printf("RESULT | main menu first frame (bytes) | %zu | -\n", main_menu.first);
  printf("RESULT | main menu Down (%% of its first frame) | %.2f | -\n", 100.0 * main_menu.median / main_menu.first);
  // dialog's menu has no help box: the menu's own part is what compares.
  printf("RESULT | main menu Down: menu, help text (bytes; dialog's menu) | %zu, %zu (%s) | menu <= dialog\n",
         main_menu.median - main_menu.below, main_menu.below,
         d_menu.ran ? std::to_string(d_menu.median).c_str() : "-");
  printf("RESULT | area menu Down; Down that moves the help box (bytes) | %zu; %zu | -\n", area_menu.median,
         area_menu.largest);
  printf("RESULT | file list of 500 Down, scrolling (bytes; dialog, mc) | %zu, %zu (%s; %s) | -\n",
         file_list.median, file_list.largest,
         d_files.ran ? (std::to_string(d_files.median) + ", " + std::to_string(d_files.largest)).c_str() : "-",
         mc_files.ran ? (std::to_string(mc_files.median) + ", " + std::to_string(mc_files.largest)).c_str() : "-");
  return 0;
}

}  // namespace

int main() {
  int status = real_screens();

  console_open_headless();
  host_video_reset(host_display::vga);
  no_mouse = -1;
  term_writer writer;
  // 2. A full 80 x 50 repaint of a busy screen: every cell a different
  // character, colours changing every few cells.
  ui_start(dflag_no_pointer | dflag_tall);
  for (int r = 0; r < 50; ++r) {
    for (int c = 0; c < 80; ++c) {
      uint8_t ch = static_cast<uint8_t>(0x20 + (r * 80 + c) % 224);
      uint8_t attr = static_cast<uint8_t>(((r + c / 5) * 17) & 0xFF);
      put_chars(ch, attr, 1, static_cast<int16_t>(r), static_cast<int16_t>(c));
    }
  }
  const int rounds = 2000;
  std::string out;
  size_t bytes = 0;
  double t0 = cpu_seconds();
  for (int i = 0; i < rounds; ++i) {
    writer.invalidate();
    out.clear();
    writer.render(current_screen(50), out);
    bytes += out.size();
  }
  double writer_s = cpu_seconds() - t0;
  // The reference: copying the cells and the bytes out, nothing decided.
  std::vector<uint8_t> copy(80 * 50 * 2);
  std::string ref;
  t0 = cpu_seconds();
  for (int i = 0; i < rounds; ++i) {
    memcpy(copy.data(), host_video_cells(), copy.size());
    ref.assign(reinterpret_cast<const char*>(copy.data()), copy.size());
    ref.append(out.size() - copy.size(), ' ');
  }
  double copy_s = cpu_seconds() - t0;
  printf("paint: full 80 x 50 repaint through the writer: %.1f us CPU per frame, %zu bytes per frame\n",
         writer_s / rounds * 1e6, bytes / rounds);
  printf("paint: reference (copy of the cells and the same number of bytes): %.1f us; ratio %.1f\n",
         copy_s / rounds * 1e6, copy_s > 0 ? writer_s / copy_s : 0.0);
  ui_stop();
  return status;
}
