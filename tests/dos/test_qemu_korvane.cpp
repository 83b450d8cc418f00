// KORVANE.EXE and FLASHSVC.COM on FreeDOS under QEMU (a real BIOS, keyboard
// controller and VGA): the start-up rows give the host's output and status;
// keys typed through the PC's keyboard controller (QEMU's monitor, no
// KEYFEED) reach the menus and the file dialog, whose screens, read from
// video memory, are the host's; an update of an area that needs a restart
// resets the PC through the keyboard controller, with the image in the area
// file.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/area_image.h"
#include "dos_runner.h"
#include "host_run.h"

namespace fs = std::filesystem;

namespace {

const char* one_area = "[area 1]\ntype = 1\nsize = 131072\nfile = 1\nreboot = 1\nname = System BIOS\n";
const uint32_t area_size = 131072;

std::string pattern(uint32_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (uint32_t i = 0; i < size; ++i) s[i] = (char)((i * (seed * 2 + 5) + (i >> 8) + seed) & 0xFF);
  return s;
}

std::string header_bytes(const char* title, uint32_t start, uint32_t len, bool last,
                         const char* next, uint8_t last_ind = 0xFF, uint32_t size = area_size) {
  area_image h;
  memset(&h, 0, sizeof h);
  strcpy(h.image_title, title);
  h.bios_info_data.logical_area_type = 1;
  h.bios_info_data.logical_area_size = size;
  strcpy(h.bios_info_data.log_area_str, "System BIOS");
  strcpy(h.time_stamp, "12/13/26-10:30");
  h.start_addr = start;
  h.file_data_len = len;
  h.log_area_type = 1;
  h.last_file_ind = last ? last_ind : 0;
  strcpy(h.flash_keyword, "FLASH");
  strcpy(h.next_file, next);
  return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

// The snaps of a host run's screens.txt, in order.
std::vector<std::string> host_snaps(const std::string& text) {
  std::vector<std::string> out;
  size_t p = 0;
  while ((p = text.find("=== SNAP ", p)) != std::string::npos) {
    size_t body = text.find('\n', p) + 1;
    size_t next = text.find("=== SNAP ", body);
    out.push_back(screen_utf8(text.substr(body, next == std::string::npos ? std::string::npos
                                                                            : next - body),
                              false));
    p = body;
  }
  return out;
}

// Runs the host's korvane on a copy of `ini` with an input script.
host_run_result host_korvane(const fs::path& dir, const std::string& name, const std::string& ini,
                             const std::vector<std::string>& args, const std::string& script,
                             std::string* screens = nullptr,
                             const std::vector<fs::path>& floppy = {}) {
  fs::path m = dir / "host" / name;
  fs::remove_all(m);
  fs::create_directories(m / "A");
  for (const fs::path& f : floppy) fs::copy_file(f, m / "A" / f.filename());
  write_text_file(m / "machine.ini", ini);
  std::vector<std::string> env = {"KORVANE_MACHINE=" + m.string(), "KORVANE_FAST_TIME=1"};
  if (!script.empty()) {
    write_text_file(m / "keys.txt", script);
    env.push_back("KORVANE_INPUT=" + (m / "keys.txt").string());
  }
  host_run_result r = host_run(KORVANE_BIN, "KORVANE.EXE", args, dir, env);
  if (screens) *screens = read_text_file(m / "screens.txt");
  return r;
}

class QemuKorvane : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip = dos_machine_missing(dos_machine::qemu);
    if (!skip.empty()) GTEST_SKIP() << "QEMU: " << skip;
  }
  static fs::path folder(const char* name, std::initializer_list<const char*> programs) {
    fs::path dir = dos_test_folder(name);
    for (const char* p : programs) {
      fs::path from = fs::path(KORVANE_DOS_BIN_DIR) / p;
      if (!fs::exists(from)) from = fs::path(KORVANE_DOS_BIN_DIR) / "test" / p;
      fs::copy_file(from, dir / p);
    }
    return dir;
  }
};

