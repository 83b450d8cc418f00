// What the size of an area costs korvane as a whole program, for areas of
// 64 KB, 1, 16 and 32 MiB on the virtual PC:
//   start   korvane started on the machine, then Exit Program at once (the
//           boot looks at the area file and reads none of it)
//   save    korvane saving the area into C:\A.BIO (a chain of 64 KB files)
// For each, the best and median time and the peak resident memory (the
// kernel's maximum RSS of the process, from its exit). Goals: start-up at
// every size within 1.2 x the start-up at 64 KB (best times: the least
// disturbed by a busy machine); the peak memory of a save the same at every
// size (the area is read 64 KB at a time, never held).
// A size the machine profile refuses is reported as refused.
//
//   bench_area_size [ROUNDS] [FOLDER]
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
extern char** environ;

namespace {

fs::path g_root;

[[noreturn]] void fail(const std::string& what) {
  fprintf(stderr, "bench_area_size: %s\n", what.c_str());
  std::error_code ec;
  if (!g_root.empty()) fs::remove_all(g_root, ec);
  exit(1);
}

struct run {
  int status;
  double wall_ms;
  long max_rss_kb;
};

double now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs korvane in `cwd` with stdin, stdout and stderr on /dev/null.
run timed_run(const std::string& program, const fs::path& cwd, const std::vector<std::string>& env) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.push_back(*e);
  env_strings.insert(env_strings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string p = program;
  char* argv[] = {p.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  fs::path old = fs::current_path();
  fs::current_path(cwd);
  double t0 = now_ms();
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv, envp.data());
  fs::current_path(old);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) fail("cannot run " + program);
  int status = 0;
  rusage ru;
  memset(&ru, 0, sizeof ru);
  wait4(pid, &status, 0, &ru);
  double wall = now_ms() - t0;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), wall, ru.ru_maxrss};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
}

const std::string exit_script = "key 1C0D\nkey 5000\nkey 5000\nkey 5000\nkey 1C0D\n";

// Title, Save, the area, the path, the information dialog, Exit Program.
std::string save_script() {
  std::string s = "key 1C0D\nkey 5000\nkey 1C0D\nkey 1C0D\n";
  for (int i = 0; i < 100; ++i) s += "key 5300\n";
  return s + "text C:\\\\A.BIO\nkey 1C0D\nkey 1C0D\nkey 5000\nkey 5000\nkey 1C0D\n";
}

