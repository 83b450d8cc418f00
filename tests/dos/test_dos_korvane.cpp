// KORVANE.EXE in DOSBox with FLASHSVC.COM serving machine folders: the same
// output, exit status and screens as the host's korvane on the same profiles
// and keys (KEYFEED.COM on DOS, an input script on the host); FLASHSVC's
// installation, second run, removal and bad profiles.
#include <gtest/gtest.h>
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

// The four areas that the DEMO, WRONGVER, NOAREAS and NOSVC profiles append after their own
// [service] or [faults] section. Area 4's name is what ScreensAreTheHosts finds as "Update
// Language Area".
const char* demo_areas =
    "[area 1]\ntype = 1\nsize = 131072\nfile = 1\nreboot = 1\nname = System BIOS\n"
    "[area 2]\ntype = 2\nsize = 8192\nfile = 0\nname = Boot Block\n"
    "[area 3]\ntype = 3\nsize = 65536\nfile = 1\nload_all = 1\nname = User Binary Area\n"
    "[area 4]\ntype = 4\nsize = 32768\nfile = 1\nname = Language Area\n";

// The recovery programs area 1 from A:\BIOSDEMO.REC, one file of 32 KB.
const uint32_t recover_size = 32768;

// Machine folders (drive C: subfolders) and their profiles.
const std::map<std::string, std::string> machines = {
    {"DEMO", std::string("[service]\nversion = 2\nsystem_id = DEMO\n") + demo_areas},
    {"WRONGVER", std::string("[service]\nversion = 3\n") + demo_areas},
    {"RECOVER", "[service]\nrecovery = 1\nsystem_id = DEMO\n[area 1]\ntype = 1\nsize = " +
                    std::to_string(recover_size) + "\nname = System BIOS\n"},
    {"NOAREAS", std::string("[faults]\narea_info_fails = 1\n") + demo_areas},
    {"NOSVC", std::string("[service]\npresent = no\n") + demo_areas},
    {"BADPROF", "[service]\nversion = 2\n\n[machine]\ncolour = vga\n"},
};

// Keys of an interactive run, in KEYFEED's notation: {SNAP}, {ENTER}, {DOWN},
// {7500} (Ctrl-End), {CLICK r c}.
struct step {
  std::string name;     // how the checks find the step
  // The DOS command line; host_korvane passes the words after ".EXE" to the host program as its
  // arguments.
  std::string line;
  std::string machine;  // the profile korvane runs on ("" = no service), for the host run
  std::vector<std::string> keys;  // for the KORVANE.EXE that follows a KEYFEED step
  // Handed to dos_run with the line; the MOUNT step is the only one that sets it false.
  bool capture = true;
};

// Title screen (a console line typed with a Backspace, echoed by DOS; Esc
// is left out: DOSBox ignores it in a line, DOS starts the line again),
// main menu, Update: the area menu, its last entry (Return to Main Menu) by
// Ctrl-End, the main menu again; Exit Program by a double click.
const std::vector<std::string> demo_keys = {
    "x", "y", "{BKSP}", "a", "b", "{SNAP}", "{ENTER}", "{SNAP}", "{DOWN}", "{DOWN}", "{ENTER}", "{SNAP}",
    "{7500}", "{ENTER}", "{SNAP}", "{CLICK 10 8}", "{CLICK 10 8}"};
// With /mono /T /p /b: 50 lines, no mouse, BIOS output.
const std::vector<std::string> options_keys = {"{ENTER}", "{SNAP}", "{DOWN}", "{DOWN}",
                                               "{DOWN}", "{ENTER}"};
// No areas: the area menu holds only the way back.
const std::vector<std::string> noareas_keys = {"{ENTER}", "{DOWN}", "{DOWN}", "{ENTER}",
                                               "{SNAP}",  "{ENTER}", "{DOWN}", "{ENTER}"};

