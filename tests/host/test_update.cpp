// The update operation and the unattended recovery as whole-program runs of
// korvane on the virtual PC: the routine calls in events.log, the area file
// byte for byte, the exit status, the speaker, and what the program left
// allocated. Every failure that comes before the erase must leave the area
// file exactly as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/machine_profile.h"
#include "korvane/flash/update.h"
#include "korvane/image/image_chain.h"
#include "platform/flash_routine.h"
#include "platform/platform.h"
#include "test_support.h"
#include "test_vpc_util.h"

namespace fs = std::filesystem;

namespace {

const char alarm_line[] = "korvane: failure alarm sounding; the machine must be reset\n";
const char reset_line[] = "korvane: the machine was reset\n";

// Data that differs from offset to offset and from one `seed` to the next.
std::string pattern(uint32_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (uint32_t i = 0; i < size; ++i) s[i] = (char)((i * (seed * 2 + 7) + (i >> 9) + seed * 31) & 0xFF);
  return s;
}

// The files of an image chain over `data`, 64 KB a file: the first named
// `names[0]`, each header naming the next.
std::vector<std::string> chain_files(const std::vector<std::string>& names, uint8_t type,
                                     const std::string& data) {
  std::vector<std::string> files;
  uint32_t piece = 65536;
  for (size_t k = 0; k < names.size(); ++k) {
    uint32_t start = (uint32_t)k * piece;
    bool last = k + 1 == names.size();
    uint32_t len = last ? (uint32_t)data.size() - start : piece;
    area_image h = kvtest::make_header("Test image", type, (uint32_t)data.size(), start, len, last,
                                       last ? "" : names[k + 1].c_str());
    files.push_back(kvtest::header_bytes(h) + data.substr(start, len));
  }
  return files;
}

// A 32-bit field of a header in an image file's bytes.
std::string with_u32(std::string file, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) file[at + i] = (char)(v >> (8 * i));
  return file;
}
enum { at_title = 0, at_start = 80, at_length = 84, at_type = 88 };

// Ways a chain of image files goes wrong that only reading every file shows:
// what a killed save, a mixed copy or another writer leaves. Each takes the
// chain's files and spoils them.
struct broken_chain {
  const char* what;
  void (*spoil)(std::vector<std::string>& files);
};
const broken_chain broken_chains[] = {
    {"second file 16 bytes short", [](std::vector<std::string>& f) { f[1].resize(f[1].size() - 16); }},
    {"last file 1 byte short", [](std::vector<std::string>& f) { f.back().resize(f.back().size() - 1); }},
    {"second file 16 bytes long", [](std::vector<std::string>& f) { f[1] += std::string(16, 'x'); }},
    {"last file of another type", [](std::vector<std::string>& f) { f.back()[at_type] = 3; }},
    {"second file starts outside the area", [](std::vector<std::string>& f) { f[1] = with_u32(f[1], at_start, 0x100000); }},
    {"second file repeats start 0", [](std::vector<std::string>& f) { f[1] = with_u32(f[1], at_start, 0); }},
    {"last file from another save", [](std::vector<std::string>& f) { f.back().replace(at_title, 5, "Other"); }},
    {"one file without data", [](std::vector<std::string>& f) {
       f.resize(1);
       f[0] = with_u32(f[0].substr(0, 128), at_length, 0);
       f[0][89] = (char)0xFF;
     }},
};

// An override routine file: a header with "FLASH" and "OVERRIDE", then
// `length` bytes holding the routine named `name` (padded with NOPs).
std::string override_file(const char* name, uint32_t length, uint32_t declared = 0) {
  area_image h = kvtest::make_header("override", 1, 0, 0, declared ? declared : length, true);
  std::memcpy(h.bios_res_str, "OVERRIDE", 8);
  std::string routine(length, '\x90');
  uint8_t code[flash_routine_size_min];
  flash_routine_build(code, name);
  routine.replace(0, sizeof code, (const char*)code, sizeof code);
  return kvtest::header_bytes(h) + routine;
}

struct run_outcome {
  kvtest::run_result r;
  std::string events;
  std::vector<std::string> routine_calls;  // "routine ..." lines
  std::vector<std::string> tones;          // "tone ..." lines
  std::string end;                         // the "end ..." line, if the program returned
};

// A machine folder (m/, with its floppy m/A) and a folder for drive C: (c/).
struct machine {
  kvtest::temp_dir dir;
  fs::path m, a, c;

  explicit machine(const std::string& ini) {
    m = dir / "m";
    a = m / "A";
    c = dir / "c";
    fs::create_directories(a);
    fs::create_directories(c);
    kvtest::write_file(m / "machine.ini", ini);
  }
  // Area files made here before the first boot, so a test knows what they held.
  void area(int n, const std::string& bytes) {
    kvtest::write_file(m / ("area" + std::to_string(n) + ".bin"), bytes);
  }
  std::string area(int n) const { return kvtest::read_file(m / ("area" + std::to_string(n) + ".bin")); }
  void files(const fs::path& folder, const std::vector<std::string>& names,
             const std::vector<std::string>& contents) {
    for (size_t i = 0; i < names.size(); ++i) kvtest::write_file(folder / names[i], contents[i]);
  }
  run_outcome run(const std::vector<std::string>& args, const std::string& script = "") {
    std::vector<std::string> env = {"KORVANE_MACHINE=" + m.string()};
    if (!script.empty()) {
      kvtest::write_file(dir / "input.txt", script);
      env.push_back("KORVANE_INPUT=" + (dir / "input.txt").string());
    }
    run_outcome o;
    o.r = kvtest::run_program(KORVANE_BIN, args, c, env);
    o.events = kvtest::read_file(m / "events.log");
    std::istringstream in(o.events);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("routine ", 0) == 0) o.routine_calls.push_back(line);
      if (line.rfind("tone ", 0) == 0) o.tones.push_back(line);
      if (line.rfind("end ", 0) == 0) o.end = line;
    }
    return o;
  }
};

std::string events_of(const run_outcome& o) { return "events.log:\n" + o.events; }

// A recovery image on A: for a 128 KB area: `first` and a second file.
void recovery_image(machine& mc, const std::string& first, uint8_t type, const std::string& data) {
  std::vector<std::string> names = {first, "PART2.REC"};
  mc.files(mc.a, names, chain_files(names, type, data));
}

const std::string area_ini = "[service]\nrecovery = 1\n[area 1]\nsize = 131072\n";

// ---------------------------------------------------------------- recovery