TEST_F(QemuKorvane, StartUpRowsAreTheHosts) {
  fs::path dir = folder("qemu-korvane", {"KORVANE.EXE", "FLASHSVC.COM", "MEMTEST.COM"});
  const std::map<std::string, std::string> machines = {
      {"DEMO", std::string("[service]\nversion = 2\nsystem_id = DEMO\n") + one_area},
      {"WRONGVER", std::string("[service]\nversion = 3\n") + one_area},
      {"RECOVER", "[service]\nrecovery = 1\nsystem_id = DEMO\n[area 1]\ntype = 1\nsize = 32768\n"
                  "name = System BIOS\n"},
      {"BADPROF", "[service]\nversion = 2\n\n[machine]\ncolour = vga\n"},
  };
  for (const auto& [name, text] : machines) {
    fs::create_directories(dir / name);
    write_text_file(dir / name / "machine.ini", text);
  }
  // The unattended recovery reads A:\BIOSDEMO.REC: the diskette's root here.
  const uint32_t recover_size = 32768;  // one file
  std::string recovery = header_bytes("Recovery image", 0, recover_size, true, "", 1, recover_size) +
                         pattern(recover_size, 3);
  write_text_file(dir / "BIOSDEMO.REC", recovery);
  struct row {
    const char* line;
    const char* machine;  // the host's profile for a KORVANE.EXE row
  };
  const std::vector<row> rows = {
      {"MEMTEST.COM", ""},
      {"FLASHSVC.COM A:\\DEMO", ""},       // 1: resident
      {"FLASHSVC.COM A:\\DEMO", ""},       // 2: already resident
      {"MEMTEST.COM", ""},                 // 3: with the service resident
      {"KORVANE.EXE /x", "DEMO"},          // 4..6: usage
      {"KORVANE.EXE ?", "DEMO"},
      {"KORVANE.EXE /m /h", "DEMO"},
      {"FLASHSVC.COM /U", ""},             // 7
      {"FLASHSVC.COM A:\\WRONGVER", ""},
      {"KORVANE.EXE", "WRONGVER"},         // 9: wrong version
      {"FLASHSVC.COM /U", ""},
      {"FLASHSVC.COM A:\\RECOVER", ""},
      {"KORVANE.EXE /m", "RECOVER"},       // 12: the unattended recovery
      {"FLASHSVC.COM /U", ""},
      {"FLASHSVC.COM A:\\BADPROF", ""},    // 14: refused
      {"FLASHSVC.COM /U", ""},             // 15: nothing stayed
  };
  std::vector<dos_command> commands;
  for (const row& r : rows) commands.push_back({r.line});
  dos_run_result dos = dos_run(dir, commands, {.timeout_seconds = 120, .machine = dos_machine::qemu});
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out);
  ASSERT_FALSE(dos.machine_reset);
  ASSERT_EQ(dos.commands.size(), rows.size());
  printf("QEMU run of %zu commands: %.2f s\n", rows.size(), dos.seconds);
  printf("FreeDOS conventional memory: %s        with FLASHSVC resident: %s",
         dos.commands[0].output.c_str(), dos.commands[3].output.c_str());
  unsigned long before = 0, largest = 0, with = 0;
  ASSERT_EQ(sscanf(dos.commands[0].output.c_str(), "free=%lu", &before), 1) << dos.commands[0].output;
  ASSERT_EQ(sscanf(dos.commands[3].output.c_str(), "free=%lu largest=%lu", &with, &largest), 2);
  EXPECT_LT(with, before) << "the service keeps memory";
  RecordProperty("freedos_free_with_flashsvc", (int)with);
  RecordProperty("freedos_largest_with_flashsvc", (int)largest);

  EXPECT_EQ(dos.commands[1].status, 0) << dos.commands[1].output;
  EXPECT_NE(dos.commands[1].output.find("resident"), std::string::npos);
  EXPECT_EQ(dos.commands[2].status, 1);
  EXPECT_NE(dos.commands[2].output.find("already resident"), std::string::npos);
  EXPECT_EQ(dos.commands[7].output, "FLASHSVC: removed.\n");
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!*rows[i].machine) continue;
    SCOPED_TRACE(std::string(rows[i].line) + " on " + rows[i].machine);
    std::string line = rows[i].line;
    std::vector<std::string> args;
    size_t sp = line.find(' ');
    while (sp != std::string::npos) {
      size_t next = line.find(' ', sp + 1);
      args.push_back(line.substr(sp + 1, next == std::string::npos ? next : next - sp - 1));
      sp = next;
    }
    fs::path m = dir / "host" / rows[i].machine;
    fs::remove_all(m);
    fs::create_directories(m / "A");
    fs::copy_file(dir / rows[i].machine / "machine.ini", m / "machine.ini");
    write_text_file(m / "A" / "BIOSDEMO.REC", recovery);
    host_run_result host = host_run(KORVANE_BIN, "KORVANE.EXE", args, dir,
                                    {"KORVANE_MACHINE=" + m.string(), "KORVANE_FAST_TIME=1"});
    EXPECT_EQ(dos.commands[i].output, host.out);
    EXPECT_EQ(dos.commands[i].status, host.status) << host.err;
  }
  EXPECT_EQ(dos.commands[12].status, 0);
  EXPECT_TRUE(read_text_file(dir / "RECOVER" / "AREA1.BIN") == pattern(recover_size, 3))
      << "the recovery programmed the area";
  EXPECT_EQ(dos.commands[14].status, 2);
  EXPECT_NE(dos.commands[14].output.find("A:\\BADPROF\\machine.ini:5: unknown key \"colour\""),
            std::string::npos)
      << dos.commands[14].output;
  EXPECT_EQ(dos.commands[15].status, 1) << "nothing may stay resident";
}

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// QEMU's key names for the characters of a path.
std::vector<std::string> typed(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) {
    if (c == ':') keys.push_back("shift-semicolon");
    else if (c == '\\') keys.push_back("backslash");
    else if (c == '.') keys.push_back("dot");
    else keys.push_back(std::string(1, (char)tolower((unsigned char)c)));
  }
  return keys;
}

