// The table of flash areas, built from the service's answers on machines made
// for each case.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "korvane/flash/area_table.h"
#include "platform/host/vpc.h"
#include "test_support.h"

namespace {

// Every area is 4096 bytes; the file value decides whether the table keeps the area.
std::string area_section(int n, int type, int file, const char* name = "Area") {
  return "[area " + std::to_string(n) + "]\ntype = " + std::to_string(type) +
         "\nsize = 4096\nfile = " + std::to_string(file) + "\nname = " + name + "\n";
}

// Loads the profile as the machine for one test and unloads it at the end, so no test sees
// another's areas.
struct area_machine {
  kvtest::temp_dir dir;
  explicit area_machine(const std::string& profile) {
    kvtest::write_file(dir / "machine.ini", profile);
    std::string error = host_machine_load(dir.path().string());
    EXPECT_EQ(error, "");
  }
  ~area_machine() { host_machine_unload(); }
};

// Counts events that begin with "service area ", one for each area the table asked the service
// about.
int area_info_calls() {
  int calls = 0;
  for (const auto& e : host_events()) calls += e.rfind("service area ", 0) == 0;
  return calls;
}

// With no area sections the very first query fails, so the build stops there with an empty table.
TEST(AreaTable, ServiceFailingForAreaOneGivesAnEmptyTable) {
  area_machine m("[service]\nversion = 2\n");
  EXPECT_EQ(build_area_table(), 0);
  EXPECT_EQ(area_info_calls(), 1);
}

// Area 2 is asked about but left out for file = 0, so the kept areas pack into slots 0 and 1.
TEST(AreaTable, SkipsAreasNotOfferedForFilesAndStopsAtTheFirstFailure) {
  area_machine m(area_section(1, 1, 1, "First") + area_section(2, 2, 0) +
                 area_section(3, 3, 1, "Third") + area_section(5, 5, 1, "Unreached"));
  ASSERT_EQ(build_area_table(), 2);
  EXPECT_EQ(area_table[0].logical_area_type, 1);
  EXPECT_STREQ(area_table[0].log_area_str, "First");
  EXPECT_EQ(area_table[1].logical_area_type, 3);
  EXPECT_STREQ(area_table[1].log_area_str, "Third");
  EXPECT_EQ(uint32_t{area_table[1].logical_area_size}, 4096u);  // packed: copy out
  EXPECT_EQ(area_info_calls(), 4);  // 1, 2, 3 and the failing 4; 5 is never asked
}

// The profile has no area 20, so asking for it would fail and still add a call. Exactly 19 calls
// show the build stops once 19 areas fill the table.
TEST(AreaTable, AllNineteenFillTheTableAndTwentyIsNeverAsked) {
  std::string profile;
  for (int n = 1; n <= 19; ++n) profile += area_section(n, n, 1);
  area_machine m(profile);
  ASSERT_EQ(build_area_table(), 19);
  EXPECT_EQ(area_table[18].logical_area_type, 19);
  EXPECT_EQ(area_info_calls(), 19);
}

// The name fills all 24 bytes, so it is compared with memcmp rather than as a string that needs a
// terminator.
TEST(AreaTable, CopiesEveryFieldAndAFullWidthName) {
  area_machine m("[area 1]\ntype = 4\nsize = 65536\nfile = 1\nreboot = 1\nload_all = 1\n"
                 "name = ABCDEFGHIJKLMNOPQRSTUVWX\n");
  ASSERT_EQ(build_area_table(), 1);
  const BIOS_info& e = area_table[0];
  EXPECT_EQ(e.logical_area_type, 4);
  EXPECT_EQ(uint32_t{e.logical_area_size}, 65536u);
  EXPECT_EQ(e.file_indicator, 1);
  EXPECT_EQ(e.reboot_required, 1);
  EXPECT_EQ(e.update_load_all, 1);
  EXPECT_EQ(0, std::memcmp(e.log_area_str, "ABCDEFGHIJKLMNOPQRSTUVWX", 24));
}

}  // namespace
