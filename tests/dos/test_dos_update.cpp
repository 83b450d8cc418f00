// KORVANE.EXE updating flash areas on DOS with FLASHSVC.COM, in DOSBox and on
// FreeDOS under QEMU: an interactive update of a 2-file chain (keys from
// KEYFEED.COM) and an unattended recovery from A:\BIOSDEMO.REC with an
// override routine (/$). The area files must end as the host's korvane leaves
// them on the same profiles, files and keys, and hold the images' data.
// DOSBox mounts the recovery's diskette folder as A:; on QEMU the test folder
// itself is the diskette in A:, so the recovery chain lies at its root.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/area_image.h"
#include "dos_runner.h"
#include "host_run.h"
#include "platform/flash_routine.h"

namespace fs = std::filesystem;

namespace {

const uint32_t area_size = 131072;

std::string pattern(uint32_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (uint32_t i = 0; i < size; ++i) s[i] = (char)((i * (seed * 2 + 5) + (i >> 8) + seed) & 0xFF);
  return s;
}

std::string header_bytes(uint32_t start, uint32_t len, bool last, const char* next) {
  area_image h;
  memset(&h, 0, sizeof h);
  strcpy(h.image_title, "Update image");
  h.bios_info_data.logical_area_type = 1;
  h.bios_info_data.logical_area_size = area_size;
  strcpy(h.bios_info_data.log_area_str, "System BIOS");
  strcpy(h.time_stamp, "12/13/26-10:30");
  h.start_addr = start;
  h.file_data_len = len;
  h.log_area_type = 1;
  h.last_file_ind = last ? 0xFF : 0;
  strcpy(h.flash_keyword, "FLASH");
  strcpy(h.next_file, next);
  return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

// A 2-file chain over `data`: `first`, then `second`.
void write_chain(const fs::path& folder, const char* first, const char* second,
                 const std::string& data) {
  write_text_file(folder / first, header_bytes(0, 65536, false, second) + data.substr(0, 65536));
  write_text_file(folder / second, header_bytes(65536, 65536, true, "") + data.substr(65536));
}

// An override routine: the routine every flash service of ours hands out,
// under its own name, as a .TBL image.
std::string override_file() {
  std::string h = header_bytes(0, 1024, true, "");
  memcpy(&h[112], "OVERRIDE", 8);
  uint8_t code[flash_routine_size_min];
  flash_routine_build(code, "override");
  std::string routine(1024, '\x90');
  routine.replace(0, sizeof code, reinterpret_cast<const char*>(code), sizeof code);
  return h + routine;
}

const std::string update_ini =
    "[service]\nsystem_id = DEMO\n[area 1]\ntype = 1\nsize = 131072\nname = System BIOS\n";
const std::string recover_ini = "[service]\nrecovery = 1\nsystem_id = DEMO\n[area 1]\ntype = 1\n"
                                "size = 131072\nname = System BIOS\n";

// Title, Update, the first area, the path typed over the field's own (on
// `drive`), the confirmation, the success box (snapped), Exit Program.
std::vector<std::string> update_keys(const std::string& drive) {
  std::vector<std::string> k = {"{ENTER}", "{DOWN}", "{DOWN}", "{ENTER}", "{ENTER}"};
  for (int i = 0; i < 20; ++i) k.push_back("{DEL}");
  k.push_back(drive + "\\SYS.BIO");
  for (const char* s : {"{ENTER}", "{ENTER}", "{SNAP}", "{ENTER}", "{DOWN}", "{ENTER}"})
    k.push_back(s);
  return k;
}

// The keys of an update from `drive`\SHORT.BIO that is refused: the error
// box (snapped) is closed, then Exit Program.
std::vector<std::string> refused_update_keys(const std::string& drive) {
  std::vector<std::string> k = {"{ENTER}", "{DOWN}", "{DOWN}", "{ENTER}", "{ENTER}"};
  for (int i = 0; i < 20; ++i) k.push_back("{DEL}");
  k.push_back(drive + "\\SHORT.BIO");
  for (const char* s : {"{ENTER}", "{SNAP}", "{ENTER}", "{DOWN}", "{ENTER}"}) k.push_back(s);
  return k;
}

// A 2-file chain whose second file lost its last 16 bytes, as a save killed
// while writing leaves it.
void write_short_chain(const fs::path& folder) {
  write_chain(folder, "SHORT.BIO", "SHORT.BI1", pattern(area_size, 4));
  std::string second = read_text_file(folder / "SHORT.BI1");
  write_text_file(folder / "SHORT.BI1", second.substr(0, second.size() - 16));
}

// A machine folder with its profile, area file and floppy folder.
void make_machine(const fs::path& m, const std::string& ini) {
  fs::create_directories(m / "A");
  write_text_file(m / "machine.ini", ini);
  write_text_file(m / "AREA1.BIN", pattern(area_size, 1));
}

enum { step_update = 2, step_recover = 6, step_refused = 10, command_count = 12 };

// The suite's run on one machine.
struct machine_run {
  fs::path dir;       // the DOS machine's folder
  fs::path host_dir;  // the host's machine folders
  dos_run_result dos;
};
per_machine_run<machine_run> g_runs;

void run_on(dos_machine machine, machine_run& r) {
  const bool qemu = machine == dos_machine::qemu;
  const std::string d = dos_drive(machine);
  r.dir = dos_test_folder(qemu ? "update-qemu" : "update");
  r.host_dir = dos_test_folder(qemu ? "update-qemu-host" : "update-host");
  const fs::path& dir = r.dir;
  for (const char* p : {"KORVANE.EXE", "FLASHSVC.COM", "KEYFEED.COM"})
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / p, dir / p);
  make_machine(dir / "UPD", update_ini);
  make_machine(dir / "RECOV", recover_ini);
  make_machine(dir / "SHORT", update_ini);
  write_chain(dir, "SYS.BIO", "SYS.BI1", pattern(area_size, 2));
  write_short_chain(dir);
  write_chain(qemu ? dir : dir / "RECOV" / "A", "BIOSDEMO.REC", "PART2.REC",
              pattern(area_size, 3));
  write_text_file(dir / "BIOSDEMO.TBL", override_file());
  write_text_file(dir / "UPD.TXT", keyfeed_script(update_keys(d)));
  write_text_file(dir / "SHORT.TXT", keyfeed_script(refused_update_keys(d)));
  std::vector<dos_command> commands = {
      {"FLASHSVC.COM " + d + "\\UPD"},
      {"KEYFEED.COM UPD.TXT " + d + "\\SNAPUPD.TXT"},
      {"KORVANE.EXE"},  // step_update
      {"FLASHSVC.COM /U"},
      {"FLASHSVC.COM " + d + "\\RECOV"},
      // DOSBox: the recovery's diskette; QEMU: A: is already the test folder.
      {qemu ? "REM" : "MOUNT A " + (dir / "RECOV" / "A").string(), false},
      {"KORVANE.EXE /$"},  // step_recover
      {"FLASHSVC.COM /U"},
      {"FLASHSVC.COM " + d + "\\SHORT"},
      {"KEYFEED.COM SHORT.TXT " + d + "\\SNAPSHRT.TXT"},
      {"KORVANE.EXE"},  // step_refused
      {"FLASHSVC.COM /U"},
  };
  r.dos = dos_run(dir, commands, {.timeout_seconds = 180, .machine = machine});
}

class DosUpdate : public ::testing::TestWithParam<dos_machine> {
 protected:
  void SetUp() override {
    std::string why;
    run_ = g_runs.get(GetParam(), run_on, &why);
    if (!run_) GTEST_SKIP() << dos_machine_name(GetParam()) << ": " << why;
  }
  const machine_run* run_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Dosbox, DosUpdate, ::testing::Values(dos_machine::dosbox));
INSTANTIATE_TEST_SUITE_P(Qemu, DosUpdate, ::testing::Values(dos_machine::qemu));

// The same run on the host's virtual PC, in a copy of the machine folder as
// it was before the DOS run; the area file afterwards. The host's C: is the
// DOS machine's folder, its A: the machine's own A folder.
std::string host_area(const machine_run& r, const std::string& name, const std::string& ini,
                      const std::vector<std::string>& args, const std::string& script,
                      int* status) {
  fs::path m = r.host_dir / name;
  fs::remove_all(m);
  make_machine(m, ini);
  if (name == "RECOV") write_chain(m / "A", "BIOSDEMO.REC", "PART2.REC", pattern(area_size, 3));
  std::vector<std::string> env = {"KORVANE_MACHINE=" + m.string(), "KORVANE_FAST_TIME=1"};
  if (!script.empty()) {
    write_text_file(m / "keys.txt", script);
    env.push_back("KORVANE_INPUT=" + (m / "keys.txt").string());
  }
  host_run_result h = host_run(KORVANE_BIN, "KORVANE.EXE", args, r.dir, env);
  *status = h.status;
  return read_text_file(m / "AREA1.BIN");
}

TEST_P(DosUpdate, InteractiveUpdateOfAChainEndsAsOnTheHost) {
  const machine_run& r = *run_;
  const dos_run_result& dos = r.dos;
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out);
  ASSERT_EQ(dos.commands.size(), (size_t)command_count);
  EXPECT_EQ(dos.commands[step_update].status, 0) << dos.commands[step_update].output;
  std::string dos_area = read_text_file(r.dir / "UPD" / "AREA1.BIN");
  EXPECT_TRUE(dos_area == pattern(area_size, 2)) << "the area holds the chain's data";
  std::string events = read_text_file(r.dir / "UPD" / "EVENTS.LOG");
  EXPECT_NE(events.find("routine name=standard fn=erase unattended=0 area=1 result=0"),
            std::string::npos) << events;
  EXPECT_NE(events.find("fn=program unattended=0 area=1 start=65536 len=65536 result=0"),
            std::string::npos) << events;
  std::string snap = read_text_file(r.dir / "SNAPUPD.TXT");
  EXPECT_NE(snap.find("completed successfully"), std::string::npos) << snap;