TEST_F(QemuKorvane, KeysThroughTheKeyboardControllerReachTheMenusAndTheFileDialog) {
  fs::path dir = folder("qemu-keys", {"KORVANE.EXE", "FLASHSVC.COM"});
  const std::string ini = std::string("[service]\nversion = 2\nsystem_id = DEMO\n") + one_area;
  fs::create_directories(dir / "DEMO");
  write_text_file(dir / "DEMO" / "machine.ini", ini);
  // Title (a line typed with a Backspace, which DOS echoes), Update (two
  // down), the area, the file dialog left with Esc, back in the main menu
  // Ctrl-End to Exit Program.
  dos_run_options options{.timeout_seconds = 90, .machine = dos_machine::qemu};
  options.keys = {{"<Enter> to continue", "x", true},
                  {"", "y"},
                  {"", "backspace"},
                  {"", "a"},
                  {"", "b"},
                  {"xab", "ret", true},
                  {"MAIN MENU", "down", true},
                  {"", "down"},
                  {"", "ret"},
                  {"Update System BIOS", "ret", true},
                  {"Enter Path", "esc", true},
                  {"Save FLASH Memory Area", "ctrl-end", true},
                  {"", "ret"}};
  // KORVANE.EXE turns DOS's Ctrl-C checking off while it runs and puts it back.
  dos_run_result dos = dos_run(dir,
                               {{"FLASHSVC.COM A:\\DEMO"},
                                {"BREAK ON", false},
                                {"KORVANE.EXE"},
                                {"BREAK"},
                                {"FLASHSVC.COM /U"}},
                               options);
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out) << "screens seen: " << dos.screens.size();
  ASSERT_EQ(dos.screens.size(), 6u);
  EXPECT_EQ(dos.commands[2].status, 0) << "Exit Program";
  EXPECT_EQ(dos.commands[2].output, "");
  EXPECT_NE(dos.commands[3].output.find("BREAK is on"), std::string::npos) << dos.commands[3].output;
  EXPECT_EQ(dos.commands[4].status, 0);

  std::string screens;
  host_run_result host = host_korvane(dir, "DEMO", ini, {},
                                      "snap\ntext xy\nkey 0E08\ntext ab\nsnap\nkey 1C0D\nsnap\n"
                                      "key 5000\nkey 5000\nkey 1C0D\nsnap\n"
                                      "key 1C0D\nsnap\nkey 011B\nsnap\nkey 7500\nkey 1C0D\n",
                                      &screens);
  EXPECT_EQ(host.status, 0) << host.err;
  std::vector<std::string> snaps = host_snaps(screens);
  ASSERT_EQ(snaps.size(), 6u) << screens;
  // The title before and after the typing, the main menu, the area menu and
  // the main menu again are the host's cell for cell; the file dialog lists
  // each machine's own drives and folder.
  for (size_t i : {0u, 1u, 2u, 3u, 5u}) {
    SCOPED_TRACE("screen " + std::to_string(i));
    EXPECT_EQ(screen_utf8(dos.screens[i], true), snaps[i]);
  }
  EXPECT_EQ(screen_utf8(dos.screens[1], true).rfind("xab\n", 0), 0u);
  std::string dialog = screen_utf8(dos.screens[4], true);
  EXPECT_NE(dialog.find("Enter Path\\Filename"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("Path\\file:    A:\\*.bio"), std::string::npos) << dialog;
}

