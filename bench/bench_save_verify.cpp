// Saving and verifying a 16 MiB area with korvane as a whole program, start
// to exit, against the tools a user would use instead on the same bytes, each
// a whole process too:
//   save    korvane saves the area into C:\BIG.BIO (a chain of 256 files)
//   cp      `cp` of that chain's 256 files into a new folder
//   verify  korvane verifies the area against the chain (it must pass)
//   cmp     `cmp` of the area file against a copy of its bytes
// Each round runs the four in turn, on one disk (a new folder under FOLDER,
// default $TMPDIR or /tmp); the best and median of each one's time and
// processor time (user and system, from its exit) are printed with the
// ratios save/cp and verify/cmp. Goal: at most 1.5 each (best time).
//
//   bench_save_verify [ROUNDS] [FOLDER]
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
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
extern char** environ;

namespace {

const uint32_t area_size = 16u << 20;
fs::path g_root;

[[noreturn]] void fail(const std::string& what) {
  fprintf(stderr, "bench_save_verify: %s\n", what.c_str());
  std::error_code ec;
  if (!g_root.empty()) fs::remove_all(g_root, ec);
  exit(1);
}

struct timing {
  double wall, cpu;  // milliseconds
};

double now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs a whole program in `cwd` with stdin and stdout from and to /dev/null
// and the extra environment `env`; fails the benchmark unless it exits 0.
timing timed_run(const std::vector<std::string>& args, const fs::path& cwd,
                 const std::vector<std::string>& env = {}) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.push_back(*e);
  env_strings.insert(env_strings.end(), env.begin(), env.end());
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
  fs::path old = fs::current_path();
  fs::current_path(cwd);
  double t0 = now_ms();
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  fs::current_path(old);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) fail("cannot run " + args[0]);
  int status = 0;
  rusage ru;
  memset(&ru, 0, sizeof ru);
  wait4(pid, &status, 0, &ru);
  double wall = now_ms() - t0;
  double cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
               (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail(args[0] + " ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
  return {wall, cpu};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The keys from korvane's start to the path typed into a file dialog.
std::string path_keys(const char* path) {
  std::string s;
  for (int i = 0; i < 100; ++i) s += "key 5300\n";  // Del
  s += "text ";
  for (const char* p = path; *p; ++p) s += *p == '\\' ? std::string("\\\\") : std::string(1, *p);
  return s + "\nkey 1C0D\n";
}
// Title, Save, the area, the path, the information dialog, Exit Program.
const std::string save_script = "key 1C0D\nkey 5000\nkey 1C0D\nkey 1C0D\n" + path_keys("C:\\BIG.BIO") +
                                "key 1C0D\nkey 5000\nkey 5000\nkey 1C0D\n";
// Title, Verify, the area, the path, the result (snapped), Exit Program.
const std::string verify_script = "key 1C0D\nkey 1C0D\nkey 1C0D\n" + path_keys("C:\\BIG.BIO") +
                                  "snap\nkey 1C0D\nkey 5000\nkey 5000\nkey 5000\nkey 1C0D\n";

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

void ratio_line(const char* name, const char* measure, const figures& a, const figures& b) {
  double r = best(a.wall) / best(b.wall);
  printf("  %-11s %5.2f %7.2f %6.2f %7.2f   goal <= 1.5 (best time): %s\n", name, r,
         median(a.wall) / median(b.wall), best(a.cpu) / best(b.cpu), median(a.cpu) / median(b.cpu),
         r <= 1.5 ? "met" : "NOT met");
  printf("RESULT | %s | %.2f | <= 1.5\n", measure, r);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 5;
  if (rounds < 1) rounds = 1;
  const char* base = argc > 2 ? argv[2] : getenv("TMPDIR");
  if (!base || !*base) base = "/tmp";
  fs::path korvane = fs::canonical("/proc/self/exe").parent_path().parent_path() / "korvane";
  if (!fs::exists(korvane)) fail(korvane.string() + " not found");
  std::string tmpl = std::string(base) + "/kv_bench_save_XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) fail("cannot make a folder in " + std::string(base));
  g_root = buf.data();
  const fs::path m = g_root / "m", c = g_root / "c", copy = g_root / "copy";
  fs::create_directories(m);
  fs::create_directories(c);
  char ini[128];
  snprintf(ini, sizeof ini, "[area 1]\ntype = 1\nsize = %u\nname = Big Area\n", (unsigned)area_size);
  write_file(m / "machine.ini", ini);
  std::string data(area_size, '\0');
  for (uint32_t i = 0; i < area_size; ++i) data[i] = (char)(i * 7 + (i >> 16));
  write_file(m / "area1.bin", data);
  write_file(g_root / "data.bin", data);
  write_file(g_root / "save.txt", save_script);
  write_file(g_root / "verify.txt", verify_script);
  const std::vector<std::string> machine = {"KORVANE_MACHINE=" + m.string(), "KORVANE_FAST_TIME=1"};

  figures save, cp, verify, cmp;
  for (int r = 0; r < rounds; ++r) {
    for (const auto& e : fs::directory_iterator(c)) fs::remove(e.path());
    std::vector<std::string> env = machine;
    env.push_back("KORVANE_INPUT=" + (g_root / "save.txt").string());
    save.add(timed_run({korvane.string()}, c, env));
    std::vector<std::string> chain = {"cp"};
    uint64_t total = 0;
    for (const auto& e : fs::directory_iterator(c)) {
      chain.push_back(e.path().string());
      total += fs::file_size(e.path());
    }
    if (chain.size() != 257 || total != area_size + 128u * 256u)
      fail("the save wrote " + std::to_string(chain.size() - 1) + " files of " + std::to_string(total) + " bytes");
    fs::remove_all(copy);
    fs::create_directories(copy);
    chain.push_back(copy.string());
    cp.add(timed_run(chain, g_root));

    fs::remove(m / "screens.txt");
    env = machine;
    env.push_back("KORVANE_INPUT=" + (g_root / "verify.txt").string());
    verify.add(timed_run({korvane.string()}, c, env));
    if (read_file(m / "screens.txt").find("PASSED") == std::string::npos) fail("the verify did not pass");
    cmp.add(timed_run({"cmp", (m / "area1.bin").string(), (g_root / "data.bin").string()}, g_root));
  }
  std::error_code ec;
  fs::remove_all(g_root, ec);

  printf("bench_save_verify: korvane saving a %u MiB area as a chain of 256 files and verifying it, "
         "start to exit; %d rounds\n", (unsigned)(area_size >> 20), rounds);
  printf("  %-11s %17s %17s\n", "ms", "time", "processor");
  printf("  %-11s %8s %8s %8s %8s\n", "", "best", "median", "best", "median");
  const struct {
    const char* name;
    const figures* f;
  } rows[] = {{"save", &save}, {"cp chain", &cp}, {"verify", &verify}, {"cmp", &cmp}};
  for (const auto& row : rows)
    printf("  %-11s %8.1f %8.1f %8.1f %8.1f\n", row.name, best(row.f->wall), median(row.f->wall),
           best(row.f->cpu), median(row.f->cpu));
  printf("  %-11s %5s %7s %6s %7s\n", "ratio", "best", "median", "best", "median");
  ratio_line("save/cp", "save 16 MiB, whole program / cp of the chain", save, cp);
  ratio_line("verify/cmp", "verify 16 MiB, whole program / cmp", verify, cmp);
  return 0;
}
