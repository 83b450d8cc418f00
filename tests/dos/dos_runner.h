// Runs DOS command lines in headless DOSBox, in a folder of the test's that
// becomes drive C:, and hands back what they wrote.
//
// Every command runs from a batch file (called with `call`, so DOSBox comes
// back to its own exit), with its standard output redirected to OUTn.TXT;
// its exit status is caught with IF ERRORLEVEL into RCn.TXT. DOSBox runs
// with the SDL dummy drivers, fixed cycles and a timeout; it can also be
// stopped as soon as a file holds a text (a program that never ends, such as
// the endless alarm).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct dos_command {
  std::string line;           // e.g. "KORVANE.EXE /x"
  bool capture = true;        // redirect standard output and catch the status
};

struct dos_command_result {
  std::string output;  // standard output, CR LF turned into LF
  int status = -1;     // exit status; -1 when the command never finished
};

struct dos_run_result {
  std::vector<dos_command_result> commands;
  bool timed_out = false;
  bool stopped = false;  // ended by the stop condition
  double seconds = 0;    // wall time of the DOSBox run
  std::string error;     // DOSBox could not be started
};

struct dos_run_options {
  int timeout_seconds = 60;
  std::string stop_file;  // relative to the folder; with stop_text
  std::string stop_text;
};

// The dosbox binary (KORVANE_DOSBOX, else "dosbox" on PATH), or "".
std::string dosbox_program();

// Runs `commands` in `folder` (drive C:). The folder must exist.
dos_run_result dos_run(const std::filesystem::path& folder,
                       const std::vector<dos_command>& commands,
                       const dos_run_options& options = {});

// A new empty folder for a test under the build's test area.
std::filesystem::path dos_test_folder(const std::string& name);

std::string read_text_file(const std::filesystem::path& p);
void write_text_file(const std::filesystem::path& p, const std::string& text);
// CR LF -> LF.
std::string unix_lines(const std::string& s);