TEST_F(QemuKorvane, UpdateThatNeedsARestartResetsThePcThroughTheKeyboardController) {
  fs::path dir = folder("qemu-reset", {"KORVANE.EXE", "FLASHSVC.COM"});
  const std::string ini = std::string("[service]\nsystem_id = DEMO\n") + one_area;
  fs::create_directories(dir / "UPD");
  write_text_file(dir / "UPD" / "machine.ini", ini);
  write_text_file(dir / "UPD" / "AREA1.BIN", pattern(area_size, 1));
  const std::string data = pattern(area_size, 2);
  write_text_file(dir / "SYS.BIO",
                  header_bytes("Update image", 0, 65536, false, "SYS.BI1") + data.substr(0, 65536));
  write_text_file(dir / "SYS.BI1", header_bytes("Update image", 65536, 65536, true, "") +
                                       data.substr(65536));
  dos_run_options options{.timeout_seconds = 120, .machine = dos_machine::qemu};
  options.keys = {{"<Enter> to continue", "ret"}, {"MAIN MENU", "down"}, {"", "down"},
                  {"", "ret"},                    {"Update System BIOS", "ret"}};
  options.keys.push_back({"Enter Path", ""});
  for (int i = 0; i < 20; ++i) options.keys.push_back({"", "delete"});
  for (const std::string& k : typed("a:\\sys.bio")) options.keys.push_back({"", k});
  options.keys.push_back({"", "ret"});
  options.keys.push_back({"Update image", "ret", true});  // the image's confirmation
  options.keys.push_back({"successfully", "ret", true});  // done: the PC restarts
  dos_run_result dos = dos_run(dir, {{"FLASHSVC.COM A:\\UPD"}, {"KORVANE.EXE"}, {"FLASHSVC.COM /U"}},
                               options);
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out) << "screens seen: " << dos.screens.size()
                              << (dos.screens.empty() ? "" : screen_utf8(dos.screens.back(), true));
  EXPECT_TRUE(dos.machine_reset) << "QEMU ended by the batch, not by a reset";
  ASSERT_EQ(dos.screens.size(), 2u);
  EXPECT_EQ(dos.commands[1].status, -1) << "KORVANE.EXE never returned to DOS";
  std::string area = read_text_file(dir / "UPD" / "AREA1.BIN");
  EXPECT_EQ(area.size(), area_size);
  EXPECT_TRUE(area == data) << "the area file on the diskette holds the image";

  // The host's virtual PC ends the same update with the same area.
  std::string screens;
  host_run_result host = host_korvane(
      dir, "UPD", ini, {},
      "key 1C0D\nkey 5000\nkey 5000\nkey 1C0D\nkey 1C0D\n" + repeated("key 5300\n", 20) +
          "text A:\\\\SYS.BIO\nkey 1C0D\nsnap\nkey 1C0D\nsnap\nkey 1C0D\n",
      &screens, {dir / "SYS.BIO", dir / "SYS.BI1"});
  (void)host;
  std::vector<std::string> snaps = host_snaps(screens);
  ASSERT_EQ(snaps.size(), 2u) << screens;
  EXPECT_EQ(screen_utf8(dos.screens[1], true), snaps[1]) << "the message before the restart";
}

