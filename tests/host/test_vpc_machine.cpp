// The virtual PC's hardware: speaker and tones, the failure alarm, the
// keyboard-controller reset, the clock, the machine status word.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/console.h"
#include "platform/platform.h"
#include "test_vpc_util.h"

namespace {

// Sets KORVANE_FAST_TIME to 1 for the life of the object, and on destruction puts back the earlier
// value, or removes the variable if there was none, so later tests see the environment as it was.
struct fast_time {
  std::string saved;
  bool had;
  fast_time() {
    const char* v = getenv("KORVANE_FAST_TIME");
    had = v != nullptr;
    if (v) saved = v;
    setenv("KORVANE_FAST_TIME", "1", 1);
  }
  ~fast_time() {
    if (had) setenv("KORVANE_FAST_TIME", saved.c_str(), 1);
    else unsetenv("KORVANE_FAST_TIME");
  }
};

// The command byte goes to port 0x43 first, then the 16-bit divisor to port 0x42, low byte before
// high byte. For example, 0x0180 is sent as 0x80 and then 0x01.
void set_divisor(uint16_t divisor) {
  port_out(0x43, 0xB6);
  port_out(0x42, (uint8_t)divisor);
  port_out(0x42, (uint8_t)(divisor >> 8));
}

// Sets the two low bits of port 0x61 for `on` wait counts, then restores the old value for `off`.
// Each call is one tone, and the test expects its length to be logged as wait_count.
void beep(uint32_t on, uint32_t off) {
  uint8_t old = port_in(0x61);
  port_out(0x61, old | 3);
  machine_busy_wait(on);
  port_out(0x61, old);
  machine_busy_wait(off);
}

// Reset at the start of the test and unhooked at its end, so a ring from another test is never
// counted.
int bells = 0;
void count_bell() { ++bells; }

TEST(VpcMachine, SpeakerTonesAreLogged) {
  fast_time ft;
  vpc_machine_fixture m("");
  ASSERT_EQ(m.error, "");
  bells = 0;
  host_bell_hook = count_bell;
  set_divisor(0x0180);
  beep(0x17FFF, 0x2FFFE);
  beep(0x17FFF, 0x2FFFE);
  ASSERT_EQ(host_tones().size(), 2u);
  for (const host_tone& t : host_tones()) {
    EXPECT_EQ(t.divisor, 0x0180);
    // 0x0180 is 384, and 1193182 Hz / 384 is about 3107.2, which the test expects as 3107.
    EXPECT_EQ(t.frequency_hz, 3107u);
    EXPECT_EQ(t.wait_count, 0x17FFFu);
    EXPECT_TRUE(t.ended);
    EXPECT_GE(t.ticks, 4u);  // a quarter of a second
    EXPECT_LE(t.ticks, 6u);
  }
  EXPECT_EQ(bells, 2);
  // Only both bits together sound the speaker.
  port_out(0x61, port_in(0x61) | 1);
  port_out(0x61, port_in(0x61) & ~3);
  port_out(0x61, port_in(0x61) | 2);
  port_out(0x61, port_in(0x61) & ~3);
  EXPECT_EQ(host_tones().size(), 2u);
  std::string log = vpc_read_file(m.machine + "/events.log");
  EXPECT_NE(log.find("tone hz=3107 divisor=0180 ticks="), std::string::npos) << log;
  host_bell_hook = nullptr;
}

TEST(VpcMachine, FastWaitsAdvanceTheClock) {
  fast_time ft;
  vpc_machine_fixture m("");
  uint32_t t0 = bios_tick_count();
  machine_busy_wait(0x17FFF * 4);  // about one second
  uint32_t t1 = bios_tick_count();
  // Adding 0x1800B0 and taking the result modulo 0x1800B0 gives the tick difference even if the
  // count wrapped past the day's limit. One second at about 18.2 ticks per second should give 18
  // to 20 ticks.
  EXPECT_GE((t1 - t0 + 0x1800B0) % 0x1800B0, 18u);
  EXPECT_LE((t1 - t0 + 0x1800B0) % 0x1800B0, 20u);
  host_clock_advance_ms(10000);
  uint32_t t2 = bios_tick_count();
  EXPECT_GE((t2 - t1 + 0x1800B0) % 0x1800B0, 181u);
  EXPECT_LT(t2, 0x1800B0u);
}

TEST(VpcMachine, StatusWordAndEquipment) {
  vpc_machine_fixture m("[machine]\nvirtual86 = yes\ndisplay = mono\nfloppies = 2\n");
  EXPECT_EQ(machine_status_word() & 1, 1);
  // Mono display sets both bits of 0x30; without it only 0x20 is set. Two floppies give bit 0 plus
  // 0x40 (the count minus one in bits 6–7), and zero floppies clear all three bits.
  EXPECT_EQ(bios_equipment_list() & 0x30, 0x30);
  EXPECT_EQ(bios_equipment_list() & 0xC1, 0x41);
  vpc_machine_fixture n("[machine]\nfloppies = 0\n");
  EXPECT_EQ(machine_status_word() & 1, 0);
  EXPECT_EQ(bios_equipment_list() & 0x30, 0x20);
  EXPECT_EQ(bios_equipment_list() & 0xC1, 0x00);
}

// The keyboard-controller reset sequence of an update.
void reset_sequence() {
  uint8_t slave = port_in(0xA1);
  port_out(0xA1, slave | 0x10);
  uint8_t master = port_in(0x21);
  port_out(0x21, master | 0x02);
  // Polls at most 4097 times while bit 1 of port 0x64 is set. The virtual controller reads it as
  // clear, so the loop ends at once.
  for (int i = 0; i < 4097 && (port_in(0x64) & 2); ++i) {
  }
  port_out(0x64, 0xD1);
  port_out(0x60, 0xDF);
  port_out(0x21, master);
  port_out(0xA1, slave);
  port_out(0x64, 0xFE);
}

TEST(VpcMachine, ResetIsRecordedWhenItDoesNotExit) {
  vpc_machine_fixture m("");
  host_set_reset_exits(false);
  uint8_t master = port_in(0x21), slave = port_in(0xA1);
  reset_sequence();
  EXPECT_EQ(host_events().back(), "reset");
  EXPECT_EQ(host_port_value(0x60), 0xDF);
  EXPECT_EQ(port_in(0x21), master);
  EXPECT_EQ(port_in(0xA1), slave);
  host_set_reset_exits(true);
}

TEST(VpcMachineDeathTest, ResetPowersTheMachineOffWithStatus4) {
  vpc_machine_fixture m("");
  EXPECT_EXIT(reset_sequence(), testing::ExitedWithCode(4), "korvane: the machine was reset");
  // The child's log lines reach the parent through events.log on disk.
  EXPECT_EQ(vpc_read_file(m.machine + "/events.log"), "boot machine=" + m.machine + "\nreset\n");
}

void alarm_without_terminal() {
  // Standard input from /dev/null, so no terminal is found. The endless loop can only end by the
  // host's own exit with status 3.
  int fd = open("/dev/null", O_RDONLY);
  dup2(fd, 0);
  set_divisor(0x4002);
  for (;;) beep(0x17FFF, 0x2FFFE);
}

TEST(VpcMachineDeathTest, FailureAlarmWithoutTerminalExitsWithStatus3) {
  fast_time ft;
  vpc_machine_fixture m("");
  EXPECT_EXIT(alarm_without_terminal(), testing::ExitedWithCode(3),
              "korvane: failure alarm sounding; the machine must be reset");
  EXPECT_EQ(vpc_read_file(m.machine + "/events.log"), "boot machine=" + m.machine + "\nalarm\n");
}

TEST(VpcMachine, OtherPortsAreHarmless) {
  vpc_machine_fixture m("");
  port_out(0x3F8, 0x55);
  // An unknown port reads as 0xFF.
  EXPECT_EQ(port_in(0x3F8), 0xFF);
  EXPECT_EQ(port_in(0x64) & 2, 0);
}

}  // namespace

