// DOS's device names on the virtual PC: in any folder, with or without an
// extension, they open a device (written bytes go nowhere, reads give
// nothing) and never a file of that name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dosfile.h"
#include "test_vpc_util.h"

namespace {

TEST(VpcDevices, DeviceNamesAreDevicesInEveryFolder) {
  vpc_machine_fixture m("");
  ASSERT_EQ(m.error, "");
  std::filesystem::create_directories(m.c + "/SUB");
  const char* names[] = {"C:\\NUL",       "C:\\nul.txt",  "C:\\SUB\\CON",  "C:\\AUX.BIN",
                         "C:\\SUB\\prn.bio", "C:\\COM1",   "C:\\com4.x",   "C:\\LPT1.TXT",
                         "C:\\SUB\\lpt3"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    int16_t h = dos_create(name);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "data", 4), 4);
    EXPECT_EQ(dos_close(h), 0);
    h = dos_open(name, dos_read_only);
    ASSERT_GE(h, 0) << "a device is always there";
    char buf[8];
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 0);
    EXPECT_EQ(dos_close(h), 0);
  }
  EXPECT_TRUE(std::filesystem::is_empty(m.c + "/SUB")) << "no file was made";
  for (const auto& e : std::filesystem::directory_iterator(m.c))
    EXPECT_TRUE(e.is_directory()) << e.path();
  // Names that only begin like a device are files.
  for (const char* name : {"C:\\NULL.TXT", "C:\\COM5", "C:\\LPT4.BIN", "C:\\CONS"}) {
    SCOPED_TRACE(name);
    EXPECT_LT(dos_open(name, dos_read_only), 0);
    int16_t h = dos_create(name);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_close(h), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(m.c + "/NULL.TXT"));
}

}  // namespace
