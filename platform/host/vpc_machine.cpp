// The virtual PC itself: loading and booting a machine folder, the demo
// machine, the event log, the clock, the I/O ports and the speaker.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <ctype.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/frames.h"
#include "platform/host/vpc.h"
#include "platform/host/vpc_internal.h"
#include "platform/machine.h"

#include "common/machine_profile.h"  // pattern_byte

namespace {

vpc_machine g_machine;
std::vector<std::string> g_events;
std::vector<host_tone> g_tones;
bool g_reset_exits = true;

std::string errno_text() { return strerror(errno); }

bool make_dirs(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!cur.empty() && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (i < path.size()) cur += path[i];
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of `dir` named `name` without regard to case: the exact name
// when it exists, else the first in byte order that folds alike; "" if none.
static std::string entry_in(const std::string& dir, const std::string& name) {
  struct stat st;
  if (lstat((dir + "/" + name).c_str(), &st) == 0) return name;
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcasecmp(e->d_name, name.c_str()) == 0 && (found.empty() || found > e->d_name))
        found = e->d_name;
    closedir(d);
  }
  return found;
}

// The host file of an area's `contents` (checked by the profile parser), read
// as FLASHSVC reads it on DOS: "\" and "/" both separate names, each name is
// the one DOS makes of it (cut to 8.3) and matches an existing entry whatever
// its case (DOS programs create names in upper case), "." and ".." are
// folders as on DOS, and a drive is one of the machine's floppy folders.
// `rel` is the file under the machine folder: an area file is always in it.
// False, with the reason in `error`, when the name DOS would use is missing
// but the uncut name exists (the two machines would use two different
// files), or when the path leaves the machine folder.
static bool area_file_in(const std::string& folder, const std::string& contents,
                         std::string* path, std::string* rel, std::string* error) {
  std::string cur = folder;
  rel->clear();
  size_t i = 0;
  bool at_drive = contents.size() > 2 && contents[1] == ':';
  if (at_drive) {
    *rel = toupper((unsigned char)contents[0]) == 'A' ? "A" : "B";
    cur += "/" + *rel;
    i = 3;
  }
  std::vector<std::string> names;  // typed names, "." and ".." folded away
  while (i <= contents.size()) {
    size_t j = contents.find_first_of("/\\", i);
    if (j == std::string::npos) j = contents.size();
    std::string c = contents.substr(i, j - i);
    i = j + 1;
    if (c.empty() || c == ".") continue;
    if (c != "..") {
      names.push_back(c);
    } else if (!names.empty()) {
      names.pop_back();
    } else if (!at_drive) {  // a drive's root has no parent; the machine folder's is not the machine's
      *error = "area file " + contents + " is outside the machine folder";
      return false;
    }
  }
  for (const std::string& typed : names) {
    std::string dos = vpc_dos_short_name(typed);
    std::string name = entry_in(cur, dos);
    if (name.empty() && strcasecmp(dos.c_str(), typed.c_str()) != 0 && !entry_in(cur, typed).empty()) {
      *error = "area file " + cur + "/" + entry_in(cur, typed) + " is " + dos +
               " on DOS; rename it so that both machines use one file";
      return false;
    }
    std::string n = name.empty() ? dos : name;
    cur += "/" + n;
    *rel += (rel->empty() ? "" : "/") + n;
  }
  *path = cur;
  return true;
}

// ---------------------------------------------------------------- clock

struct clock_state {
  bool started = false;
  timespec mono0, real0;
  uint64_t virtual_ns = 0;
};
clock_state g_clock;

void clock_start() {
  if (g_clock.started) return;
  g_clock.started = true;
  clock_gettime(CLOCK_MONOTONIC, &g_clock.mono0);
  clock_gettime(CLOCK_REALTIME, &g_clock.real0);
}

// Nanoseconds since the clock started, real and virtual together.
uint64_t elapsed_ns() {
  clock_start();
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t ns = (int64_t)(now.tv_sec - g_clock.mono0.tv_sec) * 1000000000 +
               (now.tv_nsec - g_clock.mono0.tv_nsec);
  return (uint64_t)(ns < 0 ? 0 : ns) + g_clock.virtual_ns;
}