TEST(Recovery, ProgramsTheFirstAreaFromTheSystemsOwnFileWithTwoBeeps) {
  machine mc(area_ini);
  std::string before = pattern(131072, 1), data = pattern(131072, 2);
  mc.area(1, before);
  mc.files(mc.a, {"BIOSDEMO.REC", "PART2.REC"}, chain_files({"BIOSDEMO.REC", "PART2.REC"}, 1, data));
  mc.files(mc.a, {"BIOS.REC", "OTHER2.REC"}, chain_files({"BIOS.REC", "OTHER2.REC"}, 1, pattern(131072, 3)));
  run_outcome o = mc.run({});
  EXPECT_EQ(o.r.status, 0) << o.r.err;
  EXPECT_EQ(o.r.out, "");
  EXPECT_EQ(o.r.out.find("\x1b["), std::string::npos);
  EXPECT_TRUE(mc.area(1) == data) << "the area holds the image of A:\\BIOSDEMO.REC";
  ASSERT_EQ(o.routine_calls.size(), 3u) << events_of(o);
  EXPECT_EQ(o.routine_calls[0], "routine name=standard fn=erase unattended=1 area=1 result=0");
  EXPECT_EQ(o.routine_calls[1],
            "routine name=standard fn=program unattended=1 area=1 start=0 len=65536 result=0");
  EXPECT_EQ(o.routine_calls[2],
            "routine name=standard fn=program unattended=1 area=1 start=65536 len=65536 result=0");
  ASSERT_EQ(o.tones.size(), 2u) << events_of(o);
  for (const std::string& t : o.tones) EXPECT_EQ(t.rfind("tone hz=3107 divisor=0180", 0), 0u) << t;
  EXPECT_EQ(o.end, "end status=0 far_used=0 files_open=0");
  EXPECT_EQ(o.events.find("\nreset\n"), std::string::npos);
}

TEST(Recovery, WithoutTheSystemsFileTakesBiosRec) {
  machine mc(area_ini + "[area 2]\ntype = 3\nsize = 65536\n");
  std::string data = pattern(131072, 4);
  mc.area(1, pattern(131072, 1));
  recovery_image(mc, "BIOS.REC", 1, data);
  run_outcome o = mc.run({});
  EXPECT_EQ(o.r.status, 0) << o.r.err;
  EXPECT_TRUE(mc.area(1) == data);
  ASSERT_EQ(o.routine_calls.size(), 3u) << events_of(o);
}

TEST(Recovery, LoadAllAreaIsProgrammedInOneCall) {
  machine mc("[service]\nrecovery = 1\n[area 1]\nsize = 196608\nload_all = 1\n");
  std::string data = pattern(196608, 5);
  mc.area(1, pattern(196608, 1));
  std::vector<std::string> names = {"BIOSDEMO.REC", "B2.REC", "B3.REC"};
  mc.files(mc.a, names, chain_files(names, 1, data));
  run_outcome o = mc.run({});
  EXPECT_EQ(o.r.status, 0) << o.r.err;
  EXPECT_TRUE(mc.area(1) == data);
  ASSERT_EQ(o.routine_calls.size(), 2u) << events_of(o);
  EXPECT_EQ(o.routine_calls[1],
            "routine name=standard fn=program unattended=1 area=1 start=0 len=196608 result=0");
  EXPECT_EQ(o.end, "end status=0 far_used=0 files_open=0");
}

// A recovery that the service lets through, whatever the fault.
TEST(Recovery, FaultsThatDoNotStopIt) {
  struct row { const char* faults; std::vector<std::string> args; };
  for (const row& r : std::vector<row>{
           {"prepare_status = 6", {}},
           {"prepare_status = 1", {"/f"}},
           {"reserve_kb = 100", {}},     // 460 KB of memory hold the reserve
           {"before_reset = yes", {}},  // a recovery never resets, so never calls it
           {"routine_size = 4096", {}},
       }) {
    machine mc(area_ini + "[faults]\n" + r.faults + "\n");
    std::string data = pattern(131072, 6);
    mc.area(1, pattern(131072, 1));
    recovery_image(mc, "BIOS.REC", 1, data);
    run_outcome o = mc.run(r.args);
    EXPECT_EQ(o.r.status, 0) << r.faults << "\n" << o.r.err;
    EXPECT_TRUE(mc.area(1) == data) << r.faults;
    EXPECT_EQ(o.routine_calls.size(), 3u) << r.faults << events_of(o);
    EXPECT_EQ(o.events.find("fn=before_reset"), std::string::npos) << r.faults;
    EXPECT_EQ(o.end, "end status=0 far_used=0 files_open=0") << r.faults;
  }
}

// Every failure of a recovery sounds the endless alarm (exit 3 without a
// terminal). Those before the erase leave the area as it was.
TEST(Recovery, EveryFailureBeforeTheEraseSoundsTheAlarmAndLeavesTheAreaAlone) {
  struct row {
    const char* what;
    std::string ini;
    std::vector<std::string> args;
    bool image = true;
    uint8_t type = 1;
  };
  const std::string rec = "[service]\nrecovery = 1\n";
  for (const row& r : std::vector<row>{
           {"no recovery file", area_ini, {}, false},
           {"image of another type", area_ini, {}, true, 3},
           {"no area in the table", rec + "[area 1]\nsize = 131072\nfile = 0\n", {}},
           {"no area at all", rec, {}},
           {"verdict 1", area_ini + "[faults]\nprepare_status = 1\n", {}},
           {"verdict 2 with /f", area_ini + "[faults]\nprepare_status = 2\n", {"/f"}},
           {"verdict 3", area_ini + "[faults]\nprepare_status = 3\n", {}},
           {"verdict 4", area_ini + "[faults]\nprepare_status = 4\n", {}},
           {"verdict 5 with /f", area_ini + "[faults]\nprepare_status = 5\n", {"/f"}},
           {"service carry", area_ini + "[faults]\nprepare_carry = yes\n", {}},
           {"service carry with /f", area_ini + "[faults]\nprepare_carry = yes\n", {"/f"}},
           {"no routine", area_ini + "[faults]\nroutine_size = 0\n", {}},
           {"routine too short to run", area_ini + "[faults]\nroutine_size = 16\n", {}},
           {"reserve too big", area_ini + "[faults]\nreserve_kb = 400\n[machine]\nmemory_kb = 420\n", {}},
           {"no memory for the routine", area_ini + "[machine]\nmemory_kb = 65\n", {}},
           {"erase fails", area_ini + "[faults]\nerase_fails = 1\n", {}},
           {"no override file", area_ini, {"/$"}},
       }) {
    machine mc(r.ini);
    std::string before = pattern(131072, 1);
    if (r.ini.find("[area 1]") != std::string::npos) mc.area(1, before);
    if (r.image) recovery_image(mc, "BIOS.REC", r.type, pattern(131072, 7));
    run_outcome o = mc.run(r.args);
    EXPECT_EQ(o.r.status, 3) << r.what << "\n" << o.r.err;
    EXPECT_EQ(o.r.err, alarm_line) << r.what;
    EXPECT_EQ(o.r.out, "") << r.what;
    if (r.ini.find("[area 1]") != std::string::npos)
      EXPECT_TRUE(mc.area(1) == before) << r.what << ": the area was changed";
    for (const std::string& call : o.routine_calls)
      EXPECT_EQ(call.find("fn=program"), std::string::npos) << r.what << ": " << call;
    bool erased = o.events.find("fn=erase unattended=1 area=1 result=0") != std::string::npos;
    EXPECT_FALSE(erased) << r.what << events_of(o);
  }
}

