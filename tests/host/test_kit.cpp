// korvane-kit's pack, unpack and check as whole programs, against korvane
// itself on the virtual PC: a packed chain is byte for byte what korvane's
// save writes, korvane updates from it, and unpack gives back the raw bytes
// of what korvane saved. Bad input is refused with a message and a non-zero
// status, and nothing is written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "korvane/flash/messages.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Fills `size` bytes from the index and seed, so different seeds give different contents. With
// seed 5, byte 0 is (0 + 0 + 35) & 0xFF = 35 and byte 1 is 13 + 35 = 48. The i >> 10 term shifts
// the values every 1024 bytes.
std::string pattern(uint32_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (uint32_t i = 0; i < size; ++i) s[i] = (char)((i * (seed * 2 + 3) + (i >> 10) + seed * 7) & 0xFF);
  return s;
}

// Runs korvane-kit with `args` in `cwd`, so relative paths in the arguments resolve against that
// folder.
kvtest::run_result kit(const std::vector<std::string>& args, const fs::path& cwd) {
  return kvtest::run_program(KORVANE_KIT_BIN, args, cwd);
}

// The names and bytes of every file in a folder.
std::vector<std::pair<std::string, std::string>> folder_files(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : fs::directory_iterator(dir))
    out.push_back({e.path().filename().string(), kvtest::read_file(e.path())});
  // directory_iterator gives no fixed order. Sorting by name, then by bytes, lets two listings be
  // compared with == and makes the first entry the file whose name sorts first.
  std::sort(out.begin(), out.end());
  return out;
}

// A machine folder m/ with its area 1, and the folder c/ korvane starts in.
struct bench {
  // Each bench owns a fresh temporary folder that holds m/, c/ and the input script.
  kvtest::temp_dir dir;
  fs::path m, c;
  explicit bench(const std::string& ini) {
    m = dir / "m";
    c = dir / "c";
    fs::create_directories(m);
    fs::create_directories(c);
    kvtest::write_file(m / "machine.ini", ini);
  }
  fs::path area_file() const { return m / "area1.bin"; }
  // Writes `script` as input.txt and runs korvane in c/, with KORVANE_MACHINE naming m/ and
  // KORVANE_INPUT naming the script. Each call overwrites the previous script.
  kvtest::run_result korvane(const std::string& script) {
    kvtest::write_file(dir / "input.txt", script);
    return kvtest::run_program(KORVANE_BIN, {}, c,
                               {"KORVANE_MACHINE=" + m.string(),
                                "KORVANE_INPUT=" + (dir / "input.txt").string()});
  }
};

// Doubles every backslash before a path goes on a text line, so C:\SYS.BIO is written C:\\SYS.BIO;
// other characters pass unchanged.
std::string typed(const std::string& path) {
  std::string s;
  for (char ch : path) s += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
  return s;
}
// One hundred "key 5300" lines, sent before the typed path in both scripts below.
const std::string clear_field = [] {
  std::string s;
  for (int i = 0; i < 100; ++i) s += "key 5300\n";
  return s;
}();
// From the title screen: save area 1 to `path` with `title`, then leave.
std::string save_script(const std::string& path, const std::string& title) {
  // The key lines are replayed one by one in this order, so each must land where the next line
  // expects; adding or dropping one shifts every later step.
  return "key 1C0D\nkey 5000\nkey 1C0D\nkey 1C0D\n" + clear_field + "text " + typed(path) +
         "\nkey 1C0D\ntext " + title + "\nkey 1C0D\nkey 5000\nkey 5000\nkey 1C0D\n";
}
// From the title screen: update area 1 from `path`, confirm, close the
// message, leave.
std::string update_script(const std::string& path) {
  return "key 1C0D\nkey 5000\nkey 5000\nkey 1C0D\nkey 1C0D\n" + clear_field + "text " +
         typed(path) + "\nkey 1C0D\nkey 1C0D\nkey 1C0D\nkey 5000\nkey 1C0D\n";
}

