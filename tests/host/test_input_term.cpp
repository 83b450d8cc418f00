// The terminal input parser: bytes in, BIOS key codes, mouse events and the
// keyboard flags out.
#include <gtest/gtest.h>
#include <ctype.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/term_input.h"
#include "platform/host/term_input_host.h"
#include "platform/input.h"
#include "platform/machine.h"

namespace {

std::string describe(const std::vector<term_event>& events) {
  std::string s;
  char buf[64];
  for (const term_event& e : events) {
    if (!s.empty()) s += ' ';
    switch (e.kind) {
      case term_event::key: snprintf(buf, sizeof buf, "%04X", e.code); break;
      case term_event::mouse:
        snprintf(buf, sizeof buf, "m%X/%X@%d,%d", e.conditions, e.buttons, e.x, e.y);
        break;
      case term_event::modifiers: snprintf(buf, sizeof buf, "s%02X", e.shift); break;
    }
    s += buf;
  }
  return s;
}

// All bytes arrive at once, then enough time passes for a lone Esc.
std::string parse(const std::string& bytes) {
  term_input_parser p;
  std::vector<term_event> out;
  p.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1000, out);
  p.expire(1000 + term_input_parser::esc_timeout_ms, out);
  return describe(out);
}

struct parse_case {
  const char* name;
  std::string bytes;
  const char* expected;
};

// gtest shows a case by its name, not as the bytes of the record.
void PrintTo(const parse_case& c, std::ostream* os) { *os << c.name; }

class term_parse : public ::testing::TestWithParam<parse_case> {};

TEST_P(term_parse, decodes) { EXPECT_EQ(parse(GetParam().bytes), GetParam().expected) << GetParam().name; }