TEST(Recovery, FailuresWhileProgrammingSoundTheAlarm) {
  for (const char* fault : {"program_fails = 1", "program_fails = 2", "verify_fails = 2"}) {
    machine mc(area_ini + "[faults]\n" + fault + "\n");
    mc.area(1, pattern(131072, 1));
    mc.files(mc.a, {"BIOSDEMO.REC", "B2.REC"}, chain_files({"BIOSDEMO.REC", "B2.REC"}, 1, pattern(131072, 8)));
    run_outcome o = mc.run({});
    EXPECT_EQ(o.r.status, 3) << fault;
    EXPECT_EQ(o.r.err, alarm_line) << fault;
    EXPECT_TRUE(o.tones.empty() || o.tones.back().find("divisor=0180") == std::string::npos)
        << fault << ": no done signal";
  }
}

// ---------------------------------------------------------------- override

TEST(Recovery, OverrideRoutineFromTheCurrentDirectoryRunsInstead) {
  // Shorter than the service's routine, and longer (the buffer grows).
  for (uint32_t length : {1024u, 4096u, 32752u}) {
    machine mc(area_ini);
    std::string data = pattern(131072, 9);
    mc.area(1, pattern(131072, 1));
    mc.files(mc.a, {"BIOSDEMO.REC", "B2.REC"}, chain_files({"BIOSDEMO.REC", "B2.REC"}, 1, data));
    kvtest::write_file(mc.c / "BIOSDEMO.TBL", override_file("override", length));
    run_outcome o = mc.run({"/$"});
    EXPECT_EQ(o.r.status, 0) << length << o.r.err;
    EXPECT_TRUE(mc.area(1) == data) << length;
    ASSERT_EQ(o.routine_calls.size(), 3u) << length << events_of(o);
    for (const std::string& call : o.routine_calls)
      EXPECT_EQ(call.rfind("routine name=override fn=", 0), 0u) << call;
    EXPECT_EQ(o.end, "end status=0 far_used=0 files_open=0") << length;
  }
}

TEST(Recovery, OverrideWithoutRecoveryRequestHasNoEffect) {
  machine mc("[area 1]\nsize = 131072\n");
  kvtest::write_file(mc.c / "BIOSDEMO.TBL", "not even a header");
  // The title, then "Exit Program" in the main menu.
  run_outcome o = mc.run({"/$"}, "key 1C0D\nkey 5000\nkey 5000\nkey 5000\nkey 1C0D\n");
  EXPECT_EQ(o.r.status, 0) << o.r.err;
  EXPECT_TRUE(o.routine_calls.empty()) << events_of(o);
  EXPECT_EQ(o.r.err.find("alarm"), std::string::npos);
}

TEST(Recovery, BadOverrideFilesSoundTheAlarmBeforeTheErase) {
  struct row { const char* what; std::string file; };
  std::string good = override_file("override", 1024);
  std::string no_override = good;
  std::memset(&no_override[112], 0, 8);
  std::string no_keyword = good;
  no_keyword[90] = 'X';
  for (const row& r : std::vector<row>{
           {"32768 bytes", override_file("override", 32768)},
           {"65536 bytes", override_file("override", 65536)},
           {"no OVERRIDE", no_override},
           {"no FLASH", no_keyword},
           {"short header", good.substr(0, 100)},
           {"data shorter than declared", good.substr(0, 128 + 512)},
           {"data longer than declared", good + std::string(16, '\x90')},
           {"length not in whole records", override_file("override", 1000)},
           {"no data", override_file("override", 0)},
       }) {
    machine mc(area_ini);
    std::string before = pattern(131072, 1);
    mc.area(1, before);
    recovery_image(mc, "BIOS.REC", 1, pattern(131072, 10));
    kvtest::write_file(mc.c / "BIOSDEMO.TBL", r.file);
    run_outcome o = mc.run({"/$"});
    EXPECT_EQ(o.r.status, 3) << r.what << "\n" << o.r.err;
    EXPECT_TRUE(mc.area(1) == before) << r.what;
    EXPECT_TRUE(o.routine_calls.empty()) << r.what << events_of(o);
  }
}

TEST(Recovery, ABrokenChainSoundsTheAlarmBeforeTheErase) {
  for (const broken_chain& b : broken_chains) {
    machine mc(area_ini);
    std::string before = pattern(131072, 1);
    mc.area(1, before);
    std::vector<std::string> names = {"BIOS.REC", "PART2.REC"};
    std::vector<std::string> files = chain_files(names, 1, pattern(131072, 5));
    b.spoil(files);
    names.resize(files.size());
    mc.files(mc.a, names, files);
    run_outcome o = mc.run({});
    EXPECT_EQ(o.r.status, 3) << b.what << "\n" << o.r.err;
    EXPECT_TRUE(mc.area(1) == before) << b.what;
    EXPECT_EQ(o.events.find("fn=erase"), std::string::npos) << b.what << events_of(o);
  }
}

// ---------------------------------------------------------------- interactive

// `path` typed over a file dialog's own.
std::string typed_path(const std::string& path) {
  std::string s;
  for (int i = 0; i < 100; ++i) s += "key 5300\n";
  s += "text ";
  for (char c : path) s += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return s + "\nkey 1C0D\n";
}
// Script lines from the start of korvane to the update of the first area
// from `path`: the title, "Update FLASH Memory Area from a File", the area,
// the path.
std::string to_update(const std::string& path) {
  return "key 1C0D\nkey 5000\nkey 5000\nkey 1C0D\nkey 1C0D\n" + typed_path(path);
}
const std::string confirm = "key 1C0D\n";
const std::string snap_and_close = "snap\nkey 1C0D\n";  // the message box
const std::string leave = "key 5000\nkey 1C0D\n";       // from "Update ..." to "Exit Program"
// The whole run of a save of the first area into `path` ("Saved"), and of a
// verify of it against `path` (the box snapped).
std::string save_and_leave(const std::string& path) {
  return "key 1C0D\nkey 5000\nkey 1C0D\nkey 1C0D\n" + typed_path(path) +
         "text Saved\nkey 1C0D\nkey 5000\nkey 5000\nkey 1C0D\n";
}
std::string verify_and_leave(const std::string& path) {
  return "key 1C0D\nkey 1C0D\nkey 1C0D\n" + typed_path(path) + snap_and_close + "key 4800\nkey 1C0D\n";
}

