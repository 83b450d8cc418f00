// Owners of a far block, of an open DOS file and of the critical-error
// handler: a local that frees the block, closes the file or removes the
// handler when it goes out of scope, on every return. release()
// hands the resource on (load_image hands its image buffer to the caller).
// Locals only: no static instances (the DOS build has no static constructors),
// passed by reference, never by value.
#pragma once

#include "platform/dosfile.h"
#include "platform/farmem.h"

class far_block_owner {
 public:
  explicit far_block_owner(far_block block = no_block) : block_(block) {}
  ~far_block_owner() { reset(no_block); }
  far_block_owner(const far_block_owner&) = delete;
  far_block_owner& operator=(const far_block_owner&) = delete;

  far_block get() const { return block_; }
  bool held() const { return block_ != no_block; }
  // Frees what is held and takes `block`.
  void reset(far_block block) {
    if (block_ != no_block && block_ != block) far_free(block_);
    block_ = block;
  }
  // Hands the block on; the owner holds nothing afterwards.
  far_block release() {
    far_block b = block_;
    block_ = no_block;
    return b;
  }

 private:
  far_block block_;
};

class dos_file_owner {
 public:
  explicit dos_file_owner(int16_t handle = -1) : handle_(handle) {}
  ~dos_file_owner() { close(); }
  dos_file_owner(const dos_file_owner&) = delete;
  dos_file_owner& operator=(const dos_file_owner&) = delete;

  int16_t get() const { return handle_; }
  bool open() const { return handle_ >= 0; }
  // Closes what is held and takes `handle`.
  void reset(int16_t handle) {
    close();
    handle_ = handle;
  }
  // Closes the file now; 0 or the DOS error of the close.
  int16_t close() {
    int16_t r = 0;
    if (handle_ >= 0) r = dos_close(handle_);
    handle_ = -1;
    return r;
  }

 private:
  int16_t handle_;
};

// korvane's critical-error handler for as long as the owner lives: a disk
// error (a write-protected or missing diskette, a read that fails) fails the
// DOS call instead of putting DOS's own prompt over the screen, so that it
// reaches the operation's own message.
class critical_error_owner {
 public:
  critical_error_owner() { critical_error_handler_install(); }
  ~critical_error_owner() { critical_error_handler_remove(); }
  critical_error_owner(const critical_error_owner&) = delete;
  critical_error_owner& operator=(const critical_error_owner&) = delete;
};
