// korvane's command line and the system id trimming.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvane/flash/startup.h"
#include "platform/host/vpc.h"
#include "test_support.h"

namespace {

struct parsed {
  flag16 usage;
  uint16_t flags;
  flag16 force;
  flag16 override_routine;
};

parsed parse(std::vector<std::string> args) {
  display_flags = 0;
  force_update = 0;
  use_override_routine = 0;
  std::vector<char*> argv;
  std::string name = "KORVANE.EXE";
  argv.push_back(name.data());
  for (auto& a : args) argv.push_back(a.data());
  flag16 usage = read_command_line(static_cast<int>(argv.size()), argv.data());
  return {usage, display_flags, force_update, use_override_routine};
}

TEST(CommandLine, OptionsAndUsage) {
  struct Case {
    std::vector<std::string> args;
    flag16 usage;
    uint16_t flags;
    flag16 force, override_routine;
  } cases[] = {
      {{}, 0, 0, 0, 0},
      {{"/m"}, 0, 1, 0, 0},
      {{"/M"}, 0, 1, 0, 0},
      {{"/mono"}, 0, 1, 0, 0},
      {{"/p", "/T", "/b"}, 0, 2 | 4 | 8, 0, 0},
      {{"/f"}, 0, 0, -1, 0},
      {{"/F", "/$"}, 0, 0, -1, -1},
      {{"hello"}, -1, 0, 0, 0},
      {{"?"}, -1, 0, 0, 0},
      {{"Help"}, -1, 0, 0, 0},
      {{"/m", "hello"}, 0, 1, 0, 0},     // a non-option after the first is ignored
      {{"file.bio", "/t"}, 0, 4, 0, 0},  // so is a first argument that is not help
      {{"/x"}, -1, 0, 0, 0},
      {{"/?"}, -1, 0, 0, 0},
      {{"/h"}, -1, 0, 0, 0},
      {{"/m", "/H"}, -1, 1, 0, 0},
      {{"/"}, -1, 0, 0, 0},              // a bare slash names no known option
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    parsed p = parse(c.args);
    EXPECT_EQ(p.usage, c.usage) << shown;
    if (!c.usage) {
      EXPECT_EQ(p.flags, c.flags) << shown;
      EXPECT_EQ(p.force, c.force) << shown;
      EXPECT_EQ(p.override_routine, c.override_routine) << shown;
    }
  }
}

TEST(SystemId, TrimmedByIdKind) {
  struct Case { const char* raw; uint8_t kind; const char* trimmed; } cases[] = {
      {"AB  ", 0, "AB"},   {"ABC ", 0, "ABC"}, {"ABCD", 0, "ABC"}, {"A B ", 0, "A B"},
      {"ABC ", 1, "ABC"},  {"ABCD", 1, "ABCD"}, {"AB  ", 1, "AB "},
      {"ABC ", 2, "ABC "}, {"AB  ", 7, "AB  "},
  };
  for (const auto& c : cases) {
    char id[6] = {};
    std::memcpy(id, c.raw, 4);
    trim_system_id(id, c.kind);
    EXPECT_STREQ(id, c.trimmed) << '"' << c.raw << "\" kind " << int(c.kind);
  }
}

}  // namespace

namespace {

// The done signal: two beeps at divisor 0180h (about 3.1 kHz), off twice as
// long as on; any other kind but the alarm only programs the timer.
TEST(SpeakerSignal, DoneSignalBeepsTwiceAndReturns) {
  setenv("KORVANE_FAST_TIME", "1", 1);
  kvtest::temp_dir dir;
  kvtest::write_file(dir / "machine.ini", "");
  ASSERT_EQ(host_machine_load(dir.path().string()), "");
  speaker_signal(0);
  ASSERT_EQ(host_tones().size(), 2u);
  for (const host_tone& t : host_tones()) {
    EXPECT_EQ(t.divisor, 0x0180);
    EXPECT_EQ(t.wait_count, 0x17FFFu);
    EXPECT_TRUE(t.ended);
  }
  speaker_signal(7);
  EXPECT_EQ(host_tones().size(), 2u);
  EXPECT_EQ(host_port_value(0x61) & 3, 0) << "the speaker is left off";
  host_machine_unload();
  unsetenv("KORVANE_FAST_TIME");
}

}  // namespace
