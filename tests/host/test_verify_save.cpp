// Save and verify as whole-program runs of korvane on the virtual PC, driven
// by input scripts: the files written, checked byte by byte against headers
// and data built here, the messages (snaps), the service reads in events.log,
// and the far memory and files the program left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const char t_passed[] = "The Verify of the specified file and the FLASH memory area \n\tPASSED.";
const char t_failed[] = "The Verify of the specified file and the FLASH memory area \n\tFAILED.";
const char t_not_found[] =
    "The specified file cannot be located on the specified device. Please try again. <Enter> "
    "to continue.";
const char t_not_flash[] =
    "The loaded file is not a valid FLASH Data File. Consult your Customer Service "
    "representative for the correct FLASH Data File.";
const char t_type[] =
    "The selected FLASH Data Image has an invalid type.  This data image cannot be used to "
    "update the selected FLASH memory area.";
const char t_read[] =
    "The Read of FLASH memory failed. The cause is unknown. Either this machine doesn't support "
    "FLASH memory or there is a hardware error.";
const char t_space[] =
    "There is insuffecient free disk space to complete the selected operation. Select another "
    "drive or change removable disks.";
const char t_missing[] =
    "The selected FLASH Data Image consists of multiple data files. One of the files in this set "
    "cannot be located. This FLASH Data File series has been corrupted.";
const char t_memory[] =
    "Insufficient Memory to completed specified action. Free additional memory and try again";

// ---------------------------------------------------------------- scripts

const std::string enter = "key 1C0D\n", esc = "key 011B\n", down = "key 5000\n",
                  home = "key 4700\n";

// The area menu starts on its first entry.
std::string menu(int entry) {
  std::string s;
  for (int i = 0; i < entry; ++i) s += down;
  return s + enter;
}
// Replaces the path field's text ("C:\*.bio" or "C:\*.*") with `path`.
std::string path_field(const std::string& path) {
  std::string s;
  for (int i = 0; i < 10; ++i) s += "key 5300\n";
  s += "text ";
  for (char c : path) s += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return s + "\n";
}

// A run's keys. The main menu keeps its focus from one choice to the next
// and goes round at its ends, so the script follows where the focus is.
struct keys {
  std::string text;
  int focus = 0;  // 0 verify, 1 save, 2 update, 3 exit
  keys& main(int entry) {
    for (int i = 0; i < (entry - focus + 4) % 4; ++i) text += down;
    text += enter;
    focus = entry;
    return *this;
  }
  keys& raw(const std::string& s) {
    text += s;
    return *this;
  }
  // Save area `area` into `path` with a title.
  keys& save(int area, const std::string& path, const std::string& title = "Saved") {
    return main(1).raw(menu(area) + path_field(path) + enter + "text " + title + "\n" + enter);
  }
  // Verify area `area` against `path`; the box is snapped.
  keys& verify(int area, const std::string& path) {
    return main(0).raw(menu(area) + path_field(path) + enter + "snap\n" + enter);
  }
  // Save up to the box that ends it before the information dialog.
  keys& save_refused(int area, const std::string& path) {
    return main(1).raw(menu(area) + path_field(path) + enter + "snap\n" + enter);
  }
  // Save up to the box that ends it after the information dialog.
  keys& save_failing(int area, const std::string& path) {
    return main(1).raw(menu(area) + path_field(path) + enter + "text T\n" + enter + "snap\n" +
                       enter);
  }
  std::string done() {
    main(3);
    return text;
  }
};
const std::string start = enter;  // past the title screen

// Screen text with frames and line breaks reduced to single blanks.
std::string flatten(const std::string& s) {
  std::string out;
  bool blank = true;
  for (unsigned char c : s) {
    if (c < 0x21 || c >= 0x80) {
      if (!blank) out += ' ';
      blank = true;
    } else {
      out += (char)c;
      blank = false;
    }
  }
  return out;
}

// ---------------------------------------------------------------- images

std::string pattern(uint32_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (uint32_t i = 0; i < size; ++i) s[i] = (char)((i * (seed * 2 + 3) + (i >> 10) + seed) & 0xFF);
  return s;
}

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = (char)(v >> (8 * i));
  return s;
}
std::string field(const std::string& text, size_t width) {
  std::string s = text.substr(0, width);
  s.resize(width, '\0');
  return s;
}

