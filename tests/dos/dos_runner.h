// Runs DOS command lines on one of two DOS machines, in a folder of the
// test's, and hands back what they wrote.
//
// DOSBox (the default) mounts the folder as drive C:. QEMU boots a FreeDOS
// diskette (SeaBIOS, a real keyboard controller and VGA) with a copy of the
// folder put on it by mtools: the folder is the diskette's root, drive A:,
// and everything on the diskette is copied back into the folder after the
// run. The batch ends by writing to QEMU's isa-debug-exit port; a guest that
// resets the machine ends QEMU instead (-no-reboot), which the result tells.
//
// Every command runs from a batch file (called with `call`, so DOSBox comes
// back to its own exit), with its standard output redirected to OUTn.TXT;
// its exit status is caught with IF ERRORLEVEL into RCn.TXT. DOSBox runs
// with the SDL dummy drivers, fixed cycles and a timeout; it can also be
// stopped as soon as a file holds a text (a program that never ends, such as
// the endless alarm).
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

enum class dos_machine { dosbox, qemu };

// gtest names a machine in the test list by its name.
inline void PrintTo(dos_machine m, std::ostream* os) { *os << (m == dos_machine::qemu ? "qemu" : "dosbox"); }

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
  std::string error;     // the machine could not be started
  bool machine_reset = false;  // QEMU: the guest reset the PC (the batch did not end)
  std::vector<std::string> screens;  // QEMU: text screens of the `screen` steps
};

// A step of QEMU's monitor while the batch runs: wait until the text screen
// shows `wait_text` (if any), then type `sendkey` (QEMU's key name, e.g. "ret",
// "down", "ctrl-end") or, with `screen`, keep the text screen in the result.
// With `screendump` (a file name in the folder) the step instead waits until
// the BIOS's video mode is a graphics one and the picture holds still (two
// of QEMU's pictures 500 ms apart are equal), writes QEMU's `screendump` of
// it there (PPM, 8 bits a component), then types `sendkey`.
struct qemu_step {
  std::string wait_text;
  std::string sendkey;
  bool screen = false;
  std::string screendump;
  // A command of QEMU's monitor given before the key, e.g. "eject -f
  // floppy1" (the diskette taken out of drive B:).
  std::string monitor;
};

struct dos_run_options {
  int timeout_seconds = 60;
  std::string stop_file;  // relative to the folder; with stop_text
  std::string stop_text;  // DOSBox only: DOS keeps a file's data in its buffers
  dos_machine machine = dos_machine::dosbox;
  std::vector<qemu_step> keys;  // QEMU only: typed through the PC's keyboard controller
  // QEMU only: a folder put on a second, write-protected diskette in drive B:.
  std::string drive_b_read_only;
  // QEMU only: called with drive B:'s diskette image once the folder is on
  // it, before the PC starts (a test damages a file as on a worn diskette);
  // false stops the run.
  std::function<bool(const std::filesystem::path&)> change_drive_b;
  // QEMU only: the diskette booted, instead of the FreeDOS one; the folder
  // and the batch go on a copy of it as on the FreeDOS one.
  std::string boot_image;
};

const char* dos_machine_name(dos_machine m);
// Why `m` cannot run here (one line), or "" when it can: QEMU needs
// qemu-system-i386 (KORVANE_QEMU), mtools and the FreeDOS diskette
// (KORVANE_FREEDOS_IMG, else ../shared/freedos/boot-1440k.img beside the sources).
std::string dos_machine_missing(dos_machine m);
// The drive the test folder is on: "C:" in DOSBox, "A:" on QEMU.
std::string dos_drive(dos_machine m);
// The FreeDOS boot diskette the QEMU runs copy.
std::string freedos_image();

// The dosbox binary (KORVANE_DOSBOX, else "dosbox" on PATH), or "".
std::string dosbox_program();

// Runs `commands` in `folder` (see dos_drive). The folder must exist.
dos_run_result dos_run(const std::filesystem::path& folder,
                       const std::vector<dos_command>& commands,
                       const dos_run_options& options = {});

// A suite's one run on each machine, made by the first test that needs it:
// `get` calls `make(machine, run)` once per machine and hands the run back,
// or nullptr with `*why` saying why the machine cannot run here.
template <class Run>
class per_machine_run {
 public:
  template <class Make>
  const Run* get(dos_machine m, Make make, std::string* why) {
    slot& s = slots_[(int)m];
    if (!s.done) {
      s.done = true;
      s.skip = dos_machine_missing(m);
      if (s.skip.empty()) make(m, s.run);
    }
    *why = s.skip;
    return s.skip.empty() ? &s.run : nullptr;
  }

 private:
  struct slot {
    bool done = false;
    std::string skip;
    Run run;
  };
  slot slots_[2];
};

// A new empty folder for a test under the build's test area.
std::filesystem::path dos_test_folder(const std::string& name);

std::string read_text_file(const std::filesystem::path& p);
void write_text_file(const std::filesystem::path& p, const std::string& text);
// CR LF -> LF.
std::string unix_lines(const std::string& s);
