// Saving and verifying a 16 MiB area, against the system's own tools on the
// same bytes.
//
//   bench_save_verify [ROUNDS] [FOLDER]
//
// A virtual PC with one flash area of 16 MiB lives in a new folder under
// FOLDER (default $TMPDIR, else /tmp); its drive C: is a folder beside the
// area file, on the same disk. korvane's operations run in this process on a
// headless screen, through their dialogs with scripted keys. Each round, in
// turn:
//   save    save_area of the area into C:\BIG.BIO (a chain of 256 files), the
//           chain's files deleted before
//   cat     `cat` of the area file into a new file in C: (the same bytes read
//           and written)
//   verify  verify_area of the area against that chain
//   cmp     `cmp` of the area file against a copy of it in C: (the same bytes
//           read and compared)
// and prints the best and the median of each one's time and of its processor
// time (user and system; the tools' as their exit reports it), and the
// ratios save/cat and verify/cmp of each figure. The goal, at most 1.5 each,
// is judged on the best times; on a busy machine the processor times are the
// steadier figures. The chain is checked after the
// first save (its number of files and their total size), and every verify
// must end in PASSED; otherwise the benchmark stops with status 1.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "korvane/flash/area_table.h"
#include "korvane/app/operations.h"
#include "korvane/flash/startup.h"
#include "korvane/screens/menus.h"
#include "platform/host/console.h"
#include "platform/host/term_input_host.h"
#include "platform/host/video_host.h"
#include "platform/host/vpc.h"

extern char** environ;