struct area_desc {
  uint8_t type = 1;
  uint32_t size = 0;
  uint8_t reboot = 0, load_all = 0;
  std::string name = "System BIOS";
};

// The header a save must write, with the time stamp given.
std::string expected_header(const std::string& title, const area_desc& a, const std::string& stamp,
                            uint32_t start, uint32_t len, bool last, const std::string& next) {
  std::string h = field(title, 32);
  h += (char)a.type + le32(a.size) + (char)1 + (char)a.reboot + (char)a.load_all + field(a.name, 24);
  h += field(stamp, 16);
  h += le32(start) + le32(len) + (char)a.type + (char)(last ? 0xFF : 0) + field("FLASH", 6);
  h += field(next, 16) + std::string(16, '\0');
  return h;
}

// The time stamp of a saved file: MM/DD/YY-HH:MM and two zero bytes.
std::string stamp_of(const std::string& file) {
  std::string s = file.substr(64, 16);
  EXPECT_EQ(s.size(), 16u);
  const char* form = "NN/NN/NN-NN:NN";
  for (int i = 0; i < 14; ++i)
    EXPECT_TRUE(form[i] == 'N' ? isdigit((unsigned char)s[i]) : s[i] == form[i]) << s;
  EXPECT_EQ(s[14], '\0');
  EXPECT_EQ(s[15], '\0');
  return s.substr(0, 14);
}

// ---------------------------------------------------------------- machine

struct outcome {
  kvtest::run_result r;
  std::string events;
  std::vector<std::string> boxes;  // flattened snaps
  std::vector<std::string> reads;  // "service read ..." lines
  std::string end;
};

struct machine {
  kvtest::temp_dir dir;
  fs::path m, c;
  explicit machine(const std::string& ini) {
    m = dir / "m";
    c = dir / "c";
    fs::create_directories(m / "A");
    fs::create_directories(c);
    kvtest::write_file(m / "machine.ini", ini);
  }
  void area(int n, const std::string& bytes) {
    kvtest::write_file(m / ("area" + std::to_string(n) + ".bin"), bytes);
  }
  std::string file(const std::string& rel) const { return kvtest::read_file(c / rel); }
  std::vector<std::string> names(const fs::path& folder) const {
    std::vector<std::string> v;
    for (auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file()) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  outcome run(keys k) {
    kvtest::write_file(dir / "input.txt", start + k.done());
    fs::remove(m / "screens.txt");
    outcome o;
    o.r = kvtest::run_program(KORVANE_BIN, {}, c,
                              {"KORVANE_MACHINE=" + m.string(),
                               "KORVANE_INPUT=" + (dir / "input.txt").string()});
    o.events = kvtest::read_file(m / "events.log");
    std::istringstream in(o.events);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("service read ", 0) == 0) o.reads.push_back(line);
      if (line.rfind("end ", 0) == 0) o.end = line;
    }
    std::string snaps = kvtest::read_file(m / "screens.txt");
    size_t pos = 0;
    while ((pos = snaps.find("=== SNAP", pos)) != std::string::npos) {
      size_t next = snaps.find("=== SNAP", pos + 1);
      o.boxes.push_back(flatten(snaps.substr(pos, next - pos)));
      pos = next == std::string::npos ? snaps.size() : next;
    }
    return o;
  }
};

std::string info(const outcome& o) { return "status " + std::to_string(o.r.status) + "\n" + o.r.err + o.events; }

// The run ended through Exit Program and left nothing behind.
void expect_clean(const outcome& o) {
  EXPECT_EQ(o.r.status, 0) << info(o);
  EXPECT_EQ(o.end, "end status=0 far_used=0 files_open=0") << info(o);
}

// One box, of the kind given, with the text.
void expect_box(const outcome& o, size_t index, const char* kind, const char* text) {
  ASSERT_GT(o.boxes.size(), index) << info(o);
  const std::string& b = o.boxes[index];
  EXPECT_NE(b.find(std::string(" ") + kind + " "), std::string::npos) << b;
  EXPECT_NE(b.find(flatten(text)), std::string::npos) << b;
}

std::string ini(uint32_t size, const std::string& extra = "", uint8_t type = 1) {
  return "[area 1]\ntype = " + std::to_string(type) + "\nsize = " + std::to_string(size) +
         "\nname = System BIOS\n" + extra;
}

