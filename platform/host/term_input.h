// The terminal input parser: the bytes a terminal sends for keys, mouse and
// paste become BIOS key codes (scan << 8 | character), mouse driver events in
// driver pixels, and the keyboard flags byte.
//
// It is a pure state machine: bytes and the time they arrived go in, events
// come out. The only timing rule is the lone Esc: an ESC that is not followed
// by more bytes within esc_timeout_ms is the Esc key; followed at once by a key
// it means Alt with that key.
//
// Understood: printable text in UTF-8 (mapped back to code page 437; characters
// that have no CP437 form are dropped), the C0 control bytes, legacy xterm/VT
// sequences (CSI and SS3, with xterm modifier parameters), the Linux console's
// F1-F5, modifyOtherKeys (CSI 27;mod;code~), the kitty keyboard protocol
// (CSI code[:shifted[:base]];mods[:event][;text]u, with press, repeat and
// release and the modifier keys themselves), bracketed paste (its text becomes
// characters with scan code 0, its line ends and tabs dropped), SGR mouse
// reports (1006) and, as a fallback, X10 mouse reports.
//
// The Alt key alone: only the kitty protocol reports modifier keys, so only
// there does the flags byte follow Alt, Ctrl and Shift as they go down and up.
// Elsewhere a terminal reports modifiers only together with a key; the event
// then carries them in `shift` for that key alone, and Alt pressed on its own
// is not seen. Ctrl-Break exists only where the terminal reports the Pause key
// (kitty); Ctrl-C arrives as the key 2E03h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

// The condition bit of a turned wheel, as wheel-aware mouse drivers report it.
enum { mouse_wheel_moved = 0x80 };

struct term_event {
  enum kind_t : uint8_t { key = 1, mouse = 2, modifiers = 3 };
  kind_t kind;
  // key: the BIOS key code; mouse: unused.
  uint16_t code;
  // key: the BIOS keyboard flags that came with the key (legacy terminals);
  // modifiers: the complete flags byte as the terminal now reports it.
  uint8_t shift;
  // mouse: the driver's event-condition mask (bit 0 moved, 1/2 left
  // pressed/released, 3/4 right, 5/6 middle, 7 the wheel turned), button
  // state (bit 0 left, bit 1 right, bit 2 middle; with bit 7 of the mask the
  // high byte holds the wheel's signed count, negative up) and the position
  // in pixels (cell x 8).
  uint16_t conditions;
  uint16_t buttons;
  int16_t x, y;
};

class term_input_parser {
 public:
  static constexpr int64_t esc_timeout_ms = 50;

  // Bytes that arrived at `now_ms` (any monotonic milliseconds).
  void feed(const uint8_t* bytes, size_t count, int64_t now_ms, std::vector<term_event>& out);
  // Time has passed without input: a pending lone Esc (or an unfinished Alt
  // sequence) is given out once its time is up.
  void expire(int64_t now_ms, std::vector<term_event>& out);
  // When expire() must be called next, or -1 when nothing is pending.
  int64_t deadline() const;
  // True once the terminal has sent a kitty-protocol key report.
  bool kitty_active() const { return kitty_; }
  // The flags byte as last reported by the terminal (kitty), else 0.
  uint8_t reported_shift() const { return mods_; }
  // Where the PC screen's top-left cell is on the terminal (0-based, the
  // console centres it in a larger terminal): mouse positions are reported
  // relative to it, and the driver keeps a pointer in the margins at the
  // screen's edge.
  void set_origin(int row, int col) {
    origin_row_ = row;
    origin_col_ = col;
  }
  // The key sequences the terminal's description names (ESC [ ... or ESC O
  // ...) and the key code each gives: they are taken before the built-in
  // reading of a sequence, so a terminal that differs from xterm is read
  // as it describes itself.
  void set_terminal_keys(const std::vector<std::pair<std::string, uint16_t>>& keys) { terminal_keys_ = keys; }

 private:
  enum state_t : uint8_t { ground, esc, esc_esc, csi, ss3, x10_mouse, paste };
  void byte(uint8_t b, std::vector<term_event>& out);
  void text_byte(uint8_t b, bool alt, std::vector<term_event>& out);
  void codepoint(uint32_t cp, bool alt, std::vector<term_event>& out);
  void control(uint8_t b, bool alt, std::vector<term_event>& out);
  void dispatch_csi(std::vector<term_event>& out);
  void dispatch_ss3(uint8_t final_byte, std::vector<term_event>& out);
  bool terminal_key(char introducer, size_t len, std::vector<term_event>& out);
  void sgr_mouse(bool release, std::vector<term_event>& out);
  void wheel_report(int wheel_button, int col, int row, std::vector<term_event>& out);
  void mouse_report(int button, bool press, bool release, bool motion, int col, int row,
                    std::vector<term_event>& out);
  void kitty_key(std::vector<term_event>& out);
  void paste_byte(uint8_t b, std::vector<term_event>& out);
  void emit_key(uint16_t code, uint8_t shift, std::vector<term_event>& out);
  void emit_special(int special, int xterm_mod, int event_type, std::vector<term_event>& out);
  void emit_back_tab(std::vector<term_event>& out);
  void emit_modifiers(std::vector<term_event>& out);
  void timeout(std::vector<term_event>& out);

  state_t state_ = ground;
  bool alt_ = false;         // the sequence being read was preceded by ESC
  int64_t esc_time_ = -1;    // when the pending ESC arrived
  // CSI collection.
  uint8_t seq_[64];
  size_t seq_len_ = 0;
  bool seq_overflow_ = false;
  // UTF-8 collection.
  uint32_t utf_cp_ = 0;
  int utf_left_ = 0;
  bool utf_alt_ = false;
  // X10 mouse bytes.
  uint8_t x10_[3];
  int x10_len_ = 0;
  // Paste: how much of the end marker has been matched.
  int paste_match_ = 0;
  // Mouse.
  int last_col_ = -1, last_row_ = -1;
  int origin_row_ = 0, origin_col_ = 0;
  uint16_t buttons_ = 0;
  // Kitty.
  bool kitty_ = false;
  uint8_t mods_ = 0;
  std::vector<std::pair<std::string, uint16_t>> terminal_keys_;
};

// What an xterm-like terminal is sent to switch its keyboard modes and paste
// reports on (after entering the alternate screen) and off again (before
// leaving it; this also switches mouse reports off).
extern const char term_input_enable[];
extern const char term_input_disable[];
// Mouse reports, on while the program has a mouse event handler installed.
extern const char term_input_mouse_on[];
extern const char term_input_mouse_off[];
