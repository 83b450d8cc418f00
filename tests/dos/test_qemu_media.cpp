// KORVANE.EXE meets removable media as a technician does, on FreeDOS under
// QEMU: a save to a write-protected diskette, a save that is a few clusters
// short, a diskette taken out of drive B: between the image check and the
// programming, and a file dialog on a drive the PC does not have. DOS's own
// "Abort, Retry, Ignore, Fail?" never appears: every failure reaches
// korvane's own message, korvane ends normally and the batch goes on.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/area_image.h"
#include "dos_runner.h"
#include "host_run.h"

namespace fs = std::filesystem;

namespace {

const uint32_t area_size = 131072;  // two files of 64 KB
const char* const one_area = "[area 1]\ntype = 1\nsize = 131072\nname = System BIOS\n";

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

// QEMU's key names for the characters of a path.
std::vector<std::string> typed(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) {
    if (c == ':') keys.push_back("shift-semicolon");
    else if (c == '\\') keys.push_back("backslash");
    else if (c == '.') keys.push_back("dot");
    else if (c == '*') keys.push_back("shift-8");
    else keys.push_back(std::string(1, (char)tolower((unsigned char)c)));
  }
  return keys;
}

// Keys that empty the dialog's path field and type `path` into it, once the
// dialog is up.
void type_path(std::vector<qemu_step>& keys, const std::string& path) {
  keys.push_back({"Enter Path", ""});
  for (int i = 0; i < 20; ++i) keys.push_back({"", "delete"});
  for (const std::string& k : typed(path)) keys.push_back({"", k});
  keys.push_back({"", "ret"});
}

// The rows of a screen that hold `text`, for a message.
bool shows(const std::string& screen, const char* text) {
  return screen.find(text) != std::string::npos;
}

std::string all_of(const std::vector<std::string>& screens) {
  std::string s;
  for (const std::string& one : screens) s += screen_utf8(one, true) + "----\n";
  return s;
}

class QemuMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip = dos_machine_missing(dos_machine::qemu);
    if (!skip.empty()) GTEST_SKIP() << "QEMU: " << skip;
  }
  static fs::path folder(const char* name) {
    fs::path dir = dos_test_folder(name);
    for (const char* p : {"KORVANE.EXE", "FLASHSVC.COM", "test/FILLDISK.COM"})
      fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / p, dir / fs::path(p).filename());
    return dir;
  }
};