// Takes the 14 characters at offset 64 of a saved file. The first test passes them to pack's
// --time so that pack stamps the same time korvane wrote.
std::string time_stamp_of(const std::string& file) { return file.substr(64, 14); }

}  // namespace

TEST(Kit, PackWritesWhatKorvaneSaves) {
  // One area per row: the keys after size in [area 1], the size of the area's raw bytes, and an
  // optional [faults] section appended after the area.
  struct row {
    const char* area;  // the [area 1] keys after its size
    uint32_t size;
    const char* faults;
  };
  // The sizes 17, 65537 and 196608 give an area under 65536 bytes, one that is a single byte over,
  // and one of exactly three times 65536.
  for (const row& r : std::vector<row>{
           {"", 17, ""},
           {"load_all = 1\n", 65537, ""},
           {"type = 3\nreboot = 1\nname = A name of 24 chars long\n", 196608,
            "[faults]\nread_res_str = Reserved 16 char\n"},
       }) {
    std::string ini = "[area 1]\nsize = " + std::to_string(r.size) + "\n" + r.area + r.faults;
    bench b(ini);
    kvtest::write_file(b.area_file(), pattern(r.size, 5));
    // korvane saves into c/, its starting folder, so afterwards c/ holds only the files of the
    // saved chain.
    kvtest::run_result saved = b.korvane(save_script("C:\\SYS.BIO", "Saved by korvane"));
    ASSERT_EQ(saved.status, 0) << ini << saved.err;
    std::vector<std::pair<std::string, std::string>> want = folder_files(b.c);
    ASSERT_FALSE(want.empty()) << ini;

    fs::path out = b.dir / "packed";
    fs::create_directories(out);
    // The title and time are korvane's own, so any byte difference in the packed files comes from
    // pack itself and not from the stamps.
    kvtest::run_result p = kit({"pack", b.area_file().string(), (out / "SYS.BIO").string(),
                                "--machine", b.m.string(), "--area", "1", "--title",
                                "Saved by korvane", "--time", time_stamp_of(want[0].second)},
                               b.dir.path());
    ASSERT_EQ(p.status, 0) << ini << p.err;
    // Names and bytes of every file are compared, so a chain with an extra, missing or differently
    // named piece fails too.
    EXPECT_TRUE(folder_files(out) == want) << ini;
  }
}

TEST(Kit, PackUpdateSaveUnpackGivesTheRawFileBack) {
  for (const char* kind : {"", "load_all = 1\n"}) {
    bench b(std::string("[area 1]\nsize = 196608\n") + kind);
    // The area starts with seed 1 bytes while rom.bin holds seed 9 bytes, so an area equal to raw
    // after the update shows that korvane wrote it.
    kvtest::write_file(b.area_file(), pattern(196608, 1));
    const std::string raw = pattern(196608, 9);
    kvtest::write_file(b.dir / "rom.bin", raw);
    // Relative paths resolve against b.dir, so c/ROM.BIO lands where korvane starts and "m" names
    // the bench's machine folder.
    kvtest::run_result p = kit({"pack", "rom.bin", "c/ROM.BIO", "--machine", "m", "--area", "1"},
                               b.dir.path());
    ASSERT_EQ(p.status, 0) << kind << p.err;

    kvtest::run_result u = b.korvane(update_script("C:\\ROM.BIO"));
    ASSERT_EQ(u.status, 0) << kind << u.err;
    ASSERT_TRUE(kvtest::read_file(b.area_file()) == raw) << kind << "korvane programmed the chain";
    // Saving the updated area makes korvane write it back out, and unpacking that save must yield
    // raw, which closes the round trip.
    kvtest::run_result s = b.korvane(save_script("C:\\BACK.BIO", "Read back"));
    ASSERT_EQ(s.status, 0) << kind << s.err;

    kvtest::run_result up = kit({"unpack", "c/BACK.BIO", "back.bin"}, b.dir.path());
    ASSERT_EQ(up.status, 0) << kind << up.err;
    EXPECT_TRUE(kvtest::read_file(b.dir / "back.bin") == raw) << kind;
  }
}

