/*
 * Runs a list of DOS commands in a host folder on an emulated PC, either DOSBox or QEMU booting a
 * FreeDOS diskette, and gathers each command's output and exit status. Either way the commands
 * become RUNIT.BAT, which sends a captured command's output to OUTn.TXT and its errorlevel to
 * RCn.TXT, n being the command's position in the list; read_results then reads those files from
 * the folder. DOSBox mounts the folder as C: directly. For QEMU the folder is copied with mtools
 * onto a copy of the boot diskette, the machine can be driven through its monitor socket by a list
 * of steps, and the diskette's files are copied back afterwards. Each emulator runs in a process
 * group of its own, is polled every 50 ms and is killed with its children on a timeout.
 */
#include "dos_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

// A missing or unreadable file gives an empty string, which read_results relies on for commands
// that left no files.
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

// Drops only a CR that is directly followed by LF; a lone CR stays. For example "A\r\nB\r" becomes
// "A\nB\r".
std::string unix_lines(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

namespace {

// `name` on PATH, or "".
std::string on_path(const char* name) {
  const char* path = getenv("PATH");
  // Without PATH, only the two usual system folders are searched.
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The "<=" also visits the empty element after a trailing colon, so "/a:" tries "/a/name" and
  // then "name" in the current folder.
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    fs::path cand = fs::path(p.substr(start, end - start)) / name;
    if (access(cand.c_str(), X_OK) == 0) return cand.string();
    start = end + 1;
  }
  return "";
}

std::string qemu_program() {
  // A non-empty environment setting wins over any search of PATH, as it does for dosbox_program
  // and freedos_image.
  const char* env = getenv("KORVANE_QEMU");
  if (env && *env) return env;
  return on_path("qemu-system-i386");
}

}  // namespace

std::string dosbox_program() {
  const char* env = getenv("KORVANE_DOSBOX");
  if (env && *env) return env;
  return on_path("dosbox");
}

std::string freedos_image() {
  const char* env = getenv("KORVANE_FREEDOS_IMG");
  if (env && *env) return env;
  return (fs::path(KORVANE_SOURCE_DIR) / ".." / "shared" / "freedos" / "boot-1440k.img")
      .lexically_normal()
      .string();
}

const char* dos_machine_name(dos_machine m) { return m == dos_machine::qemu ? "QEMU" : "DOSBox"; }

// QEMU runs the folder's files from the boot diskette itself, while DOSBox mounts the folder as
// C:.
std::string dos_drive(dos_machine m) { return m == dos_machine::qemu ? "A:" : "C:"; }

// An empty result means the machine can run. Otherwise the result is the first missing piece in
// the order checked: emulator, mtools programs, then a readable boot diskette.
std::string dos_machine_missing(dos_machine m) {
  if (m == dos_machine::dosbox)
    return dosbox_program().empty() ? "dosbox is not installed" : "";
  if (qemu_program().empty()) return "qemu-system-i386 is not installed (package qemu-system-x86)";
  for (const char* tool : {"mcopy", "mmd"})
    if (on_path(tool).empty()) return std::string(tool) + " is not installed (package mtools)";
  std::string img = freedos_image();
  if (access(img.c_str(), R_OK) != 0)
    return "no FreeDOS boot diskette at " + img + " (set KORVANE_FREEDOS_IMG)";
  return "";
}

// Anything left from an earlier run is wiped first; the error from removing is ignored because the
// folder may not exist yet. create_directories without an error code throws if it fails.
fs::path dos_test_folder(const std::string& name) {
  fs::path base = fs::path(KORVANE_DOS_TEST_ROOT) / name;
  std::error_code ec;
  fs::remove_all(base, ec);
  fs::create_directories(base);
  return base;
}

