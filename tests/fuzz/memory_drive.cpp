// The memory drive: a map from normalised path to node, and a table of open
// descriptors, each holding its node alive (as an unlinked file stays
// readable on the host while it is open).
#include "memory_drive.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/dosfile.h"
#include "platform/farmem.h"
#include "platform/host/vpc_store.h"

namespace {

// A file or a folder. A folder holds no data, and its entries are found by path prefix in the
// drive's map, not through the node. changed_ns is the modification time in drive clock ticks, and
// ino is a number no other node of this drive shares.
struct node {
  bool folder = false;
  std::vector<uint8_t> data;
  int64_t changed_ns = 1;
  uint64_t ino = 0;
};

// One open descriptor. The shared pointer keeps the node's data readable after m_unlink drops its
// path. flags are the open flags as given, checked on each call for the access mode and O_APPEND.
struct open_file {
  std::shared_ptr<node> file;
  uint64_t pos = 0;
  int flags = 0;
};

// Keys are normalised absolute paths, and std::map keeps them sorted. So every path beneath a
// folder "/x" lies in one run starting at lower_bound("/x/"), which m_list and
// memory_drive_remove_files rely on.
struct drive {
  std::map<std::string, std::shared_ptr<node>> nodes;
  std::vector<open_file> fds;  // index + vpc_store_fd_base; a null file is a free slot
  int64_t clock_ns = 1;
  uint64_t next_ino = 1;
  // Storage of removed files, for the next input's files: memory fresh from
  // the allocator costs a page fault every 4 KB.
  std::vector<std::vector<uint8_t>> spare;
};

// One drive for the whole process, made on first use and shared by every mounted folder.
drive& mem() {
  static drive d;
  return d;
}

// "/a/./b/../c/" as "/a/c".
std::string normal(const char* path) {
  // A relative path comes out absolute, an empty part from "//" is dropped, and ".." at the top
  // stays at the top: "a/../../b" gives "/b".
  std::vector<std::string> parts;
  std::string cur;
  for (const char* p = path;; ++p) {
    if (*p == '/' || *p == 0) {
      if (cur == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!cur.empty() && cur != ".") {
        parts.push_back(cur);
      }
      cur.clear();
      if (!*p) break;
    } else {
      cur += *p;
    }
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// Takes a normalised path: "/a/b" gives "/a", "/a" gives "/", and "/" is its own parent.
std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::shared_ptr<node> find(const std::string& path) {
  auto it = mem().nodes.find(path);
  return it == mem().nodes.end() ? nullptr : it->second;
}

// Each change takes the next tick of the drive's own clock, so two changes never share a time, and
// the later one always reads as newer.
void touch(node& n) { n.changed_ns = ++mem().clock_ns; }

// Folders read as size 0; the tick count is split into seconds and nanoseconds and added to a
// fixed base.
void fill_stat(const node& n, struct stat* st) {
  memset(st, 0, sizeof *st);
  st->st_dev = 0x4B56;
  st->st_ino = n.ino;
  st->st_mode = n.folder ? (S_IFDIR | 0755) : (S_IFREG | 0644);
  st->st_nlink = 1;
  st->st_size = n.folder ? 0 : (off_t)n.data.size();
  st->st_mtim.tv_sec = 1797000000 + n.changed_ns / 1000000000;
  st->st_mtim.tv_nsec = n.changed_ns % 1000000000;
}

// Descriptors are numbered upward from vpc_store_fd_base, so fd minus the base indexes fds. A
// number below the base, past the table or naming a closed slot gives EBADF.
open_file* file_of(int fd) {
  size_t i = (size_t)(fd - vpc_store_fd_base);
  if (fd < vpc_store_fd_base || i >= mem().fds.size() || !mem().fds[i].file) {
    errno = EBADF;
    return nullptr;
  }
  return &mem().fds[i];
}

int m_stat(const char* path, struct stat* st) {
  std::shared_ptr<node> n = find(normal(path));
  if (!n) {
    errno = ENOENT;
    return -1;
  }
  fill_stat(*n, st);
  return 0;
}

// Lists only direct children, appended in sorted order to whatever names already holds. Listing
// "/c" with "/c/F0.BIO", "/c/SUB" and "/c/SUB/F0.BIO" adds "F0.BIO" and "SUB". The trailing slash
// in the prefix keeps "/c0" out.
bool m_list(const char* dir, std::vector<std::string>* names) {
  std::string d = normal(dir);
  std::shared_ptr<node> n = find(d);
  if (!n || !n->folder) {
    errno = n ? ENOTDIR : ENOENT;
    return false;
  }
  std::string prefix = d == "/" ? "/" : d + "/";
  auto& nodes = mem().nodes;
  for (auto it = nodes.lower_bound(prefix); it != nodes.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it)
    if (it->first.find('/', prefix.size()) == std::string::npos) names->push_back(it->first.substr(prefix.size()));
  return true;
}

// Fails before changing anything when the path is a folder, or when a new file is needed and there
// is no O_CREAT or no parent folder. Creating a file changes both its own time and its parent's.
int m_open(const char* path, int flags, mode_t) {
  std::string p = normal(path);
  std::shared_ptr<node> n = find(p);
  if (n && n->folder) {
    errno = EISDIR;
    return -1;
  }
  if (!n) {
    std::shared_ptr<node> parent = find(parent_of(p));
    if (!(flags & O_CREAT) || !parent || !parent->folder) {
      errno = parent && !parent->folder ? ENOTDIR : ENOENT;
      return -1;
    }
    n = std::make_shared<node>();
    n->ino = mem().next_ino++;
    mem().nodes[p] = n;
    touch(*n);
    touch(*parent);
  } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
    errno = EEXIST;
    return -1;
  }
  // A read-only open never truncates, even with O_TRUNC.
  if ((flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY) {
    n->data.clear();
    touch(*n);
  }
  // The lowest free slot is reused before the table grows, so the numbers of closed descriptors
  // come back.
  auto& fds = mem().fds;
  size_t i = 0;
  while (i < fds.size() && fds[i].file) ++i;
  if (i == fds.size()) fds.emplace_back();
  fds[i].file = n;
  fds[i].pos = 0;
  fds[i].flags = flags;
  return vpc_store_fd_base + (int)i;
}

// Only the path goes: a descriptor still open on the file keeps reading and writing the same data,
// though no path reaches it any more.
int m_unlink(const char* path) {
  std::string p = normal(path);
  std::shared_ptr<node> n = find(p);
  if (!n) {
    errno = ENOENT;
    return -1;
  }
  if (n->folder) {
    errno = EISDIR;
    return -1;
  }
  mem().nodes.erase(p);
  if (std::shared_ptr<node> parent = find(parent_of(p))) touch(*parent);
  return 0;
}

// A position at or past the end, which m_lseek allows, reads 0 bytes as end of file. Otherwise it
// reads at most the bytes between the position and the end.
ssize_t m_read(int fd, void* buf, size_t len) {
  open_file* f = file_of(fd);
  if (!f) return -1;
  if ((f->flags & O_ACCMODE) == O_WRONLY) {
    errno = EBADF;
    return -1;
  }
  const std::vector<uint8_t>& d = f->file->data;
  if (f->pos >= d.size()) return 0;
  size_t n = d.size() - f->pos < len ? d.size() - f->pos : len;
  memcpy(buf, d.data() + f->pos, n);
  f->pos += n;
  return (ssize_t)n;
}

// Writing past the end first grows the file with zero bytes up to the position, so a seek beyond
// the end followed by a write leaves a zero-filled gap. With O_APPEND, each write first moves to
// the end.
ssize_t m_write(int fd, const void* buf, size_t len) {
  open_file* f = file_of(fd);
  if (!f) return -1;
  if ((f->flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return -1;
  }
  std::vector<uint8_t>& d = f->file->data;
  if (f->flags & O_APPEND) f->pos = d.size();
  if (d.size() < f->pos + len) d.resize(f->pos + len);
  if (len) memcpy(d.data() + f->pos, buf, len);
  f->pos += len;
  touch(*f->file);
  return (ssize_t)len;
}

// Any whence other than SEEK_SET or SEEK_CUR counts from the end. A target before byte 0 fails
// with EINVAL and leaves the position as it was.
off_t m_lseek(int fd, off_t offset, int whence) {
  open_file* f = file_of(fd);
  if (!f) return -1;
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (int64_t)f->pos : (int64_t)f->file->data.size();
  if (base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  f->pos = (uint64_t)(base + offset);
  return (off_t)f->pos;
}

// Shrinks, or grows with zero bytes; the descriptor's position stays where it was, even past the
// new end.
int m_ftruncate(int fd, off_t len) {
  open_file* f = file_of(fd);
  if (!f) return -1;
  if ((f->flags & O_ACCMODE) == O_RDONLY || len < 0) {
    errno = EINVAL;
    return -1;
  }
  f->file->data.resize((size_t)len);
  touch(*f->file);
  return 0;
}

int m_fstat(int fd, struct stat* st) {
  open_file* f = file_of(fd);
  if (!f) return -1;
  fill_stat(*f->file, st);
  return 0;
}

// Frees the slot. If the path was already unlinked and no other descriptor holds the node, its
// data goes too.
int m_close(int fd) {
  open_file* f = file_of(fd);
  if (!f) return -1;
  f->file.reset();
  return 0;
}

// The initialiser is positional, so the functions must stay in the order of vpc_store's fields.
const vpc_store memory_store = {m_stat,  m_list,      m_open,  m_unlink, m_read, m_write,
                                m_lseek, m_ftruncate, m_fstat, m_close,  64u << 20};

}  // namespace

// The folder is made first and then mounted under its normalised path, so the store's paths and
// the map's keys agree.
void memory_drive_mount(const std::string& folder) {
  memory_drive_mkdir(folder);
  host_store_mount(normal(folder.c_str()), &memory_store);
}

// A path already present, file or folder, is left as it is; parents are neither checked nor
// touched.
void memory_drive_mkdir(const std::string& path) {
  std::string p = normal(path.c_str());
  if (find(p)) return;
  auto n = std::make_shared<node>();
  n->folder = true;
  n->ino = mem().next_ino++;
  mem().nodes[p] = n;
}

// An existing file keeps its node and number, so descriptors open on it see the new bytes. A new
// node first takes the first spare buffer big enough, and assign then fills it without a fresh
// allocation.
void memory_drive_put(const std::string& path, const void* bytes, size_t len) {
  std::string p = normal(path.c_str());
  std::shared_ptr<node>& slot = mem().nodes[p];
  if (!slot || slot->folder) {
    slot = std::make_shared<node>();
    slot->ino = mem().next_ino++;
    auto& spare = mem().spare;
    for (size_t i = 0; i < spare.size(); ++i) {
      if (spare[i].capacity() >= len) {
        slot->data.swap(spare[i]);
        spare.erase(spare.begin() + (long)i);
        break;
      }
    }
  }
  slot->data.assign((const uint8_t*)bytes, (const uint8_t*)bytes + len);
  touch(*slot);
  if (std::shared_ptr<node> parent = find(parent_of(p))) touch(*parent);
}

bool memory_drive_get(const std::string& path, std::string* bytes) {
  std::shared_ptr<node> n = find(normal(path.c_str()));
  if (!n || n->folder) return false;
  bytes->assign(n->data.begin(), n->data.end());
  return true;
}

// An empty folder gives an empty prefix, which every key matches; otherwise only keys under
// "folder/" match. A removed file's buffer is kept as a spare only when no descriptor holds the
// node, it is at least 4096 bytes and fewer than 16 spares are kept.
void memory_drive_remove_files(const std::string& folder) {
  auto& nodes = mem().nodes;
  std::string prefix = folder.empty() ? "" : normal(folder.c_str()) + "/";
  for (auto it = nodes.lower_bound(prefix); it != nodes.end();) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    if (it->second->folder) {
      ++it;
    } else {
      auto& spare = mem().spare;
      if (it->second.use_count() == 1 && it->second->data.capacity() >= 4096 && spare.size() < 16)
        spare.push_back(std::move(it->second->data));
      it = nodes.erase(it);
    }
  }
}

int memory_drive_open_count() {
  int n = 0;
  for (const open_file& f : mem().fds) n += f.file != nullptr;
  return n;
}

// The 70 000 bytes are more than 65 536. Their pattern depends on both the offset and its 512-byte
// block, so bytes read from a wrong offset differ from the expected ones.
const char* memory_drive_check(const std::string& host_path, const char* dos_path) {
  std::vector<uint8_t> bytes(70000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)(i * 7 + (i >> 9));
  memory_drive_put(host_path, bytes.data(), bytes.size());
  const char* wrong = nullptr;
  int16_t h = dos_open(dos_path, dos_read_only);
  far_block block = far_alloc(70000);
  uint8_t head[100];
  std::vector<uint8_t> rest(bytes.size() - sizeof head);
  if (h < 0) {
    wrong = "a file put on the memory drive does not open";
  } else if (block == no_block) {
    wrong = "no far memory for the memory drive's check";
  } else if (dos_read(h, head, sizeof head) != (int32_t)sizeof head || memcmp(head, bytes.data(), sizeof head) != 0) {
    wrong = "dos_read gives other than the memory drive's file";
  } else if (far_file_read(h, block, 0, 70000) != (int32_t)rest.size()) {
    wrong = "far_file_read gives other than the memory drive file's length";
  } else {
    // Copied out in pieces of at most 4096 bytes, each length fitting the uint16_t n.
    for (uint32_t at = 0; at < rest.size(); at += 4096) {
      uint16_t n = (uint16_t)(rest.size() - at < 4096 ? rest.size() - at : 4096);
      far_copy_out(block, at, rest.data() + at, n);
    }
    if (memcmp(rest.data(), bytes.data() + sizeof head, rest.size()) != 0)
      wrong = "far_file_read gives other than the memory drive's file";
  }
  // Cleanup runs on every outcome: it frees the block only if one was got and closes the handle
  // only if it opened. The file is then unlinked directly through m_unlink.
  if (block != no_block) far_free(block);
  if (h >= 0) dos_close(h);
  m_unlink(normal(host_path.c_str()).c_str());
  return wrong;
}
