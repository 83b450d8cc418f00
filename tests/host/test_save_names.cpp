// The names of a saved chain, and save roads that only an in-process run can
// reach: an area of size 0 and a path on a current drive other than C:.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "korvane/flash/area_table.h"
#include "korvane/app/operations.h"
#include "korvane/image/chain_names.h"
#include "korvane/screens/message_box.h"
#include "platform/dosfile.h"
#include "platform/host/term_input_host.h"
#include "test_ui_support.h"
#include "test_vpc_util.h"

namespace {

std::string name_of(const chain_names& n, uint16_t index) {
  char out[chain_name_size + 3];
  memset(out, '#', sizeof out);
  bool ok = chain_name(&n, index, out);
  EXPECT_EQ(out[chain_name_size], '#') << "written past the name";
  return ok ? std::string(out) : std::string("<none>");
}

// Folds to upper case so that names differing only in case count as one, as DOS treats them.
std::string upper(std::string s) {
  for (char& c : s) c = (char)toupper((unsigned char)c);
  return s;
}

// Trace for "name.bio": indexes 1 to 9 change the last character; from 10, the last two run
// 0A..0Z, 1A.., 26 letters per leading character, so 255 is 245 = 9*26+11, giving "9L". At 492 the
// next pair would be "IO", the first file's own name in another case, so it is skipped. That
// leaves ZZ at 944 rather than 945, which is why capacity is 944 here and 945 where nothing
// collides.
TEST(SaveNames, NumberedNames) {
  struct naming {
    const char* typed;
    std::vector<std::pair<uint16_t, const char*>> names;
    uint16_t capacity;
  } cases[] = {
      {"C:\\IMG\\name.bio",
       {{0, "name.bio"}, {1, "name.bi1"}, {9, "name.bi9"}, {10, "name.b0A"}, {35, "name.b0Z"},
        {36, "name.b1A"}, {255, "name.b9L"}, {491, "name.bIN"},
        // name.bIO would be the first file again: skipped.
        {492, "name.bIP"}, {944, "name.bZZ"}, {945, "<none>"}},
       944},
      {"name", {{0, "name"}, {1, "name.001"}, {9, "name.009"}, {10, "name.00A"}}, 945},
      {"A:x.", {{0, "x."}, {1, "x.001"}}, 945},
      {"x.b", {{0, "x.b"}, {1, "x.001"}}, 945},
      {"x.bi", {{0, "x.bi"}, {1, "x.bi1"}}, 945},
      // The first file's own name is left out of the numbering.
      {"a.bi1", {{0, "a.bi1"}, {1, "a.bi2"}, {8, "a.bi9"}, {9, "a.b0A"}, {944, "a.bZZ"}}, 944},
      {"a.BI5", {{4, "a.BI4"}, {5, "a.BI6"}}, 944},
      {"a.b0A", {{9, "a.b09"}, {10, "a.b0B"}}, 944},
      {"a.005", {{4, "a.004"}, {5, "a.006"}}, 944},
      // As DOS cuts it: 8 characters of name, 3 of extension.
      {"D:\\DIR.X\\verylongname.bios", {{0, "verylong.bio"}, {1, "verylong.bi1"}}, 944},
  };
  // Each case checks the capacity first, then every listed index against its expected name.
  for (const naming& c : cases) {
    SCOPED_TRACE(c.typed);
    chain_names n;
    chain_names_init(&n, c.typed);
    EXPECT_EQ(chain_names_capacity(&n), c.capacity);
    for (auto& [index, name] : c.names) EXPECT_EQ(name_of(n, index), name) << index;
  }
}

// Walks every index of each typed name and checks the 8.3 shape, the characters of the extension
// and that no name repeats.
TEST(SaveNames, EveryNameIsAValidShortNameAndNoneRepeats) {
  const char* allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (const char* typed : {"sys.bio", "SYS", "a.bi1", "a.b0a", "a.b", "a.", "b.0", "c.00", "d.ZZZ",
                            "e.bZZ", "f.9Z"}) {
    SCOPED_TRACE(typed);
    chain_names n;
    chain_names_init(&n, typed);
    std::set<std::string> seen;
    // The bound is inclusive, since capacity is the highest index that still has a name.
    for (uint16_t i = 0; i <= chain_names_capacity(&n); ++i) {
      std::string s = name_of(n, i);
      size_t dot = s.find('.');
      ASSERT_LE(dot == std::string::npos ? s.size() : dot, 8u) << s;
      // Index 0 is the typed name itself, which may have no extension or a short one ("SYS",
      // "a."), so only numbered names must have three characters there.
      if (i > 0) {
        ASSERT_NE(dot, std::string::npos);
        std::string ext = s.substr(dot + 1);
        ASSERT_EQ(ext.size(), 3u) << s;
        for (char ch : ext) ASSERT_NE(strchr(allowed, toupper((unsigned char)ch)), nullptr) << s;
      }
      // Names differ whatever their case (DOS ignores it); "a." is the file "a".
      std::string key = upper(s);
      // Dropping a trailing dot makes "a." and "a" collide, as they name one file.
      if (!key.empty() && key.back() == '.') key.pop_back();
      EXPECT_TRUE(seen.insert(key).second) << "twice: " << s;
    }
  }
}

// ---------------------------------------------------------------- in-process

std::vector<std::string> g_snaps;

// Each test gets a fresh machine with one diskette and a 64 KB area, the UI in VGA, and every snap
// collected in g_snaps.
struct SaveInProcess : ::testing::Test {
  std::unique_ptr<vpc_machine_fixture> m;
  void SetUp() override {
    m = std::make_unique<vpc_machine_fixture>("[machine]\nfloppies = 1\n[area 1]\nsize = 65536\n");
    ASSERT_EQ(m->error, "");
    host_input_reset();
    ASSERT_GE(ui_test_start(host_display::vga, 0), 0);
    g_snaps.clear();
    host_snap_hook = [](const std::string& s) { g_snaps.push_back(s); };
    host_events_clear();
  }
  void TearDown() override {
    host_snap_hook = nullptr;
    ui_stop();
    host_input_reset();
    // one_area writes the shared area table, so the count is reset for the next test.
    area_count = 0;
  }
  void script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(host_script_load(text, &error)) << error;
  }
  // Replaces the area table with a single zeroed entry whose size is the one given.
  void one_area(uint32_t size) {
    area_count = 1;
    memset(&area_table[0], 0, sizeof area_table[0]);
    area_table[0].logical_area_type = 1;
    area_table[0].logical_area_size = size;
    area_table[0].file_indicator = 1;
    strcpy(area_table[0].log_area_str, "System BIOS");
  }
  // Sends ten key 5300 presses and then the path as a text line; backslashes are doubled, so
  // C:\ZERO.BIO goes into the script as C:\\ZERO.BIO.
  static std::string path_keys(const char* path) {
    std::string s;
    for (int i = 0; i < 10; ++i) s += "key 5300\n";
    s += "text ";
    for (const char* p = path; *p; ++p) s += *p == '\\' ? std::string("\\\\") : std::string(1, *p);
    return s + "\n";
  }
  // rfind with position 0 is a prefix test, so this counts the events that begin with "service
  // read".
  size_t reads() {
    size_t n = 0;
    for (auto& e : host_events()) n += e.rfind("service read", 0) == 0;
    return n;
  }
};

