// Text screen output in both modes, display detection and the tones.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host/term_input_host.h"
#include "platform/host/vpc.h"
#include "platform/machine.h"
#include "tests/host/test_ui_support.h"

namespace {

// Fills every cell with its own pattern: the character '0' + (r + c) % 40 and the attribute r * 3
// + c, which wraps at 256. The cursor is parked at (5, 7) so each test can check that no output
// moves it.
class UiScreen : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, ui_test_start(host_display::vga, GetParam()));
    for (int r = 0; r < screen_lines; ++r)
      for (int c = 0; c < 80; ++c)
        put_chars(static_cast<uint8_t>('0' + (r + c) % 40), static_cast<uint8_t>(r * 3 + c), 1,
                  static_cast<int16_t>(r), static_cast<int16_t>(c));
    video_set_cursor_pos(0, 5, 7);
  }
  void TearDown() override { ui_test_reset(host_display::vga); }
  bool bios() const { return GetParam() & dflag_bios_output; }
  void expect_cursor_kept() {
    uint8_t row, col;
    video_get_cursor(0, &row, &col, nullptr, nullptr);
    EXPECT_EQ(5, row);
    EXPECT_EQ(7, col);
  }
};

TEST_P(UiScreen, EveryOperationLeavesTheCursorAndWritesWhereAsked) {
  // The argument order is text, count, row, column and attribute, so "Hello" lands at row 2 from
  // column 3.
  put_text("Hello", 5, 2, 3, 0x1E);
  expect_cursor_kept();
  EXPECT_EQ("Hello", console_text(2, 3, 5));
  EXPECT_EQ("1E 1E 1E 1E 1E", attr_span(2, 3, 5));

  put_chars(0xCD, 0x4F, 6, 3, 70);
  expect_cursor_kept();
  EXPECT_EQ("══════", console_text(3, 70, 6));

  // put_attr changes only attributes, so the character read before the call must still be there.
  uint8_t ch = console_char(4, 10);
  put_attr(0x2A, 3, 4, 10);
  expect_cursor_kept();
  EXPECT_EQ(ch, console_char(4, 10));
  EXPECT_EQ("2A 2A 2A", attr_span(4, 10, 3));

  // fill_rect takes its width before its row count: a 4-wide, 3-row block at (6, 20). attr_rect
  // then recolours two cells of row 7 from column 21, which leaves the cells on either side at 07.
  fill_rect('#', 6, 20, 4, 3, 0x07);
  attr_rect(0x70, 7, 21, 2, 1);
  expect_cursor_kept();
  EXPECT_EQ("####\n####\n####", screen_block(6, 20, 3, 4));
  EXPECT_EQ("07 70 70 07", attr_span(7, 20, 4));
}

// A count of zero in any write leaves both the screen and the cursor untouched.
TEST_P(UiScreen, CountZeroWritesNothing) {
  auto before = screen_cells();
  put_chars('X', 0x0F, 0, 10, 10);
  put_text("X", 0, 10, 10, 0x0F);
  put_attr(0x0F, 0, 10, 10);
  EXPECT_EQ("", screen_diff(before, screen_cells()));
  expect_cursor_kept();
}

TEST_P(UiScreen, SaveAndRestoreLeaveTheScreenUnchanged) {
  auto before = screen_cells();
  // The buffer holds character/attribute pairs row by row. Its first pair is cell (3, 5): the
  // character '0' + 8 = '8' and the attribute 3 * 3 + 5 = 14.
  uint8_t* saved = save_rect_new(3, 5, 6, 30);
  ASSERT_NE(nullptr, saved);
  expect_cursor_kept();
  EXPECT_EQ('0' + (3 + 5) % 40, saved[0]);
  EXPECT_EQ(3 * 3 + 5, saved[1]);
  fill_rect(' ', 3, 5, 30, 6, 0x07);
  restore_rect(saved, 3, 5, 6, 30);
  expect_cursor_kept();
  EXPECT_EQ("", screen_diff(before, screen_cells()));
  // The buffer from the 6 × 30 save holds 360 bytes, so one 80-column row of 160 bytes fits in it.
  save_rect(0, 0, 1, 80, saved);  // reuse for a full row
  restore_rect(saved, 0, 0, 1, 80);
  EXPECT_EQ("", screen_diff(before, screen_cells()));
  free(saved);
}

