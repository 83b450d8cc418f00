// Image loading and chain validation in-process, on a virtual drive: every
// failure shows one ERROR box with its text, takes the notice down when the
// caller asked, and leaves no far memory and no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "korvane/app/image_report.h"
#include "korvane/screens/message_box.h"
#include "platform/dosfile.h"
#include "platform/farmem.h"
#include "platform/host/term_input_host.h"
#include "test_support.h"
#include "test_ui_support.h"
#include "test_vpc_util.h"

namespace {

// The texts as the user must see them.
const char t_not_found[] =
    "The specified file cannot be located on the specified device. Please try again. <Enter> "
    "to continue.";
// Each text is matched after flatten, so how the box wraps it does not matter, but every word must
// agree with what the screen shows.
const char t_not_flash[] =
    "The loaded file is not a valid FLASH Data File. Consult your Customer Service "
    "representative for the correct FLASH Data File.";
const char t_type[] =
    "The selected FLASH Data Image has an invalid type.  This data image cannot be used to "
    "update the selected FLASH memory area.";
const char t_first[] =
    "The selected FLASH Data File is an invalid first file of a chained file structure. Please "
    "check your files again and select the correct first file for the FLASH Data Area to Verify "
    "or Update.";
const char t_length[] =
    "The selected FLASH Data File is corrupted. An invalid length was detected. Check the data "
    "file for validity.";
const char t_missing[] =
    "The selected FLASH Data Image consists of multiple data files. One of the files in this set "
    "cannot be located. This FLASH Data File series has been corrupted.";
const char t_chain_bad[] =
    "The selected FLASH Data Image consists of multiple data files. One of these files is not a "
    "valid FLASH Data file format. This FLASH Data File series has been corrupted.";
const char t_size[] =
    "The selected FLASH Data Image has in invalid size or address. Check the FLASH Data File "
    "for validity.";
const char t_memory[] =
    "Insufficient Memory to completed specified action. Free additional memory and try again";

// Screen text with the frame characters and line breaks reduced to single
// blanks, so a wrapped message reads as one line.
std::string flatten(const std::string& s) {
  std::string out;
  // blank starts as true, so leading blanks are dropped. A run of frame or blank cells becomes a
  // single space: "ab\n  cd" gives "ab cd". A trailing run leaves one space at the end.
  bool blank = true;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = (unsigned char)s[i];
    // Control bytes, the blank and every byte from 0x80 upward all count as blank; the box frame
    // and shadow on screen fall in that upper range.
    bool space = c < 0x21 || c >= 0x80;  // frame, shadow and blank cells
    if (space) {
      if (!blank) out += ' ';
      blank = true;
    } else {
      out += (char)c;
      blank = false;
    }
  }
  return out;
}

// answer_box fills this and each call to boxes() empties it.
std::vector<std::string> g_boxes;  // the screen at each message box

// boot() registers this to run when the scripted keys run out, which is when a box waits for a
// key. It saves the screen as it looks then and feeds the key that closes the box.
void answer_box() {
  g_boxes.push_back(console_screen_text());
  host_script_key(0x1C0D);  // Continue
}

std::string pattern(uint32_t size, uint32_t seed) {
  std::string s(size, '\0');
  // The multiplier differs with the seed, and the i >> 8 term changes the bytes from one 256-byte
  // run to the next. Swapped pieces, or data loaded at a wrong offset, therefore do not compare
  // equal. Seed 1 at i = 1 gives (1 * 7 + 0 + 1) & 0xFF = 8.
  for (uint32_t i = 0; i < size; ++i) s[i] = (char)((i * (seed * 2 + 5) + (i >> 8) + seed) & 0xFF);
  return s;
}

// One image file: a header and its data.
std::string image_file(uint8_t type, uint32_t start, uint32_t len, bool last, const char* next,
                       const std::string& data) {
  // Nothing ties `data` to `len`, so the tests can build files whose data is shorter or longer
  // than their header says.
  area_image h = kvtest::make_header("Test", type, 0, start, len, last, next);
  return kvtest::header_bytes(h) + data;
}

