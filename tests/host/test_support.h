// Helpers for whole-program tests: temporary folders, running a program, and
// building image headers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/area_image.h"

namespace kvtest {

struct run_result {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs `program` with `args` in folder `cwd`, stdin from /dev/null, with the
// extra environment entries ("NAME=value") added. With `timeout_s`, a run
// that has not ended by then is killed (status 128 + SIGKILL): a hang ends
// the test instead of stopping it.
// With `modes_bind`, the program runs without the capabilities that let root
// write or read a file whatever its mode, so a file made read-only is
// read-only for the program whoever runs the tests.
run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& cwd,
                       const std::vector<std::string>& env = {}, int timeout_s = 0,
                       bool modes_bind = false);

// A fresh empty folder, removed when the object goes.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

// A header with the keyword and the given fields; everything else zero.
area_image make_header(const char* title, uint8_t type, uint32_t area_size,
                       uint32_t start, uint32_t length, bool last, const char* next = "");
std::string header_bytes(const area_image& header);

}  // namespace kvtest