// The order is load-bearing. Each KEYFEED step comes just before the KORVANE.EXE that reads its
// keys. FLASHSVC is removed with /U before the next profile is installed. The alarm run never
// exits, so it must be last. `dir` is needed only to mount the host folder RECOVER/A as drive A.
std::vector<step> make_steps(const fs::path& dir) {
  // Steps with an empty name only set up state; index_of is never asked for them.
  return {
      {"install", "FLASHSVC.COM C:\\DEMO", ""},
      {"again", "FLASHSVC.COM C:\\DEMO", ""},
      {"", "KEYFEED.COM DEMO.TXT C:\\SNAPDEMO.TXT", ""},
      {"vectors_before", "VECSTATE.COM", ""},
      {"menus", "KORVANE.EXE", "DEMO", demo_keys},
      {"vectors_after", "VECSTATE.COM", ""},
      {"usage1", "KORVANE.EXE /x", "DEMO"},
      {"usage2", "KORVANE.EXE ?", "DEMO"},
      {"usage3", "KORVANE.EXE hello", "DEMO"},
      {"", "KEYFEED.COM OPTIONS.TXT C:\\SNAPOPT.TXT", ""},
      {"options", "KORVANE.EXE /mono /T /p /b /f /$ extra", "DEMO", options_keys},
      {"usage4", "KORVANE.EXE /m /h", "DEMO"},
      {"remove", "FLASHSVC.COM /U", ""},
      {"", "FLASHSVC.COM C:\\WRONGVER", ""},
      {"wrongver", "KORVANE.EXE", "WRONGVER"},
      {"", "FLASHSVC.COM /U", ""},
      {"", "FLASHSVC.COM C:\\RECOVER", ""},
      {"", "MOUNT A " + (dir / "RECOVER" / "A").string(), "", {}, false},
      {"recover", "KORVANE.EXE /m", "RECOVER"},
      {"", "FLASHSVC.COM /U", ""},
      {"", "FLASHSVC.COM C:\\NOAREAS", ""},
      {"", "KEYFEED.COM NOAREAS.TXT C:\\SNAPNONE.TXT", ""},
      {"noareas", "KORVANE.EXE", "NOAREAS", noareas_keys},
      {"", "FLASHSVC.COM /U", ""},
      {"badprof", "FLASHSVC.COM C:\\BADPROF", ""},  // status 2
      {"badprof_gone", "FLASHSVC.COM /U", ""},      // nothing was left resident
      {"", "FLASHSVC.COM C:\\NOSVC", ""},          // a service that answers with carry
      {"alarm", "KORVANE.EXE", "NOSVC"},           // the endless alarm: last
  };
}

// Filled once by SetUpTestSuite and read by every test. The steps, the DOS results and the folder
// stay in step with each other by index.
std::vector<step> g_steps;
dos_run_result g_dos;
fs::path g_dir;

// Searches the steps in order. An unknown name records a failure and returns 0, so the caller
// reads the install step's result instead of throwing.
size_t index_of(const std::string& name) {
  for (size_t i = 0; i < g_steps.size(); ++i)
    if (g_steps[i].name == name) return i;
  ADD_FAILURE() << "no step " << name;
  return 0;
}

// The header is zeroed first, so every field and string tail not set here is zero. It describes
// one file that starts at address 0 and carries all 32768 bytes of area 1.
area_image recovery_header() {
  area_image h;
  memset(&h, 0, sizeof h);
  strcpy(h.image_title, "Recovery image");
  h.bios_info_data.logical_area_type = 1;
  h.bios_info_data.logical_area_size = recover_size;
  strcpy(h.bios_info_data.log_area_str, "System BIOS");
  strcpy(h.time_stamp, "03/05/26-14:07");
  h.start_addr = 0;
  h.file_data_len = recover_size;
  h.log_area_type = 1;
  h.last_file_ind = 1;
  strcpy(h.flash_keyword, "FLASH");
  return h;
}

// The header's in-memory bytes, followed by 32768 bytes of (i*7+3)&0xFF. Byte 0 is 3, byte 1 is
// 10, and byte 37 is 262&0xFF = 6. RecoveryEndsWithoutScreens compares AREA1.BIN with everything
// after the header.
std::string recovery_image() {
  area_image h = recovery_header();
  std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
  for (uint32_t i = 0; i < recover_size; ++i) bytes += (char)((i * 7 + 3) & 0xFF);
  return bytes;
}