const parse_case parse_cases[] = {
    // Printable text and the control bytes.
    {"letters", "aZ", "1E61 2C5A"},
    {"digits and signs", "1+-", "0231 0D2B 0C2D"},
    {"space", " ", "3920"},
    {"tilde", "~", "297E"},
    {"enter", "\r", "1C0D"},
    {"line feed is ctrl-enter", "\n", "1C0A"},
    {"tab", "\t", "0F09"},
    {"backspace del byte", "\x7f", "0E08"},
    {"backspace bs byte", "\x08", "0E08"},
    {"ctrl-c is a key", "\x03", "2E03"},
    {"ctrl-a", "\x01", "1E01"},
    {"ctrl-backslash", "\x1c", "2B1C"},
    {"utf-8 to cp437", "\xc3\xa9\xe2\x96\x91", "0082 00B0"},
    {"utf-8 without cp437 form dropped", "\xe2\x82\xac" "a", "1E61"},
    {"broken utf-8 dropped", "\xc3" "a", "1E61"},
    // Esc and Alt.
    {"lone esc after timeout", "\x1b", "011B"},
    {"esc then letter at once is alt", "\x1bx", "2D00"},
    {"alt-digit", "\x1b" "1", "7800"},
    {"alt-backspace", "\x1b\x7f", "0E00"},
    {"alt-o alone", "\x1bO", "1800"},
    {"alt-[ alone", "\x1b[", "1A00"},
    {"two escs", "\x1b\x1b", "011B 011B"},
    {"esc esc letter", "\x1b\x1bq", "011B 1000"},
    // Legacy cursor and editing keys.
    {"arrows csi", "\x1b[A\x1b[B\x1b[C\x1b[D", "4800 5000 4D00 4B00"},
    {"arrows ss3", "\x1bOA\x1bOB\x1bOC\x1bOD", "4800 5000 4D00 4B00"},
    {"home end csi", "\x1b[H\x1b[F", "4700 4F00"},
    {"home end ss3", "\x1bOH\x1bOF", "4700 4F00"},
    {"home end tilde", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "4700 4F00 4700 4F00"},
    {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "5200 5300 4900 5100"},
    {"ctrl-home ctrl-end", "\x1b[1;5H\x1b[1;5F", "7700 7500"},
    {"ctrl-home tilde", "\x1b[1;5~\x1b[4;5~", "7700 7500"},
    {"shift-tab", "\x1b[Z", "0F00"},
    {"linux console shift-tab", "\x1b\t", "0F00"},
    {"esc then linux console shift-tab", "\x1b\x1b\t", "011B 0F00"},
    {"alt via modifier", "\x1b[1;3A", "9800"},
    {"alt via esc prefix", "\x1b\x1b[A", "9800"},
    // Function keys.
    {"f1-f4 ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", "3B00 3C00 3D00 3E00"},
    {"f1-f4 csi", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", "3B00 3C00 3D00 3E00"},
    {"f5-f10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "3F00 4000 4100 4200 4300 4400"},
    {"linux console f1 f5", "\x1b[[A\x1b[[E", "3B00 3F00"},
    {"alt-f6", "\x1b[17;3~", "6D00"},
    {"alt-f6 esc prefix", "\x1b\x1b[17~", "6D00"},
    {"shift-f1 csi", "\x1b[1;2P", "5400"},
    {"linux console f11 f12 stay", "\x1b[23~\x1b[24~", "8500 8600"},
    {"linux console shift-f3 to shift-f10",
     "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
     "5600 5700 5800 5900 5A00 5B00 5C00 5D00"},
    {"f13 with ctrl is ctrl-f3", "\x1b[25;5~", "6000"},
    {"ctrl-f10", "\x1b[21;5~", "6700"},
    {"ss3 with modifier", "\x1bO5A", "8D00"},
    // modifyOtherKeys.
    {"mok ctrl-c", "\x1b[27;5;99~", "2E03"},
    {"mok alt-x", "\x1b[27;3;120~", "2D00"},
    {"mok shift-bang", "\x1b[27;2;33~", "0221"},
    {"mok ctrl-enter", "\x1b[27;5;13~", "1C0A"},
    // Unknown and reply sequences are swallowed.
    {"unknown csi", "\x1b[99;99za", "1E61"},
    {"private reply", "\x1b[?1;2ca", "1E61"},
    {"focus report", "\x1b[I\x1b[O", ""},
    {"overlong sequence", "\x1b[" + std::string(200, '1') + "~b", "3062"},
    // Bracketed paste becomes characters without scan codes, so that it can
    // fill a text field but press no key of a dialog; its line ends and tabs
    // are dropped.
    {"paste", "\x1b[200~ab\r\n\tc \x1b[201~", "0061 0062 0063 0020"},
    {"paste with esc inside", "\x1b[200~a\x1b[2b\x1b[201~", "0061 005B 0032 0062"},
    {"paste lf", "\x1b[200~a\nb\x1b[201~", "0061 0062"},
    {"paste utf-8", "\x1b[200~\xc3\xa9\x1b[201~", "0082"},
    // SGR mouse: pixels, conditions per button, moves only between cells.
    {"sgr left click", "\x1b[<0;3;2M\x1b[<0;3;2m", "m3/1@16,8 m4/0@16,8"},
    {"sgr right click", "\x1b[<2;1;1M\x1b[<2;1;1m", "m9/2@0,0 m10/0@0,0"},
    {"sgr middle click", "\x1b[<1;1;1M\x1b[<1;1;1m", "m21/4@0,0 m40/0@0,0"},
    {"sgr drag", "\x1b[<0;5;5M\x1b[<32;6;5M\x1b[<32;6;5M\x1b[<0;7;5m", "m3/1@32,32 m1/1@40,32 m5/0@48,32"},
    {"sgr motion without button", "\x1b[<35;2;2M\x1b[<35;2;2M\x1b[<35;3;2M", "m1/0@8,8 m1/0@16,8"},
    // The wheel as wheel drivers report it: bit 7, the count in the high byte.
    {"sgr wheel", "\x1b[<64;2;2M\x1b[<65;2;2M", "m80/FF00@8,8 m80/100@8,8"},
    {"sgr wheel sideways or released", "\x1b[<66;2;2M\x1b[<67;2;2M\x1b[<64;2;2m", ""},
    {"x10 wheel", "\x1b[M`!!\x1b[Ma!!", "m80/FF00@0,0 m80/100@0,0"},
    {"sgr release unknown button", "\x1b[<0;1;1m", "m1/0@0,0"},
    {"sgr bad coordinates", "\x1b[<0;0;0M\x1b[<0M", ""},
    {"x10 mouse", "\x1b[M !!\x1b[M#!!", "m3/1@0,0 m4/0@0,0"},
    // Kitty keyboard protocol.
    {"kitty text", "\x1b[97u", "1E61"},
    {"kitty shifted", "\x1b[97:65;2u", "s02 1E41"},
    {"kitty text field", "\x1b[97;2;65u", "s02 1E41"},
    {"kitty ctrl-c", "\x1b[99;5u", "s04 2E03"},
    {"kitty enter esc tab bs", "\x1b[13u\x1b[27u\x1b[9u\x1b[127u", "1C0D 011B 0F09 0E08"},
    {"kitty shift-tab", "\x1b[9;2u", "s02 0F00"},
    {"kitty release gives no key", "\x1b[97;1:3u", ""},
    {"kitty repeat gives a key", "\x1b[97;1:2u", "1E61"},
    {"kitty alt down and up", "\x1b[57443;3u\x1b[120;3u\x1b[57443;1:3u", "s08 2D00 s00"},
    {"kitty alt-f6", "\x1b[57443;3u\x1b[17;3~\x1b[17;3:3~\x1b[57443;1:3u", "s08 6D00 s00"},
    {"kitty ctrl-break", "\x1b[57442;5u\x1b[57362;5u\x1b[57442;1:3u", "s04 0000 s00"},
    {"kitty pause alone nothing", "\x1b[57362u", ""},
    {"kitty right shift", "\x1b[57447;2u\x1b[57447;1:3u", "s01 s00"},
    {"kitty keypad", "\x1b[57400u\x1b[57414u", "4F31 1C0D"},
    {"kitty unicode text", "\x1b[233u", "0082"},
    {"kitty caps lock", "\x1b[97;65u", "s40 1E41"},
};

INSTANTIATE_TEST_SUITE_P(table, term_parse, ::testing::ValuesIn(parse_cases),
                         [](const ::testing::TestParamInfo<parse_case>& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (!isalnum((unsigned char)c)) c = '_';
                           return n;
                         });

TEST(term_input, keys_the_terminal_describes_come_first) {
  // A terminal whose description names ESC [ P as Delete and ESC O w as F9
  // (where xterm means F1 and the keypad's 7): its own meaning wins, and
  // what it does not name is read as before.
  term_input_parser p;
  p.set_terminal_keys({{"\x1b[P", 0x5300}, {"\x1bOw", 0x4300}, {"\x1b[4h", 0x5200}});
  std::vector<term_event> out;
  const std::string bytes = "\x1b[P\x1bOw\x1b[4h\x1bOP\x1b\x1b[P";
  p.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1000, out);
  EXPECT_EQ(describe(out), "5300 4300 5200 3B00 6800");  // with Alt: as before
  EXPECT_EQ(parse("\x1b[P"), "3B00");
}

TEST(term_input, esc_waits_for_its_timeout) {
  term_input_parser p;
  std::vector<term_event> out;
  const uint8_t esc = 0x1B;
  p.feed(&esc, 1, 100, out);
  EXPECT_EQ(p.deadline(), 100 + term_input_parser::esc_timeout_ms);
  p.expire(120, out);
  EXPECT_TRUE(out.empty());
  // The rest of an arrow key arriving split but in time still makes the arrow.
  const uint8_t rest[] = {'[', 'A'};
  p.feed(rest, 2, 130, out);
  EXPECT_EQ(describe(out), "4800");
  EXPECT_EQ(p.deadline(), -1);
}

TEST(term_input, esc_then_late_letter_is_esc_and_letter) {
  term_input_parser p;
  std::vector<term_event> out;
  const uint8_t esc = 0x1B, x = 'x';
  p.feed(&esc, 1, 0, out);
  p.feed(&x, 1, 200, out);
  EXPECT_EQ(describe(out), "011B 2D78");
}

TEST(term_input, mouse_cell_is_remembered_across_feeds) {
  term_input_parser p;
  std::vector<term_event> out;
  std::string a = "\x1b[<0;10;4M", b = "\x1b[<32;10;4M\x1b[<0;10;4m";
  p.feed(reinterpret_cast<const uint8_t*>(a.data()), a.size(), 0, out);
  p.feed(reinterpret_cast<const uint8_t*>(b.data()), b.size(), 5, out);
  EXPECT_EQ(describe(out), "m3/1@72,24 m4/0@72,24");
}

TEST(term_input, mouse_positions_are_taken_from_the_centred_screen) {
  term_input_parser p;
  p.set_origin(2, 10);  // the screen's top-left cell is the terminal's row 3, column 11
  std::vector<term_event> out;
  std::string a = "\x1b[<0;11;3M\x1b[<0;11;3m\x1b[<0;90;27M\x1b[<0;1;1m";
  p.feed(reinterpret_cast<const uint8_t*>(a.data()), a.size(), 0, out);
  // In the margin the position lies off the screen; the driver keeps the
  // pointer at the screen's edge.
  EXPECT_EQ(describe(out), "m3/1@0,0 m4/0@0,0 m3/1@632,192 m5/0@-80,-16");
}

TEST(term_input, paste_split_across_reads) {
  term_input_parser p;
  std::vector<term_event> out;
  std::string a = "\x1b[200~x\x1b[20", b = "1~y";
  p.feed(reinterpret_cast<const uint8_t*>(a.data()), a.size(), 0, out);
  p.expire(1000, out);  // a paste never times out
  p.feed(reinterpret_cast<const uint8_t*>(b.data()), b.size(), 1000, out);
  EXPECT_EQ(describe(out), "0078 1579");  // y comes after the paste, typed
}

}  // namespace

