// Far blocks on the virtual PC: numbered blocks of the machine's DOS memory.
//
// Every block costs what it costs korvane on DOS: its size rounded up to
// 16-byte paragraphs, plus DOS's arena header and the paragraph of our own
// that the DOS far blocks keep in front of the data; all blocks together stay
// within the profile's memory_kb. Handles are not reused right away, so a
// stale handle is noticed rather than silently naming someone else's block.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "platform/farmem.h"
#include "platform/host/frames.h"
#include "platform/host/vpc.h"
#include "platform/host/vpc_internal.h"

namespace {

struct far_state {
  std::map<uint16_t, std::vector<uint8_t>> blocks;
  // Storage of freed blocks up to 1 MiB, kept for the next blocks of about
  // their size: an operation allocates and frees the same buffers over and
  // over, and memory fresh from the system costs a page fault every 4 KB.
  std::vector<std::vector<uint8_t>> spare;
  uint32_t limit = 0;
  uint64_t used = 0;
  uint16_t next = 1;
};
far_state g_far;

uint64_t cost(uint64_t size) { return ((size + 15) / 16 + 2) * 16; }

std::vector<uint8_t>* find(far_block b) {
  auto it = g_far.blocks.find(b);
  return it == g_far.blocks.end() ? nullptr : &it->second;
}

uint16_t new_handle() {
  for (int tries = 0; tries < 65536; ++tries) {
    uint16_t h = g_far.next++;
    if (g_far.next == 0) g_far.next = 1;
    if (h != no_block && !g_far.blocks.count(h)) return h;
  }
  return no_block;
}

bool in_range(const std::vector<uint8_t>* v, uint32_t offset, uint32_t len) {
  return v && (uint64_t)offset + len <= v->size();
}

int fd_of(int16_t handle) { return host_dos_handle_fd(handle); }

}  // namespace

void vpc_far_reset(uint32_t limit_bytes) {
  g_far.blocks.clear();
  g_far.spare.clear();
  g_far.used = 0;
  g_far.limit = limit_bytes;
}

uint8_t* vpc_far_data(uint16_t block, uint32_t* size) {
  std::vector<uint8_t>* v = find(block);
  if (!v) {
    *size = 0;
    return nullptr;
  }
  *size = (uint32_t)v->size();
  return v->data();
}

uint32_t host_far_used() { return (uint32_t)g_far.used; }
uint32_t host_far_limit() { return g_far.limit; }
void host_far_set_limit(uint32_t limit_bytes) { g_far.limit = limit_bytes; }

far_block far_alloc(uint32_t size) {
  host_machine_ensure();
  if (g_far.used + cost(size) > g_far.limit) return no_block;
  uint16_t h = new_handle();
  if (h == no_block) return no_block;
  std::vector<uint8_t>& v = g_far.blocks[h];
  for (size_t i = 0; i < g_far.spare.size(); ++i) {
    size_t cap = g_far.spare[i].capacity();
    if (cap >= size && cap / 2 <= size) {
      v.swap(g_far.spare[i]);
      g_far.spare.erase(g_far.spare.begin() + (long)i);
      break;
    }
  }
  v.assign(size, 0);
  g_far.used += cost(size);
  return h;
}

far_block far_resize(far_block block, uint32_t size) {
  std::vector<uint8_t>* v = find(block);
  if (!v) return no_block;
  uint64_t old_cost = cost(v->size());
  if (g_far.used - old_cost + cost(size) > g_far.limit) return no_block;
  g_far.used = g_far.used - old_cost + cost(size);
  if (size <= v->size()) {
    v->resize(size);
    return block;
  }
  // A block that grows moves, as it may on DOS, so that callers that keep
  // the old handle are found out.
  uint16_t h = new_handle();
  if (h == no_block) {
    g_far.used = g_far.used - cost(size) + old_cost;
    return no_block;
  }
  std::vector<uint8_t> grown = std::move(*v);
  grown.resize(size, 0);
  g_far.blocks.erase(block);
  g_far.blocks[h] = std::move(grown);
  return h;
}

