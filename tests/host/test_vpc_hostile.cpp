// The virtual PC among hostile files: FIFOs, devices and links where files
// should be. Its drives open regular files only and never wait on one; no
// write follows a link out of a drive or the machine folder; a machine
// folder whose own files are not plain files does not boot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "test_vpc_util.h"

namespace {

namespace fs = std::filesystem;

// A test that would hang on a FIFO ends instead (SIGALRM kills it).
struct hang_guard {
  hang_guard() { alarm(30); }
  ~hang_guard() { alarm(0); }
};

enum kind { fifo, link_to_zero, link_to_fifo, dangling_link, folder };

void make_entry(kind k, const std::string& path, const std::string& outside) {
  switch (k) {
    case fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
    case link_to_zero: fs::create_symlink("/dev/zero", path); break;
    case link_to_fifo:
      ASSERT_EQ(mkfifo((outside + "/fifo").c_str(), 0644), 0);
      fs::create_symlink(outside + "/fifo", path);
      break;
    case dangling_link: fs::create_symlink(outside + "/none", path); break;
    case folder: fs::create_directories(path); break;
  }
}

TEST(VpcHostile, DrivesOpenRegularFilesOnly) {
  hang_guard guard;
  struct row {
    kind k;
    int16_t read_error;   // dos_open for reading
    int16_t write_error;  // dos_open for writing, or reading and writing
    int16_t create_error;
  };
  const row rows[] = {
      {fifo, -2, -2, -5},  // DOS has no FIFOs: nothing to find, nothing to write over
      {link_to_zero, -2, -5, -5},  // a device behind a link is not found; a link is never written through
      {link_to_fifo, -2, -5, -5},
      {dangling_link, -2, -5, -5},
      {folder, -5, -5, -5},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.k);
    vpc_machine_fixture m("");
    ASSERT_EQ(m.error, "");
    std::string outside = m.dir / "outside";
    fs::create_directories(outside);
    make_entry(r.k, m.c + "/ODD.BIN", outside);
    for (uint8_t mode : {dos_read_only, dos_write_only, dos_read_write}) {
      int16_t h = dos_open("C:\\ODD.BIN", mode);
      EXPECT_EQ(h, mode == dos_read_only ? r.read_error : r.write_error) << "mode " << (int)mode;
      if (h >= 0) dos_close(h);
    }
    int16_t h = dos_create("C:\\ODD.BIN");
    EXPECT_EQ(h, r.create_error);
    if (h >= 0) dos_close(h);
    dos_find_data found;
    EXPECT_EQ(dos_find_first("C:\\ODD.BIN", 0, &found), 18) << "only files are listed";
    EXPECT_EQ(host_dos_open_files(), 0);
    EXPECT_FALSE(fs::exists(outside + "/none"));
  }
}

// Links are followed for reading, wherever they lead (reading changes
// nothing, and a folder of images linked from elsewhere is a common way to
// work); no write ever follows one, inside the drive or out of it.
TEST(VpcHostile, WritesNeverFollowALink) {
  hang_guard guard;
  vpc_machine_fixture m("[machine]\nfloppies = 1\n");
  ASSERT_EQ(m.error, "");
  std::string outside = m.dir / "outside";
  vpc_write_file(outside + "/target", "precious");
  fs::create_symlink(outside + "/target", m.c + "/SYS.BI1");
  fs::create_symlink(outside, m.c + "/LINKDIR");
  fs::create_symlink(outside + "/target", m.machine + "/A/REC.BIN");
  vpc_write_file(m.c + "/INSIDE.BIN", "inside");
  fs::create_symlink(m.c + "/INSIDE.BIN", m.c + "/SAME.BIN");

  for (const char* path : {"C:\\SYS.BI1", "C:\\LINKDIR\\TARGET", "A:\\REC.BIN", "C:\\SAME.BIN"}) {
    SCOPED_TRACE(path);
    int16_t h = dos_open(path, dos_read_only);
    ASSERT_GE(h, 0) << "read through the link";
    char buf[16] = {};
    EXPECT_GT(dos_read(h, buf, sizeof buf), 0);
    dos_close(h);
    EXPECT_EQ(dos_open(path, dos_write_only), -5);
    EXPECT_EQ(dos_open(path, dos_read_write), -5);
    EXPECT_EQ(dos_create(path), -5);
  }
  EXPECT_EQ(dos_create("C:\\LINKDIR\\NEW.BIN"), -5);
  EXPECT_EQ(dos_delete("C:\\LINKDIR\\TARGET"), 5) << "a removal is a write";
  EXPECT_EQ(dos_delete("C:\\SYS.BI1"), 5);
  EXPECT_TRUE(fs::is_symlink(m.c + "/SYS.BI1"));
  EXPECT_EQ(vpc_read_file(outside + "/target"), "precious");
  EXPECT_EQ(vpc_read_file(m.c + "/INSIDE.BIN"), "inside");
  EXPECT_FALSE(fs::exists(outside + "/NEW.BIN"));
  EXPECT_EQ(host_dos_open_files(), 0);
  // A plain file in a plain folder is written as ever.
  int16_t h = dos_create("C:\\INSIDE.BIN");
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "new", 3), 3);
  dos_close(h);
  EXPECT_EQ(vpc_read_file(m.c + "/INSIDE.BIN"), "new");
}

// The files the machine itself reads and writes in its folder: anything but
// a plain file (or, for a floppy drive, a plain folder) stops the boot with
// one message naming it, and nothing outside is touched.
TEST(VpcHostile, MachineFilesMustBeFilesOfTheFolder) {
  hang_guard guard;
  struct row {
    const char* entry;  // in the machine folder
    kind k;
    const char* error;  // the end of the message, after the entry's path
  };
  const row rows[] = {
      {"machine.ini", fifo, ": not a file (a FIFO or a device?)"},
      {"machine.ini", link_to_zero, ": not a file (a FIFO or a device?)"},
      {"machine.ini", folder, ": a folder, not a file"},
      {"events.log", fifo, ": not a file (a FIFO or a device?)"},
      {"events.log", dangling_link, ": a link; the machine uses only files of its own folder"},
      {"area1.bin", fifo, ": not a file (a FIFO or a device?)"},
      {"area1.bin", link_to_zero, ": a link; the machine uses only files of its own folder"},
      {"area1.bin", dangling_link, ": a link; the machine uses only files of its own folder"},
      {"A", dangling_link, ": the floppy folder is a link; the machine's drives are folders of its own"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.entry + std::string(" ") + std::to_string(r.k));
    vpc_temp_dir dir;
    std::string m = dir / "m", outside = dir / "outside";
    fs::create_directories(outside);
    fs::create_directories(m);
    if (std::string(r.entry) != "machine.ini") vpc_write_file(m + "/machine.ini", "[area 1]\nsize = 64\n");
    make_entry(r.k, m + "/" + r.entry, outside);
    std::string e = host_machine_load(m);
    std::string path = m + "/" + r.entry;
    if (std::string(r.entry) == "area1.bin") path = m + "/machine.ini:1: area file " + path;
    EXPECT_EQ(e, path + r.error);
    EXPECT_FALSE(fs::exists(outside + "/none")) << "a write followed the link";
    EXPECT_FALSE(host_machine_loaded());
  }
}

}  // namespace
