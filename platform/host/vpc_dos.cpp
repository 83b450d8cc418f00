// DOS on the virtual PC: drives, paths, file handles, directory searches,
// free space, IOCTL tests, date and time, Ctrl-Break and critical-error
// settings.
//
// Drives: C: is the folder the program started in, A: (and B: on a
// two-floppy machine) the machine folder's A (B) folder, Z: the host root.
// Every other letter is an invalid drive. Names are matched to existing
// entries without regard to case; new names are created as typed. A path that
// starts with "/" is a host path on Z:. ".." never leaves a drive's root.
#include <dirent.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/machine_profile.h"
#include "platform/dosfile.h"
#include "platform/input.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "platform/host/vpc.h"
#include "platform/host/term_input_host.h"
#include "platform/host/vpc_internal.h"

namespace {

enum {
  err_file_not_found = 2,
  err_path_not_found = 3,
  err_too_many_open = 4,
  err_access_denied = 5,
  err_invalid_handle = 6,
  err_invalid_access = 12,
  err_invalid_drive = 15,
  err_no_more_files = 18,
  err_not_ready = 21
};

constexpr int drive_a = 0, drive_b = 1, drive_c = 2, drive_z = 25;
constexpr int max_handles = 20;
constexpr int first_file_handle = 5;
constexpr size_t max_cwd = 63;  // bytes of a current directory without the zero

struct drive_state {
  std::vector<std::string> cwd;  // host names of the current directory
};

struct dos_state {
  bool started = false;
  std::string c_root;
  int current = drive_c;
  drive_state drives[26];
  int fds[max_handles];
  uint8_t modes[max_handles];
  int8_t handle_drive[max_handles];
  uint8_t break_check = 0;
  int critical_depth = 0;  // installs nest
};

dos_state& dos() {
  static dos_state state;
  if (!state.started) {
    state.started = true;
    char buf[4096];
    state.c_root = getcwd(buf, sizeof buf) ? buf : "/";
    for (int i = 0; i < max_handles; ++i) state.fds[i] = i < 3 ? i : -1;
  }
  return state;
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

// Whether the drive exists. A: and B: need the machine (its floppy count).
bool drive_valid(int d) {
  if (d == drive_c || d == drive_z) return true;
  if (d == drive_a || d == drive_b) {
    host_machine_ensure();
    return d < host_machine_profile().floppies;
  }
  return false;
}

std::string drive_root(int d) {
  if (d == drive_c) return dos().c_root;
  if (d == drive_z) return "/";
  return host_machine_folder() + (d == drive_a ? "/A" : "/B");
}

std::string join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The folder looked up last, its entries by their names in upper case (the
// first in byte order where several fold alike). Names that do not exist yet
// (each file of a chain being saved) are then looked up without reading the
// whole folder again. The listing holds while the folder's identity and
// modification time stay as seen, and only once that time lies well before
// the listing was made (see listing_settled); a file this program creates is
// added to it.
struct dir_listing {
  std::string dir;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {0, 0};
  struct timespec made = {0, 0};  // when the listing was read (or last added to)
  std::unordered_map<std::string, std::string> names;
  bool valid = false;
  // Settled when read, and the folder changed since only by this program's
  // own creates, each added as it was made.
  bool settled_own = false;
};

// File times come from a clock that moves in ticks, and some file systems
// keep only whole seconds or two: a folder changed again within the tick (or
// the second) of its last change keeps its time. So a listing of a folder
// changed within this long before the listing was made may miss a later
// change; it is read again at the next lookup. A folder time with a part
// below the second comes from the kernel's clock, whose tick is at most
// 10 ms (two ticks are waited for, as the file time may lag the clock by
// one); a time in whole seconds may be a file system's two-second one.
int64_t listing_settle_ns(const struct timespec& folder_time) {
  return folder_time.tv_nsec != 0 ? 20000000 : 2000000000;
}

int64_t ns_of(const struct timespec& t) { return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec; }

bool listing_settled(const dir_listing& l) {
  return l.settled_own || ns_of(l.made) - ns_of(l.mtime) > listing_settle_ns(l.mtime);
}

dir_listing& listing() {
  static dir_listing l;
  return l;
}

std::string fold_case(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return out;
}

bool listing_current(const dir_listing& l, const std::string& dir, const struct stat& st) {
  return l.valid && l.dir == dir && l.dev == st.st_dev && l.ino == st.st_ino &&
         l.mtime.tv_sec == st.st_mtim.tv_sec && l.mtime.tv_nsec == st.st_mtim.tv_nsec && listing_settled(l);
}

void listing_add(dir_listing& l, const std::string& name) {
  auto [it, added] = l.names.emplace(fold_case(name), name);
  if (!added && it->second > name) it->second = name;
}

// The entry of `dir` that `name` names: the exact name when it exists, else
// the first (in byte order) that matches without regard to case. "" if none.
std::string match_entry(const std::string& dir, const std::string& name) {
  struct stat st;
  if (vpc_lstat(join(dir, name), &st) == 0) return name;
  if (vpc_stat(dir, &st) != 0) return "";
  if (vpc_store_for(dir)) {
    // A store answers at once: no listing kept.
    std::vector<std::string> names;
    std::string found, folded = fold_case(name);
    if (vpc_list(dir, &names))
      for (const std::string& n : names)
        if (fold_case(n) == folded && (found.empty() || n < found)) found = n;
    return found;
  }
  dir_listing& l = listing();
  if (!listing_current(l, dir, st)) {
    l.valid = false;
    l.settled_own = false;
    l.names.clear();
    clock_gettime(CLOCK_REALTIME, &l.made);  // before the folder is read
    DIR* d = opendir(dir.c_str());
    if (!d) return "";
    while (dirent* e = readdir(d)) listing_add(l, e->d_name);
    closedir(d);
    l.dir = dir;
    l.dev = st.st_dev;
    l.ino = st.st_ino;
    l.mtime = st.st_mtim;
    l.valid = true;
  }
  auto it = l.names.find(fold_case(name));
  return it == l.names.end() ? std::string() : it->second;
}

// A file this program has just created as `host_path`: the listing of its
// folder, if it is the one kept, takes it in and stays valid.
void listing_note_created(const std::string& host_path) {
  dir_listing& l = listing();
  size_t slash = host_path.rfind('/');
  if (!l.valid || slash == std::string::npos) return;
  std::string dir = slash == 0 ? std::string("/") : host_path.substr(0, slash);
  if (dir != l.dir && dir + "/" != l.dir && dir != l.dir + "/") return;
  struct stat st;
  if (vpc_stat(l.dir, &st) != 0 || st.st_dev != l.dev || st.st_ino != l.ino) {
    l.valid = false;
    return;
  }
  // A listing that was settled stays so: each file of a chain being saved
  // would otherwise read the folder again, as its time has just changed.
  l.settled_own = listing_settled(l);
  listing_add(l, host_path.substr(slash + 1));
  l.mtime = st.st_mtim;
  clock_gettime(CLOCK_REALTIME, &l.made);
}

// A DOS path taken apart: the drive and the folded components (no "." or
// ".."), relative to the drive's root.
struct dos_path {
  int drive = drive_c;
  bool host_style = false;  // began with "/": host names, taken as they are
  std::vector<std::string> comps;
};

bool name_char_ok(unsigned char c);

// The name DOS makes of a typed name (common/machine_profile.h, the rule
// FLASHSVC reads area files by), or "" when no DOS name can be made of it.
std::string dos_short_name(const std::string& typed) {
  char name[13];
  return ::dos_short_name(typed.data(), typed.size(), name) ? name : "";
}

// 0 or a DOS error code.
int split_path(const char* path, dos_path* out) {
  dos_state& s = dos();
  out->comps.clear();
  if (!path || !*path) return err_path_not_found;
  const char* p = path;
  if (p[0] == '/') {
    out->drive = drive_z;
    out->host_style = true;
  } else {
    if (p[0] && p[1] == ':') {
      char letter = (char)toupper((unsigned char)p[0]);
      if (letter < 'A' || letter > 'Z') return err_invalid_drive;
      out->drive = letter - 'A';
      p += 2;
    } else {
      out->drive = s.current;
    }
    if (!drive_valid(out->drive)) return err_invalid_drive;
    if (!is_sep(*p)) out->comps = s.drives[out->drive].cwd;
  }
  std::string comp;
  auto flush = [&] {
    if (comp.empty() || comp == ".") {
    } else if (comp == "..") {
      if (!out->comps.empty()) out->comps.pop_back();
    } else {
      out->comps.push_back(comp);
    }
    comp.clear();
  };
  for (; *p; ++p) {
    if (is_sep(*p)) {
      flush();
    } else {
      comp += *p;
    }
  }
  flush();
  return 0;
}

// Matches the components to the host tree. Every component but the last
// must be an existing folder; the last keeps its typed name when nothing
// matches (`exists` false). 0 or a DOS error code.
int locate(const dos_path& dp, std::string* host, bool* exists,
           std::vector<std::string>* matched = nullptr) {
  if (vpc_drive_not_ready(dp.drive)) return err_not_ready;
  std::string cur = drive_root(dp.drive);
  if (matched) matched->clear();
  *exists = true;
  for (size_t i = 0; i < dp.comps.size(); ++i) {
    const std::string& typed = dp.comps[i];
    std::string name = match_entry(cur, typed);
    std::string short_name = dp.host_style ? typed : dos_short_name(typed);
    if (name.empty() && !short_name.empty() && short_name != typed) name = match_entry(cur, short_name);
    bool last = i + 1 == dp.comps.size();
    if (name.empty()) {
      // A new name: DOS makes an 8.3 name of what was typed.
      if (!last || short_name.empty()) return err_path_not_found;
      *exists = false;
      name = short_name;
    }
    if (!last) {
      struct stat st;
      if (vpc_stat(join(cur, name), &st) != 0 || !S_ISDIR(st.st_mode))
        return err_path_not_found;
    }
    cur = join(cur, name);
    if (matched) matched->push_back(name);
  }
  if (dp.comps.empty()) {
    struct stat st;
    *exists = vpc_stat(cur, &st) == 0;
    if (!*exists) return err_path_not_found;
  }
  *host = cur;
  return 0;
}

bool bad_name(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '"')
      return true;
  return false;
}

int errno_to_dos(int e) {
  switch (e) {
    case ENOENT: return err_file_not_found;
    case ENOTDIR: return err_path_not_found;
    case EMFILE:
    case ENFILE: return err_too_many_open;
    default: return err_access_denied;
  }
}

int new_handle(int fd, uint8_t mode, int drive) {
  dos_state& s = dos();
  for (int h = first_file_handle; h < max_handles; ++h) {
    if (s.fds[h] < 0) {
      s.fds[h] = fd;
      s.modes[h] = mode;
      s.handle_drive[h] = (int8_t)drive;
      return h;
    }
  }
  vpc_close(fd);
  return -err_too_many_open;
}

int handle_fd(int16_t h) {
  if (h < 0 || h >= max_handles) return -1;
  return dos().fds[h];
}

// ---------------------------------------------------------------- 8.3 names

bool name_char_ok(unsigned char c) {
  if (isalnum(c)) return true;
  return strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// The upper-case 8.3 form of a host name, or "" when it has none.
std::string dos_name_of(const char* host) {
  size_t len = strlen(host);
  if (len == 0 || len > 12) return "";
  const char* dot = strchr(host, '.');
  size_t base = dot ? (size_t)(dot - host) : len;
  if (base == 0 || base > 8) return "";
  if (dot) {
    size_t ext = len - base - 1;
    if (ext == 0 || ext > 3 || strchr(dot + 1, '.')) return "";
  }
  std::string out;
  for (size_t i = 0; i < len; ++i) {
    unsigned char c = (unsigned char)host[i];
    if (c == '.') {
      out += '.';
      continue;
    }
    if (!name_char_ok(c)) return "";
    out += (char)toupper(c);
  }
  return out;
}

// 11-character directory form: name padded to 8, extension to 3.
void fcb_form(const std::string& name, char out[11]) {
  memset(out, ' ', 11);
  if (name == "." || name == "..") {
    memcpy(out, name.data(), name.size());
    return;
  }
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  memcpy(out, base.data(), std::min<size_t>(base.size(), 8));
  memcpy(out + 8, ext.data(), std::min<size_t>(ext.size(), 3));
}

// A search pattern in the same form; "*" fills the rest of its field with "?".
void fcb_pattern(const std::string& pattern, char out[11]) {
  memset(out, ' ', 11);
  size_t i = 0;
  auto field = [&](int start, int width) {
    int n = 0;
    while (i < pattern.size() && pattern[i] != '.') {
      char c = (char)toupper((unsigned char)pattern[i++]);
      if (c == '*') {
        while (n < width) out[start + n++] = '?';
        while (i < pattern.size() && pattern[i] != '.') ++i;
        break;
      }
      if (n < width) out[start + n++] = c;
    }
  };
  field(0, 8);
  if (i < pattern.size() && pattern[i] == '.') {
    ++i;
    field(8, 3);
  }
}

bool fcb_match(const char pat[11], const char name[11]) {
  for (int i = 0; i < 11; ++i)
    if (pat[i] != '?' && pat[i] != name[i]) return false;
  return true;
}

struct found_entry {
  std::string name;
  uint8_t attrib;
  uint16_t time, date;
  uint32_t size;
};

struct search {
  uint32_t id;
  std::vector<found_entry> entries;
};

std::vector<search>& searches() {
  static std::vector<search> list;
  return list;
}
uint32_t next_search_id = 1;

void dos_stamp(time_t t, uint16_t* time_out, uint16_t* date_out) {
  struct tm tm;
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  if (year < 1980) year = 1980, tm.tm_mon = 0, tm.tm_mday = 1;
  if (year > 2107) year = 2107;
  *date_out = (uint16_t)(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time_out = (uint16_t)((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

found_entry entry_of(const std::string& name, const struct stat& st) {
  found_entry e;
  e.name = name;
  e.attrib = S_ISDIR(st.st_mode) ? dos_attr_directory : dos_attr_archive;
  dos_stamp(st.st_mtime, &e.time, &e.date);
  e.size = S_ISDIR(st.st_mode) ? 0 : (uint32_t)std::min<off_t>(st.st_size, 0xFFFFFFFF);
  return e;
}

void fill_found(const found_entry& e, dos_find_data* f) {
  f->attrib = e.attrib;
  f->time = e.time;
  f->date = e.date;
  f->size = e.size;
  memset(f->name, 0, sizeof f->name);
  memcpy(f->name, e.name.data(), std::min<size_t>(e.name.size(), 12));
}

// Bytes in use under a floppy folder, in 512-byte sectors.
uint64_t sectors_used(const std::string& dir, int depth = 0) {
  uint64_t n = 0;
  std::vector<std::string> names;
  if (!vpc_list(dir, &names)) return 0;
  for (const std::string& name : names) {
    std::string p = join(dir, name);
    struct stat st;
    if (vpc_lstat(p, &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      n += 1 + (depth < 16 ? sectors_used(p, depth + 1) : 0);
    } else if (S_ISREG(st.st_mode)) {
      n += (uint64_t)(st.st_size + 511) / 512;
    }
  }
  return n;
}

int drive_arg(uint8_t drive) { return drive == 0 ? dos().current : drive - 1; }

constexpr uint64_t floppy_sectors = 2847;  // a 1.44 MB diskette's clusters of 512 bytes

}  // namespace

// How many of `len` bytes a write on `handle` may write: a diskette holds
// 1.44 MB, and the faults may limit all writes together.
uint32_t vpc_write_allowance(int16_t handle, uint32_t len) {
  uint32_t allowed = vpc_disk_write_budget(len);
  dos_state& s = dos();
  if (handle < first_file_handle || handle >= max_handles || s.fds[handle] < 0) return allowed;
  int d = s.handle_drive[handle];
  if (d != drive_a && d != drive_b) return allowed;
  struct stat st;
  off_t pos = vpc_lseek(s.fds[handle], 0, SEEK_CUR);
  if (pos < 0 || vpc_fstat(s.fds[handle], &st) != 0) return allowed;
  uint64_t used = sectors_used(drive_root(d));
  uint64_t free_sectors = used >= floppy_sectors ? 0 : floppy_sectors - used;
  // The file may grow into the rest of its last sector and the free sectors.
  uint64_t room_end = ((uint64_t)st.st_size + 511) / 512 * 512 + free_sectors * 512;
  uint64_t room = room_end > (uint64_t)pos ? room_end - (uint64_t)pos : 0;
  return room < allowed ? (uint32_t)room : allowed;
}

namespace {

}  // namespace

// ---------------------------------------------------------------- internals

void host_drives_reset(const std::string& c_folder) {
  dos_state& s = dos();
  s.c_root = c_folder.empty() ? "/" : c_folder;
  for (auto& d : s.drives) d.cwd.clear();
  s.current = drive_c;
}

std::string host_map_path(const char* dos_path_text, int* error) {
  dos_path dp;
  int e = split_path(dos_path_text, &dp);
  std::string host;
  bool exists = false;
  if (!e) e = locate(dp, &host, &exists);
  if (error) *error = e;
  return e ? std::string() : host;
}

std::string vpc_dos_short_name(const std::string& typed) { return dos_short_name(typed); }

void vpc_dos_reset_files() {
  dos_state& s = dos();
  for (int h = first_file_handle; h < max_handles; ++h) {
    if (s.fds[h] >= 0) vpc_close(s.fds[h]);
    s.fds[h] = -1;
  }
  searches().clear();
  s.critical_depth = 0;
  s.break_check = 0;
}

int host_dos_open_files() {
  dos_state& s = dos();
  int n = 0;
  for (int h = first_file_handle; h < max_handles; ++h) n += s.fds[h] >= 0;
  return n;
}

int host_dos_handle_fd(int16_t handle) { return handle_fd(handle); }

bool host_critical_handler_installed() { return dos().critical_depth > 0; }

// ---------------------------------------------------------------- files

// DOS's character devices answer to their names in every folder, with or
// without an extension. The virtual PC has none of them attached: what is
// written to one goes nowhere and reading gives nothing, as with NUL; no file
// of that name is ever made or read.
bool vpc_dos_device_name(const std::string& comp) { return dos_device_name(comp.data(), comp.size()); }

static int16_t open_device(uint8_t access_mode, int drive) {
  int flags = access_mode == dos_read_only ? O_RDONLY : access_mode == dos_write_only ? O_WRONLY : O_RDWR;
  int fd = open("/dev/null", flags | O_CLOEXEC);
  if (fd < 0) return (int16_t)-errno_to_dos(errno);
  return (int16_t)new_handle(fd, access_mode, drive);
}

namespace {

// The DOS error for a host file that would not open: what is no regular
// file (a FIFO, a device) DOS would not have found; a link that a write
// would have to follow is a file DOS may not write.
int open_error(int e, bool creating) {
  if (e == EINVAL || e == ENXIO) return creating ? err_access_denied : err_file_not_found;
  if (e == ELOOP || e == EISDIR) return err_access_denied;
  if (e == ENOENT && creating) return err_path_not_found;
  return errno_to_dos(e);
}

// Opens the file a located path names. Reading may follow links, wherever
// they lead; writing reaches the file from the drive's folder without
// following any, so that no write leaves the drive. Z: is the host's whole
// tree, links and all. Only regular files open.
int open_located(const dos_path& dp, const std::string& host, const std::vector<std::string>& matched,
                 int flags, mode_t mode) {
  if ((flags & O_ACCMODE) == O_RDONLY || dp.drive == drive_z) {
    if (flags & O_CREAT) {
      struct stat st;
      if (stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {  // looked at before it is opened
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
      }
      int fd = open(host.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
      if (fd < 0) return -1;
      if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
      }
      return fd;  // O_NONBLOCK changes nothing for a regular file
    }
    return vpc_open_regular(host, flags);
  }
  std::string rel;
  for (const std::string& n : matched) rel += (rel.empty() ? "" : "/") + n;
  return vpc_open_beneath(drive_root(dp.drive), rel, flags, mode);
}

}  // namespace

int16_t dos_open(const char* path, uint8_t mode) {
  uint8_t access_mode = mode & 7;
  if (access_mode > dos_read_write) return -err_invalid_access;
  dos_path dp;
  int e = split_path(path, &dp);
  if (e) return (int16_t)-e;
  if (dp.comps.empty()) return -err_access_denied;  // a drive's root
  if (vpc_dos_device_name(dp.comps.back())) return open_device(access_mode, dp.drive);
  if (bad_name(dp.comps.back())) return -err_file_not_found;
  std::string host;
  bool exists;
  std::vector<std::string> matched;
  e = locate(dp, &host, &exists, &matched);
  if (e) return (int16_t)-e;
  if (!exists) return -err_file_not_found;
  int flags = access_mode == dos_read_only ? O_RDONLY : access_mode == dos_write_only ? O_WRONLY : O_RDWR;
  int fd = open_located(dp, host, matched, flags, 0);
  if (fd < 0) return (int16_t)-open_error(errno, false);
  return (int16_t)new_handle(fd, access_mode, dp.drive);
}

int16_t dos_create(const char* path) {
  dos_path dp;
  int e = split_path(path, &dp);
  if (e) return (int16_t)-e;
  if (dp.comps.empty() || bad_name(dp.comps.back())) return -err_path_not_found;
  if (vpc_dos_device_name(dp.comps.back())) return open_device(dos_read_write, dp.drive);
  std::string host;
  bool exists;
  std::vector<std::string> matched;
  e = locate(dp, &host, &exists, &matched);
  if (e) return (int16_t)-e;
  int fd = open_located(dp, host, matched, O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return (int16_t)-open_error(errno, true);
  if (!exists) listing_note_created(host);
  return (int16_t)new_handle(fd, dos_read_write, dp.drive);
}

int16_t dos_delete(const char* path) {
  dos_path dp;
  int e = split_path(path, &dp);
  if (e) return (int16_t)(e == err_invalid_drive ? err_path_not_found : e);
  if (dp.comps.empty() || bad_name(dp.comps.back()) || vpc_dos_device_name(dp.comps.back()))
    return err_file_not_found;
  std::string host;
  bool exists;
  std::vector<std::string> matched;
  e = locate(dp, &host, &exists, &matched);
  if (e) return (int16_t)e;
  if (!exists) return err_file_not_found;
  // As a write does, the delete reaches the file from the drive's folder
  // without following a link (Z: is the host's whole tree).
  int r;
  if (dp.drive == drive_z) {
    struct stat st;
    r = lstat(host.c_str(), &st);
    if (r == 0 && !S_ISREG(st.st_mode)) {
      errno = EACCES;
      r = -1;
    }
    if (r == 0) r = unlink(host.c_str());
  } else {
    std::string rel;
    for (const std::string& n : matched) rel += (rel.empty() ? "" : "/") + n;
    r = vpc_unlink_beneath(drive_root(dp.drive), rel);
  }
  if (r != 0) return (int16_t)(errno == EACCES || errno == EISDIR || errno == ELOOP ? err_access_denied
                                                                                    : errno_to_dos(errno));
  listing().valid = false;
  return 0;
}

int16_t dos_close(int16_t handle) {
  dos_state& s = dos();
  if (handle < 0 || handle >= max_handles || s.fds[handle] < 0) return err_invalid_handle;
  if (handle >= first_file_handle) {
    vpc_close(s.fds[handle]);
    s.fds[handle] = -1;
  }
  return 0;
}

namespace {

// DOS's console output, as the BIOS teletype writes it on the text screen:
// a character goes into the cell under the cursor with that cell's colour
// and the cursor moves on; CR and LF move the cursor, and a line feed on the
// last row scrolls the page up.
void console_echo(uint8_t c) {
  uint8_t row, col, start, end;
  video_get_cursor(0, &row, &col, &start, &end);
  uint8_t columns = 80, page = 0;
  uint8_t mode = video_get_mode(&columns, &page);
  uint8_t rows = (uint8_t)(bios_data_byte(0x84) + 1);
  if (rows < 25) rows = 25;
  bool feed = false;
  if (c == '\r') {
    col = 0;
  } else if (c == '\n') {
    feed = true;
  } else if (c == 8) {
    if (col) --col;
  } else {
    uint16_t under = video_read_char_attr(0);
    video_write_char_attr(0, c, (uint8_t)(under >> 8), 1);
    if (++col >= columns) {
      col = 0;
      feed = true;
    }
  }
  if (feed) {
    if (row + 1 < rows) {
      ++row;
    } else {
      uint16_t segment = mode == 7 ? 0xB000 : 0xB800;
      video_mem_move(segment, 0, (uint16_t)(columns * 2), (uint16_t)((rows - 1) * columns));
      uint16_t last = video_read_char_attr(0);
      video_mem_fill(segment, (uint16_t)((rows - 1) * columns * 2), ' ', (uint8_t)(last >> 8),
                     columns);
    }
  }
  video_set_cursor_pos(0, row, col);
}

}  // namespace

int16_t stdin_read_char(void) {
  std::string line;
  for (;;) {
    uint8_t c = (uint8_t)(bios_key_read() & 0xFF);
    if (c == '\r') {
      console_echo('\r');
      console_echo('\n');
      return line.empty() ? '\r' : (uint8_t)line[0];
    }
    if (c == 3) {
      // Ctrl-C: DOS shows it and calls INT 23h, whose default ends the program.
      for (const char* p = "^C\r\n"; *p; ++p) console_echo((uint8_t)*p);
      exit(0);
    }
    if (c == 8) {
      if (!line.empty()) {
        if ((uint8_t)line.back() < 0x20) console_echo(8), console_echo(' '), console_echo(8);
        line.pop_back();
        console_echo(8);
        console_echo(' ');
        console_echo(8);
      }
    } else if (c == 0x1B) {  // Esc: the line starts again on the next row
      line.clear();
      for (const char* p = "\\\r\n"; *p; ++p) console_echo((uint8_t)*p);
    } else if (c != 0 && c != 0xE0 && c != '\n' && line.size() < 127) {
      line += (char)c;
      if (c < 0x20) {
        console_echo('^');
        console_echo((uint8_t)(c + '@'));
      } else {
        console_echo(c);
      }
    }
  }
}

int32_t dos_read(int16_t handle, void* buf, uint16_t len) {
  int fd = handle_fd(handle);
  if (fd < 0) return -err_invalid_handle;
  if (handle >= first_file_handle && dos().modes[handle] == dos_write_only) return -err_access_denied;
  uint8_t* p = (uint8_t*)buf;
  uint32_t done = 0;
  while (done < len) {
    ssize_t n = vpc_read(fd, p + done, len - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done ? (int32_t)done : -err_access_denied;
    }
    if (n == 0) break;
    done += (uint32_t)n;
  }
  return (int32_t)done;
}

int32_t dos_write(int16_t handle, const void* buf, uint16_t len) {
  int fd = handle_fd(handle);
  if (fd < 0) return -err_invalid_handle;
  bool file = handle >= first_file_handle;
  if (file && dos().modes[handle] == dos_read_only) return -err_access_denied;
  if (!file) fflush(handle == 2 ? stderr : stdout);
  if (len == 0) {
    // A write of no bytes sets the file's end at the current position.
    if (file) {
      off_t pos = vpc_lseek(fd, 0, SEEK_CUR);
      if (pos >= 0 && vpc_ftruncate(fd, pos) != 0) return -err_access_denied;
    }
    return 0;
  }
  uint32_t allowed = file ? vpc_write_allowance(handle, len) : len;
  const uint8_t* p = (const uint8_t*)buf;
  uint32_t done = 0;
  while (done < allowed) {
    ssize_t n = vpc_write(fd, p + done, allowed - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done) break;
      return -err_access_denied;
    }
    done += (uint32_t)n;
  }
  if (file) vpc_disk_written(done);
  return (int32_t)done;
}

// ---------------------------------------------------------------- searches

int16_t dos_find_first(const char* pattern, uint16_t attrib, dos_find_data* found) {
  dos_path dp;
  int e = split_path(pattern, &dp);
  if (e) return (int16_t)e;
  std::string pat = dp.comps.empty() ? std::string() : dp.comps.back();
  if (!dp.comps.empty()) dp.comps.pop_back();
  std::string dir;
  bool exists;
  e = locate(dp, &dir, &exists);
  if (e) return (int16_t)e;
  struct stat st;
  if (vpc_stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return err_path_not_found;
  if (pat.empty()) return err_no_more_files;
  char fpat[11];
  fcb_pattern(pat, fpat);

  search s;
  s.id = next_search_id++;
  bool want_dirs = attrib & dos_attr_directory;
  bool volume_only = (attrib & 0xFF) == dos_attr_volume;
  if (!volume_only) {
    if (want_dirs && !dp.comps.empty()) {
      for (const char* dot : {".", ".."}) {
        char fname[11];
        fcb_form(dot, fname);
        struct stat dst;
        if (fcb_match(fpat, fname) && vpc_stat(join(dir, dot), &dst) == 0)
          s.entries.push_back(entry_of(dot, dst));
      }
    }
    std::vector<found_entry> list;
    std::vector<std::string> names;
    if (vpc_list(dir, &names)) {
      for (const std::string& host_name : names) {
        std::string name = dos_name_of(host_name.c_str());
        if (name.empty()) continue;
        char fname[11];
        fcb_form(name, fname);
        if (!fcb_match(fpat, fname)) continue;
        struct stat est;
        std::string host_path = join(dir, host_name);
        if (vpc_stat(host_path, &est) != 0) continue;
        if (S_ISDIR(est.st_mode)) {
          if (!want_dirs) continue;
        } else if (!S_ISREG(est.st_mode)) {
          continue;
        }
        found_entry fe = entry_of(name, est);
        if (!S_ISDIR(est.st_mode) && !vpc_writable(host_path, est)) fe.attrib |= dos_attr_read_only;
        list.push_back(fe);
      }
    }
    std::sort(list.begin(), list.end(),
              [](const found_entry& a, const found_entry& b) { return a.name < b.name; });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const found_entry& a, const found_entry& b) { return a.name == b.name; }),
               list.end());
    s.entries.insert(s.entries.end(), list.begin(), list.end());
  }
  if (s.entries.empty()) return err_no_more_files;
  memset(found->reserved, 0, sizeof found->reserved);
  found->reserved[0] = 'K';
  found->reserved[1] = 'V';
  memcpy(found->reserved + 2, &s.id, 4);
  uint32_t next = 1;
  memcpy(found->reserved + 6, &next, 4);
  fill_found(s.entries[0], found);
  auto& all = searches();
  all.push_back(std::move(s));
  if (all.size() > 64) all.erase(all.begin());
  return 0;
}

int16_t dos_find_next(dos_find_data* found) {
  if (found->reserved[0] != 'K' || found->reserved[1] != 'V') return err_no_more_files;
  uint32_t id, next;
  memcpy(&id, found->reserved + 2, 4);
  memcpy(&next, found->reserved + 6, 4);
  for (const search& s : searches()) {
    if (s.id != id) continue;
    if (next >= s.entries.size()) return err_no_more_files;
    fill_found(s.entries[next], found);
    ++next;
    memcpy(found->reserved + 6, &next, 4);
    return 0;
  }
  return err_no_more_files;
}

// ---------------------------------------------------------------- drives

int16_t dos_disk_free(uint8_t drive, dos_disk_space* space) {
  int d = drive_arg(drive);
  if (d < 0 || d > 25 || !drive_valid(d) || vpc_drive_not_ready(d)) return -1;
  uint64_t total, avail;
  if (d == drive_a || d == drive_b) {
    // A 1.44 MB diskette: 2847 clusters of one 512-byte sector.
    total = 2847ull * 512;
    uint64_t used = sectors_used(drive_root(d));
    avail = used >= floppy_sectors ? 0 : (floppy_sectors - used) * 512;
  } else if (!vpc_free_bytes(drive_root(d), &total, &avail)) {
    struct statvfs vs;
    if (statvfs(drive_root(d).c_str(), &vs) != 0) return -1;
    total = (uint64_t)vs.f_blocks * vs.f_frsize;
    avail = (uint64_t)vs.f_bavail * vs.f_frsize;
  }
  if (vpc_disk_free_fault(&avail)) total = std::max(total, avail);
  // Sectors of 512 bytes (smaller ones only when the free bytes need them to
  // come out exact) and the smallest cluster of up to 64 sectors that counts
  // the free space in 16 bits; the total is clamped to 16 bits as DOS does.
  uint32_t bps = 512;
  while (bps > 1 && avail % bps != 0 && avail / (bps / 2) <= 65535) bps /= 2;
  uint32_t spc = 1;
  while (spc < 64 && avail / ((uint64_t)bps * spc) > 65535) spc *= 2;
  uint64_t cluster = (uint64_t)bps * spc;
  space->bytes_per_sector = (uint16_t)bps;
  space->sectors_per_cluster = (uint16_t)spc;
  space->available_clusters = (uint16_t)std::min<uint64_t>(avail / cluster, 65535);
  space->total_clusters =
      (uint16_t)std::max<uint64_t>(std::min<uint64_t>(total / cluster, 65535), space->available_clusters);
  return 0;
}

uint8_t dos_get_drive(void) { return (uint8_t)dos().current; }

uint8_t dos_set_drive(uint8_t drive) {
  if (drive < 26 && drive_valid(drive)) dos().current = drive;
  return 26;
}

int16_t dos_get_cwd(uint8_t drive, char* buf) {
  int d = drive_arg(drive);
  if (d < 0 || d > 25 || !drive_valid(d)) return err_invalid_drive;
  std::string out;
  for (const std::string& c : dos().drives[d].cwd) {
    if (!out.empty()) out += '\\';
    for (char ch : c) out += (char)toupper((unsigned char)ch);
  }
  if (out.size() > max_cwd) out.resize(max_cwd);
  memcpy(buf, out.c_str(), out.size() + 1);
  return 0;
}

int16_t dos_chdir(const char* path) {
  dos_path dp;
  int e = split_path(path, &dp);
  if (e) return (int16_t)(e == err_invalid_drive ? err_path_not_found : e);
  std::string host;
  bool exists;
  std::vector<std::string> matched;
  e = locate(dp, &host, &exists, &matched);
  if (e) return (int16_t)e;
  struct stat st;
  if (!exists || vpc_stat(host, &st) != 0 || !S_ISDIR(st.st_mode)) return err_path_not_found;
  size_t len = 0;
  for (const std::string& c : matched) len += c.size() + 1;
  if (len > max_cwd + 1) return err_path_not_found;
  dos().drives[dp.drive].cwd = matched;
  return 0;
}

int16_t dos_drive_removable(uint8_t drive) {
  int d = drive_arg(drive);
  if (d < 0 || d > 25 || !drive_valid(d)) return -err_invalid_drive;
  return d == drive_a || d == drive_b ? 1 : 0;
}

int16_t dos_drive_remote(uint8_t drive) {
  int d = drive_arg(drive);
  if (d < 0 || d > 25 || !drive_valid(d)) return -err_invalid_drive;
  return 0;
}

// Each drive of the virtual PC has its own letter alone.
int16_t dos_drive_mapped_elsewhere(uint8_t drive) {
  int d = drive_arg(drive);
  if (d < 0 || d > 25 || !drive_valid(d)) return -err_invalid_drive;
  return 0;
}

// ---------------------------------------------------------------- date, time

void host_local_now(struct tm* tm, int* hundredths);

void dos_get_date(dos_date* date) {
  struct tm tm;
  int h;
  host_local_now(&tm, &h);
  date->year = (uint16_t)(tm.tm_year + 1900);
  date->month = (uint8_t)(tm.tm_mon + 1);
  date->day = (uint8_t)tm.tm_mday;
  date->weekday = (uint8_t)tm.tm_wday;
}

// DOS keeps the time of day in BIOS clock ticks, so its time (hundredths
// included) moves on only at each tick, 18.2 times a second; programs that
// count changes of the hundredths count ticks.
void dos_get_time(dos_time* t) {
  uint64_t ticks = bios_tick_count();
  // A program that polls the clock in a tight loop (waiting for the next
  // tick) gets the processor back to the host between its polls; not while
  // input is waiting for it (a key, or a script that has more to give).
  static uint64_t last_ticks = ~0ull;
  static timespec last_call{};
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t since_ns = (int64_t)(now.tv_sec - last_call.tv_sec) * 1000000000 + (now.tv_nsec - last_call.tv_nsec);
  if (ticks == last_ticks && since_ns >= 0 && since_ns < 2000000 && host_script_left() == 0 &&
      !bios_key_waiting()) {
    timespec nap{0, 500000};
    nanosleep(&nap, nullptr);
  }
  last_ticks = ticks;
  clock_gettime(CLOCK_MONOTONIC, &last_call);
  uint64_t hundredths = ticks * 6553600ull / 1193182ull;
  uint64_t seconds = hundredths / 100;
  t->hour = (uint8_t)(seconds / 3600 > 23 ? 23 : seconds / 3600);
  t->minute = (uint8_t)(seconds / 60 % 60);
  t->second = (uint8_t)(seconds % 60);
  t->hundredths = (uint8_t)(hundredths % 100);
}

// ---------------------------------------------------------------- settings

void critical_error_handler_install(void) { ++dos().critical_depth; }
void critical_error_handler_remove(void) {
  if (dos().critical_depth > 0) --dos().critical_depth;
}

uint8_t dos_get_break_check(void) { return dos().break_check; }
void dos_set_break_check(uint8_t on) { dos().break_check = on ? 1 : 0; }