// The host keyboard reading a terminal (a pipe stands in for it).
namespace {

class terminal_pipe : public ::testing::Test {
 protected:
  void SetUp() override {
    host_input_reset();
    ASSERT_EQ(pipe(fds), 0);
    host_input_attach_terminal(fds[0]);
  }
  void TearDown() override {
    host_input_attach_terminal(-1);
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
    host_input_reset();
  }
  void send(const std::string& s) { ASSERT_EQ(write(fds[1], s.data(), s.size()), (ssize_t)s.size()); }
  int fds[2] = {-1, -1};
};

TEST_F(terminal_pipe, keys_and_mouse_arrive_through_the_parser) {
  send("a\x1b[B\x1b[<0;3;4M");
  EXPECT_EQ(bios_key_waiting(), -1);
  EXPECT_EQ(bios_key_read(), 0x1E61);
  EXPECT_EQ(bios_key_read(), 0x5000);
  host_mouse_state m = host_mouse_state_get();
  EXPECT_EQ(m.x, 16);
  EXPECT_EQ(m.y, 24);
  EXPECT_EQ(m.buttons, 1);
  EXPECT_EQ(bios_key_waiting(), 0);
}

TEST_F(terminal_pipe, a_lone_esc_is_read_once_its_time_is_up) {
  send("\x1b");
  EXPECT_EQ(bios_key_waiting(), 0);  // it may still become Alt or a sequence
  EXPECT_EQ(bios_key_read(), 0x011B);  // waits in the idle point until then
}

TEST_F(terminal_pipe, idle_returns_with_the_input_that_woke_it) {
  send("\x1b[57443;3u");  // kitty: Alt goes down
  input_idle();
  EXPECT_EQ(bios_shift_flags() & 0x08, 0x08);
}

// The idle point blocks until input while nothing is due, but a held button
// is due on every clock tick (the program counts ticks for its repeat): the
// wait ends without input. A wait that never ended would be stopped by the
// alarm, failing the run.
TEST_F(terminal_pipe, a_held_button_wakes_the_idle_point_on_the_clock) {
  send("\x1b[<0;3;4M");  // the left button goes down and stays
  bios_key_waiting();
  ASSERT_EQ(host_mouse_state_get().buttons, 1);
  alarm(10);
  uint32_t tick = bios_tick_count();
  for (int i = 0; i < 3; ++i) input_idle();
  alarm(0);
  EXPECT_NE(tick, bios_tick_count());
  send("\x1b[<0;3;4m");
  input_idle();  // the release ends this wait
  EXPECT_EQ(host_mouse_state_get().buttons, 0);
}

TEST_F(terminal_pipe, a_terminal_that_hangs_up_is_let_go) {
  close(fds[1]);
  fds[1] = -1;
  EXPECT_EQ(bios_key_waiting(), 0);
  EXPECT_EQ(host_input_terminal(), -1);
}

}  // namespace
