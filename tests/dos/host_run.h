// Runs a host program the way the DOS tests compare it: with a chosen
// argv[0] (so its base name matches the DOS program's), in a folder, with
// extra environment variables.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct host_run_result {
  std::string out;
  std::string err;
  int status = -1;
};

host_run_result host_run(const std::string& program, const std::string& argv0,
                         const std::vector<std::string>& args, const std::filesystem::path& cwd,
                         const std::vector<std::string>& env = {});