namespace {

const uint32_t area_size = 16u << 20;
const char* const chain_path = "C:\\BIG.BIO";
std::string g_root;

void remove_root() {
  std::error_code ec;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
  g_root.clear();
}

[[noreturn]] void fail(const std::string& what) {
  fprintf(stderr, "bench_save_verify: %s\n", what.c_str());
  exit(1);
}

double clock_ms(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
double now_ms() { return clock_ms(CLOCK_MONOTONIC); }
double cpu_ms() { return clock_ms(CLOCK_PROCESS_CPUTIME_ID); }

// One timing: the time that passed, and the processor time used (user and
// system), which the load of other programs on the machine disturbs less.
struct timing {
  double wall, cpu;
};

// ---------------------------------------------------------------- korvane

// An operation is timed from the key that confirms its last dialog to the
// moment it is done: the end of save_area (a successful save shows no
// message), or the verify's result box waiting for its key. The typing before
// is left out: the dialogs poll the DOS clock between keys, and the virtual
// PC lets the processor rest at each poll, which would time the script, not
// the operation. The confirming key and the one that closes the result box
// are given when the operation waits for them.
enum stage { stage_typing, stage_working, stage_result };
struct operation_run {
  int stage;
  double start, end, cpu_start, cpu_end;
  std::string screen;  // the screen when the result box waits
};
operation_run g_run;

std::string screen_text() {
  const uint8_t* cells = host_video_cells();
  std::string out;
  for (int r = 0; r < host_video_rows(); ++r) {
    for (int col = 0; col < 80; ++col) out += (char)cells[(r * 80 + col) * 2];
    out += '\n';
  }
  return out;
}

void operation_waits() {
  if (g_run.stage == stage_typing) {
    g_run.stage = stage_working;
    g_run.start = now_ms();
    g_run.cpu_start = cpu_ms();
  } else if (g_run.stage == stage_working) {
    g_run.end = now_ms();
    g_run.cpu_end = cpu_ms();
    g_run.stage = stage_result;
    g_run.screen = screen_text();
  } else {
    fail("the operation waits for more input than it should:\n" + screen_text());
  }
  host_key_push(0x1C0D);  // Enter
}

void script(const std::string& text) {
  std::string error;
  if (!host_script_load(text, &error)) fail("bad script: " + error);
  g_run = operation_run{stage_typing, 0, 0, 0, 0, ""};
}

// The keys of a file dialog: the field emptied, the path typed.
std::string dialog_path(const char* path) {
  std::string s;
  for (int i = 0; i < 100; ++i) s += "key 5300\n";  // Del
  s += "text ";
  for (const char* p = path; *p; ++p) s += *p == '\\' ? std::string("\\\\") : std::string(1, *p);
  return s + "\n";
}

timing timed_save() {
  // The area (Enter on the first) and the path; Enter in the information
  // dialog starts the save.
  script("key 1C0D\n" + dialog_path(chain_path) + "key 1C0D\n");
  save_area();
  double end = now_ms(), cpu_end = cpu_ms();
  if (g_run.stage != stage_working) fail("the save did not run to its end:\n" + g_run.screen);
  return {end - g_run.start, cpu_end - g_run.cpu_start};
}

timing timed_verify() {
  // The area and the path; Enter in the file dialog starts the verify.
  script("key 1C0D\n" + dialog_path(chain_path));
  verify_area();
  if (g_run.stage != stage_result) fail("the verify showed no result");
  if (g_run.screen.find("PASSED") == std::string::npos) fail("the verify did not pass:\n" + g_run.screen);
  return {g_run.end - g_run.start, g_run.cpu_end - g_run.cpu_start};
}

// ---------------------------------------------------------------- tools

timing timed_tool(const std::vector<std::string>& args, const std::string& out_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  double t0 = now_ms();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    fail("cannot run " + args[0]);
  int status = 0;
  rusage ru;
  memset(&ru, 0, sizeof ru);
  wait4(pid, &status, 0, &ru);
  double t = now_ms() - t0;
  double cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
               (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(args[0] + " failed");
  return {t, cpu};
}

// ---------------------------------------------------------------- files

// The files in `folder` other than `keep`, each with its size.
std::vector<std::pair<std::string, off_t>> files_in(const std::string& folder, const char* keep) {
  std::vector<std::pair<std::string, off_t>> out;
  DIR* d = opendir(folder.c_str());
  if (!d) fail("cannot list " + folder);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || name == keep) continue;
    struct stat st;
    if (stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back({name, st.st_size});
  }
  closedir(d);
  return out;
}

void remove_files(const std::string& folder, const char* keep) {
  for (const auto& f : files_in(folder, keep)) unlink((folder + "/" + f.first).c_str());
}

double best(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct figures {
  std::vector<double> wall, cpu;
  void add(timing t) {
    wall.push_back(t.wall);
    cpu.push_back(t.cpu);
  }
};

void ratio_line(const char* name, const figures& a, const figures& b) {
  double r = best(a.wall) / best(b.wall);
  printf("  %-11s %5.2f %7.2f %6.2f %7.2f   goal <= 1.5 (best time): %s\n", name, r,
         median(a.wall) / median(b.wall), best(a.cpu) / best(b.cpu), median(a.cpu) / median(b.cpu),
         r <= 1.5 ? "met" : "NOT met");
}

void no_bell() {}

}  // namespace

int main(int argc, char** argv) {
  // Beeps of the dialogs (a Del in an empty field) pass on the machine's
  // clock and ring no bell, even when the benchmark runs in a terminal.
  setenv("KORVANE_FAST_TIME", "1", 1);
  host_bell_hook = no_bell;
  int rounds = argc > 1 ? atoi(argv[1]) : 5;
  if (rounds < 1) rounds = 1;
  const char* base = argc > 2 ? argv[2] : getenv("TMPDIR");
  if (!base || !*base) base = "/tmp";
  std::string tmpl = std::string(base) + "/kv_bench_save_XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) fail("cannot make a folder in " + std::string(base));
  g_root = buf.data();
  atexit(remove_root);  // also when the virtual PC ends the program
  const std::string machine = g_root + "/m", c = g_root + "/c";
  mkdir(machine.c_str(), 0755);
  mkdir(c.c_str(), 0755);
  {
    FILE* f = fopen((machine + "/machine.ini").c_str(), "w");
    if (!f) fail("cannot write the machine profile");
    fprintf(f, "[area 1]\ntype = 1\nsize = %u\nname = Big Area\n", (unsigned)area_size);
    fclose(f);
  }
  // Booting creates the area file (16 MiB of a fixed pattern).
  std::string error = host_machine_load(machine);
  if (!error.empty()) fail(error);
  const std::string area_file = machine + "/area1.bin";
  host_drives_reset(c);
  console_open_headless();
  host_video_reset(host_display::vga);
  host_input_reset();
  host_script_on_exhausted(operation_waits);
  area_count = build_area_table();
  if (area_count != 1) fail("the machine offers no area");
  screens_open(option_no_pointer);

  const std::string copy = c + "/COPY.BIN", cat_out = c + "/CAT.BIN";
  timed_tool({"cp", area_file, copy}, "/dev/null");

  figures save, cat, verify, cmp;
  for (int r = 0; r < rounds; ++r) {
    remove_files(c, "COPY.BIN");
    save.add(timed_save());
    if (r == 0) {
      auto files = files_in(c, "COPY.BIN");
      uint64_t total = 0;
      for (const auto& f : files) total += (uint64_t)f.second;
      uint64_t pieces = (area_size + 65535) / 65536;
      if (files.size() != pieces || total != area_size + 128 * pieces)
        fail("the save wrote " + std::to_string(files.size()) + " files of " + std::to_string(total) +
             " bytes, not " + std::to_string(pieces) + " files of " +
             std::to_string(area_size + 128 * pieces));
    }
    unlink(cat_out.c_str());
    cat.add(timed_tool({"cat", area_file}, cat_out));
    verify.add(timed_verify());
    cmp.add(timed_tool({"cmp", area_file, copy}, "/dev/null"));
  }
  screens_close();

  printf("bench_save_verify: a %u MiB area, saved as a chain of %u files and verified; %d rounds\n",
         (unsigned)(area_size >> 20), (unsigned)((area_size + 65535) / 65536), rounds);
  printf("  %-11s %17s %17s\n", "ms", "time", "processor");
  printf("  %-11s %8s %8s %8s %8s\n", "", "best", "median", "best", "median");
  const struct {
    const char* name;
    const figures* f;
  } rows[] = {{"save", &save}, {"cat", &cat}, {"verify", &verify}, {"cmp", &cmp}};
  for (const auto& row : rows)
    printf("  %-11s %8.1f %8.1f %8.1f %8.1f\n", row.name, best(row.f->wall), median(row.f->wall),
           best(row.f->cpu), median(row.f->cpu));
  printf("  %-11s %5s %7s %6s %7s\n", "ratio", "best", "median", "best", "median");
  ratio_line("save/cat", save, cat);
  ratio_line("verify/cmp", verify, cmp);

  return 0;
}
