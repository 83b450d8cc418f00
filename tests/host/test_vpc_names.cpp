// The virtual PC's name matching while a program creates many files in one
// folder: a new name that matches an existing entry in another case is that
// entry, however the folder changed in between (by the program or by others).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "test_vpc_util.h"

namespace {

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> v;
  for (auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

void create(const char* path, const std::string& bytes) {
  int16_t h = dos_create(path);
  ASSERT_GE(h, 0) << path;
  ASSERT_EQ(dos_write(h, bytes.data(), (uint16_t)bytes.size()), (int32_t)bytes.size());
  ASSERT_EQ(dos_close(h), 0);
}

TEST(VpcNames, NewNamesMeetEntriesOfAnyCaseWhoeverMadeThem) {
  vpc_machine_fixture m("");
  ASSERT_EQ(m.error, "");
  for (int i = 0; i < 20; ++i) create(("C:\\F" + std::to_string(i) + ".BIN").c_str(), "a");
  // Made by the program a moment ago: found in any case.
  create("C:\\f3.bin", "bb");
  EXPECT_EQ(vpc_read_file(m.c + "/F3.BIN"), "bb");
  // Made behind the program's back between two of its creates.
  vpc_write_file(m.c + "/late.bin", "x");
  create("C:\\LATE.BIN", "ccc");
  EXPECT_EQ(vpc_read_file(m.c + "/late.bin"), "ccc");
  // Removed behind its back, then made again in another case.
  std::filesystem::remove(m.c + "/F5.BIN");
  vpc_write_file(m.c + "/f5.Bin", "y");
  create("C:\\F5.BIN", "dddd");
  EXPECT_EQ(vpc_read_file(m.c + "/f5.Bin"), "dddd");
  EXPECT_EQ(entries(m.c).size(), 21u);
  int16_t h = dos_open("C:\\LaTe.BiN", dos_read_only);
  EXPECT_GE(h, 0);
  if (h >= 0) dos_close(h);
}

// A file made in a folder within the clock tick of the folder's last change
// leaves the folder's time as it was; the name is found all the same. (The
// folder's time is put back by hand, so that the test does not depend on
// the tick.)
TEST(VpcNames, AFileMadeWithoutChangingTheFoldersTimeIsFound) {
  vpc_machine_fixture m("");
  ASSERT_EQ(m.error, "");
  // The folder's time a moment ahead: the listing is made within the tick
  // of the folder's last change, whatever the machine's load.
  struct timespec ahead;
  clock_gettime(CLOCK_REALTIME, &ahead);
  ahead.tv_sec += 1;
  ahead.tv_nsec = ahead.tv_nsec ? ahead.tv_nsec : 1;
  struct timespec set[2] = {ahead, ahead};
  ASSERT_EQ(utimensat(AT_FDCWD, m.c.c_str(), set, 0), 0);
  struct stat before;
  ASSERT_EQ(stat(m.c.c_str(), &before), 0);
  EXPECT_LT(dos_open("C:\\late.bin", dos_read_only), 0) << "not there yet; the folder is listed";
  vpc_write_file(m.c + "/LATE.BIN", "x");
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, m.c.c_str(), times, 0), 0);
  int16_t h = dos_open("C:\\late.bin", dos_read_only);
  EXPECT_GE(h, 0);
  if (h >= 0) dos_close(h);
}

}  // namespace
