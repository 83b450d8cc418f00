// Temporary folders and machines for the virtual PC's tests.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/vpc.h"
#include "platform/host/vpc_internal.h"

struct vpc_temp_dir {
  std::string path;
  vpc_temp_dir() {
    char tmpl[] = "/tmp/kv_vpc_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~vpc_temp_dir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& rel) const { return path + "/" + rel; }
};

inline void vpc_write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string vpc_read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A machine folder "m" with the given profile, loaded and booted; C: is the
// folder "c" beside it. Open DOS files of an earlier test are closed.
struct vpc_machine_fixture {
  vpc_temp_dir dir;
  std::string machine, c;
  std::string error;
  explicit vpc_machine_fixture(const std::string& ini) {
    machine = dir / "m";
    c = dir / "c";
    std::filesystem::create_directories(machine);
    std::filesystem::create_directories(c);
    vpc_write_file(machine + "/machine.ini", ini);
    vpc_dos_reset_files();
    host_set_reset_exits(true);
    host_bell_hook = nullptr;
    error = host_machine_load(machine);
    host_drives_reset(c);
  }
  ~vpc_machine_fixture() {
    vpc_dos_reset_files();
    host_machine_unload();
  }
};