TEST_P(UiScreen, ScrollMovesRowsAndBlanksTheLastOne) {
  std::string row5 = console_text(5, 10, 8), row6 = console_text(6, 10, 8);
  std::string outside = console_text(6, 9, 1);
  // Rows 5 to 7, columns 10 to 17, move up one row. The last row is blanked in attribute 0x1F, and
  // column 9, outside the rectangle, keeps its cell.
  scroll_rect_up(5, 10, 3, 8, 0x1F);
  expect_cursor_kept();
  EXPECT_EQ(row6, console_text(5, 10, 8));
  EXPECT_EQ("        ", console_text(7, 10, 8));
  EXPECT_EQ("1F 1F", attr_span(7, 10, 2));
  EXPECT_EQ(outside, console_text(6, 9, 1));
  scroll_rect_down(5, 10, 3, 8, 0x2F);
  EXPECT_EQ("        ", console_text(5, 10, 8));
  EXPECT_EQ(row6, console_text(6, 10, 8));
  // One row only: just blanked.
  scroll_rect_up(12, 0, 1, 80, 0x07);
  EXPECT_EQ(std::string(80, ' '), console_row_text(12));
}

TEST_P(UiScreen, BiosModeGoesThroughTheBiosOnly) {
  host_video_clear_counts();
  put_text("abc", 3, 1, 1, 0x07);
  put_attr(0x70, 2, 1, 1);
  uint8_t buf[8];
  save_rect(1, 1, 1, 2, buf);
  restore_rect(buf, 1, 1, 1, 2);
  host_video_counters n = host_video_counts();
  if (bios()) {
    // In BIOS mode nothing touches video memory directly; in direct mode no BIOS call is made at
    // all.
    EXPECT_EQ(0u, n.memory_accesses);
    // put_text: cursor read, 3 x (set + write), put back.
    EXPECT_GE(n.bios_calls, 8u);
  } else {
    EXPECT_EQ(0u, n.bios_calls);
  }
}

// DOS writes a message of its own through the BIOS teletype during a call
// (the cursor moves, the last rows scroll): what a window saves under it is
// still the UI's screen, and screen_repair, finding the cursor moved, writes
// the UI's copy back and puts the cursor where the UI left it.
TEST_P(UiScreen, AMessageWrittenBehindTheUisBackIsWrittenOver) {
  screen_cursor_to(5, 7);
  put_text("Dialog", 6, 10, 20, 0x1F);
  scroll_rect_up(12, 0, 3, 80, 0x07);
  const std::vector<uint8_t> ui = screen_cells();
  const uint16_t last = static_cast<uint16_t>(screen_lines - 1);
  std::vector<uint8_t> row(160);
  // Each row is copied up one through video memory and the last row is filled with 'X', as a
  // teletype scroll would leave it. In tall mode the last row is 49.
  for (uint16_t r = 0; r < last; ++r) {  // one row up, then the message
    video_mem_read(0xB800, static_cast<uint16_t>((r + 1) * 160), row.data(), 80);
    video_mem_write(0xB800, static_cast<uint16_t>(r * 160), row.data(), 80);
  }
  video_mem_fill(0xB800, static_cast<uint16_t>(last * 160), 'X', 0x07, 80);
  video_set_cursor_pos(0, static_cast<uint8_t>(last), 37);
  ASSERT_NE("", screen_diff(ui, screen_cells()));

  uint8_t under[2 * 80];
  // save_rect reads the UI's own copy, so what it saves is the UI's screen and not the message now
  // shown.
  save_rect(static_cast<int16_t>(last), 0, 1, 80, under);
  EXPECT_TRUE(std::equal(under, under + 160, ui.begin() + last * 160)) << "saved from the UI's copy";
  // The cursor is no longer where the UI left it, so the UI's copy is written back and the cursor
  // is put back at (5, 7).
  screen_repair();
  EXPECT_EQ("", screen_diff(ui, screen_cells()));
  expect_cursor_kept();

  // With the cursor where the UI left it, nothing is written.
  host_video_clear_counts();
  screen_repair();
  EXPECT_EQ(0u, host_video_counts().memory_accesses);
}