// The machine's wall clock: the host's real time when the program started,
// advanced by the monotonic clock (and the virtual time of fast waits).
void wall_now(time_t* sec, long* nsec) {
  uint64_t e = elapsed_ns();
  uint64_t total = (uint64_t)g_clock.real0.tv_nsec + e % 1000000000;
  *sec = g_clock.real0.tv_sec + (time_t)(e / 1000000000) + (time_t)(total / 1000000000);
  *nsec = (long)(total % 1000000000);
}

// ---------------------------------------------------------------- ports

struct port_state {
  bool pit_low_next = true;
  uint16_t divisor = 0;
  uint16_t divisor_latch = 0;
  uint8_t port61 = 0x30;
  uint8_t pic_master = 0xB8;
  uint8_t pic_slave = 0x8F;
  bool kbc_output_next = false;
  uint8_t kbc_output = 0xDF;
  uint32_t kbc_status_reads = 0;
  bool tone_on = false;
  uint64_t wait_total = 0;  // busy-wait rounds so far
  uint32_t tone_start_tick = 0;
  uint64_t tone_start_wait = 0;
};
port_state g_ports;

int g_tty_fd = -2;

void ring_bell() {
  if (host_bell_hook) {
    host_bell_hook();
    return;
  }
  if (!host_on_terminal()) return;
  if (g_tty_fd == -2) g_tty_fd = open("/dev/tty", O_WRONLY | O_CLOEXEC);
  if (g_tty_fd >= 0) {
    ssize_t r = write(g_tty_fd, "\a", 1);
    (void)r;
  }
}

uint32_t tone_frequency(uint16_t divisor) {
  uint32_t d = divisor ? divisor : 65536u;
  return (1193182u + d / 2) / d;  // to the nearest hertz
}

char hex4[8];
const char* hex(uint16_t v) {
  snprintf(hex4, sizeof hex4, "%04X", v);
  return hex4;
}

void tone_stop() {
  if (!g_ports.tone_on) return;
  g_ports.tone_on = false;
  host_tone& t = g_tones.back();
  t.ticks = bios_tick_count() - g_ports.tone_start_tick;
  if (t.ticks > 0x80000000u) t.ticks += 0x1800B0;  // the count passed midnight
  t.wait_count = g_ports.wait_total - g_ports.tone_start_wait;
  t.ended = true;
  host_event("tone hz=" + std::to_string(t.frequency_hz) + " divisor=" + hex(t.divisor) +
             " ticks=" + std::to_string(t.ticks) + " wait=" + std::to_string(t.wait_count));
}

void tone_start() {
  g_ports.tone_on = true;
  g_ports.tone_start_tick = bios_tick_count();
  g_ports.tone_start_wait = g_ports.wait_total;
  host_tone t{g_ports.divisor, tone_frequency(g_ports.divisor), 0, 0, false};
  g_tones.push_back(t);
  if (g_ports.divisor == 0x4002 && !host_on_terminal()) {
    // The endless failure alarm, with nobody to hear it: power the machine
    // off rather than spin forever.
    fflush(stdout);
    fprintf(stderr, "%s: failure alarm sounding; the machine must be reset\n", host_program_name());
    host_event("alarm");
    exit(host_exit_alarm);
  }
  if (g_ports.divisor == 0x4002 && (g_tones.size() < 2 || g_tones[g_tones.size() - 2].divisor != 0x4002))
    host_event("alarm");
  ring_bell();
}

void speaker_update(uint8_t old61, uint8_t new61) {
  bool was = (old61 & 3) == 3, now = (new61 & 3) == 3;
  if (was && !now) tone_stop();
  if (!was && now) tone_start();
}

}  // namespace

void (*host_bell_hook)() = nullptr;
void (*host_event_hook)(const char* line) = nullptr;

vpc_machine& vpc_state() { return g_machine; }

// ---------------------------------------------------------------- events

void host_event(const std::string& line) {
  g_events.push_back(line);
  if (host_event_hook) host_event_hook(line.c_str());
  if (!g_machine.loaded || g_machine.events_path.empty()) return;
  int fd = g_machine.events_fd;
  if (fd < 0) return;
  std::string out = line + "\n";
  ssize_t r = write(fd, out.data(), out.size());
  (void)r;
}

const std::vector<std::string>& host_events() { return g_events; }
const std::vector<host_tone>& host_tones() { return g_tones; }
void host_events_clear() {
  g_events.clear();
  g_tones.clear();
  g_ports.tone_on = false;
}