// A screen's text with the frames and runs of blanks taken out, so that a
// message wrapped in a box reads as one line.
std::string flat(const std::string& text) {
  std::string out;
  bool blank = false;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    if (c == 0xE2 && i + 2 < text.size() && (unsigned char)text[i + 1] == 0x95) {
      i += 3;  // a box-drawing character
      blank = true;
      continue;
    }
    if (c == ' ' || c == '\n' || c == '\t') {
      blank = true;
      ++i;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += text[i++];
  }
  return out;
}

std::string screens(const machine& mc) { return kvtest::read_file(mc.m / "screens.txt"); }

bool shows(const machine& mc, const std::string& message) {
  return flat(screens(mc)).find(flat(message)) != std::string::npos;
}

const char text_done[] =
    "Re-programming of the system FLASH memory has completed successfully. <ENTER> to return "
    "to the Main Menu.";
const char text_done_reboot[] =
    "Re-programming of the system FLASH memory has completed successfully. Re-boot or reset "
    "the system now for the changes to take effect. <ENTER> to Re-boot or press reset.";
const char text_not_for_system[] =
    "The selected FLASH Data File cannot be used for updating FLASH memory. Either this FLASH "
    "Data File is invalid for this system or the information contained in this File is "
    "corrupted.";
const char text_wrong_version[] =
    "The selected FLASH Data File is not the correct version to use for updating FLASH "
    "memory. Check the data file for validity.";
const char text_bad_size[] =
    "The selected FLASH Data Image has in invalid size or address. Check the FLASH Data File "
    "for validity.";
const char text_bad_type[] =
    "The selected FLASH Data Image has an invalid type. This data image cannot be used to "
    "update the selected FLASH memory area.";
const char text_video[] =
    "There is a conflict between FLASH memory and Video BIOS. There may be address conflicts "
    "between 0C0000 or 0E0000 or both. Remove add-in modules that conflict at these "
    "addresses and retry the FLASH Update.";
const char text_no_memory[] =
    "Insufficient Memory to completed specified action. Free additional memory and try again";
const char text_no_reserve[] =
    "Insufficient Memory to reserve memory requested by system BIOS. Free additional memory "
    "and try operation again";
const char text_erase[] =
    "The erasure of the FLASH memory failed. A hardware error exists in this system.";
const char text_verify[] =
    "The re-programmed area of FLASH memory failed to VERIFY. A hardware error condition "
    "exists.";
const char text_program[] =
    "The re-programming of FLASH memory FAILED. Failure of re-programming indicates a "
    "hardware error.";
const char text_chain_missing[] =
    "The selected FLASH Data Image consists of multiple data files. One of the files in this "
    "set cannot be located. This FLASH Data File series has been corrupted.";

const std::vector<std::string> sys3 = {"SYS.BIO", "SYS.BI1", "SYS.BI2"};
const std::string three_ini = "[area 1]\nsize = 196608\n";

TEST(Update, ChainIsProgrammedFileByFileIntoTheSameBuffer) {
  machine mc(three_ini);
  std::string data = pattern(196608, 11);
  mc.area(1, pattern(196608, 1));
  mc.files(mc.c, sys3, chain_files(sys3, 1, data));
  run_outcome o = mc.run({}, to_update("C:\\SYS.BIO") + confirm + snap_and_close + leave);
  EXPECT_EQ(o.r.status, 0) << o.r.err;
  EXPECT_TRUE(mc.area(1) == data);
  ASSERT_EQ(o.routine_calls.size(), 4u) << events_of(o);
  EXPECT_EQ(o.routine_calls[0], "routine name=standard fn=erase unattended=0 area=1 result=0");
  for (uint32_t k = 0; k < 3; ++k)
    EXPECT_EQ(o.routine_calls[k + 1], "routine name=standard fn=program unattended=0 area=1 start=" +
                                          std::to_string(k * 65536) + " len=65536 result=0");
  EXPECT_TRUE(shows(mc, text_done)) << screens(mc);
  EXPECT_EQ(screens(mc).find("Please Wait"), std::string::npos) << "the notice is down";
  EXPECT_EQ(o.end, "end status=0 far_used=0 files_open=0");
}

TEST(Update, LoadAllAreaTakesTheWholeChainInOneCall) {
  machine mc("[area 1]\nsize = 196608\nload_all = 1\n");
  std::string data = pattern(196608, 12);
  mc.area(1, pattern(196608, 1));
  mc.files(mc.c, sys3, chain_files(sys3, 1, data));
  run_outcome o = mc.run({}, to_update("C:\\SYS.BIO") + confirm + snap_and_close + leave);
  EXPECT_EQ(o.r.status, 0) << o.r.err;
  EXPECT_TRUE(mc.area(1) == data);
  ASSERT_EQ(o.routine_calls.size(), 2u) << events_of(o);
  EXPECT_EQ(o.routine_calls[1],
            "routine name=standard fn=program unattended=0 area=1 start=0 len=196608 result=0");
  EXPECT_EQ(o.end, "end status=0 far_used=0 files_open=0");
}

TEST(Update, AreaThatNeedsARebootResetsTheMachine) {
  for (bool before_reset : {false, true}) {
    machine mc(std::string("[area 1]\nsize = 131072\nreboot = 1\n") +
               (before_reset ? "[faults]\nbefore_reset = yes\n" : ""));
    std::string data = pattern(131072, 13);
    mc.area(1, pattern(131072, 1));
    mc.files(mc.c, {"SYS.BIO", "SYS.BI1"}, chain_files({"SYS.BIO", "SYS.BI1"}, 1, data));
    run_outcome o = mc.run({}, to_update("SYS.BIO") + confirm + snap_and_close);
    EXPECT_EQ(o.r.status, 4) << o.r.err;
    EXPECT_EQ(o.r.err, reset_line);
    EXPECT_TRUE(mc.area(1) == data);
    EXPECT_TRUE(shows(mc, text_done_reboot)) << screens(mc);
    std::string tail = before_reset ? "routine name=standard fn=before_reset\nreset\n" : "result=0\nreset\n";
    ASSERT_GE(o.events.size(), tail.size());
    EXPECT_EQ(o.events.substr(o.events.size() - tail.size()), tail) << events_of(o);
  }
}