struct ImageLoad : ::testing::Test {
  std::unique_ptr<vpc_machine_fixture> m;
  BIOS_info entry{};

  void boot(const std::string& ini = "[area 1]\nsize = 196608\n") {
    // The UI is stopped before the machine it runs on is dropped and a new one is built.
    ui_stop();
    m.reset();  // the old machine goes before the new one boots
    m = std::make_unique<vpc_machine_fixture>(ini);
    // A non-empty error means the fixture rejected the ini.
    ASSERT_EQ(m->error, "");
    host_input_reset();
    ASSERT_GE(ui_test_start(host_display::vga, 0), 0);
    // From here on, answer_box answers each box as it comes up.
    host_script_on_exhausted(answer_box);
    g_boxes.clear();
    // The entry matches area 1 of the default ini: type 1, 196608 bytes, three 64 KB pieces. Tests
    // change the size and update_load_all afterwards.
    entry.logical_area_type = 1;
    entry.logical_area_size = 196608;
    entry.file_indicator = 1;
  }
  void SetUp() override { boot(); }
  void TearDown() override {
    // A test may leave the notice up, as the one that passes a zero flag does; it is taken down
    // before the UI stops.
    if (wait_notice_up()) wait_notice_hide();
    ui_stop();
    host_input_reset();
  }
  // m->c is the folder behind drive C:. Names containing '/' put files in subfolders of it.
  void put(const std::string& name, const std::string& bytes) { vpc_write_file(m->c + "/" + name, bytes); }

  // The texts of the boxes shown since the last call, flattened.
  std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (auto& b : g_boxes) out.push_back(flatten(b));
    g_boxes.clear();
    return out;
  }
  // Exactly one ERROR box, showing `text`.
  void expect_one_box(const char* text) {
    auto b = boxes();
    // ASSERT stops here on any other count, so b[0] below is never read from an empty list.
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(b[0].find("ERROR"), std::string::npos) << b[0];
    EXPECT_NE(b[0].find(flatten(text)), std::string::npos) << b[0];
  }
  std::string block_bytes(far_block b) {
    std::string out(far_size(b), '\0');
    // far_copy_out takes a 16-bit count, so the block is copied in steps of 32768 bytes: a
    // 65792-byte buffer goes as 32768, 32768 and 256.
    for (uint32_t at = 0; at < out.size(); at += 32768) {
      uint16_t n = (uint16_t)std::min<size_t>(32768, out.size() - at);
      far_copy_out(b, at, &out[at], n);
    }
    return out;
  }
};

// ---------------------------------------------------------------- failures

struct load_failure {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;  // C:\ name, bytes
  const char* text;
};

