// The simulated flash part's cells: the area files themselves.
//
// An area is never held in memory. Every read, erase and program call opens
// the area file by its name for that one call and reads or writes only the
// bytes asked for (pread/pwrite), so:
// - start-up and memory do not grow with the area (a 32 MiB area costs what
//   a 64 KB one does until it is read), and every change is in the file when
//   the call returns;
// - a file replaced while the machine runs (`mv` over it) is the area from the
//   next call on, and is the file that is written: no handle kept from an
//   earlier call can send a write to a file that no longer has the name;
// - there is no copy in memory that could disagree with the file.
//
// pread/pwrite rather than mmap: a write through a mapping reports a failure
// (a full disk, an I/O error) as SIGBUS or not at all, never as the call's
// result, and a mapping would keep the replaced file alive exactly as a kept
// handle did. The flash service on DOS reads and writes its files the same
// way, a piece at a time.
//
// A write the file refuses is the part's failure and leaves the file as it
// was: what the write is about to overwrite is kept first (in memory for a
// short range, in an unnamed file beside the area file for a long one, so an
// erase of 32 MiB costs no memory), and put back when a later piece of the
// write fails. When there is no room to keep it, nothing is written.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/vpc_internal.h"

namespace {

constexpr size_t piece = 65536;               // bytes per pwrite of an erase, per undo copy
constexpr uint32_t undo_in_memory_max = 262144;  // longer ranges are kept in a file

std::string errno_text() { return strerror(errno); }

// The area file opened by its name for one call, holding the area's size.
struct area_handle {
  int fd = -1;
  area_handle() = default;
  area_handle(const area_handle&) = delete;
  area_handle& operator=(const area_handle&) = delete;
  ~area_handle() {
    if (fd >= 0) close(fd);
  }
};

bool open_area(const vpc_area& area, int flags, area_handle* h, std::string* why) {
  h->fd = vpc_open_beneath(vpc_state().folder, area.rel, flags);
  if (h->fd < 0) {
    *why = "area file " + area.path + ": " +
           (errno == ELOOP ? std::string("a link") : errno == EINVAL ? std::string("not a file") : errno_text());
    return false;
  }
  struct stat st;
  if (fstat(h->fd, &st) != 0) {
    *why = "area file " + area.path + ": " + errno_text();
    return false;
  }
  if ((uint64_t)st.st_size != area.config.size) {
    // Replaced by a file of another size: neither cut nor padded.
    *why = "area file " + area.path + " holds " + std::to_string(st.st_size) + " bytes, not the area's " +
           std::to_string(area.config.size);
    return false;
  }
  return true;
}

bool pread_exactly(int fd, uint8_t* out, size_t len, uint64_t offset) {
  size_t done = 0;
  while (done < len) {
    ssize_t n = pread(fd, out + done, len - done, (off_t)(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // shorter than it was a moment ago
      return false;
    }
    done += (size_t)n;
  }
  return true;
}

// Copies `len` bytes at `from_off` of `from` to `to_off` of `to`, in the
// kernel where it can (no memory of ours, a shared extent where the file
// system shares them), else a piece at a time.
bool copy_range(int from, uint64_t from_off, int to, uint64_t to_off, uint64_t len) {
  uint64_t done = 0;
  while (done < len) {
    loff_t in = (loff_t)(from_off + done), out = (loff_t)(to_off + done);
    ssize_t n = copy_file_range(from, &in, to, &out, len - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      done += (uint64_t)n;
      continue;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    static std::vector<uint8_t> buf(piece);
    while (done < len) {
      size_t step = (size_t)std::min<uint64_t>(piece, len - done);
      if (!pread_exactly(from, buf.data(), step, from_off + done) ||
          !vpc_pwrite_all(to, buf.data(), step, to_off + done))
        return false;
      done += step;
    }
  }
  return true;
}

// What a range of the area file held before a write, to put back if the
// write fails part-way.
struct undo_copy {
  const uint8_t* bytes = nullptr;  // a short range, in a buffer kept between calls
  int fd = -1;                     // a long one: an unnamed file, gone when closed
  undo_copy() = default;
  undo_copy(const undo_copy&) = delete;
  undo_copy& operator=(const undo_copy&) = delete;
  ~undo_copy() {
    if (fd >= 0) close(fd);
  }
};

// An unnamed file for the copy: beside the area file (the same file system,
// so the kernel copies or shares the extents), else in the temporary folder.
int unnamed_file_near(const std::string& path) {
  std::string folder = path.substr(0, path.rfind('/'));
  int fd = open(folder.empty() ? "/" : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  const char* tmp = getenv("TMPDIR");
  fd = open(tmp && *tmp ? tmp : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // No unnamed files at all: a named one, removed at once.
  char name[] = "/tmp/korvane-undo-XXXXXX";
  fd = mkostemp(name, O_CLOEXEC);
  if (fd >= 0) unlink(name);
  return fd;
}

bool undo_keep(const vpc_area& area, int fd, uint32_t start, uint32_t len, undo_copy* undo, std::string* why) {
  bool ok;
  if (len <= undo_in_memory_max) {
    // Kept, not made per call: a fresh buffer is zeroed and faulted in
    // every time, which cost more than the write it guards.
    static std::vector<uint8_t> kept;
    if (kept.size() < len) kept.resize(len);
    undo->bytes = kept.data();
    ok = pread_exactly(fd, kept.data(), len, start);
  } else {
    undo->fd = unnamed_file_near(area.path);
    ok = undo->fd >= 0 && copy_range(fd, start, undo->fd, 0, len);
  }
  if (!ok) *why = "area file " + area.path + ": its contents cannot be kept while it is written: " + errno_text();
  return ok;
}

// Puts back the first `done` bytes of the range that starts at `start`.
bool undo_restore(int fd, uint32_t start, size_t done, const undo_copy& undo) {
  if (undo.fd < 0) return vpc_pwrite_all(fd, undo.bytes, done, start);
  return copy_range(undo.fd, 0, fd, start, done);
}

// Writes `len` bytes at `start` (FFh when `bytes` is null) into an open area
// file, piece by piece; a refused piece puts back what went before it, from
// `before` when the caller already holds the range's old bytes.
bool write_range(const vpc_area& area, int fd, uint32_t start, uint32_t len, const uint8_t* bytes,
                 std::string* why, const uint8_t* before = nullptr) {
  undo_copy undo;
  undo.bytes = before;
  if (!before && !undo_keep(area, fd, start, len, &undo, why)) return false;
  static const std::vector<uint8_t> erased(piece, 0xFF);
  size_t done = 0;
  bool ok = true;
  while (ok && done < len) {
    size_t step = std::min<size_t>(len - done, piece), wrote = 0;
    ok = vpc_pwrite_all(fd, bytes ? bytes + done : erased.data(), step, (uint64_t)start + done, &wrote);
    done += wrote;
  }
  if (ok) return true;
  *why = "area file " + area.path + ": " + errno_text();
  if (!undo_restore(fd, start, done, undo)) *why += " (and it may now hold part of the change)";
  return false;
}

}  // namespace

bool vpc_area_read(const vpc_area& area, uint32_t start, uint32_t len, uint8_t* out, std::string* why) {
  if ((uint64_t)start + len > area.config.size) {
    *why = "outside the area";
    return false;
  }
  area_handle h;
  if (!open_area(area, O_RDONLY, &h, why)) return false;
  if (!pread_exactly(h.fd, out, len, start)) {
    *why = "area file " + area.path + ": " + errno_text();
    return false;
  }
  return true;
}

bool vpc_area_erase(const vpc_area& area, std::string* why) {
  area_handle h;
  return open_area(area, O_RDWR, &h, why) && write_range(area, h.fd, 0, area.config.size, nullptr, why);
}

bool vpc_area_program(const vpc_area& area, uint32_t start, uint32_t len, const uint8_t* src, bool* verified,
                      std::string* why) {
  *verified = false;
  if ((uint64_t)start + len > area.config.size) {
    *why = "outside the area";
    return false;
  }
  area_handle h;
  if (!open_area(area, O_RDWR, &h, why)) return false;
  // Flash cells only go from 1 to 0; eight at a time (a 16 MiB area byte by
  // byte took longer than writing it to disk). The cells are the file's as
  // they are now, read through the same handle the write goes through. A
  // short range keeps them apart from the result, as the copy to put back
  // should the write fail, so that they are read once, not twice.
  static std::vector<uint8_t> cells, before;
  bool keep_before = len <= undo_in_memory_max;
  std::vector<uint8_t>& read_into = keep_before ? before : cells;
  if (read_into.size() < len) read_into.resize(len);
  if (cells.size() < len) cells.resize(len);
  if (!pread_exactly(h.fd, read_into.data(), len, start)) {
    *why = "area file " + area.path + ": " + errno_text();
    return false;
  }
  const uint8_t* old = read_into.data();
  uint8_t* dst = cells.data();
  uint32_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t d, s;
    memcpy(&d, old + i, 8);
    memcpy(&s, src + i, 8);
    d &= s;
    memcpy(dst + i, &d, 8);
  }
  for (; i < len; ++i) dst[i] = old[i] & src[i];
  if (!write_range(area, h.fd, start, len, dst, why, keep_before ? old : nullptr)) return false;
  *verified = memcmp(dst, src, len) == 0;
  return true;
}