  int status = -1;
  std::string host =
      host_area(r, "UPD", update_ini, {}, host_input_script(update_keys("C:")), &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(host == dos_area) << "the host's area ends the same";
}

TEST_P(DosUpdate, RecoveryWithAnOverrideRoutineEndsAsOnTheHost) {
  const machine_run& r = *run_;
  const dos_run_result& dos = r.dos;
  ASSERT_EQ(dos.commands.size(), (size_t)command_count);
  EXPECT_EQ(dos.commands[step_recover].status, 0);
  EXPECT_EQ(dos.commands[step_recover].output, "");
  std::string dos_area = read_text_file(r.dir / "RECOV" / "AREA1.BIN");
  EXPECT_TRUE(dos_area == pattern(area_size, 3)) << "the area holds the recovery image";
  std::string events = read_text_file(r.dir / "RECOV" / "EVENTS.LOG");
  // The override made here runs on DOS as it does on the host.
  EXPECT_NE(events.find("routine name=override fn=erase unattended=1 area=1 result=0"),
            std::string::npos) << events;
  EXPECT_NE(events.find("routine name=override fn=program unattended=1 area=1 start=65536"),
            std::string::npos) << events;

  int status = -1;
  std::string host = host_area(r, "RECOV", recover_ini, {"/$"}, "", &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(host == dos_area);
}

// A chain with a short second file is refused before the erase, on DOS as
// on the host: the area file stays byte for byte as it was.
TEST_P(DosUpdate, ShortSecondFileIsRefusedBeforeTheErase) {
  const machine_run& r = *run_;
  const dos_run_result& dos = r.dos;
  ASSERT_EQ(dos.commands.size(), (size_t)command_count);
  EXPECT_EQ(dos.commands[step_refused].status, 0) << dos.commands[step_refused].output;
  std::string dos_area = read_text_file(r.dir / "SHORT" / "AREA1.BIN");
  EXPECT_TRUE(dos_area == pattern(area_size, 1)) << "the area is untouched";
  std::string events = read_text_file(r.dir / "SHORT" / "EVENTS.LOG");
  EXPECT_EQ(events.find("fn=erase"), std::string::npos) << events;
  std::string snap = read_text_file(r.dir / "SNAPSHRT.TXT");
  EXPECT_NE(snap.find("corrupted"), std::string::npos) << snap;

  int status = -1;
  std::string host =
      host_area(r, "SHORT", update_ini, {}, host_input_script(refused_update_keys("C:")), &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(host == dos_area);
}

}  // namespace