// Checks the chain `names` in C:\<dir> against `data`: headers and data.
void expect_chain(const machine& mc, const std::string& dir, const std::vector<std::string>& names,
                  const area_desc& a, const std::string& data, const std::string& title) {
  uint32_t piece = 65536;
  for (size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(names[k]);
    std::string f = mc.file(dir + names[k]);
    ASSERT_GE(f.size(), 128u);
    bool last = k + 1 == names.size();
    uint32_t start = (uint32_t)k * piece;
    uint32_t len = last ? (uint32_t)data.size() - start : piece;
    EXPECT_EQ(f.substr(0, 128),
              expected_header(title, a, stamp_of(f), start, len, last, last ? "" : names[k + 1]));
    EXPECT_EQ(f.size(), 128u + len);
    EXPECT_TRUE(f.substr(128) == data.substr(start, len)) << "data differs";
  }
}

// ---------------------------------------------------------------- save

TEST(SaveArea, SingleFileOfOnePiece) {
  machine mc(ini(65536));
  std::string data = pattern(65536, 1);
  mc.area(1, data);
  fs::create_directories(mc.c / "IMG");
  auto o = mc.run(keys().save(0, "C:\\IMG\\A.BIO", "One piece"));
  expect_clean(o);
  EXPECT_TRUE(o.boxes.empty()) << "a save that works says nothing";
  EXPECT_EQ(mc.names(mc.c / "IMG"), std::vector<std::string>{"A.BIO"});
  area_desc a;
  a.size = 65536;
  expect_chain(mc, "IMG/", {"A.BIO"}, a, data, "One piece");
}

TEST(SaveArea, ThreeFileChainsAndTheirNames) {
  struct naming {
    const char* typed;
    std::vector<std::string> files;
  } cases[] = {
      {"C:\\IMG\\A.BIO", {"A.BIO", "A.BI1", "A.BI2"}},
      {"C:\\IMG\\A", {"A", "A.001", "A.002"}},
      {"C:\\IMG\\A.BI", {"A.BI", "A.BI1", "A.BI2"}},
      {"C:\\IMG\\A.B", {"A.B", "A.001", "A.002"}},
      {"C:\\IMG\\A.", {"A", "A.001", "A.002"}},
      // A typed name whose second file would be itself: its name is skipped.
      {"C:\\IMG\\A.BI1", {"A.BI1", "A.BI2", "A.BI3"}},
      {"C:\\IMG\\A.001", {"A.001", "A.002", "A.003"}},
      // Cut to 8.3 as DOS cuts it.
      {"C:\\IMG\\LONGFILENAME.BIOS", {"LONGFILE.BIO", "LONGFILE.BI1", "LONGFILE.BI2"}},
  };
  std::string data = pattern(196608, 2);
  area_desc a;
  a.size = 196608;
  for (const naming& n : cases) {
    SCOPED_TRACE(n.typed);
    machine mc(ini(196608));
    mc.area(1, data);
    fs::create_directories(mc.c / "IMG");
    auto o = mc.run(keys().save(0, n.typed, "Chain").verify(0, n.typed));
    expect_clean(o);
    std::vector<std::string> sorted = n.files;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(mc.names(mc.c / "IMG"), sorted);
    expect_chain(mc, "IMG/", n.files, a, data, "Chain");
    ASSERT_EQ(o.boxes.size(), 1u);
    expect_box(o, 0, "Message", t_passed);
  }
}

TEST(SaveArea, ChainOfMoreThanTenFiles) {
  // 16 MiB: 256 files; the eleventh file onwards counts with a digit or
  // letter and a letter.
  const uint32_t size = 16u << 20;
  machine mc(ini(size));
  std::string data = pattern(size, 3);
  mc.area(1, data);
  auto o = mc.run(keys().save(0, "C:\\BIG.BIO").verify(0, "C:\\BIG.BIO"));
  expect_clean(o);
  std::vector<std::string> names = {"BIG.BIO"};
  for (int i = 1; i <= 9; ++i) names.push_back("BIG.BI" + std::to_string(i));
  const char* set = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int k = 0; names.size() < 256; ++k)
    names.push_back(std::string("BIG.B") + set[k / 26] + (char)('A' + k % 26));
  EXPECT_EQ(names[10], "BIG.B0A");
  EXPECT_EQ(names[255], "BIG.B9L");
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(mc.names(mc.c), sorted);
  area_desc a;
  a.size = size;
  expect_chain(mc, "", names, a, data, "Saved");
  expect_box(o, 0, "Message", t_passed);
}