namespace {

// Written into the folder as dosbox.conf on each run and passed with -conf.
const char* dosbox_conf =
    "[sdl]\nautolock=false\n"
    "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
    "[cpu]\ncore=normal\ncputype=386\ncycles=fixed 30000\n"
    "[mixer]\nnosound=true\n"
    "[speaker]\npcspeaker=false\n"
    "[dos]\nxms=true\nems=false\numb=true\n";

// The batch lines of one command: run it, then catch its exit status exactly.
// FreeCOM knows %ERRORLEVEL%; DOSBox's shell does not, and takes 256 lines of
// IF ERRORLEVEL n (true for every status >= n).
std::string batch_for(const dos_command& c, size_t n, dos_machine m) {
  std::string s;
  // A command that is not captured is run as it stands and leaves no OUTn or RCn file.
  if (!c.capture) return c.line + "\r\n";
  std::string id = std::to_string(n);
  s += c.line + " > OUT" + id + ".TXT\r\n";
  if (m == dos_machine::qemu) return s + "ECHO %ERRORLEVEL%> RC" + id + ".TXT\r\n";
  // DOSBox can only test errorlevels from below, so every true test overwrites KVRC and the last
  // true one is the exact status. For example, status 3 makes the tests 0 to 3 true, so KVRC ends
  // as 3.
  for (int v = 0; v < 256; ++v)
    s += "IF ERRORLEVEL " + std::to_string(v) + " SET KVRC=" + std::to_string(v) + "\r\n";
  s += "ECHO %KVRC%> RC" + id + ".TXT\r\n";
  return s;
}

// The batch that runs every command.
std::string run_batch(const fs::path& folder, const std::vector<dos_command>& commands,
                      dos_machine m) {
  std::string batch = "@ECHO OFF\r\n";
  for (size_t i = 0; i < commands.size(); ++i) {
    std::error_code ec;
    // Old result files are removed so that a command which never runs cannot report an earlier
    // run's output or status.
    fs::remove(folder / ("OUT" + std::to_string(i) + ".TXT"), ec);
    fs::remove(folder / ("RC" + std::to_string(i) + ".TXT"), ec);
    batch += batch_for(commands[i], i, m);
  }
  return batch;
}

// Adds one result per command, in order, including commands that were not captured. A command
// without an RC file keeps its status as default-constructed. atoi reads "3\r\n" as 3.
void read_results(const fs::path& folder, size_t count, dos_run_result& result) {
  for (size_t i = 0; i < count; ++i) {
    dos_command_result r;
    std::string id = std::to_string(i);
    r.output = unix_lines(read_text_file(folder / ("OUT" + id + ".TXT")));
    std::string code = read_text_file(folder / ("RC" + id + ".TXT"));
    if (!code.empty()) r.status = atoi(code.c_str());
    result.commands.push_back(r);
  }
}

enum log_mode { log_truncate, log_append };
enum group_mode { same_group, own_group };

// Starts `args` (args[0] looked up on PATH) with `envp`, standard input from
// /dev/null and its output and errors in `log`; with own_group in a process
// group of its own, so that a timeout can end it with its children. Its pid,
// or -1.
pid_t spawn_logged(std::vector<std::string> args, char** envp, const fs::path& log, log_mode mode,
                   group_mode group) {
  std::vector<char*> argv;
  // args is taken by value and is not const, so data() gives writable strings that live until
  // posix_spawnp returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(),
                                   O_WRONLY | O_CREAT | (mode == log_append ? O_APPEND : O_TRUNC),
                                   0644);
  // Standard error goes to the same log as standard output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (group == own_group) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's pid its group id, so kill(-pid) reaches the emulator and
    // everything it starts.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  pid_t pid;
  // posix_spawnp returns an error number rather than -1 and sets pid only when it succeeds.
  int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

dos_run_result dosbox_run(const fs::path& folder, const std::vector<dos_command>& commands,
                          const dos_run_options& options) {
  dos_run_result result;
  std::string dosbox = dosbox_program();
  if (dosbox.empty()) {
    result.error = "dosbox not found";
    return result;
  }
  write_text_file(folder / "RUNIT.BAT", run_batch(folder, commands, dos_machine::dosbox));
  fs::path conf = folder / "dosbox.conf";
  write_text_file(conf, dosbox_conf);
  // A stop file left from an earlier run would otherwise end this run at once.
  if (!options.stop_file.empty()) {
    std::error_code ec;
    fs::remove(folder / options.stop_file, ec);
  }

  std::string mount = "mount c \"" + folder.string() + "\"";
  // DOSBox runs the -c commands in order: it mounts the folder, switches to C:, calls the batch
  // and then exits.
  std::vector<std::string> args = {dosbox,  "-conf", conf.string(), "-noconsole", "-c", mount,
                                   "-c",    "c:",    "-c",          "call RUNIT.BAT",
                                   "-c",    "exit"};
  std::vector<std::string> env_strings;
  // The environment is copied without the SDL driver and HOME settings, which are replaced below;
  // the dummy drivers let DOSBox run with no window or sound device.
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

  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = spawn_logged(args, envp.data(), folder / "dosbox.log", log_truncate, own_group);
  if (pid < 0) {
    result.error = "cannot start " + dosbox;
    return result;
  }
  for (;;) {
    int status;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The stop file is read again on each 50 ms round; stop_text may appear in it at any point
    // while the batch runs.
    bool stop = !options.stop_file.empty() &&
                read_text_file(folder / options.stop_file).find(options.stop_text) != std::string::npos;
    if (stop || elapsed > options.timeout_seconds) {
      (stop ? result.stopped : result.timed_out) = true;
      kill(-pid, SIGKILL);
      // Reaps the killed child so that no zombie is left behind.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Results are read even after a stop or timeout, so commands that finished still report.
  read_results(folder, commands.size(), result);
  return result;
}

// ---------------------------------------------------------------------------
// QEMU: FreeDOS on a PC with SeaBIOS.

// Runs a tool to its end with its output in `log`; its exit status, or -1.
int run_tool(const std::vector<std::string>& args, const fs::path& log) {
  // The tool inherits this process's environment, which includes MTOOLS_SKIP_CHECK once qemu_run
  // has set it. The log is appended to, so several tool runs gather in one file. A tool ended by a
  // signal counts as -1.
  pid_t pid = spawn_logged(args, environ, log, log_append, same_group);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// QEMU's human monitor on a Unix socket.
class qemu_monitor {
 public:
  ~qemu_monitor() {
    if (fd_ >= 0) close(fd_);
  }
  bool connect_to(const fs::path& socket_path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd_);
      fd_ = -1;
      return false;
    }
    // Reads the monitor's greeting up to its first prompt, so that the next command's answer
    // starts clean.
    read_to_prompt();  // the banner
    return true;
  }
  bool connected() const { return fd_ >= 0; }
  // Sends one command; what the monitor answered before its next prompt.
  std::string command(const std::string& line) {
    std::string l = line + "\n";
    if (write(fd_, l.data(), l.size()) != (ssize_t)l.size()) return "";
    return read_to_prompt();
  }

 private:
  // Blocks until the text received ends with the "(qemu) " prompt, or until the socket closes or
  // fails, in which case it returns what it has so far.
  std::string read_to_prompt() {
    std::string got;
    char buf[4096];
    for (;;) {
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return got;
      got.append(buf, (size_t)n);
      if (got.size() >= 7 && got.compare(got.size() - 7, 7, "(qemu) ") == 0) return got;
    }
  }
  int fd_ = -1;
};

// The values that `xp` printed, in order.
std::vector<unsigned> xp_values(const std::string& text) {
  std::vector<unsigned> out;
  size_t pos = 0;
  // Text before the first newline is never parsed. Each later line contributes every "0x" number
  // after its first ": 0x"; a line such as "0000000000000449: 0x03 0x50" yields 3 and 0x50.
  while ((pos = text.find('\n', pos)) != std::string::npos) {
    ++pos;
    size_t colon = text.find(": 0x", pos);
    size_t end = text.find('\n', pos);
    if (colon == std::string::npos || (end != std::string::npos && colon > end)) continue;
    std::string line = text.substr(colon + 1, (end == std::string::npos ? text.size() : end) - colon - 1);
    size_t p = 0;
    while ((p = line.find("0x", p)) != std::string::npos) {
      out.push_back((unsigned)strtoul(line.c_str() + p, nullptr, 16));
      p += 2;
    }
  }
  return out;
}

// The text screen in the PC's video memory (the BIOS's mode, size and page),
// rows of code page 437 bytes ending in LF; "" in a graphics mode.
std::string text_screen(qemu_monitor& mon) {
  // Reads the 64 bytes from 0449h: byte 0 is the mode, bytes 1-2 the column count, bytes 5-6 the
  // offset of the shown page, and byte 0484h-0449h the row count minus 1.
  std::vector<unsigned> bda = xp_values(mon.command("xp /64bx 0x449"));
  if (bda.size() < 64) return "";
  unsigned mode = bda[0];
  unsigned cols = bda[1] | (bda[2] << 8);
  unsigned page_offset = bda[5] | (bda[6] << 8);
  unsigned rows = bda[0x484 - 0x449] + 1;
  // Only modes 0 to 3 and 7 are text modes; mode 7 is monochrome at B000h.
  if (mode > 3 && mode != 7) return "";
  // Implausible values fall back to 25 rows.
  if (cols == 0 || cols > 132 || rows < 25 || rows > 60) rows = 25;
  unsigned base = (mode == 7 ? 0xB0000 : 0xB8000) + page_offset;
  char cmd[64];
  // For example, 80 columns by 25 rows on page offset 0 asks for "xp /2000hx 0xb8000".
  snprintf(cmd, sizeof cmd, "xp /%uhx 0x%x", cols * rows, base);
  std::vector<unsigned> cells = xp_values(mon.command(cmd));
  std::string out;
  for (unsigned r = 0; r < rows; ++r) {
    for (unsigned c = 0; c < cols; ++c) {
      size_t i = (size_t)r * cols + c;
      // Each halfword holds the character in its low byte and the attribute in its high byte.
      // Cells that the monitor did not return become spaces.
      out += (char)(i < cells.size() ? (cells[i] & 0xFF) : ' ');
    }
    out += '\n';
  }
  return out;
}

// True once the BIOS's video mode (0449h) is a graphics one.
bool graphics_mode(qemu_monitor& mon) {
  std::vector<unsigned> mode = xp_values(mon.command("xp /1bx 0x449"));
  return !mode.empty() && mode[0] > 3 && mode[0] != 7;
}

// QEMU's picture of the screen into `file` once it holds still: a picture
// being drawn (a decoder between two reads of its file) changes within
// 500 ms.
bool still_picture(qemu_monitor& mon, const fs::path& file) {
  if (!graphics_mode(mon)) return false;
  fs::path first = file;
  first += ".first";
  mon.command("screendump " + first.string());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The mode is checked again after the wait, so a return to text mode between the two dumps fails
  // the check. The second dump stays in `file`; only the first is removed.
  if (!graphics_mode(mon)) return false;
  mon.command("screendump " + file.string());
  std::string a = read_text_file(first);
  std::error_code ec;
  fs::remove(first, ec);
  return !a.empty() && a == read_text_file(file);
}

// The diskette's own files, which are not copied back into the folder.
bool diskette_own(const std::string& name) {
  for (const char* own : {"KERNEL.SYS", "COMMAND.COM", "CONFIG.SYS", "AUTOEXEC.BAT", "README.TXT",
                          "KVEXIT.COM"})
    if (strcasecmp(name.c_str(), own) == 0) return true;
  return false;
}

dos_run_result qemu_run(const fs::path& folder, const std::vector<dos_command>& commands,
                        const dos_run_options& options) {
  dos_run_result result;
  std::string missing = dos_machine_missing(dos_machine::qemu);
  if (!missing.empty()) {
    result.error = missing;
    return result;
  }
  // Set in this process's own environment, so that every mtools run started by run_tool inherits
  // it.
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  std::string name = folder.filename().string();
  // The work folder is a sibling of the test folder, named after it with ".qemu", and is rebuilt
  // on each run.
  fs::path work = folder.parent_path() / (name + ".qemu");
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work);
  fs::path img = work / "run.img", log = work / "qemu.log", sock = work / "monitor";
  const std::string boot = options.boot_image.empty() ? freedos_image() : options.boot_image;
  // The boot image is copied so that runs never change it. The copy is then made writable for the
  // owner, since mcopy writes into it.
  fs::copy_file(boot, img, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    result.error = "cannot copy " + boot + ": " + ec.message();
    return result;
  }
  fs::permissions(img, fs::perms::owner_read | fs::perms::owner_write, ec);

  write_text_file(folder / "RUNIT.BAT", run_batch(folder, commands, dos_machine::qemu));
  // The batch ends by writing 0 to the isa-debug-exit port: QEMU exits with 1.
  write_text_file(work / "KVEXIT.COM", std::string("\xB0\x00\xE6\xF4\xCD\x20", 6));
  // This replaces the diskette's AUTOEXEC.BAT: it goes to the root of A:, runs the batch, and then
  // runs KVEXIT.COM to end QEMU.
  write_text_file(work / "AUTOEXEC.BAT", "@ECHO OFF\r\nA:\r\nCD \\\r\nCALL RUNIT.BAT\r\nA:\\KVEXIT.COM\r\n");
  // -s copies folders recursively, and "-D o" overwrites names already on the diskette. The
  // folder's entries, KVEXIT.COM and AUTOEXEC.BAT all go to the diskette's root.
  std::vector<std::string> put = {"mcopy", "-s", "-o", "-D", "o", "-i", img.string()};
  for (const auto& e : fs::directory_iterator(folder)) put.push_back(e.path().string());
  put.push_back((work / "KVEXIT.COM").string());
  put.push_back((work / "AUTOEXEC.BAT").string());
  put.push_back("::/");
  if (run_tool(put, work / "mtools.log") != 0) {
    result.error = "mcopy could not put the folder on the diskette (" +
                   read_text_file(work / "mtools.log") + ")";
    return result;
  }

  fs::path img_b = work / "b.img";
  // Drive B: is a freshly formatted 1440K image filled from the given folder. The test's
  // change_drive_b hook may then change the image; if the hook returns false, the run ends before
  // boot.
  if (!options.drive_b_read_only.empty()) {
    std::vector<std::string> put_b = {"mcopy", "-s", "-o", "-D", "o", "-i", img_b.string()};
    for (const auto& e : fs::directory_iterator(options.drive_b_read_only))
      put_b.push_back(e.path().string());
    put_b.push_back("::/");
    if (run_tool({"mformat", "-C", "-f", "1440", "-i", img_b.string(), "::"}, work / "mtools.log") != 0 ||
        run_tool(put_b, work / "mtools.log") != 0) {
      result.error = "mtools could not make drive B: (" + read_text_file(work / "mtools.log") + ")";
      return result;
    }
    if (options.change_drive_b && !options.change_drive_b(img_b)) {
      result.error = "the test could not change drive B:'s diskette";
      return result;
    }
  }
  std::string qemu = qemu_program();
  // With -no-reboot, a machine reset ends QEMU with status 0 instead of restarting it. The monitor
  // socket uses nowait, so QEMU starts without waiting for a client.
  std::vector<std::string> args = {qemu, "-display", "none", "-nic", "none", "-serial", "none",
                                   "-parallel", "none", "-drive",
                                   "file=" + img.string() + ",format=raw,if=floppy", "-boot", "a",
                                   "-m", "4", "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                                   "-no-reboot", "-monitor", "unix:" + sock.string() + ",server,nowait"};
  if (!options.drive_b_read_only.empty()) {
    args.push_back("-drive");
    args.push_back("file=" + img_b.string() + ",format=raw,if=floppy,index=1,readonly=on");
  }
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = spawn_logged(args, environ, log, log_truncate, own_group);
  if (pid < 0) {
    result.error = "cannot start " + qemu;
    return result;
  }
  // The monitor is connected only while steps remain, and the connection is retried on each round
  // until QEMU has created the socket.
  qemu_monitor mon;
  size_t step = 0;
  int status = 0;
  bool ended = false;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (elapsed > options.timeout_seconds) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    // Each step waits for its condition and is then done once. After the last step, the loop only
    // waits for QEMU to end or for the timeout.
    if (step < options.keys.size()) {
      if (!mon.connected()) mon.connect_to(sock);
      if (mon.connected()) {
        const qemu_step& s = options.keys[step];
        if (!s.screendump.empty()) {
          // A screendump step waits for a graphics picture that holds still, keeps it in the
          // folder under the step's name, and then sends its key.
          if (still_picture(mon, fs::absolute(folder / s.screendump))) {
            if (!s.sendkey.empty()) mon.command("sendkey " + s.sendkey);
            ++step;
            // Skips the 50 ms sleep so the next step is tried at once.
            continue;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          continue;
        }
        std::string screen;
        if (!s.wait_text.empty() || s.screen) screen = text_screen(mon);
        // A screen is kept once the program has finished drawing it: two
        // reads 100 ms apart agree.
        bool settled = !s.screen;
        if (s.screen) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          settled = text_screen(mon) == screen;
        }
        if (settled && (s.wait_text.empty() || screen.find(s.wait_text) != std::string::npos)) {
          if (s.screen) result.screens.push_back(screen);
          if (!s.monitor.empty()) mon.command(s.monitor);
          if (!s.sendkey.empty()) mon.command("sendkey " + s.sendkey);
          ++step;
          continue;
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // A timed-out run has ended == false and gets no error here. Exit status 1 is the normal end
  // through the debug-exit port, 0 is a reset, and any other status is reported with QEMU's log.
  if (ended) {
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0) result.machine_reset = true;
    else if (code != 1) result.error = "QEMU ended with status " + std::to_string(code) + ": " +
                                       read_text_file(log);
  }

  // Everything the run left on the diskette comes back into the folder.
  fs::path back = work / "back";
  fs::create_directories(back);
  // Copies the diskette's whole root recursively into a fresh folder, keeping file times. A
  // failure here is reported only if no earlier error was set.
  if (run_tool({"mcopy", "-s", "-n", "-m", "-i", img.string(), "::/*", back.string()},
               work / "mtools.log") != 0 &&
      result.error.empty())
    result.error = "mcopy could not read the diskette back (" + read_text_file(work / "mtools.log") + ")";
  // Copy errors are ignored. Entries that come back overwrite the folder's files, so OUTn and RCn
  // written on the diskette are there for read_results.
  for (const auto& e : fs::directory_iterator(back)) {
    std::string n = e.path().filename().string();
    if (diskette_own(n)) continue;
    fs::copy(e.path(), folder / n,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  }
  read_results(folder, commands.size(), result);
  return result;
}

}  // namespace

dos_run_result dos_run(const fs::path& folder, const std::vector<dos_command>& commands,
                       const dos_run_options& options) {
  // Any machine other than QEMU is run under DOSBox.
  if (options.machine == dos_machine::qemu) return qemu_run(folder, commands, options);
  return dosbox_run(folder, commands, options);
}