void host_set_reset_exits(bool exits) { g_reset_exits = exits; }

// ---------------------------------------------------------------- machine

std::string host_demo_machine_create(const std::string& folder) {
  if (!make_dirs(folder)) return folder + ": cannot create the folder: " + errno_text();
  std::string ini = folder + "/machine.ini";
  struct stat st;
  if (lstat(ini.c_str(), &st) == 0) return "";
  const char* text = vpc_demo_profile_text();
  std::string error;
  if (!vpc_create_whole(folder, "machine.ini", text, strlen(text), &error)) return error;
  if (!make_dirs(folder + "/A")) return folder + "/A: cannot create the folder: " + errno_text();
  return "";
}

std::string host_machine_default_folder(std::string* error) {
  error->clear();
  const char* env = getenv("KORVANE_MACHINE");
  if (env && *env) return env;
  std::string state;
  const char* xdg = getenv("XDG_STATE_HOME");
  if (xdg && xdg[0] == '/') {
    state = xdg;
  } else {
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') {
      *error = "no machine: set KORVANE_MACHINE, XDG_STATE_HOME or HOME";
      return "";
    }
    state = std::string(home) + "/.local/state";
  }
  std::string folder = state + "/korvane/demo";
  struct stat st;
  if (lstat((folder + "/machine.ini").c_str(), &st) != 0) {
    *error = host_demo_machine_create(folder);
    if (!error->empty()) return "";
  }
  return folder;
}

// Why a file the machine reads or writes in its folder cannot be used.
static std::string not_usable(const std::string& path) {
  switch (errno) {
    case ELOOP: return path + ": a link; the machine uses only files of its own folder";
    case EINVAL: return path + ": not a file (a FIFO or a device?)";
    case EISDIR: return path + ": a folder, not a file";
    default: return path + ": " + errno_text();
  }
}