// check's verdict is korvane's: the exit status and the very message an
// update shows, for good chains and for the ways chains go wrong.
TEST(Kit, CheckGivesTheUpdatesVerdict) {
  struct row {
    const char* what;
    const char* spoil;  // file to spoil: "cut", "drop", "type" on SYS.BI1, or ""
    std::vector<std::string> options;
    const char* message;  // nullptr: the update takes it
  };
  for (const row& r : std::vector<row>{
           {"a packed chain", "", {}, nullptr},
           {"a packed chain on its machine", "", {"--machine", "m", "--area", "1"}, nullptr},
           {"for an area of another type", "", {"--machine", "m", "--area", "2"}, text_invalid_type},
           {"the second file cut short", "cut", {}, text_invalid_length},
           {"the second file missing", "drop", {}, text_chain_missing},
           {"the second file of another type", "type", {}, text_invalid_type},
           {"no file at all", "first", {}, text_file_not_found},
       }) {
    // Area 2 has type 3 while the chain is packed with --type 1, so checking against area 2 must
    // refuse on type. The 131073 bytes make the chain span more than one file, which leaves a
    // SYS.BI1 to spoil.
    bench b("[area 1]\nsize = 131073\n[area 2]\ntype = 3\nsize = 131073\n");
    kvtest::write_file(b.dir / "rom.bin", pattern(131073, 2));
    ASSERT_EQ(kit({"pack", "rom.bin", "c/SYS.BIO", "--type", "1"}, b.dir.path()).status, 0);
    fs::path second = b.c / "SYS.BI1";
    std::string bytes = kvtest::read_file(second);
    // Cutting the last 16 bytes of SYS.BI1, removing it, or writing 3 at its byte 88 yields the
    // row's length, missing-chain or type message. "first" removes SYS.BIO itself.
    if (!strcmp(r.spoil, "cut")) kvtest::write_file(second, bytes.substr(0, bytes.size() - 16));
    if (!strcmp(r.spoil, "drop")) fs::remove(second);
    if (!strcmp(r.spoil, "type")) kvtest::write_file(second, bytes.replace(88, 1, "\x03"));
    if (!strcmp(r.spoil, "first")) fs::remove(b.c / "SYS.BIO");

    std::vector<std::string> args = {"check", "c/SYS.BIO"};
    args.insert(args.end(), r.options.begin(), r.options.end());
    kvtest::run_result c = kit(args, b.dir.path());
    // A refusal must exit with 1 and a success with 0. The text must carry korvane's own message
    // after "refuses this chain: ".
    EXPECT_EQ(c.status, r.message ? 1 : 0) << r.what << c.out << c.err;
    if (r.message)
      EXPECT_NE(c.out.find(std::string("refuses this chain: ") + r.message), std::string::npos)
          << r.what << c.out;
    else
      EXPECT_NE(c.out.find("an update takes this chain"), std::string::npos) << r.what << c.out;

    // The same arguments plus --json must give the same status and an "ok" field that agrees with
    // it.
    args.push_back("--json");
    kvtest::run_result j = kit(args, b.dir.path());
    EXPECT_EQ(j.status, c.status) << r.what;
    EXPECT_NE(j.out.find(r.message ? "\"ok\": false" : "\"ok\": true"), std::string::npos)
        << r.what << j.out;
  }
}

