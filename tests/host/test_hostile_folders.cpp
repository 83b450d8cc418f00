// korvane and tarnvik as whole programs on hostile machine folders: FIFOs,
// devices and links where files should be, device names and ".." in the
// profile, endless files, an area file that cannot be written. Each run ends
// in one clear message (or goes on as if the odd file were not there), never
// hangs (a timeout bounds every run) and writes nothing outside its folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct folders {
  kvtest::temp_dir dir;
  // These paths are built from dir, so dir must stay declared before them; members are initialised
  // in the order they are declared.
  fs::path m = dir / "m", start = dir / "start", outside = dir / "outside";
  // A/ is the machine's floppy folder, start/ is the working directory of every run, and
  // outside/precious is the file that no run may touch.
  folders() {
    fs::create_directories(m / "A");
    fs::create_directories(start);
    kvtest::write_file(outside / "precious", "precious bytes");
  }
};

// Every entry under a folder (links not followed): its kind and bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // symlink_status does not follow links. A link is therefore recorded by where it points, and a
    // FIFO or device by its type number, without being opened or read.
    fs::file_status st = it->symlink_status();
    std::string what = st.type() == fs::file_type::regular ? "file:" + kvtest::read_file(it->path())
                       : st.type() == fs::file_type::symlink ? "link:" + fs::read_symlink(it->path()).string()
                                                              : "other:" + std::to_string((int)st.type());
    // Keys are paths relative to root, so two snapshots of the same folder compare equal unless an
    // entry was added, removed or changed.
    out[fs::relative(it->path(), root).string()] = what;
  }
  return out;
}

// An ASSERT inside a helper returns only from the helper; the test records the failure and carries
// on with that row.
void fifo(const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0) << p; }

// A one-file image of a 64 KB area of type 1.
std::string image(char fill) {
  // The header's data length of 65536 matches the fill that follows it, so the image is complete.
  return kvtest::header_bytes(kvtest::make_header("Hostile", 1, 65536, 0, 65536, true)) +
         std::string(65536, fill);
}

// One 64 KB area of type 1, the size that image() builds.
const char* const area_ini = "[area 1]\nsize = 65536\n";
const char* const exit_keys = "key 1C0D\nkey 5000\nkey 5000\nkey 5000\nkey 1C0D\n";  // title, Exit Program
const char* const alarm = "korvane: failure alarm sounding; the machine must be reset\n";

struct row {
  const char* what;
  bool korvane;                        // else tarnvik
  std::vector<std::string> args;
  std::string ini;                     // machine.ini ("" when `plant` makes it)
  std::function<void(folders&)> plant;
  std::string keys;                    // korvane's input; "@dev" reads /dev/zero
  // The exit status the run must end with, compared exactly.
  int status;
  std::string err;                     // standard error; "@M" is the machine folder
  std::string out_has = "";            // in standard output
  std::function<void(folders&)> check = nullptr;  // more to check afterwards
};

