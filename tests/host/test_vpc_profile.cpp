// The virtual PC's machine profile: what the shared parser
// (test_machine_profile.cpp) reads, as the virtual PC keeps it; the demo
// machine; loading a machine folder.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include "test_vpc_util.h"

namespace {

// Parses `text` under the file name "m.ini"; an empty error string means success. A failure is
// only a non-fatal expectation that quotes the text, so the profile is still returned and the
// test's later checks report too.
vpc_profile parse_ok(const std::string& text) {
  vpc_profile p;
  std::string e = vpc_parse_profile(text.data(), text.size(), "m.ini", &p);
  EXPECT_EQ(e, "") << text;
  return p;
}

// Empty text yields every default: the service is present, version 2, system id "DEMO", a vga
// display, one floppy, 460 KB of memory and no areas.
TEST(VpcProfile, DefaultsWhenEmpty) {
  vpc_profile p = parse_ok("");
  EXPECT_TRUE(p.present);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.version, 2);
  EXPECT_EQ(p.recovery, 0);
  EXPECT_EQ(std::string(p.system_id, 4), "DEMO");
  EXPECT_EQ(p.id_kind, 1);
  EXPECT_EQ(p.display, "vga");
  EXPECT_EQ(p.floppies, 1);
  EXPECT_FALSE(p.virtual86);
  EXPECT_EQ(p.memory_kb, 460u);
  EXPECT_TRUE(p.areas.empty());
}

// Comments start with ';' or '#', alone or after a value. CR LF line ends are accepted, and blanks
// around section names, keys and values are trimmed. Section names and the words "NO", "yes" and
// "Mono" match in any case. "0x10" reads as hex 16, and a system id of "AB" is padded with spaces
// to four characters.
TEST(VpcProfile, ValuesCommentsAndCase) {
  vpc_profile p = parse_ok(
      "; leading comment\r\n"
      "# another\n"
      "  [Service]   ; trailing comment\n"
      "Present = NO\n"
      "status=3;no blanks\n"
      "version = 0x10\n"
      "system_id = AB\n"
      "id_kind = 0\n"
      "recovery = 255\n"
      "[machine]\n"
      "display = Mono\n"
      "floppies = 2\n"
      "virtual86 = yes\n"
      "memory_kb = 64\n"
      "[area 1]\n"
      "name = 123456789012345678901234\n"
      "size = 1024\n"
      "[area 2]\n"
      "type = 4\n"
      "load_all = 1\n"
      "contents = sub/lang.bin\n"
      "[faults]\n"
      "read_fails = 2\n"
      "disk_free_kb = 10\n"
      "not_ready = a, B\n");
  EXPECT_FALSE(p.present);
  EXPECT_EQ(p.status, 3);
  EXPECT_EQ(p.version, 16);
  EXPECT_EQ(std::string(p.system_id, 4), "AB  ");
  EXPECT_EQ(p.id_kind, 0);
  EXPECT_EQ(p.recovery, 255);
  EXPECT_EQ(p.display, "mono");
  EXPECT_EQ(p.floppies, 2);
  EXPECT_TRUE(p.virtual86);
  EXPECT_EQ(p.memory_kb, 64u);
  // Area 1 names no contents and gets "area1.bin", after its number. Area 2 sets neither name nor
  // size, and takes "System BIOS" and 131072 bytes although its type is 4.
  ASSERT_EQ(p.areas.size(), 2u);
  EXPECT_EQ(p.areas[0].name, "123456789012345678901234");
  EXPECT_EQ(p.areas[0].size, 1024u);
  EXPECT_EQ(p.areas[0].contents, "area1.bin");
  EXPECT_EQ(p.areas[1].type, 4);
  EXPECT_EQ(p.areas[1].load_all, 1);
  EXPECT_EQ(p.areas[1].size, 131072u);
  EXPECT_EQ(p.areas[1].name, "System BIOS");
  EXPECT_EQ(p.areas[1].contents, "sub/lang.bin");
  EXPECT_EQ(p.faults.read_fails, 2u);
  // disk_free_kb is kept in bytes: 10 × 1024 = 10240. The not_ready list "a, B" becomes "AB",
  // upper case with the separators dropped.
  EXPECT_EQ(p.faults.disk_free_bytes, 10240);
  EXPECT_EQ(p.faults.not_ready, "AB");
}

// Sections may come in any order. Areas are gathered as 1, 2, 3 … and stop at the first missing
// number, so [area 4] is dropped without an error when there is no [area 3].
TEST(VpcProfile, AreasEndAtTheFirstMissingNumber) {
  vpc_profile p = parse_ok("[area 2]\n[area 1]\n[area 4]\ntype = 9\n");
  ASSERT_EQ(p.areas.size(), 2u);
  EXPECT_EQ(p.areas[0].number, 1);
  EXPECT_EQ(p.areas[1].number, 2);
}

