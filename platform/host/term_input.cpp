#include "platform/host/term_input.h"

#include <stdio.h>
#include <string.h>

#include "common/cp437.h"

const char term_input_mouse_on[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";  // buttons, drags, SGR form
const char term_input_mouse_off[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
const char term_input_enable[] =
    "\x1b[?2004h"                        // bracketed paste
    "\x1b[>4;2m"                         // modifyOtherKeys, where there is no kitty
    "\x1b[>31u";                         // kitty: all keys, events, alternates, text
const char term_input_disable[] =
    "\x1b[<u\x1b[>4;0m\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?1000l";

namespace {

// Keyboard flags bits.
constexpr uint8_t kf_rshift = 0x01, kf_lshift = 0x02, kf_ctrl = 0x04, kf_alt = 0x08;
constexpr uint8_t kf_num = 0x20, kf_caps = 0x40;

// xterm modifier parameter bits (parameter - 1).
constexpr int xm_shift = 1, xm_alt = 2, xm_ctrl = 4, xm_meta = 8;
constexpr int km_caps = 64, km_num = 128;

uint8_t flags_from_xterm(int m) {
  uint8_t f = 0;
  if (m & xm_shift) f |= kf_lshift;
  if (m & (xm_alt | xm_meta)) f |= kf_alt;
  if (m & xm_ctrl) f |= kf_ctrl;
  return f;
}

// Scan codes of the US keyboard for the ASCII characters 20h..7Eh.
const uint8_t ascii_scan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29};       // p-z{|}~

// The BIOS code of a character key with the keyboard flags, 0 when the BIOS
// would give nothing. `c` is a CP437 character.
uint16_t char_key(int c, uint8_t flags) {
  if (c >= 0x80) return (uint16_t)c;  // entered as on the numeric pad: scan 0
  if (c < 0x20 || c == 0x7F) return 0;
  uint16_t scan = ascii_scan[c - 0x20];
  if (flags & kf_alt) {
    if (c >= '1' && c <= '9') return (uint16_t)((0x78 + c - '1') << 8);
    if (c == '0') return 0x8100;
    if (c == '-' || c == '_') return 0x8200;
    if (c == '=' || c == '+') return 0x8300;
    if (c == ' ') return 0x3920;
    return (uint16_t)(scan << 8);
  }
  if (flags & kf_ctrl) {
    if (c >= 'a' && c <= 'z') return (uint16_t)(scan << 8 | (c - 'a' + 1));
    if (c >= 'A' && c <= 'Z') return (uint16_t)(scan << 8 | (c - 'A' + 1));
    switch (c) {
      case '@': case '2': return 0x0300;
      case '[': return 0x1A1B;
      case '\\': return 0x2B1C;
      case ']': return 0x1B1D;
      case '^': case '6': return 0x071E;
      case '_': case '-': return 0x0C1F;
      case ' ': return 0x3920;
      default: return 0;
    }
  }
  return (uint16_t)(scan << 8 | c);
}

// The keys that are not characters.
enum special_key {
  sk_none, sk_up, sk_down, sk_left, sk_right, sk_home, sk_end, sk_pgup, sk_pgdn, sk_ins, sk_del,
  sk_f1, sk_f2, sk_f3, sk_f4, sk_f5, sk_f6, sk_f7, sk_f8, sk_f9, sk_f10, sk_f11, sk_f12,
  sk_esc, sk_enter, sk_tab, sk_backspace, sk_pause, sk_center, sk_count
};

// Normal, Shift, Ctrl and Alt codes of each special key.
const uint16_t special_codes[sk_count][4] = {
    {0, 0, 0, 0},
    {0x4800, 0x4800, 0x8D00, 0x9800}, {0x5000, 0x5000, 0x9100, 0xA000},
    {0x4B00, 0x4B00, 0x7300, 0x9B00}, {0x4D00, 0x4D00, 0x7400, 0x9D00},
    {0x4700, 0x4700, 0x7700, 0x9700}, {0x4F00, 0x4F00, 0x7500, 0x9F00},
    {0x4900, 0x4900, 0x8400, 0x9900}, {0x5100, 0x5100, 0x7600, 0xA100},
    {0x5200, 0x5200, 0x9200, 0xA200}, {0x5300, 0x5300, 0x9300, 0xA300},
    {0x3B00, 0x5400, 0x5E00, 0x6800}, {0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D00, 0x5600, 0x6000, 0x6A00}, {0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F00, 0x5800, 0x6200, 0x6C00}, {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00}, {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000}, {0x4400, 0x5D00, 0x6700, 0x7100},
    {0x8500, 0x8700, 0x8900, 0x8B00}, {0x8600, 0x8800, 0x8A00, 0x8C00},
    {0x011B, 0x011B, 0x011B, 0x0100}, {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {0x0F09, 0x0F00, 0x9400, 0xA500}, {0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {0, 0, 0x0000, 0},  // Pause: only Ctrl-Break gives a code (0000h)
    {0x4C00, 0x4C00, 0x8F00, 0},
};

uint16_t special_key_code(int sk, uint8_t flags, bool* none) {
  *none = false;
  int col = 0;
  if (flags & kf_alt) col = 3;
  else if (flags & kf_ctrl) col = 2;
  else if (flags & (kf_lshift | kf_rshift)) col = 1;
  if (sk == sk_pause) {
    *none = col != 2;
    return 0;
  }
  uint16_t code = special_codes[sk][col];
  if (code == 0) *none = true;
  return code;
}

// The special key of a "CSI n ~" number.
int tilde_key(int n) {
  switch (n) {
    case 1: case 7: return sk_home;
    case 2: return sk_ins;
    case 3: return sk_del;
    case 4: case 8: return sk_end;
    case 5: return sk_pgup;
    case 6: return sk_pgdn;
    case 11: return sk_f1; case 12: return sk_f2; case 13: return sk_f3; case 14: return sk_f4;
    case 15: return sk_f5; case 17: return sk_f6; case 18: return sk_f7; case 19: return sk_f8;
    case 20: return sk_f9; case 21: return sk_f10; case 23: return sk_f11; case 24: return sk_f12;
    default: return sk_none;
  }
}

// F13 to F20 ("CSI 25 ~" .. "CSI 34 ~") are what the Linux console (and
// rxvt) send for Shift-F3 to Shift-F10: the function key they stand for, or
// sk_none. Their Shift-F1 and Shift-F2 are the same bytes as F11 and F12
// ("CSI 23 ~", "CSI 24 ~"), which stay F11 and F12.
int shifted_function_key(int n) {
  switch (n) {
    case 25: return sk_f3; case 26: return sk_f4; case 28: return sk_f5; case 29: return sk_f6;
    case 31: return sk_f7; case 32: return sk_f8; case 33: return sk_f9; case 34: return sk_f10;
    default: return sk_none;
  }
}

// The special key of a final byte (CSI or SS3 with letters).
int letter_key(uint8_t f) {
  switch (f) {
    case 'A': return sk_up; case 'B': return sk_down; case 'C': return sk_right; case 'D': return sk_left;
    case 'H': return sk_home; case 'F': return sk_end; case 'E': return sk_center;
    case 'P': return sk_f1; case 'Q': return sk_f2; case 'R': return sk_f3; case 'S': return sk_f4;
    default: return sk_none;
  }
}

// Parameters of a CSI sequence: up to 8 fields of up to 4 colon-separated
// values each; -1 where a value is missing.
struct csi_params {
  int value[8][4];
  int count;
  uint8_t prefix;  // '<', '?', '>', '=' or 0
  uint8_t final_byte;
  bool intermediate;
};

void parse_params(const uint8_t* s, size_t len, csi_params* p) {
  for (auto& f : p->value)
    for (int& v : f) v = -1;
  p->count = 0;
  p->prefix = 0;
  p->intermediate = false;
  p->final_byte = len ? s[len - 1] : 0;
  size_t i = 0;
  if (len > 1 && s[0] >= '<' && s[0] <= '?') p->prefix = s[i++];
  int field = 0, sub = 0;
  bool any = false;
  for (; i + 1 < len; i++) {
    uint8_t b = s[i];
    if (b >= '0' && b <= '9') {
      any = true;
      if (field < 8 && sub < 4) {
        int& v = p->value[field][sub];
        if (v < 0) v = 0;
        if (v < 1000000) v = v * 10 + (b - '0');
      }
    } else if (b == ';') {
      any = true;
      field++;
      sub = 0;
    } else if (b == ':') {
      any = true;
      sub++;
    } else if (b >= 0x20 && b <= 0x2F) {
      p->intermediate = true;
    }
  }
  p->count = any ? (field < 8 ? field + 1 : 8) : 0;
}

int param(const csi_params& p, int field, int sub, int dflt) {
  if (field >= p.count) return dflt;
  int v = p.value[field][sub];
  return v < 0 ? dflt : v;
}

}  // namespace

void term_input_parser::emit_key(uint16_t code, uint8_t shift, std::vector<term_event>& out) {
  term_event e{};
  e.kind = term_event::key;
  e.code = code;
  e.shift = shift;
  out.push_back(e);
}

void term_input_parser::emit_modifiers(std::vector<term_event>& out) {
  term_event e{};
  e.kind = term_event::modifiers;
  e.shift = mods_;
  out.push_back(e);
}

// A special key with an xterm modifier parameter (1 = none) and a kitty event
// type (1 press, 2 repeat, 3 release).
void term_input_parser::emit_special(int sk, int xterm_mod, int event_type, std::vector<term_event>& out) {
  if (sk == sk_none) return;
  int m = xterm_mod > 0 ? xterm_mod - 1 : 0;
  uint8_t flags = flags_from_xterm(m);
  if (alt_) flags |= kf_alt;
  if (kitty_) {
    uint8_t full = (uint8_t)(flags | ((m & km_caps) ? kf_caps : 0) | ((m & km_num) ? kf_num : 0));
    if (full != mods_) {
      mods_ = full;
      emit_modifiers(out);
    }
  }
  if (event_type == 3) return;
  bool none;
  uint16_t code = special_key_code(sk, flags, &none);
  if (!none) emit_key(code, flags, out);
}

// Shift-Tab (with Alt when an ESC came before the sequence).
void term_input_parser::emit_back_tab(std::vector<term_event>& out) {
  bool none;
  uint8_t flags = (uint8_t)(kf_lshift | (alt_ ? kf_alt : 0));
  emit_key(special_key_code(sk_tab, flags, &none), flags, out);
}

void term_input_parser::codepoint(uint32_t cp, bool alt, std::vector<term_event>& out) {
  int c = cp437_from_unicode(cp);
  if (c < 0) return;  // no such character in code page 437
  if (state_ == paste) {
    // Pasted text arrives as a PC's Alt-keypad entry does, with scan code 0:
    // a text field takes the character, but it presses no key of a dialog
    // (Space on a button, a list's hot letter).
    if (c >= 0x20 && c != 0x7F) emit_key((uint16_t)c, 0, out);
    return;
  }
  if (c < 0x20 || c == 0x7F) {
    control((uint8_t)c, alt, out);
    return;
  }
  uint8_t flags = alt ? kf_alt : 0;
  uint16_t code = char_key(c, flags);
  if (code || c == 0) emit_key(code, flags, out);
}

void term_input_parser::control(uint8_t b, bool alt, std::vector<term_event>& out) {
  uint8_t flags = alt ? kf_alt : 0;
  bool none;
  switch (b) {
    case 0x0D: emit_key(special_key_code(sk_enter, flags, &none), flags, out); return;
    case 0x09: emit_key(special_key_code(sk_tab, flags, &none), flags, out); return;
    case 0x7F: case 0x08: emit_key(special_key_code(sk_backspace, flags, &none), flags, out); return;
    case 0x0A: emit_key(alt ? 0x1C00 : 0x1C0A, (uint8_t)(flags | kf_ctrl), out); return;
    case 0x1B: emit_key(alt ? 0x0100 : 0x011B, flags, out); return;
    case 0x00: emit_key(0x0300, (uint8_t)(flags | kf_ctrl), out); return;
    default: break;
  }
  if (b >= 0x01 && b <= 0x1A) {
    int letter = 'a' + b - 1;
    uint16_t code = alt ? char_key(letter, kf_alt) : char_key(letter, kf_ctrl);
    emit_key(code, (uint8_t)(flags | kf_ctrl), out);
    return;
  }
  static const char ctrl_chars[] = {'\\', ']', '^', '_'};  // 1Ch..1Fh
  if (b >= 0x1C && b <= 0x1F) {
    uint16_t code = char_key(ctrl_chars[b - 0x1C], alt ? kf_alt : kf_ctrl);
    if (code) emit_key(code, (uint8_t)(flags | kf_ctrl), out);
  }
}

void term_input_parser::text_byte(uint8_t b, bool alt, std::vector<term_event>& out) {
  if (utf_left_ > 0) {
    if ((b & 0xC0) == 0x80) {
      utf_cp_ = utf_cp_ << 6 | (b & 0x3F);
      if (--utf_left_ == 0) codepoint(utf_cp_, utf_alt_, out);
      return;
    }
    utf_left_ = 0;  // broken sequence: drop it and take this byte afresh
  }
  if (b < 0x80) {
    if (b < 0x20 || b == 0x7F) control(b, alt, out);
    else codepoint(b, alt, out);
  } else if ((b & 0xE0) == 0xC0) {
    utf_cp_ = b & 0x1F; utf_left_ = 1; utf_alt_ = alt;
  } else if ((b & 0xF0) == 0xE0) {
    utf_cp_ = b & 0x0F; utf_left_ = 2; utf_alt_ = alt;
  } else if ((b & 0xF8) == 0xF0) {
    utf_cp_ = b & 0x07; utf_left_ = 3; utf_alt_ = alt;
  }
  // other bytes are not UTF-8 and are dropped
}

void term_input_parser::paste_byte(uint8_t b, std::vector<term_event>& out) {
  static const uint8_t end_marker[] = "\x1b[201~";
  if (b == end_marker[paste_match_]) {
    if (++paste_match_ == 6) {
      paste_match_ = 0;
      state_ = ground;
      utf_left_ = 0;
    }
    return;
  }
  if (paste_match_ > 0) {
    // Not the end after all: what was held back is pasted text (the ESC
    // itself is a control byte and is dropped).
    int held = paste_match_;
    paste_match_ = 0;
    for (int i = 1; i < held; i++) paste_byte(end_marker[i], out);
    paste_byte(b, out);
    return;
  }
  // Line ends and tabs are not pasted: a paste may fill a text field, but it
  // never accepts a dialog or moves to its buttons.
  if (b < 0x20 || b == 0x7F) return;
  text_byte(b, false, out);
}

void term_input_parser::feed(const uint8_t* bytes, size_t count, int64_t now_ms,
                             std::vector<term_event>& out) {
  for (size_t i = 0; i < count; i++) {
    if (state_ == esc || state_ == esc_esc || state_ == csi || state_ == ss3 || state_ == x10_mouse) {
      // A sequence left unfinished for longer than the Esc time is given up
      // before new bytes are read.
      if (esc_time_ >= 0 && now_ms - esc_time_ >= esc_timeout_ms) timeout(out);
    }
    if (bytes[i] == 0x1B && (state_ == ground || state_ == csi || state_ == ss3)) esc_time_ = now_ms;
    byte(bytes[i], out);
  }
}

void term_input_parser::expire(int64_t now_ms, std::vector<term_event>& out) {
  int64_t d = deadline();
  if (d >= 0 && now_ms >= d) timeout(out);
}

int64_t term_input_parser::deadline() const {
  if (state_ == esc || state_ == esc_esc || ((state_ == csi || state_ == ss3) && seq_len_ == 0) ||
      state_ == x10_mouse)
    return esc_time_ < 0 ? 0 : esc_time_ + esc_timeout_ms;
  if (state_ == csi || state_ == ss3) return esc_time_ < 0 ? 0 : esc_time_ + esc_timeout_ms;
  return -1;
}

void term_input_parser::timeout(std::vector<term_event>& out) {
  switch (state_) {
    case esc:
      emit_key(0x011B, 0, out);
      break;
    case esc_esc:
      emit_key(0x011B, 0, out);
      emit_key(0x011B, 0, out);
      break;
    case csi:
      // ESC [ with nothing after it was Alt-[ ; a longer broken sequence is dropped.
      if (seq_len_ == 0) {
        if (alt_) emit_key(0x011B, 0, out);
        emit_key(0x1A00, kf_alt, out);
      }
      break;
    case ss3:
      if (alt_) emit_key(0x011B, 0, out);
      emit_key(0x1800, kf_alt, out);  // ESC O alone: Alt-O
      break;
    default:
      break;
  }
  if (state_ != paste) state_ = ground;
  alt_ = false;
  esc_time_ = -1;
  seq_len_ = 0;
  x10_len_ = 0;
}

void term_input_parser::byte(uint8_t b, std::vector<term_event>& out) {
  switch (state_) {
    case ground:
      if (b == 0x1B) {
        state_ = esc;
        alt_ = false;
        return;
      }
      text_byte(b, false, out);
      return;
    case esc:
      if (b == '[') {
        state_ = csi;
        seq_len_ = 0;
        seq_overflow_ = false;
        return;
      }
      if (b == 'O') {
        state_ = ss3;
        seq_len_ = 0;
        return;
      }
      if (b == 0x1B) {
        state_ = esc_esc;
        return;
      }
      if (b == 0x09) {
        // ESC Tab is the Linux console's Shift-Tab (its terminfo kcbt), not
        // Alt-Tab, which a terminal seldom gets to see anyway.
        state_ = ground;
        esc_time_ = -1;
        emit_back_tab(out);
        return;
      }
      // ESC followed at once by a key: that key with Alt.
      state_ = ground;
      esc_time_ = -1;
      utf_left_ = 0;
      text_byte(b, true, out);
      return;
    case esc_esc:
      if (b == '[' || b == 'O') {
        alt_ = true;
        state_ = b == '[' ? csi : ss3;
        seq_len_ = 0;
        seq_overflow_ = false;
        return;
      }
      // Esc, then ESC and a key: Esc and an Alt key.
      emit_key(0x011B, 0, out);
      if (b == 0x1B) {
        state_ = esc_esc;
        return;
      }
      state_ = ground;
      esc_time_ = -1;
      if (b == 0x09) {
        emit_back_tab(out);
        return;
      }
      text_byte(b, true, out);
      return;
    case ss3:
      if (b == 0x1B) {
        state_ = esc;
        alt_ = false;
        seq_len_ = 0;
        return;
      }
      if (b >= '0' && b <= '9' && seq_len_ < 4) {  // modifier digits: ESC O 5 A
        seq_[seq_len_++] = b;
        return;
      }
      state_ = ground;
      esc_time_ = -1;
      dispatch_ss3(b, out);
      alt_ = false;
      seq_len_ = 0;
      return;
    case csi:
      if (b == 0x1B) {  // a broken sequence: start again
        state_ = esc;
        alt_ = false;
        seq_len_ = 0;
        return;
      }
      if (b < 0x20) {  // control bytes inside a sequence are acted on
        control(b, false, out);
        return;
      }
      if (seq_len_ == 0 && b == '[') {  // ESC [ [ : the Linux console's F1-F5 follow
        seq_[seq_len_++] = b;
        return;
      }
      if (seq_len_ < sizeof seq_) seq_[seq_len_++] = b;
      else seq_overflow_ = true;
      if (b >= 0x40 && b <= 0x7E) {
        state_ = ground;
        esc_time_ = -1;
        if (!seq_overflow_) dispatch_csi(out);
        seq_len_ = 0;
        alt_ = false;
      } else if (b > 0x7E) {
        state_ = ground;  // not a sequence byte: give the sequence up
        esc_time_ = -1;
        seq_len_ = 0;
        alt_ = false;
      }
      return;
    case x10_mouse:
      x10_[x10_len_++] = b;
      if (x10_len_ == 3) {
        state_ = ground;
        esc_time_ = -1;
        x10_len_ = 0;
        int cb = x10_[0] - 32, col = x10_[1] - 32, row = x10_[2] - 32;
        if (cb < 0 || col < 1 || row < 1) return;
        if (cb & 64) {
          wheel_report(cb & 3, col, row, out);
          return;
        }
        int button = cb & 3;
        bool motion = cb & 32;
        if (button == 3) {
          // A release that does not say which button: all that are down.
          int held[3] = {0, 2, 1};  // report order left, middle, right
          bool any = false;
          for (int k : held) {
            int bit = k == 0 ? 1 : k == 1 ? 4 : 2;
            if (buttons_ & bit) {
              mouse_report(k, false, !motion, motion, col, row, out);
              any = true;
            }
          }
          if (!any) mouse_report(0, false, false, true, col, row, out);
        } else {
          mouse_report(button, !motion, false, motion, col, row, out);
        }
      }
      return;
    case paste:
      paste_byte(b, out);
      return;
  }
}

// `len` bytes of seq_ follow ESC and the introducer ('[' or 'O').
bool term_input_parser::terminal_key(char introducer, size_t len, std::vector<term_event>& out) {
  if (terminal_keys_.empty() || alt_) return false;
  for (const auto& k : terminal_keys_) {
    const std::string& s = k.first;
    if (s.size() == len + 2 && s[1] == introducer && memcmp(s.data() + 2, seq_, len) == 0) {
      emit_key(k.second, 0, out);
      return true;
    }
  }
  return false;
}

void term_input_parser::dispatch_ss3(uint8_t f, std::vector<term_event>& out) {
  if (seq_len_ < sizeof seq_) {
    seq_[seq_len_] = f;
    if (terminal_key('O', seq_len_ + 1, out)) return;
  }
  int mod = 1;
  if (seq_len_ > 0) {
    mod = 0;
    for (size_t i = 0; i < seq_len_; i++) mod = mod * 10 + (seq_[i] - '0');
  }
  int sk = letter_key(f);
  if (sk != sk_none) {
    emit_special(sk, mod, 1, out);
    return;
  }
  // The keypad in application mode.
  switch (f) {
    case 'M': emit_special(sk_enter, mod, 1, out); return;
    case 'j': emit_key(0x372A, 0, out); return;
    case 'k': emit_key(0x4E2B, 0, out); return;
    case 'm': emit_key(0x4A2D, 0, out); return;
    case 'o': emit_key(0x352F, 0, out); return;
    case 'n': emit_key(0x532E, 0, out); return;
    default: break;
  }
  if (f >= 'p' && f <= 'y') {
    static const uint8_t pad_scan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    int d = f - 'p';
    emit_key((uint16_t)(pad_scan[d] << 8 | ('0' + d)), 0, out);
  }
}

void term_input_parser::mouse_report(int button, bool press, bool release, bool motion, int col,
                                     int row, std::vector<term_event>& out) {
  if (col > 4096) col = 4096;
  if (row > 4096) row = 4096;
  uint16_t cond = 0;
  if (col != last_col_ || row != last_row_) cond |= 1;
  last_col_ = col;
  last_row_ = row;
  // SGR and X10 number the buttons left 0, middle 1, right 2.
  static const uint16_t press_bit[3] = {2, 32, 8}, release_bit[3] = {4, 64, 16};
  static const uint16_t state_bit[3] = {1, 4, 2};
  if (button >= 0 && button < 3) {
    if (press && !motion) {
      cond |= press_bit[button];
      buttons_ |= state_bit[button];
    } else if (release) {
      if (buttons_ & state_bit[button]) cond |= release_bit[button];
      buttons_ &= (uint16_t)~state_bit[button];
    }
  }
  if (!cond) return;  // a move inside the same cell
  term_event e{};
  e.kind = term_event::mouse;
  e.conditions = cond;
  e.buttons = buttons_;
  e.x = (int16_t)((col - 1 - origin_col_) * 8);
  e.y = (int16_t)((row - 1 - origin_row_) * 8);
  out.push_back(e);
}

void term_input_parser::wheel_report(int wheel_button, int col, int row, std::vector<term_event>& out) {
  if (wheel_button > 1) return;  // sideways: nothing scrolls sideways here
  if (col > 4096) col = 4096;
  if (row > 4096) row = 4096;
  last_col_ = col;
  last_row_ = row;
  term_event e{};
  e.kind = term_event::mouse;
  e.conditions = mouse_wheel_moved;
  // The count in the high byte, as wheel drivers report it: one notch up
  // (away from the user) is -1.
  e.buttons = (uint16_t)(buttons_ | (wheel_button == 0 ? 0xFF00 : 0x0100));
  e.x = (int16_t)((col - 1 - origin_col_) * 8);
  e.y = (int16_t)((row - 1 - origin_row_) * 8);
  out.push_back(e);
}

void term_input_parser::sgr_mouse(bool release, std::vector<term_event>& out) {
  csi_params p;
  parse_params(seq_, seq_len_, &p);
  int b = param(p, 0, 0, -1), col = param(p, 1, 0, -1), row = param(p, 2, 0, -1);
  if (b < 0 || col < 1 || row < 1) return;
  if (b & 128) return;  // extra buttons: the driver has none
  if (b & 64) {
    if (!release) wheel_report(b & 3, col, row, out);
    return;
  }
  bool motion = b & 32;
  int button = b & 3;
  if (button == 3) button = -1;  // motion with no button
  mouse_report(button, !release && !motion, release, motion, col, row, out);
}

void term_input_parser::kitty_key(std::vector<term_event>& out) {
  csi_params p;
  parse_params(seq_, seq_len_, &p);
  kitty_ = true;
  int code = param(p, 0, 0, -1);
  int shifted = param(p, 0, 1, -1);
  int mod = param(p, 1, 0, 1);
  int event_type = param(p, 1, 1, 1);
  int text = param(p, 2, 0, -1);
  int m = mod > 0 ? mod - 1 : 0;
  if (code < 0) return;
  uint8_t flags = flags_from_xterm(m);
  if (m & km_caps) flags |= kf_caps;
  if (m & km_num) flags |= kf_num;

  // The modifier keys themselves: the flags follow them.
  uint8_t key_bit = 0;
  switch (code) {
    case 57441: key_bit = kf_lshift; break;
    case 57447: key_bit = kf_rshift; break;
    case 57442: case 57448: key_bit = kf_ctrl; break;
    case 57443: case 57449: case 57444: case 57450: case 57453: key_bit = kf_alt; break;  // Alt, Super/Meta, AltGr
    default: break;
  }
  constexpr uint8_t shifts = kf_lshift | kf_rshift;
  if (key_bit || code == 57358 || code == 57360) {
    uint8_t sides = mods_ & shifts;
    uint8_t f = (uint8_t)(flags & ~shifts);
    if (key_bit & shifts) f |= sides;
    else if (flags & shifts) f |= sides ? sides : kf_lshift;
    if (event_type == 3) f &= (uint8_t)~key_bit;
    else f |= key_bit;
    if (f != mods_) {
      mods_ = f;
      emit_modifiers(out);
    }
    return;
  }
  // Any other key brings the reported modifiers with it.
  {
    uint8_t f = flags;
    if (f & (kf_lshift | kf_rshift)) {
      uint8_t sides = mods_ & (kf_lshift | kf_rshift);
      f = (uint8_t)((f & ~(kf_lshift | kf_rshift)) | (sides ? sides : kf_lshift));
    }
    if (f != mods_) {
      mods_ = f;
      emit_modifiers(out);
    }
  }
  if (event_type == 3) return;  // releases give no key

  uint8_t kf = (uint8_t)(flags & (kf_lshift | kf_rshift | kf_ctrl | kf_alt));
  if (alt_) kf |= kf_alt;
  int sk = sk_none;
  switch (code) {
    case 27: sk = sk_esc; break;
    case 13: case 57414: sk = sk_enter; break;
    case 9: sk = sk_tab; break;
    case 127: case 8: sk = sk_backspace; break;
    case 57362: sk = sk_pause; break;
    case 57417: sk = sk_left; break;
    case 57418: sk = sk_right; break;
    case 57419: sk = sk_up; break;
    case 57420: sk = sk_down; break;
    case 57421: sk = sk_pgup; break;
    case 57422: sk = sk_pgdn; break;
    case 57423: sk = sk_home; break;
    case 57424: sk = sk_end; break;
    case 57425: sk = sk_ins; break;
    case 57426: sk = sk_del; break;
    case 57427: sk = sk_center; break;
    default: break;
  }
  if (sk != sk_none) {
    bool none;
    uint16_t c = special_key_code(sk, kf, &none);
    if (!none) emit_key(c, kf, out);
    return;
  }
  if (code >= 57399 && code <= 57408) {  // keypad digits
    static const uint8_t pad_scan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    int d = code - 57399;
    emit_key((uint16_t)(pad_scan[d] << 8 | ('0' + d)), kf, out);
    return;
  }
  switch (code) {
    case 57409: emit_key(0x532E, kf, out); return;
    case 57410: emit_key(0x352F, kf, out); return;
    case 57411: emit_key(0x372A, kf, out); return;
    case 57412: emit_key(0x4A2D, kf, out); return;
    case 57413: emit_key(0x4E2B, kf, out); return;
    case 57415: emit_key(0x0D3D, kf, out); return;
    default: break;
  }
  if (code >= 57344 && code <= 63743) return;  // other private-use keys: nothing on a PC keyboard
  if (kf & (kf_alt | kf_ctrl)) {
    // Alt and Ctrl combinations go by the key itself.
    int c = code;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c >= 0x80 || c < 0x20) return;
    uint16_t k = char_key(c, kf);
    if (k || ((kf & kf_ctrl) && (c == '@' || c == '2'))) emit_key(k, kf, out);
    return;
  }
  int cp = text > 0 ? text : (kf & (kf_lshift | kf_rshift)) && shifted > 0 ? shifted : code;
  if (text <= 0 && (flags & kf_caps) && cp >= 'a' && cp <= 'z') cp += 'A' - 'a';
  int c = cp437_from_unicode((uint32_t)cp);
  if (c < 0) return;
  if (c < 0x20 || c == 0x7F) {
    control((uint8_t)c, false, out);
    return;
  }
  uint16_t k = char_key(c, 0);
  if (k) emit_key(k, kf, out);
}

void term_input_parser::dispatch_csi(std::vector<term_event>& out) {
  if (terminal_key('[', seq_len_, out)) return;
  uint8_t f = seq_[seq_len_ - 1];
  if (seq_len_ > 1 && seq_[0] == '<' && (f == 'M' || f == 'm')) {
    sgr_mouse(f == 'm', out);
    return;
  }
  if (seq_len_ == 1 && f == 'M') {  // X10 mouse: three raw bytes follow
    state_ = x10_mouse;
    x10_len_ = 0;
    return;
  }
  csi_params p;
  parse_params(seq_, seq_len_, &p);
  if (p.prefix || p.intermediate) return;  // replies and private sequences
  if (f == 'u') {
    kitty_key(out);
    return;
  }
  if (f == '~') {
    int n = param(p, 0, 0, -1);
    if (n == 200) {
      state_ = paste;
      paste_match_ = 0;
      return;
    }
    if (n == 201) return;
    if (n == 27) {  // modifyOtherKeys: CSI 27 ; mod ; code ~
      int mod = param(p, 1, 0, 1), code = param(p, 2, 0, -1);
      if (code < 0) return;
      // Re-read it as a kitty report of the same key.
      char buf[40];
      int len = snprintf(buf, sizeof buf, "%d;%du", code, mod);
      if (len <= 0 || (size_t)len >= sizeof buf) return;
      bool was_kitty = kitty_;
      uint8_t was_mods = mods_;
      memcpy(seq_, buf, (size_t)len);
      seq_len_ = (size_t)len;
      size_t before = out.size();
      kitty_key(out);
      kitty_ = was_kitty;
      if (!was_kitty) {
        // A legacy terminal reports no lasting modifier state.
        mods_ = was_mods;
        for (size_t i = before; i < out.size();)
          if (out[i].kind == term_event::modifiers) out.erase(out.begin() + (ptrdiff_t)i);
          else i++;
      }
      return;
    }
    int shifted = shifted_function_key(n);
    if (shifted != sk_none) {
      int mod = param(p, 1, 0, 1);
      emit_special(shifted, ((mod > 0 ? mod - 1 : 0) | xm_shift) + 1, param(p, 1, 1, 1), out);
      return;
    }
    emit_special(tilde_key(n), param(p, 1, 0, 1), param(p, 1, 1, 1), out);
    return;
  }
  if (f == 'Z') {  // back tab
    emit_back_tab(out);
    return;
  }
  if (seq_len_ == 2 && seq_[0] == '[' && f >= 'A' && f <= 'E') {  // Linux console F1-F5
    emit_special(sk_f1 + (f - 'A'), 1, 1, out);
    return;
  }
  int sk = letter_key(f);
  if (sk != sk_none) emit_special(sk, param(p, 1, 0, 1), param(p, 1, 1, 1), out);
}
