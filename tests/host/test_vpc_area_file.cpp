// The area file is the one truth of an area: a write the file refuses
// changes neither the file nor the area and is the flash part's failure; a
// file replaced or changed behind the machine's back is what the area holds
// from then on; no temporary file outlives a run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/area_image.h"
#include "platform/platform.h"
#include "test_vpc_util.h"

namespace {

namespace fs = std::filesystem;

const uint32_t area_size = 196608;
const char* profile = "[area 1]\ntype = 1\nsize = 196608\n";

area_image header_for(uint32_t start, uint32_t len) {
  area_image h;
  memset(&h, 0, sizeof h);
  memcpy(h.flash_keyword, "FLASH", 6);
  h.log_area_type = 1;
  h.start_addr = start;
  h.file_data_len = len;
  h.last_file_ind = 0xFF;
  return h;
}

// The routine, scratch block and an image of 64 KB of zeros at `start`.
struct update_blocks {
  far_block routine, scratch, image;
  explicit update_blocks(uint32_t start) {
    routine = far_alloc(flash_routine_size());
    scratch = far_alloc(1024);
    image = far_alloc(65536 + 128);
    area_image h = header_for(start, 65536);
    far_copy_in(image, 0, &h, sizeof h);
    flash_prepare_result r;
    EXPECT_EQ(flash_prepare(routine, image, scratch, &r), 0);
  }
  uint8_t call(uint16_t fn) { return flash_routine_call(routine, fn, 0, no_block, image, scratch); }
  ~update_blocks() {
    far_free(routine);
    far_free(scratch);
    far_free(image);
  }
};

// What a flash read of the whole area gives.
std::string flash_bytes(uint8_t* result) {
  far_block b = far_alloc(area_size);
  area_image h = header_for(0, area_size);
  *result = flash_read(&h, b, 0);
  std::string out(area_size, '\0');
  for (uint32_t off = 0; off < area_size; off += 32768) far_copy_out(b, off, &out[off], 32768);
  far_free(b);
  return out;
}

std::string last_event() { return host_events().empty() ? "" : host_events().back(); }

// Files beyond `bytes` cannot grow for the calls made while it lives: a
// disk that refuses writes, whoever runs the test (root included).
struct file_size_limit {
  rlimit old;
  explicit file_size_limit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit l = old;
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
  }
};

TEST(VpcAreaFile, WriteTheFileRefusesLeavesAreaAndFileAsTheyWere) {
  vpc_machine_fixture m(profile);
  ASSERT_EQ(m.error, "");
  std::string file = m.machine + "/area1.bin";
  std::string before = vpc_read_file(file);
  update_blocks u(131072);
  // The erase reaches part of the file before the write is refused; the
  // program call's bytes are all beyond the limit.
  for (uint16_t fn : {routine_fn_erase, routine_fn_program}) {
    SCOPED_TRACE(fn);
    uint8_t ah;
    {
      file_size_limit limit(100000);
      ah = u.call(fn);
    }
    EXPECT_EQ(ah, 1) << "the flash part's failure";
    EXPECT_NE(last_event().find("result=1 (area file " + file + ": File too large)"), std::string::npos)
        << last_event();
    EXPECT_EQ(vpc_read_file(file), before);
    uint8_t read_result;
    EXPECT_EQ(flash_bytes(&read_result), before) << "the area is the file";
    EXPECT_EQ(read_result, 0);
  }
  // With room again the same calls go through.
  EXPECT_EQ(u.call(routine_fn_erase), 0);
  EXPECT_EQ(u.call(routine_fn_program), 0);
  std::string after = vpc_read_file(file);
  EXPECT_EQ(after.substr(131072, 65536), std::string(65536, '\0'));
  EXPECT_EQ(after.substr(0, 131072), std::string(131072, '\xFF'));
}

TEST(VpcAreaFile, FileReplacedWhileTheMachineRunsIsTheAreaFromThenOn) {
  vpc_machine_fixture m(profile);
  ASSERT_EQ(m.error, "");
  std::string file = m.machine + "/area1.bin";
  std::string old_bytes = vpc_read_file(file);
  ASSERT_EQ(link(file.c_str(), (m.dir / "old.bin").c_str()), 0);  // the file the machine booted with
  std::string replacement(area_size, 'R');
  vpc_write_file(m.dir / "new.bin", replacement);
  ASSERT_EQ(rename((m.dir / "new.bin").c_str(), file.c_str()), 0);

  uint8_t result;
  EXPECT_EQ(flash_bytes(&result), replacement);
  {
    update_blocks u(0);
    EXPECT_EQ(u.call(routine_fn_erase), 0);
  }
  EXPECT_EQ(vpc_read_file(file), std::string(area_size, '\xFF')) << "written by name";
  EXPECT_EQ(vpc_read_file(m.dir / "old.bin"), old_bytes) << "the replaced file is left alone";

  // Changed in place by someone else: read again too.
  vpc_write_file(file, std::string(area_size, 'C'));
  EXPECT_EQ(flash_bytes(&result), std::string(area_size, 'C'));

  // A replacement of another size, or none at all: the area cannot be had.
  vpc_write_file(file, "short");
  flash_bytes(&result);
  EXPECT_EQ(result, 1);
  EXPECT_NE(last_event().find("(area file " + file + " holds 5 bytes, not the area's 196608)"), std::string::npos)
      << last_event();
  fs::remove(file);
  update_blocks u(0);
  EXPECT_EQ(u.call(routine_fn_erase), 1);
  EXPECT_NE(last_event().find("(area file " + file + ": No such file or directory)"), std::string::npos)
      << last_event();
  EXPECT_FALSE(fs::exists(file)) << "not made anew behind the program's back";
}

