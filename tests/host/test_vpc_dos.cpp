// DOS on the virtual PC: drives, path mapping, files, searches, free space.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <set>

#include "platform/platform.h"
#include "test_vpc_util.h"

namespace {

// Each test gets a machine with one floppy drive and an empty [faults] section. m.c is the host
// folder behind C:, as "C:\\" mapping to m.c shows. The A subfolder of m.machine backs drive A:.
struct VpcDos : testing::Test {
  vpc_machine_fixture m{"[machine]\nfloppies = 1\n[faults]\n"};
  void SetUp() override {
    ASSERT_EQ(m.error, "");
    // The host names are in mixed case, so the tests can check that DOS paths find them in any
    // case.
    vpc_write_file(m.c + "/Images/Sub/File.Bio", "data");
    vpc_write_file(m.c + "/top.bin", "top");
    vpc_write_file(m.machine + "/A/RECOV.REC", "rec");
  }
};

// host_map_path matches each part of a DOS path against existing host names, ignoring case. A name
// that does not exist is cut to 8.3 and keeps its case. "FIRMWARE2024" is cut to "FIRMWARE", which
// then matches the folder Firmware. Trailing blanks are dropped, and ".." at a drive's root stays
// at the root. "Z:" and a leading "/" name host paths, and a drive the machine lacks gives 15.
TEST_F(VpcDos, PathMapping) {
  // This folder name holds blanks but is reachable because it already exists. A new name with a
  // blank, such as "a b.bio", is refused with 3.
  std::filesystem::create_directories(m.c + "/Long Folder Name");
  std::filesystem::create_directories(m.c + "/Firmware");
  struct {
    const char* dos;
    // On error the host path is empty and error holds the DOS code: 3 for a path that cannot be
    // found or named, 15 for a drive the machine lacks.
    std::string host;  // "" = error
    int error;
  } cases[] = {
      {"C:\\IMAGES\\SUB\\FILE.BIO", m.c + "/Images/Sub/File.Bio", 0},
      {"c:\\images\\sub\\file.bio", m.c + "/Images/Sub/File.Bio", 0},
      {"images\\sub\\file.bio", m.c + "/Images/Sub/File.Bio", 0},
      {"\\Images/Sub\\FILE.bio", m.c + "/Images/Sub/File.Bio", 0},
      {"C:\\..\\..\\IMAGES", m.c + "/Images", 0},
      {"C:\\IMAGES\\..\\..\\TOP.BIN", m.c + "/top.bin", 0},
      {"C:\\IMAGES\\.\\SUB\\.\\FILE.BIO", m.c + "/Images/Sub/File.Bio", 0},
      {"C:\\New.Bio", m.c + "/New.Bio", 0},
      {"C:\\LongFileName.Bios", m.c + "/LongFile.Bio", 0},  // DOS cuts new names to 8.3
      {"C:\\FIRMWARE2024\\X.BIO", m.c + "/Firmware/X.BIO", 0},
      {"C:\\NEW.BIO  ", m.c + "/NEW.BIO", 0},
      {"C:\\a b.bio", "", 3},
      {"C:\\.hidden", "", 3},
      {"C:\\Long Folder Name\\x.bio", m.c + "/Long Folder Name/x.bio", 0},
      {"C:\\", m.c, 0},
      {"A:\\recov.rec", m.machine + "/A/RECOV.REC", 0},
      {"a:recov.rec", m.machine + "/A/RECOV.REC", 0},
      {"/tmp", "/tmp", 0},
      {"/../tmp", "/tmp", 0},
      {"Z:\\tmp", "/tmp", 0},
      {"Q:\\x", "", 15},
      {"B:\\x", "", 15},
      {"1:\\x", "", 15},
      {"C:\\NOPE\\X", "", 3},
      {"C:\\TOP.BIN\\X", "", 3},
      {"", "", 3},
  };
  for (auto& c : cases) {
    // Starting at -1 shows that host_map_path also writes the error on success, setting it to 0.
    int error = -1;
    std::string host = host_map_path(c.dos, &error);
    EXPECT_EQ(host, c.host) << c.dos;
    EXPECT_EQ(error, c.error) << c.dos;
  }
}

TEST_F(VpcDos, CreateWriteReadClose) {
  int16_t h = dos_create("C:\\IMAGES\\out.bin");
  // Handles 0 to 4 are the standard DOS handles, so a file opened here gets 5 or above.
  ASSERT_GE(h, 5);
  EXPECT_EQ(dos_write(h, "hello", 5), 5);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(vpc_read_file(m.c + "/Images/out.bin"), "hello");
  h = dos_open("c:\\images\\OUT.BIN", dos_read_only);
  ASSERT_GE(h, 5);
  char buf[16] = {};
  EXPECT_EQ(dos_read(h, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(dos_read(h, buf, sizeof buf), 0);
  // Read and write return a byte count or a negated DOS error: -5 is access denied, for a handle
  // opened read-only.
  EXPECT_EQ(dos_write(h, "x", 1), -5);  // opened for reading only
  EXPECT_EQ(dos_close(h), 0);
  // dos_close returns its code unnegated: closing twice gives 6, invalid handle. The dead handle
  // then fails reads with -6.
  EXPECT_EQ(dos_close(h), 6);
  EXPECT_EQ(dos_read(h, buf, 1), -6);
  // Creating an existing file (in another case) truncates that file.
  h = dos_create("C:\\IMAGES\\OUT.BIN");
  ASSERT_GE(h, 5);
  dos_close(h);
  // The create matched the existing out.bin despite the different case, so no second file appeared
  // and the old contents are gone.
  EXPECT_EQ(vpc_read_file(m.c + "/Images/out.bin"), "");
}

TEST_F(VpcDos, OpenErrors) {
  // 2 means the file is missing and 3 that a folder in the path is missing. 5 means the name is a
  // folder, 15 an unknown drive, and 12 the unknown access mode 3. A wildcard gives 2 in an open
  // and 3 in a create.
  EXPECT_EQ(dos_open("C:\\MISSING.BIN", dos_read_only), -2);
  EXPECT_EQ(dos_open("C:\\MISSING\\X.BIN", dos_read_only), -3);
  EXPECT_EQ(dos_open("C:\\IMAGES", dos_read_only), -5);
  EXPECT_EQ(dos_open("C:\\", dos_read_only), -5);
  EXPECT_EQ(dos_open("C:\\*.BIN", dos_read_only), -2);
  EXPECT_EQ(dos_open("Q:\\X", dos_read_only), -15);
  EXPECT_EQ(dos_open("C:\\TOP.BIN", 3), -12);
  EXPECT_EQ(dos_create("C:\\MISSING\\X.BIN"), -3);
  EXPECT_EQ(dos_create("C:\\IMAGES"), -5);
  EXPECT_EQ(dos_create("C:\\A?.BIN"), -3);
}

TEST_F(VpcDos, TooManyOpenFiles) {
  std::vector<int16_t> handles;
  // Opens the same file until the handle table is full; the size check stops the loop if no error
  // ever comes.
  for (;;) {
    int16_t h = dos_open("C:\\TOP.BIN", dos_read_only);
    if (h < 0) {
      EXPECT_EQ(h, -4);
      break;
    }
    handles.push_back(h);
    ASSERT_LT(handles.size(), 100u);
  }
  // Fifteen opens succeed before error 4, too many open files.
  EXPECT_EQ(handles.size(), 15u);
  for (int16_t h : handles) EXPECT_EQ(dos_close(h), 0);
}

// A write of zero bytes sets the file's end at the current position. After one byte of "top" is
// read, the file keeps only "t".
TEST_F(VpcDos, WriteOfNoBytesCutsTheFile) {
  int16_t h = dos_open("C:\\TOP.BIN", dos_read_write);
  ASSERT_GE(h, 5);
  char c;
  EXPECT_EQ(dos_read(h, &c, 1), 1);
  EXPECT_EQ(dos_write(h, "", 0), 0);
  dos_close(h);
  EXPECT_EQ(vpc_read_file(m.c + "/top.bin"), "t");
}

// dos_get_drive counts from 0, so 2 is C:. dos_get_cwd takes 0 for the current drive and 1 for A:,
// so 3 is C: again. Each drive keeps its own folder, returned in upper case without the drive or a
// leading backslash; the root is "".
TEST_F(VpcDos, CurrentDirectoryPerDrive) {
  char cwd[64];
  EXPECT_EQ(dos_get_drive(), 2);
  EXPECT_EQ(dos_get_cwd(0, cwd), 0);
  EXPECT_STREQ(cwd, "");
  EXPECT_EQ(dos_chdir("images\\sub"), 0);
  EXPECT_EQ(dos_get_cwd(0, cwd), 0);
  EXPECT_STREQ(cwd, "IMAGES\\SUB");
  int16_t h = dos_open("file.bio", dos_read_only);
  EXPECT_GE(h, 5);
  dos_close(h);
  EXPECT_EQ(dos_chdir(".."), 0);
  EXPECT_EQ(dos_get_cwd(3, cwd), 0);
  EXPECT_STREQ(cwd, "IMAGES");
  // Going up past the root stops at the root.
  EXPECT_EQ(dos_chdir("C:\\..\\..\\.."), 0);
  EXPECT_EQ(dos_get_cwd(0, cwd), 0);
  EXPECT_STREQ(cwd, "");
  // A missing folder, a file name and an unknown drive all give 3 here, where path mapping gives
  // 15 for the drive.
  EXPECT_EQ(dos_chdir("NOPE"), 3);
  EXPECT_EQ(dos_chdir("TOP.BIN"), 3);
  EXPECT_EQ(dos_chdir("Q:\\"), 3);
  // Another drive's directory changes without changing the current drive.
  vpc_write_file(m.machine + "/A/Dir/x.bio", "x");
  EXPECT_EQ(dos_chdir("A:\\DIR"), 0);
  EXPECT_EQ(dos_get_drive(), 2);
  EXPECT_EQ(dos_get_cwd(1, cwd), 0);
  EXPECT_STREQ(cwd, "DIR");
  // A drive letter without a backslash is relative to that drive's current folder, now DIR.
  EXPECT_EQ(host_map_path("A:X.BIO", nullptr), m.machine + "/A/Dir/x.bio");
  // 5 is E:, which this machine lacks.
  EXPECT_EQ(dos_get_cwd(5, cwd), 15);
}

// dos_set_drive returns 26 whatever is asked. The test finds the existing drives by whether the
// selection took: A: (one floppy), C: and Z:.
TEST_F(VpcDos, DriveSelection) {
  std::set<int> existing;
  for (uint8_t d = 0; d < 26; ++d) {
    EXPECT_EQ(dos_set_drive(d), 26);
    if (dos_get_drive() == d) existing.insert(d);
  }
  EXPECT_EQ(existing, (std::set<int>{0, 2, 25}));
  // Makes C: the current drive again.
  dos_set_drive(2);
  EXPECT_EQ(dos_get_drive(), 2);
}

// dos_drive_removable and dos_drive_remote count from 1: 1 is A:, 3 is C:, 4 is D: and 26 is Z:.
// Floppies answer 1 (removable), fixed drives 0 and missing drives -15.
TEST(VpcDrives, FloppyCountDecidesTheFloppyDrives) {
  for (int floppies = 0; floppies <= 2; ++floppies) {
    vpc_machine_fixture m("[machine]\nfloppies = " + std::to_string(floppies) + "\n");
    ASSERT_EQ(m.error, "");
    int error;
    host_map_path("A:\\", &error);
    EXPECT_EQ(error, floppies >= 1 ? 0 : 15);
    host_map_path("B:\\", &error);
    EXPECT_EQ(error, floppies == 2 ? 0 : 15);
    EXPECT_EQ(dos_drive_removable(1), floppies >= 1 ? 1 : -15);
    EXPECT_EQ(dos_drive_removable(2), floppies == 2 ? 1 : -15);
    EXPECT_EQ(dos_drive_removable(3), 0);
    EXPECT_EQ(dos_drive_removable(26), 0);
    EXPECT_EQ(dos_drive_removable(4), -15);
    EXPECT_EQ(dos_drive_remote(3), 0);
    EXPECT_EQ(dos_drive_remote(26), 0);
    EXPECT_EQ(dos_drive_remote(4), -15);
    // In the BIOS equipment word, bit 0 says floppies are present and bits 6 and 7 hold their
    // count less one. For example, two floppies put 1 there.
    uint16_t eq = bios_equipment_list();
    EXPECT_EQ(eq & 1, floppies > 0 ? 1 : 0);
    if (floppies) EXPECT_EQ(((eq >> 6) & 3) + 1, floppies);
  }
}

// Collects every match in the order found, with folders in brackets. The loop ends at the first
// nonzero result, and first_result receives the code from dos_find_first, e.g. 18 when nothing
// matches.
std::vector<std::string> find_all(const char* pattern, uint16_t attrib, int16_t* first_result = nullptr) {
  std::vector<std::string> names;
  dos_find_data f;
  int16_t r = dos_find_first(pattern, attrib, &f);
  if (first_result) *first_result = r;
  while (r == 0) {
    std::string n = f.name;
    if (f.attrib & dos_attr_directory) n = "[" + n + "]";
    names.push_back(n);
    r = dos_find_next(&f);
  }
  return names;
}

TEST_F(VpcDos, FindFirstNext) {
  std::string d = m.c + "/list/";
  // Only names that fit 8.3 may appear in results; the long, hidden, doubly dotted, blank-holding
  // and over-long names never do. Matches come back in upper case and in name order.
  for (const char* n : {"A.BIO", "b.bio", "c.usr", "NOEXT", "long-file-name.bio", ".hidden", "x.y.z",
                        "ab.bi", "e f.bio", "TOOLONGNAME.BIO", "k.bio5"})
    vpc_write_file(d + n, "12345");
  std::filesystem::create_directories(d + "Sub.Dir");
  std::filesystem::create_directories(d + "sub2");
  struct {
    const char* pattern;
    uint16_t attrib;
    std::vector<std::string> names;
  } cases[] = {
      {"C:\\LIST\\*.BIO", 0, {"A.BIO", "B.BIO"}},
      {"C:\\list\\*.bio", 4, {"A.BIO", "B.BIO"}},
      {"C:\\LIST\\*.*", 0, {"A.BIO", "AB.BI", "B.BIO", "C.USR", "NOEXT"}},
      {"C:\\LIST\\*", 0, {"NOEXT"}},
      {"C:\\LIST\\?.BIO", 0, {"A.BIO", "B.BIO"}},
      {"C:\\LIST\\??.BI?", 0, {"A.BIO", "AB.BI", "B.BIO"}},
      {"C:\\LIST\\A*.*", 0, {"A.BIO", "AB.BI"}},
      {"C:\\LIST\\noext", 0, {"NOEXT"}},
      {"C:\\LIST\\*.*", 0x10, {"[.]", "[..]", "A.BIO", "AB.BI", "B.BIO", "C.USR", "NOEXT", "[SUB.DIR]", "[SUB2]"}},
      {"C:\\LIST\\S*.*", 0x10, {"[SUB.DIR]", "[SUB2]"}},
      {"C:\\*.*", 0x10, {"[IMAGES]", "[LIST]", "TOP.BIN"}},
      {"C:\\*.*", 0, {"TOP.BIN"}},
  };
  // A bare "*" matches only names without an extension. Folders appear only when attribute 0x10 is
  // asked for, with "." and ".." in a subfolder but not at the root.
  for (auto& c : cases) EXPECT_EQ(find_all(c.pattern, c.attrib), c.names) << c.pattern;

  dos_find_data f;
  // 18 (no more files) also comes when a pattern matches nothing. A missing folder gives 3 and an
  // unknown drive 15.
  EXPECT_EQ(dos_find_first("C:\\LIST\\*.XYZ", 0, &f), 18);
  EXPECT_EQ(dos_find_first("C:\\NOPE\\*.*", 0, &f), 3);
  EXPECT_EQ(dos_find_first("Q:\\*.*", 0, &f), 15);
  ASSERT_EQ(dos_find_first("C:\\LIST\\A.BIO", 0, &f), 0);
  uint32_t found_size = f.size;
  EXPECT_EQ(found_size, 5u);
  EXPECT_EQ(f.attrib, dos_attr_archive);
  // The DOS date keeps the year since 1980 in its top seven bits, so 40 is 2020.
  EXPECT_GE(f.date >> 9, 40);  // 2020 or later
  // After the only match, every further call returns 18.
  EXPECT_EQ(dos_find_next(&f), 18);
  EXPECT_EQ(dos_find_next(&f), 18);
  // A search record that was never started ends at once.
  dos_find_data blank = {};
  EXPECT_EQ(dos_find_next(&blank), 18);
}

// Each search record holds its own place, so two searches of one folder advance independently.
TEST_F(VpcDos, InterleavedSearchesKeepTheirPlace) {
  for (const char* n : {"1.BIO", "2.BIO", "3.BIO"}) vpc_write_file(m.c + "/s/" + n, "");
  dos_find_data a, b;
  ASSERT_EQ(dos_find_first("C:\\S\\*.BIO", 0, &a), 0);
  ASSERT_EQ(dos_find_first("C:\\S\\*.BIO", 0, &b), 0);
  ASSERT_EQ(dos_find_next(&a), 0);
  EXPECT_STREQ(a.name, "2.BIO");
  EXPECT_STREQ(b.name, "1.BIO");
  ASSERT_EQ(dos_find_next(&b), 0);
  ASSERT_EQ(dos_find_next(&b), 0);
  EXPECT_STREQ(b.name, "3.BIO");
  ASSERT_EQ(dos_find_next(&a), 0);
  EXPECT_STREQ(a.name, "3.BIO");
}

// Drive 0 is the current drive C:, backed by the host disk, so only its shape is checked. Drive 1
// is the diskette with 2847 one-sector clusters, one of them taken by the 3-byte RECOV.REC. B: (2)
// and D: (4) are missing and give -1, while Z: (26) answers.
TEST_F(VpcDos, DiskFree) {
  dos_disk_space s;
  ASSERT_EQ(dos_disk_free(0, &s), 0);
  EXPECT_GT(s.total_clusters, 0);
  EXPECT_LE(s.available_clusters, s.total_clusters);
  EXPECT_LE(s.sectors_per_cluster, 64);
  EXPECT_EQ(s.bytes_per_sector, 512);
  ASSERT_EQ(dos_disk_free(1, &s), 0);  // the 1.44 MB diskette with RECOV.REC
  EXPECT_EQ(s.total_clusters, 2847);
  EXPECT_EQ(s.available_clusters, 2846);
  EXPECT_EQ(s.bytes_per_sector, 512);
  EXPECT_EQ(s.sectors_per_cluster, 1);
  EXPECT_EQ(dos_disk_free(2, &s), -1);
  EXPECT_EQ(dos_disk_free(4, &s), -1);
  EXPECT_EQ(dos_disk_free(26, &s), 0);
}

// disk_free_bytes or disk_free_kb sets the free space every drive reports, A: and Z: included. For
// example, disk_free_kb = 100 gives 102400 bytes. Below a million bytes the result must be exact;
// above that it must be within 32768 bytes.
TEST(VpcDiskFaults, FreeSpaceNotReadyAndFullDisk) {
  struct {
    const char* key;
    uint64_t free_bytes;
  } cases[] = {{"disk_free_bytes = 65664", 65664}, {"disk_free_kb = 0", 0},
               {"disk_free_kb = 100", 102400}, {"disk_free_bytes = 100000000", 100000000}};
  for (auto& c : cases) {
    vpc_machine_fixture m(std::string("[faults]\n") + c.key + "\n");
    ASSERT_EQ(m.error, "");
    for (uint8_t drive : {0, 1, 3, 26}) {
      dos_disk_space s;
      ASSERT_EQ(dos_disk_free(drive, &s), 0);
      uint64_t bytes = (uint64_t)s.available_clusters * s.sectors_per_cluster * s.bytes_per_sector;
      if (c.free_bytes < 1000000) EXPECT_EQ(bytes, c.free_bytes) << c.key;
      else EXPECT_NEAR((double)bytes, (double)c.free_bytes, 32768.0) << c.key;
    }
  }
  // not_ready = A makes A: answer 21 (not ready) to opens and creates and -1 to dos_disk_free,
  // though A: still counts as removable. disk_write_limit = 60 caps the bytes written at 60.
  vpc_machine_fixture m("[faults]\nnot_ready = A\ndisk_write_limit = 60\n");
  ASSERT_EQ(m.error, "");
  dos_disk_space s;
  EXPECT_EQ(dos_disk_free(1, &s), -1);
  EXPECT_EQ(dos_open("A:\\X.BIN", dos_read_only), -21);
  EXPECT_EQ(dos_create("A:\\X.BIN"), -21);
  EXPECT_EQ(dos_drive_removable(1), 1);
  int16_t h = dos_create("C:\\FULL.BIN");
  ASSERT_GE(h, 5);
  std::string hundred(100, 'x');
  EXPECT_EQ(dos_write(h, hundred.data(), 40), 40);
  // The second write stops at the limit (40 + 20) and the third writes nothing. far_file_write is
  // cut the same way.
  EXPECT_EQ(dos_write(h, hundred.data(), 40), 20);
  EXPECT_EQ(dos_write(h, hundred.data(), 40), 0);
  far_block b = far_alloc(16);
  EXPECT_EQ(far_file_write(h, b, 0, 16), 0);
  far_free(b);
  dos_close(h);
  EXPECT_EQ(vpc_read_file(m.c + "/FULL.BIN").size(), 60u);
}

TEST_F(VpcDos, TimeOfDayMovesInClockTicks) {
  // Like DOS, the time follows the BIOS tick count: the hundredths change
  // once a tick (about 5.5 hundredths), not every hundredth.
  dos_time a, b;
  dos_get_time(&a);
  // The 40 steps of 11 ms make 440 ms. At about 55 ms per tick that is 8 ticks, or 9 when the
  // start falls just before a tick.
  uint32_t t0 = bios_tick_count();
  int changes = 0;
  for (int i = 0; i < 40; ++i) {
    host_clock_advance_ms(11);  // a fifth of a tick
    dos_get_time(&b);
    if (b.hundredths != a.hundredths) ++changes;
    a = b;
  }
  uint32_t ticks = bios_tick_count() - t0;
  EXPECT_GE(ticks, 8u);
  EXPECT_LE(ticks, 9u);
  EXPECT_NEAR(changes, (int)ticks, 1);  // a real tick may fall between the first two readings
}

TEST_F(VpcDos, DateTimeBreakAndCriticalHandler) {
  dos_date d;
  dos_time t;
  dos_get_date(&d);
  dos_get_time(&t);
  EXPECT_GE(d.year, 2024);
  EXPECT_TRUE(d.month >= 1 && d.month <= 12);
  EXPECT_TRUE(d.day >= 1 && d.day <= 31);
  EXPECT_LE(d.weekday, 6);
  EXPECT_LE(t.hour, 23);
  EXPECT_LE(t.minute, 59);
  EXPECT_LE(t.second, 60);
  EXPECT_LE(t.hundredths, 99);
  // Break checking starts off, and the flag reads back whatever was set.
  EXPECT_EQ(dos_get_break_check(), 0);
  dos_set_break_check(1);
  EXPECT_EQ(dos_get_break_check(), 1);
  dos_set_break_check(0);
  EXPECT_EQ(dos_get_break_check(), 0);
  // The critical-error handler stays installed until every install has been matched by a remove.
  EXPECT_FALSE(host_critical_handler_installed());
  critical_error_handler_install();
  EXPECT_TRUE(host_critical_handler_installed());
  // A nested install (the file dialog's inside a whole run) leaves the
  // handler in place when it is removed.
  critical_error_handler_install();
  critical_error_handler_remove();
  EXPECT_TRUE(host_critical_handler_installed());
  critical_error_handler_remove();
  EXPECT_FALSE(host_critical_handler_installed());
}

}  // namespace

namespace {

// 2048 KB lets a 1.5 MB block be allocated. SMALL.TXT takes one of the 2847 clusters, leaving 2846
// × 512 = 1457152 bytes. After the first 1000 bytes the second write gets 1456152, and then
// nothing more fits.
TEST(VpcFloppy, DisketteFillsUpAt1440K) {
  vpc_machine_fixture m("[machine]\nmemory_kb = 2048\n");
  ASSERT_EQ(m.error, "");
  vpc_write_file(m.machine + "/A/SMALL.TXT", std::string(100, 's'));  // one sector
  far_block b = far_alloc(1500000);
  ASSERT_NE(b, no_block);
  int16_t h = dos_create("A:\\BIG.BIN");
  ASSERT_GE(h, 5);
  EXPECT_EQ(far_file_write(h, b, 0, 1000), 1000);
  EXPECT_EQ(far_file_write(h, b, 0, 1500000), (int32_t)(2846 * 512 - 1000));
  EXPECT_EQ(dos_write(h, "x", 1), 0);
  dos_close(h);
  dos_disk_space s;
  ASSERT_EQ(dos_disk_free(1, &s), 0);
  EXPECT_EQ(s.available_clusters, 0);
  // Rewriting inside the file needs no room.
  h = dos_open("A:\\BIG.BIN", dos_read_write);
  EXPECT_EQ(dos_write(h, "abc", 3), 3);
  dos_close(h);
  far_free(b);
}

}  // namespace
