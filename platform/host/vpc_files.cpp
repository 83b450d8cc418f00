// How the virtual PC touches host files. Two rules keep a machine folder
// (or a drive's folder) from reaching beyond itself or stopping the program:
//
// - Only regular files are opened, and what is read is read with a bound: a
//   FIFO, a device or an endless file named where a file is expected is
//   refused before it is opened, never waited on.
// - What is written is reached from the folder without following any link,
//   so a planted link cannot send a write outside; reading may follow links
//   (it changes nothing), but still only to regular files.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/vpc_internal.h"
#include "platform/host/vpc_store.h"

namespace {

// Names of a relative path ("a/b/c", also with "\\").
std::vector<std::string> names_of(const std::string& rel) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i <= rel.size(); ++i) {
    if (i == rel.size() || rel[i] == '/' || rel[i] == '\\') {
      if (!cur.empty() && cur != ".") out.push_back(cur);
      cur.clear();
    } else {
      cur += rel[i];
    }
  }
  return out;
}

// `rel` beneath `root` for a store, which holds no links to follow.
std::string store_path(const std::string& root, const std::vector<std::string>& names) {
  std::string path = root;
  for (const std::string& n : names) path += (path.empty() || path.back() != '/' ? "/" : "") + n;
  return path;
}

// The descriptor when it is a regular file's (for which O_NONBLOCK, asked for
// in case it was a FIFO's, changes nothing), else -1.
int regular_or_close(int fd) {
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// The folder of the first `count` names under `root`, each reached without
// following a link and none of them "..": an O_PATH descriptor, or -1 with
// errno (ELOOP: a link on the way).
int open_folder_beneath(const std::string& root, const std::vector<std::string>& names, size_t count) {
  int dir = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (size_t i = 0; i < count && dir >= 0; ++i) {
    int next = -1, e = EACCES;  // never above the folder it starts from
    if (names[i] != "..") {
      next = openat(dir, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      e = errno;
      struct stat st;
      if (next < 0 && e == ENOTDIR && fstatat(dir, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode))
        e = ELOOP;  // a link to a folder is a link all the same
    }
    close(dir);
    dir = next;
    errno = e;
  }
  return dir;
}

// The components of `rel` for a call on a file beneath `root`: false (errno
// set) when they name the folder itself or end in "..". A store has no link
// walk that keeps a ".." below its folder, so there a ".." anywhere is refused.
bool file_names_beneath(const std::string& root, const std::string& rel,
                        std::vector<std::string>* names) {
  *names = names_of(rel);
  if (names->empty() || names->back() == "..") {
    errno = names->empty() ? EISDIR : EACCES;
    return false;
  }
  if (vpc_store_for(root))
    for (const std::string& n : *names)
      if (n == "..") {  // never above the folder it starts from
        errno = EACCES;
        return false;
      }
  return true;
}

}  // namespace

int vpc_open_beneath(const std::string& root, const std::string& rel, int flags, mode_t mode) {
  std::vector<std::string> names;
  if (!file_names_beneath(root, rel, &names)) return -1;
  if (const vpc_store* store = vpc_store_for(root))
    return store->open(store_path(root, names).c_str(), flags, mode);
  int dir = open_folder_beneath(root, names, names.size() - 1);
  if (dir < 0) return -1;
  // O_NONBLOCK: opening a FIFO must not wait for its other end; what it is
  // is checked once it is open.
  int fd = openat(dir, names.back().c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  int e = errno;
  close(dir);
  if (fd < 0) {
    errno = e == ENXIO ? EINVAL : e;  // a FIFO nobody reads: not a file all the same
    return -1;
  }
  return regular_or_close(fd);
}

int vpc_unlink_beneath(const std::string& root, const std::string& rel) {
  std::vector<std::string> names;
  if (!file_names_beneath(root, rel, &names)) return -1;
  if (const vpc_store* store = vpc_store_for(root))
    return store->unlink(store_path(root, names).c_str());
  int dir = open_folder_beneath(root, names, names.size() - 1);
  if (dir < 0) return -1;
  // Only a regular file goes; a link is removed by no DOS program, and what
  // it points to never.
  struct stat st;
  int r = fstatat(dir, names.back().c_str(), &st, AT_SYMLINK_NOFOLLOW);
  if (r == 0 && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    r = -1;
  }
  if (r == 0) r = unlinkat(dir, names.back().c_str(), 0);
  int e = errno;
  close(dir);
  errno = e;
  return r;
}

int vpc_open_regular(const std::string& path, int flags) {
  if (const vpc_store* store = vpc_store_for(path)) return store->open(path.c_str(), flags, 0);
  struct stat st;
  // Looked at before it is opened: opening some devices does something.
  if (stat(path.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  return regular_or_close(open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

bool vpc_read_bounded(const std::string& path, size_t limit, std::string* out, bool* too_long) {
  *too_long = false;
  out->clear();
  int fd = vpc_open_regular(path, O_RDONLY);
  if (fd < 0) return false;
  char buf[65536];
  for (;;) {
    size_t want = limit + 1 - out->size();
    ssize_t n = vpc_read(fd, buf, want < sizeof buf ? want : sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      vpc_close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    out->append(buf, (size_t)n);
    if (out->size() > limit) {
      *too_long = true;
      out->resize(limit);
      break;
    }
  }
  vpc_close(fd);
  return true;
}

bool vpc_pwrite_all(int fd, const uint8_t* p, size_t len, uint64_t offset, size_t* written) {
  size_t scratch;
  size_t& done = written ? *written : scratch;
  done = 0;
  while (done < len) {
    ssize_t n = pwrite(fd, p + done, len - done, (off_t)(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += (size_t)n;
  }
  return true;
}

// A new file is written unnamed (O_TMPFILE) and given its name only when it
// is whole, so that a run killed half-way leaves nothing behind. Where the
// file system cannot, a named temporary file stands in, and the next start
// removes it (vpc_remove_stale_temps).
bool vpc_create_whole_by(const std::string& folder, const std::string& rel, uint64_t len,
                         void (*fill)(uint8_t* out, uint64_t offset, size_t n, const void* context),
                         const void* context, std::string* error) {
  std::string shown = folder + "/" + rel;
  std::vector<std::string> names = names_of(rel);
  std::string base = names.empty() ? std::string() : names.back();
  int dir = base.empty() || base == ".." ? -1 : open_folder_beneath(folder, names, names.size() - 1);
  if (dir < 0) {
    *error = shown + ": " + strerror(base.empty() ? EISDIR : base == ".." ? EACCES : errno);
    return false;
  }
  auto fail = [&](int fd, const std::string& tmp) {
    int e = errno;
    if (fd >= 0) close(fd);
    if (!tmp.empty()) unlinkat(dir, tmp.c_str(), 0);
    close(dir);
    *error = shown + ": " + strerror(e);
    return false;
  };
  std::string tmp;
  int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) {
    tmp = base + ".tmp" + std::to_string(getpid());
    fd = openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail(-1, "");
  }
  std::vector<uint8_t> buf((size_t)std::min<uint64_t>(len, 65536));
  for (uint64_t at = 0; at < len; at += buf.size()) {
    size_t n = (size_t)std::min<uint64_t>(buf.size(), len - at);
    fill(buf.data(), at, n, context);
    if (!vpc_pwrite_all(fd, buf.data(), n, at)) return fail(fd, tmp);
  }
  if (tmp.empty()) {
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, proc, dir, base.c_str(), AT_SYMLINK_FOLLOW) != 0) return fail(fd, "");
  } else if (renameat(dir, tmp.c_str(), dir, base.c_str()) != 0) {
    return fail(fd, tmp);
  }
  if (close(fd) != 0) return fail(-1, "");
  close(dir);
  return true;
}

bool vpc_create_whole(const std::string& folder, const std::string& rel, const void* data, size_t len,
                      std::string* error) {
  auto copy = [](uint8_t* out, uint64_t offset, size_t n, const void* context) {
    memcpy(out, (const uint8_t*)context + offset, n);
  };
  return vpc_create_whole_by(folder, rel, len, copy, data, error);
}

void vpc_remove_stale_temps(const std::string& folder, const std::string& base) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  std::string prefix = base + ".tmp";
  std::vector<std::string> stale;
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    const char* digits = name + prefix.size();
    if (!*digits || strspn(digits, "0123456789") != strlen(digits)) continue;
    long pid = strtol(digits, nullptr, 10);
    // The temporary file of a run that is still going is that run's.
    if (pid > 0 && pid != getpid() && kill((pid_t)pid, 0) == 0) continue;
    stale.push_back(name);
  }
  closedir(d);
  for (const std::string& name : stale) {
    struct stat st;
    std::string path = folder + "/" + name;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  }
}

bool host_machine_file_append(const char* name, const std::string& text) {
  if (!host_machine_loaded()) return false;
  int fd = vpc_open_beneath(host_machine_folder(), name, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return false;
  bool ok = vpc_pwrite_all(fd, (const uint8_t*)text.data(), text.size(), 0);  // O_APPEND: at the end
  close(fd);
  return ok;
}

bool host_read_input_file(const char* path, size_t limit, std::string* text, std::string* error) {
  text->clear();
  struct stat st;
  // A pipe is fine (a script written by another program as it runs, or
  // "<(...)" in a shell); what is neither a file nor a pipe is not input.
  if (stat(path, &st) != 0) {
    *error = "cannot be read";
    return false;
  }
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    *error = "not a file";
    return false;
  }
  int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot be read";
    return false;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) *error = "cannot be read";
      close(fd);
      return n == 0;
    }
    text->append(buf, (size_t)n);
    if (text->size() > limit) {
      *error = "over " + std::to_string(limit) + " bytes";
      close(fd);
      return false;
    }
  }
}