// The built-in demo text must parse cleanly into four areas, in type order 1 to 4. Each row gives
// the type, size, file/reboot/load_all flags and name that area must have.
TEST(VpcProfile, DemoProfileParses) {
  vpc_profile p = parse_ok(vpc_demo_profile_text());
  ASSERT_EQ(p.areas.size(), 4u);
  struct want {
    uint8_t type;
    uint32_t size;
    uint8_t file, reboot, load_all;
    const char* name;
  } w[] = {{1, 131072, 1, 1, 0, "System BIOS"},
           {2, 8192, 0, 0, 0, "Boot Block"},
           {3, 65536, 1, 0, 1, "User Binary Area"},
           {4, 32768, 1, 0, 0, "Language Area"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.areas[i].type, w[i].type);
    EXPECT_EQ(p.areas[i].size, w[i].size);
    EXPECT_EQ(p.areas[i].file, w[i].file);
    EXPECT_EQ(p.areas[i].reboot, w[i].reboot);
    EXPECT_EQ(p.areas[i].load_all, w[i].load_all);
    EXPECT_EQ(p.areas[i].name, w[i].name);
  }
}

// Creating and loading the demo machine makes the folder "A" and one area file per area. Each
// file's size is the size its area has in the profile.
TEST(VpcMachine, DemoMachineIsCreatedOnceAndKeepsItsContents) {
  vpc_temp_dir dir;
  std::string folder = dir / "demo";
  ASSERT_EQ(host_demo_machine_create(folder), "");
  ASSERT_EQ(host_machine_load(folder), "");
  struct stat st;
  EXPECT_EQ(stat((folder + "/A").c_str(), &st), 0);
  uint32_t sizes[] = {131072, 8192, 65536, 32768};
  for (int n = 1; n <= 4; ++n) {
    std::string bytes = vpc_read_file(folder + "/area" + std::to_string(n) + ".bin");
    EXPECT_EQ(bytes.size(), sizes[n - 1]);
  }
  // The pattern differs within a piece, between 64 KB pieces and between areas.
  std::string a1 = vpc_read_file(folder + "/area1.bin");
  std::string a3 = vpc_read_file(folder + "/area3.bin");
  EXPECT_NE(a1.substr(0, 16), a1.substr(16, 16));
  EXPECT_NE(a1.substr(0, 65536), a1.substr(65536, 65536));
  EXPECT_NE(a1.substr(0, 65536), a3);
  int counts[256] = {};
  for (unsigned char c : a1) ++counts[c];
  for (int c : counts) EXPECT_GT(c, 0);

  // A changed profile and changed contents survive the next boot.
  std::string changed = a1;
  // Only byte 5 is changed. Calling host_demo_machine_create again must leave the existing file
  // alone, so loading reads back 0x42.
  changed[5] = 0x42;
  vpc_write_file(folder + "/area1.bin", changed);
  ASSERT_EQ(host_demo_machine_create(folder), "");
  ASSERT_EQ(host_machine_load(folder), "");
  ASSERT_NE(host_area_contents(1), nullptr);
  EXPECT_EQ((*host_area_contents(1))[5], 0x42);
  host_machine_unload();
}