// The script is Enter, the path, Enter, a snap of the dialog, and Enter to close it.
TEST_F(SaveInProcess, AreaOfSizeZeroShowsTheDialogAndWritesNothing) {
  one_area(0);
  uint32_t far_before = host_far_used();
  script("key 1C0D\n" + path_keys("C:\\ZERO.BIO") + "key 1C0D\nsnap\nkey 1C0D\n");
  save_area();
  EXPECT_EQ(host_script_left(), 0u);
  ASSERT_EQ(g_snaps.size(), 1u);
  EXPECT_NE(g_snaps[0].find("Number of Files:      0"), std::string::npos) << g_snaps[0];
  EXPECT_NE(g_snaps[0].find("Area Size:      0 "), std::string::npos) << g_snaps[0];
  // No file is written, so none is announced as the next one.
  size_t next = g_snaps[0].find("Next Filename:");
  ASSERT_NE(next, std::string::npos) << g_snaps[0];
  // 14 is the length of "Next Filename:", so rest is the field's value up to the line end, which
  // may hold only spaces and the frame's bytes.
  std::string rest = g_snaps[0].substr(next + 14, g_snaps[0].find('\n', next) - next - 14);
  EXPECT_EQ(rest.find_first_not_of(" \xE2\x95\x91"), std::string::npos) << g_snaps[0];
  // Nothing on C:, no service reads, no wait notice, and far memory and open files are back where
  // they were.
  EXPECT_TRUE(std::filesystem::is_empty(m->c));
  EXPECT_EQ(reads(), 0u);
  EXPECT_FALSE(wait_notice_up());
  EXPECT_EQ(host_far_used(), far_before);
  EXPECT_EQ(host_dos_open_files(), 0);
}

TEST_F(SaveInProcess, APathWithoutDriveIsOnTheCurrentDriveFreeSpaceIncluded) {
  // With drive 0 current, a path without a drive is checked against A:'s free space.
  dos_set_drive(0);  // A:, a 1.44 MB diskette
  // Two megabytes do not fit on A: though they would on C:.
  one_area(2u << 20);
  script("key 1C0D\n" + path_keys("BIG.BIO") + "key 1C0D\nsnap\nkey 1C0D\n");
  save_area();
  EXPECT_EQ(host_script_left(), 0u);
  ASSERT_EQ(g_snaps.size(), 1u);
  EXPECT_NE(g_snaps[0].find("insuffecient free disk space"), std::string::npos) << g_snaps[0];
  // One piece fits, and lands on A:.
  g_snaps.clear();
  one_area(65536);
  script("key 1C0D\n" + path_keys("ONE.BIO") + "key 1C0D\nkey 1C0D\n");
  save_area();
  EXPECT_EQ(host_script_left(), 0u);
  EXPECT_TRUE(g_snaps.empty());
  // The saved file is 128 bytes longer than the 65536-byte area.
  EXPECT_EQ(std::filesystem::file_size(m->machine + "/A/ONE.BIO"), 65536u + 128u);
  EXPECT_TRUE(std::filesystem::is_empty(m->c));
  EXPECT_EQ(host_dos_open_files(), 0);
}

}  // namespace