TEST(SaveArea, SizesThatAreNotWholeRecordsAreWrittenExactly) {
  machine mc(ini(1000, "", 3));
  std::string data = pattern(1000, 4);
  mc.area(1, data);
  auto o = mc.run(keys().save(0, "C:\\USER.DAT").verify(0, "C:\\USER.DAT"));
  expect_clean(o);
  area_desc a;
  a.type = 3;
  a.size = 1000;
  expect_chain(mc, "", {"USER.DAT"}, a, data, "Saved");
  expect_box(o, 0, "Message", t_passed);
}

TEST(SaveArea, SaveAndVerifyFitIn65KBOfFarMemory) {
  // One 65792-byte buffer for a save, one of 64 KB for a verify: a machine
  // with 65 KB of far memory does both (each block costs 16 bytes more).
  machine mc(ini(196608, "[machine]\nmemory_kb = 65\n"));
  mc.area(1, pattern(196608, 10));
  auto o = mc.run(keys().save(0, "C:\\A.BIO").verify(0, "C:\\A.BIO"));
  expect_clean(o);
  ASSERT_EQ(o.boxes.size(), 1u) << info(o);
  expect_box(o, 0, "Message", t_passed);
}

TEST(SaveArea, ASizeChangedInTheDialogSetsOnlyTheLastFilesLength) {
  // The number of files stays; the last file holds what the size leaves for
  // it, within the one piece a file can hold.
  struct size_case {
    uint32_t typed, last_len;
  } cases[] = {{150000, 150000 - 131072}, {300000, 65536}, {100000, 0}};
  std::string data = pattern(196608, 9);
  for (const size_case& c : cases) {
    SCOPED_TRACE(c.typed);
    machine mc(ini(196608));
    mc.area(1, data);
    keys k;
    k.main(1).raw(menu(0) + path_field("C:\\A.BIO") + enter + "text Sized\nkey 0F09\n");
    for (int i = 0; i < 7; ++i) k.raw("key 5300\n");
    k.raw("text " + std::to_string(c.typed) + "\n" + enter);
    auto o = mc.run(k);
    expect_clean(o);
    EXPECT_TRUE(o.boxes.empty());
    area_desc a;
    a.size = c.typed;
    for (int i = 0; i < 3; ++i) {
      const char* name = i == 0 ? "A.BIO" : i == 1 ? "A.BI1" : "A.BI2";
      std::string f = mc.file(name);
      uint32_t len = i < 2 ? 65536 : c.last_len;
      ASSERT_EQ(f.size(), 128u + len) << name;
      EXPECT_EQ(f.substr(0, 128), expected_header("Sized", a, stamp_of(f), (uint32_t)i * 65536, len,
                                                  i == 2, i == 0 ? "A.BI1" : i == 1 ? "A.BI2" : ""));
      EXPECT_TRUE(f.substr(128) == data.substr((size_t)i * 65536, len)) << name;
    }
  }
}

// DOS gives files whole clusters: the room is counted in them. Two files of
// 65664 bytes take 129 clusters of 512 bytes each, 258 in all: 132096 bytes
// free are enough, and 257 clusters (131584 bytes, more than the files'
// 131328 bytes) are not.
TEST(SaveArea, FreeSpaceExactlyEnoughSavesOneClusterLessRefuses) {
  const uint32_t needed = 258 * 512;
  machine enough(ini(131072, "[faults]\ndisk_free_bytes = " + std::to_string(needed) + "\n"));
  auto o = enough.run(keys().save(0, "C:\\SYS.BIO"));
  expect_clean(o);
  EXPECT_TRUE(o.boxes.empty());
  EXPECT_EQ(enough.names(enough.c), (std::vector<std::string>{"SYS.BI1", "SYS.BIO"}));

  machine short_by_one(ini(131072, "[faults]\ndisk_free_bytes = " + std::to_string(needed - 512) + "\n"));
  o = short_by_one.run(keys().save_refused(0, "C:\\SYS.BIO"));
  expect_clean(o);
  ASSERT_EQ(o.boxes.size(), 1u);
  expect_box(o, 0, "ERROR", t_space);
  EXPECT_TRUE(short_by_one.names(short_by_one.c).empty());
  EXPECT_TRUE(o.reads.empty());
}

