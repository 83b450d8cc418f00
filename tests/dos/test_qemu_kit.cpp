// A rescue diskette that korvane-kit makes from the FreeDOS boot diskette
// and raw ROM files, booted on QEMU: its AUTOEXEC.BAT starts KORVANE.EXE,
// keys through the keyboard controller update the area from the diskette's
// chain (the PC then restarts), and a second boot with a recovery request
// recovers the area from BIOS<id>.REC unattended. A real PC's BIOS has the
// flash service; here FLASHSVC.COM, put on the diskette by the test alone,
// stands in for it, made resident before the diskette's own AUTOEXEC.BAT
// (renamed KIT.BAT) runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos_runner.h"
#include "host_run.h"

namespace fs = std::filesystem;

namespace {

const uint32_t area_size = 131072;

std::string pattern(uint32_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (uint32_t i = 0; i < size; ++i) s[i] = (char)((i * (seed * 2 + 5) + (i >> 8) + seed) & 0xFF);
  return s;
}

host_run_result kit(const std::vector<std::string>& args, const fs::path& cwd) {
  return host_run(KORVANE_KIT_BIN, "korvane-kit", args, cwd);
}

// A text file of the diskette image, read with mtools.
std::string diskette_file(const fs::path& image, const std::string& name, const fs::path& work) {
  fs::path out = work / ("from-" + name);
  std::error_code ec;
  fs::remove(out, ec);
  std::string cmd = "MTOOLS_SKIP_CHECK=1 mcopy -n -i '" + image.string() + "' '::/" + name + "' '" +
                    out.string() + "' 2>/dev/null";
  if (system(cmd.c_str()) != 0) return "";
  return read_text_file(out);
}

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

class QemuKit : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip = dos_machine_missing(dos_machine::qemu);
    if (!skip.empty()) GTEST_SKIP() << "QEMU: " << skip;
  }
};

}  // namespace

TEST_F(QemuKit, RescueDisketteBootsUpdatesAndRecovers) {
  // The technician's two commands: raw ROM files into chains, the chains
  // onto a diskette.
  fs::path work = dos_test_folder("qemu-kit-work");
  const std::string ini_update =
      "[service]\nsystem_id = DEMO\n[area 1]\ntype = 1\nsize = 131072\nreboot = 1\nname = System BIOS\n";
  fs::create_directories(work / "M");
  write_text_file(work / "M" / "machine.ini", ini_update);
  const std::string before = pattern(area_size, 1), update = pattern(area_size, 2),
                    rescue = pattern(area_size, 3);
  write_text_file(work / "update.rom", update);
  write_text_file(work / "rescue.rom", rescue);
  for (const auto& [rom, first, title] : {std::tuple{"update.rom", "SYS.BIO", "Kit update"},
                                          std::tuple{"rescue.rom", "RESCUE.BIO", "Kit rescue"}}) {
    host_run_result p = kit({"pack", rom, first, "--machine", "M", "--area", "1", "--title", title}, work);
    ASSERT_EQ(p.status, 0) << p.err;
  }
  host_run_result d = kit({"disk", "rescue.img", "--freedos", freedos_image(), "--recovery",
                           "RESCUE.BIO", "--system-id", "DEMO", "--start", "SYS.BIO"},
                          work);
  ASSERT_EQ(d.status, 0) << d.err;
  const fs::path image = work / "rescue.img";
  const std::string kit_autoexec = diskette_file(image, "AUTOEXEC.BAT", work);
  ASSERT_NE(kit_autoexec.find("KORVANE.EXE\r\n"), std::string::npos) << kit_autoexec;

  // What the test adds to the diskette: the service and its machine folder.
  // The runner brings back everything the run left on the diskette; a boot
  // starts from the kit's diskette and these files alone.
  fs::path dir;
  auto test_files = [&](const std::string& ini, const std::string& area) {
    dir = dos_test_folder("qemu-kit");
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "FLASHSVC.COM", dir / "FLASHSVC.COM");
    write_text_file(dir / "KIT.BAT", kit_autoexec);
    fs::create_directories(dir / "M");
    write_text_file(dir / "M" / "machine.ini", ini);
    write_text_file(dir / "M" / "AREA1.BIN", area);
  };
  test_files(ini_update, before);
  const std::vector<dos_command> boot = {{"FLASHSVC.COM A:\\M"}, {"CALL KIT.BAT", false}};

  // First boot: the splash, then the keys of an update from A:\SYS.BIO.
  dos_run_options options{.timeout_seconds = 120, .machine = dos_machine::qemu};
  options.boot_image = image.string();
  options.keys = {{"", "ret", false, "SPLASH.PPM"},
                  {"MAIN MENU", "down", true},
                  {"", "down"},
                  {"", "ret"},
                  {"Update System BIOS", "ret"},
                  {"Enter Path", ""}};
  for (int i = 0; i < 20; ++i) options.keys.push_back({"", "delete"});
  for (const std::string& k : typed("a:\\sys.bio")) options.keys.push_back({"", k});
  options.keys.push_back({"", "ret"});
  options.keys.push_back({"Kit update", "ret", true});     // the image's confirmation
  options.keys.push_back({"successfully", "ret", true});   // done: the PC restarts
  dos_run_result first = dos_run(dir, boot, options);
  ASSERT_EQ(first.error, "");
  ASSERT_FALSE(first.timed_out) << "screens seen: " << first.screens.size()
                                << (first.screens.empty() ? "" : screen_utf8(first.screens.back(), true));
  EXPECT_EQ(first.commands[0].status, 0) << first.commands[0].output;
  EXPECT_TRUE(first.machine_reset) << "the update of an area that needs a restart resets the PC";
  EXPECT_TRUE(read_text_file(dir / "M" / "AREA1.BIN") == update)
      << "the area holds the diskette's chain";

  // Second boot: the BIOS asks for a recovery; korvane, started by the
  // diskette, programs area 1 from A:\BIOSDEMO.REC with no key pressed.
  test_files("[service]\nsystem_id = DEMO\nrecovery = 1\n[area 1]\ntype = 1\nsize = 131072\n"
             "reboot = 1\nname = System BIOS\n",
             read_text_file(dir / "M" / "AREA1.BIN"));
  options.keys.clear();
  dos_run_result second = dos_run(dir, boot, options);
  ASSERT_EQ(second.error, "");
  ASSERT_FALSE(second.timed_out);
  EXPECT_FALSE(second.machine_reset) << "the recovery ends with two beeps, not a restart";
  EXPECT_TRUE(read_text_file(dir / "M" / "AREA1.BIN") == rescue)
      << "the area holds the recovery chain";
}