TEST(Update, CancelledConfirmationTouchesNoFlash) {
  machine mc(three_ini);
  std::string before = pattern(196608, 1);
  mc.area(1, before);
  mc.files(mc.c, sys3, chain_files(sys3, 1, pattern(196608, 14)));
  run_outcome o = mc.run({}, to_update("C:\\SYS.BIO") + "key 011B\n" + leave);
  EXPECT_EQ(o.r.status, 0) << o.r.err;
  EXPECT_TRUE(mc.area(1) == before);
  EXPECT_TRUE(o.routine_calls.empty()) << events_of(o);
  EXPECT_EQ(o.events.find("service prepare"), std::string::npos);
  EXPECT_EQ(o.end, "end status=0 far_used=0 files_open=0");
}

// Every refusal before the erase: its one message, the area as it was, no
// erase, nothing left allocated or open.
TEST(Update, RefusalsBeforeTheEraseShowOneMessageAndLeaveTheAreaAlone) {
  struct row {
    const char* what;
    std::string faults;
    std::vector<std::string> args;
    const char* message;
    bool missing_third = false;
  };
  for (const row& r : std::vector<row>{
           {"third file missing", "", {}, text_chain_missing, true},
           {"verdict 1", "prepare_status = 1\n", {}, text_not_for_system},
           {"verdict 2 with /f", "prepare_status = 2\n", {"/f"}, text_wrong_version},
           {"verdict 3 with /f", "prepare_status = 3\n", {"/f"}, text_bad_size},
           {"verdict 4 with /f", "prepare_status = 4\n", {"/f"}, text_bad_type},
           {"verdict 5 with /f", "prepare_status = 5\n", {"/f"}, text_video},
           {"service carry", "prepare_carry = yes\n", {}, text_not_for_system},
           {"service carry with /f", "prepare_carry = yes\n", {"/f"}, text_not_for_system},
           {"no routine", "routine_size = 0\n", {}, text_not_for_system},
           {"no memory for the routine", "[machine]\nmemory_kb = 65\n", {}, text_no_memory},
           {"reserve too big", "reserve_kb = 400\n[machine]\nmemory_kb = 420\n", {}, text_no_reserve},
           {"routine too short to run", "routine_size = 16\n", {}, text_erase},
           {"erase fails", "erase_fails = 1\n", {}, text_erase},
       }) {
    machine mc(three_ini + "[faults]\n" + r.faults);
    std::string before = pattern(196608, 1);
    mc.area(1, before);
    std::vector<std::string> files = chain_files(sys3, 1, pattern(196608, 15));
    if (r.missing_third) files.pop_back();
    mc.files(mc.c, std::vector<std::string>(sys3.begin(), sys3.begin() + files.size()), files);
    // A failure of the load comes before the confirmation.
    run_outcome o = mc.run(r.args, to_update("C:\\SYS.BIO") + (r.missing_third ? "" : confirm) +
                                       snap_and_close + leave);
    EXPECT_EQ(o.r.status, 0) << r.what << "\n" << o.r.err;
    EXPECT_TRUE(shows(mc, r.message)) << r.what << "\n" << screens(mc);
    EXPECT_EQ(screens(mc).find("Please Wait"), std::string::npos) << r.what << ": notice left up";
    EXPECT_TRUE(mc.area(1) == before) << r.what << ": the area was changed";
    EXPECT_EQ(o.events.find("fn=erase unattended=0 area=1 result=0"), std::string::npos)
        << r.what << events_of(o);
    EXPECT_EQ(o.events.find("fn=program"), std::string::npos) << r.what;
    EXPECT_EQ(o.end, "end status=0 far_used=0 files_open=0") << r.what;
  }
}

// A chain that only reading every file shows to be broken is refused before
// anything is erased, file by file and load-all alike.
TEST(Update, ABrokenChainIsRefusedBeforeTheErase) {
  for (const char* ini : {"[area 1]\nsize = 196608\n", "[area 1]\nsize = 196608\nload_all = 1\n"}) {
    for (const broken_chain& b : broken_chains) {
      std::string what = std::string(b.what) + " / " + ini;
      machine mc(ini);
      std::string before = pattern(196608, 1);
      mc.area(1, before);
      std::vector<std::string> files = chain_files(sys3, 1, pattern(196608, 18));
      b.spoil(files);
      mc.files(mc.c, std::vector<std::string>(sys3.begin(), sys3.begin() + files.size()), files);
      run_outcome o = mc.run({}, to_update("C:\\SYS.BIO") + snap_and_close + leave);
      EXPECT_EQ(o.r.status, 0) << what << "\n" << o.r.err;
      EXPECT_NE(screens(mc).find("ERROR"), std::string::npos) << what << screens(mc);
      EXPECT_EQ(screens(mc).find("VERIFY IMAGE"), std::string::npos) << what << ": not confirmed";
      EXPECT_TRUE(mc.area(1) == before) << what;
      EXPECT_TRUE(o.routine_calls.empty()) << what << events_of(o);
      EXPECT_EQ(o.end, "end status=0 far_used=0 files_open=0") << what;
    }
  }
}

// Keys typed ahead while the image is read, and a pasted path with its line
// ends, never answer "VERIFY IMAGE": it waits for a key pressed while it is
// shown (here Esc).
TEST(Update, TypeAheadAndPastedLineEndsNeverConfirm) {
  std::string menu = "key 1C0D\nkey 5000\nkey 5000\nkey 1C0D\nkey 1C0D\n";
  for (int i = 0; i < 100; ++i) menu += "key 5300\n";
  struct row { const char* what; std::string keys; };
  for (const row& r : std::vector<row>{
           {"typed ahead", "bytes C:\\\\SYS.BIO\\r\\r\\r\n"},
           {"pasted", "bytes \\e[200~C:\\\\SYS.BIO\\r\\n\\r\\n\\e[201~\nsnap\nkey 1C0D\n"},
       }) {
    machine mc(three_ini);
    std::string before = pattern(196608, 1);
    mc.area(1, before);
    mc.files(mc.c, sys3, chain_files(sys3, 1, pattern(196608, 19)));
    run_outcome o = mc.run({}, menu + r.keys + "snap\nkey 011B\n" + leave);
    EXPECT_EQ(o.r.status, 0) << r.what << "\n" << o.r.err;
    EXPECT_NE(screens(mc).find("VERIFY IMAGE"), std::string::npos) << r.what << screens(mc);
    EXPECT_TRUE(mc.area(1) == before) << r.what;
    EXPECT_TRUE(o.routine_calls.empty()) << r.what << events_of(o);
    EXPECT_EQ(o.events.find("service prepare"), std::string::npos) << r.what;
  }
}

