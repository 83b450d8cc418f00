// A fuzz target's name and its scratch folder on the host: made on first
// use, in memory under /dev/shm where it can be (else /tmp), and removed
// when the target ends or fails. Each target is a program of its own, so
// the one `fuzz_scratch` it declares holds its state.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class fuzz_scratch {
 public:
  explicit fuzz_scratch(const char* target) : target_(target) { the() = this; }

  // The folder, made on the first call.
  const std::string& folder() {
    if (folder_.empty()) {
      const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
      std::string tmpl = std::string(base) + "/kv_" + target_ + "_XXXXXX";
      if (!mkdtemp(&tmpl[0])) fail("cannot make a temporary folder");
      folder_ = tmpl;
      atexit([] { the()->remove(); });
    }
    return folder_;
  }

  // Stops the target with its finding (or a fault of its own set-up), the
  // folder removed first.
  [[noreturn]] void fail(const char* what) {
    fprintf(stderr, "%s: %s\n", target_, what);
    remove();
    abort();
  }

  // A host file holding exactly `len` bytes, or the target fails.
  void write_file(const std::string& path, const void* bytes, size_t len) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) fail(("cannot write " + path).c_str());
    bool whole = !len || write(fd, bytes, len) == (ssize_t)len;
    close(fd);
    if (!whole) fail(("short write to " + path).c_str());
  }
  void write_file(const std::string& path, const std::string& bytes) { write_file(path, bytes.data(), bytes.size()); }

 private:
  static fuzz_scratch*& the() {
    static fuzz_scratch* one = nullptr;
    return one;
  }
  void remove() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

  const char* target_;
  std::string folder_;
};
