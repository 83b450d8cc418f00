// The input side of the UI engine on a terminal.
//
//   bench_input            measures, on a pseudo-terminal: the CPU a dialog
//                          uses while it waits for input, and the time from a
//                          key reaching the terminal to its frame being written
//   bench_input --demo [/t] [/m] [/p] [/b]
//                          the demo: a menu, then a form with a text field, a
//                          number field, a list and buttons (run it in a
//                          terminal or tmux; keyboard and mouse), with
//                          korvane's display options
//   bench_input --waiting  the program the measurement drives (the form)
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
#include <string>
#include <vector>

#include "korvane/ui/input/ui_input.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/host/host_main.h"
#include "platform/platform.h"

namespace {

// ---------------------------------------------------------------- the demo

char menu_texts[3][32] = {"Fill in the form", "About this demo", "Exit"};

int16_t run_menu() {
  static ui_group g;
  static ui_item items[3];
  static const char* helps[3] = {
      "Opens a form with a text field, a number field, a list and buttons.",
      "Shows what this demo is for.", "Leaves the demo."};
  g = ui_group{};
  g.text = "Choose with the arrows and Enter, or double-click.";
  g.items = &items[0];
  for (int i = 0; i < 3; i++) {
    items[i] = ui_item{};
    items[i].kind = kind_text;
    items[i].label_row = i == 0 ? -1 : (int16_t)(2 + i);
    items[i].label_col = 2;
    items[i].field_row = 0;
    items[i].size = 30;
    items[i].value = menu_texts[i];
    items[i].flags = item_read_only | item_exit_on_enter | item_exit_on_double_click;
    items[i].help = helps[i];
    if (i < 2) items[i].next = &items[i + 1];
    if (i > 0) items[i].prev = &items[i - 1];
  }
  int16_t h = win_create(style_dialog, opt_auto_help, "MAIN MENU", &g, nullptr);
  if (h < 0) return -1;
  win_show(h);
  ui_event ev{};
  int16_t choice = -1;
  for (;;) {
    win_run(h, &ev);
    if (ev.kind == ev_end_enter || ev.kind == ev_double_click) {
      for (int i = 0; i < 3; i++)
        if (ev.item == &items[i]) choice = (int16_t)i;
      break;
    }
  }
  win_destroy(h);
  return choice;
}

void message(const char* title, const char* text, int16_t style = style_dialog) {
  ui_group g{};
  g.text = text;
  ui_button ok{};
  ok.text = "OK";
  ok.value = 1;
  ok.key = key_enter_code;
  int16_t h = win_create(style, 0, title, &g, &ok);
  if (h < 0) return;
  win_show(h);
  ui_event ev{};
  win_run(h, &ev);
  win_destroy(h);
}

struct form {
  ui_group g{}, g2{};
  ui_item name{}, size{}, list{};
  ui_button ok{}, cancel{}, clear{};
  char name_buf[41] = "Korvane";
  int32_t size_value = 131072;
  int16_t colour = 2;
  int16_t h = -1;

