#include "dos_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

std::string read_text_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_text_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string unix_lines(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

std::string dosbox_program() {
  const char* env = getenv("KORVANE_DOSBOX");
  if (env && *env) return env;
  const char* path = getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    fs::path cand = fs::path(p.substr(start, end - start)) / "dosbox";
    if (access(cand.c_str(), X_OK) == 0) return cand.string();
    start = end + 1;
  }
  return "";
}

fs::path dos_test_folder(const std::string& name) {
  fs::path base = fs::path(KORVANE_DOS_TEST_ROOT) / name;
  std::error_code ec;
  fs::remove_all(base, ec);
  fs::create_directories(base);
  return base;
}

namespace {

const char* dosbox_conf =
    "[sdl]\nautolock=false\n"
    "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
    "[cpu]\ncore=normal\ncputype=386\ncycles=fixed 30000\n"
    "[mixer]\nnosound=true\n"
    "[speaker]\npcspeaker=false\n"
    "[dos]\nxms=true\nems=false\numb=true\n";

// The batch lines of one command: run it, then catch its exit status exactly
// (IF ERRORLEVEL n is true for every status >= n).
std::string batch_for(const dos_command& c, size_t n) {
  std::string s;
  if (!c.capture) return c.line + "\r\n";
  std::string id = std::to_string(n);
  s += c.line + " > OUT" + id + ".TXT\r\n";
  for (int v = 0; v < 256; ++v)
    s += "IF ERRORLEVEL " + std::to_string(v) + " SET KVRC=" + std::to_string(v) + "\r\n";
  s += "ECHO %KVRC%> RC" + id + ".TXT\r\n";
  return s;
}

}  // namespace

dos_run_result dos_run(const fs::path& folder, const std::vector<dos_command>& commands,
                       const dos_run_options& options) {
  dos_run_result result;
  std::string dosbox = dosbox_program();
  if (dosbox.empty()) {
    result.error = "dosbox not found";
    return result;
  }
  std::string batch = "@ECHO OFF\r\n";
  for (size_t i = 0; i < commands.size(); ++i) {
    std::error_code ec;
    fs::remove(folder / ("OUT" + std::to_string(i) + ".TXT"), ec);
    fs::remove(folder / ("RC" + std::to_string(i) + ".TXT"), ec);
    batch += batch_for(commands[i], i);
  }
  write_text_file(folder / "RUNIT.BAT", batch);
  fs::path conf = folder / "dosbox.conf";
  write_text_file(conf, dosbox_conf);
  if (!options.stop_file.empty()) {
    std::error_code ec;
    fs::remove(folder / options.stop_file, ec);
  }

  std::string mount = "mount c \"" + folder.string() + "\"";
  std::vector<std::string> args = {dosbox,  "-conf", conf.string(), "-noconsole", "-c", mount,
                                   "-c",    "c:",    "-c",          "call RUNIT.BAT",
                                   "-c",    "exit"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("SDL_VIDEODRIVER=", 0) == 0 || v.rfind("SDL_AUDIODRIVER=", 0) == 0 ||
        v.rfind("HOME=", 0) == 0)
      continue;
    env_strings.push_back(v);
  }
  env_strings.push_back("SDL_VIDEODRIVER=dummy");
  env_strings.push_back("SDL_AUDIODRIVER=dummy");
  env_strings.push_back("HOME=" + folder.string());  // DOSBox keeps its own settings there
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string log = (folder / "dosbox.log").string();
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);

  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawn(&pid, dosbox.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    result.error = "cannot start " + dosbox;
    return result;
  }
  for (;;) {
    int status;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bool stop = !options.stop_file.empty() &&
                read_text_file(folder / options.stop_file).find(options.stop_text) != std::string::npos;
    if (stop || elapsed > options.timeout_seconds) {
      (stop ? result.stopped : result.timed_out) = true;
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  for (size_t i = 0; i < commands.size(); ++i) {
    dos_command_result r;
    std::string id = std::to_string(i);
    r.output = unix_lines(read_text_file(folder / ("OUT" + id + ".TXT")));
    std::string code = read_text_file(folder / ("RC" + id + ".TXT"));
    if (!code.empty()) r.status = atoi(code.c_str());
    result.commands.push_back(r);
  }
  return result;
}
