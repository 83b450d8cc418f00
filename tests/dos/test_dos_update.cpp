// KORVANE.EXE updating flash areas in DOSBox with FLASHSVC.COM: an interactive
// update of a 2-file chain (keys from KEYFEED.COM) and an unattended recovery
// from A:\BIOSDEMO.REC with an override routine (/$). The area files must end
// as the host's korvane leaves them on the same profiles, files and keys, and
// hold the images' data.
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

// Title, Update, the first area, the path typed over the field's own, the
// confirmation, the success box (snapped), Exit Program.
std::vector<std::string> update_keys() {
  std::vector<std::string> k = {"{ENTER}", "{DOWN}", "{DOWN}", "{ENTER}", "{ENTER}"};
  for (int i = 0; i < 20; ++i) k.push_back("{DEL}");
  k.push_back("C:\\SYS.BIO");
  for (const char* s : {"{ENTER}", "{ENTER}", "{SNAP}", "{ENTER}", "{DOWN}", "{ENTER}"})
    k.push_back(s);
  return k;
}

// A machine folder with its profile, area file and floppy folder.
void make_machine(const fs::path& m, const std::string& ini) {
  fs::create_directories(m / "A");
  write_text_file(m / "machine.ini", ini);
  write_text_file(m / "AREA1.BIN", pattern(area_size, 1));
}

fs::path g_dir;
dos_run_result g_dos;
enum { step_update = 2, step_recover = 6 };

class DosUpdate : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    g_dir = dos_test_folder("update");
    for (const char* p : {"KORVANE.EXE", "FLASHSVC.COM", "KEYFEED.COM"})
      fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / p, g_dir / p);
    make_machine(g_dir / "UPD", update_ini);
    make_machine(g_dir / "RECOV", recover_ini);
    write_chain(g_dir, "SYS.BIO", "SYS.BI1", pattern(area_size, 2));
    write_chain(g_dir / "RECOV" / "A", "BIOSDEMO.REC", "PART2.REC", pattern(area_size, 3));
    write_text_file(g_dir / "BIOSDEMO.TBL", override_file());
    write_text_file(g_dir / "UPD.TXT", keyfeed_script(update_keys()));
    std::vector<dos_command> commands = {
        {"FLASHSVC.COM C:\\UPD"},
        {"KEYFEED.COM UPD.TXT C:\\SNAPUPD.TXT"},
        {"KORVANE.EXE"},  // step_update
        {"FLASHSVC.COM /U"},
        {"FLASHSVC.COM C:\\RECOV"},
        {"MOUNT A " + (g_dir / "RECOV" / "A").string(), false},
        {"KORVANE.EXE /$"},  // step_recover
        {"FLASHSVC.COM /U"},
    };
    dos_run_options options;
    options.timeout_seconds = 180;
    g_dos = dos_run(g_dir, commands, options);
  }
};

// The same run on the host's virtual PC, in a copy of the machine folder as
// it was before the DOS run; the area file afterwards.
std::string host_area(const std::string& name, const std::string& ini,
                      const std::vector<std::string>& args, const std::string& script,
                      int* status) {
  fs::path m = g_dir / "host" / name;
  fs::remove_all(m);
  make_machine(m, ini);
  if (name == "RECOV") write_chain(m / "A", "BIOSDEMO.REC", "PART2.REC", pattern(area_size, 3));
  std::vector<std::string> env = {"KORVANE_MACHINE=" + m.string(), "KORVANE_FAST_TIME=1"};
  if (!script.empty()) {
    write_text_file(m / "keys.txt", script);
    env.push_back("KORVANE_INPUT=" + (m / "keys.txt").string());
  }
  host_run_result r = host_run(KORVANE_BIN, "KORVANE.EXE", args, g_dir, env);
  *status = r.status;
  return read_text_file(m / "AREA1.BIN");
}

TEST_F(DosUpdate, InteractiveUpdateOfAChainEndsAsOnTheHost) {
  ASSERT_EQ(g_dos.error, "");
  ASSERT_FALSE(g_dos.timed_out);
  ASSERT_EQ(g_dos.commands.size(), 8u);
  EXPECT_EQ(g_dos.commands[step_update].status, 0) << g_dos.commands[step_update].output;
  std::string dos_area = read_text_file(g_dir / "UPD" / "AREA1.BIN");
  EXPECT_TRUE(dos_area == pattern(area_size, 2)) << "the area holds the chain's data";
  std::string events = read_text_file(g_dir / "UPD" / "EVENTS.LOG");
  EXPECT_NE(events.find("routine name=standard fn=erase unattended=0 area=1 result=0"),
            std::string::npos) << events;
  EXPECT_NE(events.find("fn=program unattended=0 area=1 start=65536 len=65536 result=0"),
            std::string::npos) << events;
  std::string snap = read_text_file(g_dir / "SNAPUPD.TXT");
  EXPECT_NE(snap.find("completed successfully"), std::string::npos) << snap;

  int status = -1;
  std::string host = host_area("UPD", update_ini, {}, host_input_script(update_keys()), &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(host == dos_area) << "the host's area ends the same";
}

TEST_F(DosUpdate, RecoveryWithAnOverrideRoutineEndsAsOnTheHost) {
  ASSERT_EQ(g_dos.commands.size(), 8u);
  EXPECT_EQ(g_dos.commands[step_recover].status, 0);
  EXPECT_EQ(g_dos.commands[step_recover].output, "");
  std::string dos_area = read_text_file(g_dir / "RECOV" / "AREA1.BIN");
  EXPECT_TRUE(dos_area == pattern(area_size, 3)) << "the area holds the recovery image";
  std::string events = read_text_file(g_dir / "RECOV" / "EVENTS.LOG");
  // The override made here runs on DOS as it does on the host.
  EXPECT_NE(events.find("routine name=override fn=erase unattended=1 area=1 result=0"),
            std::string::npos) << events;
  EXPECT_NE(events.find("routine name=override fn=program unattended=1 area=1 start=65536"),
            std::string::npos) << events;

  int status = -1;
  std::string host = host_area("RECOV", recover_ini, {"/$"}, "", &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(host == dos_area);
}

}  // namespace