// Whatever the area's size, what korvane saves it can program back.
TEST(Update, SavedImagesOfEverySizeAreProgrammedBack) {
  for (uint32_t size : {17u, 65537u, 196608u}) {
    for (bool load_all : {false, true}) {
      std::string what = std::to_string(size) + (load_all ? " load-all" : "");
      machine mc("[area 1]\nsize = " + std::to_string(size) + (load_all ? "\nload_all = 1\n" : "\n"));
      std::string saved = pattern(size, 20);
      mc.area(1, saved);
      run_outcome o = mc.run({}, save_and_leave("C:\\SYS.BIO"));
      ASSERT_EQ(o.r.status, 0) << what << o.r.err;
      mc.area(1, pattern(size, 21));
      o = mc.run({}, to_update("C:\\SYS.BIO") + confirm + snap_and_close + leave);
      EXPECT_EQ(o.r.status, 0) << what << o.r.err;
      EXPECT_TRUE(shows(mc, text_done)) << what << screens(mc);
      EXPECT_TRUE(mc.area(1) == saved) << what;
    }
  }
}

// The largest area a profile allows, 32 MiB, end to end: saved as a chain of
// 512 files, programmed back from it, then verified against it.
TEST(Update, TheLargestAreaIsSavedProgrammedBackAndVerified) {
  const uint32_t size = profile_area_size_max;
  machine mc("[area 1]\nsize = " + std::to_string(size) + "\n");
  std::string saved = pattern(size, 22);
  mc.area(1, saved);
  run_outcome o = mc.run({}, save_and_leave("C:\\SYS.BIO"));
  ASSERT_EQ(o.r.status, 0) << o.r.err;
  int files = 0;
  uint64_t bytes = 0;
  for (const auto& e : fs::directory_iterator(mc.c)) {
    ++files;
    bytes += fs::file_size(e.path());
  }
  EXPECT_EQ(files, 512);
  EXPECT_EQ(bytes, size + 512u * sizeof(area_image));
  // The 512th name: SYS.BIO, the first, is skipped where the count reaches it.
  EXPECT_TRUE(fs::exists(mc.c / "SYS.BJI"));
  EXPECT_FALSE(fs::exists(mc.c / "SYS.BJJ"));

  mc.area(1, pattern(size, 23));
  o = mc.run({}, to_update("C:\\SYS.BIO") + confirm + snap_and_close + leave);
  ASSERT_EQ(o.r.status, 0) << o.r.err;
  EXPECT_TRUE(shows(mc, text_done)) << screens(mc);
  EXPECT_TRUE(mc.area(1) == saved);

  o = mc.run({}, verify_and_leave("C:\\SYS.BIO"));
  ASSERT_EQ(o.r.status, 0) << o.r.err;
  EXPECT_TRUE(shows(mc, "The Verify of the specified file and the FLASH memory area PASSED."))
      << screens(mc);
}

// An area name written in UTF-8 shows with its letters where code page 437
// has them (a "?" where not), and its 24 characters are letters, not bytes.
TEST(Update, AreaNamesInUtf8ShowTheirLetters) {
  std::string name = "Syst\xC3\xA8me \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 \xE2\x82\xAC";
  machine mc("[area 1]\nsize = 4096\nname = " + name + "\n");
  run_outcome o = mc.run({}, "key 1C0D\nkey 5000\nkey 1C0D\nsnap\nkey 4800\nkey 1C0D\n" +
                                 std::string("key 5000\n") + leave);
  ASSERT_EQ(o.r.status, 0) << o.r.err;
  EXPECT_NE(screens(mc).find("Save Syst\xC3\xA8me \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 ?"),
            std::string::npos)
      << screens(mc);
}

TEST(Update, FaultsTheServiceLetsThrough) {
  struct row { const char* faults; std::vector<std::string> args; };
  for (const row& r : std::vector<row>{
           {"prepare_status = 1\n", {"/f"}},
           {"prepare_status = 6\n", {}},
           {"reserve_kb = 100\n", {}},
           {"reserve_kb = 300\n[machine]\nmemory_kb = 420\n", {}},  // less than k + 65 KB left
           {"routine_size = 8192\n", {}},
       }) {
    machine mc(three_ini + "[faults]\n" + r.faults);
    std::string data = pattern(196608, 16);
    mc.area(1, pattern(196608, 1));
    mc.files(mc.c, sys3, chain_files(sys3, 1, data));
    run_outcome o = mc.run(r.args, to_update("C:\\SYS.BIO") + confirm + snap_and_close + leave);
    EXPECT_EQ(o.r.status, 0) << r.faults << o.r.err;
    EXPECT_TRUE(mc.area(1) == data) << r.faults;
    EXPECT_TRUE(shows(mc, text_done)) << r.faults << screens(mc);
    EXPECT_EQ(o.routine_calls.size(), 4u) << r.faults << events_of(o);
    EXPECT_EQ(o.end, "end status=0 far_used=0 files_open=0") << r.faults;
  }
}

// After the erase the area is gone whatever happens; the message must say
// which step failed.
TEST(Update, FailuresWhileProgrammingNameTheirCause) {
  struct row { const char* faults; const char* message; size_t calls; };
  for (const row& r : std::vector<row>{
           {"program_fails = 1\n", text_program, 2},
           {"program_fails = 3\n", text_program, 4},
           {"verify_fails = 2\n", text_verify, 3},
       }) {
    machine mc(three_ini + "[faults]\n" + r.faults);
    mc.area(1, pattern(196608, 1));
    mc.files(mc.c, sys3, chain_files(sys3, 1, pattern(196608, 17)));
    run_outcome o = mc.run({}, to_update("C:\\SYS.BIO") + confirm + snap_and_close + leave);
    EXPECT_EQ(o.r.status, 0) << r.faults << o.r.err;
    EXPECT_TRUE(shows(mc, r.message)) << r.faults << screens(mc);
    EXPECT_FALSE(shows(mc, text_done)) << r.faults;
    EXPECT_EQ(screens(mc).find("Please Wait"), std::string::npos) << r.faults;
    EXPECT_EQ(o.routine_calls.size(), r.calls) << r.faults << events_of(o);
    EXPECT_EQ(o.end, "end status=0 far_used=0 files_open=0") << r.faults;
  }
}