// A Ctrl-Break typed while KORVANE.EXE runs (its INT 1Bh ignores it) does
// not reach the batch after a normal end: FreeCOM would otherwise find the
// keyboard BIOS's break note and ask "Terminate batch file?", waiting for an
// answer that never comes.
TEST_F(QemuKorvane, ACtrlBreakDuringTheRunDoesNotReachTheBatchAfterIt) {
  fs::path dir = folder("qemu-ctrlbreak", {"KORVANE.EXE", "FLASHSVC.COM"});
  const std::string ini = std::string("[service]\nversion = 2\nsystem_id = DEMO\n") + one_area;
  fs::create_directories(dir / "DEMO");
  write_text_file(dir / "DEMO" / "machine.ini", ini);
  dos_run_options options{.timeout_seconds = 60, .machine = dos_machine::qemu};
  options.keys = {{"<Enter> to continue", "ret"},
                  {"MAIN MENU", "ctrl-pause"},
                  {"", "ctrl-end"},
                  {"", "ret"}};
  dos_run_result dos = dos_run(dir,
                               {{"FLASHSVC.COM A:\\DEMO"},
                                {"BREAK ON", false},
                                {"KORVANE.EXE"},
                                {"ECHO after"},
                                {"FLASHSVC.COM /U"}},
                               options);
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out) << "the batch stopped after KORVANE.EXE";
  EXPECT_EQ(dos.commands[2].status, 0);
  EXPECT_EQ(dos.commands[3].output.rfind("after", 0), 0u) << "the batch went on";
  EXPECT_EQ(dos.commands[4].status, 0);
}

}  // namespace

namespace {

// A Ctrl-C at the title screen, where DOS reads the line, ends KORVANE.EXE
// through FreeCOM's INT 23h (the shell then asks whether the batch ends too;
// it goes on): the critical-error handler korvane already holds and every
// other vector, BREAK and the break note are as before korvane.
TEST_F(QemuKorvane, ACtrlCAtTheTitleEndsItWithEverythingAsFound) {
  fs::path dir = folder("qemu-ctrlc", {"KORVANE.EXE", "FLASHSVC.COM", "VECSTATE.COM"});
  const std::string ini = std::string("[service]\nversion = 2\nsystem_id = DEMO\n") + one_area;
  fs::create_directories(dir / "DEMO");
  write_text_file(dir / "DEMO" / "machine.ini", ini);
  dos_run_options options{.timeout_seconds = 60, .machine = dos_machine::qemu};
  options.keys = {{"<Enter> to continue", "ctrl-c"}, {"Terminate batch file", "n"}};
  dos_run_result dos = dos_run(dir,
                               {{"FLASHSVC.COM A:\\DEMO"},
                                {"BREAK ON", false},
                                {"VECSTATE.COM"},
                                {"KORVANE.EXE"},
                                {"VECSTATE.COM"},
                                {"FLASHSVC.COM /U"}},
                               options);
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out) << "the batch stopped";
  EXPECT_NE(dos.commands[2].output.find("break=on note=0 "), std::string::npos) << dos.commands[2].output;
  EXPECT_NE(dos.commands[3].status, 0) << "ended by the Ctrl-C, not by Exit Program";
  EXPECT_EQ(dos.commands[4].output, dos.commands[2].output);
  EXPECT_EQ(dos.commands[5].status, 0);
}

}  // namespace