TEST_F(ImageLoad, EveryFailureShowsOneBoxTakesTheNoticeDownAndLeavesNothing) {
  const std::string piece = pattern(65536, 1);
  const std::string h2 = image_file(1, 65536, 65536, false, "A.BI2", piece);
  // Each case is a set of files on C: and the one box text the load must end with. The cases cover
  // a missing file, bad headers, a wrong start or type, lengths that are off, and chains that
  // break, loop back, name a directory or run longer than the area has pieces.
  const std::vector<load_failure> cases = {
      {"no such file", {}, t_not_found},
      {"shorter than a header", {{"A.BIO", std::string(100, 'x')}}, t_not_flash},
      {"header without keyword",
       {{"A.BIO", image_file(1, 0, 16, true, "", std::string(16, 'a')).replace(90, 5, "FLASX")}},
       t_not_flash},
      {"other type", {{"A.BIO", image_file(2, 0, 65536, true, "", piece)}}, t_type},
      {"later file chosen first", {{"A.BIO", image_file(1, 65536, 65536, true, "", piece)}}, t_first},
      {"65535 bytes", {{"A.BIO", image_file(1, 0, 65535, true, "", piece.substr(0, 65535))}}, t_length},
      {"data shorter than its length",
       {{"A.BIO", image_file(1, 0, 65536, true, "", piece.substr(0, 65520))}}, t_length},
      {"data longer than its length",
       {{"A.BIO", image_file(1, 0, 65520, true, "", piece)}}, t_length},
      {"more data than the buffer holds",
       {{"A.BIO", image_file(1, 0, 65664, true, "", pattern(65680, 2))}}, t_length},
      {"second file missing", {{"A.BIO", image_file(1, 0, 65536, false, "A.BI1", piece)}}, t_missing},
      {"second file without keyword",
       {{"A.BIO", image_file(1, 0, 65536, false, "A.BI1", piece)},
        {"A.BI1", std::string(200, '\0')}},
       t_chain_bad},
      {"second file too short for a header",
       {{"A.BIO", image_file(1, 0, 65536, false, "A.BI1", piece)}, {"A.BI1", "FLASH"}},
       t_chain_bad},
      {"names that lead back",
       {{"A.BIO", image_file(1, 0, 65536, false, "A.BI1", piece)},
        {"A.BI1", image_file(1, 65536, 65536, false, "A.BIO", piece)}},
       t_chain_bad},
      {"a file naming itself",
       {{"A.BIO", image_file(1, 0, 65536, false, "A.BI1", piece)},
        {"A.BI1", image_file(1, 65536, 65536, false, "A.BI1", piece)}},
       t_chain_bad},
      {"more files than the area has pieces",
       {{"A.BIO", image_file(1, 0, 65536, false, "A.BI1", piece)},
        {"A.BI1", image_file(1, 65536, 65536, false, "A.BI2", piece)},
        {"A.BI2", image_file(1, 131072, 65536, false, "A.BI3", piece)},
        {"A.BI3", image_file(1, 196608, 65536, true, "", piece)}},
       t_chain_bad},
      {"next name with a directory",
       {{"A.BIO", image_file(1, 0, 65536, false, "SUB\\A.BI1", piece)},
        {"SUB/A.BI1", image_file(1, 65536, 65536, true, "", piece)}},
       t_chain_bad},
      {"next name empty", {{"A.BIO", image_file(1, 0, 65536, false, "", piece)}}, t_chain_bad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The files are written once per case. Each case is then loaded twice: once without the
    // notice, and once with the notice shown and the flag set to take it down.
    for (const auto& f : c.files) put(f.first, f.second);
    for (int notice = 0; notice < 2; ++notice) {
      // Far memory is measured before each load, so a buffer left allocated on the failure path
      // shows up as a difference.
      uint32_t far_before = host_far_used();
      if (notice) wait_notice_show();
      // The last argument, -1, asks load_image to take the notice down itself. The 0 before
      // no_block is the mode that UnattendedFailureSoundsTheAlarm sets to 1.
      far_block b = load_image("C:\\A.BIO", 0, no_block, &entry, notice ? -1 : 0);
      EXPECT_EQ(b, no_block);
      expect_one_box(c.text);
      EXPECT_FALSE(wait_notice_up());
      EXPECT_EQ(host_far_used(), far_before);
      EXPECT_EQ(host_dos_open_files(), 0);
    }
    // The drive is emptied between cases, so one case's files cannot complete the next case's
    // chain.
    std::filesystem::remove_all(m->c);
    std::filesystem::create_directories(m->c);
  }
}

TEST_F(ImageLoad, WithoutTheNoticeFlagTheNoticeStaysUp) {
  wait_notice_show();
  // A zero flag leaves the notice to the caller, even when the load fails.
  EXPECT_EQ(load_image("C:\\NONE.BIO", 0, no_block, &entry, 0), no_block);
  expect_one_box(t_not_found);
  EXPECT_TRUE(wait_notice_up());
}

TEST_F(ImageLoad, ShortMemoryIsReportedAndAReusedBufferIsFreedOnFailure) {
  // With 32 KB of far memory, not even the buffer for a 16-byte image can be allocated, and the
  // box says so.
  boot("[machine]\nmemory_kb = 32\n[area 1]\nsize = 196608\n");
  put("A.BIO", image_file(1, 0, 16, true, "", std::string(16, 'a')));
  uint32_t before = host_far_used();
  EXPECT_EQ(load_image("A.BIO", 0, no_block, &entry, 0), no_block);
  expect_one_box(t_memory);
  EXPECT_EQ(host_far_used(), before);

  boot();
  before = host_far_used();
  // This buffer is allocated after `before` was measured. Memory returning to `before` therefore
  // means load_image freed the caller's buffer when it failed.
  far_block reuse = far_alloc(image_single_buffer_size);
  ASSERT_NE(reuse, no_block);
  EXPECT_EQ(load_image("C:\\MISSING.BI1", 0, reuse, &entry, 0), no_block);
  expect_one_box(t_not_found);
  EXPECT_EQ(host_far_used(), before);
}

// ---------------------------------------------------------------- success

TEST_F(ImageLoad, LoadsOneFileOfAChainAndTheNextIntoTheSameBuffer) {
  // 135168 bytes: two full 64 KB pieces and a 4096-byte tail.
  entry.logical_area_size = 65536 * 2 + 4096;
  std::string d0 = pattern(65536, 3), d1 = pattern(65536, 4), d2 = pattern(4096, 5);
  put("IMG/A.BIO", image_file(1, 0, 65536, false, "A.BI1", d0));
  put("IMG/A.BI1", image_file(1, 65536, 65536, false, "A.BI2", d1));
  put("IMG/A.BI2", image_file(1, 131072, 4096, true, "", d2));
  uint32_t before = host_far_used();
  wait_notice_show();
  // The path includes a folder, so the next files are looked for in that same folder, C:\IMG.
  far_block b = load_image("C:\\IMG\\A.BIO", 0, no_block, &entry, -1);
  ASSERT_NE(b, no_block);
  EXPECT_TRUE(boxes().empty());
  EXPECT_FALSE(wait_notice_up());  // the walk takes it down at its end
  // The buffer has the single-file size of 65792 bytes, not the chain's total; it holds only the
  // first file's header and data.
  EXPECT_EQ(far_size(b), 65792u);
  std::string bytes = block_bytes(b);
  // image_file with the same arguments and no data gives the 128 header bytes expected at the
  // start of the buffer.
  EXPECT_EQ(bytes.substr(0, 128), image_file(1, 0, 65536, false, "A.BI1", ""));
  EXPECT_EQ(bytes.substr(128, 65536), d0);

  // A later file: start_addr 65536 is right for it; the buffer is reused.
  EXPECT_EQ(load_image("C:\\IMG\\A.BI2", 0, b, &entry, 0), b);
  bytes = block_bytes(b);
  EXPECT_EQ(bytes.substr(0, 128), image_file(1, 131072, 4096, true, "", ""));
  EXPECT_EQ(bytes.substr(128, 4096), d2);
  EXPECT_TRUE(boxes().empty());
  far_free(b);
  // After far_free, everything this test allocated has been returned.
  EXPECT_EQ(host_far_used(), before);
  EXPECT_EQ(host_dos_open_files(), 0);
}

TEST_F(ImageLoad, FromTheCurrentDirectoryWhenThePathHasNone) {
  entry.logical_area_size = 65536 + 16;
  put("IMG/A.BIO", image_file(1, 0, 65536, false, "A.BI1", pattern(65536, 1)));
  put("IMG/A.BI1", image_file(1, 65536, 16, true, "", pattern(16, 1)));
  // The relative name here and the chain's next name both resolve against the new current
  // directory.
  ASSERT_EQ(dos_chdir("IMG"), 0);
  far_block b = load_image("A.BIO", 0, no_block, &entry, 0);
  EXPECT_NE(b, no_block);
  EXPECT_TRUE(boxes().empty());
  far_free(b);
}

TEST_F(ImageLoad, LoadAllChainFillsOneBuffer) {
  // A load-all area gets every file's data in one buffer, after the first file's header.
  entry.update_load_all = 1;
  std::string data = pattern(196608, 7);
  put("A.BIO", image_file(1, 0, 65536, false, "A.BI1", data.substr(0, 65536)));
  put("A.BI1", image_file(1, 65536, 65536, false, "A.BI2", data.substr(65536, 65536)));
  put("A.BI2", image_file(1, 131072, 65536, true, "", data.substr(131072)));
  uint32_t before = host_far_used();
  wait_notice_show();
  far_block b = load_image("C:\\A.BIO", 0, no_block, &entry, -1);
  ASSERT_NE(b, no_block);
  EXPECT_TRUE(boxes().empty());
  // The notice stays up because no separate walk of the chain ran here to take it down.
  EXPECT_TRUE(wait_notice_up());  // no walk for load-all areas
  std::string bytes = block_bytes(b);
  // 196608 bytes of data plus one 128-byte header.
  ASSERT_EQ(bytes.size(), 196608u + 128);
  EXPECT_EQ(bytes.substr(0, 128), image_file(1, 0, 65536, false, "A.BI1", ""));
  EXPECT_TRUE(bytes.substr(128) == data);
  far_free(b);
  EXPECT_EQ(host_far_used(), before);
  EXPECT_EQ(host_dos_open_files(), 0);
}

// The buffer of a load-all image starts with the first file's header even
// when that file holds no data and the next one's data follows at once.
TEST_F(ImageLoad, LoadAllBufferStartsWithTheFirstHeaderWhateverItsLength) {
  entry.update_load_all = 1;
  entry.logical_area_size = 131072;
  std::string data = pattern(131072, 9);
  // The first file holds no data, and the second reuses its start of 0 and holds all 131072 bytes.
  // The buffer is still laid out as the first header followed by the data.
  std::string first = image_file(1, 0, 0, false, "A.BI1", "");
  put("A.BIO", first);
  put("A.BI1", image_file(1, 0, 131072, true, "", data));
  far_block b = load_image("C:\\A.BIO", 0, no_block, &entry, 0);
  ASSERT_NE(b, no_block);
  std::string bytes = block_bytes(b);
  EXPECT_EQ(bytes.substr(0, 128), first);
  EXPECT_TRUE(bytes.substr(128) == data);
  far_free(b);
}

TEST_F(ImageLoad, LoadAllSingleFileOpensNothingElse) {
  entry.update_load_all = 1;
  std::string data = pattern(196608, 8);
  // Its next_file names a file that does not exist: it is never looked for.
  put("ONE.BIO", image_file(1, 0, 196608, true, "ONE.BI1", data));
  far_block b = load_image("C:\\ONE.BIO", 0, no_block, &entry, 0);
  ASSERT_NE(b, no_block);
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(block_bytes(b).substr(128) == data);
  far_free(b);
}

TEST_F(ImageLoad, LoadAllChainFailures) {
  entry.update_load_all = 1;
  std::string piece = pattern(65536, 9);
  struct {
    const char* what;
    std::string second;
    const char* text;
  } cases[] = {
      {"missing", "", t_missing},
      {"no keyword", std::string(128, 'z') + piece, t_chain_bad},
      {"short data", image_file(1, 65536, 65536, true, "", piece.substr(0, 100)), t_length},
      {"leads back", image_file(1, 65536, 0, false, "A.BIO", ""), t_chain_bad},
      {"another type", image_file(9, 65536, 65536, true, "", piece), t_type},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The drive is wiped first, so a file from the previous case cannot stand in for a missing
    // A.BI1.
    std::filesystem::remove_all(m->c);
    put("A.BIO", image_file(1, 0, 65536, false, "A.BI1", piece));
    // An empty `second` leaves A.BI1 absent.
    if (!c.second.empty()) put("A.BI1", c.second);
    uint32_t before = host_far_used();
    EXPECT_EQ(load_image("C:\\A.BIO", 0, no_block, &entry, 0), no_block);
    expect_one_box(c.text);
    EXPECT_EQ(host_far_used(), before);
    EXPECT_EQ(host_dos_open_files(), 0);
  }
}

// An update erases the whole area before it programs anything: every file
// of the chain is read and checked first, as it will be programmed, for
// file-by-file and load-all areas alike.
TEST_F(ImageLoad, EveryFileOfAChainIsCheckedBeforeAnythingIsHandedOut) {
  const std::string p0 = pattern(65536, 11), p1 = pattern(65536, 12), p2 = pattern(65536, 13);
  auto file = [](uint32_t start, uint32_t len, bool last, const char* next, const std::string& data) {
    return image_file(1, start, len, last, next, data);
  };
  const std::string f0 = file(0, 65536, false, "A.BI1", p0);
  const std::string f1 = file(65536, 65536, false, "A.BI2", p1);
  const std::string f2 = file(131072, 65536, true, "", p2);
  // Overwrites bytes.size() bytes at `at` in a copy of f and keeps its length; f0 to f2 stay
  // intact. Offset 0 is the title, 64 the time stamp and 33 logical_area_size. 00 00 04 00 written
  // there reads as 0x40000, which is 262144 rather than this area's 196608.
  auto with = [](std::string f, size_t at, const std::string& bytes) { return f.replace(at, bytes.size(), bytes); };
  struct chain_case {
    const char* what;
    std::string second, third;
    const char* text;
  };
  // Measured against the 196608-byte area: a third file at 131072 with 65552 bytes ends at 196624,
  // past the area, while one with 65520 bytes ends at 196592, short of it; both give t_size. A
  // third file starting at 65552 begins before the second one ends at 131072, so it overlaps.
  const std::vector<chain_case> cases = {
      {"second 16 bytes short", file(65536, 65536, false, "A.BI2", p1.substr(16)), f2, t_length},
      {"third 1 byte short", f1, file(131072, 65536, true, "", p2.substr(1)), t_length},
      {"second 16 bytes long", file(65536, 65536, false, "A.BI2", p1 + p1.substr(0, 16)), f2, t_length},
      {"third of another type", f1, image_file(4, 131072, 65536, true, "", p2), t_type},
      {"second starts outside the area", file(262144, 65536, false, "A.BI2", p1), f2, t_chain_bad},
      {"second repeats start 0", file(0, 65536, false, "A.BI2", p1), f2, t_chain_bad},
      {"third overlaps the second", f1, file(65536 + 16, 65536 - 16, true, "", p2.substr(16)), t_chain_bad},
      {"third runs past the area", f1, file(131072, 65552, true, "", p2 + p2.substr(0, 16)), t_size},
      {"chain ends short of the area", f1, file(131072, 65520, true, "", p2.substr(16)), t_size},
      {"second has an odd length", file(65536, 65535, false, "A.BI2", p1.substr(1)), f2, t_length},
      {"second from another save (title)", with(f1, 0, "Other"), f2, t_chain_bad},
      {"third from another save (time stamp)", f1, with(f2, 64, "12/14/26-09:00"), t_chain_bad},
      {"third from another area", f1, with(f2, 33, std::string("\x00\x00\x04\x00", 4)), t_chain_bad},
  };
  for (int load_all = 0; load_all < 2; ++load_all) {
    entry.update_load_all = (uint8_t)load_all;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (load_all ? " (load-all)" : ""));
      std::filesystem::remove_all(m->c);
      put("A.BIO", f0);
      put("A.BI1", c.second);
      put("A.BI2", c.third);
      uint32_t before = host_far_used();
      // Nothing may be handed out: every file is checked before any buffer is returned.
      EXPECT_EQ(load_image("C:\\A.BIO", 0, no_block, &entry, 0), no_block);
      expect_one_box(c.text);
      EXPECT_EQ(host_far_used(), before);
      EXPECT_EQ(host_dos_open_files(), 0);
    }
  }
}

