// The virtual PC seen from outside: the programs run on machine folders made
// for each case, with no terminal on standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_vpc_util.h"

namespace {

// status stays -1 until the child has been waited for; out and err hold what the child wrote to
// standard output and standard error.
struct run_result {
  int status = -1;
  std::string out, err;
};

// Forks a child with /dev/null as standard input and files as standard output and error. The child
// moves to `cwd`, sets KORVANE_MACHINE, drops KORVANE_FAST_TIME and execs the program. 126 means
// chdir failed and 127 means exec failed. A signal gives 128 plus its number, e.g. SIGKILL (9)
// gives 137. The files are read only after waitpid, so they are complete.
run_result run(const std::string& program, const std::vector<std::string>& args,
               const std::string& machine, const std::string& cwd) {
  vpc_temp_dir io;
  std::string out = io / "out", err = io / "err";
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("KORVANE_MACHINE", machine.c_str(), 1);
    unsetenv("KORVANE_FAST_TIME");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  run_result r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = vpc_read_file(out);
  r.err = vpc_read_file(err);
  return r;
}

// The profile goes in dir/machine, and the empty folder dir/start serves as the working directory
// the programs are run in.
struct machine_folder {
  vpc_temp_dir dir;
  std::string path, c;
  explicit machine_folder(const std::string& ini) {
    path = dir / "machine";
    c = dir / "start";
    vpc_write_file(path + "/machine.ini", ini);
    std::filesystem::create_directories(c);
  }
};

TEST(VpcPrograms, BadProfileStopsKorvaneWithStatus2) {
  machine_folder m("[machine]\nfloppies = 1\ncolour = blue\n");
  run_result r = run(KORVANE_BIN, {}, m.path, m.c);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "korvane: " + m.path + "/machine.ini:3: unknown key \"colour\" in [machine]\n");
}

TEST(VpcPrograms, MissingProfileStopsKorvaneWithStatus2) {
  vpc_temp_dir dir;
  run_result r = run(KORVANE_BIN, {}, dir / "nowhere", dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("nowhere/machine.ini: cannot read the machine profile"), std::string::npos) << r.err;
}

// floppies = 7 is a bad value, but tarnvik reads the profile only when a path on A: needs the
// machine. With a file on C: it runs with an empty standard error.
TEST(VpcPrograms, TarnvikBootsTheMachineOnlyWhenItNeedsIt) {
  machine_folder m("[machine]\nfloppies = 7\n");
  // A file on C: needs no machine: tarnvik runs (and says what it thinks of it).
  vpc_write_file(m.c + "/empty.bio", "");
  run_result r = run(TARNVIK_BIN, {"EMPTY.BIO"}, m.path, m.c);
  EXPECT_NE(r.status, 2);
  EXPECT_EQ(r.err, "");
  // A file on A: does, and the bad profile stops it there.
  r = run(TARNVIK_BIN, {"A:\\X.BIO"}, m.path, m.c);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("machine.ini:2: bad value \"7\" for floppies"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.rfind("tarnvik: ", 0), 0u) << "under its own name: " << r.err;
}

// FLASHSVC refuses a profile over 8192 bytes on DOS; the virtual PC as well.
TEST(VpcPrograms, ProfileOver8192BytesIsRefusedAsOnDos) {
  // Builds profiles of exactly 8192 and 8193 bytes from comment lines of at most 60 x's. Each line
  // is cut to leave room for its newline: with 5 bytes to go, "; xxxxx" is cut to "; xx", and with
  // its "\n" makes 5.
  const std::string head = "[service]\nsystem_id = AB\n";
  for (size_t size : {8192u, 8193u}) {
    SCOPED_TRACE(size);
    std::string ini = head;
    while (ini.size() < size) {
      std::string line = "; " + std::string(std::min<size_t>(60, size - ini.size()), 'x');
      line.resize(std::min(line.size(), size - ini.size() - 1));
      ini += line + "\n";
    }
    ASSERT_EQ(ini.size(), size);
    machine_folder m(ini);
    // At 8192 bytes the profile is accepted, and korvane stops at the argument "/x" with status 1.
    run_result r = run(KORVANE_BIN, {"/x"}, m.path, m.c);
    if (size == 8192) {
      EXPECT_EQ(r.status, 1) << r.err;  // the usage: the machine started
    } else {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "korvane: " + m.path + "/machine.ini: the profile is over 8192 bytes\n");
    }
  }
}