// The part of a machine's boot that can fail, before anything of the running
// machine changes.
static std::string machine_read(const std::string& folder, vpc_profile* profile, std::vector<vpc_area>* areas) {
  std::string ini = folder + "/machine.ini";
  std::string text;
  bool too_long;
  // FLASHSVC reads a profile into 8 KB on DOS: one folder must mean the same
  // machine on both, so a longer profile is refused here too (and an endless
  // one is not read to its end).
  if (!vpc_read_bounded(ini, 8192, &text, &too_long)) {
    if (errno == ENOENT || errno == EACCES) return ini + ": cannot read the machine profile: " + errno_text();
    return not_usable(ini);
  }
  if (too_long) return ini + ": the profile is over 8192 bytes";
  std::string error = vpc_parse_profile(text.data(), text.size(), ini.c_str(), profile);
  if (!error.empty()) return error;

  // The floppy folders first: an area file may be on one. A drive is its
  // folder: a link would make it another.
  for (int d = 0; d < profile->floppies; ++d) {
    std::string floppy = folder + (d == 0 ? "/A" : "/B");
    struct stat st;
    if (lstat(floppy.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      return floppy + ": the floppy folder is " + (S_ISLNK(st.st_mode) ? "a link" : "not a folder") +
             "; the machine's drives are folders of its own";
    if (!make_dirs(floppy)) return floppy + ": cannot create the floppy folder: " + errno_text();
  }
  for (const vpc_area_config& c : profile->areas) {
    vpc_area a;
    a.config = c;
    std::string where = ini + ":" + std::to_string(c.line) + ": ";
    std::string path_error;
    if (!area_file_in(folder, c.contents, &a.path, &a.rel, &path_error)) return where + path_error;
    size_t slash = a.path.rfind('/');
    vpc_remove_stale_temps(a.path.substr(0, slash), a.path.substr(slash + 1));
    // Only looked at: the area is read and written a call at a time, so
    // booting a 32 MiB area costs what a 64 KB one does.
    int fd = vpc_open_beneath(folder, a.rel, O_RDONLY);
    struct stat st;
    if (fd >= 0) {
      if (fstat(fd, &st) != 0) st.st_size = -1;
      close(fd);
      if ((uint64_t)st.st_size != c.size)
        return where + "area file " + a.path + " holds " + std::to_string(st.st_size) +
               " bytes, not the area's " + std::to_string(c.size) + " (remove it to start the area afresh)";
    } else if (errno == ENOENT || errno == ENOTDIR) {  // a new area (its folder's trouble shows below)
      auto pattern = [](uint8_t* out, uint64_t offset, size_t n, const void* area) {
        for (size_t i = 0; i < n; ++i) out[i] = pattern_byte(*(const int*)area, (uint32_t)(offset + i));
      };
      std::string werr;
      if (!vpc_create_whole_by(folder, a.rel, c.size, pattern, &c.number, &werr))
        return where + "area file cannot be created: " + werr;
      fd = vpc_open_beneath(folder, a.rel, O_RDONLY);
      if (fd < 0) return where + not_usable("area file " + a.path);
      close(fd);
    } else {
      return where + not_usable("area file " + a.path);
    }
    areas->push_back(std::move(a));
  }
  return "";
}

std::string host_machine_load(const std::string& folder_in) {
  std::string folder = folder_in;
  if (!folder.empty() && folder[0] != '/') {
    // Relative to the folder the program started in, kept absolute so that
    // the machine's files stay put whatever the program does.
    char buf[4096];
    if (getcwd(buf, sizeof buf)) folder = std::string(buf) + "/" + folder;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  vpc_remove_stale_temps(folder, "machine.ini");
  vpc_profile profile;
  std::vector<vpc_area> areas;
  std::string error = machine_read(folder, &profile, &areas);
  if (!error.empty()) return error;
  std::string events = folder + "/events.log";
  // Kept open while the machine is up: a run of many events (a 16 MiB area
  // programmed 64 KB at a time) then costs one write each.
  int fd = vpc_open_beneath(folder, "events.log", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  if (fd < 0) return not_usable(events);
  if (g_machine.events_fd >= 0) close(g_machine.events_fd);

  g_machine = vpc_machine();
  g_machine.events_fd = fd;
  g_machine.loaded = true;
  g_machine.folder = folder;
  g_machine.events_path = events;
  g_machine.profile = std::move(profile);
  g_machine.areas = std::move(areas);
  g_events.clear();
  g_tones.clear();
  g_ports = port_state();
  vpc_far_reset(g_machine.profile.memory_kb * 1024u);
  host_event("boot machine=" + folder);
  return "";
}

static char g_program_name[32] = "korvane";

void host_set_program_name(const char* argv0) {
  if (!argv0 || !*argv0) return;
  const char* base = strrchr(argv0, '/');
  base = base ? base + 1 : argv0;
  size_t n = 0;
  while (base[n] && base[n] != '.' && n + 1 < sizeof g_program_name) {
    g_program_name[n] = (char)tolower((unsigned char)base[n]);
    ++n;
  }
  if (n) g_program_name[n] = '\0';
}

const char* host_program_name() { return g_program_name; }

void host_machine_ensure() {
  if (g_machine.loaded) return;
  std::string error;
  std::string folder = host_machine_default_folder(&error);
  if (error.empty()) error = host_machine_load(folder);
  if (!error.empty()) {
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", host_program_name(), error.c_str());
    exit(host_exit_profile);
  }
}

bool host_machine_loaded() { return g_machine.loaded; }

void host_machine_unload() {
  if (g_ports.tone_on) tone_stop();
  if (g_machine.events_fd >= 0) close(g_machine.events_fd);
  g_machine = vpc_machine();
  vpc_far_reset(0);
}

const vpc_profile& host_machine_profile() {
  host_machine_ensure();
  return g_machine.profile;
}

const std::string& host_machine_folder() {
  host_machine_ensure();
  return g_machine.folder;
}

const std::vector<uint8_t>* host_area_contents(int number) {
  if (number < 1 || (size_t)number > g_machine.areas.size()) return nullptr;
  vpc_area& a = g_machine.areas[number - 1];
  std::string why;
  a.shown.resize(a.config.size);
  if (!vpc_area_read(a, 0, a.config.size, a.shown.data(), &why)) return nullptr;
  return &a.shown;
}

// ---------------------------------------------------------------- time

bool host_fast_time() {
  const char* env = getenv("KORVANE_FAST_TIME");
  if (env && *env) return strcmp(env, "0") != 0;
  return !host_on_terminal();
}

void host_clock_advance_ms(uint64_t ms) {
  clock_start();
  g_clock.virtual_ns += ms * 1000000;
}

void host_local_now(struct tm* tm, int* hundredths) {
  time_t sec;
  long nsec;
  wall_now(&sec, &nsec);
  localtime_r(&sec, tm);
  *hundredths = (int)(nsec / 10000000);
}

uint32_t bios_tick_count(void) {
  clock_start();
  // Seconds since the local midnight at start, then the clock's progress.
  static double midnight_offset = -1;
  if (midnight_offset < 0) {
    struct tm tm;
    localtime_r(&g_clock.real0.tv_sec, &tm);
    midnight_offset = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + g_clock.real0.tv_nsec / 1e9;
  }
  double seconds = midnight_offset + elapsed_ns() / 1e9;
  uint64_t ticks = (uint64_t)(seconds * 1193182.0 / 65536.0);
  return (uint32_t)(ticks % 0x1800B0);
}

// About 0.25 s for the 17FFFh rounds of the speaker's on phase.
void machine_busy_wait(uint32_t count) {
  g_ports.wait_total += count;
  uint64_t ns = (uint64_t)count * 1000000000ull / 393212ull;
  // The endless alarm on a terminal keeps its real rhythm even with fast
  // waits: it is for a person to hear, and it would otherwise spin.
  bool alarm_heard = g_ports.divisor == 0x4002 && host_on_terminal();
  if (host_fast_time() && !alarm_heard) {
    g_clock.virtual_ns += ns;  // time passes for the machine, not for the host
    clock_start();
    return;
  }
  frames_before_work();  // a real pause: what the program drew is seen meanwhile
  timespec ts{(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// ---------------------------------------------------------------- hardware

uint16_t machine_status_word(void) { return host_machine_profile().virtual86 ? 1 : 0; }

uint16_t bios_equipment_list(void) {
  const vpc_profile& p = host_machine_profile();
  uint16_t w = 0x0002;  // maths coprocessor
  if (p.floppies > 0) w |= 0x0001 | (uint16_t)((p.floppies - 1) << 6);
  w |= p.display == "mono" ? 0x0030 : 0x0020;
  return w;
}

uint8_t port_in(uint16_t port) {
  switch (port) {
    case 0x61: return g_ports.port61;
    case 0x21: return g_ports.pic_master;
    case 0xA1: return g_ports.pic_slave;
    case 0x64:  // output and input buffers empty, unless a fault keeps it busy
      return vpc_kbc_busy(++g_ports.kbc_status_reads) ? 0x1E : 0x1C;
    case 0x60: return 0x00;
    case 0x42: return 0x00;
    default: return 0xFF;
  }
}

void port_out(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x43:
      // Only channel 2, low byte then high byte, is used; any control word
      // restarts the byte sequence.
      g_ports.pit_low_next = true;
      break;
    case 0x42:
      if (g_ports.pit_low_next) {
        g_ports.divisor_latch = value;
        g_ports.pit_low_next = false;
      } else {
        g_ports.divisor = (uint16_t)(g_ports.divisor_latch | (value << 8));
        g_ports.pit_low_next = true;
        if (g_ports.tone_on) {
          tone_stop();
          tone_start();
        }
      }
      break;
    case 0x61: {
      uint8_t old = g_ports.port61;
      g_ports.port61 = value;
      speaker_update(old, value);
      break;
    }
    case 0x21: g_ports.pic_master = value; break;
    case 0xA1: g_ports.pic_slave = value; break;
    case 0x60:
      if (g_ports.kbc_output_next) g_ports.kbc_output = value;
      g_ports.kbc_output_next = false;
      break;
    case 0x64:
      g_ports.kbc_output_next = value == 0xD1;
      if (value == 0xFE) {
        if (g_ports.tone_on) tone_stop();
        host_event("reset");
        if (g_reset_exits) {
          fflush(stdout);
          host_terminal_restore();  // the words must come after the program's screen
          fprintf(stderr, "%s: the machine was reset\n", host_program_name());
          exit(host_exit_reset);
        }
      }
      break;
    default: break;
  }
}

uint32_t host_kbc_status_reads() { return g_ports.kbc_status_reads; }

// Ports' state for tests.
uint8_t host_port_value(uint16_t port) {
  if (port == 0x60) return g_ports.kbc_output;
  if (port == 0x64) return 0x1C;
  return port_in(port);
}