// Images whose data cannot fill the area would leave part of it erased.
TEST_F(ImageLoad, AnImageMustFillTheWholeArea) {
  put("EMPTY.BIO", image_file(1, 0, 0, true, "", ""));
  // HALF fills only the first 64 KB of the 196608-byte area, and EMPTY fills none of it.
  put("HALF.BIO", image_file(1, 0, 65536, true, "", pattern(65536, 1)));
  for (int load_all = 0; load_all < 2; ++load_all) {
    entry.update_load_all = (uint8_t)load_all;
    for (const char* name : {"C:\\EMPTY.BIO", "C:\\HALF.BIO"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(load_image(name, 0, no_block, &entry, 0), no_block);
      expect_one_box(t_size);
    }
  }
}

// What the factory tooling and the service may change in each file's header
// (the checksum byte, the reserved string) does not part a chain; an area
// that ends on a partial record ends its last file on one.
TEST_F(ImageLoad, ChainsOfEveryAreaSizeAndHeadersThatMayDifferAreTaken) {
  for (uint32_t size : {17u, 65537u, 196608u}) {
    for (int load_all = 0; load_all < 2; ++load_all) {
      SCOPED_TRACE(std::to_string(size) + (load_all ? " load-all" : ""));
      entry.logical_area_size = size;
      entry.update_load_all = (uint8_t)load_all;
      std::filesystem::remove_all(m->c);
      std::string data = pattern(size, size);
      const char* names[] = {"A.BIO", "A.BI1", "A.BI2"};
      // The file count is ceil(size / 65536). 17 gives one file of 17 bytes, 65537 gives two files
      // of 65536 and 1 bytes, and 196608 gives three full files.
      uint32_t files = (size + 65535) / 65536;
      for (uint32_t k = 0; k < files; ++k) {
        uint32_t start = k * 65536, len = std::min<uint32_t>(65536, size - start);
        bool last = k + 1 == files;
        std::string f = image_file(1, start, len, last, last ? "" : names[k + 1], data.substr(start, len));
        // Byte 79, the factory checksum, and byte 112 in bios_res_str differ from file to file,
        // and the chain must still be accepted.
        f[79] = (char)(0x40 + k);  // a factory checksum of each header's own
        f[112] = (char)('a' + k);  // something the service left in bios_res_str
        put(names[k], f);
      }
      far_block b = load_image("C:\\A.BIO", 0, no_block, &entry, 0);
      ASSERT_NE(b, no_block) << (boxes().empty() ? "" : boxes()[0]);
      std::string bytes = block_bytes(b);
      // In file-by-file mode the buffer holds only the first file's data, at most 65536 bytes; in
      // load-all mode it holds the whole area.
      uint32_t first = std::min<uint32_t>(65536, size);
      EXPECT_TRUE(bytes.substr(128, load_all ? size : first) == data.substr(0, load_all ? size : first));
      far_free(b);
    }
  }
}

TEST_F(ImageLoad, CheckHeaderAcceptsALaterFileForVerifyAndAChainOfExactlyTheAreasPieces) {
  std::string piece = pattern(65536, 1);
  area_image later = kvtest::make_header("x", 1, 0, 65536, 65536, false, "A.BI2");
  put("A.BI2", image_file(1, 131072, 65536, true, "", piece));
  // For a later file the last argument decides the outcome. With 0 the header is accepted and -1
  // comes back. With -1 it is refused as not being a first file: 0 comes back and the t_first box
  // is shown.
  EXPECT_EQ(check_image_header(&later, "C:\\A.BI1", &entry, 0, 0, 0), -1);
  EXPECT_EQ(check_image_header(&later, "C:\\A.BI1", &entry, 0, 0, -1), 0);
  expect_one_box(t_first);

  // Three files for a three-piece area: the bound allows exactly these.
  area_image first = kvtest::make_header("x", 1, 0, 0, 65536, false, "A.BI1");
  // With this A.BI1 and the A.BI2 written above, which is marked last, the chain has exactly three
  // files, the number that the 196608-byte area allows.
  put("A.BI1", image_file(1, 65536, 65536, false, "A.BI2", piece));
  EXPECT_EQ(check_image_header(&first, "C:\\A.BIO", &entry, 0, 0, -1), -1);
  EXPECT_TRUE(boxes().empty());
  // The walk compares neither types nor lengths of the further files.
  put("A.BI1", image_file(7, 5, 3, false, "A.BI2", ""));
  EXPECT_EQ(check_image_header(&first, "C:\\A.BIO", &entry, 0, 0, -1), -1);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(host_dos_open_files(), 0);
}

TEST_F(ImageLoad, UnattendedFailureSoundsTheAlarm) {
  // In unattended mode the box is replaced by the endless alarm; the virtual
  // PC ends the program there (no terminal).
  EXPECT_EXIT(load_image("C:\\NONE.BIO", 1, no_block, &entry, 0), ::testing::ExitedWithCode(3),
              "failure alarm");
}

}  // namespace