TEST_F(QemuMedia, MediaFaultsReachTheOperationsOwnMessages) {
  fs::path dir = folder("qemu-media");
  fs::create_directories(dir / "M");
  write_text_file(dir / "M" / "machine.ini", std::string("[service]\nsystem_id = DEMO\n") + one_area);
  write_text_file(dir / "M" / "AREA1.BIN", pattern(area_size, 1));
  // Drive B: (write-protected) holds the image to update from.
  fs::path b = dos_test_folder("qemu-media-b");
  const std::string data = pattern(area_size, 2);
  write_text_file(b / "SYS.BIO", header_bytes(0, 65536, false, "SYS.BI1") + data.substr(0, 65536));
  write_text_file(b / "SYS.BI1", header_bytes(65536, 65536, true, "") + data.substr(65536));

  dos_run_options options{.timeout_seconds = 150, .machine = dos_machine::qemu};
  options.drive_b_read_only = b.string();
  std::vector<qemu_step>& k = options.keys;
  k = {{"<Enter> to continue", "ret"}, {"MAIN MENU", "down"}, {"", "ret"},  // Save
       {"Save System BIOS", "ret"}};
  // 1. A save to the write-protected B:.
  type_path(k, "b:\\new.bio");
  k.push_back({"Data Image Information", "ret"});
  k.push_back({"Continue", "ret", true});
  // 2. A save to A:, which FILLDISK left with just the clusters that hold the
  //    two files' 131328 bytes: each file's last cluster is only partly
  //    used, so the files need one cluster more than that.
  k.push_back({"MAIN MENU", "ret"});
  k.push_back({"Save System BIOS", "ret"});
  type_path(k, "a:\\sys.bio");
  k.push_back({"Continue", "ret", true});
  // 3. An update from B: whose diskette is taken out once the image has been
  //    checked and confirmed: the second file cannot be read after the erase.
  k.push_back({"MAIN MENU", "down"});
  k.push_back({"", "ret"});
  k.push_back({"Update System BIOS", "ret"});
  type_path(k, "b:\\sys.bio");
  k.push_back({"Update image", "ret", false, "", "eject -f floppy1"});
  k.push_back({"Continue", "ret", true});
  k.push_back({"MAIN MENU", "ctrl-end"});
  k.push_back({"", "ret"});
  dos_run_result dos = dos_run(dir,
                               {{"FLASHSVC.COM A:\\M"},
                                {"FILLDISK.COM A:\\FILL.BIN 131328"},
                                {"KORVANE.EXE"},
                                {"ECHO after"},
                                {"FLASHSVC.COM /U"}},
                               options);
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out) << "screens seen: " << dos.screens.size() << "\n" << all_of(dos.screens);
  ASSERT_EQ(dos.commands.size(), 5u);
  unsigned long cluster = 0, free_clusters = 0;
  ASSERT_EQ(sscanf(dos.commands[1].output.c_str(), "cluster=%lu free=%lu", &cluster, &free_clusters), 2)
      << dos.commands[1].output;
  EXPECT_GE(free_clusters * cluster, 131328u);
  EXPECT_LT(free_clusters, 2 * ((65664 + cluster - 1) / cluster));
  EXPECT_EQ(dos.commands[2].status, 0) << "korvane ended normally";
  EXPECT_EQ(dos.commands[3].output.rfind("after", 0), 0u) << "the batch went on";
  ASSERT_EQ(dos.screens.size(), 3u);
  for (const std::string& s : dos.screens) EXPECT_FALSE(shows(screen_utf8(s, true), "Abort"));

  std::string wp = screen_utf8(dos.screens[0], true);
  EXPECT_TRUE(shows(wp, "The specified file cannot be located on")) << wp;
  std::string full = screen_utf8(dos.screens[1], true);
  EXPECT_TRUE(shows(full, "There is insuffecient free disk space")) << full;
  std::string pulled = screen_utf8(dos.screens[2], true);
  EXPECT_TRUE(shows(pulled, "could not be read after the image was")) << pulled;

  // Nothing of either save is on a diskette; the area holds the first file's
  // piece and the erased rest.
  EXPECT_FALSE(fs::exists(dir / "SYS.BIO"));
  EXPECT_FALSE(fs::exists(dir / "SYS.BI1"));
  EXPECT_FALSE(fs::exists(dir / "NEW.BIO"));
  std::string area = read_text_file(dir / "M" / "AREA1.BIN");
  ASSERT_EQ(area.size(), area_size);
  EXPECT_TRUE(area.substr(0, 65536) == data.substr(0, 65536));
  EXPECT_TRUE(area.substr(65536) == std::string(65536, '\xFF'));

  // The host's korvane, with its A: as full, refuses the same save with the
  // same screen.
  fs::path m = dos_test_folder("qemu-media-host");
  fs::create_directories(m / "A");
  write_text_file(m / "machine.ini", std::string("[service]\nsystem_id = DEMO\n") + one_area);
  write_text_file(m / "A" / "FILL.BIN", std::string((2847 - 257) * 512, 'x'));
  write_text_file(m / "keys.txt", "key 1C0D\nkey 5000\nkey 1C0D\nkey 1C0D\n" +
                                      [] {
                                        std::string s;
                                        for (int i = 0; i < 20; ++i) s += "key 5300\n";
                                        return s;
                                      }() +
                                      "text A:\\\\SYS.BIO\nkey 1C0D\nsnap\nkey 1C0D\nkey 7500\nkey 1C0D\n");
  host_run_result host = host_run(KORVANE_BIN, "KORVANE.EXE", {}, dir,
                                  {"KORVANE_MACHINE=" + m.string(), "KORVANE_FAST_TIME=1",
                                   "KORVANE_INPUT=" + (m / "keys.txt").string()});
  EXPECT_EQ(host.status, 0) << host.err;
  std::string snaps = read_text_file(m / "screens.txt");
  size_t body = snaps.find('\n', snaps.find("=== SNAP 01")) + 1;
  EXPECT_EQ(full, screen_utf8(snaps.substr(body), false));
}

// B: on a PC with one diskette drive: the dialog answers at once with the
// not-ready text and the drive lines, as on the virtual PC.
TEST_F(QemuMedia, AFileDialogOnADriveThePcHasNotAnswersAtOnce) {
  fs::path dir = folder("qemu-nodrive");
  fs::create_directories(dir / "M");
  write_text_file(dir / "M" / "machine.ini", std::string("[service]\nsystem_id = DEMO\n") + one_area);
  dos_run_options options{.timeout_seconds = 90, .machine = dos_machine::qemu};
  std::vector<qemu_step>& k = options.keys;
  k = {{"<Enter> to continue", "ret"}, {"MAIN MENU", "ret"}, {"Verify System BIOS", "ret"}};
  type_path(k, "b:\\*.*");
  k.push_back({"not ready", "ret", true});
  k.push_back({"Directories:", "esc", true});
  k.push_back({"MAIN MENU", "ctrl-end"});
  k.push_back({"", "ret"});
  dos_run_result dos =
      dos_run(dir, {{"FLASHSVC.COM A:\\M"}, {"KORVANE.EXE"}, {"ECHO after"}, {"FLASHSVC.COM /U"}},
              options);
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out) << "screens seen: " << dos.screens.size() << "\n" << all_of(dos.screens);
  EXPECT_EQ(dos.commands[1].status, 0);
  EXPECT_EQ(dos.commands[2].output.rfind("after", 0), 0u) << "the batch went on";
  ASSERT_EQ(dos.screens.size(), 2u);
  std::string box = screen_utf8(dos.screens[0], true);
  EXPECT_TRUE(shows(box, "The specified disk is not ready. Either")) << box;
  EXPECT_FALSE(shows(box, "Insert")) << box;
  std::string dialog = screen_utf8(dos.screens[1], true);
  EXPECT_TRUE(shows(dialog, "Path\\file:    b:\\*.*")) << dialog;
  EXPECT_FALSE(shows(dialog, "Insert")) << dialog;
}

}  // namespace