TEST(Update, TwoUpdatesInOneRunTheSecondResets) {
  // The first update (an area without reboot) goes back to the main menu;
  // the second (area 2, reboot) calls the routine before the reset, as the
  // service asked.
  machine mc("[area 1]\nsize = 65536\n[area 2]\ntype = 3\nsize = 65536\nreboot = 1\n"
             "[faults]\nbefore_reset = yes\n");
  std::string d1 = pattern(65536, 18), d2 = pattern(65536, 19);
  mc.area(1, pattern(65536, 1));
  mc.area(2, pattern(65536, 2));
  mc.files(mc.c, {"ONE.BIO"}, chain_files({"ONE.BIO"}, 1, d1));
  mc.files(mc.c, {"TWO.USR"}, chain_files({"TWO.USR"}, 3, d2));
  std::string second = "key 1C0D\nkey 5000\nkey 1C0D\n";  // Update again, the second area
  for (int i = 0; i < 100; ++i) second += "key 5300\n";
  second += "text TWO.USR\nkey 1C0D\n";
  run_outcome o = mc.run({}, to_update("ONE.BIO") + confirm + "key 1C0D\n" + second + confirm +
                                 "key 1C0D\n");
  EXPECT_EQ(o.r.status, 4) << o.r.err;
  EXPECT_TRUE(mc.area(1) == d1);
  EXPECT_TRUE(mc.area(2) == d2);
  EXPECT_NE(o.events.find("fn=before_reset\nreset\n"), std::string::npos) << events_of(o);
}

// ---------------------------------------------------------------- the area file

// Keys from the main menu's "Update ..." (where a finished update leaves the
// focus) through a save of the first area into `path`, then Exit Program.
std::string save_then_exit(const std::string& path) {
  std::string s = "key 5000\nkey 5000\nkey 5000\nkey 1C0D\nkey 1C0D\n";  // Save, the first area
  for (int i = 0; i < 100; ++i) s += "key 5300\n";
  s += "text ";
  for (char c : path) s += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return s + "\nkey 1C0D\ntext Saved\nkey 1C0D\n" + "key 5000\nkey 5000\nkey 1C0D\n";
}

// The data of a saved chain of three files, headers taken off.
std::string saved_data(const machine& mc, const std::string& base) {
  std::string data;
  for (const char* ext : {".BIO", ".BI1", ".BI2"}) {
    std::string f = kvtest::read_file(mc.c / (base + ext));
    if (f.size() > 128) data += f.substr(128);
  }
  return data;
}

// A read-only area file refuses the erase: the update says the erasure
// failed, the file keeps every byte, and a save later in the same run saves
// what the file holds (not the FFh of an erase that only happened in memory).
TEST(UpdateAreaFile, ReadOnlyFileRefusesTheEraseAndALaterSaveSavesTheContents) {
  machine mc(three_ini);
  std::string before = pattern(196608, 1);
  mc.area(1, before);
  fs::permissions(mc.m / "area1.bin", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  mc.files(mc.c, sys3, chain_files(sys3, 1, pattern(196608, 23)));
  kvtest::write_file(mc.dir / "input.txt",
                     to_update("C:\\SYS.BIO") + confirm + snap_and_close + save_then_exit("C:\\SAVED.BIO"));
  kvtest::run_result r = kvtest::run_program(
      KORVANE_BIN, {}, mc.c, {"KORVANE_MACHINE=" + mc.m.string(), "KORVANE_INPUT=" + (mc.dir / "input.txt").string()},
      60, true);
  std::string events = kvtest::read_file(mc.m / "events.log");
  EXPECT_EQ(r.status, 0) << r.err << events;
  EXPECT_TRUE(shows(mc, text_erase)) << screens(mc);
  EXPECT_NE(events.find("fn=erase unattended=0 area=1 result=1 (area file " + (mc.m / "area1.bin").string() +
                        ": Permission denied)"),
            std::string::npos)
      << events;
  EXPECT_EQ(events.find("fn=program"), std::string::npos) << events;
  EXPECT_TRUE(mc.area(1) == before) << "the file keeps every byte";
  EXPECT_TRUE(saved_data(mc, "SAVED") == before) << "the save holds what the file holds";
  EXPECT_NE(events.find("end status=0 far_used=0 files_open=0"), std::string::npos) << events;
}

// An area file replaced (mv over it) after the machine booted: the update
// goes to the file that has the name now, never to the one that was
// replaced; a replacement of another size is refused and named.
TEST(UpdateAreaFile, FileReplacedWhileKorvaneRunsIsTheOneUpdated) {
  struct row {
    const char* what;
    uint32_t replacement_size;
  };
  for (const row& w : {row{"same size", 196608}, row{"another size", 131072}}) {
    SCOPED_TRACE(w.what);
    machine mc(three_ini);
    std::string booted = pattern(196608, 1), replacement = pattern(w.replacement_size, 2),
                data = pattern(196608, 24);
    mc.area(1, booted);
    mc.files(mc.c, sys3, chain_files(sys3, 1, data));
    fs::path fifo = mc.dir / "input.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string script = to_update("C:\\SYS.BIO") + confirm + snap_and_close + leave;
    // korvane reads its script when it first waits for input, long after
    // the boot: the file is replaced while it waits.
    bool fed = false;
    std::thread feeder([&] {
      int fd = -1;
      for (int i = 0; i < 3000 && fd < 0; ++i) {
        fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) usleep(10000);
      }
      if (fd < 0) return;
      fcntl(fd, F_SETFL, 0);
      fs::create_hard_link(mc.m / "area1.bin", mc.dir / "booted.bin");
      kvtest::write_file(mc.m / "area1.new", replacement);
      fs::rename(mc.m / "area1.new", mc.m / "area1.bin");
      fed = write(fd, script.data(), script.size()) == (ssize_t)script.size();
      close(fd);
    });
    kvtest::run_result r = kvtest::run_program(
        KORVANE_BIN, {}, mc.c, {"KORVANE_MACHINE=" + mc.m.string(), "KORVANE_INPUT=" + fifo.string()}, 60);
    feeder.join();
    ASSERT_TRUE(fed) << "korvane never read its script: " << r.err;
    std::string events = kvtest::read_file(mc.m / "events.log");
    EXPECT_EQ(r.status, 0) << r.err << events;
    EXPECT_TRUE(kvtest::read_file(mc.dir / "booted.bin") == booted) << "the replaced file is left alone";
    if (w.replacement_size == 196608) {
      EXPECT_TRUE(mc.area(1) == data) << "the update is in the file that has the name";
      EXPECT_TRUE(shows(mc, text_done)) << screens(mc);
    } else {
      EXPECT_NE(events.find("fn=erase unattended=0 area=1 result=1 (area file " + (mc.m / "area1.bin").string() +
                            " holds 131072 bytes, not the area's 196608)"),
                std::string::npos)
          << events;
      EXPECT_TRUE(shows(mc, text_erase)) << screens(mc);
      EXPECT_TRUE(mc.area(1) == replacement) << "neither cut nor padded";
    }
  }
}

// ---------------------------------------------------------------- the demo