TEST(SaveArea, FailuresShowOneMessageAndLeaveNothingBehind) {
  struct failure {
    const char* what;
    std::string extra;
    const char* path;
    const char* text;
    std::vector<std::string> files;  // on C:\ afterwards
  } cases[] = {
      {"not enough space", "[faults]\ndisk_free_kb = 100\n", "C:\\SYS.BIO", t_space, {}},
      {"the disk fills up during the second file", "[faults]\ndisk_write_limit = 100000\n",
       "C:\\SYS.BIO", t_space, {}},
      {"the first read fails", "[faults]\nread_fails = 1\n", "C:\\SYS.BIO", t_read, {}},
      {"the second read fails", "[faults]\nread_fails = 2\n", "C:\\SYS.BIO", t_read, {}},
      {"no such directory", "", "C:\\NODIR\\SYS.BIO", t_not_found, {}},
      {"a drive not ready", "[faults]\nnot_ready = A\n", "A:\\SYS.BIO", t_space, {}},
      {"no memory for the buffer", "[machine]\nmemory_kb = 32\n", "C:\\SYS.BIO", t_memory, {}},
  };
  for (const failure& f : cases) {
    SCOPED_TRACE(f.what);
    machine mc(ini(131072, f.extra));
    // Before the information dialog the title and its Enter go to the main
    // menu's search, and the Enter answers the box; "snap" catches the box.
    bool early = f.text == t_space && f.extra.find("limit") == std::string::npos;
    early = early || f.text == t_memory;
    keys k;
    if (early)
      k.save_refused(0, f.path);
    else
      k.save_failing(0, f.path);
    auto o = mc.run(k);
    expect_clean(o);
    ASSERT_EQ(o.boxes.size(), 1u) << info(o);
    expect_box(o, 0, "ERROR", f.text);
    EXPECT_EQ(o.boxes[0].find("Please Wait"), std::string::npos) << "the notice is down";
    EXPECT_EQ(mc.names(mc.c), f.files);
  }
}

// A link planted where the chain's second file goes is not written through:
// the save stops there with one message and the file it points to keeps its
// bytes.
TEST(SaveArea, ALinkInTheChainsPlaceIsNeverWrittenThrough) {
  machine mc(ini(131072));
  kvtest::write_file(mc.dir / "outside" / "target", "precious");
  fs::create_symlink(mc.dir / "outside" / "target", mc.c / "SYS.BI1");
  auto o = mc.run(keys().save_failing(0, "C:\\SYS.BIO"));
  expect_clean(o);
  ASSERT_EQ(o.boxes.size(), 1u) << info(o);
  expect_box(o, 0, "ERROR", t_not_found);
  EXPECT_EQ(kvtest::read_file(mc.dir / "outside" / "target"), "precious");
  EXPECT_TRUE(fs::is_symlink(mc.c / "SYS.BI1"));
}

// A disk that fills up part way through a chain: the files this save made
// are removed again (no partial chain looks saved), and nothing else goes.
TEST(SaveArea, ShortWriteRemovesTheFilesOfThisSaveAndSaysSo) {
  machine mc(ini(131072, "[faults]\ndisk_write_limit = 100000\n"));
  kvtest::write_file(fs::path(mc.c) / "OLD.BIO", "kept");
  auto o = mc.run(keys().save(0, "C:\\SYS.BIO").raw("snap\n" + enter));
  expect_clean(o);
  expect_box(o, 0, "ERROR", t_space);
  EXPECT_EQ(mc.names(mc.c), std::vector<std::string>{"OLD.BIO"});
}

TEST(SaveArea, CancelPathsWriteNothingAndSayNothing) {
  machine mc(ini(131072));
  keys k;
  k.main(1).raw(menu(1));                                            // Return to Main Menu
  k.main(1).raw(menu(0) + esc);                                      // file dialog cancelled
  k.main(1).raw(menu(0) + path_field("C:\\X.BIO") + enter + esc);   // info dialog cancelled
  auto o = mc.run(k);
  expect_clean(o);
  EXPECT_TRUE(o.boxes.empty());
  EXPECT_TRUE(mc.names(mc.c).empty());
  EXPECT_TRUE(o.reads.empty());
}