// With KORVANE_MACHINE unset, the default folder is $XDG_STATE_HOME/korvane/demo, and asking for
// it creates machine.ini there. With KORVANE_MACHINE set, that path is returned as it is. Both
// variables are put back afterwards for the tests that follow.
TEST(VpcMachine, DefaultFolderFollowsTheEnvironment) {
  vpc_temp_dir dir;
  const char* old_machine = getenv("KORVANE_MACHINE");
  const char* old_state = getenv("XDG_STATE_HOME");
  // The values are copied because setenv and unsetenv may invalidate the pointers that getenv
  // returned.
  std::string saved_machine = old_machine ? old_machine : "", saved_state = old_state ? old_state : "";
  unsetenv("KORVANE_MACHINE");
  setenv("XDG_STATE_HOME", dir.path.c_str(), 1);
  std::string error;
  std::string folder = host_machine_default_folder(&error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(folder, dir.path + "/korvane/demo");
  struct stat st;
  EXPECT_EQ(stat((folder + "/machine.ini").c_str(), &st), 0);
  setenv("KORVANE_MACHINE", "/somewhere/else", 1);
  EXPECT_EQ(host_machine_default_folder(&error), "/somewhere/else");
  if (old_machine) setenv("KORVANE_MACHINE", saved_machine.c_str(), 1);
  else unsetenv("KORVANE_MACHINE");
  if (old_state) setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
  else unsetenv("XDG_STATE_HOME");
}

// The error names the area file as the profile gives it, joined to the machine folder. No name
// containing ".tmp" may appear in it.
TEST(VpcMachine, AnAreaFileThatCannotBeWrittenIsNamedAsInTheProfile) {
  vpc_temp_dir dir;
  std::string m = dir / "m";
  vpc_write_file(m + "/machine.ini", "[area 1]\nsize = 64\ncontents = sub/a.bin\n");
  // A file where the folder should be makes the write fail whoever runs the
  // test.
  vpc_write_file(m + "/sub", "");
  // The message is matched only as a prefix, because the system's reason text follows the path.
  std::string e = host_machine_load(m);
  EXPECT_NE(e.find("area file cannot be created: " + m + "/sub/a.bin: "), std::string::npos) << e;
  EXPECT_EQ(e.find(".tmp"), std::string::npos) << e;
}

TEST(VpcMachine, LoadErrors) {
  vpc_temp_dir dir;
  EXPECT_NE(host_machine_load(dir / "none").find("none/machine.ini: cannot read the machine profile"),
            std::string::npos);
  std::string m = dir / "m";
  vpc_write_file(m + "/machine.ini", "[area 1]\nsize = 1024\n\n[area 2]\nsize = 64\n");
  vpc_write_file(m + "/area2.bin", std::string(63, 'x'));
  EXPECT_EQ(host_machine_load(m), m + "/machine.ini:4: area file " + m +
                                      "/area2.bin holds 63 bytes, not the area's 64"
                                      " (remove it to start the area afresh)");
  // The right size is taken as it is.
  vpc_write_file(m + "/area2.bin", std::string(64, 'x'));
  // A file of exactly the area's size is used as it is, not regenerated.
  EXPECT_EQ(host_machine_load(m), "");
  EXPECT_EQ(std::string(host_area_contents(2)->begin(), host_area_contents(2)->end()), std::string(64, 'x'));
  host_machine_unload();
}

// Booting writes "boot machine=<folder>" as the log's first line, and host_event appends to the
// log. Loading again truncates the file to a fresh boot line and leaves one event in memory.
TEST(VpcMachine, EventsLogIsTruncatedAtBoot) {
  vpc_machine_fixture f("[area 1]\nsize = 16\n");
  ASSERT_EQ(f.error, "");
  host_event("something");
  EXPECT_EQ(vpc_read_file(f.machine + "/events.log"), "boot machine=" + f.machine + "\nsomething\n");
  ASSERT_EQ(host_machine_load(f.machine), "");
  EXPECT_EQ(vpc_read_file(f.machine + "/events.log"), "boot machine=" + f.machine + "\n");
  ASSERT_EQ(host_events().size(), 1u);
}

// Any machine an earlier test left loaded is unloaded first, so host_machine_ensure loads this
// folder. It must exit with status 2, and the expected stderr is a regular expression, hence the
// escaped parentheses.
TEST(VpcMachineDeathTest, BadProfileStopsTheMachineWithStatus2) {
  vpc_temp_dir dir;
  vpc_write_file(dir / "machine.ini", "[machine]\nfloppies = 7\n");
  host_machine_unload();
  const char* old = getenv("KORVANE_MACHINE");
  std::string saved = old ? old : "";
  setenv("KORVANE_MACHINE", dir.path.c_str(), 1);
  EXPECT_EXIT(host_machine_ensure(), testing::ExitedWithCode(2),
              "korvane: " + dir.path + "/machine.ini:2: bad value \"7\" for floppies \\(0 to 2\\)");
  if (old) setenv("KORVANE_MACHINE", saved.c_str(), 1);
  else unsetenv("KORVANE_MACHINE");
}

}  // namespace

// DOSBox creates the area files of a machine in upper case; the host must
// keep using those rather than start a second, fresh set.
TEST(VpcMachine, AreaFileNamedInAnotherCaseIsTheSameFile) {
  // Loading must use the existing AREA1.BIN, whose every byte is 0x33, and create no lower-case
  // area1.bin beside it.
  vpc_temp_dir dir;
  std::string folder = dir / "m";
  vpc_write_file(folder + "/machine.ini", "[area 1]\nsize = 4096\ncontents = area1.bin\n");
  vpc_write_file(folder + "/AREA1.BIN", std::string(4096, '\x33'));
  ASSERT_EQ(host_machine_load(folder), "");
  ASSERT_NE(host_area_contents(1), nullptr);
  EXPECT_EQ((*host_area_contents(1))[100], 0x33);
  struct stat st;
  EXPECT_NE(stat((folder + "/area1.bin").c_str(), &st), 0) << "no second file";
  host_machine_unload();
}