double best(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct size_figures {
  uint32_t size;
  bool refused = false;
  std::vector<double> start_ms, save_ms;
  long start_rss_kb = 0, save_rss_kb = 0;  // the largest over the rounds
};

std::string size_name(uint32_t size) {
  return size >= (1u << 20) ? std::to_string(size >> 20) + " MiB" : std::to_string(size >> 10) + " KB";
}

fs::path machine_folder(uint32_t size) { return g_root / ("m" + std::to_string(size)); }
fs::path chain_folder(uint32_t size) { return g_root / ("c" + std::to_string(size)); }

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 25;
  if (rounds < 1) rounds = 1;
  const char* base = argc > 2 ? argv[2] : getenv("TMPDIR");
  if (!base || !*base) base = "/tmp";
  fs::path korvane = fs::canonical("/proc/self/exe").parent_path().parent_path() / "korvane";
  if (!fs::exists(korvane)) fail(korvane.string() + " not found");
  std::string tmpl = std::string(base) + "/kv_bench_area_XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) fail("cannot make a folder in " + std::string(base));
  g_root = buf.data();
  write_file(g_root / "exit.txt", exit_script);
  write_file(g_root / "save.txt", save_script());

  std::vector<size_figures> sizes;
  for (uint32_t size : {65536u, 1u << 20, 16u << 20, 32u << 20}) {
    size_figures f;
    f.size = size;
    fs::path m = machine_folder(size), c = chain_folder(size);
    fs::create_directories(m);
    fs::create_directories(c);
    write_file(m / "machine.ini", "[area 1]\ntype = 1\nsize = " + std::to_string(size) + "\nname = Big Area\n");
    // Written 64 KB at a time: a program started by posix_spawn (vfork,
    // then exec) is charged the peak memory this process ever had, so a
    // copy of the area held here would show in korvane's figure.
    std::ofstream out(m / "area1.bin", std::ios::binary | std::ios::trunc);
    std::string piece(65536, '\0');
    for (uint32_t at = 0; at < size; at += 65536) {
      for (uint32_t i = 0; i < 65536; ++i) piece[i] = (char)((at + i) * 7 + ((at + i) >> 16));
      out.write(piece.data(), (std::streamsize)std::min<uint32_t>(65536, size - at));
    }
    sizes.push_back(f);
  }
  // Each round starts korvane at every size, then saves at every size: a
  // start right after a large save ran slower whatever its own size (the
  // caches the save went through), so every timed start follows a start,
  // the first one an untimed start of its own, in an order that turns from
  // round to round. Each save's files are written back before anything else
  // runs, untimed.
  // The starts run in one empty folder, the same for every size: korvane
  // looks for its splash picture in its start folder, and only the area's
  // size is to differ between them.
  const fs::path start_folder = g_root / "start";
  fs::create_directories(start_folder);
  auto env_with = [&](uint32_t size, const char* script) {
    return std::vector<std::string>{"KORVANE_MACHINE=" + machine_folder(size).string(), "KORVANE_FAST_TIME=1",
                                    "KORVANE_INPUT=" + (g_root / script).string()};
  };
  for (int r = 0; r < rounds; ++r) {
    timed_run(korvane.string(), start_folder, env_with(sizes[0].size, "exit.txt"));
    for (size_t k = 0; k < sizes.size(); ++k) {
      size_figures& f = sizes[(r + k) % sizes.size()];
      if (f.refused) continue;
      run s = timed_run(korvane.string(), start_folder, env_with(f.size, "exit.txt"));
      if (s.status == 2) {  // the profile refuses an area of this size
        f.refused = true;
        continue;
      }
      if (s.status != 0) fail("korvane ended with status " + std::to_string(s.status) + " at " + size_name(f.size));
      f.start_ms.push_back(s.wall_ms);
      f.start_rss_kb = std::max(f.start_rss_kb, s.max_rss_kb);
    }
    for (size_figures& f : sizes) {
      if (f.refused) continue;
      fs::path c = chain_folder(f.size);
      for (const auto& e : fs::directory_iterator(c)) fs::remove(e.path());
      run v = timed_run(korvane.string(), c, env_with(f.size, "save.txt"));
      if (v.status != 0) fail("the save ended with status " + std::to_string(v.status) + " at " + size_name(f.size));
      uint64_t total = 0;
      for (const auto& e : fs::directory_iterator(c)) total += fs::file_size(e.path());
      if (total != f.size + 128ull * ((f.size + 65535) / 65536))
        fail("the save wrote " + std::to_string(total) + " bytes");
      f.save_ms.push_back(v.wall_ms);
      f.save_rss_kb = std::max(f.save_rss_kb, v.max_rss_kb);
      sync();
    }
  }
  std::error_code ec;
  fs::remove_all(g_root, ec);

  printf("bench_area_size: korvane started then Exit Program, and saving the area, by area size; %d rounds\n",
         rounds);
  printf("  %-8s %17s %10s %17s %10s\n", "area", "start ms", "start RSS", "save ms", "save RSS");
  printf("  %-8s %8s %8s %10s %8s %8s %10s\n", "", "best", "median", "peak MB", "best", "median", "peak MB");
  for (const size_figures& f : sizes) {
    if (f.refused) {
      printf("  %-8s refused by the machine profile\n", size_name(f.size).c_str());
      continue;
    }
    printf("  %-8s %8.1f %8.1f %10.1f %8.1f %8.1f %10.1f\n", size_name(f.size).c_str(), best(f.start_ms),
           median(f.start_ms), f.start_rss_kb / 1024.0, best(f.save_ms), median(f.save_ms),
           f.save_rss_kb / 1024.0);
  }
  const size_figures& small = sizes[0];
  for (size_t k = 1; k < sizes.size(); ++k) {
    const size_figures& f = sizes[k];
    if (f.refused) continue;
    // The starts of one round ran back to back, so their ratio is free of
    // the machine's drift; the median over the rounds is the figure (the
    // best times of 5 ms processes wander by a millisecond).
    std::vector<double> ratios;
    for (size_t i = 0; i < f.start_ms.size() && i < small.start_ms.size(); ++i)
      ratios.push_back(f.start_ms[i] / small.start_ms[i]);
    printf("  start-up at %s / at 64 KB: best times %.2f, median of the rounds' ratios %.2f\n",
           size_name(f.size).c_str(), best(f.start_ms) / best(small.start_ms), median(ratios));
    printf("RESULT | start-up at %s / at 64 KB (median of rounds) | %.2f | <= 1.2\n", size_name(f.size).c_str(),
           median(ratios));
    printf("RESULT | peak memory of a save at %s - at 64 KB | %.1f MB | 0\n", size_name(f.size).c_str(),
           (f.save_rss_kb - small.save_rss_kb) / 1024.0);
  }
  return 0;
}
