// The virtual PC behind the platform interface on Linux: the machine profile,
// the machine's state and the hooks that tests and the console use. Host-only
// code (platform/host, tests, tools) includes this; the core never does.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// ---------------------------------------------------------------- profile

struct vpc_area_config {
  int number = 0;  // 1..19
  int line = 0;    // line of the [area N] header in the profile
  uint8_t type = 1;
  uint32_t size = 131072;
  uint8_t file = 1;
  uint8_t reboot = 0;
  uint8_t load_all = 0;
  std::string name = "System BIOS";
  std::string contents;  // empty: "areaN.bin"
};

// Fault injection. Call counters count from 1 over one boot; 0 = never.
struct vpc_faults {
  int area_info_fails = 0;      // area number whose 01h call fails
  uint32_t read_fails = 0;      // n-th 00h call fails
  int prepare_status = -1;      // AH of every 03h call; -1 = the judged verdict
  bool prepare_carry = false;   // 03h sets carry with AH 0
  uint16_t reserve_kb = 0;      // BX of 03h
  bool before_reset = false;    // DX = FFFFh from 03h
  int routine_size = -1;        // BX of 02h; 0 = carry; -1 = the default
  uint32_t erase_fails = 0;     // n-th erase call fails (AH 1)
  uint32_t program_fails = 0;   // n-th program call fails (AH 1), area untouched
  uint32_t verify_fails = 0;    // n-th program call writes, then reports AH 4
  int64_t disk_free_bytes = -1;   // free space every drive reports; -1 = real
  int64_t disk_write_limit = -1;  // bytes all DOS writes together may write
  uint32_t kbc_busy_reads = 0;  // reads of port 64h that find the controller's input buffer full
  std::string not_ready;        // drive letters that are not ready
  std::string read_res_str;     // left in bios_res_str by every 00h call
};

struct vpc_profile {
  // [service]
  bool present = true;
  uint8_t status = 0;
  uint8_t version = 2;
  uint8_t recovery = 0;
  char system_id[4] = {'D', 'E', 'M', 'O'};
  uint8_t id_kind = 1;
  // [machine]
  std::string display = "vga";
  int floppies = 1;
  bool virtual86 = false;
  uint32_t memory_kb = 460;  // what KORVANE.EXE gets in DOSBox with FLASHSVC resident
  // [area N] from N = 1 up to the first missing number
  std::vector<vpc_area_config> areas;
  vpc_faults faults;
};

// Parses a profile. Returns "" or the error "<file_name>:<line>: <what>".
std::string vpc_parse_profile(const char* text, size_t len, const char* file_name,
                              vpc_profile* out);

// The bundled demo machine's profile text.
const char* vpc_demo_profile_text();

// ---------------------------------------------------------------- machine

// Loads the machine in `folder` (machine.ini, area files, floppy folders) and
// boots it: memory, ports, counters and events start afresh, events.log is
// truncated. Returns "" or the error text (without the "korvane: " prefix).
std::string host_machine_load(const std::string& folder);
// Creates the demo machine in `folder` when it has no machine.ini yet.
std::string host_demo_machine_create(const std::string& folder);
// The machine folder used when none is loaded: $KORVANE_MACHINE, else the
// demo folder under $XDG_STATE_HOME (created on first use). "" + error set
// when neither can be had.
std::string host_machine_default_folder(std::string* error);
// Loads the default machine unless one is loaded; a failure prints
// "korvane: <error>" on standard error and exits with status 2.
void host_machine_ensure();
// The name the machine's messages start with ("korvane: ..."): the running
// program's (argv[0]'s base name, lower case, without an extension).
void host_set_program_name(const char* argv0);
const char* host_program_name();
bool host_machine_loaded();
void host_machine_unload();
const vpc_profile& host_machine_profile();
const std::string& host_machine_folder();
// The area with service number `number` (1-based) as its file holds it now,
// read afresh on each call into a copy that lives until the machine unloads;
// null when there is no such area or its file cannot be read.
const std::vector<uint8_t>* host_area_contents(int number);

// Appends `text` to the file `name` of the loaded machine's folder (created
// when missing; never through a link, never to a FIFO or device). False when
// it cannot.
bool host_machine_file_append(const char* name, const std::string& text);
// Reads a file the host is handed (an input script): a regular file or a
// pipe, at most `limit` bytes. False with the reason in `error`.
bool host_read_input_file(const char* path, size_t limit, std::string* text, std::string* error);

// C: becomes `folder`; every drive's current directory becomes its root and
// the current drive C:.
void host_drives_reset(const std::string& c_folder);
// The host path a DOS path maps to ("" + DOS error code when it cannot).
std::string host_map_path(const char* dos_path, int* error);

// ---------------------------------------------------------------- events

struct host_tone {
  uint16_t divisor;
  uint32_t frequency_hz;
  uint32_t ticks;       // duration in BIOS ticks (18.2 a second)
  uint64_t wait_count;  // busy-wait rounds while it sounded
  bool ended;
};
// Machine events of this boot, one line each, as written to events.log.
const std::vector<std::string>& host_events();
const std::vector<host_tone>& host_tones();
void host_events_clear();
void host_event(const std::string& line);

// Called for each speaker-on instead of ringing the terminal bell.
extern void (*host_bell_hook)();
// Called with each machine event line as it happens (e.g. for the console
// to show the alarm); may be null.
extern void (*host_event_hook)(const char* line);
// DOS files the program has open now.
int host_dos_open_files();
// With false, a keyboard-controller reset is only recorded and port_out
// returns (the program then sees a machine that did not reset).
void host_set_reset_exits(bool exits);
// Whether the critical-error handler is installed now.
bool host_critical_handler_installed();
// Whether the program runs on a terminal, where a person hears the bell and
// the alarm: the terminal console is open, or will open on first use of the
// screen (a program started by host_run_program with standard input and
// output on a terminal). Code run in-process by tests never is, wherever the
// tests are started from. Defined by the console.
bool host_on_terminal();
// Gives the terminal back as the program found it (main screen, modes),
// before a last message on the way out. Defined by the owner of the frames.
void host_terminal_restore();
// Whether waits are shortened (KORVANE_FAST_TIME=1, or no terminal unless
// KORVANE_FAST_TIME=0).
bool host_fast_time();
// Moves the virtual clock forward (tests, fast waits).
void host_clock_advance_ms(uint64_t ms);

// The 32-byte header that makes a buffer a simulated flash routine.
void host_routine_header(const char* name, uint8_t out[32]);
// A port's value as the machine holds it (60h: the keyboard controller's
// output port).
uint8_t host_port_value(uint16_t port);
// Reads of the keyboard controller's status port (64h) since boot.
uint32_t host_kbc_status_reads();

// Far memory in use (bytes, counting DOS's paragraph rounding and headers).
uint32_t host_far_used();
uint32_t host_far_limit();
// Sets the memory left for far blocks (tests, fuzzing: a shortage without a
// block that holds the memory); host_machine_load sets memory_kb's again.
void host_far_set_limit(uint32_t limit_bytes);

// Exit statuses of the virtual PC.
enum {
  host_exit_profile = 2,  // the machine profile is unusable
  host_exit_alarm = 3,    // the failure alarm sounded with no terminal
  host_exit_reset = 4     // the program reset the machine
};
