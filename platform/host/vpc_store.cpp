// The storage under the DOS drives: each call goes to the store mounted on
// the path's folder, or to the host's file system.
#include "platform/host/vpc_store.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <utility>

#include "platform/host/vpc_internal.h"

namespace {

// One mounted folder and the store that serves every path beneath it.
struct mount {
  std::string folder;
  const vpc_store* store;
};

// The mounts in the order they were made. vpc_store_for takes the first one that holds a path, so
// with nested folders the folder mounted earlier wins.
std::vector<mount>& mounts() {
  static std::vector<mount> list;
  return list;
}

// Each non-null mount sets this to its store; a null mount leaves it unchanged.
const vpc_store* g_fd_store;  // the store of descriptors at or above the base (one at a time)

// A prefix match that stops at a path component: folder "/m/a" holds "/m/a" and "/m/a/x" but not
// "/m/ab".
bool beneath(const std::string& path, const std::string& folder) {
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// Descriptors below vpc_store_fd_base go to the host, and so does every descriptor while no store
// has been mounted.
const vpc_store* fd_store(int fd) { return fd >= vpc_store_fd_base ? g_fd_store : nullptr; }

}  // namespace

// Any earlier mount of the same folder is dropped first, so mounting a folder again moves it to
// the end of the list, and a null store simply unmounts it.
void host_store_mount(const std::string& folder, const vpc_store* store) {
  auto& list = mounts();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].folder == folder) {
      list.erase(list.begin() + (long)i);
      break;
    }
  }
  if (store) {
    list.push_back({folder, store});
    g_fd_store = store;
  }
}

const vpc_store* vpc_store_for(const std::string& path) {
  for (const mount& m : mounts())
    if (beneath(path, m.folder)) return m.store;
  return nullptr;
}

int vpc_stat(const std::string& path, struct stat* st) {
  if (const vpc_store* s = vpc_store_for(path)) return s->stat(path.c_str(), st);
  return ::stat(path.c_str(), st);
}

int vpc_lstat(const std::string& path, struct stat* st) {
  // A store has no links, so its stat serves lstat as well.
  if (const vpc_store* s = vpc_store_for(path)) return s->stat(path.c_str(), st);
  return ::lstat(path.c_str(), st);
}

bool vpc_list(const std::string& dir, std::vector<std::string>* names) {
  // The list is cleared first, so a failed listing leaves no names.
  names->clear();
  if (const vpc_store* s = vpc_store_for(dir)) return s->list(dir.c_str(), names);
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names->push_back(e->d_name);
  closedir(d);
  return true;
}

bool vpc_writable(const std::string& path, const struct stat& st) {
  // On a store only the owner's write bit counts. On the host, either the process's access check
  // or any write bit in the mode is enough.
  if (vpc_store_for(path)) return (st.st_mode & 0200) != 0;
  return access(path.c_str(), W_OK) == 0 || (st.st_mode & 0222) != 0;
}

bool vpc_free_bytes(const std::string& path, uint64_t* total, uint64_t* avail) {
  const vpc_store* s = vpc_store_for(path);
  // Only a store knows a free size. Host paths give false and leave both outputs untouched, while
  // a store reports its free_bytes as both the total and the available amount.
  if (!s) return false;
  *total = *avail = s->free_bytes;
  return true;
}

ssize_t vpc_read(int fd, void* buf, size_t len) {
  if (const vpc_store* s = fd_store(fd)) return s->read(fd, buf, len);
  return ::read(fd, buf, len);
}

ssize_t vpc_write(int fd, const void* buf, size_t len) {
  if (const vpc_store* s = fd_store(fd)) return s->write(fd, buf, len);
  return ::write(fd, buf, len);
}

off_t vpc_lseek(int fd, off_t offset, int whence) {
  if (const vpc_store* s = fd_store(fd)) return s->lseek(fd, offset, whence);
  return ::lseek(fd, offset, whence);
}

int vpc_ftruncate(int fd, off_t len) {
  if (const vpc_store* s = fd_store(fd)) return s->ftruncate(fd, len);
  return ::ftruncate(fd, len);
}

int vpc_fstat(int fd, struct stat* st) {
  if (const vpc_store* s = fd_store(fd)) return s->fstat(fd, st);
  return ::fstat(fd, st);
}

int vpc_close(int fd) {
  if (const vpc_store* s = fd_store(fd)) return s->close(fd);
  return ::close(fd);
}