TEST(Kit, CheckListsEachFilesPiece) {
  kvtest::temp_dir dir;
  kvtest::write_file(dir / "rom.bin", pattern(131088, 3));
  // 131088 bytes is 2 × 65536 + 16, so three pieces are expected: sys at 0 and sys.001 at 65536,
  // each 65536 long, then sys.002 at 131072 with 16 bytes. A name with no extension gets numbered
  // ones.
  ASSERT_EQ(kit({"pack", "rom.bin", "sys", "--type", "1", "--load-all"}, dir.path()).status, 0);
  kvtest::run_result j = kit({"check", "sys", "--json"}, dir.path());
  EXPECT_EQ(j.status, 0) << j.err;
  // The JSON is compared whole, so key order, spacing and the trailing newline are all fixed.
  EXPECT_EQ(j.out,
            "{\"chain\": \"sys\", \"ok\": true, \"result\": \"ok\", \"area\": {\"type\": 1, "
            "\"size\": 131088, \"load_all\": true, \"name\": \"\", \"from\": \"chain\"}, "
            "\"files\": [{\"name\": \"sys\", \"start\": 0, \"length\": 65536}, {\"name\": "
            "\"sys.001\", \"start\": 65536, \"length\": 65536}, {\"name\": \"sys.002\", "
            "\"start\": 131072, \"length\": 16}]}\n");
}