// On the bundled demo machine: save the System BIOS, change a byte of the
// saved image, update the area from it (the area needs a reboot: the machine
// resets), and verify against the changed image. Then the same machine asks
// for a recovery and takes the saved image back from A:\BIOSDEMO.REC with no
// screen at all.
TEST(Update, DemoMachineSaveChangeUpdateVerifyThenRecover) {
  kvtest::temp_dir state, c;
  fs::path demo = state.path() / "korvane/demo";
  auto run = [&](const std::string& script) {
    std::vector<std::string> env = {"XDG_STATE_HOME=" + state.path().string()};
    if (!script.empty()) {
      kvtest::write_file(state / "input.txt", script);
      env.push_back("KORVANE_INPUT=" + (state / "input.txt").string());
    }
    return kvtest::run_program(KORVANE_BIN, {}, c.path(), env);
  };
  std::string clear_path;
  for (int i = 0; i < 100; ++i) clear_path += "key 5300\n";
  // Title, Save, System BIOS, the path, the title of the image, back to Exit.
  kvtest::run_result r = run("key 1C0D\nkey 5000\nkey 1C0D\nkey 1C0D\n" + clear_path +
                             "text C:\\\\SYS.BIO\nkey 1C0D\ntext Demo\nkey 1C0D\n"
                             "key 5000\nkey 5000\nkey 1C0D\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string original = kvtest::read_file(demo / "area1.bin");
  std::string first = kvtest::read_file(c / "SYS.BIO"), second = kvtest::read_file(c / "SYS.BI1");
  ASSERT_EQ(first.size(), 128u + 65536u);
  ASSERT_EQ(second.size(), 128u + 65536u);
  std::string changed = second;
  changed[128 + 4321] = (char)~changed[128 + 4321];
  kvtest::write_file(c / "SYS.BI1", changed);

  r = run(to_update("C:\\SYS.BIO") + confirm + snap_and_close);
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(r.err, reset_line);
  std::string area = kvtest::read_file(demo / "area1.bin");
  EXPECT_TRUE(area == first.substr(128) + changed.substr(128)) << "the area holds the changed image";
  EXPECT_FALSE(area == original);

  fs::remove(demo / "screens.txt");
  r = run("key 1C0D\nkey 1C0D\nkey 1C0D\n" + clear_path + "text C:\\\\SYS.BIO\nkey 1C0D\nsnap\n"
          "key 1C0D\nkey 5000\nkey 5000\nkey 5000\nkey 1C0D\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string snaps = kvtest::read_file(demo / "screens.txt");
  EXPECT_NE(flat(snaps).find("PASSED."), std::string::npos) << snaps;

  // The recovery: the unchanged image on A:, the request in the profile.
  std::string ini = kvtest::read_file(demo / "machine.ini");
  size_t at = ini.find("recovery = 0");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 12, "recovery = 1");
  kvtest::write_file(demo / "machine.ini", ini);
  kvtest::write_file(demo / "A/BIOSDEMO.REC", first);
  kvtest::write_file(demo / "A/SYS.BI1", second);
  r = run("");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(kvtest::read_file(demo / "area1.bin") == original);
  std::string events = kvtest::read_file(demo / "events.log");
  EXPECT_NE(events.find("fn=program unattended=1 area=1 start=65536 len=65536 result=0"),
            std::string::npos) << events;
}

// ---------------------------------------------------------------- cores

// The cores in-process: a plan holds what was checked, and a file that
// changes between the check and its turn to be programmed stops the update
// with its own result; the pieces before it are programmed, the rest erased.
TEST(UpdateCores, AFileChangedAfterTheCheckStopsProgrammingThere) {
  vpc_machine_fixture m("[area 1]\nsize = 196608\n");
  ASSERT_EQ(m.error, "");
  std::string data = pattern(196608, 22);
  std::vector<std::string> files = chain_files(sys3, 1, data);
  for (size_t k = 0; k < files.size(); ++k) kvtest::write_file(fs::path(m.c) / sys3[k], files[k]);
  BIOS_info entry{};
  entry.logical_area_type = 1;
  entry.logical_area_size = 196608;
  entry.file_indicator = 1;
  uint32_t far_before = host_far_used();
  {
    image_plan plan;
    update_blocks blocks;
    ASSERT_EQ(image_plan_build("C:\\SYS.BIO", &entry, plan), image_ok);
    EXPECT_EQ(plan.files, 3u);
    ASSERT_EQ(prepare_update(plan, blocks, 0), op_ok);
    kvtest::write_file(fs::path(m.c) / "SYS.BI1", files[1].substr(0, files[1].size() - 16));
    EXPECT_EQ(program_area(plan, blocks, 0), image_changed);
  }
  EXPECT_EQ(host_far_used(), far_before);
  EXPECT_EQ(host_dos_open_files(), 0);
  const std::vector<uint8_t>& area = *host_area_contents(1);
  EXPECT_TRUE(std::string(area.begin(), area.begin() + 65536) == data.substr(0, 65536));
  EXPECT_TRUE(std::all_of(area.begin() + 65536, area.end(), [](uint8_t b) { return b == 0xFF; }));
}

// ---------------------------------------------------------------- reset

TEST(UpdateReset, KeyboardControllerPulsesTheResetLineWithTheMasksPutBack) {
  vpc_machine_fixture m("");
  host_set_reset_exits(false);
  port_out(0x21, 0xB8);
  port_out(0xA1, 0x8F);
  reset_system();
  EXPECT_EQ(host_events().back(), "reset");
  EXPECT_EQ(host_port_value(0x60), 0xDF) << "output port: A20 on, reset line inactive";
  EXPECT_EQ(port_in(0x21), 0xB8);
  EXPECT_EQ(port_in(0xA1), 0x8F);
  wait_kbc_input_empty();  // an idle controller answers at once
  host_set_reset_exits(true);
}

// Each of the three waits before the reset reads the controller's status at
// most 4097 times; a controller that never gets ready still gets the reset.
TEST(UpdateReset, EachWaitForTheControllerEndsAfter4097Reads) {
  const struct { uint32_t busy, reads; } cases[] = {
      {0, 3}, {10, 13}, {4096, 4099}, {4097, 4099}, {4098, 4100}, {0xFFFFFFFFu, 3 * 4097}};
  for (const auto& c : cases) {
    vpc_machine_fixture m("[faults]\nkbc_busy_reads = " + std::to_string(c.busy) + "\n");
    ASSERT_EQ(m.error, "");
    host_set_reset_exits(false);
    reset_system();
    EXPECT_EQ(host_kbc_status_reads(), c.reads) << "busy for " << c.busy << " reads";
    EXPECT_EQ(host_events().back(), "reset");
    host_set_reset_exits(true);
  }
}

}  // namespace