// ---------------------------------------------------------------- verify

TEST(VerifyArea, ChangedByteInTheSecondFileFailsWithoutOpeningTheThird) {
  machine mc(ini(196608));
  mc.area(1, pattern(196608, 5));
  auto o = mc.run(keys().save(0, "C:\\A.BIO"));
  expect_clean(o);
  std::string f = mc.file("A.BI1");
  f[128 + 40000] ^= 0x01;
  kvtest::write_file(mc.c / "A.BI1", f);
  o = mc.run(keys().verify(0, "C:\\A.BIO"));
  expect_clean(o);
  ASSERT_EQ(o.boxes.size(), 1u);
  expect_box(o, 0, "ERROR", t_failed);
  for (const std::string& r : o.reads) EXPECT_EQ(r.find("start=131072"), std::string::npos) << r;
  EXPECT_NE(o.events.find("service read type=1 start=65536 len=32768"), std::string::npos);
}

TEST(VerifyArea, OutcomesOfFilesThatDoNotMatchTheirHeaders) {
  std::string data = pattern(131072, 6);
  auto file = [&](uint8_t type, uint32_t start, uint32_t len, bool last, const char* next,
                  const std::string& body) {
    area_image h = kvtest::make_header("T", type, 131072, start, len, last, next);
    return kvtest::header_bytes(h) + body;
  };
  struct verify_case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    const char* kind;
    const char* text;
  } cases[] = {
      {"a later file chosen first", {{"A.BIO", file(1, 65536, 65536, true, "", data.substr(65536))}},
       "Message", t_passed},
      {"a partial piece", {{"A.BIO", file(1, 4096, 1000, true, "", data.substr(4096, 1000))}},
       "Message", t_passed},
      {"data shorter than its length",
       {{"A.BIO", file(1, 0, 65536, true, "", data.substr(0, 65000))}}, "ERROR", t_failed},
      {"data longer than its length",
       {{"A.BIO", file(1, 0, 65536, true, "", data.substr(0, 65537))}}, "ERROR", t_failed},
      {"a whole area in one file", {{"A.BIO", file(1, 0, 131072, true, "", data)}}, "Message",
       t_passed},
      // The piece inside the area matches; the rest lies beyond it.
      {"more than the area",
       {{"A.BIO", file(1, 65536, 131072, true, "", data.substr(65536) + std::string(65536, 'x'))}},
       "ERROR", t_read},
      // A file without data still has its piece read: the service judges it.
      {"no data, a piece inside the area", {{"A.BIO", file(1, 65536, 0, true, "", "")}},
       "Message", t_passed},
      {"no data, a piece beyond the area", {{"A.BIO", file(1, 262144, 0, true, "", "")}},
       "ERROR", t_read},
      {"too short for a header", {{"A.BIO", "FLASH"}}, "ERROR", t_not_flash},
      {"other type", {{"A.BIO", file(2, 0, 16, true, "", data.substr(0, 16))}}, "ERROR", t_type},
      {"second file missing", {{"A.BIO", file(1, 0, 65536, false, "A.BI1", data.substr(0, 65536))}},
       "ERROR", t_missing},
      {"second file of another type",
       {{"A.BIO", file(1, 0, 65536, false, "A.BI1", data.substr(0, 65536))},
        {"A.BI1", file(2, 65536, 65536, true, "", data.substr(65536))}},
       "ERROR", t_type},
  };
  for (const verify_case& c : cases) {
    SCOPED_TRACE(c.what);
    machine mc(ini(131072));
    mc.area(1, data);
    for (auto& f : c.files) kvtest::write_file(mc.c / f.first, f.second);
    auto o = mc.run(keys().verify(0, "C:\\A.BIO"));
    expect_clean(o);
    ASSERT_EQ(o.boxes.size(), 1u) << info(o);
    expect_box(o, 0, c.kind, c.text);
    EXPECT_EQ(o.boxes[0].find("Please Wait"), std::string::npos);
  }
}

