// MSEGTEST.EXE, three code segments, prints in DOSBox what the same program
// prints on Linux: calls between segments with eight arguments, 64-bit
// values, variadic arguments, a struct returned through a hidden pointer,
// mutual recursion and 200 nested calls.
#include <gtest/gtest.h>

#include <filesystem>

#include "dos_runner.h"
#include "host_run.h"

namespace fs = std::filesystem;

TEST(DosMultiSegment, SameResultsAsOnLinux) {
  fs::path dir = dos_test_folder("multiseg");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "MSEGTEST.EXE", dir / "MSEGTEST.EXE");
  dos_run_result dos = dos_run(dir, {{"MSEGTEST.EXE"}}, {.timeout_seconds = 60});
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out);
  host_run_result host = host_run(MSEGTEST_HOST_BIN, "msegtest", {}, dir);
  ASSERT_EQ(host.status, 0);
  EXPECT_EQ(dos.commands.at(0).output, host.out);
  EXPECT_EQ(dos.commands.at(0).status, 0);
  EXPECT_NE(host.out.find("deep 200\n"), std::string::npos) << host.out;
}
