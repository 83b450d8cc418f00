// Where the virtual PC's DOS drives keep their files. Normally the host's
// file system; a test or fuzz target may mount a store of its own on a
// folder (which then need not exist on the host), and every path beneath it
// is served by that store, e.g. from memory, with no system call per access.
// Host-only code includes this; the core never does.
#pragma once

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

// Descriptors a store hands out are at or above this, which no host
// descriptor reaches.
enum { vpc_store_fd_base = 1 << 30 };

// A store: regular files and folders only (no links, FIFOs or devices).
// Paths are host paths beneath the mounted folder ("." and ".." may appear).
// Every function returns as its POSIX namesake does (-1 with errno).
struct vpc_store {
  int (*stat)(const char* path, struct stat* st);
  // The names in a folder, without "." and "..".
  bool (*list)(const char* dir, std::vector<std::string>* names);
  // Opens a regular file; O_CREAT and O_TRUNC as open(2) has them, EISDIR
  // for a folder.
  int (*open)(const char* path, int flags, mode_t mode);
  int (*unlink)(const char* path);
  ssize_t (*read)(int fd, void* buf, size_t len);
  ssize_t (*write)(int fd, const void* buf, size_t len);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*ftruncate)(int fd, off_t len);
  int (*fstat)(int fd, struct stat* st);
  int (*close)(int fd);
  uint64_t free_bytes;  // what a drive on it reports free
};

// Serves `folder` and everything beneath it from `store` (null: the host's
// files again). Several folders may be mounted, each on one store.
void host_store_mount(const std::string& folder, const vpc_store* store);