class DosKorvane : public ::testing::Test {
 public:
  // Prepares the folder and runs DOS once for the whole suite. It writes each machine's profile
  // into its own folder and puts the recovery image in RECOVER/A, which the MOUNT step makes drive
  // A. It also writes the three KEYFEED scripts from the same key lists the host runs use, then
  // makes one dos_run over all steps.
  static void SetUpTestSuite() {
    g_dir = dos_test_folder("korvane");
    g_steps = make_steps(g_dir);
    // filename() drops the "test/" folder, so VECSTATE.COM lands beside the others.
    for (const char* p : {"KORVANE.EXE", "FLASHSVC.COM", "KEYFEED.COM", "test/VECSTATE.COM"})
      fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / p, g_dir / fs::path(p).filename());
    for (const auto& [name, text] : machines) {
      fs::create_directories(g_dir / name);
      write_text_file(g_dir / name / "machine.ini", text);
    }
    fs::create_directories(g_dir / "RECOVER" / "A");
    write_text_file(g_dir / "RECOVER" / "A" / "BIOSDEMO.REC", recovery_image());
    write_text_file(g_dir / "DEMO.TXT", keyfeed_script(demo_keys));
    write_text_file(g_dir / "OPTIONS.TXT", keyfeed_script(options_keys));
    write_text_file(g_dir / "NOAREAS.TXT", keyfeed_script(noareas_keys));
    std::vector<dos_command> commands;
    for (const auto& s : g_steps) commands.push_back({s.line, s.capture});
    dos_run_options options;
    options.timeout_seconds = 180;
    // Names the alarm step's output file by its index. With the steps above, the alarm is index
    // 27, giving OUT27.TXT. Its text lets the run stop even though that program never exits.
    options.stop_file = "OUT" + std::to_string(index_of("alarm")) + ".TXT";
    options.stop_text = "does not support";
    g_dos = dos_run(g_dir, commands, options);
  }
  // .at() throws if DOS returned fewer results, which is why each test asserts the count first.
  static const dos_command_result& at(size_t i) { return g_dos.commands.at(i); }
  static const dos_command_result& at(const std::string& name) { return at(index_of(name)); }
};

struct host_result {
  host_run_result run;
  std::string snaps;  // screens.txt of the run, as UTF-8
};

// Runs the host's korvane for one step. The arguments are split on spaces after ".EXE":
// "KORVANE.EXE /mono /T /p /b /f /$ extra" gives seven. The j > i check drops empty words from
// repeated or trailing spaces.
host_result host_korvane(const step& s) {
  std::vector<std::string> args;
  std::string rest = s.line.substr(s.line.find(".EXE") + 4);
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    size_t j = rest.find(' ', i);
    if (j == std::string::npos) j = rest.size();
    if (j > i) args.push_back(rest.substr(i, j - i));
    i = j;
  }
  // The host's own copy of the machine, its A: folder included.
  fs::path machine = g_dir / "host" / s.machine;
  // The host copy is made only on first use and reused after that. The recursive copy keeps
  // subfolders such as A. Top-level files other than machine.ini are then deleted, so files the
  // DOS run left (such as AREA1.BIN or EVENTS.LOG) do not reach the host run.
  if (!fs::exists(machine / "machine.ini")) {
    fs::create_directories(machine);
    fs::copy(g_dir / s.machine, machine, fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(machine))
      if (e.is_regular_file() && e.path().filename() != "machine.ini") fs::remove(e.path());
  }
  std::error_code ec;
  // Removed on every call, so snaps holds only this run's screens. The error code absorbs a
  // missing file.
  fs::remove(machine / "screens.txt", ec);
  std::vector<std::string> env = {"KORVANE_MACHINE=" + machine.string(), "KORVANE_FAST_TIME=1"};
  // Only interactive steps get an input script; the others run with no KORVANE_INPUT.
  if (!s.keys.empty()) {
    write_text_file(machine / "keys.txt", host_input_script(s.keys));
    env.push_back("KORVANE_INPUT=" + (machine / "keys.txt").string());
  }
  host_result r;
  r.run = host_run(KORVANE_BIN, "KORVANE.EXE", args, g_dir, env);
  r.snaps = screen_utf8(read_text_file(machine / "screens.txt"), false);
  return r;
}