  void create() {
    g.text = "A demo of the text UI engine. Tab and Shift-Tab move between the fields and the "
             "buttons; F1 shows the help of the focused field.";
    g.next = &g2;
    g2.prev = &g;
    g.items = &name;
    name.next = &size;
    size.prev = &name;
    name.kind = kind_text;
    name.label_row = -1;
    name.label = "Name:";
    name.field_row = 0;
    name.field_col = 8;
    name.width = 20;
    name.size = 40;
    name.value = name_buf;
    name.help = "Any text of up to 40 characters; Ins switches between insert and overwrite.";
    size.kind = kind_long;
    size.label_row = -1;
    size.label = "Size:";
    size.field_row = 0;
    size.field_col = 8;
    size.size = 10;
    size.value = &size_value;
    size.help = "A number: digits only.";
    g2.text = "Colour (a letter picks the marked one, a double click chooses):";
    g2.items = &list;
    list.kind = kind_list;
    list.label_row = -1;
    list.field_row = 0;
    list.field_col = 2;
    list.width = 16;
    list.size = 5;
    list.value = &colour;
    list.choices = "~Red\n~Green\n~Blue\n~Cyan\n~Magenta\n~Yellow\n~White\nBl~ack\n~Orange\n~Purple";
    list.flags = item_exit_on_double_click;
    list.help = "Up, Down, PgUp, PgDn, Home and End move through the list; the mouse works on "
                "its rows and its scroll bar.";
    ok.text = "OK";
    ok.value = 1;
    ok.key = key_enter_code;
    ok.help = "Takes the values.";
    ok.next = &cancel;
    cancel.prev = &ok;
    cancel.text = "Cancel";
    cancel.value = 2;
    cancel.key = key_esc;
    cancel.help = "Leaves the form.";
    cancel.next = &clear;
    clear.prev = &cancel;
    clear.text = "C~lear";
    clear.value = 3;
    clear.key = 0x2600;  // Alt-L
    clear.help = "Empties the name.";
    h = win_create(style_dialog, 0, "FORM", &g, &ok);
  }
};

void run_form() {
  form f;
  f.create();
  if (f.h < 0) return;
  win_show(f.h);
  ui_event ev{};
  for (;;) {
    win_run(f.h, &ev);
    if (ev.kind == 3) {
      f.name_buf[0] = 0;
      win_update_item(f.h, &f.name);
      continue;
    }
    break;
  }
  char text[200];
  static const char* colours[] = {"Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "White", "Black",
                                  "Orange", "Purple"};
  if (ev.kind == 1 || ev.kind == ev_double_click)
    snprintf(text, sizeof text, "Name: %s\nSize: %ld\nColour: %s", f.name_buf, (long)f.size_value,
             colours[f.colour]);
  else
    snprintf(text, sizeof text, "The form was left without taking the values.");
  win_destroy(f.h);
  message("Message", text);
}

int demo_main(int argc, char** argv) {
  // The display options of korvane: /m mono, /p no mouse, /t tall, /b BIOS output.
  int16_t flags = 0;
  for (int i = 2; i < argc; i++) {
    const char* a = argv[i];
    if ((a[0] == '/' || a[0] == '-') && a[1] && !a[2]) {
      switch (a[1] | 0x20) {
        case 'm': flags |= dflag_mono; break;
        case 'p': flags |= dflag_no_pointer; break;
        case 't': flags |= dflag_tall; break;
        case 'b': flags |= dflag_bios_output; break;
        default: break;
      }
    }
  }
  if (ui_start(flags) != 0) return 1;
  ui_group bg{};
  bg.text = "\n\n   Korvane text UI demo: keyboard and mouse.";
  int16_t back = win_create(style_backdrop, 0, "KORVANE UI DEMO", &bg, nullptr);
  win_show(back);
  for (;;) {
    int16_t c = run_menu();
    if (c == 0) run_form();
    else if (c == 1)
      message("About", "This demo runs the dialog engine of korvane on the host's virtual PC: the same "
                       "windows, keys and mouse as on DOS.");
    else break;
  }
  ui_stop();
  video_set_cursor_shape(6, 7);
  return 0;
}

int waiting_main(int, char**) {
  if (ui_start(0) != 0) return 1;
  run_form();
  ui_stop();
  return 0;
}

// ---------------------------------------------------------------- measuring

double now_s() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// CPU seconds a process has run (the scheduler's count, in nanoseconds).
double cpu_of(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/schedstat", (int)pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  unsigned long long ns = 0;
  int n = fscanf(f, "%llu", &ns);
  fclose(f);
  return n == 1 ? (double)ns / 1e9 : -1;
}

// Times the program has been switched in since it started: each wake-up
// from a wait, and each time it was put aside to let another run.
long long switches_of(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long long total = 0, n;
  while (fgets(line, sizeof line, f)) {
    if (sscanf(line, "voluntary_ctxt_switches: %lld", &n) == 1) total += n;
    else if (sscanf(line, "nonvoluntary_ctxt_switches: %lld", &n) == 1) total += n;
  }
  fclose(f);
  return total;
}

// Reads what the program wrote; returns the bytes read within `timeout_s`.
size_t drain(int fd, double timeout_s, double* first_byte_at = nullptr) {
  size_t total = 0;
  double end = now_s() + timeout_s;
  for (;;) {
    double left = end - now_s();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, (int)(left * 1000) + 1);
    if (r <= 0) break;
    char buf[65536];
    ssize_t got = read(fd, buf, sizeof buf);
    if (got <= 0) break;
    if (total == 0 && first_byte_at) *first_byte_at = now_s();
    total += (size_t)got;
    if (first_byte_at) {
      // A frame is one write; what follows at once belongs to it.
      end = std::min(end, now_s() + 0.02);
    }
  }
  return total;
}

