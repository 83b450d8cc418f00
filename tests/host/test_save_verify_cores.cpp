// The save's and the verify's cores in-process on the virtual PC, without
// screens or keys: what each returns for the roads a save and a verify take,
// the files a save writes, and far memory and files left as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvane/flash/messages.h"
#include "korvane/flash/save.h"
#include "korvane/flash/verify.h"
#include "korvane/image/image_write.h"
#include "platform/dosfile.h"
#include "platform/host/vpc.h"
#include "test_support.h"
#include "test_vpc_util.h"

namespace fs = std::filesystem;

namespace {

BIOS_info area(uint32_t size) {
  BIOS_info e{};
  e.logical_area_type = 1;
  e.logical_area_size = size;
  e.file_indicator = 1;
  return e;
}

// Saves area 1 of the machine to `path` with the title `title`.
uint8_t save(const BIOS_info& entry, const char* path, const char* title = "Cores") {
  save_job job;
  uint8_t r = save_prepare(path, &entry, job);
  if (r != op_ok) return r;
  strncpy(job.header.image_title, title, sizeof job.header.image_title - 1);
  return save_write(job);
}

TEST(SaveVerifyCores, ASavedChainVerifiesAndEveryFileHoldsItsPiece) {
  vpc_machine_fixture m("[area 1]\nsize = 196608\n");
  ASSERT_EQ(m.error, "");
  BIOS_info entry = area(196608);
  uint32_t far_before = host_far_used();
  ASSERT_EQ(save(entry, "C:\\SYS.BIO"), op_ok);
  const std::vector<uint8_t>& flash = *host_area_contents(1);
  const char* names[] = {"SYS.BIO", "SYS.BI1", "SYS.BI2"};
  for (uint32_t k = 0; k < 3; ++k) {
    std::string f = kvtest::read_file(fs::path(m.c) / names[k]);
    ASSERT_EQ(f.size(), 128u + 65536u) << names[k];
    area_image h;
    memcpy(&h, f.data(), sizeof h);
    EXPECT_EQ(h.start_addr, k * 65536u);
    EXPECT_EQ(h.last_file_ind, k == 2 ? 0xFF : 0);
    EXPECT_STREQ(h.next_file, k == 2 ? "" : names[k + 1]);
    EXPECT_TRUE(f.substr(128) == std::string(flash.begin() + k * 65536, flash.begin() + (k + 1) * 65536));
  }
  EXPECT_EQ(verify_image("C:\\SYS.BIO", &entry), op_ok);

  // One byte changed in the second file: the verify stops there.
  std::string second = kvtest::read_file(fs::path(m.c) / "SYS.BI1");
  second[128 + 99] ^= 1;
  kvtest::write_file(fs::path(m.c) / "SYS.BI1", second);
  EXPECT_EQ(verify_image("C:\\SYS.BIO", &entry), op_data_differ);
  EXPECT_EQ(host_far_used(), far_before);
  EXPECT_EQ(host_dos_open_files(), 0);
}

// What stops a save or a verify, as the cores report it.
TEST(SaveVerifyCores, EachFailureHasItsResult) {
  struct row {
    const char* what;
    std::string ini;
    bool save;  // else verify a good chain
    uint8_t result;
  };
  const std::string three = "[area 1]\nsize = 196608\n";
  for (const row& r : std::vector<row>{
           {"no room on the drive", three + "[faults]\ndisk_free_bytes = 196991\n", true, op_disk_space},
           {"exactly the room needed", three + "[faults]\ndisk_free_bytes = 196992\n", true, op_ok},
           {"drive not ready", three + "[faults]\nnot_ready = C\n", true, op_disk_space},
           {"no memory", three + "[machine]\nmemory_kb = 32\n", true, op_no_memory},
           {"flash read fails", three + "[faults]\nread_fails = 2\n", true, op_flash_read_failed},
           {"disk fills up", three + "[faults]\ndisk_write_limit = 100000\n", true, image_write_failed},
           {"verify: flash read fails", three + "[faults]\nread_fails = 7\n", false, op_flash_read_failed},
       }) {
    SCOPED_TRACE(r.what);
    vpc_machine_fixture m(r.ini);
    ASSERT_EQ(m.error, "");
    BIOS_info entry = area(196608);
    uint32_t far_before = host_far_used();
    if (r.save) {
      EXPECT_EQ(save(entry, "C:\\SYS.BIO"), r.result);
      // A save that fails leaves no file of its chain behind.
      if (r.result != op_ok) EXPECT_TRUE(fs::is_empty(m.c));
    } else {
      ASSERT_EQ(save(entry, "C:\\SYS.BIO"), op_ok);  // reads 1 to 3; the verify reads from 4
      EXPECT_EQ(verify_image("C:\\SYS.BIO", &entry), r.result);
    }
    EXPECT_EQ(host_far_used(), far_before);
    EXPECT_EQ(host_dos_open_files(), 0);
  }
}

// DOS gives files whole clusters: a chain whose bytes fit into the free space
// but whose files need more clusters than are free is refused before
// anything is written. A diskette's clusters are 512 bytes; the chain of a
// 132 KB area (64 + 64 + 4 KB, each with its 128-byte header) takes 129 + 129
// + 9 clusters, 1152 bytes more than its 135552 bytes.
TEST(SaveVerifyCores, ASaveIsCountedInClustersOnTheDrive) {
  struct row {
    uint32_t free_clusters;
    uint8_t result;
  };
  const uint32_t size = 2 * 65536 + 4096;
  for (const row& r : std::vector<row>{{266, op_disk_space}, {267, op_ok}}) {
    SCOPED_TRACE(r.free_clusters);
    vpc_machine_fixture m("[area 1]\nsize = " + std::to_string(size) + "\n");
    ASSERT_EQ(m.error, "");
    fs::create_directories(m.machine + "/A");
    vpc_write_file(m.machine + "/A/FILL.BIN", std::string((2847 - r.free_clusters) * 512, 'x'));
    dos_disk_space space;
    ASSERT_EQ(dos_disk_free(1, &space), 0);
    ASSERT_EQ(space.available_clusters, r.free_clusters);
    ASSERT_GE((uint32_t)space.available_clusters * 512, size + 3 * 128) << "the bytes fit";
    EXPECT_EQ(save(area(size), "A:\\SYS.BIO"), r.result);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(m.machine + "/A")) files += e.path().filename() != "FILL.BIN";
    EXPECT_EQ(files, r.result == op_ok ? 3u : 0u);
  }
}

TEST(SaveVerifyCores, AreasTooLargeToNameAreRefusedBeforeAnythingIsWritten) {
  vpc_machine_fixture m("[area 1]\nsize = 65536\n");
  ASSERT_EQ(m.error, "");
  // More pieces than a chain has names for (946 files).
  BIOS_info entry = area(947u * 65536u);
  save_job job;
  EXPECT_EQ(save_prepare("C:\\BIG.BIO", &entry, job), op_too_many_files);
  EXPECT_TRUE(fs::is_empty(m.c));
}

}  // namespace