TEST_F(DosKorvane, RunsToTheEnd) {
  ASSERT_EQ(g_dos.error, "");
  EXPECT_TRUE(g_dos.stopped) << "the last run should end in the alarm";
  ASSERT_EQ(g_dos.commands.size(), g_steps.size());
}

// The run with the mouse (DOSBox's driver) gives the driver its handler
// back, and leaves the vectors and BREAK as it found them.
TEST_F(DosKorvane, LeavesTheVectorsAndTheMouseHandlerAsFound) {
  // Checked before at(), so a short run fails here instead of throwing.
  ASSERT_EQ(g_dos.commands.size(), g_steps.size());
  const std::string& before = at("vectors_before").output;
  // The mouse driver must be present before the run, or the restore of its handler would go
  // untested.
  EXPECT_EQ(before.find("mouse=none"), std::string::npos) << before;
  EXPECT_EQ(at("vectors_after").output, before);
}

TEST_F(DosKorvane, SameOutputAndStatusAsTheHost) {
  ASSERT_EQ(g_dos.commands.size(), g_steps.size());
  for (size_t i = 0; i < g_steps.size(); ++i) {
    // Skips steps with no machine (FLASHSVC, KEYFEED, VECSTATE, MOUNT). It also skips the alarm,
    // which never exits on DOS and is compared separately.
    if (g_steps[i].machine.empty() || g_steps[i].name == "alarm") continue;
    SCOPED_TRACE(g_steps[i].line + " on " + g_steps[i].machine);
    host_result host = host_korvane(g_steps[i]);
    EXPECT_EQ(at(i).output, host.run.out);
    EXPECT_EQ(at(i).status, host.run.status) << host.run.err;
  }
}

TEST_F(DosKorvane, ScreensAreTheHosts) {
  ASSERT_EQ(g_dos.commands.size(), g_steps.size());
  // The expected snap counts are the {SNAP} keys in each list: four in demo_keys, one in
  // options_keys and one in noareas_keys.
  struct snap_case {
    const char* step;
    const char* file;
    size_t snaps;
  } cases[] = {{"menus", "SNAPDEMO.TXT", 4}, {"options", "SNAPOPT.TXT", 1},
               {"noareas", "SNAPNONE.TXT", 1}};
  for (const snap_case& c : cases) {
    SCOPED_TRACE(c.step);
    EXPECT_EQ(at(c.step).status, 0);
    EXPECT_EQ(at(c.step).output, "");
    std::string dos = screen_utf8(read_text_file(g_dir / c.file), true);
    size_t count = 0;
    // The ++p starts the next search one past the previous match, so each marker is counted once.
    for (size_t p = 0; (p = dos.find("=== SNAP ", p)) != std::string::npos; ++p) ++count;
    EXPECT_EQ(count, c.snaps) << dos;
    host_result host = host_korvane(g_steps[index_of(c.step)]);
    EXPECT_EQ(host.run.status, 0) << host.run.err;
    EXPECT_EQ(dos, host.snaps);
  }
  // What the screens show, beyond being the same.
  std::string menus = screen_utf8(read_text_file(g_dir / "SNAPDEMO.TXT"), true);
  EXPECT_NE(menus.find("<Enter> to continue"), std::string::npos) << menus;
  // x, y, Backspace, a, b leaves "xab" on the first snap's first line.
  EXPECT_EQ(menus.find("=== SNAP 01\nxab\n"), 0u) << "the typing echoed at the top left";
  EXPECT_NE(menus.find("MAIN MENU"), std::string::npos);
  EXPECT_NE(menus.find("║  Update Language Area"), std::string::npos);
  EXPECT_NE(menus.find("║  Return to Main Menu"), std::string::npos);
  std::string tall = screen_utf8(read_text_file(g_dir / "SNAPOPT.TXT"), true);
  size_t lines = 0;
  for (char ch : tall) lines += ch == '\n';
  // One newline for the snap heading plus one for each of the 50 rows that /mono /T /p /b gives.
  EXPECT_EQ(lines, 51u) << "the heading and 50 rows";
  std::string none = screen_utf8(read_text_file(g_dir / "SNAPNONE.TXT"), true);
  EXPECT_NE(none.find("║  Return to Main Menu"), std::string::npos) << none;
  EXPECT_NE(none.find(" Update FLASH Area "), std::string::npos) << none;
  // The NOAREAS profile makes the area query fail, so no area entries appear, only the way back.
  EXPECT_EQ(none.find("Update System BIOS"), std::string::npos) << none;
}