TEST_F(QemuKit, LargeDisketteWithoutStartListsWhatItHolds) {
  fs::path work = dos_test_folder("qemu-kit-2880-work");
  write_text_file(work / "big.rom", pattern(1310720, 4));  // 20 files: too many for 1.44 MB
  ASSERT_EQ(kit({"pack", "big.rom", "BIG.BIO", "--type", "1"}, work).status, 0);
  host_run_result small = kit({"disk", "small.img", "--freedos", freedos_image(), "BIG.BIO"}, work);
  EXPECT_EQ(small.status, 1);
  EXPECT_NE(small.err.find("bytes more than the diskette holds (--size 2880"), std::string::npos)
      << small.err;
  EXPECT_FALSE(fs::exists(work / "small.img"));
  host_run_result d =
      kit({"disk", "big.img", "--freedos", freedos_image(), "--size", "2880", "BIG.BIO"}, work);
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(fs::file_size(work / "big.img"), 2949120u);

  fs::path dir = dos_test_folder("qemu-kit-2880");
  write_text_file(dir / "KIT.BAT", diskette_file(work / "big.img", "AUTOEXEC.BAT", work));
  dos_run_options options{.timeout_seconds = 60, .machine = dos_machine::qemu};
  options.boot_image = (work / "big.img").string();
  options.keys = {{"Korvane rescue diskette", "ret", true}};
  dos_run_result r = dos_run(dir, {{"CALL KIT.BAT", false}, {"PAUSE", false}, {"TARNVIK.EXE BIG.B0J"}},
                             options);
  ASSERT_EQ(r.error, "");
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.screens.size(), 1u);
  std::string screen = screen_utf8(r.screens[0], true);
  EXPECT_NE(screen.find("BIG.BIO        image chain, 20 files, type 1, 1310720 bytes"), std::string::npos)
      << screen;
  EXPECT_EQ(r.commands[2].status, 0) << "the chain's last file is on the diskette: "
                                     << r.commands[2].output;
}