int measure(const char* self, double idle_seconds) {
  int master;
  winsize ws{};
  ws.ws_row = 30;
  ws.ws_col = 100;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    perror("forkpty");
    return 1;
  }
  if (pid == 0) {
    execl(self, self, "--waiting", (char*)nullptr);
    _exit(127);
  }
  // Let it start and paint the form.
  size_t first = drain(master, 1.5);
  printf("first paint of the form: %zu bytes\n", first);

  double c0 = cpu_of(pid), t0 = now_s();
  long long s0 = switches_of(pid);
  // Keep reading (there should be nothing) for the idle interval.
  size_t idle_bytes = drain(master, idle_seconds);
  double c1 = cpu_of(pid), t1 = now_s();
  long long s1 = switches_of(pid);
  double wakeups = (double)(s1 - s0) / (t1 - t0);
  printf("waiting dialog: %lld wake-ups in %.2f s = %.2f a second (goal: none while nothing is due)\n", s1 - s0,
         t1 - t0, wakeups);
  printf("RESULT | wake-ups a second of a waiting dialog | %.2f | 0\n", wakeups);
  double share = (c1 - c0) / (t1 - t0) * 100.0;
  printf("waiting dialog: %.4f s CPU in %.2f s = %.3f %% of a core (goal <= 0.5 %%), %zu bytes written\n",
         c1 - c0, t1 - t0, share, idle_bytes);
  printf("RESULT | CPU of a waiting dialog (%% of a core) | %.3f | <= 0.5\n", share);

  // Key to frame: type into the name field, one key at a time.
  std::vector<double> lat;
  for (int i = 0; i < 60; i++) {
    const char* key = (i % 2) ? "\x7f" : "x";  // type, then Backspace: the field stays short
    double first_at = 0;
    double sent = now_s();
    if (write(master, key, 1) != 1) break;
    size_t got = drain(master, 1.0, &first_at);
    if (got == 0) continue;
    lat.push_back((first_at - sent) * 1000.0);
    usleep(20000);
  }
  std::sort(lat.begin(), lat.end());
  if (!lat.empty())
    printf("key to frame written: median %.2f ms, 90th percentile %.2f ms, max %.2f ms (%zu keys)\n",
           lat[lat.size() / 2], lat[lat.size() * 9 / 10], lat.back(), lat.size());
  if (!lat.empty()) printf("RESULT | key to frame written, median (ms) | %.2f | -\n", lat[lat.size() / 2]);

  // Leave: Esc chooses Cancel, then Enter closes the message.
  (void)!write(master, "\x1b", 1);
  drain(master, 0.5);
  (void)!write(master, "\r", 1);
  drain(master, 0.5);
  int status = 0;
  double until = now_s() + 3;
  while (waitpid(pid, &status, WNOHANG) == 0 && now_s() < until) drain(master, 0.1);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    printf("the program did not end by its keys\n");
  }
  close(master);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--demo") == 0) return host_run_program(argc, argv, demo_main, false);
  if (argc > 1 && strcmp(argv[1], "--waiting") == 0)
    return host_run_program(argc, argv, waiting_main, false);
  double seconds = 10;
  if (argc > 1) seconds = atof(argv[1]);
  if (seconds <= 0) seconds = 10;
  return measure("/proc/self/exe", seconds);
}