TEST(VerifyArea, FaultsAndCancels) {
  machine mc(ini(131072, "[faults]\nread_fails = 2\n"));
  mc.area(1, pattern(131072, 7));
  std::string image = kvtest::header_bytes(kvtest::make_header("T", 1, 131072, 0, 65536, true, ""));
  kvtest::write_file(mc.c / "A.BIO", image + pattern(131072, 7).substr(0, 65536));
  keys k;
  k.main(0).raw(menu(1));                      // Return to Main Menu
  k.main(0).raw(menu(0) + esc);                // file dialog cancelled
  k.verify(0, "C:\\NONE.BIO");                 // no such file
  k.verify(0, "C:\\A.BIO");                    // the second read fails
  auto o = mc.run(k);
  expect_clean(o);
  ASSERT_EQ(o.boxes.size(), 2u) << info(o);
  expect_box(o, 0, "ERROR", t_not_found);
  expect_box(o, 1, "ERROR", t_read);
}

TEST(VerifyArea, NoMemoryForTheReadBackBuffer) {
  machine mc(ini(131072, "[machine]\nmemory_kb = 32\n"));
  kvtest::write_file(mc.c / "A.BIO", "x");
  auto o = mc.run(keys().verify(0, "C:\\A.BIO"));
  expect_clean(o);
  ASSERT_EQ(o.boxes.size(), 1u);
  expect_box(o, 0, "ERROR", t_memory);
}

TEST(VerifyArea, LoadAllAreaChainIsFollowedWithinItsBound) {
  // Load-all areas skip the walk of the first file's check; the verify still
  // follows the chain, and stops one that leads back.
  const char* chain_bad =
      "The selected FLASH Data Image consists of multiple data files. One of these files is not "
      "a valid FLASH Data file format. This FLASH Data File series has been corrupted.";
  machine mc(ini(196608, "load_all = 1\n", 3));
  std::string data = pattern(196608, 8);
  mc.area(1, data);
  auto o = mc.run(keys().save(0, "C:\\U.USR").verify(0, "C:\\U.USR"));
  expect_clean(o);
  area_desc a;
  a.type = 3;
  a.size = 196608;
  a.load_all = 1;
  expect_chain(mc, "", {"U.USR", "U.US1", "U.US2"}, a, data, "Saved");
  expect_box(o, 0, "Message", t_passed);

  // U.US2 names U.US1 again instead of being the last.
  std::string f = mc.file("U.US2");
  f[89] = 0;
  memcpy(&f[96], "U.US1", 6);
  kvtest::write_file(mc.c / "U.US2", f);
  // The data of U.US2 must match for the verify to get that far: it does.
  o = mc.run(keys().verify(0, "C:\\U.USR"));
  expect_clean(o);
  ASSERT_EQ(o.boxes.size(), 1u);
  expect_box(o, 0, "ERROR", chain_bad);
}

// ---------------------------------------------------------------- the demo

TEST(VerifyArea, DemoMachineSaveVerifyChangeVerify) {
  kvtest::temp_dir state;
  machine mc("");
  fs::remove(mc.m / "machine.ini");  // the demo machine writes its own
  auto run = [&](keys k) {
    kvtest::write_file(mc.dir / "input.txt", start + k.done());
    auto r = kvtest::run_program(KORVANE_BIN, {}, mc.c,
                                 {"XDG_STATE_HOME=" + state.path().string(),
                                  "KORVANE_INPUT=" + (mc.dir / "input.txt").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return kvtest::read_file(state.path() / "korvane/demo/screens.txt");
  };
  std::string snaps = run(keys().save(0, "C:\\SYS.BIO").verify(0, "C:\\SYS.BIO"));
  EXPECT_EQ(mc.names(mc.c), (std::vector<std::string>{"SYS.BI1", "SYS.BIO"}));
  EXPECT_NE(flatten(snaps).find(flatten(t_passed)), std::string::npos) << snaps;
  std::string f = mc.file("SYS.BI1");
  f[128 + 12345] ^= 0x80;
  kvtest::write_file(mc.c / "SYS.BI1", f);
  fs::remove(state.path() / "korvane/demo/screens.txt");
  snaps = run(keys().verify(0, "C:\\SYS.BIO"));
  EXPECT_NE(flatten(snaps).find(flatten(t_failed)), std::string::npos) << snaps;
}

}  // namespace