TEST_F(DosKorvane, UsageText) {
  ASSERT_EQ(g_dos.commands.size(), g_steps.size());
  for (const char* name : {"usage1", "usage2", "usage3", "usage4"}) {
    SCOPED_TRACE(name);
    // rfind(text, 0) == 0 is a starts-with test: only the first line is fixed.
    EXPECT_EQ(at(name).output.rfind("KORVANE (Korvane  R3.0)\n", 0), 0u) << at(name).output;
    EXPECT_EQ(at(name).status, 1);
  }
}

TEST_F(DosKorvane, WrongVersionText) {
  ASSERT_EQ(g_dos.commands.size(), g_steps.size());
  EXPECT_EQ(at("wrongver").output,
            "Korvane R3.0\n\nThis system requires a different version of the Korvane.\n"
            "Refer to your User's Guide for the Korvane version required for this system.\n");
  EXPECT_EQ(at("wrongver").status, 1);
}

TEST_F(DosKorvane, RecoveryEndsWithoutScreens) {
  ASSERT_EQ(g_dos.commands.size(), g_steps.size());
  EXPECT_EQ(at("recover").output, "");
  EXPECT_EQ(at("recover").status, 0);
  // Area 1 holds the image's data, programmed unattended.
  std::string area = read_text_file(g_dir / "RECOVER" / "AREA1.BIN");
  // The area must hold exactly the 32768 data bytes, with nothing of the header.
  EXPECT_EQ(area, recovery_image().substr(sizeof(area_image)));
  EXPECT_NE(read_text_file(g_dir / "RECOVER" / "EVENTS.LOG").find("fn=program unattended=1"),
            std::string::npos);
}

TEST_F(DosKorvane, NoServiceLineThenTheAlarm) {
  ASSERT_EQ(g_dos.commands.size(), g_steps.size());
  EXPECT_EQ(at("alarm").output,
            "This system does not support FLASH memory updating. Please consult your user's guide "
            "or your customer service specialist.\n");
  // -1 is the status of the run that dos_run stopped, because the alarm never returns.
  EXPECT_EQ(at("alarm").status, -1) << "the alarm never ends";
  host_result host = host_korvane(g_steps[index_of("alarm")]);
  // Only the output is compared with the host; the host's status is not checked.
  EXPECT_EQ(host.run.out, at("alarm").output);
}

TEST_F(DosKorvane, FlashServiceInstallsOnce) {
  ASSERT_EQ(g_dos.commands.size(), g_steps.size());
  EXPECT_NE(at("install").output.find("resident"), std::string::npos) << at("install").output;
  EXPECT_EQ(at("install").status, 0);
  // A second install of the same profile must refuse with status 1 and leave the first one
  // resident.
  EXPECT_NE(at("again").output.find("already resident"), std::string::npos) << at("again").output;
  EXPECT_EQ(at("again").status, 1);
  EXPECT_EQ(at("remove").output, "FLASHSVC: removed.\n");
  EXPECT_EQ(at("remove").status, 0);
}

TEST_F(DosKorvane, BadProfileIsNotInstalled) {
  ASSERT_EQ(g_dos.commands.size(), g_steps.size());
  EXPECT_EQ(at("badprof").status, 2);
  EXPECT_NE(at("badprof").output.find(
                "C:\\BADPROF\\machine.ini:5: unknown key \"colour\" in [machine]"),
            std::string::npos)
      << at("badprof").output;
  EXPECT_NE(at("badprof").output.find("not installed"), std::string::npos);
  // Status 1 from /U with "not resident" shows the failed install left nothing behind.
  EXPECT_EQ(at("badprof_gone").status, 1) << "nothing may stay resident";
  EXPECT_NE(at("badprof_gone").output.find("not resident"), std::string::npos);
}

}  // namespace