namespace {

// Runs `body` in a child on a terminal, as a program started from one (its
// console opens the terminal on first use); returns what the child wrote to
// the terminal and its exit status.
template <class F>
std::pair<std::string, int> on_a_terminal(F body, bool as_program = true) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    console_close();  // whatever tests before left open
    if (as_program) console_auto_open();
    body();
    // _exit skips the test framework's exit handlers in the child.
    _exit(0);
  }
  std::string out;
  char buf[256];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    // Ends on EOF, or on the read error the master gives once the child has gone.
    if (n <= 0) break;
    out.append(buf, (size_t)n);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  // Killed by a signal is reported as -1.
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(VpcMachine, SpeakerRingsTheTerminalBell) {
  fast_time ft;
  vpc_machine_fixture m("");
  auto [out, status] = on_a_terminal([] {
    set_divisor(0x0180);
    beep(0x17FFF, 0x2FFFE);
    beep(0x17FFF, 0x2FFFE);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 2);
}

TEST(VpcMachine, AlarmOnATerminalRingsInsteadOfPoweringOff) {
  fast_time ft;  // the alarm keeps its real rhythm on a terminal all the same
  vpc_machine_fixture m("");
  auto [out, status] = on_a_terminal([] {
    set_divisor(0x4002);
    for (int i = 0; i < 3; ++i) beep(0x17FFF / 8, 0x2FFFE / 8);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 3);
  std::string log = vpc_read_file(m.machine + "/events.log");
  EXPECT_NE(log.find("\nalarm\ntone hz=73 divisor=4002"), std::string::npos) << log;
}

TEST(VpcMachine, TestsRunFromATerminalSeeNoTerminal) {
  // Code run in-process by a test is never on a terminal, whether the tests
  // were started from one or from CI: the alarm powers off, as without one.
  fast_time ft;
  vpc_machine_fixture m("");
  auto [out, status] = on_a_terminal(
      [] {
        set_divisor(0x4002);
        beep(0x17FFF, 0x2FFFE);
      },
      false);
  EXPECT_EQ(status, 3);
  EXPECT_NE(out.find("failure alarm sounding"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 0);
}

}  // namespace
