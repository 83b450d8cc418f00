// The DOS C library subset prints what glibc prints for the same calls
// (LIBCTEST on both machines): printf and snprintf formats, string and
// character functions, number parsing and the heap.
#include <gtest/gtest.h>

#include <filesystem>

#include "dos_runner.h"
#include "host_run.h"

namespace fs = std::filesystem;

TEST(DosLibc, SameOutputAsGlibc) {
  fs::path dir = dos_test_folder("libc");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "LIBCTEST.COM", dir / "LIBCTEST.COM");
  dos_run_result dos = dos_run(dir, {{"LIBCTEST.COM"}}, {.timeout_seconds = 60});
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out);
  host_run_result host = host_run(LIBCTEST_HOST_BIN, "libctest", {}, dir);
  ASSERT_EQ(host.status, 0);
  EXPECT_EQ(dos.commands.at(0).output, host.out);
  EXPECT_NE(host.out.find("heap ok\n"), std::string::npos);
}