// A run killed while it wrote a new file leaves at most a temporary file
// named after its process; the next start removes those of runs that are
// gone and keeps everything else.
TEST(VpcAreaFile, NextStartRemovesTemporaryFilesOfRunsThatAreGone) {
  vpc_temp_dir dir;
  std::string m = dir / "m";
  vpc_write_file(m + "/machine.ini", "[area 1]\nsize = 64\n[area 2]\nsize = 64\ncontents = A:\\x.bin\n");
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  std::string tmp = ".tmp" + std::to_string(gone);
  for (const char* f : {"/area1.bin", "/machine.ini", "/A/x.bin"}) vpc_write_file(m + f + tmp, "half");
  std::string alive = ".tmp" + std::to_string(getppid());
  vpc_write_file(m + "/area1.bin" + alive, "a run still going");
  vpc_write_file(m + "/area1.bin.tmpx", "not ours");
  ASSERT_EQ(host_machine_load(m), "");
  host_machine_unload();
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(m)) left.push_back(fs::relative(e.path(), m));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"A", "A/x.bin", "area1.bin", "area1.bin" + alive, "area1.bin.tmpx",
                                            "events.log", "machine.ini"}));
}

// A write refused part-way is put back: a short one from the old bytes held
// in memory, a longer one from a copy in an unnamed file; when even that copy
// cannot be made nothing is written.
TEST(VpcAreaFile, WritesRefusedPartWayArePutBack) {
  const uint32_t size = 1u << 20, half = size / 2;
  vpc_machine_fixture m("[area 1]\nsize = 1048576\n");
  ASSERT_EQ(m.error, "");
  std::string file = m.machine + "/area1.bin";
  std::string before = vpc_read_file(file);
  const vpc_area& area = vpc_state().areas.at(0);
  std::vector<uint8_t> zeros(half, 0);
  struct row {
    const char* what;
    std::function<bool(std::string*)> write;
    const char* why;
  };
  const row rows[] = {
      // The copy of the second half fits under the limit; the area file's
      // writes past it are refused part-way and put back.
      {"program of the second half",
       [&](std::string* why) {
         bool verified;
         return vpc_area_program(area, half, half, zeros.data(), &verified, why);
       },
       ": File too large"},
      // A short range is put back from the cells the program call read.
      {"program of a short range across the limit",
       [&](std::string* why) {
         bool verified;
         return vpc_area_program(area, 600000, 200000, zeros.data(), &verified, why);
       },
       ": File too large"},
      // The copy of the whole area does not fit: nothing is written.
      {"erase", [&](std::string* why) { return vpc_area_erase(area, why); },
       ": its contents cannot be kept while it is written: File too large"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string why;
    bool ok;
    {
      file_size_limit limit(700000);
      ok = r.write(&why);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(why, "area file " + file + r.why);
    EXPECT_TRUE(vpc_read_file(file) == before) << "the file is as it was";
  }
  std::string why;
  EXPECT_TRUE(vpc_area_erase(area, &why)) << why;
  EXPECT_TRUE(vpc_read_file(file) == std::string(size, '\xFF'));
}

// korvane killed (SIGKILL) at moments while its first boot creates a 16 MiB
// area file: the folder then holds the whole area file or none, never a
// temporary file, and the next start boots. Where the kill lands differs
// from run to run; what is checked holds wherever it lands.
TEST(VpcAreaFile, KilledWhileCreatingAnAreaFileLeavesItWholeOrAbsent) {
  const uint32_t big = 16u << 20;
  for (int delay_us : {0, 1000, 3000, 6000, 10000, 20000, 40000}) {
    SCOPED_TRACE(delay_us);
    vpc_temp_dir dir;
    std::string m = dir / "m";
    vpc_write_file(m + "/machine.ini", "[area 1]\nsize = " + std::to_string(big) + "\n");
    vpc_write_file(dir / "exit.txt", "key 1C0D\nkey 5000\nkey 5000\nkey 5000\nkey 1C0D\n");
    std::string env_m = "KORVANE_MACHINE=" + m, env_in = "KORVANE_INPUT=" + (dir / "exit.txt");
    auto start = [&] {
      pid_t pid = fork();
      if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        putenv(env_m.data());
        putenv(env_in.data());
        execl(KORVANE_BIN, KORVANE_BIN, (char*)nullptr);
        _exit(127);
      }
      return pid;
    };
    pid_t pid = start();
    ASSERT_GT(pid, 0);
    usleep(delay_us);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    for (const auto& e : fs::directory_iterator(m)) {
      std::string name = e.path().filename();
      EXPECT_TRUE(name == "machine.ini" || name == "A" || name == "events.log" || name == "area1.bin") << name;
      if (name == "area1.bin") EXPECT_EQ(fs::file_size(e.path()), big) << "whole or absent";
    }
    int status = 0;
    pid = start();
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(fs::file_size(m + "/area1.bin"), big);
  }
}

}  // namespace