// machine.ini is replaced by a folder, so the path exists but cannot be read as a file. The error
// must start with tarnvik's own name and the path, and mention korvane nowhere.
TEST(VpcPrograms, TarnvikReportsAnUnreadableProfileUnderItsOwnName) {
  machine_folder m("");
  std::filesystem::remove(m.path + "/machine.ini");
  std::filesystem::create_directories(m.path + "/machine.ini");  // there, but no file to read
  run_result r = run(TARNVIK_BIN, {"A:\\X.BIO"}, m.path, m.c);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("tarnvik: " + m.path + "/machine.ini", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("korvane"), std::string::npos) << r.err;
}

// The same host file is reached through a plain host path and through "Z:" followed by the path in
// upper case; both must give the same output and status.
TEST(VpcPrograms, HostPathsReachTheHostFiles) {
  machine_folder m("");
  vpc_write_file(m.dir / "elsewhere/Image.Bio", std::string(128, '\0'));
  run_result a = run(TARNVIK_BIN, {m.dir / "elsewhere/Image.Bio"}, m.path, m.c);
  run_result b = run(TARNVIK_BIN, {"Z:" + m.dir.path + "/ELSEWHERE/IMAGE.BIO"}, m.path, m.c);
  run_result c = run(TARNVIK_BIN, {"C:\\..\\elsewhere\\Image.Bio"}, m.path, m.c);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.status, b.status);
  EXPECT_NE(a.out, c.out);  // C:\.. is C:\, where there is no such file
}

// With present = no, korvane exits 3 with the alarm message. The log holds the boot line, the
// service info call answered with carry, and then the alarm.
TEST(VpcPrograms, MissingServiceSoundsTheAlarmAndPowersOff) {
  machine_folder m("[service]\npresent = no\n");
  run_result r = run(KORVANE_BIN, {}, m.path, m.c);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "korvane: failure alarm sounding; the machine must be reset\n");
  std::string log = vpc_read_file(m.path + "/events.log");
  EXPECT_EQ(log, "boot machine=" + m.path + "\nservice info carry\nalarm\n");
}

TEST(VpcPrograms, DemoMachineAreasAndEvents) {
  vpc_temp_dir dir;
  ASSERT_EQ(host_demo_machine_create(dir / "demo"), "");
  // Past the title screen, then "Exit Program", the last main menu entry.
  vpc_write_file(dir / "keys", "key 1C0D\nkey 5000\nkey 5000\nkey 5000\nkey 1C0D\n");
  // The variable is set in this process before run forks, so the child inherits it; run itself
  // changes only KORVANE_MACHINE and KORVANE_FAST_TIME.
  setenv("KORVANE_INPUT", (dir / "keys").c_str(), 1);
  run_result r = run(KORVANE_BIN, {}, dir / "demo", dir.path);
  unsetenv("KORVANE_INPUT");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  std::string log = vpc_read_file(dir / "demo/events.log");
  // The demo has four areas, so asking for area 4 succeeds and area 5 fails.
  EXPECT_NE(log.find("service area n=4 result=0\nservice area n=5 result=1\n"), std::string::npos) << log;
  for (const char* f : {"area1.bin", "area2.bin", "area3.bin", "area4.bin"})
    EXPECT_TRUE(std::filesystem::exists(dir / ("demo/" + std::string(f))));
}

}  // namespace
