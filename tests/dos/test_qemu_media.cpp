// KORVANE.EXE meets removable media as a technician does, on FreeDOS under
// QEMU: a save to a write-protected diskette, a save that is a few clusters
// short, a diskette taken out of drive B: between the image check and the
// programming, and a file dialog on a drive the PC does not have. DOS's own
// "Abort, Retry, Ignore, Fail?" never appears: every failure reaches
// korvane's own message, korvane ends normally and the batch goes on. A
// message that DOS itself writes over the screen during a call (FreeDOS's
// "Run chkdsk" for a damaged FAT) does not stay there.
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

// Damages the FAT chain of `name` (an 8.3 name) on the diskette image `img`
// as on a worn diskette: the first cluster's FAT entry, in every FAT, names
// cluster F00h, past the end of the disk. DOS then reads the file's first
// cluster and no more; `cluster_bytes` tells how much that is. False when the
// image or the file is not as expected.
bool break_chain(const fs::path& img, const std::string& name, size_t* cluster_bytes) {
  std::string d = read_text_file(img);
  if (d.size() < 512) return false;
  auto u16 = [&](size_t at) { return (unsigned)(unsigned char)d[at] | (unsigned)(unsigned char)d[at + 1] << 8; };
  const unsigned bps = u16(11), per_cluster = (unsigned char)d[13], reserved = u16(14),
                 fats = (unsigned char)d[16], entries = u16(17), fat_sectors = u16(22);
  *cluster_bytes = (size_t)bps * per_cluster;
  const size_t root = (size_t)(reserved + fats * fat_sectors) * bps;
  std::string dos_name = name.substr(0, name.find('.'));
  dos_name.resize(8, ' ');
  dos_name += name.substr(name.find('.') + 1);
  dos_name.resize(11, ' ');
  for (char& c : dos_name) c = (char)toupper((unsigned char)c);
  for (unsigned i = 0; i < entries; ++i) {
    size_t e = root + 32 * i;
    if (e + 32 > d.size() || d.compare(e, 11, dos_name) != 0) continue;
    unsigned cluster = u16(e + 26);
    for (unsigned f = 0; f < fats; ++f) {  // FAT12: 12-bit entries, two in three bytes
      size_t at = (size_t)(reserved + f * fat_sectors) * bps + cluster * 3 / 2;
      unsigned v = u16(at);
      v = (cluster & 1) ? (v & 0x000F) | (0xF00 << 4) : (v & 0xF000) | 0xF00;
      d[at] = (char)(v & 0xFF);
      d[at + 1] = (char)(v >> 8);
    }
    write_text_file(img, d);
    return true;
  }
  return false;
}

class QemuMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip = dos_machine_missing(dos_machine::qemu);
    if (!skip.empty()) GTEST_SKIP() << "QEMU: " << skip;
  }
  static fs::path folder(const char* name) {
    fs::path dir = dos_test_folder(name);
    for (const char* p : {"KORVANE.EXE", "FLASHSVC.COM", "test/FILLDISK.COM", "test/VECSTATE.COM"})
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

namespace {

// FreeDOS writes "Run chkdsk: Bad FAT index" through the BIOS over korvane's
// screen while korvane checks an update image whose FAT chain is broken (the
// read comes up short, so korvane refuses the image). korvane puts its screen back
// before the message box: the box and the main menu after it are the host's,
// where the same image is simply a cluster long. The vectors and BREAK are
// as before korvane and the batch goes on.
TEST_F(QemuMedia, AMessageDosWritesOverTheScreenDoesNotStay) {
  fs::path dir = folder("qemu-dosmsg");
  fs::create_directories(dir / "M");
  const std::string ini = std::string("[service]\nsystem_id = DEMO\n") + one_area;
  write_text_file(dir / "M" / "machine.ini", ini);
  // The first file of a two-file image: its 64 KB of data are read at once.
  const std::string image = header_bytes(0, 65536, false, "BROKEN.BI1") + pattern(65536, 4);
  fs::path b = dos_test_folder("qemu-dosmsg-b");
  write_text_file(b / "BROKEN.BIO", image);
  size_t cluster_bytes = 0;

  dos_run_options options{.timeout_seconds = 90, .machine = dos_machine::qemu};
  options.drive_b_read_only = b.string();
  options.change_drive_b = [&](const fs::path& img) { return break_chain(img, "BROKEN.BIO", &cluster_bytes); };
  std::vector<qemu_step>& k = options.keys;
  k = {{"<Enter> to continue", "ret"}, {"MAIN MENU", "down"}, {"", "down"}, {"", "ret"},
       {"Update System BIOS", "ret"}};
  type_path(k, "b:\\broken.bio");
  k.push_back({"invalid length was", "ret", true});
  k.push_back({"to Update a FLASH memory area", "", true});  // the box has gone
  k.push_back({"", "ctrl-end"});
  k.push_back({"", "ret"});
  dos_run_result dos = dos_run(dir,
                               {{"FLASHSVC.COM A:\\M"},
                                {"BREAK ON", false},
                                {"VECSTATE.COM"},
                                {"KORVANE.EXE"},
                                {"VECSTATE.COM"},
                                {"FLASHSVC.COM /U"}},
                               options);
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out) << "screens seen: " << dos.screens.size() << "\n" << all_of(dos.screens);
  EXPECT_EQ(dos.commands[3].status, 0);
  EXPECT_EQ(dos.commands[4].output, dos.commands[2].output) << "the batch went on, all as before";
  ASSERT_EQ(dos.screens.size(), 2u);

  // The host's B: holds what DOS could read of the file: one cluster.
  ASSERT_GT(cluster_bytes, 128u);
  fs::path m = dos_test_folder("qemu-dosmsg-host");
  fs::create_directories(m / "A");
  fs::create_directories(m / "B");
  write_text_file(m / "machine.ini", "[machine]\nfloppies = 2\n" + ini);
  write_text_file(m / "B" / "BROKEN.BIO", image.substr(0, cluster_bytes));
  std::string keys = "key 1C0D\nkey 5000\nkey 5000\nkey 1C0D\nkey 1C0D\n";
  for (int i = 0; i < 20; ++i) keys += "key 5300\n";
  keys += "text b:\\\\broken.bio\nkey 1C0D\nsnap\nkey 1C0D\nsnap\nkey 7500\nkey 1C0D\n";
  write_text_file(m / "keys.txt", keys);
  host_run_result host = host_run(KORVANE_BIN, "KORVANE.EXE", {}, dir,
                                  {"KORVANE_MACHINE=" + m.string(), "KORVANE_FAST_TIME=1",
                                   "KORVANE_INPUT=" + (m / "keys.txt").string()});
  EXPECT_EQ(host.status, 0) << host.err;
  std::string snaps = read_text_file(m / "screens.txt");
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("screen " + std::to_string(i));
    char tag[16];
    snprintf(tag, sizeof tag, "=== SNAP %02d", i + 1);
    size_t at = snaps.find(tag);
    ASSERT_NE(at, std::string::npos) << snaps;
    size_t body = snaps.find('\n', at) + 1;
    size_t end = snaps.find("=== SNAP", body);
    std::string dos_screen = screen_utf8(dos.screens[i], true);
    EXPECT_FALSE(shows(dos_screen, "chkdsk")) << dos_screen;
    EXPECT_EQ(dos_screen, screen_utf8(snaps.substr(body, end == std::string::npos ? end : end - body), false));
  }
}

}  // namespace