// Four runs: 25 or tall lines, each with direct or BIOS output, named for example "tall_bios" or
// "25_lines_direct".
INSTANTIATE_TEST_SUITE_P(Modes, UiScreen,
                         ::testing::Values(0, static_cast<int>(dflag_bios_output), static_cast<int>(dflag_tall),
                                           static_cast<int>(dflag_tall | dflag_bios_output)),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string n = info.param & dflag_tall ? "tall" : "25_lines";
                           return n + (info.param & dflag_bios_output ? "_bios" : "_direct");
                         });

TEST(UiDisplay, DetectsEachAdapter) {
  struct display_case { host_display d; int16_t kind; };
  const display_case cases[] = {{host_display::vga, display_vga},
                                {host_display::ega, display_ega},
                                {host_display::cga, display_cga},
                                {host_display::mono, display_mono}};
  for (const display_case& c : cases) {
    host_video_reset(c.d);
    EXPECT_EQ(c.kind, detect_display());
    // Mode 7 is the monochrome text mode and mode 3 the colour 80-column text mode. The adapter is
    // reset to VGA afterwards so that later tests find it.
    EXPECT_EQ(c.d == host_display::mono ? 7 : 3, current_mode());
  }
  host_video_reset(host_display::vga);
}

TEST(UiTone, SpeakerFrequencyAndDuration) {
  host_events_clear();
  tone(2000, 3);
  error_beep();
  const std::vector<host_tone>& tones = host_tones();
  ASSERT_EQ(2u, tones.size());
  // The timer divisor is its 1193182 Hz input clock divided by the frequency, so 2000 Hz gives
  // 596. The error beep is 50 Hz for 2 ticks.
  EXPECT_EQ(1193182u / 2000u, tones[0].divisor);
  EXPECT_EQ(3u, tones[0].ticks);
  EXPECT_EQ(1193182u / 50u, tones[1].divisor);
  EXPECT_EQ(2u, tones[1].ticks);
  // Bits 0 and 1 of port 0x61 gate the speaker, and both must be clear after the tones.
  EXPECT_EQ(0, port_in(0x61) & 0x03);  // the speaker is off again
}

}  // namespace

namespace {

TEST(UiPointer, EveryWriteHidesAndShowsThePointerInBalance) {
  ui_test_reset(host_display::vga);
  host_input_reset();
  // Unlike ui_test_start, this start does not add the no-pointer flag, so the mouse driver is
  // used.
  ASSERT_EQ(0, ui_start(0));  // with the mouse driver
  ASSERT_EQ(0, no_mouse);
  host_mouse_clear_calls();
  put_text("abc", 3, 1, 1, 0x07);
  fill_rect(' ', 2, 0, 10, 3, 0x07);  // once per row
  attr_rect(0x70, 2, 0, 10, 2);
  uint8_t buf[40];
  save_rect(2, 0, 2, 10, buf);
  restore_rect(buf, 2, 0, 2, 10);
  scroll_rect_up(2, 0, 3, 10, 0x07);
  // save_rect reads the UI's copy of the screen: the pointer stays.
  EXPECT_EQ(1u + 3u + 2u + 0u + 1u + 1u, host_mouse_calls(2));
  // Every hide is matched by a show.
  EXPECT_EQ(host_mouse_calls(2), host_mouse_calls(1));
  EXPECT_EQ(0, host_mouse_state_get().visible_count);
  // Detection, the mode and the tones leave the pointer alone.
  host_mouse_clear_calls();
  detect_display();
  current_mode();
  EXPECT_EQ(0u, host_mouse_calls_total());
  ui_stop();
  host_input_reset();
  ui_test_reset(host_display::vga);
}

}  // namespace
