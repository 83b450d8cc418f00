// Update of a 16 MiB area from a chain of 256 image files on the host (the
// unattended road: korvane as a whole program, boot included), against `cp`
// measured in the same run on the same disk: of the chain's 256 files (the
// same files and bytes the update reads) and of one 16 MiB file (the bytes it
// writes). Goal: at most 2 times `cp`. Each figure is the best of 7 runs, wall clock
// and CPU time (user + system) apart.
//
// Usage: bench_update [build folder]   (default: the folder above this program's)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/area_image.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

constexpr uint32_t area_size = 16u << 20;
constexpr uint32_t piece = 65536;
constexpr int rounds = 7;

void write_file(const fs::path& path, const char* data, size_t len) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, (std::streamsize)len);
}

// Runs a program with stdin from /dev/null; returns its exit status and adds
// its CPU time (user + system) to *cpu.
int run(const std::vector<std::string>& args, const fs::path& cwd,
        const std::vector<std::string>& env_add, double* cpu) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.push_back(*e);
  for (const std::string& e : env_add) env_strings.push_back(e);
  std::vector<char*> envp, argv;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> a = args;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::string old = fs::current_path();
  fs::current_path(cwd);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  fs::current_path(old);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  rusage ru;
  wait4(pid, &status, 0, &ru);
  *cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
         ru.ru_stime.tv_usec / 1e6;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct timing {
  double wall = 1e9, cpu = 1e9;  // the best of the runs so far
};

// Runs the program once; keeps the best wall-clock and CPU times. The CPU
// time says more on a busy machine, where the wall clock includes waits for
// a processor.
int time_run(const std::vector<std::string>& args, const fs::path& cwd,
             const std::vector<std::string>& env, timing* t) {
  double cpu = 0;
  auto t0 = std::chrono::steady_clock::now();
  int status = run(args, cwd, env, &cpu);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  t->wall = std::min(t->wall, wall);
  t->cpu = std::min(t->cpu, cpu);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // The build folder is the one above this program's own (found through
  // /proc, not argv[0], which "./bench_x" or a PATH lookup leave relative).
  fs::path build = argc > 1 ? fs::absolute(fs::path(argv[1]))
                            : fs::canonical("/proc/self/exe").parent_path().parent_path();
  fs::path korvane = build / "korvane";
  if (!fs::exists(korvane)) {
    fprintf(stderr, "bench_update: %s not found\n", korvane.c_str());
    return 1;
  }
  char tmpl[] = "/tmp/kv_bench_update_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  fs::path dir = tmpl, m = dir / "m", a = m / "A";
  fs::create_directories(a);
  std::string ini = "[service]\nrecovery = 1\n[area 1]\nsize = 16777216\nname = Big Area\n";
  write_file(m / "machine.ini", ini.data(), ini.size());

  std::vector<char> data(area_size);
  for (uint32_t i = 0; i < area_size; ++i) data[i] = (char)(i * 7 + (i >> 16));
  std::vector<char> old(area_size, (char)0x5A);
  write_file(m / "area1.bin", old.data(), old.size());
  write_file(dir / "data.bin", data.data(), data.size());

  // The chain: BIOSDEMO.REC, then P001.REC .. P255.REC.
  uint32_t files = area_size / piece;
  for (uint32_t k = 0; k < files; ++k) {
    area_image h;
    memset(&h, 0, sizeof h);
    strcpy(h.image_title, "bench");
    h.bios_info_data.logical_area_type = 1;
    h.bios_info_data.logical_area_size = area_size;
    h.start_addr = k * piece;
    h.file_data_len = piece;
    h.log_area_type = 1;
    h.last_file_ind = k + 1 == files ? 0xFF : 0;
    memcpy(h.flash_keyword, "FLASH", 6);
    if (k + 1 < files) snprintf(h.next_file, sizeof h.next_file, "P%03u.REC", k + 1);
    char name[16];
    if (k == 0) strcpy(name, "BIOSDEMO.REC");
    else snprintf(name, sizeof name, "P%03u.REC", k);
    std::string bytes((const char*)&h, sizeof h);
    bytes.append(data.data() + k * piece, piece);
    write_file(a / name, bytes.data(), bytes.size());
  }

  std::vector<std::string> chain = {"cp"};
  for (const auto& e : fs::directory_iterator(a)) chain.push_back(e.path().string());
  chain.push_back((dir / "copy").string());
  timing update, cp_one, cp_chain;
  std::vector<std::string> env = {"KORVANE_MACHINE=" + m.string(), "KORVANE_FAST_TIME=1"};
  for (int r = 0; r < rounds; ++r) {
    fs::remove(dir / "copy.bin");
    if (time_run({"cp", (dir / "data.bin").string(), (dir / "copy.bin").string()}, dir, {},
                 &cp_one) != 0)
      fprintf(stderr, "bench_update: cp failed\n");
    fs::remove_all(dir / "copy");
    fs::create_directories(dir / "copy");
    if (time_run(chain, dir, {}, &cp_chain) != 0) fprintf(stderr, "bench_update: cp failed\n");
    int status = time_run({korvane.string()}, dir, env, &update);
    if (status != 0) {
      fprintf(stderr, "bench_update: korvane exited with status %d\n", status);
      fs::remove_all(dir);
      return 1;
    }
  }
  std::ifstream in(m / "area1.bin", std::ios::binary);
  std::vector<char> after((std::istreambuf_iterator<char>(in)), {});
  bool same = after == data;
  fs::remove_all(dir);
  if (!same) {
    fprintf(stderr, "bench_update: the area does not hold the image afterwards\n");
    return 1;
  }

  printf("update of a 16 MiB area from a 256-file chain (korvane, recovery road, boot "
         "included): %.1f ms, CPU %.1f ms\n", update.wall * 1000, update.cpu * 1000);
  printf("cp of the chain's 256 files: %.1f ms, CPU %.1f ms   ratio %.2f, CPU %.2f "
         "(goal: at most 2)\n", cp_chain.wall * 1000, cp_chain.cpu * 1000,
         update.wall / cp_chain.wall, update.cpu / cp_chain.cpu);
  printf("cp of one 16 MiB file:       %.1f ms, CPU %.1f ms   ratio %.2f, CPU %.2f\n",
         cp_one.wall * 1000, cp_one.cpu * 1000, update.wall / cp_one.wall,
         update.cpu / cp_one.cpu);
  printf("RESULT | update 16 MiB, whole program / cp of the chain | %.2f | <= 2\n",
         update.wall / cp_chain.wall);
  return 0;
}
