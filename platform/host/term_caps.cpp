// Terminal capabilities from the terminfo database (ncurses' tinfo).
#include "platform/host/term_caps.h"

#include <string.h>

// term.h defines macros named after capabilities (lines, columns, ...):
// it stays in this file, and capabilities are asked for by their names.
#include <curses.h>
#include <term.h>

namespace {

std::string str_cap(const char* name) {
  char* v = tigetstr(const_cast<char*>(name));
  if (v == nullptr || v == reinterpret_cast<char*>(-1)) return std::string();
  return v;
}

bool flag_cap(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

int num_cap(const char* name) { return tigetnum(const_cast<char*>(name)); }

// The keys korvane knows, by their terminfo names.
struct named_key {
  const char* cap;
  uint16_t code;
};
const named_key key_caps[] = {
    {"kcuu1", 0x4800}, {"kcud1", 0x5000}, {"kcub1", 0x4B00}, {"kcuf1", 0x4D00},
    {"khome", 0x4700}, {"kend", 0x4F00},  {"kpp", 0x4900},   {"knp", 0x5100},
    {"kich1", 0x5200}, {"kdch1", 0x5300}, {"kcbt", 0x0F00},  {"kb2", 0x4C00},
    {"kf1", 0x3B00},   {"kf2", 0x3C00},   {"kf3", 0x3D00},   {"kf4", 0x3E00},
    {"kf5", 0x3F00},   {"kf6", 0x4000},   {"kf7", 0x4100},   {"kf8", 0x4200},
    {"kf9", 0x4300},   {"kf10", 0x4400},  {"kf11", 0x8500},  {"kf12", 0x8600},
};

}  // namespace

term_caps term_caps_default() {
  term_caps c;
  c.name = "xterm-256color";
  c.enter_ca = "\x1b[?1049h";
  c.exit_ca = "\x1b[?1049l";
  return c;
}

term_caps term_caps_load(const char* term, bool utf8_locale, const char* colorterm) {
  term_caps c;
  c.name = term ? term : "";
  c.utf8 = utf8_locale;
  int err = 0;
  // The description only: no output goes through curses.
  if (c.name.empty() || setupterm(c.name.c_str(), -1, &err) != OK) {
    c.usable = false;
    return c;
  }
  c.usable = !str_cap("cup").empty() && !flag_cap("hc");
  c.enter_ca = str_cap("smcup");
  c.exit_ca = str_cap("rmcup");
  c.keypad_on = str_cap("smkx");
  c.keypad_off = str_cap("rmkx");
  c.mouse = !str_cap("kmous").empty();
  // Terminals that describe xterm's mouse take its keyboard modes too (the
  // others ignore them, but some print them).
  c.xterm_keys = c.mouse;
  int colours = num_cap("colors");
  bool direct = flag_cap("RGB") || flag_cap("Tc") ||
                (colorterm && (strcmp(colorterm, "truecolor") == 0 || strcmp(colorterm, "24bit") == 0));
  // Plain "xterm" and "screen" describe 8 colours although every emulator
  // that sets them today has the 256; the Linux console and the 88-colour
  // terminals do not, and keep the basic 16 (bright ones included).
  bool console = c.name.compare(0, 5, "linux") == 0;
  if (colours >= 8 && direct) c.colours = term_colours::truecolor;
  else if (colours >= 256 || (colours >= 8 && colours != 88 && !console)) c.colours = term_colours::palette256;
  else if (colours >= 8) c.colours = term_colours::basic16;
  else c.colours = term_colours::none;
  c.acs_pairs = str_cap("acsc");
  c.acs_on = str_cap("smacs");
  c.acs_off = str_cap("rmacs");
  if (c.acs_on.empty() || c.acs_off.empty()) c.acs_pairs.clear();
  // Only the standard form is trusted: the writer sends CSI n b itself.
  c.repeat = str_cap("rep") == "%p1%c\x1b[%p2%{1}%-%db";
  for (const named_key& k : key_caps) {
    std::string seq = str_cap(k.cap);
    if (seq.size() >= 2 && seq[0] == '\x1b') c.keys.emplace_back(seq, k.code);
  }
  del_curterm(cur_term);
  return c;
}