// Every refusal: a message on standard error, a non-zero status, and the
// folder exactly as it was.
TEST(Kit, BadInputIsRefusedAndNothingIsWritten) {
  struct row {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // The status 2 rows are malformed command lines: an unknown option, a bad title length or time
  // form, no verb, no type source, or options that must go together. The status 1 rows are
  // well-formed commands refused for their inputs or for files already present.
  const std::vector<row> rows = {
      {{"pack", "rom.bin", "NEW.BIO", "--type", "1", "--size", "65536"}, 1, "holds 65552 bytes"},
      {{"pack", "rom.bin", "NEW.BIO", "--machine", "m", "--area", "1"}, 1, "the area 131072"},
      {{"pack", "rom.bin", "NEW.BIO", "--machine", "m", "--area", "3"}, 1, "has no area 3"},
      {{"pack", "rom.bin", "NEW.BIO", "--machine", "nowhere", "--area", "1"}, 1, "cannot read"},
      {{"pack", "rom.bin", "NEW.BIO", "--type", "1", "--title", std::string(32, 't')}, 2, "31"},
      {{"pack", "rom.bin", "NEW.BIO", "--type", "1", "--time", "13/01/25-10:00"}, 2, "MM/DD/YY"},
      {{"pack", "rom.bin", "Long name.BIO", "--type", "1"}, 1, "not a DOS file name"},
      {{"pack", "rom.bin", "NEW.BIO", "--type", "1"}, 1, "new.bi1 exists"},
      {{"pack", "missing.bin", "NEW.BIO", "--type", "1"}, 1, "missing.bin"},
      {{"pack", "empty.bin", "NEW.BIO", "--type", "1"}, 1, "empty.bin is empty"},
      {{"pack", "rom.bin", "NEW.BIO"}, 2, "either --machine"},
      {{"pack", "rom.bin", "NEW.BIO", "--type", "1", "--colour"}, 2, "unknown option --colour"},
      {{"unpack", "OLD.BIO", "new.bin"}, 1, "not a valid FLASH Data File"},
      {{"unpack", "GOOD.BIO", "rom.bin"}, 1, "rom.bin exists"},
      {{"check", "GOOD.BIO", "--area", "1"}, 2, "go together"},
      {{"frobnicate"}, 2, "no verb"},
  };
  kvtest::temp_dir dir;
  kvtest::write_file(dir / "m" / "machine.ini", "[area 1]\nsize = 131072\n");
  // rom.bin holds 65552 bytes, 16 over one 65536-byte piece, so NEW.BIO would need a NEW.BI1. The
  // size also differs from the 131072 of area 1 in m/machine.ini.
  kvtest::write_file(dir / "rom.bin", pattern(65552, 4));
  // GOOD.BIO is a valid chain for the unpack and check rows. It is packed before the snapshot, so
  // its files are part of `before`.
  ASSERT_EQ(kit({"pack", "rom.bin", "GOOD.BIO", "--type", "1"}, dir.path()).status, 0);
  kvtest::write_file(dir / "OLD.BIO", "not an image");
  kvtest::write_file(dir / "empty.bin", "");
  // DOS would take this lowercase file for NEW.BI1, so packing NEW.BIO must stop here rather than
  // write a second name beside it.
  kvtest::write_file(dir / "new.bi1", "DOS finds this one for NEW.BI1");
  // Every row is compared with this one snapshot, so a row that wrote anything would also make
  // each later row fail.
  const auto before = folder_files(dir.path());
  for (const row& r : rows) {
    kvtest::run_result k = kit(r.args, dir.path());
    std::string what;
    for (const std::string& a : r.args) what += a + " ";
    EXPECT_EQ(k.status, r.status) << what << k.err;
    // rfind with position 0 matches only at the start, so this checks that standard error begins
    // with the program's prefix.
    EXPECT_EQ(k.err.rfind("korvane-kit: ", 0), 0u) << what << k.err;
    EXPECT_NE(k.err.find(r.says), std::string::npos) << what << k.err;
    EXPECT_TRUE(folder_files(dir.path()) == before) << what;
  }
  // Told to, pack writes over the old files, and the case DOS would not
  // tell apart goes with them.
  kvtest::run_result f = kit({"pack", "rom.bin", "NEW.BIO", "--type", "1", "--force"}, dir.path());
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_FALSE(fs::exists(dir / "new.bi1"));
  // The forced chain must then pass check, so the pieces written over the old files form a whole
  // chain.
  EXPECT_EQ(kit({"check", "NEW.BIO"}, dir.path()).status, 0);
}

// disk refuses before it writes: what it checks needs no real DOS, so a
// stand-in diskette (mformat, with empty KERNEL.SYS and COMMAND.COM) and
// stand-in programs serve. Writing onto a device asks first.
TEST(Kit, DiskRefusesBadInputAndWritesNothing) {
  // system runs the line through the shell. command -v fails if either mtools program is absent,
  // and the test is then skipped rather than failed.
  if (system("command -v mformat >/dev/null && command -v mcopy >/dev/null") != 0)
    GTEST_SKIP() << "mtools is not installed";
  kvtest::temp_dir dir;
  const fs::path d = dir.path();
  for (const char* f : {"KORVANE.EXE", "TARNVIK.EXE", "korva30.pcx"})
    kvtest::write_file(d / "dos" / f, "stand-in");
  kvtest::write_file(d / "KERNEL.SYS", "stand-in");
  kvtest::write_file(d / "COMMAND.COM", "stand-in");
  // blank.img is a formatted 1440 KB diskette with no files, and dos.img is the same with
  // KERNEL.SYS and COMMAND.COM copied into its root. The local copies are removed once they are on
  // the image.
  std::string fmt = "cd '" + d.string() + "' && export MTOOLS_SKIP_CHECK=1 && " +
                    "mformat -C -i blank.img -f 1440 :: && cp blank.img dos.img && " +
                    "mcopy -i dos.img KERNEL.SYS COMMAND.COM ::/ && rm KERNEL.SYS COMMAND.COM";
  ASSERT_EQ(system(fmt.c_str()), 0);
  kvtest::write_file(d / "rom.bin", pattern(131072, 6));
  // pack does not create a missing target folder, so with no A/ it fails with status 1.
  ASSERT_EQ(kit({"pack", "rom.bin", "A/SYS.BIO", "--type", "1"}, d).status, 1) << "no folder A yet";
  fs::create_directories(d / "A");
  fs::create_directories(d / "B");
  ASSERT_EQ(kit({"pack", "rom.bin", "A/SYS.BIO", "--type", "1"}, d).status, 0);
  // The bytes are the same but the title differs, so B/SYS.BIO is not the same file as A/SYS.BIO.
  // The row about two different files named SYS.BIO relies on this.
  ASSERT_EQ(kit({"pack", "rom.bin", "B/SYS.BIO", "--type", "1", "--title", "Other"}, d).status, 0);
  ASSERT_EQ(kit({"pack", "rom.bin", "B/CUT.BIO", "--type", "1"}, d).status, 0);
  std::string cut = kvtest::read_file(d / "B" / "CUT.BI1");
  // Shortening CUT.BI1 by one byte makes that chain fail with text_invalid_length when disk checks
  // it.
  kvtest::write_file(d / "B" / "CUT.BI1", cut.substr(0, cut.size() - 1));
  // old.img exists before any disk run, for the refusal below that asks for --force.
  kvtest::write_file(d / "old.img", "an image made before");

  struct row {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const std::vector<row> rows = {
      {{"--freedos", "rom.bin", "A/SYS.BIO"}, 1, "rom.bin is not a FreeDOS boot diskette: it has no DOS boot sector"},
      {{"--freedos", "blank.img"}, 1, "blank.img is not a FreeDOS boot diskette: it has no KERNEL.SYS"},
      {{"--freedos", "dos.img", "B/CUT.BIO"}, 1, text_invalid_length},
      {{"--freedos", "dos.img", "A/SYS.BIO", "B/SYS.BIO"}, 1, "two different files would be SYS.BIO"},
      {{"--freedos", "dos.img", "--recovery", "A/SYS.BIO", "--system-id", "TOOLONG"}, 2, "1 to 4"},
      {{"--freedos", "dos.img", "--size", "720"}, 2, "1440 or 2880"},
      {{"--freedos", "dos.img", "--dos", "nowhere"}, 1, "no KORVANE.EXE in nowhere"},
  };
  // The snapshot is taken after every fixture exists, so each row must leave the folder unchanged,
  // and new.img must never appear.
  const auto before = folder_files(d);
  for (const row& r : rows) {
    std::vector<std::string> args = {"disk", "new.img"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    // Each row gets the placeholder dos/ folder unless it names its own --dos, as the last row
    // does.
    if (std::find(args.begin(), args.end(), "--dos") == args.end())
      args.insert(args.end(), {"--dos", (d / "dos").string()});
    kvtest::run_result k = kit(args, d);
    EXPECT_EQ(k.status, r.status) << r.says << k.err;
    EXPECT_NE(k.err.find(r.says), std::string::npos) << k.err;
    EXPECT_TRUE(folder_files(d) == before) << r.says;
  }
  const std::vector<std::string> good = {"--freedos", "dos.img", "--dos", (d / "dos").string(), "A/SYS.BIO"};
  // Builds a disk command from the good diskette, dos folder and A/SYS.BIO, writing to `out`, with
  // extra options appended after them.
  auto disk = [&](const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> args = {"disk", out};
    args.insert(args.end(), good.begin(), good.end());
    args.insert(args.end(), more.begin(), more.end());
    return kit(args, d);
  };
  kvtest::run_result k = disk("old.img", {});
  EXPECT_EQ(k.status, 1);
  EXPECT_NE(k.err.find("old.img exists: nothing was written (--force"), std::string::npos) << k.err;
  // /dev/null is a device, and without --device disk refuses it with status 1.
  k = disk("/dev/null", {});
  EXPECT_EQ(k.status, 1);
  EXPECT_NE(k.err.find("/dev/null is a device: nothing was written (--device"), std::string::npos) << k.err;
  // Named with --device, the device is shown and no "yes" comes: nothing is written.
  k = disk("/dev/null", {"--device"});
  EXPECT_EQ(k.status, 1);
  EXPECT_NE(k.out.find("over the start of\n  /dev/null"), std::string::npos) << k.out;
  EXPECT_NE(k.err.find("nothing was written"), std::string::npos) << k.err;
  EXPECT_TRUE(folder_files(d) == before);

  // With --force the existing old.img is written over. With no --size it comes out at 1440 × 1024
  // = 1474560 bytes.
  k = disk("old.img", {"--force", "--start"});
  EXPECT_EQ(k.status, 0) << k.err;
  EXPECT_EQ(fs::file_size(d / "old.img"), 1474560u);
}
