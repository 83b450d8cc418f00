/*
 * Supports whole-program tests. run_program forks a child whose stdin is /dev/null and whose
 * stdout and stderr go to two pipes, then execs the program and reads both streams until they
 * close before reaping the child. An optional watchdog thread waits on a condition variable for
 * the timeout. If the run is still not marked ended by then, it kills the child's process group;
 * the main thread sets that flag under the mutex only after waitpid. temp_dir owns a mkdtemp
 * folder that its destructor removes with all its contents, and make_header and header_bytes build
 * the raw bytes of an area_image for test image files.
 */
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

extern char** environ;

namespace kvtest {

namespace fs = std::filesystem;

// Reads until end of file or a read error, so it returns only once every holder of the pipe's
// write end has closed it.
static std::string slurp_fd(int fd) {
  std::string data;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
  return data;
}

run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const fs::path& cwd, const std::vector<std::string>& env, int timeout_s,
                       bool modes_bind) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    // No controlling terminal: the programs must behave as they do in CI.
    setsid();
    // Exit status 126 here and 127 after a failed execv let the parent tell a folder it could not
    // enter from a program that could not start.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    if (modes_bind) {
      // Out of the bounding set, they are not had again at exec. Without
      // the right to drop them (not root) they were never had.
      const int mode_overrides[] = {1 /* CAP_DAC_OVERRIDE */, 2 /* CAP_DAC_READ_SEARCH */,
                                    3 /* CAP_FOWNER */, 9 /* CAP_LINUX_IMMUTABLE */};
      for (int cap : mode_overrides) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent closes its copies of the write ends; otherwise slurp_fd would never see end of
  // file, because the parent would still hold a writer.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // The child leads a process group of its own (setsid): the whole group goes.
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  std::thread watchdog;
  if (timeout_s > 0)
    watchdog = std::thread([&] {
      std::unique_lock<std::mutex> lock(m);
      // wait_for with a predicate returns false only when the time runs out with ended still
      // false; the negative pid sends SIGKILL to the whole group that setsid created.
      if (!cv.wait_for(lock, std::chrono::seconds(timeout_s), [&] { return ended; })) kill(-pid, SIGKILL);
    });
  run_result result;
  // stderr is drained on a second thread while this one drains stdout, so a child that fills the
  // pipe not being read cannot block both sides.
  std::thread err_reader([&] { result.err = slurp_fd(err_pipe[0]); });
  result.out = slurp_fd(out_pipe[0]);
  err_reader.join();
  close(out_pipe[0]);
  close(err_pipe[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // ended is set under the mutex before notifying, so the watchdog either sees it in its predicate
  // or is woken; without this the join would wait out the full timeout.
  if (watchdog.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m);
      ended = true;
    }
    cv.notify_one();
    watchdog.join();
  }
  // A death by signal becomes 128 plus the signal number, for example SIGKILL (9) from the
  // watchdog gives 137.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

temp_dir::temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "korvane-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the string's own buffer, so pattern then holds the created
  // path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

temp_dir::~temp_dir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

area_image make_header(const char* title, uint8_t type, uint32_t area_size, uint32_t start,
                       uint32_t length, bool last, const char* next) {
  area_image h;
  // Zeroing the whole struct, padding included, leaves every field not set below at zero and makes
  // header_bytes give the same bytes on each call.
  std::memset(&h, 0, sizeof h);
  std::strncpy(h.image_title, title, sizeof h.image_title - 1);
  h.bios_info_data.logical_area_type = type;
  h.bios_info_data.logical_area_size = area_size;
  h.bios_info_data.file_indicator = 1;
  std::strncpy(h.bios_info_data.log_area_str, "System BIOS", sizeof h.bios_info_data.log_area_str);
  std::strncpy(h.time_stamp, "12/13/26-10:30", sizeof h.time_stamp - 2);
  h.start_addr = start;
  h.file_data_len = length;
  h.log_area_type = type;
  // The last file in a chain is marked 0xFF, not 1.
  h.last_file_ind = last ? 0xFF : 0;
  std::memcpy(h.flash_keyword, "FLASH", 6);
  std::strncpy(h.next_file, next, sizeof h.next_file - 1);
  return h;
}

std::string header_bytes(const area_image& header) {
  return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

}  // namespace kvtest