void far_free(far_block block) {
  auto it = g_far.blocks.find(block);
  if (it == g_far.blocks.end()) return;
  g_far.used -= cost(it->second.size());
  if (it->second.capacity() <= (1u << 20)) {  // a big block's memory goes back at once
    if (g_far.spare.size() >= 8) g_far.spare.erase(g_far.spare.begin());
    g_far.spare.push_back(std::move(it->second));
  }
  g_far.blocks.erase(it);
}

uint32_t far_size(far_block block) {
  std::vector<uint8_t>* v = find(block);
  return v ? (uint32_t)v->size() : 0;
}

int16_t far_copy_in(far_block block, uint32_t offset, const void* src, uint16_t len) {
  std::vector<uint8_t>* v = find(block);
  if (!in_range(v, offset, len) || (!src && len)) return -1;
  if (len) memcpy(v->data() + offset, src, len);
  return 0;
}

int16_t far_copy_out(far_block block, uint32_t offset, void* dst, uint16_t len) {
  std::vector<uint8_t>* v = find(block);
  if (!in_range(v, offset, len) || (!dst && len)) return -1;
  if (len) memcpy(dst, v->data() + offset, len);
  return 0;
}

int16_t far_copy(far_block dst, uint32_t dst_offset, far_block src, uint32_t src_offset, uint32_t len) {
  std::vector<uint8_t>* d = find(dst);
  std::vector<uint8_t>* s = find(src);
  if (!in_range(d, dst_offset, len) || !in_range(s, src_offset, len)) return -1;
  if (len) memmove(d->data() + dst_offset, s->data() + src_offset, len);
  return 0;
}

int16_t far_fill(far_block block, uint32_t offset, uint8_t value, uint32_t len) {
  std::vector<uint8_t>* v = find(block);
  if (!in_range(v, offset, len)) return -1;
  if (len) memset(v->data() + offset, value, len);
  return 0;
}

int32_t far_compare(far_block a, uint32_t a_offset, far_block b, uint32_t b_offset, uint32_t len) {
  std::vector<uint8_t>* va = find(a);
  std::vector<uint8_t>* vb = find(b);
  if (!in_range(va, a_offset, len) || !in_range(vb, b_offset, len)) return -1;
  const uint8_t* pa = va->data() + a_offset;
  const uint8_t* pb = vb->data() + b_offset;
  // Whole stretches at memcmp's speed; the first difference within the
  // stretch that has one.
  const uint32_t stretch = 4096;
  for (uint32_t at = 0; at < len; at += stretch) {
    uint32_t n = len - at < stretch ? len - at : stretch;
    if (memcmp(pa + at, pb + at, n) == 0) continue;
    for (uint32_t i = at; i < at + n; ++i)
      if (pa[i] != pb[i]) return (int32_t)i;
  }
  return -1;
}

int32_t far_file_read(int16_t handle, far_block block, uint32_t offset, uint32_t len) {
  frames_before_work();
  std::vector<uint8_t>* v = find(block);
  int fd = fd_of(handle);
  if (fd < 0 || !in_range(v, offset, len)) return -1;
  uint32_t done = 0;
  while (done < len) {
    ssize_t n = vpc_read(fd, v->data() + offset + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done ? (int32_t)done : -1;
    if (n == 0) break;
    done += (uint32_t)n;
  }
  return (int32_t)done;
}

int32_t far_file_write(int16_t handle, far_block block, uint32_t offset, uint32_t len) {
  frames_before_work();
  std::vector<uint8_t>* v = find(block);
  int fd = fd_of(handle);
  if (fd < 0 || !in_range(v, offset, len)) return -1;
  uint32_t allowed = handle >= 5 ? vpc_write_allowance(handle, len) : len;
  uint32_t done = 0;
  while (done < allowed) {
    ssize_t n = vpc_write(fd, v->data() + offset + done, allowed - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (done) break;
      return -1;
    }
    done += (uint32_t)n;
  }
  if (handle >= 5) vpc_disk_written(done);
  return (int32_t)done;
}