TEST(HostileFolders, OneClearMessageNoHangNothingWrittenOutside) {
  const std::string not_file = ": not a file (a FIFO or a device?)\n";
  const std::string a_link = ": a link; the machine uses only files of its own folder\n";
  const std::string area_bytes(65536, 'a');
  const row rows[] = {
      {"machine.ini a FIFO", true, {}, "", [](folders& f) { fifo(f.m / "machine.ini"); }, "", 2,
       "korvane: @M/machine.ini" + not_file},
      {"machine.ini a FIFO, tarnvik booting for A:", false, {"A:\\X.BIO"}, "",
       [](folders& f) { fifo(f.m / "machine.ini"); }, "", 2, "tarnvik: @M/machine.ini" + not_file},
      {"machine.ini an endless device", true, {}, "",
       [](folders& f) { fs::create_symlink("/dev/zero", f.m / "machine.ini"); }, "", 2,
       "korvane: @M/machine.ini" + not_file},
      {"events.log a FIFO", true, {}, area_ini, [](folders& f) { fifo(f.m / "events.log"); }, "", 2,
       "korvane: @M/events.log" + not_file},
      {"events.log a link out", true, {}, area_ini,
       [](folders& f) { fs::create_symlink(f.outside / "precious", f.m / "events.log"); }, "", 2,
       "korvane: @M/events.log" + a_link},
      {"area file a FIFO", true, {}, area_ini, [](folders& f) { fifo(f.m / "area1.bin"); }, "", 2,
       "korvane: @M/machine.ini:1: area file @M/area1.bin" + not_file},
      {"area file a link out", false, {"A:\\X.BIO"}, area_ini,
       [&](folders& f) {
         // The target outside holds a full 64 KB area, so the run must refuse the link because it
         // is a link, not because of its contents.
         kvtest::write_file(f.outside / "area", area_bytes);
         fs::create_symlink(f.outside / "area", f.m / "area1.bin");
       },
       "", 2, "tarnvik: @M/machine.ini:1: area file @M/area1.bin" + a_link},
      {"contents climbing out", true, {}, "[area 1]\nsize = 64\ncontents = ..\\outside\\x.bin\n", nullptr, "", 2,
       "korvane: @M/machine.ini:3: bad value \"..\\outside\\x.bin\" for contents (a path that stays in the "
       "machine folder)\n"},
      {"contents a device", false, {"A:\\X.BIO"}, "[area 1]\nsize = 64\ncontents = CON\n", nullptr, "", 2,
       "tarnvik: @M/machine.ini:3: bad value \"CON\" for contents (a file name, not a device)\n"},
      {"floppy folder a link out", false, {"A:\\X.BIO"}, area_ini,
       [](folders& f) {
         // create_symlink fails on a path that already exists, so the empty A folder made by
         // folders() is removed first.
         fs::remove(f.m / "A");
         fs::create_symlink(f.outside, f.m / "A");
       },
       "", 2, "tarnvik: @M/A: the floppy folder is a link; the machine's drives are folders of its own\n"},
      {"splash picture a FIFO: the text title instead", true, {}, area_ini,
       [](folders& f) { fifo(f.start / "korva30.pcx"); }, exit_keys, 0, ""},
      {"image a FIFO", false, {"FIFO.BIO"}, area_ini, [](folders& f) { fifo(f.start / "FIFO.BIO"); }, "", 1, "",
       "File not found\n"},
      {"image an endless device", false, {"ZERO.BIO"}, area_ini,
       [](folders& f) { fs::create_symlink("/dev/zero", f.start / "ZERO.BIO"); }, "", 1, "", "File not found\n"},
      {"image a link inside: read through it", false, {"LINK.BIO"}, area_ini,
       [](folders& f) {
         kvtest::write_file(f.start / "REAL.BIO", image('i'));
         // The relative target resolves next to the link, inside start/, so this link stays within
         // the folder and is read through.
         fs::create_symlink("REAL.BIO", f.start / "LINK.BIO");
       },
       "", 0, "", "Image Title: Hostile\n"},
      {"recovery file a FIFO", true, {}, std::string("[service]\nrecovery = 1\n") + area_ini,
       [](folders& f) { fifo(f.m / "A" / "BIOS.REC"); }, "", 3, alarm},
      {"input script an endless device", true, {}, area_ini, nullptr, "@dev", 5,
       "korvane: /dev/zero: not a file\n"},
      {"area file that cannot be written: the recovery fails, the area stays", true, {"ulimit"},
       std::string("[service]\nrecovery = 1\n") + area_ini,
       [&](folders& f) {
         // A full area file and a recovery image on the floppy make the recovery run. The
         // file-size limit set further down makes its write fail part-way.
         kvtest::write_file(f.m / "area1.bin", area_bytes);
         kvtest::write_file(f.m / "A" / "BIOS.REC", image('r'));
       },
       "", 3, alarm, "",
       [&](folders& f) {
         // The refused write must leave the old area bytes as they were.
         EXPECT_EQ(kvtest::read_file(f.m / "area1.bin"), area_bytes);
         std::string events = kvtest::read_file(f.m / "events.log");
         // The event log line must carry the erase's result and the system's text for the refused
         // write.
         EXPECT_NE(events.find("fn=erase unattended=1 area=1 result=1 (area file " + f.m.string() +
                               "/area1.bin: File too large)"),
                   std::string::npos)
             << events;
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row gets a fresh temporary folder, so no file from one row reaches the next.
    folders f;
    // Rows with an empty ini leave machine.ini to their plant step, which makes it a FIFO or a
    // link.
    if (!r.ini.empty()) kvtest::write_file(f.m / "machine.ini", r.ini);
    if (r.plant) r.plant(f);
    // The snapshot is taken after planting, so files that a row puts outside on purpose are part
    // of the baseline.
    auto outside_before = snapshot(f.outside);
    std::vector<std::string> env = {"KORVANE_MACHINE=" + f.m.string()};
    // "@dev" points the input straight at /dev/zero. Any other non-empty keys go through keys.txt,
    // which the top-level check below allows.
    if (r.keys == "@dev") {
      env.push_back("KORVANE_INPUT=/dev/zero");
    } else if (!r.keys.empty()) {
      kvtest::write_file(f.dir / "keys.txt", r.keys);
      env.push_back("KORVANE_INPUT=" + (f.dir / "keys.txt").string());
    }
    std::string program = r.korvane ? KORVANE_BIN : TARNVIK_BIN;
    std::vector<std::string> args = r.args;
    if (!args.empty() && args[0] == "ulimit") {
      // Files may not grow beyond 32 KB: every write into the 64 KB area
      // file is refused part-way, whoever runs the test.
      args = {"-c", "ulimit -f 32 && exec \"$0\"", program};
      program = "/bin/sh";
    }
    // The last argument bounds the run at 20 seconds.
    kvtest::run_result res = kvtest::run_program(program, args, f.start, env, 20);
    // 128 + 9 is the status of a run ended by signal 9, which the message takes to be the kill
    // after the timeout.
    ASSERT_NE(res.status, 128 + 9) << "killed after 20 s: a hang";
    EXPECT_EQ(res.status, r.status) << res.err;
    std::string want = r.err;
    // Every "@M" in the expected text is replaced by this row's machine folder path before the
    // exact comparison.
    for (size_t at; (at = want.find("@M")) != std::string::npos;) want.replace(at, 2, f.m.string());
    EXPECT_EQ(res.err, want);
    if (!r.out_has.empty()) EXPECT_NE(res.out.find(r.out_has), std::string::npos) << res.out;
    EXPECT_EQ(snapshot(f.outside), outside_before) << "a byte written outside the folders";
    std::vector<std::string> top;
    // Only the direct entries of the temporary folder are listed and sorted, so any file the run
    // left beside the three folders shows up. keys.txt sorts before "m", so it goes at the front.
    for (const auto& e : fs::directory_iterator(f.dir.path())) top.push_back(e.path().filename().string());
    std::sort(top.begin(), top.end());
    std::vector<std::string> expected = {"m", "outside", "start"};
    if (fs::exists(f.dir / "keys.txt")) expected.insert(expected.begin(), "keys.txt");
    EXPECT_EQ(top, expected);
    // Checks specific to the row run last, after the shared ones.
    if (r.check) r.check(f);
  }
}

}  // namespace
