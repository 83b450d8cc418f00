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

// Keys named in KEYFEED's notation ("{ENTER}", "{DOWN}", "{DEL}", "{SNAP}",
// "{CLICK r c}", a raw code "{7500}", or plain text to type), so that one list
// drives both machines.
std::string keyfeed_script(const std::vector<std::string>& keys);
// The same keys as an input script of the host's virtual PC; a braced name
// without a host form is a test failure.
std::string host_input_script(const std::vector<std::string>& keys);

// A screen dump or snap file as UTF-8 rows with LF ends and no trailing
// blanks, whichever machine wrote it (DOS: code page 437, CR LF, and 00h
// shown as a blank).
std::string screen_utf8(const std::string& bytes, bool cp437);
